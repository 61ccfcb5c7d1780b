// Split, Double Split, Slats and Curtains: rectangle copies in stored rows (row 0 at the
// bottom). Each probe names the frame pixel the output must hold, worked out from the copies.
#include "transition_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tessary_test {
namespace {

// An output pixel and the frame pixel it must be: 'a' or 'b' with the source column and row.
struct Expect
{
    int x;
    int row;
    char frame;
    int fromX;
    int fromRow;
};

struct StripCase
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
    // The whole picture, top row first, when it is worth stating.
    std::vector<std::string> letters;
};

std::vector<StripCase> Cases()
{
    constexpr const char* split = "SplitTransition";
    constexpr const char* doubleSplit = "DoubleSplitTransition";
    constexpr const char* slats = "SlatsTransition";
    constexpr const char* curtains = "CurtainsTransition";
    return {
        // Split, 8 x 4, two bands of rows; inc = 8 / 4, d = trunc((s+1) 2 + 0.5) = 2, 4, 6.
        // Default: the start frame stays, the end frame slides in, from the right in band 0
        // (rows 0-1) and from the left in band 1.
        {"split, first step",
         split,
         "Split",
         {},
         8,
         4,
         3,
         0,
         {{6, 0, 'b', 0, 0},
          {7, 1, 'b', 1, 1},
          {5, 0, 'a', 5, 0},
          {0, 3, 'b', 6, 3},
          {1, 2, 'b', 7, 2},
          {2, 2, 'a', 2, 2}},
         {"bbaaaaaa", "bbaaaaaa", "aaaaaabb", "aaaaaabb"}},
        {"split, last step leaves a strip",
         split,
         "Split",
         {},
         8,
         4,
         3,
         2,
         {{2, 0, 'b', 0, 0}, {0, 3, 'b', 2, 3}},
         {"bbbbbbaa", "bbbbbbaa", "aabbbbbb", "aabbbbbb"}},
        {"split, both frames slide",
         split,
         "Split",
         {{"SlideBack", 1}},
         8,
         4,
         3,
         1,
         {{0, 0, 'a', 4, 0},
          {3, 1, 'a', 7, 1},
          {4, 0, 'b', 0, 0},
          {4, 3, 'a', 0, 3},
          {0, 3, 'b', 4, 3},
          {3, 2, 'b', 7, 2}},
         {}},
        {"split, neither slides",
         split,
         "Split",
         {{"SlideFore", 0}},
         8,
         4,
         3,
         2,
         {{2, 0, 'b', 2, 0}, {1, 0, 'a', 1, 0}, {5, 3, 'b', 5, 3}, {6, 3, 'a', 6, 3}},
         {}},
        // Bands of columns, 4 x 8: d = 2 at step 0; band 0 takes the end frame's top rows at
        // the bottom, band 1 its bottom rows at the top.
        {"split, bands of columns",
         split,
         "Split",
         {{"Orientation", 1}},
         4,
         8,
         3,
         0,
         {{0, 0, 'b', 0, 6},
          {1, 1, 'b', 1, 7},
          {0, 2, 'a', 0, 2},
          {2, 6, 'b', 2, 0},
          {3, 7, 'b', 3, 1},
          {2, 5, 'a', 2, 5}},
         {}},
        // Band counts the dialog never stores: below 2 they become 2, above the frame's rows
        // the number of rows (four bands of one row: even rows from the right, odd from the left).
        {"split, no bands read as two",
         split,
         "Split",
         {{"NumSplits", 0}},
         8,
         4,
         3,
         0,
         {},
         {"bbaaaaaa", "bbaaaaaa", "aaaaaabb", "aaaaaabb"}},
        {"split, more bands than rows",
         split,
         "Split",
         {{"NumSplits", 100}},
         8,
         4,
         3,
         0,
         {},
         {"bbaaaaaa", "aaaaaabb", "bbaaaaaa", "aaaaaabb"}},
        // Double Split, 8 x 6 over 2 steps: incX = 2, incY = 1.5; step 0: dx 2, dy 1, quarters
        // of 2 x 2 moved towards their corners over the end frame.
        {"double split, first step",
         doubleSplit,
         "DoubleSplit",
         {},
         8,
         6,
         2,
         0,
         {{0, 0, 'a', 2, 1},
          {1, 1, 'a', 3, 2},
          {0, 4, 'a', 2, 3},
          {6, 0, 'a', 4, 1},
          {7, 5, 'a', 5, 4},
          {2, 0, 'b', 2, 0},
          {0, 2, 'b', 0, 2},
          {0, 3, 'b', 0, 3}},
         {"aabbbbaa", "aabbbbaa", "bbbbbbbb", "bbbbbbbb", "aabbbbaa", "aabbbbaa"}},
        {"double split, the last step is the end frame",
         doubleSplit,
         "DoubleSplit",
         {},
         8,
         6,
         2,
         1,
         {},
         {"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb"}},
        // 7 x 5: hw 3, hh 2; dx 1, dy 1: quarters of 2 x 1 at columns 0-1 and 4-5, rows 0 and 3;
        // the last column and the top row are never covered.
        {"double split, odd sides",
         doubleSplit,
         "DoubleSplit",
         {},
         7,
         5,
         2,
         0,
         {},
         {"bbbbbbb", "aabbaab", "bbbbbbb", "bbbbbbb", "aabbaab"}},
        // Slats, 4 x 8, two slats of S = 4 rows, one step: bands of trunc(S / 2) = 2 rows.
        {"slats from the top edges",
         slats,
         "Slats",
         {{"NumSlats", 2}},
         4,
         8,
         1,
         0,
         {{0, 6, 'b', 0, 6}, {0, 2, 'b', 0, 2}, {0, 1, 'a', 0, 1}},
         {"bbbb", "bbbb", "aaaa", "aaaa", "bbbb", "bbbb", "aaaa", "aaaa"}},
        {"slats from the bottom edges",
         slats,
         "Slats",
         {{"NumSlats", 2}, {"Movement", 1}},
         4,
         8,
         1,
         0,
         {},
         {"aaaa", "aaaa", "bbbb", "bbbb", "aaaa", "aaaa", "bbbb", "bbbb"}},
        {"vertical slats from the left",
         slats,
         "Slats",
         {{"NumSlats", 2}, {"Orientation", 1}},
         8,
         4,
         1,
         0,
         {},
         {"bbaabbaa", "bbaabbaa", "bbaabbaa", "bbaabbaa"}},
        {"vertical slats from the right",
         slats,
         "Slats",
         {{"NumSlats", 2}, {"Orientation", 1}, {"Movement", 1}},
         8,
         4,
         1,
         0,
         {},
         {"aabbaabb", "aabbaabb", "aabbaabb", "aabbaabb"}},
        // One slat in one step: half the frame.
        {"one slat, one step",
         slats,
         "Slats",
         {{"NumSlats", 1}},
         4,
         8,
         1,
         0,
         {},
         {"bbbb", "bbbb", "bbbb", "bbbb", "aaaa", "aaaa", "aaaa", "aaaa"}},
        // More slats than rows: four slats of 2 rows, bands of 1 row.
        {"too many slats are four",
         slats,
         "Slats",
         {{"NumSlats", 100}},
         4,
         8,
         1,
         0,
         {},
         {"bbbb", "aaaa", "bbbb", "aaaa", "bbbb", "aaaa", "bbbb", "aaaa"}},
        // An orientation the dialog cannot store is read as the nearest one it can.
        {"orientation 2 is vertical",
         slats,
         "Slats",
         {{"NumSlats", 2}, {"Orientation", 2}},
         8,
         4,
         1,
         0,
         {},
         {"bbaabbaa", "bbaabbaa", "bbaabbaa", "bbaabbaa"}},
        // Curtains, span 10 over 5 steps: D = 1, step 0 opens by d = 1: the start frame's
        // halves keep their inner parts, the end frame shows in the middle.
        {"curtains opening",
         curtains,
         "Curtains",
         {},
         10,
         1,
         5,
         0,
         {{0, 0, 'a', 1, 0},
          {3, 0, 'a', 4, 0},
          {4, 0, 'b', 4, 0},
          {5, 0, 'b', 5, 0},
          {6, 0, 'a', 5, 0},
          {9, 0, 'a', 8, 0}},
         {}},
        // Step 0 of 10, span 100: d = 5; the end frame's columns 45..49 at 0..4 and 50..54 at
        // 95..99, the start frame's columns 5..94 in place.
        {"curtains closing",
         curtains,
         "Curtains",
         {{"Action", 0}},
         100,
         1,
         10,
         0,
         {{0, 0, 'b', 45, 0},
          {4, 0, 'b', 49, 0},
          {5, 0, 'a', 5, 0},
          {94, 0, 'a', 94, 0},
          {95, 0, 'b', 50, 0},
          {99, 0, 'b', 54, 0}},
         {}},
        {"curtains open in one step", curtains, "Curtains", {}, 10, 1, 1, 0, {}, {"bbbbbbbbbb"}},
        // Odd span 9 closing in one step: d = 4, the end frame's halves meet around the start
        // frame's middle column.
        {"curtains close in one step",
         curtains,
         "Curtains",
         {{"Action", 0}},
         9,
         1,
         1,
         0,
         {{3, 0, 'b', 3, 0}, {4, 0, 'a', 4, 0}, {5, 0, 'b', 4, 0}},
         {"bbbbabbbb"}},
        // Odd span 9 opening over 3 steps: d = 1; the right curtain keeps the last column
        // (columns 4..7 of the start frame at 5..8), nothing of the old output stays.
        {"curtains, odd span",
         curtains,
         "Curtains",
         {},
         9,
         1,
         3,
         0,
         {{8, 0, 'a', 7, 0}, {5, 0, 'a', 4, 0}, {3, 0, 'b', 3, 0}, {2, 0, 'a', 3, 0}},
         {"aaabbaaaa"}},
        // Vertical motion runs in stored rows.
        {"curtains opening vertically",
         curtains,
         "Curtains",
         {{"Direction", 0}},
         1,
         10,
         5,
         0,
         {{0, 0, 'a', 0, 1}, {0, 4, 'b', 0, 4}, {0, 6, 'a', 0, 5}},
         {}},
    };
}

TEST(TessaryStripTransitions, CopiesFollowTheBandTables)
{
    for (const StripCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        EffectSettings settings(c.section, c.settings);
        MaskPixels maskA = [](int, int) { return BYTE{10}; };
        MaskPixels maskB = [](int, int) { return BYTE{20}; };
        HostRun run(c.width, c.height, kStartFrame, maskA, &kEndFrame, &maskB);
        RunResult result = PlayRun(c.stem, run, c.steps);
        EXPECT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), size_t(c.steps));
        const StepResult& step = result.steps[c.step];
        EXPECT_EQ(step.answer, 0);
        for (const Expect& e : c.probes) {
            SCOPED_TRACE(testing::Message() << "at " << e.x << "," << e.row);
            EXPECT_EQ(step.PixelAt(e.x, e.row, c.width), e.frame == 'a'
                                                             ? StartPixel(e.fromX, e.fromRow)
                                                             : EndPixel(e.fromX, e.fromRow));
            EXPECT_EQ(step.MaskAt(e.x, e.row, c.width), e.frame == 'a' ? 10 : 20);
        }
        if (!c.letters.empty()) {
            EXPECT_EQ(Letters(step, c.width, c.height), c.letters);
        }
    }
}

TEST(TessaryStripTransitions, WithoutMasksTheImagesAreCopied)
{
    for (const char* stem :
         {"SplitTransition", "DoubleSplitTransition", "SlatsTransition", "CurtainsTransition"}) {
        SCOPED_TRACE(stem);
        RunResult result = PlayTagged(stem, 8, 4, 3, /*masks=*/false);
        ASSERT_EQ(result.steps.size(), 3u);
        for (const StepResult& step : result.steps) {
            EXPECT_EQ(step.answer, 0);
            EXPECT_TRUE(step.masks.empty());
        }
    }
}

} // namespace
} // namespace tessary_test

namespace tessary_test {
namespace {

// Step counts and indices the host never sends, at the largest values the record holds, also a
// Step far past the count its Prep saw: each answers as usual (the sanitized build stops at a
// signed overflow).
TEST(TessaryTransitionExtremes, TheLargestStepCountsComputeInAWiderType)
{
    struct Case
    {
        int32_t prepCount, stepCount;
    };
    for (const char* stem : {"SlatsTransition", "SlashWipeTransition"}) {
        for (const Case c : {Case{INT32_MAX, INT32_MAX}, Case{5, INT32_MAX}}) {
            SCOPED_TRACE(testing::Message() << stem << ", prep " << c.prepCount);
            // Tall enough that a slat is 100 rows: its growth per step passes a whole slat.
            HostRun run(8, 400, kStartFrame, kOpaque, &kEndFrame, nullptr);
            run.Arm(c.prepCount);
            EffectFunction prep = Effect(std::string(stem) + "Prep");
            EffectFunction step = Effect(std::string(stem) + "Step");
            EndFunction end = End(std::string(stem) + "End");
            ASSERT_TRUE(prep && step && end);
            ASSERT_EQ(prep(&run.record), 0);
            run.record.stepCount = c.stepCount;
            for (int32_t index : {0, INT32_MAX / 2, INT32_MAX - 1}) {
                run.record.stepIndex = index;
                EXPECT_EQ(step(&run.record), 0) << index;
            }
            end(&run.record);
        }
    }
}

} // namespace
} // namespace tessary_test
