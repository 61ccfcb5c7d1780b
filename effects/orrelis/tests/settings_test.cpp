// The settings of the six effects in the host's profile: the sections and names each Prep reads
// and each dialog writes, the grids' binary form, the waves' text in the C locale, and the
// clamping of every value a hand-edited profile may hold.
#include "orrelis_test_support.h"

#include <orrelis_settings.h>

#include "kinemo_testing_locale.h"

#include <clocale>
#include <cmath>

// setlocale with LOCPATH set keeps a copy of the path list that the C library never frees; the
// leak checker of the sanitizer build is told, for that allocation only.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker finds this function by its name and matches the pattern against the
    // functions in an allocation's stack, so leaks from elsewhere are still reported.
    return "leak:__argz_add_sep\n";
}

namespace orrelis_test {
namespace {

using namespace orrelis;

#ifdef ORRELIS_TEST_LOCALES
constexpr const char* kCompiledLocales = ORRELIS_TEST_LOCALES;
#else
constexpr const char* kCompiledLocales = nullptr;
#endif

// The settings are globals and the profile lives on between tests, so each test starts with both
// cleared. A new section needs adding to the list in SetUp, or values written by one test would be
// read by the next.
class OrrelisSettings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ResetSettings();
        for (const char* section : {"Orrelis\\Morph", "Orrelis\\PageTurn", "Orrelis\\Noise",
                                    "Orrelis\\Scanlines", "Orrelis\\Underwater"})
            ClearSection(section);
    }
};

// Writes two uppercase digits per byte, high half first, so 0x3F becomes "3F". The morph tests use
// it both to predict the stored text of a grid and to build text for the profile, where cutting
// two characters removes exactly one byte.
std::string Hex(const std::vector<BYTE>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST_F(OrrelisSettings, StartValuesBeforeAnyPrep)
{
    // No Load call has run here, so these are the values ResetSettings leaves, not defaults that
    // come from reading an empty profile.
    EXPECT_EQ(g_morph.start, CMorphGrid(4));
    EXPECT_EQ(g_morph.end, CMorphGrid(4));
    EXPECT_EQ(g_pageTurn.radius, 255);
    EXPECT_EQ(g_pageTurn.angle, 0);
    EXPECT_EQ(g_noise.intensity, 64);
    EXPECT_EQ(g_noise.type, 0);
    EXPECT_EQ(g_noise.opacity, 255);
    EXPECT_FALSE(g_noise.randomOpacity);
    EXPECT_TRUE(g_underwater.dappling && g_underwater.refraction);
    EXPECT_EQ(g_underwater.depth, 50);
    EXPECT_EQ(g_underwater.intensity, 50);
}

TEST_F(OrrelisSettings, EachSectionRoundTripsUnderItsNames)
{
    // The braces fill radius, then angle; swapping the two fields would show up in the raw values
    // below.
    g_pageTurn = {120, 180};
    WritePageTurn(Host());
    EXPECT_EQ(RawValue("Orrelis\\PageTurn", "Radius"), "120");
    EXPECT_EQ(RawValue("Orrelis\\PageTurn", "Angle"), "180");
    // In order: intensity, type, opacity, random opacity. All four differ, so a value written
    // under the wrong name fails.
    g_noise = {200, 2, 17, true};
    WriteNoise(Host());
    EXPECT_EQ(RawValue("Orrelis\\Noise", "Intensity"), "200");
    EXPECT_EQ(RawValue("Orrelis\\Noise", "NoiseType"), "2");
    EXPECT_EQ(RawValue("Orrelis\\Noise", "NoiseOpacity"), "17");
    EXPECT_EQ(RawValue("Orrelis\\Noise", "RandomOpacity"), "1");
    g_scanlines = {9, 4, 30};
    WriteScanlines(Host());
    EXPECT_EQ(RawValue("Orrelis\\Scanlines", "Interval"), "9");
    EXPECT_EQ(RawValue("Orrelis\\Scanlines", "Width"), "4");
    EXPECT_EQ(RawValue("Orrelis\\Scanlines", "Intensity"), "30");
    // Refraction is left as ResetSettings set it, which is why its raw value below is 1 while
    // dappling is 0.
    g_underwater.dappling = false;
    g_underwater.depth = 12;
    g_underwater.intensity = 99;
    // Quarters and halves are exact in binary and in six decimals, so the values read back can be
    // compared with EXPECT_EQ. Index 15 with y and index 3 with x check both the numbering and the
    // axis in the names.
    g_underwater.waveX[3] = 0.25;
    g_underwater.waveY[15] = -0.5;
    WriteUnderwater(Host());
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "SunlightDappling"), "0");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "RefractiveDistortion"), "1");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "WaterDepth"), "12");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "SunlightIntensity"), "99");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave3-x"), "0.250000");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave15-y"), "-0.500000");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave0-x"), "0.000000");

    // Without this reset the loads could do nothing and the checks would still pass on the values
    // assigned above.
    ResetSettings();
    // The second argument is the upper limit of the radius; 640 is well above 120, so nothing is
    // clamped here.
    LoadPageTurn(Host(), 640);
    EXPECT_EQ(g_pageTurn.radius, 120);
    EXPECT_EQ(g_pageTurn.angle, 180);
    LoadNoise(Host());
    EXPECT_EQ(g_noise.intensity, 200);
    EXPECT_EQ(g_noise.type, 2);
    EXPECT_EQ(g_noise.opacity, 17);
    EXPECT_TRUE(g_noise.randomOpacity);
    // Scanlines are returned by value instead of being loaded into the global, so the checks look
    // at the result of the call.
    EXPECT_EQ(ReadScanlines(Host(), 480).interval, 9);
    EXPECT_EQ(ReadScanlines(Host(), 480).width, 4);
    EXPECT_EQ(ReadScanlines(Host(), 480).intensity, 30);
    LoadUnderwater(Host(), 200, 100);
    EXPECT_FALSE(g_underwater.dappling);
    EXPECT_EQ(g_underwater.depth, 12);
    EXPECT_EQ(g_underwater.intensity, 99);
    EXPECT_EQ(g_underwater.waveX[3], 0.25);
    // The loader also turns the fractions into pixels with the width and height it is given: 0.25
    // x 200 = 50, and -0.5 x 100 = -50.
    EXPECT_EQ(g_underwater.pixelX[3], 50);
    EXPECT_EQ(g_underwater.pixelY[15], -50);
}

TEST_F(OrrelisSettings, GridsAreNByNByEightLittleEndianBytes)
{
    CMorphGrid grid(3);
    // The middle point moves from (0.5, 0.5) to (0.5, 0.25), so x and y differ and a swap of the
    // two would be noticed after the round trip.
    grid.at(1, 1) = {0.5, 0.25};
    const std::vector<BYTE> blob = grid.ToBlob();
    // Nine points of two 4-byte numbers each, 72 bytes in all. The second index runs fastest, so
    // [0][1] starts at byte 8.
    ASSERT_EQ(blob.size(), 3u * 3 * 8);
    // Point [0][1] is (0, 0.5): x 0, then y 0.5 x 2147483647 truncated = 0x3FFFFFFF.
    EXPECT_EQ(std::vector<BYTE>(blob.begin() + 8, blob.begin() + 16),
              (std::vector<BYTE>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F}));
    // Point [2][2] is (1, 1): 0x7FFFFFFF twice.
    EXPECT_EQ(std::vector<BYTE>(blob.end() - 8, blob.end()),
              (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}));

    g_morph.start = grid;
    // The end grid stays regular while the start grid does not, so reading one in place of the
    // other fails below.
    g_morph.end = CMorphGrid(3);
    WriteMorph(Host());
    EXPECT_EQ(RawValue("Orrelis\\Morph", "GridSize"), "3");
    EXPECT_EQ(RawValue("Orrelis\\Morph", "GridFir"), Hex(blob));
    ResetSettings();
    LoadMorph(Host());
    ASSERT_EQ(g_morph.size(), 3);
    // Truncation loses less than one unit of 1/2147483647, about 4.7e-10, so 1e-9 allows for it
    // but not for an error of several units.
    EXPECT_NEAR(g_morph.start.at(1, 1).x, 0.5, 1e-9);
    EXPECT_NEAR(g_morph.start.at(1, 1).y, 0.25, 1e-9);
    EXPECT_NEAR(g_morph.end.at(2, 1).y, 0.5, 1e-9);
}

TEST_F(OrrelisSettings, MorphGridSizesAndBlobsThatDoNotFit)
{
    // Valid text for a 3 by 3 grid, 144 digits. The cases damage it or pair it with another size.
    const std::string good = Hex(CMorphGrid(3).ToBlob());
    // Three outcomes are covered. A size that is absent, below 3 or too large for an int leaves
    // the grids alone; a usable size with two fitting blobs loads them; a size with a blob that
    // does not fit gives two 5 by 5 grids. At 2147483647 the blob would need about 2^65 bytes,
    // more than a 64-bit count can hold, so a wrapped product must not pass as a match.
    const struct
    {
        // Null means that GridSize is not written at all.
        const char* size;
        std::string first;
        std::string end;
        int n; // -1: the grids of the process stay
    } cases[] = {
        {nullptr, good, good, -1},      {"2", good, good, -1},
        {"-7", good, good, -1},         {"3", good, good, 3},
        {"3", good.substr(2), good, 5}, {"3", good, "", 5},
        {"4", good, good, 5},           {"2147483648", good, good, -1},
        {"2147483647", good, good, 5},  {"1026", good, good, 5},
        {"3", good + "00", good, 5},    {"3", "ZZ" + good.substr(2), good, 5},
    };
    for (const auto& c : cases) {
        ResetSettings();
        // Nine is neither a size in the table nor the fallback of 5, so grids that were left alone
        // can be told from grids that were replaced.
        g_morph.start.MakeRegular(9);
        g_morph.end.MakeRegular(9);
        ClearSection("Orrelis\\Morph");
        if (c.size != nullptr)
            SetRaw("Orrelis\\Morph", "GridSize", c.size);
        SetRaw("Orrelis\\Morph", "GridFir", c.first.c_str());
        SetRaw("Orrelis\\Morph", "GridEnd", c.end.c_str());
        LoadMorph(Host());
        const int expected = c.n < 0 ? 9 : c.n;
        EXPECT_EQ(g_morph.start.size(), expected) << (c.size ? c.size : "none");
        // The size the renderer is given is always the grids' own.
        EXPECT_EQ(g_morph.end.size(), g_morph.start.size());
        // The fallback must be a fresh regular grid, with no points kept from the half-usable
        // blob.
        if (c.n == 5) {
            EXPECT_EQ(g_morph.start, CMorphGrid(5));
        }
    }
}

TEST_F(OrrelisSettings, OutOfRangeValuesAreClampedToTheDialogs)
{
    // Below the range goes to 1, above it to the last type, 2, and a flag counts as set for a
    // nonzero number such as 5.
    SetRaw("Orrelis\\Noise", "Intensity", "0");
    SetRaw("Orrelis\\Noise", "NoiseType", "7");
    SetRaw("Orrelis\\Noise", "NoiseOpacity", "-3");
    SetRaw("Orrelis\\Noise", "RandomOpacity", "5");
    LoadNoise(Host());
    EXPECT_EQ(g_noise.intensity, 1);
    EXPECT_EQ(g_noise.type, 2);
    EXPECT_EQ(g_noise.opacity, 1);
    EXPECT_TRUE(g_noise.randomOpacity);

    // The interval is held between 3 and the image height, then the width between 1 and the
    // interval less one. So 1000 and 999 at height 40 give 40 and 39. In the last row the lower
    // limit wins over the height: 2 lines still give an interval of 3.
    const struct
    {
        const char* interval;
        const char* width;
        int height;
        int wantInterval, wantWidth;
    } scanlines[] = {{"0", "0", 100, 3, 1},
                     {"1000", "999", 40, 40, 39},
                     {"5", "5", 100, 5, 4},
                     {"8", "2", 2, 3, 2}};
    for (const auto& c : scanlines) {
        SetRaw("Orrelis\\Scanlines", "Interval", c.interval);
        SetRaw("Orrelis\\Scanlines", "Width", c.width);
        SetRaw("Orrelis\\Scanlines", "Intensity", "0");
        const ScanlineSettings s = ReadScanlines(Host(), c.height);
        EXPECT_EQ(s.interval, c.wantInterval) << c.interval;
        EXPECT_EQ(s.width, c.wantWidth) << c.width;
        EXPECT_EQ(s.intensity, 1);
    }

    SetRaw("Orrelis\\PageTurn", "Radius", "3");
    // An angle that is not accepted becomes 270; it is not rounded or wrapped. 360 does not turn
    // into 0, and 45 does not go to a neighbour.
    for (const char* angle : {"45", "-90", "360", "271"}) {
        SetRaw("Orrelis\\PageTurn", "Angle", angle);
        LoadPageTurn(Host(), 64);
        EXPECT_EQ(g_pageTurn.angle, 270) << angle;
        EXPECT_EQ(g_pageTurn.radius, 10);
    }
    // The upper limit is the argument of the load, 64 here; the lower limit of 10 was checked in
    // the loop.
    SetRaw("Orrelis\\PageTurn", "Radius", "9999");
    LoadPageTurn(Host(), 64);
    EXPECT_EQ(g_pageTurn.radius, 64);

    SetRaw("Orrelis\\Underwater", "WaterDepth", "0");
    SetRaw("Orrelis\\Underwater", "SunlightIntensity", "101");
    // Text that gives no finite number reads as 0: "nan", "abc", and "1e999", which is too large
    // for a double. A finite number out of range is clamped instead, so -7.5 becomes -1.
    SetRaw("Orrelis\\Underwater", "Wave0-x", "nan");
    SetRaw("Orrelis\\Underwater", "Wave0-y", "1e999");
    SetRaw("Orrelis\\Underwater", "Wave1-x", "-7.5");
    SetRaw("Orrelis\\Underwater", "Wave1-y", "abc");
    LoadUnderwater(Host(), 100, 100);
    EXPECT_EQ(g_underwater.depth, 1);
    EXPECT_EQ(g_underwater.intensity, 100);
    EXPECT_EQ(g_underwater.waveX[0], 0);
    EXPECT_EQ(g_underwater.waveY[0], 0);
    EXPECT_EQ(g_underwater.waveX[1], -1);
    EXPECT_EQ(g_underwater.waveY[1], 0);
}

TEST_F(OrrelisSettings, WavesAreWrittenAndReadInTheCLocale)
{
    // The locale is changed for the rest of the test, so both the writing and the reading run
    // under it. With a decimal comma, plain printf would write "0,125000", and strtod would stop
    // at the point in "0.125000" and return 0.
    kinemo::testing::DecimalCommaLocale comma(LC_NUMERIC, kCompiledLocales);
    g_underwater.waveX[0] = 0.125;
    g_underwater.waveY[0] = -0.75;
    WriteUnderwater(Host());
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave0-x"), "0.125000");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave0-y"), "-0.750000");
    ResetSettings();
    LoadUnderwater(Host(), 8, 8);
    EXPECT_EQ(g_underwater.waveX[0], 0.125);
    EXPECT_EQ(g_underwater.waveY[0], -0.75);
    // The skip comes last so that the round trip is checked even when no such locale was found; it
    // only reports that the comma itself was not exercised.
    if (!comma.active())
        GTEST_SKIP() << "no locale with decimal commas to run under";
}

} // namespace
} // namespace orrelis_test
