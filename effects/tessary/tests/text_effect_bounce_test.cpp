// Bouncing: the text is drawn where the motion says, then the motion advances by (hstep, vstep)
// and turns round at the range's ends. Range: 0..w - tw when the text fits, w - tw..0 when not;
// step = range / D(speed), at least 1, with D = 15, 12, 9, 6, 5, 4, 3 for speeds 1..7.
#include "text_effect_test_support.h"

#include <gtest/gtest.h>

namespace tessary_test {
namespace {

std::vector<int> Lefts(const RunResult& result, int w, int h)
{
    std::vector<int> lefts;
    for (const StepResult& step : result.steps) {
        EXPECT_EQ(step.answer, 0);
        lefts.push_back(MaskBox(step, w, h).left);
    }
    return lefts;
}

TEST(TessaryBounce, TheTextBouncesBetweenTheEdges)
{
    const struct
    {
        int speed;
        int width;
        int textWidth;
        int startPos;
        std::vector<int> lefts;
    } cases[] = {
        {7, 34, 4, 0, {0, 10, 20, 30, 20, 10, 0, 10}},
        // Starting at the right end the first step still moves right: it stays and turns.
        {7, 34, 4, 2, {30, 30, 20, 10, 0, 10, 20, 30}},
        // A range smaller than D(s) still moves a pixel per step.
        {1, 12, 4, 1, {4, 5, 6, 7, 8, 7, 6, 5}},
        // Speeds outside 1..7 are clamped to the table.
        {99, 34, 4, 0, {0, 10, 20, 30, 20, 10, 0, 10}},
        {-5, 34, 4, 0, {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " start " << c.startPos);
        EffectSection section("BounceText");
        section.Set("HorzSpeed", c.speed);
        section.Set("VertSpeed", 4);
        section.Set("StartPos", c.startPos);
        TextRun run(c.width, 6, c.textWidth, 6);
        RunResult result = PlayText("BounceText", run, 8);
        ASSERT_EQ(result.prep, 0);
        EXPECT_EQ(Lefts(result, c.width, 6), c.lefts);
    }
}

TEST(TessaryBounce, ATextAsWideAsTheFrameStaysAndATextWiderShowsItsParts)
{
    EffectSection section("BounceText");
    TextRun same(10, 8, 10, 3);
    RunResult result = PlayText("BounceText", same, 4);
    for (const StepResult& step : result.steps) {
        const Box box = MaskBox(step, 10, 8);
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.right, 9);
    }
    // 14 wide on 10: the corner runs between -4 and 0; start index 3 is the left end, -4. Drawn
    // at -4, -3, -2, -1, 0, -1: the first covered column of the text (its fifth) moves so.
    TextRun wide(10, 8, 14, 3, [](int x, int) { return BYTE(x < 4 ? 0 : 255); });
    result = PlayText("BounceText", wide, 6);
    EXPECT_EQ(Lefts(result, 10, 8), (std::vector<int>{0, 1, 2, 3, 4, 3}));
}

TEST(TessaryBounce, AFailedStepDoesNotMove)
{
    EffectSection section("BounceText");
    section.Set("HorzSpeed", 7);
    section.Set("StartPos", 0);
    TextRun run(34, 6, 4, 6);
    run.Arm(4);
    ASSERT_EQ(Call("BounceTextPrep", &run.record), 0);
    run.record.host.imageB = nullptr;
    EXPECT_EQ(Call("BounceTextStep", &run.record), 1);
    run.Arm(4);
    EXPECT_EQ(Call("BounceTextStep", &run.record), 0);
    EXPECT_EQ(run.outputMask->MaskAt(0, 0), 255);
    EXPECT_EQ(run.outputMask->MaskAt(4, 0), 0);
    EXPECT_EQ(Call("BounceTextStep", &run.record), 0);
    EXPECT_EQ(run.outputMask->MaskAt(9, 0), 0);
    EXPECT_EQ(run.outputMask->MaskAt(10, 0), 255);
    End("BounceTextEnd")(&run.record);
}

TEST(TessaryBounce, TheContrastColourFlipsEveryCoveredPixelFully)
{
    EffectSection section("BounceText");
    section.Set("UseContrastColor", 1);
    section.Set("StartPos", 0);
    TextRun run(8, 4, 3, 2, [](int x, int) { return BYTE(x == 0 ? 0 : x == 1 ? 1 : 255); });
    RunResult result = PlayText("BounceText", run, 1);
    const StepResult& step = result.steps[0];
    // Start position 0: the top-left corner; the text's top row is stored row 3.
    EXPECT_EQ(step.PixelAt(0, 3, 8), (Rgb{40, 40, 40}));
    EXPECT_EQ(step.PixelAt(1, 3, 8), (Rgb{168, 168, 168}));
    EXPECT_EQ(step.PixelAt(2, 2, 8), (Rgb{168, 168, 168}));
    EXPECT_EQ(step.MaskAt(1, 3, 8), 1);
    EXPECT_EQ(step.MaskAt(2, 3, 8), 255);
    EXPECT_EQ(step.PixelAt(1, 1, 8), (Rgb{40, 40, 40}));
    EXPECT_EQ(step.MaskAt(1, 1, 8), 0);
}

} // namespace
} // namespace tessary_test
