// Clock, Wedge and Pinwheel on a 16 x 12 frame: centre (8, 6), stored rows, so a pixel above
// the centre has row > 6. Angles are worked out beside each probe.
#include "transition_test_support.h"

#include <gtest/gtest.h>

#include <utility>

namespace tessary_test {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 12;

struct Probe
{
    const char* what;
    const char* stem;
    const char* section;
    Settings settings;
    int steps;
    int step;
    int x;
    int row;
    bool end;
};

std::vector<Probe> Probes()
{
    constexpr const char* clock = "ClockTransition";
    constexpr const char* wedge = "WedgeTransition";
    constexpr const char* pinwheel = "PinwheelTransition";
    const Settings ccw{{"ClockDir", 0}};
    const Settings cw{{"ClockDir", 1}};
    return {
        // Clock: a = atan2(cx - c, r - cy) in [0, 2 pi); n = 3 gives theta = pi/2, pi, 3 pi/2.
        {"ccw: the column above the centre at once", clock, "Clock", ccw, 3, 0, 8, 11, true},
        {"cw: the column above the centre never", clock, "Clock", cw, 3, 2, 8, 11, false},
        {"ccw step 0: up-left, a = 0.98 < pi/2", clock, "Clock", ccw, 3, 0, 2, 10, true},
        {"ccw step 0: up-right, a = 5.50", clock, "Clock", ccw, 3, 0, 12, 10, false},
        {"ccw step 0: down-left, a = 2.16", clock, "Clock", ccw, 3, 0, 2, 2, false},
        {"ccw step 1: down-left below pi", clock, "Clock", ccw, 3, 1, 2, 2, true},
        {"ccw step 1: down-right, a = 3.93", clock, "Clock", ccw, 3, 1, 12, 2, false},
        {"ccw last step: down-right below 3 pi/2", clock, "Clock", ccw, 3, 2, 12, 2, true},
        {"ccw last step: up-right stays", clock, "Clock", ccw, 3, 2, 12, 10, false},
        {"cw step 0: up-right, 5.50 above 3 pi/2", clock, "Clock", cw, 3, 0, 12, 10, true},
        {"cw step 0: up-left stays", clock, "Clock", cw, 3, 0, 2, 10, false},
        // Straight down a = pi, exactly theta at step 1 of 3 either way: the start frame.
        {"ccw: a on theta is not below it", clock, "Clock", ccw, 3, 1, 8, 0, false},
        {"cw: a on theta is the start frame", clock, "Clock", cw, 3, 1, 8, 0, false},
        // Wedge: |atan2(c - cx, r - cy)| <= (s+1) pi / (n+1); pi/4 at step 0 of 3.
        {"wedge: the centre pixel at once", wedge, "Wedge", {}, 3, 0, 8, 6, true},
        {"wedge: straight up at once", wedge, "Wedge", {}, 3, 0, 8, 9, true},
        {"wedge: 45 degrees right is on the edge", wedge, "Wedge", {}, 3, 0, 11, 9, true},
        {"wedge: 53 degrees left is outside", wedge, "Wedge", {}, 3, 0, 4, 9, false},
        {"wedge: straight down only at pi", wedge, "Wedge", {}, 3, 2, 8, 0, false},
        // Pinwheel, 4 petals (J = pi/2), counter-clockwise, last step of 3: t = J/4 = pi/8,
        // the end frame where the angle within its petal is above t.
        {"ccw pinwheel: straight up stays",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 0}},
         3,
         2,
         8,
         11,
         false},
        {"ccw pinwheel: a = 0.20 stays",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 0}},
         3,
         2,
         9,
         11,
         false},
        {"ccw pinwheel: a = pi/4 changed",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 0}},
         3,
         2,
         11,
         9,
         true},
        {"ccw pinwheel: the next petal too",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 0}},
         3,
         2,
         11,
         3,
         true},
        // Clockwise, 4 petals, step 0 of 3: t = pi/8: up (0) changes, pi/4 does not; the
        // petal below-right (a = 3 pi/4 reduces to pi/4) neither.
        {"cw pinwheel: straight up changes",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 1}},
         3,
         0,
         8,
         11,
         true},
        {"cw pinwheel: pi/4 stays",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 1}},
         3,
         0,
         11,
         9,
         false},
        // Straight right is exactly J, which the reduction keeps: past t. Just below it the
        // angle reduces to 0.245, the start of the petal.
        {"cw pinwheel: an angle of J stays J",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 1}},
         3,
         0,
         12,
         6,
         false},
        {"cw pinwheel: the next petal starts",
         pinwheel,
         "Pinwheel",
         {{"NumPetals", 4}, {"Clockwise", 1}},
         3,
         0,
         12,
         5,
         true},
    };
}

TEST(TessaryClockWipes, PixelsFollowTheirAngleFromTheCentre)
{
    for (const Probe& p : Probes()) {
        SCOPED_TRACE(p.what);
        EffectSettings settings(p.section, p.settings);
        RunResult result = PlayTagged(p.stem, kWidth, kHeight, p.steps);
        EXPECT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), size_t(p.steps));
        EXPECT_EQ(result.steps[p.step].answer, 0);
        EXPECT_EQ(result.steps[p.step].PixelAt(p.x, p.row, kWidth),
                  p.end ? EndPixel(p.x, p.row) : StartPixel(p.x, p.row));
    }
}

// One petal is a single hand: clockwise it is the clock turning clockwise, apart from the
// centre column, whose angles 0 and pi the pinwheel's a <= t takes where the clock's strict
// test does not.
TEST(TessaryClockWipes, OnePetalIsASingleHand)
{
    EffectSettings clock("Clock");
    EffectSettings pinwheel("Pinwheel");
    clock.Set("ClockDir", 1);
    pinwheel.Set("NumPetals", 1).Set("Clockwise", 1);
    RunResult hand = PlayTagged("ClockTransition", kWidth, kHeight, 5);
    RunResult petal = PlayTagged("PinwheelTransition", kWidth, kHeight, 5);
    ASSERT_EQ(hand.steps.size(), 5u);
    ASSERT_EQ(petal.steps.size(), 5u);
    for (int s = 0; s < 5; ++s) {
        for (int row = 0; row < kHeight; ++row) {
            for (int x = 0; x < kWidth; ++x) {
                if (x == 8)
                    continue;
                EXPECT_EQ(petal.steps[s].PixelAt(x, row, kWidth),
                          hand.steps[s].PixelAt(x, row, kWidth))
                    << "step " << s << " at " << x << "," << row;
            }
        }
        EXPECT_EQ(Letters(petal.steps[s], kWidth, kHeight)[0][8], 'b');
    }
}

// Fewer than one petal from a hand-edited profile would make the petal angle negative or
// infinite and the angle's reduction endless: such counts run as one petal.
TEST(TessaryClockWipes, APetalCountBelowOneRunsAsOne)
{
    EffectSettings one("Pinwheel");
    one.Set("NumPetals", 1);
    RunResult expected = PlayTagged("PinwheelTransition", kWidth, kHeight, 3);
    for (int petals : {0, -3}) {
        SCOPED_TRACE(petals);
        EffectSettings bad("Pinwheel");
        bad.Set("NumPetals", petals);
        RunResult result = PlayTagged("PinwheelTransition", kWidth, kHeight, 3);
        ASSERT_EQ(result.steps.size(), 3u);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(result.steps[s].answer, 0);
            EXPECT_EQ(result.steps[s].pixels, expected.steps[s].pixels);
        }
    }
}

TEST(TessaryClockWipes, TheLastClockStepLeavesASliverOfTheStartFrame)
{
    RunResult result = PlayTagged("ClockTransition", kWidth, kHeight, 7);
    ASSERT_EQ(result.steps.size(), 7u);
    // Clockwise by default, theta = 2 pi / 8 at the last step: just left of straight up
    // (a = atan2(1, 5) = 0.197 below pi/4) the start frame remains; the rest has changed.
    const StepResult& last = result.steps.back();
    EXPECT_EQ(last.PixelAt(7, 11, kWidth), StartPixel(7, 11));
    EXPECT_EQ(last.PixelAt(12, 11, kWidth), EndPixel(12, 11));
    EXPECT_EQ(last.PixelAt(2, 2, kWidth), EndPixel(2, 2));
}

} // namespace
} // namespace tessary_test
