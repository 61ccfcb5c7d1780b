// Effect settings in the host's profile: the section of each effect, fractions written and read
// in the C locale whatever locale the process runs in, and every value clamped to its range.
#include "host_harness.h"

#include <effect_frame/effect_settings.h>

#include <afxwin.h>
#include <winprofile.h>

#include <gtest/gtest.h>

#include "kinemo_testing_locale.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

// setlocale with LOCPATH set keeps a copy of the path list that the C library never frees; the
// leak checker of the sanitizer build is told, for that allocation only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace tessary_test {
namespace {

using effect_frame::EffectProfile;

CWinApp* Host()
{
    return AfxGetAppModuleState()->m_pCurrentWinApp;
}

// What the host's profile file holds for a key of an effect's section.
std::string RawValue(const char* section, const char* key)
{
    char value[256] = {};
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value,
                             Host()->m_pszProfileName);
    return value;
}

// Fractions are checked under a locale that writes decimal commas.
#ifdef TESSARY_TEST_LOCALES
constexpr const char* kCompiledLocales = TESSARY_TEST_LOCALES;
#else
constexpr const char* kCompiledLocales = nullptr;
#endif

class DecimalCommaLocale : public kinemo::testing::DecimalCommaLocale
{
  public:
    DecimalCommaLocale() : kinemo::testing::DecimalCommaLocale(LC_NUMERIC, kCompiledLocales) {}
};

TEST(TessarySettings, FractionsAreWrittenWithSixDecimalsAndAPoint)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{0.5, "0.500000"},       {-1.25, "-1.250000"}, {1e6, "1000000.000000"},
                 {0.0000004, "0.000000"}, {0.125, "0.125000"},  {1.0 / 3, "0.333333"}};
    DecimalCommaLocale comma;
    for (const auto& c : cases)
        EXPECT_EQ(std::string(effect_frame::FormatFraction(c.value)), c.text) << c.value;
    if (!comma.active())
        GTEST_SKIP() << "no locale with decimal commas to run under";
}

TEST(TessarySettings, FractionsAreReadAsAtofReadsThemInTheCLocale)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {{"0.500000", 0.5}, {"  2.5xyz", 2.5}, {"+3", 3.0},    {"-0.25", -0.25},
                 {"1,5", 1.0},      {"abc", 0.0},      {"", 0.0},      {"--1", 0.0},
                 {"1e3", 1000.0},   {".5", 0.5},       {"1e-400", 0.0}};
    DecimalCommaLocale comma;
    for (const auto& c : cases)
        EXPECT_EQ(effect_frame::ParseFraction(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(effect_frame::ParseFraction("1e999")));
    EXPECT_EQ(effect_frame::ParseFraction(nullptr), 0.0);
}

TEST(TessarySettings, ValuesLiveInTheEffectsSectionOfTheHostsProfile)
{
    ASSERT_NE(Host(), nullptr);
    EffectProfile profile(Host(), "Tessary", "Fade");
    EXPECT_EQ(std::string(profile.section()), "Tessary\\Fade");
    profile.WriteInt("Count", 12);
    profile.WriteFraction("Softness", 0.5);
    EXPECT_EQ(RawValue("Tessary\\Fade", "Count"), "12");
    EXPECT_EQ(RawValue("Tessary\\Fade", "Softness"), "0.500000");
    EXPECT_EQ(profile.ReadInt("Count", 1, 0, 100), 12);
    EXPECT_EQ(profile.ReadFraction("Softness", "0.25", 0.0, 1.0), 0.5);
    // Missing keys read as their defaults.
    EXPECT_EQ(profile.ReadInt("Missing", 7, 0, 100), 7);
    EXPECT_EQ(profile.ReadFraction("Missing", "0.250000", 0.0, 1.0), 0.25);
    // Nothing went to the library's own profile.
    char value[32] = {};
    GetPrivateProfileStringA("Tessary\\Fade", "Count", "<missing>", value, sizeof value,
                             "Tessary.INI");
    EXPECT_STREQ(value, "<missing>");
}

TEST(TessarySettings, ValuesReadAreClampedToTheirRange)
{
    EffectProfile profile(Host(), "Tessary", "Clamp");
    const struct
    {
        const char* text;
        int value;
    } integers[] = {{"500", 100}, {"-5", 0}, {"42", 42}, {"", 50}};
    for (const auto& c : integers) {
        WritePrivateProfileStringA("Tessary\\Clamp", "Int", c.text, Host()->m_pszProfileName);
        EXPECT_EQ(profile.ReadInt("Int", 50, 0, 100), c.value) << c.text;
    }
    const struct
    {
        const char* text;
        double value;
    } fractions[] = {{"7.5", 2.0},    {"-1", 0.5},   {"abc", 0.5},
                     {"1e999", 1.25}, {"nan", 1.25}, {"1.75", 1.75}};
    for (const auto& c : fractions) {
        WritePrivateProfileStringA("Tessary\\Clamp", "Fraction", c.text, Host()->m_pszProfileName);
        EXPECT_EQ(profile.ReadFraction("Fraction", "1.25", 0.5, 2.0), c.value) << c.text;
    }
}

TEST(TessarySettings, WithoutAHostEveryValueIsItsDefault)
{
    EffectProfile profile(nullptr, "Tessary", "Nobody");
    profile.WriteInt("Count", 3);
    profile.WriteFraction("Fraction", 0.75);
    EXPECT_EQ(profile.ReadInt("Count", 9, 0, 10), 9);
    EXPECT_EQ(profile.ReadFraction("Fraction", "0.125", 0.0, 1.0), 0.125);
    EXPECT_EQ(profile.ReadInt("Count", 90, 0, 10), 10);
}

} // namespace
} // namespace tessary_test
