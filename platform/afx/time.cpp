// CTime's calendar parts, in local time.

#include <afxtime.h>

#include <ctime>

namespace {

// Converts between calendar fields in local time and the seconds kept in m_time. The constructor
// goes through mktime, and each getter breaks m_time down afresh through one helper, which yields
// all zeros when the conversion fails.
std::tm LocalParts(int64_t time)
{
    std::time_t value = static_cast<std::time_t>(time);
    std::tm parts{};
    if (!localtime_r(&value, &parts))
        parts = std::tm{};
    return parts;
}

} // namespace

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    std::tm parts{};
    parts.tm_year = nYear - 1900;
    parts.tm_mon = nMonth - 1;
    parts.tm_mday = nDay;
    parts.tm_hour = nHour;
    parts.tm_min = nMin;
    parts.tm_sec = nSec;
    // A negative nDST lets mktime decide whether daylight time applies.
    parts.tm_isdst = nDST;
    std::time_t value = std::mktime(&parts);
    // mktime normalizes fields out of range, so January 32 becomes February 1; a failure is stored
    // as -1.
    m_time = value == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(value);
}

CTime PASCAL CTime::GetCurrentTime()
{
    return CTime(static_cast<int64_t>(std::time(nullptr)));
}

int CTime::GetYear() const
{
    return LocalParts(m_time).tm_year + 1900;
}

int CTime::GetMonth() const
{
    return LocalParts(m_time).tm_mon + 1;
}

int CTime::GetDay() const
{
    return LocalParts(m_time).tm_mday;
}

int CTime::GetHour() const
{
    return LocalParts(m_time).tm_hour;
}

int CTime::GetMinute() const
{
    return LocalParts(m_time).tm_min;
}

int CTime::GetSecond() const
{
    return LocalParts(m_time).tm_sec;
}

int CTime::GetDayOfWeek() const
{
    // tm_wday counts from Sunday as 0, so Sunday becomes 1 and Saturday 7.
    return LocalParts(m_time).tm_wday + 1;
}
