// Fade, Fade To Grey and Pixelate played by the host through the built library. The expected
// pixels are worked out by hand from the effects' formulas (noted beside each case).
#include "host_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace tessary_test {
namespace {

struct PixelCase
{
    int x;
    int row;
    Rgb a;
    BYTE maskA;
    Rgb b;
    BYTE maskB;
    // Expected at steps 0, 2 and 3 of a run of 4 (n = 4).
    Rgb expected[3];
    BYTE expectedMask[3];
};

// channel = ((s+1) b B + (n-s) a A) / ((n-s) a + (s+1) b), mask = ((n-s) a + (s+1) b) / (n+1).
const PixelCase kFadeCases[] = {
    // Opaque: (s+1)B + (n-s)A over 5: (40 + 800) / 5, (120 + 400) / 5, (160 + 200) / 5.
    {0,
     0,
     {200, 200, 200},
     255,
     {40, 40, 40},
     255,
     {{168, 168, 168}, {104, 104, 104}, {72, 72, 72}},
     {255, 255, 255}},
    // a = 100, b = 50: weights 450, 350, 300; e.g. red at step 0: (2000 + 80000) / 450 = 182.
    {1,
     0,
     {200, 100, 0},
     100,
     {40, 20, 250},
     50,
     {{182, 91, 27}, {131, 65, 107}, {93, 46, 166}},
     {90, 70, 60}},
    // a = 0, b = 255: B exactly; mask (s+1) 255 / 5.
    {2,
     0,
     {9, 9, 9},
     0,
     {10, 20, 30},
     255,
     {{10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
     {51, 153, 204}},
    // Both masks 0: the output pixel keeps what it held (the harness's 1, 2, 3), mask 0.
    {0, 1, {90, 90, 90}, 0, {180, 180, 180}, 0, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {0, 0, 0}},
    // Red to blue, opaque: 4 x 255 / 5 = 204 and 255 / 5 = 51 at the first step.
    {1,
     1,
     {255, 0, 0},
     255,
     {0, 0, 255},
     255,
     {{204, 0, 51}, {102, 0, 153}, {51, 0, 204}},
     {255, 255, 255}},
    // b = 0: A exactly; mask (n-s) 255 / 5.
    {2, 1, {0, 0, 0}, 255, {255, 255, 255}, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {204, 102, 51}},
};

const PixelCase* FadeCaseAt(int x, int row)
{
    for (const PixelCase& c : kFadeCases) {
        if (c.x == x && c.row == row)
            return &c;
    }
    return nullptr;
}

TEST(TessaryFade, FirstMiddleAndLastStepsFollowTheMaskWeightedMix)
{
    FramePixels a = [](int x, int row) { return FadeCaseAt(x, row)->a; };
    FramePixels b = [](int x, int row) { return FadeCaseAt(x, row)->b; };
    MaskPixels maskA = [](int x, int row) { return FadeCaseAt(x, row)->maskA; };
    MaskPixels maskB = [](int x, int row) { return FadeCaseAt(x, row)->maskB; };
    HostRun run(3, 2, a, maskA, &b, &maskB);
    RunResult result = PlayRun("FadeTransition", run, 4);
    EXPECT_EQ(result.customize, 1);
    EXPECT_EQ(result.prep, 0);
    EXPECT_EQ(result.end, 0u);
    ASSERT_EQ(result.steps.size(), 4u);
    const int steps[3] = {0, 2, 3};
    for (int k = 0; k < 3; ++k) {
        const StepResult& step = result.steps[steps[k]];
        EXPECT_EQ(step.answer, 0);
        for (const PixelCase& c : kFadeCases) {
            SCOPED_TRACE(testing::Message()
                         << "step " << steps[k] << " pixel " << c.x << "," << c.row);
            EXPECT_EQ(step.PixelAt(c.x, c.row, 3), c.expected[k]);
            EXPECT_EQ(step.MaskAt(c.x, c.row, 3), c.expectedMask[k]);
        }
    }
    EXPECT_TRUE(ProgressLog().empty());
}

TEST(TessaryFade, OneStepIsTheAverageOfBothFrames)
{
    FramePixels a = [](int, int) { return Rgb{10, 20, 31}; };
    FramePixels b = [](int, int) { return Rgb{20, 41, 200}; };
    HostRun run(
        2, 2, a, [](int, int) { return BYTE{255}; }, &b, nullptr);
    RunResult result = PlayRun("FadeTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    // (10 + 20) / 2, (20 + 41) / 2, (31 + 200) / 2; mask 2 x 255 / 2.
    EXPECT_EQ(result.steps[0].PixelAt(1, 1, 2), (Rgb{15, 30, 115}));
    EXPECT_EQ(result.steps[0].MaskAt(1, 1, 2), 255);
}

TEST(TessaryFade, RecordWithoutMasksFadesAsIfOpaque)
{
    FramePixels a = [](int, int) { return Rgb{200, 200, 200}; };
    FramePixels b = [](int, int) { return Rgb{40, 40, 40}; };
    HostRun run(2, 1, a, nullptr, &b, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("FadeTransition", run, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_EQ(result.steps[0].answer, 0);
    EXPECT_EQ(result.steps[0].PixelAt(0, 0, 2), (Rgb{168, 168, 168}));
    EXPECT_EQ(result.steps[3].PixelAt(1, 0, 2), (Rgb{72, 72, 72}));
}

struct GreyCase
{
    Rgb in;
    // Steps 0, 1 and 3 of a run of 4: t = 0.25, 0.5, 1.
    Rgb expected[3];
};

// grey = 0.298 R + 0.588 G + 0.114 B (76, 150, 29 over 255); c' = trunc(t grey + (1-t) c + 0.5).
const GreyCase kGreyCases[] = {
    // grey 76: 19 + 191.25 + 0.5 -> 210, 19 + 0.5 -> 19; 38 + 127.5 + 0.5 -> 166.
    {{255, 0, 0}, {{210, 19, 19}, {166, 38, 38}, {76, 76, 76}}},
    // grey 150: 37.5 + 0.5 -> 38, 37.5 + 191.25 + 0.5 -> 229; 75 + 0.5, 75 + 127.5 + 0.5.
    {{0, 255, 0}, {{38, 229, 38}, {75, 203, 75}, {150, 150, 150}}},
    // grey 29: 7.25 + 0.5 -> 7, 7.25 + 191.25 + 0.5 -> 199; 14.5 + 0.5 -> 15, 142.5 -> 142.
    {{0, 0, 255}, {{7, 7, 199}, {15, 15, 142}, {29, 29, 29}}},
    // White stays white: grey 255.
    {{255, 255, 255}, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
    // grey 127.45: 31.86 + 7.5 + 0.5 -> 39, 31.86 + 150.5 -> 182, 31.86 + 45.5 -> 77.
    {{10, 200, 60}, {{39, 182, 77}, {69, 164, 94}, {127, 127, 127}}},
};

TEST(TessaryFadeToGrey, FirstMiddleAndLastStepsMoveTowardsGrey)
{
    const int count = static_cast<int>(std::size(kGreyCases));
    FramePixels a = [](int x, int) { return kGreyCases[x].in; };
    MaskPixels maskA = [](int x, int row) { return static_cast<BYTE>(30 * x + row); };
    HostRun run(count, 2, a, maskA, nullptr, nullptr);
    RunResult result = PlayRun("FadeToGreyTransition", run, 4);
    EXPECT_EQ(result.prep, 0);
    EXPECT_EQ(result.end, 0u);
    ASSERT_EQ(result.steps.size(), 4u);
    const int steps[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        const StepResult& step = result.steps[steps[k]];
        EXPECT_EQ(step.answer, 0);
        for (int x = 0; x < count; ++x) {
            for (int row = 0; row < 2; ++row) {
                SCOPED_TRACE(testing::Message() << "step " << steps[k] << " pixel " << x);
                EXPECT_EQ(step.PixelAt(x, row, count), kGreyCases[x].expected[k]);
                // The mask is copied unchanged.
                EXPECT_EQ(step.MaskAt(x, row, count), 30 * x + row);
            }
        }
    }
}

// 10 x 10, red = 10 x, green = 10 x stored row, blue 7, opaque: a block's colour is the mean of
// its columns' and rows' values.
HostRun GradientRun(bool withMasks = true)
{
    return HostRun(
        10, 10,
        [](int x, int row) {
            return Rgb{BYTE(10 * x), BYTE(10 * row), 7};
        },
        [](int, int) { return BYTE{255}; }, nullptr, nullptr, withMasks);
}

// The mean of 10 v over the block of size k holding v (blocks from 0, cut at 10).
int BlockMean(int v, int k)
{
    static const std::map<std::pair<int, int>, int> means = {
        // k = 3: [0-2] 10, [3-5] 40, [6-8] 70, [9] 90. k = 4: [0-3] 15, [4-7] 55, [8-9] 85.
        {{3, 0}, 10},
        {{3, 1}, 40},
        {{3, 2}, 70},
        {{3, 3}, 90},
        {{4, 0}, 15},
        {{4, 1}, 55},
        {{4, 2}, 85},
        // k = 5: [0-4] 20, [5-9] 70.
        {{5, 0}, 20},
        {{5, 1}, 70},
    };
    if (k == 1)
        return 10 * v;
    return means.at({k, v / k});
}

TEST(TessaryPixelate, BlocksGrowByOnePixelPerStepFromTheBottomLeft)
{
    HostRun run = GradientRun();
    RunResult result = PlayRun("PixelateTransition", run, 5);
    EXPECT_EQ(result.prep, 0);
    EXPECT_EQ(result.end, 0u);
    ASSERT_EQ(result.steps.size(), 5u);
    for (int step : {0, 2, 4}) {
        const int k = step + 1;
        EXPECT_EQ(result.steps[step].answer, 0);
        for (int row = 0; row < 10; ++row) {
            for (int x = 0; x < 10; ++x) {
                SCOPED_TRACE(testing::Message() << "step " << step << " at " << x << "," << row);
                EXPECT_EQ(result.steps[step].PixelAt(x, row, 10),
                          (Rgb{BYTE(BlockMean(x, k)), BYTE(BlockMean(row, k)), 7}));
                EXPECT_EQ(result.steps[step].MaskAt(x, row, 10), 255);
            }
        }
    }
}

TEST(TessaryPixelate, FourthStepOfTenPixelsLeavesTwoPixelEdgeBlocks)
{
    HostRun run = GradientRun();
    RunResult result = PlayRun("PixelateTransition", run, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    const StepResult& step = result.steps[3];
    // Blocks at columns and rows 0, 4, 8; the last ones 2 wide.
    EXPECT_EQ(step.PixelAt(0, 0, 10), (Rgb{15, 15, 7}));
    EXPECT_EQ(step.PixelAt(7, 3, 10), (Rgb{55, 15, 7}));
    EXPECT_EQ(step.PixelAt(8, 9, 10), (Rgb{85, 85, 7}));
    EXPECT_EQ(step.PixelAt(9, 8, 10), (Rgb{85, 85, 7}));
}

TEST(TessaryPixelate, BlockColoursAreWeightedByTheMask)
{
    // One 2 x 2 block at step 1: red 0, 100, 200, 40 with masks 0, 255, 0, 51: sum 306,
    // weighted red 25500 + 2040 = 27540, / 306 = 90; mask 306 / 4 = 76.
    const BYTE reds[2][2] = {{0, 100}, {200, 40}};
    const BYTE masks[2][2] = {{0, 255}, {0, 51}};
    HostRun run(
        2, 2,
        [&](int x, int row) {
            return Rgb{reds[row][x], 60, 0};
        },
        [&](int x, int row) { return masks[row][x]; }, nullptr, nullptr);
    RunResult result = PlayRun("PixelateTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(result.steps[1].PixelAt(x, row, 2), (Rgb{90, 60, 0}));
            EXPECT_EQ(result.steps[1].MaskAt(x, row, 2), 76);
        }
    }
    // Step 0 keeps each pixel whose mask is not 0 and its mask; hidden pixels turn black.
    EXPECT_EQ(result.steps[0].PixelAt(1, 0, 2), (Rgb{100, 60, 0}));
    EXPECT_EQ(result.steps[0].MaskAt(1, 0, 2), 255);
    EXPECT_EQ(result.steps[0].PixelAt(1, 1, 2), (Rgb{40, 60, 0}));
    EXPECT_EQ(result.steps[0].MaskAt(1, 1, 2), 51);
    EXPECT_EQ(result.steps[0].PixelAt(0, 0, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(result.steps[0].MaskAt(0, 0, 2), 0);
}

TEST(TessaryPixelate, HiddenBlockIsWrittenBlack)
{
    HostRun run(
        2, 2,
        [](int, int) {
            return Rgb{200, 100, 50};
        },
        [](int, int) { return BYTE{0}; }, nullptr, nullptr);
    RunResult result = PlayRun("PixelateTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[1].PixelAt(1, 1, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(result.steps[1].MaskAt(1, 1, 2), 0);
}

TEST(TessaryPixelate, RecordWithoutMasksAveragesPlainly)
{
    HostRun run = GradientRun(/*withMasks=*/false);
    RunResult result = PlayRun("PixelateTransition", run, 5);
    ASSERT_EQ(result.steps.size(), 5u);
    EXPECT_EQ(result.steps[4].answer, 0);
    EXPECT_EQ(result.steps[4].PixelAt(9, 0, 10), (Rgb{70, 20, 7}));
}

} // namespace
} // namespace tessary_test
