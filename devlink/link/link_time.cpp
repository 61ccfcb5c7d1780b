// Calendar arithmetic of the link's time conversion: proleptic Gregorian days counted from
// 1970-01-01, with no time zone, since the device's clock has none.
#include "link/link_layer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace devlink {

// Turns a broken-down time whose fields may lie out of range into a valid date and time.
// NormaliseLinkTime folds the month into the year, has DaysFromCivil make a day number of the date
// and adds the rest as seconds. It then splits that sum again, and CivilFromDays turns the days
// back into a date. Divisions that can meet a negative value round down, so a negative field
// borrows from the next larger one.
LinkLayer::~LinkLayer() = default;

namespace {

int64_t FloorDivide(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    // C++ division truncates towards zero, so an inexact quotient of mixed signs is lowered by
    // one: -1 / 12 gives 0, then -1.
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years start in March here, which puts the leap day last; January and February belong to the
    // year before.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDivide(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day)
{
    days += 719468;
    const int64_t era = FloorDivide(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // Leap days come out before the division by 365: the era's last day, 146096, becomes 145999
    // and gives year 399, not 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

int16_t ToField(int64_t value)
{
    // A year carried past the 16-bit range stops at the limit instead of wrapping.
    return static_cast<int16_t>(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

} // namespace

void NormaliseLinkTime(LinkTime& time)
{
    int64_t year = 1900 + int64_t{time.year} + FloorDivide(time.month, 12);
    const int64_t month = time.month - FloorDivide(time.month, 12) * 12; // 0..11
    const int64_t firstDay = DaysFromCivil(year, month + 1, 1);
    const int64_t seconds = (firstDay + time.day - 1) * 86400 + int64_t{time.hour} * 3600 +
                            int64_t{time.minute} * 60 + time.second;

    const int64_t days = FloorDivide(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    int64_t civilMonth = 0;
    int64_t civilDay = 0;
    CivilFromDays(days, year, civilMonth, civilDay);

    time.hour = ToField(secondOfDay / 3600);
    time.minute = ToField(secondOfDay % 3600 / 60);
    time.second = ToField(secondOfDay % 60);
    time.day = ToField(civilDay);
    time.month = ToField(civilMonth - 1);
    time.year = ToField(year - 1900);
    const int64_t fromThursday = days + 4; // 1970-01-01 was a Thursday
    time.weekday = ToField(fromThursday - FloorDivide(fromThursday, 7) * 7);
    time.yearDay = ToField(days - DaysFromCivil(year, 1, 1));
}

} // namespace devlink
