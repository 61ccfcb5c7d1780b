/*
 * Checks what GetLocaleInfoA derives from the locale variables of the environment: the measure
 * system, the thousands separator and the digit grouping. The tests change LC_ALL for the whole
 * process and put it back at the end, so that later tests see the value they started with.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

TEST(LocaleInfo, TheMeasureSystemFollowsLcMeasurement)
{
    const char* saved = std::getenv("LC_ALL");
    // Copied because the changes below may invalidate the pointer from getenv. After them, saved
    // only tells whether the variable was set.
    std::string before = saved ? saved : "";
    struct Case
    {
        const char* all;
        const char* measurement;
        const char* expected;
    };
    // Names of locales that are not installed fall back to their territory.
    const Case cases[] = {
        {"zz_US.UTF-8", nullptr, "1"}, {"zz_DE.UTF-8", nullptr, "0"}, {"C", nullptr, "0"},
        {nullptr, "zz_US", "1"},       {nullptr, "zz_FR@euro", "0"},
    };
    for (const Case& c : cases) {
        if (c.all)
            setenv("LC_ALL", c.all, 1);
        else
            unsetenv("LC_ALL");
        if (c.measurement)
            setenv("LC_MEASUREMENT", c.measurement, 1);
        else
            unsetenv("LC_MEASUREMENT");
        char text[20] = "x";
        // The answer counts the terminator, so the single digit gives 2.
        EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, sizeof text), 2);
        EXPECT_STREQ(text, c.expected) << (c.all ? c.all : c.measurement);
    }
    unsetenv("LC_MEASUREMENT");
    char small[1];
    // A null buffer of size 0 asks for the length needed. One byte then falls short of those 2 and
    // gives 0 with an error.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, small, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x7777, small, 1), 0);
    if (saved)
        setenv("LC_ALL", before.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace

namespace {

// The C locale has no digit groups: an empty separator and "0"; a German one, where it is
// installed, groups threes with a dot.
TEST(LocaleInfo, DigitGroupsFollowLcNumeric)
{
    const char* saved = std::getenv("LC_ALL");
    std::string before = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    char text[16] = "x";
    // An empty separator still has its terminator, hence 1 and not 0.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, text, sizeof text), 2);
    EXPECT_STREQ(text, "0");
    for (const char* german : {"de_DE.UTF-8", "de_DE.utf8"}) {
        setenv("LC_ALL", german, 1);
        // With an empty name newlocale reads the environment, so it succeeds only where the locale
        // just put in LC_ALL is installed. If neither spelling is, the German expectations are
        // left out.
        if (locale_t probe = newlocale(LC_NUMERIC_MASK, "", nullptr)) {
            freelocale(probe);
            GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text);
            EXPECT_STREQ(text, ".");
            GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, text, sizeof text);
            // Groups of three, with the final 0 repeating the last size: 1234567 becomes
            // 1.234.567.
            EXPECT_STREQ(text, "3;0");
            break;
        }
    }
    if (saved)
        setenv("LC_ALL", before.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace
