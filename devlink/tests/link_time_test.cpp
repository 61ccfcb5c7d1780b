// The link's time conversion against the standard library's calendar.
#include "link/link_layer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono;

struct TimeCase
{
    const char* what;
    // Counts years from 1900 and months from 0, and may hold fields outside their normal range.
    devlink::LinkTime input;
    // The expected wall-clock moment, as seconds from the start of 1970 without a time zone.
    sys_seconds expected;
};

// Takes ordinary calendar numbers, with months from 1, so a case's expected side is written
// differently from its input.
sys_seconds At(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
           hours{hour} + minutes{minute} + seconds{second};
}

// Stores the fields as given, without range checks, so month -1 or second 62 reaches the
// conversion. Only the year is shifted: 2003 becomes 103. Weekday and day of the year are left for
// the conversion to work out.
devlink::LinkTime Fields(int year, int month0, int day, int hour, int minute, int second)
{
    devlink::LinkTime time;
    time.year = static_cast<int16_t>(year - 1900);
    time.month = static_cast<int16_t>(month0);
    time.day = static_cast<int16_t>(day);
    time.hour = static_cast<int16_t>(hour);
    time.minute = static_cast<int16_t>(minute);
    time.second = static_cast<int16_t>(second);
    return time;
}

void PrintTo(const TimeCase& time, std::ostream* out)
{
    *out << time.what;
}

class DeviceTimeConversion : public testing::TestWithParam<TimeCase>
{
};

TEST_P(DeviceTimeConversion, MatchesTheCalendar)
{
    devlink::LinkTime time = GetParam().input;
    // Works in place: the out-of-range fields are replaced and the weekday and day of the year
    // filled in.
    devlink::NormaliseLinkTime(time);

    const sys_seconds expected = GetParam().expected;
    // Splits the moment into its midnight and the time since then, so date and clock can be
    // checked apart.
    const sys_days day = floor<days>(expected);
    const year_month_day date{day};
    const hh_mm_ss clock{expected - day};
    EXPECT_EQ(time.year + 1900, int{date.year()});
    EXPECT_EQ(time.month + 1, static_cast<int>(unsigned{date.month()}));
    EXPECT_EQ(time.day, static_cast<int>(unsigned{date.day()}));
    EXPECT_EQ(time.hour, clock.hours().count());
    EXPECT_EQ(time.minute, clock.minutes().count());
    EXPECT_EQ(time.second, clock.seconds().count());
    // Sunday is 0 in this encoding and Saturday 6.
    EXPECT_EQ(time.weekday, static_cast<int>(weekday{day}.c_encoding()));
    // Days since 1 January, so that day itself is 0 and 31 December 2000, in a leap year, is 365.
    EXPECT_EQ(time.yearDay, (day - sys_days{date.year() / January / 1}).count());
}

// 62, 63 and 31 are the largest seconds, minutes and hours a packed time can hold. Carries may
// cross several fields: hour 31 on 28 February 2010 is 7:00 on 1 March, and 23:59:62 on the last
// day of 1999 runs into 2000.
INSTANTIATE_TEST_SUITE_P(
    Stamps, DeviceTimeConversion,
    testing::Values(
        TimeCase{"plain", Fields(2003, 6, 14, 13, 45, 30), At(2003, 7, 14, 13, 45, 30)},
        TimeCase{"earliest packed date", Fields(1980, 0, 1, 0, 0, 0), At(1980, 1, 1, 0, 0, 0)},
        TimeCase{"leap day", Fields(2004, 1, 29, 23, 59, 58), At(2004, 2, 29, 23, 59, 58)},
        TimeCase{"last day of a leap year", Fields(2000, 11, 31, 12, 0, 0),
                 At(2000, 12, 31, 12, 0, 0)},
        TimeCase{"seconds 62 carry into the next minute", Fields(1999, 11, 31, 23, 59, 62),
                 At(2000, 1, 1, 0, 0, 2)},
        TimeCase{"minutes 63 carry into the next hour", Fields(2010, 4, 10, 10, 63, 0),
                 At(2010, 5, 10, 11, 3, 0)},
        TimeCase{"hours 31 carry into the next day", Fields(2010, 1, 28, 31, 0, 0),
                 At(2010, 3, 1, 7, 0, 0)},
        TimeCase{"month -1 is December of the year before", Fields(1990, -1, 5, 0, 0, 0),
                 At(1989, 12, 5, 0, 0, 0)},
        TimeCase{"day 0 is the last day of the month before", Fields(2001, 2, 0, 0, 0, 0),
                 At(2001, 2, 28, 0, 0, 0)},
        TimeCase{"day 31 of February runs into March", Fields(2001, 1, 31, 0, 0, 0),
                 At(2001, 3, 3, 0, 0, 0)},
        TimeCase{"month 14 runs into the next year", Fields(2001, 14, 1, 0, 0, 0),
                 At(2002, 3, 1, 0, 0, 0)},
        TimeCase{"latest packed date", Fields(2107, 11, 31, 23, 59, 58),
                 At(2107, 12, 31, 23, 59, 58)}),
    [](const testing::TestParamInfo<TimeCase>& info) {
        std::string name = info.param.what;
        for (char& character : name) {
            // Test names take only letters, digits and underscores, so "month -1" becomes
            // "month__1". The cast is needed because isalnum is undefined for negative values.
            if (!std::isalnum(static_cast<unsigned char>(character)))
                character = '_';
        }
        return name;
    });

} // namespace
