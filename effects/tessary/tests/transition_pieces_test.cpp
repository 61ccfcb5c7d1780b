// Wipe, Zoom, Checker Wipe, Sliding Boxes and Slat Spin: pieces of the frames put into or
// merged onto the output. Probes give a stored row (row 0 at the bottom) and the frame pixel
// the output must hold there, worked out from the rectangles beside each case.
#include "transition_test_support.h"

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <utility>

namespace tessary_test {
namespace {

struct Expect
{
    int x;
    int row;
    char frame;
    int fromX;
    int fromRow;
};

struct PieceCase
{
    const char* what;
    const char* stem;
    const char* section;
    Settings settings;
    int width;
    int height;
    int steps;
    int step;
    std::vector<Expect> probes;
    std::vector<std::string> letters;
};

void CheckCase(const PieceCase& c, bool masks = true)
{
    SCOPED_TRACE(c.what);
    EffectSettings settings(c.section, c.settings);
    RunResult result = PlayTagged(c.stem, c.width, c.height, c.steps, masks);
    EXPECT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), size_t(c.steps));
    const StepResult& step = result.steps[c.step];
    EXPECT_EQ(step.answer, 0);
    for (const Expect& e : c.probes) {
        EXPECT_EQ(step.PixelAt(e.x, e.row, c.width),
                  e.frame == 'a' ? StartPixel(e.fromX, e.fromRow) : EndPixel(e.fromX, e.fromRow))
            << "at " << e.x << "," << e.row;
    }
    if (!c.letters.empty()) {
        EXPECT_EQ(Letters(step, c.width, c.height), c.letters);
    }
}

// Wipe, 8 x 4 over 3 steps. Sideways inc = 2, so p = 2 at step 0; up and down inc = 1, p = 1.
std::vector<PieceCase> WipeCases()
{
    constexpr const char* wipe = "WipeTransition";
    return {
        {"left to right, the end frame slides in",
         wipe,
         "Wipe",
         {},
         8,
         4,
         3,
         0,
         {{0, 0, 'b', 6, 0}, {1, 3, 'b', 7, 3}, {2, 0, 'a', 2, 0}, {7, 1, 'a', 7, 1}},
         {"bbaaaaaa", "bbaaaaaa", "bbaaaaaa", "bbaaaaaa"}},
        {"left to right, both slide",
         wipe,
         "Wipe",
         {{"SlideBack", 1}},
         8,
         4,
         3,
         0,
         {{0, 0, 'b', 6, 0}, {2, 0, 'a', 0, 0}, {7, 2, 'a', 5, 2}},
         {}},
        {"left to right, the end frame uncovered",
         wipe,
         "Wipe",
         {{"SlideFore", 0}},
         8,
         4,
         3,
         0,
         {{0, 0, 'b', 0, 0}, {1, 0, 'b', 1, 0}, {2, 0, 'a', 2, 0}},
         {}},
        {"left to right, the start frame slides off",
         wipe,
         "Wipe",
         {{"SlideFore", 0}, {"SlideBack", 1}},
         8,
         4,
         3,
         0,
         {{0, 0, 'b', 0, 0}, {1, 0, 'b', 1, 0}, {2, 0, 'a', 0, 0}, {7, 0, 'a', 5, 0}},
         {}},
        {"right to left",
         wipe,
         "Wipe",
         {{"Direction", 1}},
         8,
         4,
         3,
         0,
         {{6, 0, 'b', 0, 0}, {7, 0, 'b', 1, 0}, {0, 0, 'a', 0, 0}, {5, 0, 'a', 5, 0}},
         {"aaaaaabb", "aaaaaabb", "aaaaaabb", "aaaaaabb"}},
        {"right to left, both slide",
         wipe,
         "Wipe",
         {{"Direction", 1}, {"SlideBack", 1}},
         8,
         4,
         3,
         1,
         {{4, 0, 'b', 0, 0}, {0, 0, 'a', 4, 0}, {3, 0, 'a', 7, 0}},
         {}},
        {"right to left, uncovered",
         wipe,
         "Wipe",
         {{"Direction", 1}, {"SlideFore", 0}},
         8,
         4,
         3,
         0,
         {{6, 0, 'b', 6, 0}, {7, 0, 'b', 7, 0}},
         {}},
        {"right to left, the start frame slides off",
         wipe,
         "Wipe",
         {{"Direction", 1}, {"SlideFore", 0}, {"SlideBack", 1}},
         8,
         4,
         3,
         0,
         {{0, 0, 'a', 2, 0}, {5, 1, 'a', 7, 1}, {6, 0, 'b', 6, 0}, {7, 0, 'b', 7, 0}},
         {}},
        // Top to bottom: the end frame's bottom row (stored row 0) enters at the top (row 3).
        {"top to bottom",
         wipe,
         "Wipe",
         {{"Direction", 2}},
         8,
         4,
         3,
         0,
         {{0, 3, 'b', 0, 0}, {0, 2, 'a', 0, 2}, {5, 0, 'a', 5, 0}},
         {"bbbbbbbb", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa"}},
        // Both slides: the whole picture moves down by one row.
        {"top to bottom, both slide",
         wipe,
         "Wipe",
         {{"Direction", 2}, {"SlideBack", 1}},
         8,
         4,
         3,
         0,
         {{3, 3, 'b', 3, 0}, {3, 2, 'a', 3, 3}, {3, 1, 'a', 3, 2}, {3, 0, 'a', 3, 1}},
         {}},
        {"top to bottom, uncovered",
         wipe,
         "Wipe",
         {{"Direction", 2}, {"SlideFore", 0}},
         8,
         4,
         3,
         0,
         {{0, 3, 'b', 0, 3}, {0, 2, 'a', 0, 2}},
         {}},
        {"top to bottom, the start frame slides off",
         wipe,
         "Wipe",
         {{"Direction", 2}, {"SlideFore", 0}, {"SlideBack", 1}},
         8,
         4,
         3,
         0,
         {{1, 3, 'b', 1, 3}, {1, 2, 'a', 1, 3}, {1, 0, 'a', 1, 1}},
         {}},
        {"bottom to top",
         wipe,
         "Wipe",
         {{"Direction", 3}},
         8,
         4,
         3,
         0,
         {{0, 0, 'b', 0, 3}, {0, 1, 'a', 0, 1}},
         {"aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "bbbbbbbb"}},
        {"bottom to top, both slide",
         wipe,
         "Wipe",
         {{"Direction", 3}, {"SlideBack", 1}},
         8,
         4,
         3,
         0,
         {{2, 0, 'b', 2, 3}, {2, 3, 'a', 2, 2}, {2, 1, 'a', 2, 0}},
         {}},
        {"bottom to top, uncovered",
         wipe,
         "Wipe",
         {{"Direction", 3}, {"SlideFore", 0}},
         8,
         4,
         3,
         0,
         {{2, 0, 'b', 2, 0}, {2, 1, 'a', 2, 1}},
         {}},
        {"bottom to top, the start frame slides off",
         wipe,
         "Wipe",
         {{"Direction", 3}, {"SlideFore", 0}, {"SlideBack", 1}},
         8,
         4,
         3,
         0,
         {{4, 3, 'a', 4, 2}, {4, 1, 'a', 4, 0}, {4, 0, 'b', 4, 0}},
         {}},
        // The last step: p = trunc(6 + 0.5) = 6 of 8, the band never quite covers the frame.
        {"left to right, last step",
         wipe,
         "Wipe",
         {},
         8,
         4,
         3,
         2,
         {{0, 0, 'b', 2, 0}, {5, 0, 'b', 7, 0}, {6, 0, 'a', 6, 0}},
         {}},
        // A direction the dialog cannot store is read as the nearest it can (3).
        {"direction 9 is bottom to top",
         wipe,
         "Wipe",
         {{"Direction", 9}},
         8,
         4,
         3,
         0,
         {},
         {"aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "bbbbbbbb"}},
        // Many steps on a narrow frame: p = trunc(2 / 6 + 0.5) = 0 at step 0, an empty band; the
        // step still draws the start frame.
        {"an empty end-frame band", wipe, "Wipe", {}, 2, 2, 5, 0, {}, {"aa", "aa"}},
        // p = trunc(3 x 2 / 4 + 0.5) = 2 = W at the last of 3 steps: an empty start-frame part.
        {"an empty start-frame part",
         wipe,
         "Wipe",
         {{"SlideBack", 1}},
         2,
         2,
         3,
         2,
         {{0, 0, 'b', 0, 0}, {1, 1, 'b', 1, 1}},
         {}},
    };
}

TEST(TessaryWipe, TheBandsFollowTheDirectionAndSlides)
{
    for (const PieceCase& c : WipeCases())
        CheckCase(c);
}

TEST(TessaryWipe, WithoutMasksTheImagesAreMoved)
{
    CheckCase({"left to right without masks",
               "WipeTransition",
               "Wipe",
               {},
               8,
               4,
               3,
               0,
               {{0, 0, 'b', 6, 0}, {2, 0, 'a', 2, 0}},
               {}},
              /*masks=*/false);
}

// The merges need the division tables that the Prep builds; the shared End releases them for
// no record as well, after which a merging Step fails until the next Prep.
TEST(TessaryWipe, TheSharedEndReleasesTheTablesEvenForNoRecord)
{
    HostRun run(8, 4, kStartFrame, kOpaque, &kEndFrame, nullptr);
    run.Arm(3);
    {
        // A cancelled dialog changes nothing, yet Wipe answers 0.
        kinemo::testing::ScopedDialogScript cancel(
            [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
        EXPECT_EQ(Effect("WipeTransitionCustomize")(&run.record), 0);
    }
    ASSERT_EQ(Effect("WipeTransitionPrep")(&run.record), 0);
    EXPECT_EQ(Effect("WipeTransitionStep")(&run.record), 0);
    EXPECT_EQ(End("BlindsTransitionEnd")(nullptr), 1u);
    EXPECT_EQ(Effect("WipeTransitionStep")(&run.record), 1);
    ASSERT_EQ(Effect("WipeTransitionPrep")(&run.record), 0);
    EXPECT_EQ(Effect("WipeTransitionStep")(&run.record), 0);
    EXPECT_EQ(End("WipeTransitionEnd")(&run.record), 0u);
    EXPECT_EQ(Effect("WipeTransitionStep")(&run.record), 1);
}

// Transparent pixels: (1, 0) of the start frame and (0, 0) of the end frame.
TEST(TessaryWipe, PreservingTransparencyCopiesTheMasks)
{
    MaskPixels maskA = [](int x, int row) { return BYTE(x == 1 && row == 0 ? 0 : 255); };
    MaskPixels maskB = [](int x, int row) { return BYTE(x == 0 && row == 0 ? 0 : 255); };
    for (int preserve : {1, 0}) {
        SCOPED_TRACE(preserve);
        EffectSettings settings("Wipe");
        // Direction 1: the end frame's first column lands at column 2 of 4 at step 0 of 1.
        settings.Set("Direction", 1).Set("PreserveTrans", preserve);
        HostRun run(4, 1, kStartFrame, maskA, &kEndFrame, &maskB);
        RunResult result = PlayRun("WipeTransition", run, 1);
        ASSERT_EQ(result.steps.size(), 1u);
        const StepResult& step = result.steps[0];
        EXPECT_EQ(step.answer, 0);
        EXPECT_EQ(step.MaskAt(1, 0, 4), 0);
        if (preserve) {
            // Plain copies: the end frame's transparent pixel and its mask come along.
            EXPECT_EQ(step.PixelAt(2, 0, 4), EndPixel(0, 0));
            EXPECT_EQ(step.MaskAt(2, 0, 4), 0);
        } else {
            // Merged: where the end frame is transparent the start frame shows through.
            EXPECT_EQ(step.PixelAt(2, 0, 4), StartPixel(2, 0));
            EXPECT_EQ(step.MaskAt(2, 0, 4), 255);
        }
        EXPECT_EQ(step.PixelAt(3, 0, 4), EndPixel(1, 0));
    }
}

// Zoom, 100 x 80 over 4 steps: dx = 20, dy = 16; the rectangle of g steps is 20g x 16g,
// centred: columns 50 - 10g .. 50 + 10g - 1, stored rows 40 - 8g .. 40 + 8g - 1.
TEST(TessaryZoom, TheRectangleGrowsFromTheCentre)
{
    struct Case
    {
        const char* what;
        Settings settings;
        int step;
        int g;
        char inside;
    };
    const Case cases[] = {
        {"in, scaled, step 0", {{"ZoomOut", 0}}, 0, 1, 'b'},
        {"in, scaled, last step", {{"ZoomOut", 0}}, 3, 4, 'b'},
        {"out, scaled, step 0", {}, 0, 4, 'a'},
        {"out, scaled, last step", {}, 3, 1, 'a'},
        {"in, unscaled, merged", {{"ZoomOut", 0}, {"Scaled", 0}, {"PreserveTrans", 0}}, 1, 2, 'b'},
        {"in, scaled, merged", {{"ZoomOut", 0}, {"PreserveTrans", 0}}, 2, 3, 'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectSettings settings("Zoom", c.settings);
        RunResult result = PlayTagged("ZoomTransition", 100, 80, 4);
        EXPECT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), 4u);
        const StepResult& step = result.steps[c.step];
        EXPECT_EQ(step.answer, 0);
        const char outside = c.inside == 'b' ? 'a' : 'b';
        std::vector<std::string> letters = Letters(step, 100, 80);
        for (int top = 0; top < 80; ++top) {
            for (int x = 0; x < 100; ++x) {
                const bool in = x >= 50 - 10 * c.g && x < 50 + 10 * c.g && top >= 40 - 8 * c.g &&
                                top < 40 + 8 * c.g;
                ASSERT_EQ(letters[top][x], in ? c.inside : outside) << x << "," << top;
            }
        }
    }
}

TEST(TessaryZoom, UnscaledTheFrameIsSeenThroughAWindow)
{
    EffectSettings settings("Zoom");
    settings.Set("ZoomOut", 0).Set("Scaled", 0);
    RunResult result = PlayTagged("ZoomTransition", 100, 80, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    const StepResult& step = result.steps[0];
    // The end frame in place, not resized.
    EXPECT_EQ(step.PixelAt(45, 40, 100), EndPixel(45, 40));
    EXPECT_EQ(step.PixelAt(40, 32, 100), EndPixel(40, 32));
    // Preserving, the window includes its right and bottom edges: column 60, top row 48.
    EXPECT_EQ(step.PixelAt(60, 40, 100), EndPixel(60, 40));
    EXPECT_EQ(step.PixelAt(61, 40, 100), StartPixel(61, 40));
    EXPECT_EQ(step.PixelAt(45, 31, 100), EndPixel(45, 31));
}

TEST(TessaryZoom, EdgeRectanglesStillDrawTheStep)
{
    {
        // g dx = 100 / 251 rounds to 0 at step 0: the background alone.
        EffectSettings settings("Zoom");
        settings.Set("ZoomOut", 0);
        RunResult result = PlayTagged("ZoomTransition", 100, 4, 250);
        ASSERT_EQ(result.steps.size(), 250u);
        EXPECT_EQ(result.steps[0].answer, 0);
        EXPECT_EQ(Letters(result.steps[0], 100, 4)[2], std::string(100, 'a'));
    }
    {
        // 4 x 4 over 7 steps: dx = 0.5, the last rectangle rounds up to the whole frame and its
        // inclusive window would reach past it.
        EffectSettings settings("Zoom");
        settings.Set("ZoomOut", 0).Set("Scaled", 0);
        RunResult result = PlayTagged("ZoomTransition", 4, 4, 7);
        ASSERT_EQ(result.steps.size(), 7u);
        EXPECT_EQ(result.steps[6].answer, 0);
        EXPECT_EQ(Letters(result.steps[6], 4, 4),
                  (std::vector<std::string>{"bbbb", "bbbb", "bbbb", "bbbb"}));
    }
}

// The record's variant does not keep another frame's advances: they are always computed.
TEST(TessaryZoom, AnyVariantComputesTheAdvances)
{
    EffectSettings settings("Zoom");
    settings.Set("ZoomOut", 0);
    HostRun run(100, 80, kStartFrame, kOpaque, &kEndFrame, nullptr);
    run.Arm(4);
    run.record.variant = 2;
    EXPECT_EQ(Effect("ZoomTransitionPrep")(&run.record), 0);
    run.record.stepIndex = 3;
    EXPECT_EQ(Effect("ZoomTransitionStep")(&run.record), 0);
    EXPECT_EQ(run.output->PixelAt(10, 8).blue, kEndTag);
    EXPECT_EQ(run.output->PixelAt(9, 8).blue, kStartTag);
    EXPECT_EQ(End("ZoomTransitionEnd")(&run.record), 0u);
}

// Checker Wipe, 16 x 12 in 4 x 3 cells of 4 x 4 over 3 steps: pw = trunc((s+1) x 2 / 4 x 16 /
// 4) = 2, 4, 6. Spans of two cells from the left; odd cell rows start a cell further left.
std::vector<PieceCase> CheckerCases()
{
    constexpr const char* checker = "CheckerWipeTransition";
    const Settings cells{{"CheckersX", 4}, {"CheckersY", 3}};
    const std::string even0 = "bbaaaaaabbaaaaaa";
    const std::string odd0 = "aaaabbaaaaaabbaa";
    const std::string even2 = "bbbbbbaabbbbbbaa";
    const std::string odd2 = "bbaabbbbbbaabbbb";
    return {
        {"first step",
         checker,
         "CheckerWipe",
         cells,
         16,
         12,
         3,
         0,
         {{0, 11, 'b', 0, 11}, {4, 5, 'b', 4, 5}, {3, 5, 'a', 3, 5}},
         {even0, even0, even0, even0, odd0, odd0, odd0, odd0, even0, even0, even0, even0}},
        {"last step",
         checker,
         "CheckerWipe",
         cells,
         16,
         12,
         3,
         2,
         {},
         {even2, even2, even2, even2, odd2, odd2, odd2, odd2, even2, even2, even2, even2}},
        // Counts below the dialog's 2 read as 2: cells of 8 x 6, pw = trunc(2 / 4 x 8) = 4.
        {"counts of 0 read as 2",
         checker,
         "CheckerWipe",
         {{"CheckersX", 0}, {"CheckersY", -3}},
         16,
         12,
         3,
         0,
         {},
         {"bbbbaaaaaaaaaaaa", "bbbbaaaaaaaaaaaa", "bbbbaaaaaaaaaaaa", "bbbbaaaaaaaaaaaa",
          "bbbbaaaaaaaaaaaa", "bbbbaaaaaaaaaaaa", "aaaaaaaabbbbaaaa", "aaaaaaaabbbbaaaa",
          "aaaaaaaabbbbaaaa", "aaaaaaaabbbbaaaa", "aaaaaaaabbbbaaaa", "aaaaaaaabbbbaaaa"}},
        // 10 columns in 3 cells: borders at 0, 3, 6, 10; pw = trunc(2 / 2 x 10 / 3) = 3 in one
        // step; the odd row's first span starts at -3 and shows nothing of the end frame.
        {"widths not divisible",
         checker,
         "CheckerWipe",
         {{"CheckersX", 3}, {"CheckersY", 2}},
         10,
         2,
         1,
         0,
         {},
         {"bbbaaabbba", "aaabbbaaaa"}},
    };
}

TEST(TessaryCheckerWipe, BandsGrowInSpansOfTwoCells)
{
    for (const PieceCase& c : CheckerCases())
        CheckCase(c);
    CheckCase(CheckerCases()[0], /*masks=*/false);
}

// Sliding Boxes, 100 x 2, four boxes of 25 columns 10 apart, one step: T = (40 - 25 + 100) /
// 2 = 57; box 3 (home 75) at 32, box 2 (home 50) at -3, cut to 22 columns from source 53;
// boxes 1 and 0 not yet in.
std::vector<PieceCase> BoxesCases()
{
    constexpr const char* boxes = "SlidingBoxesTransition";
    const Settings four{{"NumberBoxes", 4}, {"Spacing", 10}};
    const std::vector<Expect> example{{0, 0, 'b', 53, 0},  {21, 1, 'b', 74, 1}, {22, 0, 'a', 22, 0},
                                      {31, 0, 'a', 31, 0}, {32, 0, 'b', 75, 0}, {56, 1, 'b', 99, 1},
                                      {57, 0, 'a', 57, 0}, {99, 0, 'a', 99, 0}};
    Settings preserved = four;
    preserved.push_back({"PreserveTrans", 1});
    // Movement 1 (bottom to top), 2 x 20, two boxes of 10 rows 2 apart over 3 steps:
    // T = (4 - 10 + 20)(s+1) / 4 = 3, 7, 10; box 0 at top row 20 - T, cut at the bottom.
    const Settings up{{"Movement", 1}, {"NumberBoxes", 2}, {"Spacing", 2}};
    Settings upPreserved = up;
    upPreserved.push_back({"PreserveTrans", 1});
    return {
        {"the worked example", boxes, "SlidingBoxes", four, 100, 2, 1, 0, example, {}},
        {"the worked example, preserving",
         boxes,
         "SlidingBoxes",
         preserved,
         100,
         2,
         1,
         0,
         example,
         {}},
        {"no boxes",
         boxes,
         "SlidingBoxes",
         {{"NumberBoxes", 0}},
         100,
         2,
         1,
         0,
         {},
         {std::string(100, 'a'), std::string(100, 'a')}},
        // Box 0's top rows 0..2 at top rows 17..19 (stored rows 2..0), then 13..19, 10..19.
        {"upwards, step 0",
         boxes,
         "SlidingBoxes",
         up,
         2,
         20,
         3,
         0,
         {{0, 2, 'b', 0, 19}, {0, 0, 'b', 0, 17}, {0, 3, 'a', 0, 3}},
         {}},
        {"upwards, step 1",
         boxes,
         "SlidingBoxes",
         up,
         2,
         20,
         3,
         1,
         {{0, 6, 'b', 0, 19}, {0, 0, 'b', 0, 13}, {0, 7, 'a', 0, 7}},
         {}},
        {"upwards, step 1, preserving",
         boxes,
         "SlidingBoxes",
         upPreserved,
         2,
         20,
         3,
         1,
         {{0, 6, 'b', 0, 19}, {0, 0, 'b', 0, 13}, {0, 7, 'a', 0, 7}},
         {}},
        {"upwards, last step at home",
         boxes,
         "SlidingBoxes",
         up,
         2,
         20,
         3,
         2,
         {{1, 9, 'b', 1, 19}, {1, 0, 'b', 1, 10}, {1, 10, 'a', 1, 10}},
         {}},
    };
}

TEST(TessarySlidingBoxes, BoxesSlideInOneBehindTheOther)
{
    for (const PieceCase& c : BoxesCases())
        CheckCase(c);
    CheckCase(BoxesCases()[0], /*masks=*/false);
}

// Slat Spin, 40 x 30 in three slats of 10 rows over one step: s = 1 - (j + 0.5) / 3 gives
// 0.83 (top slat, turned past half-way: the end frame's back), 0.5 (edge on: cos is 6e-17, a
// width of 0, not drawn) and 0.17 (lowest, the start frame's front, 34 columns wide).
TEST(TessarySlatSpin, SlatsTurnOneAfterAnother)
{
    EffectSettings settings("SlatSpin");
    settings.Set("NumSlats", 3);
    RunResult result = PlayTagged("SlatSpinTransition", 40, 30, 1);
    EXPECT_EQ(result.customize, 1);
    EXPECT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].answer, 0);
    std::vector<std::string> letters = Letters(result.steps[0], 40, 30);
    EXPECT_EQ(letters[5][20], 'b');
    EXPECT_EQ(letters[15][20], '.');
    EXPECT_EQ(letters[25][20], 'a');
    // Turned slats are narrower, centred: their outer columns keep the output.
    EXPECT_EQ(letters[5][0], '.');
    EXPECT_EQ(letters[25][39], '.');
}

TEST(TessarySlatSpin, SlatsAtRestAreCopiesAndSmallSlatsAreSkipped)
{
    {
        // Two slats of 6 rows over 4 steps: at step 3, s = 1.6 - 0.25 for the top slat (done:
        // the end frame) and 0.85 for the lowest (turning); at step 0 the lowest has not begun.
        EffectSettings settings("SlatSpin");
        settings.Set("NumSlats", 2);
        RunResult result = PlayTagged("SlatSpinTransition", 12, 12, 4);
        ASSERT_EQ(result.steps.size(), 4u);
        EXPECT_EQ(result.steps[3].PixelAt(3, 9, 12), EndPixel(3, 9));
        EXPECT_EQ(result.steps[0].PixelAt(3, 2, 12), StartPixel(3, 2));
    }
    {
        // Slats of 4 rows cannot be sheared: in one step every slat turns, and none is drawn.
        EffectSettings settings("SlatSpin");
        settings.Set("NumSlats", 3);
        RunResult result = PlayTagged("SlatSpinTransition", 12, 12, 1);
        ASSERT_EQ(result.steps.size(), 1u);
        EXPECT_EQ(result.steps[0].answer, 0);
        EXPECT_EQ(Letters(result.steps[0], 12, 12), std::vector<std::string>(12, "............"));
    }
    for (const char* key : {"SpinFirst", "SpinEnd"}) {
        SCOPED_TRACE(key);
        EffectSettings settings("SlatSpin");
        settings.Set(key, 0);
        RunResult result = PlayTagged("SlatSpinTransition", 12, 12, 4);
        ASSERT_EQ(result.steps.size(), 4u);
        EXPECT_EQ(result.steps[3].answer, 0);
        EXPECT_EQ(Letters(result.steps[3], 12, 12), std::vector<std::string>(12, "............"));
    }
    {
        // A slat count of 0 from the profile would divide by zero: it reads as one slat.
        EffectSettings settings("SlatSpin");
        settings.Set("NumSlats", 0);
        RunResult result = PlayTagged("SlatSpinTransition", 12, 12, 4);
        ASSERT_EQ(result.steps.size(), 4u);
        // One slat: s = 2 (s+1) / 5 - 0.5 is 1.1 at the last step, the end frame.
        EXPECT_EQ(result.steps[3].answer, 0);
        EXPECT_EQ(Letters(result.steps[3], 12, 12), std::vector<std::string>(12, "bbbbbbbbbbbb"));
    }
}

} // namespace
} // namespace tessary_test
