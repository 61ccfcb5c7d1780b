// Backlight: the painted text, then N looks from every pixel towards the light, sample k at k/N
// of the way, weighted a_k = ((1000 - Absorptivity) / 1000)^k Intensity / (100 N).
//
// The frames here: 40 x 10, a text 2 wide and as tall as the frame at column 20 with coverage
// 200, the light on the top edge (stored row LY = 10), the fill (200, 100, 50) over a grey
// background of mask 0 and a red light.
#include "text_effect_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace tessary_test {
namespace {

constexpr int kW = 40, kH = 10;
const Rgb kFill{200, 100, 50};
const Rgb kRed{255, 0, 0};

struct Backlight
{
    explicit Backlight(int samples, int intensity = 100, int absorptivity = 1,
                       const char* startX = "0.0", const char* endX = "0.0")
        : section("Backlight"), run(kW, kH, 2, kH, [](int, int) { return BYTE{200}; })
    {
        section.Set("NumSamples", samples);
        section.Set("Intensity", intensity);
        section.Set("Absorptivity", absorptivity);
        section.Set("LightColor", 0x0000FF);
        section.Set("CenterText", 0);
        section.Set("dTextLeft", "0.5");
        section.Set("dTextTop", "0.0");
        section.Set("dStartX", startX);
        section.Set("dEndX", endX);
        section.Set("dStartY", "0.0");
        section.Set("dEndY", "0.0");
    }
    EffectSection section;
    TextRun run;
};

// The columns outside the text that took the light colour (mask above 0), in one stored row.
std::set<int> LitColumns(const StepResult& step, int row)
{
    std::set<int> lit;
    for (int x = 0; x < kW; ++x)
        if ((x < 20 || x > 21) && step.MaskAt(x, row, kW) != 0)
            lit.insert(x);
    return lit;
}

TEST(TessaryBacklight, ATransparentPixelTakesTheLightColourAndPaintedTextIsLit)
{
    Backlight b(2);
    RunResult result = PlayText("BacklightTransition", b.run, 1);
    ASSERT_EQ(result.prep, 0);
    const StepResult& step = result.steps[0];
    ASSERT_EQ(step.answer, 0);
    // k = 1 from column 39 looks at column 39 - trunc(39 / 2) = 20: the light colour itself,
    // mask trunc(200 x 0.999 x 100 / 200) = 99.
    for (int row = 0; row < kH; ++row) {
        EXPECT_EQ(LitColumns(step, row), std::set<int>{39});
        EXPECT_EQ(step.PixelAt(39, row, kW), kRed);
        EXPECT_EQ(step.MaskAt(39, row, kW), 99);
        // k = 0 on the text: c + trunc((L - c) x 200 / 255 x 0.5), mask
        // trunc((200 (255 - 55 x 0.5) + 55 x 200) / 255) = 221.
        EXPECT_EQ(step.PixelAt(20, row, kW), (Rgb{221, 61, 31}));
        EXPECT_EQ(step.MaskAt(21, row, kW), 221);
        EXPECT_EQ(step.PixelAt(5, row, kW), (Rgb{40, 40, 40}));
        EXPECT_EQ(step.MaskAt(5, row, kW), 0);
    }
}

TEST(TessaryBacklight, AbsorptivityScalesEachFurtherSample)
{
    const struct
    {
        int absorptivity;
        int mask;
    } cases[] = {{0, 100}, {1, 99}, {100, 90}};
    for (const auto& c : cases) {
        Backlight b(2, 100, c.absorptivity);
        RunResult result = PlayText("BacklightTransition", b.run, 1);
        EXPECT_EQ(result.steps[0].MaskAt(39, 4, kW), c.mask) << c.absorptivity;
    }
}

TEST(TessaryBacklight, NoSamplesLeavesThePaintedTextAlone)
{
    Backlight b(0);
    RunResult result = PlayText("BacklightTransition", b.run, 2);
    for (const StepResult& step : result.steps) {
        ASSERT_EQ(step.answer, 0);
        for (int row = 0; row < kH; ++row)
            for (int x = 0; x < kW; ++x) {
                const bool text = x == 20 || x == 21;
                EXPECT_EQ(step.PixelAt(x, row, kW), text ? kFill : (Rgb{40, 40, 40}));
                EXPECT_EQ(step.MaskAt(x, row, kW), text ? 200 : 0);
            }
    }
}

// Intensity 1000 with 2 samples weighs a sample 5: colours and masks saturate, never wrap.
TEST(TessaryBacklight, StrongLightSaturates)
{
    Backlight b(2, 1000);
    RunResult result = PlayText("BacklightTransition", b.run, 1);
    const StepResult& step = result.steps[0];
    EXPECT_EQ(step.PixelAt(20, 3, kW), kRed);
    EXPECT_EQ(step.MaskAt(20, 3, kW), 255);
    EXPECT_EQ(step.PixelAt(39, 3, kW), kRed);
    EXPECT_EQ(step.MaskAt(39, 3, kW), 255);
}

int32_t g_stopAt = -1;
std::vector<ProgressCall> g_calls;
int32_t StoppingProgress(int32_t first, int32_t second, int32_t third)
{
    g_calls.push_back({first, second, third});
    return second == g_stopAt ? 0 : 1;
}

TEST(TessaryBacklight, TheCallbackCountsSamplesAndCanStop)
{
    Backlight b(4);
    b.run.Arm(3);
    b.run.record.host.progressCallback = StoppingProgress;
    ASSERT_EQ(Call("BacklightTransitionPrep", &b.run.record), 0);
    g_calls.clear();
    g_stopAt = -1;
    b.run.record.host.stepIndex = 1;
    EXPECT_EQ(Call("BacklightTransitionStep", &b.run.record), 0);
    ASSERT_EQ(g_calls.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_calls[k].first, 12);
        EXPECT_EQ(g_calls[k].second, 4 + k);
        EXPECT_EQ(g_calls[k].third, 0);
    }
    g_calls.clear();
    g_stopAt = 10;
    b.run.record.host.stepIndex = 2;
    EXPECT_EQ(Call("BacklightTransitionStep", &b.run.record), 2);
    EXPECT_EQ(g_calls.size(), 3u);
    // Without a callback the samples simply run.
    b.run.record.host.progressCallback = nullptr;
    EXPECT_EQ(Call("BacklightTransitionStep", &b.run.record), 0);
    End("BacklightTransitionEnd")(&b.run.record);
}

// The light moves 0 -> 40 in four parts: lx = 10, 20, 30 at steps 0, 1, 2; sample 1 lights
// the columns X with X - trunc((X - lx) / 2) in 20..21.
TEST(TessaryBacklight, TheLightTravelsOverTheSteps)
{
    Backlight b(2, 100, 1, "0.0", "1.0");
    RunResult result = PlayText("BacklightTransition", b.run, 3);
    for (int i = 0; i < 3; ++i) {
        const int lx = 10 * (i + 1);
        std::set<int> expected;
        for (int x = 0; x < kW; ++x) {
            const int t = x - (x - lx) / 2;
            if ((t == 20 || t == 21) && x != 20 && x != 21)
                expected.insert(x);
        }
        EXPECT_EQ(LitColumns(result.steps[i], 6), expected) << "step " << i;
    }
    EXPECT_EQ(*LitColumns(result.steps[0], 6).begin(), 29);
    EXPECT_EQ(*LitColumns(result.steps[2], 6).begin(), 10);
}

// Without masks the rays brighten the output picture and leave no mask behind.
TEST(TessaryBacklight, WithoutMasksTheRaysStillLight)
{
    Backlight b(2);
    TextRun bare(
        kW, kH, 2, kH, [](int, int) { return BYTE{200}; }, false);
    RunResult result = PlayText("BacklightTransition", bare, 1);
    ASSERT_EQ(result.steps[0].answer, 0);
    EXPECT_NE(result.steps[0].PixelAt(39, 2, kW), (Rgb{40, 40, 40}));
    EXPECT_TRUE(result.steps[0].masks.empty());
}

} // namespace
} // namespace tessary_test
