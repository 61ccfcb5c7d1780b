// Posterize and Rotate Colors through the built library. Posterize's levels map band
// trunc(v x levels / 256) to trunc(band x 255 / (levels - 1)); Rotate Colors turns each hue by
// ((s + 1) x 240) / (n + 1) modulo 240.
#include "image_effect_test_support.h"

#include <vdibcore/colour_model.h>

#include <gtest/gtest.h>

namespace tessary_test {
namespace {

Rgb Grey(BYTE v)
{
    return Rgb{v, v, v};
}

TEST(TessaryPosterize, StepsMixTheFrameTowardItsPosterizedCopy)
{
    EffectSection section("Posterize"); // Levels 2: below 128 becomes 0, the rest 255.
    const BYTE values[] = {200, 100, 128, 127};
    HostRun run(
        4, 1, [&](int x, int) { return Grey(values[x]); },
        [](int x, int) { return BYTE(60 * x + 5); }, nullptr, nullptr);
    RunResult result = PlayRun("PosterizeTransition", run, 4);
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 4u);
    // (A (n - s - 1) + (s + 1) P) / n at steps 0, 1 and 3.
    const BYTE expected[3][4] = {
        {213, 75, 159, 95}, // (3A + P) / 4
        {227, 50, 191, 63}, // (2A + 2P) / 4: 200 -> (400 + 510) / 4 = 227
        {255, 0, 255, 0},   // P exactly
    };
    const int steps[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        const StepResult& step = result.steps[steps[k]];
        EXPECT_EQ(step.answer, 0);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(step.PixelAt(x, 0, 4), Grey(expected[k][x])) << steps[k] << " " << x;
            EXPECT_EQ(step.MaskAt(x, 0, 4), 60 * x + 5);
        }
    }
}

TEST(TessaryPosterize, LevelsFromTheProfileAreClampedToTwoToEight)
{
    const struct
    {
        const char* levels;
        BYTE expected[4]; // of 31, 32, 100 and 200 in one step
    } cases[] = {
        {"100", {0, 36, 109, 218}}, // 8 levels: band v / 32 -> band x 255 / 7
        {"0", {0, 0, 0, 255}},      // 2 levels
        {"4", {0, 0, 85, 255}},     // 4 levels: band v / 64 -> band x 85
    };
    const BYTE values[] = {31, 32, 100, 200};
    for (const auto& c : cases) {
        EffectSection section("Posterize");
        section.Set("Levels", c.levels);
        HostRun run(
            4, 1, [&](int x, int) { return Grey(values[x]); }, Opaque(), nullptr, nullptr);
        RunResult result = PlayRun("PosterizeTransition", run, 1);
        ASSERT_EQ(result.steps.size(), 1u);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(result.steps[0].PixelAt(x, 0, 4), Grey(c.expected[x])) << c.levels << x;
    }
}

Rgb FromHsl(int hue, int saturation, int lightness)
{
    Rgb c{};
    HslToRgb(hue, saturation, lightness, &c.red, &c.green, &c.blue);
    return c;
}

int HueOf(Rgb c)
{
    BYTE h, s, l;
    RgbToHsl(c.red, c.green, c.blue, &h, &s, &l);
    return h;
}

// The pixel turned by shift through the core's own conversions.
Rgb Turned(Rgb c, int shift)
{
    BYTE h, s, l;
    RgbToHsl(c.red, c.green, c.blue, &h, &s, &l);
    return FromHsl((shift + h) % 240, s, l);
}

TEST(TessaryRotateColors, HuesTurnByAGrowingShiftModulo240)
{
    const Rgb pixels[] = {{255, 0, 0}, FromHsl(250, 255, 128), {90, 90, 90}, {20, 200, 120}};
    HostRun run(
        4, 2, [&](int x, int) { return pixels[x]; },
        [](int x, int row) { return BYTE(x + 9 * row); }, nullptr, nullptr);
    RunResult result = PlayRun("RotateColorsTransition", run, 3);
    EXPECT_EQ(result.customize, 1);
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 3u);
    const int shifts[3] = {60, 120, 180}; // (s + 1) x 240 / 4
    for (int s = 0; s < 3; ++s) {
        const StepResult& step = result.steps[s];
        EXPECT_EQ(step.answer, 0);
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(step.PixelAt(x, row, 4), Turned(pixels[x], shifts[s])) << s << x;
                EXPECT_EQ(step.MaskAt(x, row, 4), x + 9 * row);
            }
        }
        // A grey has no hue to turn.
        EXPECT_EQ(step.PixelAt(2, 0, 4), (Rgb{90, 90, 90}));
    }
    // Red (hue 0) reaches hue 60 at the first step.
    EXPECT_NEAR(HueOf(result.steps[0].PixelAt(0, 0, 4)), 60, 1);
}

TEST(TessaryRotateColors, TheShiftWrapsAt240)
{
    // One step: shift 120. Hue 250 becomes 370 mod 240 = 130, never a hue of 240 or more.
    const Rgb pixel = FromHsl(250, 255, 128);
    ASSERT_EQ(HueOf(pixel), 250);
    HostRun run(
        1, 1, [&](int, int) { return pixel; }, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("RotateColorsTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].PixelAt(0, 0, 1), FromHsl(130, 255, 128));
}

} // namespace
} // namespace tessary_test
