/*
 * Checks the user's language identifier as taken from the environment, the macros that split and
 * build such identifiers, and the fixed version that GetVersionExA reports. The language test sets
 * three variables for each row and compares one identifier, which shows both their precedence and
 * the fallbacks.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Null removes the variable, while an empty string leaves it set but empty. The language cases
// need both states.
void SetOrClear(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

} // namespace

TEST(Locale, LanguageIdentifierFromTheEnvironment)
{
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        LANGID expected;
    };
    // The codeset after '.' and the modifier after '@' do not matter: de_AT.UTF-8@euro gives plain
    // Austrian German. C, POSIX, an unknown language and no setting at all fall back to 0x0409, US
    // English.
    const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", 0x0409},
        {nullptr, nullptr, "en_GB.UTF-8", 0x0809},
        {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
        {nullptr, nullptr, "de_AT.UTF-8@euro", 0x0C07},
        {nullptr, nullptr, "de_BE", 0x0407}, // an unlisted territory: the language's default
        {nullptr, nullptr, "fr_FR", 0x040C},
        {nullptr, nullptr, "fr_CA.utf8", 0x0C0C},
        {nullptr, nullptr, "it_IT", 0x0410},
        {nullptr, nullptr, "nl_NL", 0x0413},
        {nullptr, nullptr, "ko_KR.UTF-8", 0x0412},
        {nullptr, nullptr, "zh_CN.UTF-8", 0x0804},
        {nullptr, nullptr, "zh_TW.UTF-8", 0x0404},
        {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
        {nullptr, nullptr, "pt_BR", 0x0416},
        {nullptr, nullptr, "pt_PT", 0x0816},
        {nullptr, nullptr, "es_ES", 0x0C0A},
        {nullptr, nullptr, "es_MX", 0x080A},
        {nullptr, nullptr, "sv_SE", 0x041D},
        {nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, "POSIX", 0x0409},
        {nullptr, nullptr, "xx_YY", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},
        {nullptr, "ja_JP", "de_DE", 0x0411}, // LC_MESSAGES before LANG
        {"fr_FR", "ja_JP", "de_DE", 0x040C}, // LC_ALL before both
        {"", "", "it_IT", 0x0410},           // empty means unset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.all ? c.all : "-") << " / " << (c.messages ? c.messages : "-") << " / "
                     << (c.lang ? c.lang : "-"));
        // All three are set or cleared for each row, so nothing from the row before can decide the
        // result.
        SetOrClear("LC_ALL", c.all);
        SetOrClear("LC_MESSAGES", c.messages);
        SetOrClear("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLangID(), c.expected);
    }
}

TEST(Locale, LanguageIdentifierFields)
{
    // The low ten bits hold the primary language and the six above them the sublanguage: 0x0C07 is
    // 3 << 10 | 0x07.
    EXPECT_EQ(PRIMARYLANGID(0x0C07), LANG_GERMAN);
    EXPECT_EQ(SUBLANGID(0x0C07), 3);
    EXPECT_EQ(PRIMARYLANGID(0x0804), LANG_CHINESE);
    EXPECT_EQ(SUBLANGID(0x0804), 2);
    // SUBLANG_DEFAULT is 1, so this is 1 << 10 | 0x09.
    EXPECT_EQ(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), 0x0409);
    EXPECT_EQ(MAKELANGID(LANG_FRENCH, 3), 0x0C0C);
}

TEST(Version, FixedValues)
{
    OSVERSIONINFOA info;
    // Filled with a pattern, so a field the call leaves unwritten shows up as a wrong value.
    std::memset(&info, 0xCC, sizeof info);
    // The caller states the structure's size before the call, and a size that is too small is
    // refused, as the 12 below shows.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_STREQ(info.szCSDVersion, "");

    OSVERSIONINFOEXA extended;
    extended.dwOSVersionInfoSize = sizeof extended;
    // The extended structure begins with the same members, so it passes through the same
    // parameter, and its size tells the two apart.
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&extended)));
    EXPECT_EQ(extended.dwMajorVersion, 5u);

    info.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
