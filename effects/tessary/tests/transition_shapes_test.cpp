// Iris Wipe and Star Wipe on a 16 x 12 frame (diagonal 20, centre (8, 6)): the shape drawn into
// a grey section selects the end frame. Probes are given in drawing coordinates (y from the
// top) and lie away from the shapes' edges, where the truncated corners decide.
#include "transition_test_support.h"

#include <gtest/gtest.h>

#include <utility>

namespace tessary_test {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 12;

struct ShapeProbe
{
    const char* what;
    const char* stem;
    const char* section;
    Settings settings;
    int steps;
    int step;
    int x;
    int y;
    bool end;
};

std::vector<ShapeProbe> Probes()
{
    constexpr const char* iris = "IrisWipeTransition";
    constexpr const char* star = "StarWipeTransition";
    const Settings square{{"NumVertices", 4}, {"InitialRotation", 45}};
    const Settings diamond{{"NumVertices", 4}, {"InitialRotation", 0}};
    return {
        // Inscribed radius 10 x (s+1) / (n+1): 2.5, 5 and 7.5 over 3 steps.
        {"square, step 0: the centre", iris, "IrisWipe", square, 3, 0, 8, 6, true},
        {"square, step 0: 4 right is out", iris, "IrisWipe", square, 3, 0, 12, 6, false},
        {"square, step 1: a corner's inside", iris, "IrisWipe", square, 3, 1, 12, 2, true},
        {"square, step 1: 7 right is out", iris, "IrisWipe", square, 3, 1, 15, 6, false},
        {"square, last step: the frame's corner stays", iris, "IrisWipe", square, 3, 2, 0, 0,
         false},
        {"square, last step: 6 left, 5 up inside", iris, "IrisWipe", square, 3, 2, 2, 1, true},
        // Rotation 0: a diamond, |dx| + |dy| <= 7.07 at step 1, a corner straight up.
        {"diamond, step 1: 6 up", iris, "IrisWipe", diamond, 3, 1, 8, 0, true},
        {"diamond, step 1: the square's corner is out", iris, "IrisWipe", diamond, 3, 1, 12, 2,
         false},
        // Six corners turned 30 degrees by default: the frame's corners outlast the run.
        {"hexagon, last step: top left stays", iris, "IrisWipe", {}, 3, 2, 0, 0, false},
        {"hexagon, last step: bottom right stays", iris, "IrisWipe", {}, 3, 2, 15, 11, false},
        {"hexagon, last step: the middle", iris, "IrisWipe", {}, 3, 2, 8, 6, true},
        // Star of five points, one straight up, in one step: inner corners at 5. With an inner
        // radius of 99 the points reach 5.05; with 1 they reach 500.
        {"fat star: 6 up is out",
         star,
         "StarWipe",
         {{"InnerRadius", 99}, {"RotationSpeed", 0}},
         1,
         0,
         8,
         0,
         false},
        {"thin star: 6 up is in its point",
         star,
         "StarWipe",
         {{"InnerRadius", 1}, {"RotationSpeed", 0}},
         1,
         0,
         8,
         0,
         true},
        {"fat star: 3 down is in",
         star,
         "StarWipe",
         {{"InnerRadius", 99}, {"RotationSpeed", 0}},
         1,
         0,
         8,
         9,
         true},
    };
}

TEST(TessaryShapeWipes, TheShapeSelectsTheEndFrame)
{
    for (const ShapeProbe& p : Probes()) {
        SCOPED_TRACE(p.what);
        EffectSettings settings(p.section, p.settings);
        MaskPixels maskA = [](int, int) { return BYTE{10}; };
        MaskPixels maskB = [](int, int) { return BYTE{20}; };
        HostRun run(kWidth, kHeight, kStartFrame, maskA, &kEndFrame, &maskB);
        RunResult result = PlayRun(p.stem, run, p.steps);
        EXPECT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), size_t(p.steps));
        const StepResult& step = result.steps[p.step];
        EXPECT_EQ(step.answer, 0);
        const int row = kHeight - 1 - p.y;
        EXPECT_EQ(step.PixelAt(p.x, row, kWidth),
                  p.end ? EndPixel(p.x, row) : StartPixel(p.x, row));
        EXPECT_EQ(step.MaskAt(p.x, row, kWidth), p.end ? 20 : 10);
    }
}

// A hand-edited profile can hold corner counts that divide by zero or a zero inner radius
// (an infinite outer radius): they are brought into the dialog's ranges.
TEST(TessaryShapeWipes, SettingsOutsideTheDialogsRangesAreClamped)
{
    struct Bad
    {
        const char* stem;
        const char* section;
        Settings settings;
        Settings clamped;
    };
    const Bad cases[] = {
        {"IrisWipeTransition",
         "IrisWipe",
         {{"NumVertices", 0}, {"InitialRotation", 500}},
         {{"NumVertices", 3}, {"InitialRotation", 120}}},
        {"IrisWipeTransition",
         "IrisWipe",
         {{"NumVertices", -5}, {"RotationSpeed", -999}},
         {{"NumVertices", 3}, {"RotationSpeed", -120}}},
        {"StarWipeTransition",
         "StarWipe",
         {{"InnerRadius", 0}, {"NumVertices", 1000}},
         {{"InnerRadius", 1}, {"NumVertices", 100}}},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.stem);
        RunResult expected;
        {
            EffectSettings settings(c.section, c.clamped);
            expected = PlayTagged(c.stem, kWidth, kHeight, 2);
        }
        EffectSettings settings(c.section, c.settings);
        RunResult result = PlayTagged(c.stem, kWidth, kHeight, 2);
        ASSERT_EQ(result.steps.size(), 2u);
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(result.steps[s].answer, 0);
            EXPECT_EQ(result.steps[s].pixels, expected.steps[s].pixels);
        }
    }
}

// The rotation grows by the speed at every step: a diamond turning 45 degrees a step is, at
// step 1, the square that starts turned by 45.
TEST(TessaryShapeWipes, TheShapeTurnsByTheSpeedEachStep)
{
    RunResult turning, square;
    {
        EffectSettings settings("IrisWipe");
        settings.Set("NumVertices", 4).Set("InitialRotation", 0).Set("RotationSpeed", 45);
        turning = PlayTagged("IrisWipeTransition", kWidth, kHeight, 3);
    }
    {
        EffectSettings settings("IrisWipe");
        settings.Set("NumVertices", 4).Set("InitialRotation", 45);
        square = PlayTagged("IrisWipeTransition", kWidth, kHeight, 3);
    }
    ASSERT_EQ(turning.steps.size(), 3u);
    ASSERT_EQ(square.steps.size(), 3u);
    EXPECT_EQ(turning.steps[1].pixels, square.steps[1].pixels);
    EXPECT_NE(turning.steps[0].pixels, square.steps[0].pixels);
}

} // namespace
} // namespace tessary_test
