// Drop Shadow and Highlight. Drop Shadow: a W x H = text x Size / 100 shadow with its corner at
// lx + trunc((tw / 2 + tx - lx)(S + 100) / 100) - trunc(tw S / 200) (and so for y), under the
// text. Highlight: over the text's rectangle v += trunc((L - v) / d), d = sqrt(D^2 + F^2) / F.
#include "text_effect_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessary_test {
namespace {

const Rgb kGrey{40, 40, 40};
const Rgb kFill{200, 100, 50};

// Where the background was darkened, rows from the top.
Box DarkBox(const StepResult& step, int w, int h)
{
    Box box{w, h, -1, -1, 0};
    for (int top = 0; top < h; ++top)
        for (int x = 0; x < w; ++x)
            if (step.PixelAt(x, h - 1 - top, w).red < 40) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, top);
                box.bottom = std::max(box.bottom, top);
                ++box.coverage;
            }
    return box.right < 0 ? Box{} : box;
}

void SetLight(EffectSection& section, int startX, int endX, int startY, int endY)
{
    section.Set("StartX", startX);
    section.Set("EndX", endX);
    section.Set("StartY", startY);
    section.Set("EndY", endY);
}

TEST(TessaryDropShadow, ALightOnTheTextCentreHidesTheShadowUnderTheText)
{
    EffectSection section("DropShadow");
    SetLight(section, 10, 10, 8, 8);
    section.Set("Size", 100);
    section.Set("Intensity", 100);
    TextRun run(20, 16, 6, 4);
    RunResult result = PlayText("DropShadow", run, 2);
    for (const StepResult& step : result.steps) {
        ASSERT_EQ(step.answer, 0);
        for (int top = 0; top < 16; ++top)
            for (int x = 0; x < 20; ++x) {
                const bool text = x >= 7 && x < 13 && top >= 6 && top < 10;
                ASSERT_EQ(step.PixelAt(x, 15 - top, 20), text ? kFill : kGrey) << x << ", " << top;
                ASSERT_EQ(step.MaskAt(x, 15 - top, 20), text ? 255 : 0);
            }
    }
}

// A 6 x 4 text centred at (30, 20) on 60 x 40; the light runs from x 25 to 45 at y 15: lx = 30,
// 35, 40. Size 200: a 12 x 8 shadow, its centre three times as far from the light as the
// text's: corner (84 - 2 lx, 26).
TEST(TessaryDropShadow, TheShadowMovesAwayFromTheLight)
{
    EffectSection section("DropShadow");
    SetLight(section, 25, 45, 15, 15);
    section.Set("Size", 200);
    section.Set("Intensity", 100);
    TextRun run(60, 40, 6, 4);
    RunResult result = PlayText("DropShadow", run, 3);
    ASSERT_EQ(result.prep, 0);
    const int lefts[] = {24, 14, 4};
    for (int i = 0; i < 3; ++i) {
        const StepResult& step = result.steps[i];
        ASSERT_EQ(step.answer, 0);
        const Box box = DarkBox(step, 60, 40);
        EXPECT_EQ(box, (Box{lefts[i], 26, lefts[i] + 11, 33})) << "step " << i << " " << box;
        EXPECT_EQ(box.coverage, 12 * 8);
        // Full intensity is black where the coverage is full, with an opaque mask.
        EXPECT_EQ(step.PixelAt(lefts[i] + 5, 39 - 30, 60), (Rgb{0, 0, 0}));
        EXPECT_EQ(step.MaskAt(lefts[i] + 5, 39 - 30, 60), 255);
        EXPECT_EQ(step.PixelAt(29, 39 - 19, 60), kFill);
    }
}

TEST(TessaryDropShadow, SmallAndZeroShadowsAndIntensity)
{
    const struct
    {
        int size;
        int intensity;
        int darkPixels;
        BYTE opacity;
    } cases[] = {{50, 100, 3 * 2, 255}, {100, 50, 6 * 4, 127}, {10, 100, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EffectSection section("DropShadow");
        SetLight(section, 20, 20, 10, 10);
        section.Set("Size", c.size);
        section.Set("Intensity", c.intensity);
        TextRun run(60, 40, 6, 4);
        RunResult result = PlayText("DropShadow", run, 1);
        ASSERT_EQ(result.steps[0].answer, 0);
        const Box box = DarkBox(result.steps[0], 60, 40);
        EXPECT_EQ(box.coverage, c.darkPixels);
        // Over the transparent background the shadow is black, as opaque as the intensity.
        if (c.darkPixels > 0) {
            EXPECT_EQ(result.steps[0].PixelAt(box.left, 39 - box.top, 60), (Rgb{0, 0, 0}));
            EXPECT_EQ(result.steps[0].MaskAt(box.left, 39 - box.top, 60), c.opacity);
        }
    }
}

struct HighlightRun
{
    HighlightRun(int flare, int startX, int endX, int startY = 0, int endY = 0)
        : section("HighlightText"), run(120, 6, 110, 2)
    {
        section.Set("LightRed", 255);
        section.Set("LightGreen", 255);
        section.Set("LightBlue", 255);
        section.Set("Intensity", flare);
        section.Set("CenterText", 0);
        section.Set("TextLeft", 0);
        section.Set("TextTop", 0);
        section.Set("StartX", startX);
        section.Set("EndX", endX);
        section.Set("StartY", startY);
        section.Set("EndY", endY);
        run.imageB = HostImage::Frame(120, 6, [](int, int) { return Rgb{0, 0, 0}; });
    }
    EffectSection section;
    TextRun run;
};

// A black fill under a white light: a text pixel D from the light becomes trunc(255 / d).
TEST(TessaryHighlight, TheLightFallsOffWithDistanceAndFlareWidth)
{
    const struct
    {
        int flare;
        int distance;
        int value;
    } cases[] = {{1, 0, 255},   {1, 10, 25},     {100, 100, 180}, {100, 0, 255},
                 {25, 43, 128}, {100, 109, 172}, {1, 109, 2},     {50, 1, 254}};
    for (const auto& c : cases) {
        HighlightRun h(c.flare, 0, 0);
        RunResult result = PlayText("HighlightText", h.run, 1);
        ASSERT_EQ(result.steps[0].answer, 0);
        const Rgb p = result.steps[0].PixelAt(c.distance, 5, 120);
        EXPECT_EQ(p, (Rgb{BYTE(c.value), BYTE(c.value), BYTE(c.value)}))
            << "flare " << c.flare << " at " << c.distance;
    }
}

// A flare width of 0 from an edited profile works as 1 instead of dividing by zero.
TEST(TessaryHighlight, AZeroFlareWidthIsOne)
{
    HighlightRun zero(0, 0, 0), one(1, 0, 0);
    RunResult a = PlayText("HighlightText", zero.run, 1);
    RunResult b = PlayText("HighlightText", one.run, 1);
    ASSERT_EQ(a.steps[0].answer, 0);
    EXPECT_EQ(a.steps[0].pixels, b.steps[0].pixels);
}

// The light runs from x 0 to 100 in five parts: on the text's top row at 20, 40, 60, 80.
TEST(TessaryHighlight, TheHotSpotTravelsAndOnlyTheTextIsLit)
{
    HighlightRun h(5, 0, 100);
    h.run.text = TextImage(110, 2, [](int x, int) { return BYTE(x % 10 == 9 ? 0 : 255); });
    RunResult result = PlayText("HighlightText", h.run, 4);
    for (int i = 0; i < 4; ++i) {
        const StepResult& step = result.steps[i];
        int brightest = -1;
        for (int x = 0; x < 120; ++x) {
            const Rgb p = step.PixelAt(x, 5, 120);
            if (p.red == 255)
                brightest = x;
            // Outside the text, and in its empty columns, the background stays.
            if (x >= 110 || x % 10 == 9) {
                EXPECT_EQ(p, kGrey) << x;
                EXPECT_EQ(step.MaskAt(x, 5, 120), 0);
            }
        }
        EXPECT_EQ(brightest, 20 * (i + 1)) << "step " << i;
        for (int x = 0; x < 120; ++x)
            EXPECT_EQ(step.PixelAt(x, 2, 120), kGrey);
    }
}

} // namespace
} // namespace tessary_test
