/*
 * Both types wrap one signed 64-bit count of seconds, so arithmetic and comparison are plain
 * integer operations that ignore time zones and daylight saving time. Subtracting two moments
 * gives a span, and adding a span to a moment gives another moment. Only the calendar constructor
 * and the calendar getters of CTime deal in local time.
 */
#pragma once
// CTime, a moment in whole seconds since 1970 (UTC), and CTimeSpan, a signed number of seconds.
// The calendar parts read and build local time.

#include "afxbase.h"

#include <compare>
#include <cstdint>

class KINEMO_AFX_EXPORT CTimeSpan
{
  public:
    constexpr CTimeSpan() = default;
    // Not explicit on purpose of use: the operators below return a bare int64_t that converts
    // through here.
    constexpr CTimeSpan(int64_t time) : m_timeSpan(time) {}
    // Parts are not range-checked but simply carry: (0, 0, 90, 0) is 5400 seconds, the same as 1
    // hour 30 minutes. Widening lDays first keeps the whole sum in 64 bits.
    constexpr CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
        : m_timeSpan(((int64_t{lDays} * 24 + nHours) * 60 + nMins) * 60 + nSecs)
    {
    }

    constexpr int64_t GetDays() const { return m_timeSpan / (24 * 3600); }
    constexpr int64_t GetTotalHours() const { return m_timeSpan / 3600; }
    // The remainder after whole days, -23 to 23. Division truncates toward zero, so a negative
    // span has no positive parts: -3661 seconds reads as -1 hour, -1 minute, -1 second.
    constexpr int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
    constexpr int64_t GetTotalMinutes() const { return m_timeSpan / 60; }
    constexpr int GetMinutes() const
    {
        return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60);
    }
    constexpr int64_t GetTotalSeconds() const { return m_timeSpan; }
    constexpr int GetSeconds() const
    {
        return static_cast<int>(GetTotalSeconds() - GetTotalMinutes() * 60);
    }

    constexpr CTimeSpan operator+(CTimeSpan span) const { return m_timeSpan + span.m_timeSpan; }
    constexpr CTimeSpan operator-(CTimeSpan span) const { return m_timeSpan - span.m_timeSpan; }
    constexpr CTimeSpan& operator+=(CTimeSpan span)
    {
        m_timeSpan += span.m_timeSpan;
        return *this;
    }
    constexpr CTimeSpan& operator-=(CTimeSpan span)
    {
        m_timeSpan -= span.m_timeSpan;
        return *this;
    }
    constexpr auto operator<=>(const CTimeSpan&) const = default;

  private:
    int64_t m_timeSpan = 0;
};

class KINEMO_AFX_EXPORT CTime
{
  public:
    constexpr CTime() = default;
    constexpr CTime(int64_t time) : m_time(time) {}
    // A local date and time; nDST < 0 lets the time zone rules decide daylight saving time.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);

    static CTime PASCAL GetCurrentTime();
    constexpr int64_t GetTime() const { return m_time; }

    // Local calendar parts: month 1-12, day 1-31, day of week 1 (Sunday) to 7.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;

    // A bare integer on the right converts equally well to CTime or CTimeSpan, so callers must
    // name the type.
    constexpr CTimeSpan operator-(CTime time) const { return m_time - time.m_time; }
    constexpr CTime operator-(CTimeSpan span) const { return m_time - span.GetTotalSeconds(); }
    constexpr CTime operator+(CTimeSpan span) const { return m_time + span.GetTotalSeconds(); }
    constexpr CTime& operator+=(CTimeSpan span)
    {
        m_time += span.GetTotalSeconds();
        return *this;
    }
    constexpr CTime& operator-=(CTimeSpan span)
    {
        m_time -= span.GetTotalSeconds();
        return *this;
    }
    constexpr auto operator<=>(const CTime&) const = default;

  private:
    // Zero is also the valid moment 1970-01-01 00:00:00 UTC, so a default object cannot be told
    // from it.
    int64_t m_time = 0;
};
