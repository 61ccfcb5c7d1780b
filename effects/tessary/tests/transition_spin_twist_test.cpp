// Spin and Twist: lines squeezed toward their middle by |cos a|. For a line of n pixels
// (K = n / 2) output pixel p averages source pixels trunc(K + (p - K) / G) ..
// trunc(K + (p + 1 - K) / G), weighted by their masks; outside the line it takes the fill.
#include "transition_test_support.h"

#include <transitions/transition_squeeze.h>

#include <gtest/gtest.h>

namespace tessary_test {
namespace {

using tessary::EmptyAverage;
using tessary::SqueezeFill;
using tessary::SqueezeLine;

struct Line
{
    std::vector<BYTE> pixels;
    std::vector<BYTE> masks;
};

Line Squeeze(const std::vector<BYTE>& reds, const std::vector<BYTE>& masks, double factor,
             SqueezeFill fill, EmptyAverage empty)
{
    const int n = static_cast<int>(reds.size());
    std::vector<BYTE> pixels;
    for (BYTE red : reds)
        pixels.insert(pixels.end(), {BYTE(7), BYTE(8), red});
    Line out{std::vector<BYTE>(3 * n, 99), std::vector<BYTE>(n, 99)};
    SqueezeLine(pixels.data(), masks.data(), n, factor, fill, empty, out.pixels.data(),
                out.masks.data());
    return out;
}

std::vector<BYTE> Reds(const Line& line)
{
    std::vector<BYTE> reds;
    for (size_t i = 2; i < line.pixels.size(); i += 3)
        reds.push_back(line.pixels[i]);
    return reds;
}

TEST(TessaryLineSqueeze, AveragesTheSourcePixelsThatFallOnEachPixel)
{
    const SqueezeFill fill{128, 1, 2, 3};
    // G = 1, n = 4: pixel p averages p and p + 1 (the last only itself).
    Line same = Squeeze({10, 20, 30, 40}, {255, 255, 255, 255}, 1.0, fill, EmptyAverage::Black);
    EXPECT_EQ(Reds(same), (std::vector<BYTE>{15, 25, 35, 40}));
    EXPECT_EQ(same.masks, (std::vector<BYTE>{255, 255, 255, 255}));
    // G = 0.5: p = 0 takes -2 .. 0 (clamped to 0), 1 takes 0 .. 2, 2 takes 2 .. 4 (clamped to
    // 3), 3 takes 4 .. 6, wholly outside: the fill, its colour since the opacity is not 0.
    Line half = Squeeze({10, 20, 30, 40}, {255, 255, 255, 255}, 0.5, fill, EmptyAverage::Black);
    EXPECT_EQ(Reds(half), (std::vector<BYTE>{10, 20, 35, 1}));
    EXPECT_EQ(half.masks, (std::vector<BYTE>{255, 255, 255, 128}));
    EXPECT_EQ(half.pixels[9], 3);
    EXPECT_EQ(half.pixels[10], 2);
    // A fill of opacity 0 leaves the colour as it was.
    Line clear =
        Squeeze({10, 20, 30, 40}, {255, 255, 255, 255}, 0.5, SqueezeFill{}, EmptyAverage::Black);
    EXPECT_EQ(Reds(clear)[3], 99);
    EXPECT_EQ(clear.masks[3], 0);
}

TEST(TessaryLineSqueeze, MasksWeightTheAverage)
{
    // n = 2, G = 1: pixel 0 averages 10 (mask 255) and 200 (mask 0): 10, mask 255 / 2.
    // Pixel 1 has only the transparent source: mask 0; Spin keeps the colour, Twist blacks it.
    Line spin = Squeeze({10, 200}, {255, 0}, 1.0, SqueezeFill{}, EmptyAverage::KeepColour);
    EXPECT_EQ(Reds(spin), (std::vector<BYTE>{10, 99}));
    EXPECT_EQ(spin.masks, (std::vector<BYTE>{127, 0}));
    Line twist = Squeeze({10, 200}, {255, 0}, 1.0, SqueezeFill{}, EmptyAverage::Black);
    EXPECT_EQ(Reds(twist), (std::vector<BYTE>{10, 0}));
    EXPECT_EQ(twist.pixels[3], 0);
    // The tiniest factors squeeze the line into its two middle pixels without overflowing:
    // pixel 1 takes everything up to the middle, pixel 2 the rest.
    Line tiny = Squeeze({10, 20, 30, 40}, {255, 255, 255, 255}, 1e-300, SqueezeFill{5, 0, 0, 0},
                        EmptyAverage::Black);
    EXPECT_EQ(tiny.masks, (std::vector<BYTE>{5, 255, 255, 5}));
    EXPECT_EQ(Reds(tiny)[1], 20);
    EXPECT_EQ(Reds(tiny)[2], 35);
}

// Spin over 3 steps turns rows (the start direction): a = pi/4, pi/2, 3 pi/4. Step 1 is the
// half-way step, all fill (opacity 0: transparent, colours kept); steps 0 and 2 squeeze by
// 0.7071 a 16-pixel row: pixel 0 and pixels 14, 15 fall outside, pixels 1 and 2 take source 0,
// pixel 13 source 15.
TEST(TessarySpin, TheFrameNarrowsToNothingAndWidensAgain)
{
    RunResult result = PlayTagged("SpinTransition", 16, 3, 3);
    EXPECT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_EQ(Letters(result.steps[0], 16, 3), std::vector<std::string>(3, ".aaaaaaaaaaaaa.."));
    EXPECT_EQ(Letters(result.steps[2], 16, 3), std::vector<std::string>(3, ".bbbbbbbbbbbbb.."));
    EXPECT_EQ(result.steps[0].PixelAt(1, 1, 16), StartPixel(0, 1));
    EXPECT_EQ(result.steps[0].PixelAt(2, 1, 16), StartPixel(0, 1));
    EXPECT_EQ(result.steps[0].PixelAt(13, 1, 16), StartPixel(15, 1));
    EXPECT_EQ(result.steps[2].PixelAt(13, 2, 16), EndPixel(15, 2));
    for (int x : {0, 14, 15})
        EXPECT_EQ(result.steps[0].MaskAt(x, 0, 16), 0) << x;
    EXPECT_EQ(result.steps[0].MaskAt(7, 0, 16), 255);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(result.steps[1].MaskAt(x, 2, 16), 0);
        EXPECT_EQ(result.steps[1].PixelAt(x, 2, 16), result.steps[0].PixelAt(x, 2, 16));
    }
}

TEST(TessarySpin, AnEvenRunHasNoAllFillStepAndMasksAreRequired)
{
    RunResult result = PlayTagged("SpinTransition", 16, 3, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    for (const StepResult& step : result.steps) {
        EXPECT_EQ(step.answer, 0);
        EXPECT_EQ(step.MaskAt(8, 1, 16), 255);
    }
    RunResult maskless = PlayTagged("SpinTransition", 16, 3, 4, /*masks=*/false);
    ASSERT_EQ(maskless.steps.size(), 4u);
    EXPECT_EQ(maskless.prep, 0);
    EXPECT_EQ(maskless.steps[0].answer, 1);
    EXPECT_EQ(Letters(maskless.steps[0], 16, 3), std::vector<std::string>(3, "................"));
}

// Twist turns columns by default, column r with phase a = (2 (s+1) / (n+1) - r / 16) pi.
TEST(TessaryTwist, EveryColumnTurnsWithItsOwnPhase)
{
    // Rows of the end frame in steps of 10, so that averages show.
    FramePixels b = [](int x, int row) { return Rgb{BYTE(x), BYTE(10 * row), kEndTag}; };
    for (int opacity : {0, 255}) {
        SCOPED_TRACE(opacity);
        EffectSettings settings("Twist");
        settings.Set("BackOpacity", opacity)
            .Set("BackRed", 10)
            .Set("BackGreen", 20)
            .Set("BackBlue", 30);
        HostRun run(16, 12, kStartFrame, kOpaque, &b, nullptr);
        RunResult result = PlayRun("TwistTransition", run, 1);
        EXPECT_EQ(result.prep, 0);
        ASSERT_EQ(result.steps.size(), 1u);
        const StepResult& step = result.steps[0];
        EXPECT_EQ(step.answer, 0);
        // Column 0: a = pi, squeezed from the end frame with G = 1: rows p and p + 1 averaged.
        for (int row = 0; row < 11; ++row)
            EXPECT_EQ(step.PixelAt(0, row, 16), (Rgb{0, BYTE(10 * row + 5), kEndTag})) << row;
        EXPECT_EQ(step.PixelAt(0, 11, 16), (Rgb{0, 110, kEndTag}));
        // Column 8: a = pi / 2, in the fill band: the fill colour, or black with opacity 0.
        for (int row = 0; row < 12; ++row) {
            EXPECT_EQ(step.PixelAt(8, row, 16), opacity ? (Rgb{10, 20, 30}) : (Rgb{0, 0, 0}));
            EXPECT_EQ(step.MaskAt(8, row, 16), opacity);
        }
        // Column 15: a = pi / 16, the start frame barely squeezed.
        EXPECT_EQ(step.PixelAt(15, 0, 16), StartPixel(15, 0));
        EXPECT_EQ(step.PixelAt(15, 11, 16), StartPixel(15, 11));
    }
}

TEST(TessaryTwist, ColumnsAheadOfThePhaseAreCopies)
{
    // n = 4, step 0: 2 / 5 = 0.4, so columns past 6.4 have not begun: the start frame as is.
    RunResult result = PlayTagged("TwistTransition", 16, 12, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    for (int x = 7; x < 16; ++x)
        EXPECT_EQ(result.steps[0].PixelAt(x, 5, 16), StartPixel(x, 5)) << x;
    // The last step: 8 / 5 = 1.6, columns below (1.6 - 1) x 16 = 9.6 have turned over.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(result.steps[3].PixelAt(x, 5, 16), EndPixel(x, 5)) << x;
    // Column 15 is still turning, past half-way: the end frame squeezed. At step 1 (0.8)
    // column 12 has just begun: the start frame squeezed.
    EXPECT_EQ(Letters(result.steps[3], 16, 12)[6][15], 'b');
    EXPECT_EQ(Letters(result.steps[1], 16, 12)[6][12], 'a');
}

} // namespace
} // namespace tessary_test
