// The four colour model conversions, case by case from their fixed-point formulas.
#include <vdibcore/colour_model.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

using Triple = std::tuple<int, int, int>;

struct Conversion
{
    const char* why;
    Triple in;
    Triple out;
};

Triple Hsl(Triple rgb)
{
    BYTE h = 0, s = 0, l = 0;
    RgbToHsl(std::get<0>(rgb), std::get<1>(rgb), std::get<2>(rgb), &h, &s, &l);
    return {h, s, l};
}

Triple Rgb(Triple hsl)
{
    BYTE r = 0, g = 0, b = 0;
    HslToRgb(std::get<0>(hsl), std::get<1>(hsl), std::get<2>(hsl), &r, &g, &b);
    return {r, g, b};
}

Triple HueChroma(Triple rgb)
{
    int hue = 0, chroma = 0, luma = 0;
    RgbToHueChroma(std::get<0>(rgb), std::get<1>(rgb), std::get<2>(rgb), &hue, &chroma, &luma);
    return {hue, chroma, luma};
}

Triple FromHueChroma(Triple hcl)
{
    BYTE r = 0, g = 0, b = 0;
    BYTE answer = HueChromaToRgb(std::get<0>(hcl), std::get<1>(hcl), std::get<2>(hcl), &r, &g, &b);
    EXPECT_EQ(answer, b) << "the answer is the blue byte";
    return {r, g, b};
}

TEST(VDibCoreColourModel, RgbToHsl)
{
    const Conversion cases[] = {
        {"red", {255, 0, 0}, {0, 255, 128}},
        {"green", {0, 255, 0}, {85, 255, 128}},
        {"blue", {0, 0, 255}, {170, 255, 128}},
        {"grey: hue and saturation 0", {128, 128, 128}, {0, 0, 128}},
        {"black", {0, 0, 0}, {0, 0, 0}},
        {"white", {255, 255, 255}, {0, 0, 255}},
        // ((-16 x 960 / 4064) + 5760) x 51 / 72 = 4077, which rounds up to 255.
        {"red maximum, blue above green", {255, 0, 1}, {255, 255, 128}},
        // Red and green tie: 680 sixteenths, a half that rounds up.
        {"tie of red and green", {255, 255, 0}, {43, 255, 128}},
        {"tie of green and blue", {0, 255, 255}, {128, 255, 128}},
        {"tie of red and blue", {255, 0, 255}, {213, 255, 128}},
        // Lightness 192 divides by 8160 - max - min = 2032; (max + min) would give 85.
        {"lightness above 128", {255, 128, 128}, {0, 255, 192}},
        // L 2400 -> 150; S 4080 x 1600 / 3360 = 1942 -> 121; H 680 x 800 / 1600 = 340 -> 21.
        {"warm brown", {200, 150, 100}, {21, 121, 150}},
        // L 1200 -> 75; S 4080 x 800 / 2400 = 1360 -> 85; H 680 x -320 / 800 + 2720 = 2448 -> 153.
        {"blue maximum", {50, 70, 100}, {153, 85, 75}},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(Hsl(c.in), c.out) << c.why;
}

TEST(VDibCoreColourModel, HslToRgb)
{
    const Conversion cases[] = {
        // m1 = 1 for lightness 128.
        {"red", {0, 255, 128}, {255, 1, 1}},
        {"green", {85, 255, 128}, {1, 255, 1}},
        {"saturation 0 is grey", {17, 0, 99}, {99, 99, 99}},
        // Lightness below 128: m2 = 64 x 510 / 255 = 128, m1 = 0.
        {"dark red", {0, 255, 64}, {128, 0, 0}},
        // Green on the rising edge: 16 + (336 x 4064 x 72 / 51) / 960 = 2024 -> 127.
        {"rising edge", {21, 255, 128}, {255, 127, 1}},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(Rgb(c.in), c.out) << c.why;
}

int LargestDifference(Triple a, Triple b)
{
    return std::max({std::abs(std::get<0>(a) - std::get<0>(b)),
                     std::abs(std::get<1>(a) - std::get<1>(b)),
                     std::abs(std::get<2>(a) - std::get<2>(b))});
}

TEST(VDibCoreColourModel, HslRoundTripStaysClose)
{
    // Not exact: a hue byte is 1/255 of the circle, worth up to 3 levels of a saturated channel,
    // and each way rounds once more.
    for (int r = 0; r < 256; r += 3) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 7)
                ASSERT_LE(LargestDifference(Rgb(Hsl({r, g, b})), {r, g, b}), 4)
                    << r << "," << g << "," << b;
        }
    }
}

TEST(VDibCoreColourModel, RgbToHueChroma)
{
    const Conversion cases[] = {
        {"black", {0, 0, 0}, {-1, 0, 0}},
        {"white", {255, 255, 255}, {-1, 0, 4080}},
        {"red", {255, 0, 0}, {0, 4080, 1224}},
        {"green", {0, 255, 0}, {1360, 4080, 2407}},
        {"blue", {0, 0, 255}, {2720, 4080, 448}},
        // 680 x -16 / 4064 = -2, plus the full circle.
        {"red maximum, blue above green", {255, 0, 1}, {4078, 4080, 1225}},
        {"tie of red and green goes to red", {255, 255, 0}, {680, 4080, 3631}},
        {"tie of green and blue goes to green", {0, 255, 255}, {2040, 4080, 2856}},
        {"blue maximum", {10, 20, 30}, {2380, 320, 289}},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(HueChroma(c.in), c.out) << c.why;
}

TEST(VDibCoreColourModel, HueChromaToRgb)
{
    const Conversion cases[] = {
        {"grey", {-1, 0, 1224}, {77, 77, 77}},
        {"chroma 0 is grey", {900, 0, 1224}, {77, 77, 77}},
        {"red", {0, 4080, 1224}, {255, 0, 0}},
        // The pure red's luma 1224 is above 100: scaled toward black, 4080 x 100 / 1224 = 333.
        {"toward black", {0, 4080, 100}, {21, 0, 0}},
        // Adding 1776 takes red to 5856; pulled toward the luma so that it is 4080 again.
        {"toward white", {0, 4080, 3000}, {255, 159, 159}},
        {"sector 3", {2380, 320, 289}, {10, 20, 30}},
        {"past the circle: no pure colour", {4100, 1000, 500}, {31, 31, 31}},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(FromHueChroma(c.in), c.out) << c.why;
}

TEST(VDibCoreColourModel, HueChromaRoundTripStaysClose)
{
    for (int r = 0; r < 256; r += 3) {
        for (int g = 0; g < 256; g += 5) {
            // The hue stays in sixteenths; only the luma's truncation and the final rounding
            // lose anything.
            for (int b = 0; b < 256; b += 7)
                ASSERT_LE(LargestDifference(FromHueChroma(HueChroma({r, g, b})), {r, g, b}), 2)
                    << r << "," << g << "," << b;
        }
    }
}

} // namespace
