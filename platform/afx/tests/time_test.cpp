// CTime's calendar parts and CTimeSpan's fields.
#include <afx.h>

#include <gtest/gtest.h>

TEST(AfxTime, CalendarPartsRoundTrip)
{
    struct Case
    {
        int year, month, day, hour, minute, second, dayOfWeek;
    };
    // Days of the week count from 1 for Sunday, so the Friday in 1999 is 6 and the Thursday in
    // 2024 is 5.
    const Case cases[] = {
        {2001, 9, 9, 3, 46, 40, 1}, // a Sunday
        {1999, 12, 31, 23, 59, 59, 6},
        {2024, 2, 29, 12, 0, 0, 5}, // a leap day
    };
    for (const Case& c : cases) {
        CTime time(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(c.year, time.GetYear());
        EXPECT_EQ(c.month, time.GetMonth());
        EXPECT_EQ(c.day, time.GetDay());
        EXPECT_EQ(c.hour, time.GetHour());
        EXPECT_EQ(c.minute, time.GetMinute());
        EXPECT_EQ(c.second, time.GetSecond());
        EXPECT_EQ(c.dayOfWeek, time.GetDayOfWeek());
        // A span of one day is 24 * 60 * 60 = 86400 seconds, also from the last day of a year or a
        // leap day.
        CTime next = time + CTimeSpan(1, 0, 0, 0);
        EXPECT_EQ(86400, (next - time).GetTotalSeconds());
        EXPECT_LT(time, next);
    }
    EXPECT_GT(CTime::GetCurrentTime().GetTime(), CTime(2020, 1, 1, 0, 0, 0).GetTime());
}

TEST(AfxTime, SpanFields)
{
    // The plain getters give what is left after the larger units, the total getters the whole
    // span: 3 hours against 2 * 24 + 3 = 51, 4 minutes against 3064.
    CTimeSpan span(2, 3, 4, 5);
    EXPECT_EQ(2, span.GetDays());
    EXPECT_EQ(51, span.GetTotalHours());
    EXPECT_EQ(3, span.GetHours());
    EXPECT_EQ(51 * 60 + 4, span.GetTotalMinutes());
    EXPECT_EQ(4, span.GetMinutes());
    EXPECT_EQ(5, span.GetSeconds());
    EXPECT_EQ(((2 * 24 + 3) * 60 + 4) * 60 + 5, span.GetTotalSeconds());
    CTimeSpan total = span;
    // The 5 + 55 seconds make a full minute, which must carry from 4 to 5 and leave no seconds.
    total += CTimeSpan(0, 0, 0, 55);
    EXPECT_EQ(5, total.GetMinutes());
    EXPECT_EQ(0, total.GetSeconds());
    EXPECT_EQ(CTimeSpan(60), CTimeSpan(0, 0, 1, 0));
}
