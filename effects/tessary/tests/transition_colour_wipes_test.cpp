// Luminance, Hue and Saturation wipes: each pixel switches to the end frame once the moving
// threshold has passed its key. Keys of colours come from the imaging core's RgbToHsl; the
// thresholds are worked out from the effects' formulas beside each case.
#include "transition_test_support.h"

#include <vdibcore/colour_model.h>

#include <gtest/gtest.h>

#include <utility>

namespace tessary_test {
namespace {

Rgb Grey(BYTE v)
{
    return Rgb{v, v, v};
}

// A colour whose hue, or saturation, is the one asked for, found by searching the core's
// conversion.
Rgb WithHue(int hue)
{
    for (int red = 0; red < 256; red += 5) {
        for (int green = 0; green < 256; green += 5) {
            for (int blue = 0; blue < 256; blue += 5) {
                BYTE h, s, l;
                RgbToHsl(red, green, blue, &h, &s, &l);
                if (h == hue && s > 100)
                    return Rgb{BYTE(red), BYTE(green), BYTE(blue)};
            }
        }
    }
    ADD_FAILURE() << "no colour of hue " << hue;
    return Rgb{};
}

Rgb WithSaturation(int saturation)
{
    for (int red = 0; red < 256; ++red) {
        for (int other = 0; other <= red; ++other) {
            BYTE h, s, l;
            RgbToHsl(red, other, other, &h, &s, &l);
            if (s == saturation)
                return Rgb{BYTE(red), BYTE(other), BYTE(other)};
        }
    }
    ADD_FAILURE() << "no colour of saturation " << saturation;
    return Rgb{};
}

struct KeyCase
{
    const char* what;
    const char* stem;
    const char* section;
    Settings settings;
    Rgb a;
    Rgb b;
    int steps;
    int step;
    bool end;
};

std::vector<KeyCase> Cases()
{
    constexpr const char* luminance = "BrightnessWipeTransition";
    constexpr const char* hue = "HueWipeTransition";
    constexpr const char* saturation = "SaturationWipeTransition";
    return {
        // G = (s+1) 255 / (n+1) = 51 at step 0 of 4: brightest first T = 204, darkest first 51.
        {"lightness 205 passes 204",
         luminance,
         "BrightnessWipe",
         {{"ByFrame", 0}},
         Grey(205),
         Grey(0),
         4,
         0,
         true},
        {"lightness 204 does not",
         luminance,
         "BrightnessWipe",
         {{"ByFrame", 0}},
         Grey(204),
         Grey(0),
         4,
         0,
         false},
        {"darkest first: 50 passes 51",
         luminance,
         "BrightnessWipe",
         {{"DarkFirst", 1}, {"ByFrame", 0}},
         Grey(50),
         Grey(255),
         4,
         0,
         true},
        {"darkest first: 51 does not",
         luminance,
         "BrightnessWipe",
         {{"DarkFirst", 1}, {"ByFrame", 0}},
         Grey(51),
         Grey(255),
         4,
         0,
         false},
        {"the end frame's key",
         luminance,
         "BrightnessWipe",
         {{"ByFrame", 1}},
         Grey(0),
         Grey(210),
         4,
         0,
         true},
        // Both frames by default: (200 + 211) / 2 = 205 and (200 + 209) / 2 = 204.
        {"both frames' mean 205",
         luminance,
         "BrightnessWipe",
         {},
         Grey(200),
         Grey(211),
         4,
         0,
         true},
        {"both frames' mean 204",
         luminance,
         "BrightnessWipe",
         {},
         Grey(200),
         Grey(209),
         4,
         0,
         false},
        // Last step: G = 4 x 255 / 5 = 204, T = 51.
        {"last step: 52 passes 51",
         luminance,
         "BrightnessWipe",
         {{"ByFrame", 0}},
         Grey(52),
         Grey(0),
         4,
         3,
         true},
        {"last step: 51 stays",
         luminance,
         "BrightnessWipe",
         {{"ByFrame", 0}},
         Grey(51),
         Grey(0),
         4,
         3,
         false},
        // A stored source outside 0..2 reads as both frames: (255 + 100) / 2 = 177 < 204, where
        // the start frame alone (255) would pass.
        {"source 7 is both frames",
         luminance,
         "BrightnessWipe",
         {{"ByFrame", 7}},
         Grey(255),
         Grey(100),
         4,
         0,
         false},
        {"source -1 is both frames",
         luminance,
         "BrightnessWipe",
         {{"ByFrame", -1}},
         Grey(255),
         Grey(100),
         4,
         0,
         false},
        // Hue: T = (s+1) 128 / (n+1) = 64 for n = 1; h0 = 250 and hue 5: d = 255 - 245 = 10.
        {"hue 5 is 10 from 250",
         hue,
         "HueWipe",
         {{"Hue", 250}, {"Order", 0}},
         WithHue(5),
         Grey(0),
         1,
         0,
         true},
        {"hue 63 is 63 from 0", hue, "HueWipe", {{"Order", 0}}, WithHue(63), Grey(0), 1, 0, true},
        {"hue 64 is 64 from 0", hue, "HueWipe", {{"Order", 0}}, WithHue(64), Grey(0), 1, 0, false},
        // n = 4, s = 0: T = 25.
        {"d 24 below 25",
         hue,
         "HueWipe",
         {{"Hue", 30}, {"Order", 0}},
         WithHue(6),
         Grey(0),
         4,
         0,
         true},
        {"d 25 not below 25",
         hue,
         "HueWipe",
         {{"Hue", 30}, {"Order", 0}},
         WithHue(5),
         Grey(0),
         4,
         0,
         false},
        // Order 1: the end frame's hue; a grey start frame (hue 0) would pass at once.
        {"the end frame's hue", hue, "HueWipe", {{"Order", 1}}, Grey(0), WithHue(40), 1, 0, true},
        // Saturation: V = (s+1) 510 / (n+1); saturations 100 and 101 from both frames: K = 201.
        // Colour first at n = 4: step 2 T = 510 - 306 = 204, step 3 T = 102.
        {"201 below 204",
         saturation,
         "SaturationWipe",
         {{"Control", 2}},
         WithSaturation(100),
         WithSaturation(101),
         4,
         2,
         false},
        {"201 above 102",
         saturation,
         "SaturationWipe",
         {{"Control", 2}},
         WithSaturation(100),
         WithSaturation(101),
         4,
         3,
         true},
        // Grey first, start frame: K = 2 x 100 = 200 < T = V = 204 at step 1 of 4.
        {"grey first: 200 below 204",
         saturation,
         "SaturationWipe",
         {{"GreyFirst", 1}, {"Control", 0}},
         WithSaturation(100),
         Grey(0),
         4,
         1,
         true},
        {"grey first: 204 not below 204",
         saturation,
         "SaturationWipe",
         {{"GreyFirst", 1}, {"Control", 0}},
         WithSaturation(102),
         Grey(0),
         4,
         1,
         false},
    };
}

TEST(TessaryColourWipes, ThePixelSwitchesOnceTheThresholdPassesItsKey)
{
    for (const KeyCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        EffectSettings settings(c.section, c.settings);
        FramePixels a = [&](int, int) { return c.a; };
        FramePixels b = [&](int, int) { return c.b; };
        MaskPixels maskA = [](int, int) { return BYTE{10}; };
        MaskPixels maskB = [](int, int) { return BYTE{20}; };
        HostRun run(2, 1, a, maskA, &b, &maskB);
        RunResult result = PlayRun(c.stem, run, c.steps);
        EXPECT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), size_t(c.steps));
        const StepResult& step = result.steps[c.step];
        EXPECT_EQ(step.answer, 0);
        // The pixel and its mask come from the chosen frame.
        EXPECT_EQ(step.PixelAt(1, 0, 2), c.end ? c.b : c.a);
        EXPECT_EQ(step.MaskAt(1, 0, 2), c.end ? 20 : 10);
    }
}

TEST(TessaryColourWipes, FirstMiddleAndLastStepsOfAGreyRamp)
{
    // Sixteen columns of lightness 0, 17, ..., 255 over black, brightest first from the start
    // frame, n = 4: T = 204 (step 0), 102 (step 2), 51 (step 3); a column changes when above.
    EffectSettings settings("BrightnessWipe");
    settings.Set("ByFrame", 0);
    FramePixels a = [](int x, int) { return Grey(BYTE(17 * x)); };
    FramePixels b = [](int, int) { return Rgb{0, 0, 9}; };
    HostRun run(16, 12, a, kOpaque, &b, nullptr);
    RunResult result = PlayRun("BrightnessWipeTransition", run, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    const std::pair<int, int> firstEndColumn[] = {{0, 13}, {2, 7}, {3, 4}};
    for (auto [step, first] : firstEndColumn) {
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << "step " << step << " column " << x);
            EXPECT_EQ(result.steps[step].PixelAt(x, 5, 16),
                      x >= first ? (Rgb{0, 0, 9}) : Grey(BYTE(17 * x)));
        }
    }
}

TEST(TessaryColourWipes, WithoutMasksOnlyTheImageIsWritten)
{
    FramePixels a = [](int, int) { return Grey(255); };
    FramePixels b = [](int, int) { return Grey(0); };
    HostRun run(2, 2, a, nullptr, &b, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("SaturationWipeTransition", run, 2);
    // Greys have saturation 0: colour first, T = 510 - 340 = 170 at step 0, 0 > 170 is false.
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[0].answer, 0);
    EXPECT_EQ(result.steps[0].PixelAt(0, 0, 2), Grey(255));
}

} // namespace
} // namespace tessary_test
