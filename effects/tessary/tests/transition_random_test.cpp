// The transitions with random schedules: Slash Wipe, Dissolve and Mosaic. The tests seed the
// platform's generator as the effects do (the clock through KINEMO_EFFECT_TIME, Dissolve the
// record's address) and draw the same numbers to know each slash's, pixel's or tile's step.
#include "transition_test_support.h"

#include <tessary_ids.h>
#include <transitions/transition_slash_schedule.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace tessary_test {
namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;

class FixedClock
{
  public:
    explicit FixedClock(const char* seconds) { setenv("KINEMO_EFFECT_TIME", seconds, 1); }
    ~FixedClock() { unsetenv("KINEMO_EFFECT_TIME"); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

TEST(TessarySlashWipe, TheScheduleKeepsEverySlashMovingForTwoSteps)
{
    struct Case
    {
        int start, end, steps;
        int fixedStart, fixedEnd;
    };
    const Case cases[] = {
        {3, 3, 10, 2, 4},   // apart by less than 2, room on both sides
        {0, 1, 10, 0, 3},   // at the start: the end moves out
        {9, 10, 10, 7, 10}, // at the end: the start moves back
        {5, 2, 10, 2, 5},   // drawn the wrong way round: swapped
        {1, 1, 5, 1, 3},    {4, 5, 5, 2, 5},
    };
    for (const Case& c : cases) {
        int32_t start = c.start, end = c.end;
        tessary::FixSlashSpan(&start, &end, c.steps);
        EXPECT_EQ(start, c.fixedStart) << c.start << ".." << c.end;
        EXPECT_EQ(end, c.fixedEnd) << c.start << ".." << c.end;
    }
}

TEST(TessarySlashWipe, FewerThanFiveStepsStopAfterAMessage)
{
    std::vector<MessageBoxCall> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        shown.push_back(call);
        return IDOK;
    });
    HostRun run(6, 4, kStartFrame, kOpaque, &kEndFrame, nullptr);
    run.Arm(4);
    EXPECT_EQ(Effect("SlashWipeTransitionPrep")(&run.record), 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "This transition requires at least 5 frames.");
    EXPECT_EQ(shown[0].caption, "Kinemo 3");
    EXPECT_EQ(shown[0].style & 0xF0, UINT(MB_ICONSTOP));
    // Nothing was scheduled: the Step has nothing to draw.
    run.record.stepIndex = 0;
    EXPECT_EQ(Effect("SlashWipeTransitionStep")(&run.record), 1);
    run.Arm(5);
    EXPECT_EQ(Effect("SlashWipeTransitionPrep")(&run.record), 0);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(Effect("SlashWipeTransitionStep")(&run.record), 0);
    EXPECT_EQ(End("SlashWipeTransitionEnd")(&run.record), 0u);
    // After End the schedule is gone.
    EXPECT_EQ(Effect("SlashWipeTransitionStep")(&run.record), 1);
    EXPECT_EQ(End("SlashWipeTransitionEnd")(nullptr), 0u);
}

// The Prep may run on the host's worker thread: a parent window of another thread does not own
// its message box; one of the calling thread does.
TEST(TessarySlashWipe, OnlyAWindowOfTheCallingThreadOwnsTheMessage)
{
    std::vector<MessageBoxCall> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        shown.push_back(call);
        return IDOK;
    });
    ForeignAndOwnWindows windows;
    ASSERT_NE(windows.foreign, nullptr);
    ASSERT_NE(windows.own, nullptr);
    HostRun run(6, 4, kStartFrame, kOpaque, &kEndFrame, nullptr);
    run.Arm(4);
    run.record.hwndParent = windows.foreign;
    EXPECT_EQ(Effect("SlashWipeTransitionPrep")(&run.record), 2);
    run.record.hwndParent = windows.own;
    EXPECT_EQ(Effect("SlashWipeTransitionPrep")(&run.record), 2);
    EXPECT_EQ(End("SlashWipeTransitionEnd")(&run.record), 0u);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[1].owner, windows.own);
}

// Every pixel's slash k = ((r + c - 1) S) / (W + H - 1), 0 for the corner; before its start
// the start frame, after its end the end frame, in between the end frame's content slid by
// G = M - floor(M (s - start + 1) / (end - start + 1)) along the slash.
TEST(TessarySlashWipe, SlashesSlideInOnTheirSchedules)
{
    constexpr int w = 6, h = 4, n = 6;
    for (int slashes : {2, 4, 9, 1000, 0, -5}) {
        SCOPED_TRACE(slashes);
        EffectSettings settings("SlashWipe");
        settings.Set("NumSlashes", slashes);
        // Counts below 2 read as 2, above W + H - 1 as one slash per diagonal.
        const int s = slashes < 2 ? 2 : slashes > w + h - 1 ? w + h - 1 : slashes;
        FixedClock clock("31337");
        RunResult result = PlayTagged("SlashWipeTransition", w, h, n);
        EXPECT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), size_t(n));
        srand(31337);
        std::vector<int32_t> starts(s), ends(s);
        for (int k = 0; k < s; ++k) {
            starts[k] = rand() % n;
            ends[k] = rand() % (n + 1);
            tessary::FixSlashSpan(&starts[k], &ends[k], n);
        }
        const int longest = w > h ? w : h;
        for (int step = 0; step < n; ++step) {
            EXPECT_EQ(result.steps[step].answer, 0);
            for (int r = 0; r < h; ++r) {
                for (int c = 0; c < w; ++c) {
                    int k = (r + c - 1) * s / (w + h - 1);
                    k = k < 0 ? 0 : k;
                    Rgb expected;
                    if (step < starts[k]) {
                        expected = StartPixel(c, r);
                    } else if (step > ends[k]) {
                        expected = EndPixel(c, r);
                    } else {
                        const int g =
                            longest - longest * (step - starts[k] + 1) / (ends[k] - starts[k] + 1);
                        if (step == ends[k]) {
                            EXPECT_EQ(g, 0);
                        }
                        const bool inside = c + g < w && r - g >= 0;
                        expected = inside ? EndPixel(c + g, r - g) : StartPixel(c, r);
                    }
                    EXPECT_EQ(result.steps[step].PixelAt(c, r, w), expected)
                        << "step " << step << " at " << c << "," << r;
                }
            }
        }
        // With one slash per diagonal the corner pixel still belongs to slash 0.
        if (s == w + h - 1) {
            for (int step = 0; step < n; ++step) {
                EXPECT_EQ(Letters(result.steps[step], w, h)[h - 1][0],
                          Letters(result.steps[step], w, h)[h - 1][1]);
            }
        }
    }
}

// D[r mod 64][c mod 64] = rand() mod (n + 1) after srand(the record's address): a pixel takes
// the end frame at exactly its step; numbers equal to n never come.
TEST(TessaryDissolve, EachPixelSwitchesAtItsOwnStep)
{
    constexpr int w = 70, h = 3, n = 4;
    HostRun run(w, h, kStartFrame, kOpaque, &kEndFrame, nullptr);
    // The host hands the same output, holding the start frame, to every step.
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x)
            run.output->SetPixel(x, row, StartPixel(x, row));
    }
    RunResult result = PlayRun("DissolveTransition", run, n);
    EXPECT_EQ(result.customize, 1);
    EXPECT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), size_t(n));
    srand(static_cast<unsigned>(reinterpret_cast<uintptr_t>(&run.record)));
    std::vector<int> table(64 * 64);
    for (int& entry : table)
        entry = rand() % (n + 1);
    int never = 0;
    for (int step = 0; step < n; ++step) {
        EXPECT_EQ(result.steps[step].answer, 0);
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                const int number = table[(row % 64) * 64 + x % 64];
                never += step == n - 1 && number == n;
                EXPECT_EQ(result.steps[step].PixelAt(x, row, w),
                          number <= step ? EndPixel(x, row) : StartPixel(x, row))
                    << "step " << step << " at " << x << "," << row;
            }
        }
    }
    // Some pixels of 210 keep the start frame to the end (about one in five).
    EXPECT_GT(never, 0);
    // The reports are another test's business.
    ProgressLog().clear();
}

TEST(TessaryDissolve, ReportsProgressOnceOrTwicePerStep)
{
    const std::pair<int, std::vector<std::pair<int, int>>> cases[] = {
        {99, {{1, 1}}},
        {100, {{1, 2}, {2, 2}}},
        {151, {{1, 2}, {2, 2}}},
    };
    for (const auto& [height, reports] : cases) {
        SCOPED_TRACE(height);
        HostRun run(2, height, kStartFrame, kOpaque, &kEndFrame, nullptr);
        ProgressLog().clear();
        RunResult result = PlayRun("DissolveTransition", run, 1);
        ASSERT_EQ(ProgressLog().size(), reports.size());
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(ProgressLog()[i].first, reports[i].first);
            EXPECT_EQ(ProgressLog()[i].second, reports[i].second);
            EXPECT_EQ(ProgressLog()[i].third, 0);
        }
        // Without a callback the step runs all the same.
        run.Arm(1);
        run.record.progressCallback = nullptr;
        EXPECT_EQ(Effect("DissolveTransitionStep")(&run.record), 0);
    }
    ProgressLog().clear();
}

// Tiles x from trunc(W i / Th + 0.5), rows from trunc(H j / Tv + 0.5), stored rows; tile (i, j)
// takes T[i mod 32][j mod 32], drawn tile row by tile row after srand(time).
TEST(TessaryMosaic, TilesSwitchAtTheirStepsWithTheirMasks)
{
    struct Case
    {
        int width, height, across, down;
        // Column and row bounds of the tiles, worked out from the rounding.
        std::vector<int> columns, rows;
    };
    const Case cases[] = {
        {10, 7, 3, 2, {0, 3, 7, 10}, {0, 4, 7}},
        // 40 tiles across a 40-column frame: tile column 33 takes the numbers of column 1.
        {40, 2, 40, 1, {}, {0, 2}},
        // Counts the dialog never stores: 0 reads as 1, above the frame as the frame's side.
        {6, 4, 0, 1000, {0, 6}, {0, 1, 2, 3, 4}},
    };
    constexpr int n = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << " x " << c.down);
        EffectSettings settings("Mosaic");
        settings.Set("Horizontal", c.across).Set("Vertical", c.down);
        FixedClock clock("4242");
        MaskPixels maskA = [](int, int) { return BYTE{10}; };
        MaskPixels maskB = [](int, int) { return BYTE{20}; };
        HostRun run(c.width, c.height, kStartFrame, maskA, &kEndFrame, &maskB);
        RunResult result = PlayRun("MosaicTransition", run, n);
        EXPECT_EQ(result.prep, 0);
        srand(4242);
        int table[32][32];
        for (int j = 0; j < 32; ++j) {
            for (int i = 0; i < 32; ++i)
                table[i][j] = rand() % (n + 1);
        }
        std::vector<int> columns = c.columns;
        if (columns.empty()) {
            for (int x = 0; x <= c.width; ++x)
                columns.push_back(x);
        }
        for (int step = 0; step < n; ++step) {
            EXPECT_EQ(result.steps[step].answer, 0);
            for (size_t j = 0; j + 1 < c.rows.size(); ++j) {
                for (size_t i = 0; i + 1 < columns.size(); ++i) {
                    const bool end = table[i % 32][j % 32] <= step;
                    for (int row = c.rows[j]; row < c.rows[j + 1]; ++row) {
                        for (int x = columns[i]; x < columns[i + 1]; ++x) {
                            EXPECT_EQ(result.steps[step].PixelAt(x, row, c.width),
                                      end ? EndPixel(x, row) : StartPixel(x, row))
                                << "step " << step << " at " << x << "," << row;
                            // Tiles still showing the start frame carry its mask.
                            EXPECT_EQ(result.steps[step].MaskAt(x, row, c.width), end ? 20 : 10);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tessary_test
