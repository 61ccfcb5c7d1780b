// Wave through the built library: with a = (s + 1) amplitude / n, line p moves by
// d(p) = trunc(a cos(2 pi p / wavelength) + 0.5), wrapping round the frame.
#include "image_effect_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessary_test {
namespace {

Rgb Marked(int x, int row)
{
    // Blue alone identifies a pixel as long as the frame has at most 16 columns and 16 rows. The
    // first test uses the same formula for its mask and sorts by it.
    return Rgb{BYTE(x), BYTE(row), BYTE(x * 16 + row)};
}

int Wrap(int v, int size)
{
    // The remainder keeps the sign of v in C++, so the size is added before a second remainder: -2
    // in 10 gives -2, then 8, then 8. Shifts of more than one frame work too; size must be above
    // 0.
    return ((v % size) + size) % size;
}

std::vector<Rgb> WaveReference(int width, int height, int s, int n, int amplitude, int wavelength,
                               bool horizontal)
{
    std::vector<Rgb> out(size_t(width) * height);
    // Multiplying before the whole-number division keeps the early steps: amplitude 6 over four
    // steps gives 1, 3, 4 and 6.
    const int a = (s + 1) * amplitude / n;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int p = horizontal ? x : y;
            // The conversion to int cuts towards zero, so negative shifts round differently from
            // positive ones: 3 gives 3, but -3 gives -2.
            const int d = int(a * std::cos(p * 6.283185307179586 / wavelength) + 0.5);
            // Pixels are pushed to their target, not fetched from a source. Each line moves as a
            // whole and wraps, so every target is written exactly once.
            const int tx = horizontal ? x : Wrap(x + d, width);
            const int ty = horizontal ? Wrap(y + d, height) : y;
            out[size_t(ty) * width + tx] = Marked(x, y);
        }
    }
    return out;
}

TEST(TessaryWave, LinesFollowTheGrowingCosine)
{
    const struct
    {
        int amplitude;
        int wavelength;
        int direction;
        int width;
        int height;
    } cases[] = {{6, 25, 0, 12, 9}, {5, 7, 1, 10, 8}, {25, 1000, 0, 4, 10}, {3, 4, 1, 9, 5}};
    for (const auto& c : cases) {
        EffectSection section("Wave");
        section.Set("Amplitude", c.amplitude);
        section.Set("Wavelength", c.wavelength);
        section.Set("Direction", c.direction);
        HostRun run(
            c.width, c.height, Marked, [](int x, int row) { return BYTE(x * 16 + row); }, nullptr,
            nullptr);
        RunResult result = PlayRun("WaveTransition", run, 4);
        ASSERT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), 4u);
        for (int s : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << " direction "
                                            << c.direction << " step " << s);
            const std::vector<Rgb> expected =
                WaveReference(c.width, c.height, s, 4, c.amplitude, c.wavelength, c.direction == 0);
            EXPECT_EQ(result.steps[s].answer, 0);
            EXPECT_EQ(result.steps[s].pixels, expected);
            // The mask was filled with the formula of the blue channel, so the expected blue is
            // also the expected mask value.
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(result.steps[s].masks[i], expected[i].blue);
            // Each source pixel lands exactly once.
            std::vector<Rgb> sorted = result.steps[s].pixels, source;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    source.push_back(Marked(x, y));
            // Blue is unique within these frames, which makes the order total and the two sorted
            // lists comparable entry by entry.
            auto order = [](Rgb l, Rgb r) {
                return l.blue < r.blue || (l.blue == r.blue && l.red < r.red);
            };
            std::sort(sorted.begin(), sorted.end(), order);
            std::sort(source.begin(), source.end(), order);
            EXPECT_EQ(sorted, source);
        }
    }
}

TEST(TessaryWave, WavelengthTwoAlternatesAndAnyShorterOneReadsAsTwo)
{
    for (const char* wavelength : {"2", "0", "-4"}) {
        EffectSection section("Wave");
        section.Set("Amplitude", 3);
        section.Set("Wavelength", wavelength);
        HostRun run(4, 10, Marked, Opaque(), nullptr, nullptr);
        RunResult result = PlayRun("WaveTransition", run, 1);
        ASSERT_EQ(result.steps.size(), 1u);
        // Even columns move by +3, odd ones by trunc(-3 + 0.5) = -2.
        for (int row = 0; row < 10; ++row) {
            // Row 8 of column 0 lands on row 1, because 11 wraps in 10 rows.
            EXPECT_EQ(result.steps[0].PixelAt(0, Wrap(row + 3, 10), 4), Marked(0, row))
                << wavelength;
            // Row 1 of column 1 lands on row 9, because -1 wraps upwards.
            EXPECT_EQ(result.steps[0].PixelAt(1, Wrap(row - 2, 10), 4), Marked(1, row))
                << wavelength;
        }
    }
}

TEST(TessaryWave, AnAmplitudeBelowTheStepCountLeavesTheFirstStepsUnchanged)
{
    EffectSection section("Wave");
    section.Set("Amplitude", 2); // strengths 0, 1, 1, 2 over four steps
    HostRun run(6, 5, Marked, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("WaveTransition", run, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    // Amplitude 0 stands for the strength the first step really has (2 / 4 = 0), so the reference
    // is the plain frame.
    EXPECT_EQ(result.steps[0].pixels, WaveReference(6, 5, 0, 4, 0, 25, true));
    EXPECT_EQ(result.steps[0].PixelAt(3, 2, 6), Marked(3, 2));
    EXPECT_NE(result.steps[3].pixels, result.steps[0].pixels);
}

TEST(TessaryWave, AFrameWithoutMasksMovesOnlyItsPixels)
{
    EffectSection section("Wave");
    HostRun run(12, 9, Marked, nullptr, nullptr, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("WaveTransition", run, 2);
    ASSERT_EQ(result.steps.size(), 2u);
    // An empty section plays with amplitude 6 and wavelength 25, moving columns; the second of two
    // steps has the full strength.
    EXPECT_EQ(result.steps[1].pixels, WaveReference(12, 9, 1, 2, 6, 25, true));
}

} // namespace
} // namespace tessary_test
