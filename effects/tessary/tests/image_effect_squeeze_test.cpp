// Pinch and Compress through the built library. Pinch squeezes line i by V = 1 - f R with
// f = (s + 1) / (n + 1) and R = 1 - ((2i - H) / H)^2, averaging source pixels first..last =
// trunc(P + (k - Q) / V) .. trunc(P + (k + 1 - Q) / V) through their masks; Compress resamples
// the frame to x W (or x H) with x = (n - s) / (n + 1), centres it and fills the strips beside.
#include "image_effect_test_support.h"

#include <test_dibs.h>
#include <vdib/resample.h>

#include <gtest/gtest.h>

#include <vector>

namespace tessary_test {
namespace {

Rgb Columns(int x, int row)
{
    return Rgb{BYTE(30 * x), BYTE(50 * row), 5};
}

TEST(TessaryPinch, TheMiddleRowIsSqueezedMostAndTheFirstOnlyPaired)
{
    EffectSection section("Pinch");
    section.Set("BackOpacity", 255);
    section.Set("BackRed", 9);
    section.Set("BackGreen", 8);
    section.Set("BackBlue", 7);
    // Row 0 hides columns 3, 6 and 7.
    MaskPixels mask = [](int x, int row) { return BYTE(row == 0 && (x == 3 || x >= 6) ? 0 : 255); };
    HostRun run(8, 4, Columns, mask, nullptr, nullptr);
    RunResult result = PlayRun("PinchTransition", run, 1); // f = 0.5
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 1u);
    const StepResult& step = result.steps[0];
    EXPECT_EQ(step.answer, 0);
    const Rgb fill{9, 8, 7};
    // Middle row (V = 0.5): first = 2k - 4, last = 2k - 2, cut at the frame.
    const struct
    {
        int k;
        Rgb colour;
        BYTE mask;
    } middle[] = {{0, fill, 255},         {1, Columns(0, 2), 255}, {2, {30, 100, 5}, 255},
                  {3, {90, 100, 5}, 255}, {4, {150, 100, 5}, 255}, {5, {195, 100, 5}, 255},
                  {6, fill, 255},         {7, fill, 255}};
    for (const auto& m : middle) {
        EXPECT_EQ(step.PixelAt(m.k, 2, 8), m.colour) << m.k;
        EXPECT_EQ(step.MaskAt(m.k, 2, 8), m.mask) << m.k;
    }
    // First row (V = 1): pairs k, k + 1 through their masks.
    EXPECT_EQ(step.PixelAt(0, 0, 8), (Rgb{15, 0, 5}));
    EXPECT_EQ(step.MaskAt(0, 0, 8), 255);
    EXPECT_EQ(step.PixelAt(2, 0, 8), Columns(2, 0)); // column 3 hidden
    EXPECT_EQ(step.MaskAt(2, 0, 8), 127);
    EXPECT_EQ(step.PixelAt(3, 0, 8), Columns(4, 0));
    // Columns 6 and 7 hidden: the pixel is left as it was, its mask 0.
    EXPECT_EQ(step.PixelAt(6, 0, 8), (Rgb{1, 2, 3}));
    EXPECT_EQ(step.MaskAt(6, 0, 8), 0);
    EXPECT_EQ(step.MaskAt(7, 0, 8), 0);
}

// The squeeze written out for a whole frame, with opaque masks.
std::vector<Rgb> PinchReference(int width, int height, int stepIndex, int steps, bool horizontal,
                                Rgb fill)
{
    std::vector<Rgb> out(size_t(width) * height);
    const double f = (stepIndex + 1.0) / (steps + 1.0);
    for (int i = 0; i < height; ++i) {
        for (int k = 0; k < width; ++k) {
            const int line = horizontal ? i : k, lineSize = horizontal ? height : width;
            const int position = horizontal ? k : i, size = horizontal ? width : height;
            const double r = double(2 * line - lineSize) / lineSize;
            const double v = 1 - f * (1 - r * r);
            int first = int((size + 1) / 2 + (position - size / 2) / v);
            int last = int((size + 1) / 2 + (position + 1 - size / 2) / v);
            if (first < 0 && last >= 0)
                first = 0;
            if (first < size && last >= size)
                last = size - 1;
            Rgb& o = out[size_t(i) * width + k];
            if (first < 0 || first >= size || last < 0 || last >= size || first > last) {
                o = fill;
                continue;
            }
            int sums[3] = {0, 0, 0};
            for (int j = first; j <= last; ++j) {
                const Rgb c = horizontal ? Columns(j, i) : Columns(k, j);
                sums[0] += c.red, sums[1] += c.green, sums[2] += c.blue;
            }
            const int n = last - first + 1;
            o = Rgb{BYTE(sums[0] / n), BYTE(sums[1] / n), BYTE(sums[2] / n)};
        }
    }
    return out;
}

TEST(TessaryPinch, BothDirectionsFollowTheFormulaAtFirstMiddleAndLastSteps)
{
    for (int direction : {0, 1}) {
        EffectSection section("Pinch");
        section.Set("Direction", direction);
        HostRun run(8, 7, Columns, Opaque(), nullptr, nullptr);
        RunResult result = PlayRun("PinchTransition", run, 5);
        ASSERT_EQ(result.steps.size(), 5u);
        for (int s : {0, 2, 4}) {
            EXPECT_EQ(result.steps[s].pixels,
                      PinchReference(8, 7, s, 5, direction == 0, Rgb{0, 0, 0}))
                << "direction " << direction << " step " << s;
        }
    }
}

TEST(TessaryPinch, AFrameWithoutMasksWeighsEveryPixelFully)
{
    EffectSection section("Pinch");
    HostRun run(8, 7, Columns, nullptr, nullptr, nullptr, /*withMasks=*/false);
    RunResult result = PlayRun("PinchTransition", run, 3);
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_EQ(result.steps[1].answer, 0);
    EXPECT_EQ(result.steps[1].pixels, PinchReference(8, 7, 1, 3, true, Rgb{0, 0, 0}));
}

// The frame resampled by the core, as the centre part of a Compress step (opaque masks).
std::vector<Rgb> Resampled(const HostImage& frame, int w, int h)
{
    MemoryHandle result = nullptr;
    EXPECT_EQ(ResampleDib(nullptr, frame.handle(), &result, WORD(w), WORD(h)), VE_SUCCESS);
    std::vector<uint8_t> bytes = test_dibs::BlockBytes(result);
    test_dibs::FreeBlock(result);
    std::vector<Rgb> pixels;
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = bytes.data() + 40 + row * test_dibs::StrideOf(w, 24) + 3 * x;
            pixels.push_back(Rgb{p[2], p[1], p[0]});
        }
    }
    return pixels;
}

TEST(TessaryCompress, TheFrameNarrowsAndTheStripsTakeTheFill)
{
    EffectSection section("Compress");
    section.Set("BackOpacity", 255);
    section.Set("BackRed", 200);
    section.Set("BackGreen", 100);
    section.Set("BackBlue", 50);
    HostRun run(10, 4, Columns, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("CompressTransition", run, 4);
    ASSERT_EQ(result.prep, 0);
    ASSERT_EQ(result.steps.size(), 4u);
    const int widths[4] = {8, 6, 4, 2}; // trunc(10 (4 - s) / 5)
    for (int s : {0, 1, 3}) {
        const int w = widths[s], left = (10 - w) / 2;
        const std::vector<Rgb> centre = Resampled(*run.imageA, w, 4);
        EXPECT_EQ(result.steps[s].answer, 0);
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 10; ++x) {
                SCOPED_TRACE(testing::Message() << "step " << s << " x " << x << " row " << row);
                const bool inside = x >= left && x < left + w;
                EXPECT_EQ(result.steps[s].PixelAt(x, row, 10),
                          (inside ? centre[size_t(row) * w + x - left] : Rgb{200, 100, 50}));
                EXPECT_EQ(result.steps[s].MaskAt(x, row, 10), 255);
            }
        }
    }
}

TEST(TessaryCompress, WithoutFillTheStripsKeepWhatTheOutputHeld)
{
    EffectSection section("Compress");
    HostRun run(10, 4, Columns, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("CompressTransition", run, 4);
    ASSERT_EQ(result.steps.size(), 4u);
    for (int x : {0, 9}) {
        EXPECT_EQ(result.steps[0].PixelAt(x, 2, 10), (Rgb{1, 2, 3}));
        EXPECT_EQ(result.steps[0].MaskAt(x, 2, 10), 77);
    }
}

TEST(TessaryCompress, VerticallyTheRowsNarrowAndAnEmptyStripIsSkipped)
{
    EffectSection section("Compress");
    section.Set("CompressDir", 1);
    section.Set("BackOpacity", 255);
    HostRun run(3, 10, Columns, Opaque(), nullptr, nullptr);
    // Nine steps: step 0 keeps 9 rows, from the top row 0; only the bottom strip, one row.
    RunResult result = PlayRun("CompressTransition", run, 9);
    ASSERT_EQ(result.steps.size(), 9u);
    const std::vector<Rgb> centre = Resampled(*run.imageA, 3, 9);
    for (int row = 0; row < 10; ++row) {
        for (int x = 0; x < 3; ++x) {
            // Stored row 0 is the bottom row: the strip; rows 1..9 hold the 9 resampled rows.
            EXPECT_EQ(result.steps[0].PixelAt(x, row, 3),
                      (row == 0 ? Rgb{255, 255, 255} : centre[size_t(row - 1) * 3 + x]))
                << row;
        }
    }
}

TEST(TessaryCompress, AFrameSqueezedToNothingIsAllFill)
{
    EffectSection section("Compress");
    section.Set("BackOpacity", 255);
    section.Set("BackRed", 1);
    section.Set("BackGreen", 1);
    section.Set("BackBlue", 1);
    HostRun run(3, 2, Columns, Opaque(), nullptr, nullptr);
    RunResult result = PlayRun("CompressTransition", run, 4); // last step: trunc(3 / 5) = 0
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_EQ(result.steps[3].answer, 0);
    EXPECT_EQ(result.steps[3].pixels, std::vector<Rgb>(6, Rgb{1, 1, 1}));
}

} // namespace
} // namespace tessary_test
