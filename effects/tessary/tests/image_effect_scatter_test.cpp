// Stream and Explode through the built library. Stream keeps v = (n - s) H / (n + 1) stored rows
// at the top and repeats the row below them down to the bottom; Explode moves every pixel by
// its own offsets, drawn from the generator seeded with the time, over the fill.
#include "image_effect_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tessary_test {
namespace {

Rgb Marked(int x, int row)
{
    return Rgb{BYTE(x), BYTE(row), 7};
}

struct StreamCase
{
    int height;
    int steps;
    // Stored row each output row repeats, per step: the kept rows are their own.
    std::vector<std::vector<int>> sources;
};

TEST(TessaryStream, TopRowsAreKeptAndTheRowBelowThemRepeats)
{
    const StreamCase cases[] = {
        // v = 4, 3, 1: boundaries 1, 2 and 4.
        {6, 3, {{1, 1, 2, 3, 4, 5}, {2, 2, 2, 3, 4, 5}, {4, 4, 4, 4, 4, 5}}},
        // v = 1 then 0: at the last step every row repeats the top row.
        {2, 3, {{0, 1}, {0, 1}, {1, 1}}},
    };
    for (const StreamCase& c : cases) {
        HostRun run(
            3, c.height, Marked, [](int x, int row) { return BYTE(10 * row + x); }, nullptr,
            nullptr);
        RunResult result = PlayRun("StreamTransition", run, c.steps);
        EXPECT_EQ(result.customize, 1);
        ASSERT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), size_t(c.steps));
        for (int s = 0; s < c.steps; ++s) {
            EXPECT_EQ(result.steps[s].answer, 0);
            for (int row = 0; row < c.height; ++row) {
                for (int x = 0; x < 3; ++x) {
                    const int source = c.sources[s][row];
                    EXPECT_EQ(result.steps[s].PixelAt(x, row, 3), Marked(x, source))
                        << c.height << " step " << s << " row " << row;
                    EXPECT_EQ(result.steps[s].MaskAt(x, row, 3), 10 * source + x);
                }
            }
        }
    }
}

TEST(TessaryStream, OneStepOfAHundredRowsKeepsTheTopHalf)
{
    HostRun run(2, 100, Marked, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("StreamTransition", run, 1);
    ASSERT_EQ(result.steps.size(), 1u);
    for (int row = 0; row < 100; ++row)
        EXPECT_EQ(result.steps[0].PixelAt(1, row, 2), Marked(1, row >= 50 ? row : 49)) << row;
}

TEST(TessaryStream, RefusesAWrongStampAndAStepWithoutContext)
{
    HostRun run(2, 4, Marked, Opaque(), nullptr, nullptr);
    auto prep = Effect("StreamTransitionPrep");
    auto step = Effect("StreamTransitionStep");
    run.Arm(2);
    run.record.cbSize = 68;
    EXPECT_EQ(prep(&run.record), 1);
    EXPECT_EQ(step(&run.record), 1);
    run.Arm(2);
    run.record.stepContext = 0;
    EXPECT_EQ(prep(&run.record), 0);
    EXPECT_EQ(step(&run.record), 1);
    EXPECT_EQ(run.output->PixelAt(0, 0), (Rgb{1, 2, 3}));
}

// The displacement tables as the effect draws them after srand(seed).
struct Tables
{
    std::vector<double> tx, ty;
};

Tables DrawTables(unsigned seed, int speed, int steps)
{
    srand(seed);
    auto uniform = [] { return rand() * 3.051850947599719e-05 * 2 - 1; };
    Tables t;
    for (int k = 0; k < 4096; ++k) {
        const double x1 = uniform(), x2 = uniform();
        t.tx.push_back(x2 * x1 * speed / steps);
        const double x3 = uniform(), x4 = uniform();
        t.ty.push_back(x4 * x3 * speed / steps);
    }
    return t;
}

// The step worked out pixel by pixel: the fill, then every pixel in stored order at its place.
StepResult ExpectedExplode(const Tables& t, int width, int height, int stepIndex, Rgb fill,
                           BYTE opacity, const FramePixels& frame, const MaskPixels& mask)
{
    StepResult r{0, std::vector<Rgb>(size_t(width) * height, fill),
                 std::vector<BYTE>(size_t(width) * height, opacity)};
    const double v = stepIndex + 1;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const int k = (j % 64) * 64 + i % 64;
            const int x = j + static_cast<int>(v * t.tx[k]);
            const int y = i + static_cast<int>(v * t.ty[k]);
            if (x < 0 || x >= width || y < 0 || y >= height)
                continue;
            r.pixels[size_t(y) * width + x] = frame(j, i);
            r.masks[size_t(y) * width + x] = mask(j, i);
        }
    }
    return r;
}

class TessaryExplode : public testing::Test
{
  protected:
    void SetUp() override { setenv("KINEMO_EFFECT_TIME", "1234567", 1); }
    void TearDown() override { unsetenv("KINEMO_EFFECT_TIME"); }
};

TEST_F(TessaryExplode, PixelsMoveAlongTheirDrawnOffsetsOverTheFill)
{
    const struct
    {
        int opacity;
        Rgb colour;
    } fills[] = {{0, {0, 0, 0}}, {255, {10, 200, 30}}};
    for (const auto& fillCase : fills) {
        EffectSection section("Explode");
        section.Set("Speed", 25);
        section.Set("BackOpacity", fillCase.opacity);
        section.Set("BackRed", fillCase.colour.red);
        section.Set("BackGreen", fillCase.colour.green);
        section.Set("BackBlue", fillCase.colour.blue);
        const int width = 130, height = 20;
        FramePixels frame = [](int x, int row) { return Rgb{BYTE(x), BYTE(row), BYTE(x ^ row)}; };
        MaskPixels mask = [](int x, int row) { return BYTE(100 + (x + row) % 100); };
        // 130 columns: columns j and j + 64 share their offsets, as the tables' index says.
        HostRun run(width, height, frame, mask, nullptr, nullptr);
        RunResult result = PlayRun("ExplodeTransition", run, 4);
        ASSERT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), 4u);
        const Tables tables = DrawTables(1234567, 25, 4);
        for (int s : {0, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "opacity " << fillCase.opacity << " step " << s);
            StepResult expected = ExpectedExplode(tables, width, height, s, fillCase.colour,
                                                  BYTE(fillCase.opacity), frame, mask);
            EXPECT_EQ(result.steps[s].answer, 0);
            EXPECT_EQ(result.steps[s].pixels, expected.pixels);
            EXPECT_EQ(result.steps[s].masks, expected.masks);
        }
        // Some pixel left its place and nothing landed there at the last step: the fill shows.
        int filled = 0;
        for (size_t p = 0; p < result.steps[3].pixels.size(); ++p) {
            if (result.steps[3].masks[p] == fillCase.opacity &&
                result.steps[3].pixels[p] == fillCase.colour)
                ++filled;
        }
        EXPECT_GT(filled, 0);
    }
}

TEST_F(TessaryExplode, AFrameWithoutMasksMovesOnlyItsPixels)
{
    EffectSection section("Explode");
    section.Set("Speed", 0); // read as 1, the least the dialog offers
    HostRun run(4, 4, Marked, nullptr, nullptr, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("ExplodeTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    const Tables tables = DrawTables(1234567, 1, 2);
    StepResult expected =
        ExpectedExplode(tables, 4, 4, 1, Rgb{0, 0, 0}, 0, Marked, [](int, int) { return BYTE{0}; });
    EXPECT_EQ(result.steps[1].answer, 0);
    EXPECT_EQ(result.steps[1].pixels, expected.pixels);
}

} // namespace
} // namespace tessary_test
