// Fade, Fade To Grey and Pixelate. Pixels are visited in stored order (row 0 is the bottom row).
#include <image/fade_effects.h>

#include <effect_frame/dib_helper.h>
#include <tessary_library.h>

#include <cstdint>

namespace tessary {

namespace {

constexpr BYTE kOpaque = 255;

// An absent mask reads as 255, so the renderers need no second formula. The coordinates are not
// checked; callers stay within the size of the image.
BYTE MaskAt(const FrameView& mask, int32_t x, int32_t y)
{
    return mask.present() ? mask.row(y)[x] : kOpaque;
}

} // namespace

// Each frame's share is its step weight times its mask, so a hidden pixel adds nothing to the
// colour. It expects 0 <= stepIndex < stepCount, which keeps both step weights at 1 or more.
void RenderFadeStep(const StepFrames& frames, int32_t stepCount, int32_t stepIndex)
{
    // 64-bit: the weights grow with the step count.
    const int64_t before = int64_t{stepCount} - stepIndex;
    // The two weights add up to the step count plus one. With 9 steps they run from 9 and 1 to 1
    // and 9, so the first step already shows some of B and the last still shows some of A.
    const int64_t after = int64_t{stepIndex} + 1;
    const int64_t steps = int64_t{stepCount} + 1;
    for (int32_t y = 0; y < frames.imageA.height(); ++y) {
        const BYTE* a = frames.imageA.row(y);
        const BYTE* b = frames.imageB.row(y);
        BYTE* out = frames.output.row(y);
        for (int32_t x = 0; x < frames.imageA.width(); ++x) {
            const int64_t maskA = MaskAt(frames.maskA, x, y);
            const int64_t maskB = MaskAt(frames.maskB, x, y);
            // The weight would be 0 here and the division below would fail. The output colour
            // keeps what it held; only its mask is cleared.
            if (maskA == 0 && maskB == 0) {
                if (frames.masks)
                    frames.outputMask.row(y)[x] = 0;
                continue;
            }
            // Dividing the colour by this sum, not by the step total, keeps it at full strength.
            // With weights 9 and 1 and masks 255 and 0 the colour is exactly A's, while the output
            // mask becomes 9 x 255 / 10 = 229.
            const int64_t weight = before * maskA + after * maskB;
            for (int channel = 0; channel < 3; ++channel) {
                out[3 * x + channel] = static_cast<BYTE>(
                    (after * maskB * b[3 * x + channel] + before * maskA * a[3 * x + channel]) /
                    weight);
            }
            if (frames.masks)
                frames.outputMask.row(y)[x] = static_cast<BYTE>(weight / steps);
        }
    }
}

void RenderFadeToGreyStep(const StepFrames& frames, int32_t stepCount, int32_t stepIndex)
{
    // Runs up to exactly 1, so the last step is fully grey: with 4 steps it is 0.25, 0.5, 0.75 and
    // 1.
    const double t = (static_cast<double>(stepIndex) + 1) / stepCount;
    for (int32_t y = 0; y < frames.imageA.height(); ++y) {
        const BYTE* in = frames.imageA.row(y);
        BYTE* out = frames.output.row(y);
        for (int32_t x = 0; x < frames.imageA.width(); ++x) {
            const double blue = in[3 * x];
            const double green = in[3 * x + 1];
            const double red = in[3 * x + 2];
            // The weights 76, 150 and 29 over 255.
            const double grey =
                0.2980392156862745 * red + 0.5882352941176471 * green + 0.11372549019607843 * blue;
            // The cast truncates, so adding 0.5 rounds to the nearest value. At t = 1, pure blue
            // of 255 gives a grey of 29 in all three channels.
            out[3 * x] = static_cast<BYTE>(t * grey + (1 - t) * blue + 0.5);
            out[3 * x + 1] = static_cast<BYTE>(t * grey + (1 - t) * green + 0.5);
            out[3 * x + 2] = static_cast<BYTE>(t * grey + (1 - t) * red + 0.5);
        }
    }
    // Greying changes no pixel's visibility, so the mask is copied as it is.
    if (frames.masks) {
        CopyDibRect(frames.maskA.bytes, frames.outputMask.bytes, 0, 0, frames.maskA.width(),
                    frames.maskA.height(), 0, 0);
    }
}

void RenderPixelateStep(const StepFrames& frames, int32_t stepIndex)
{
    // Blocks are 1 pixel wide at step 0 and grow by one each step. The 64-bit type keeps the sum
    // of position and block from overflowing near the end of the 32-bit range.
    const int64_t block = int64_t{stepIndex} + 1;
    const int32_t width = frames.imageA.width();
    const int32_t height = frames.imageA.height();
    for (int64_t top = 0; top < height; top += block) {
        // Blocks at the far edges are cut to the image: with a height of 12 and blocks of 5 the
        // rows are 0 to 4, 5 to 9, and 10 to 11.
        const int32_t rowEnd = static_cast<int32_t>(top + block < height ? top + block : height);
        for (int64_t left = 0; left < width; left += block) {
            const int32_t columnEnd =
                static_cast<int32_t>(left + block < width ? left + block : width);
            uint64_t maskSum = 0, redSum = 0, greenSum = 0, blueSum = 0, count = 0;
            for (int32_t y = static_cast<int32_t>(top); y < rowEnd; ++y) {
                const BYTE* in = frames.imageA.row(y);
                for (int32_t x = static_cast<int32_t>(left); x < columnEnd; ++x) {
                    // Colours are weighted by the mask so that hidden pixels do not tint the
                    // block. A red of 200 at mask 255 beside a red of 90 at mask 0 averages to
                    // 200, and the block's mask is 127.
                    const uint64_t m = MaskAt(frames.maskA, x, y);
                    maskSum += m;
                    blueSum += m * in[3 * x];
                    greenSum += m * in[3 * x + 1];
                    redSum += m * in[3 * x + 2];
                    ++count;
                }
            }
            // A block no pixel of which shows is written black, not left with stale colours.
            BYTE blue = 0, green = 0, red = 0;
            if (maskSum != 0) {
                blue = static_cast<BYTE>(blueSum / maskSum);
                green = static_cast<BYTE>(greenSum / maskSum);
                red = static_cast<BYTE>(redSum / maskSum);
            }
            // The count is at least 1, since both loops start a block only inside the image. The
            // mask is averaged over all pixels of the block, including the hidden ones.
            const auto blockMask = static_cast<BYTE>(maskSum / count);
            for (int32_t y = static_cast<int32_t>(top); y < rowEnd; ++y) {
                BYTE* out = frames.output.row(y);
                for (int32_t x = static_cast<int32_t>(left); x < columnEnd; ++x) {
                    out[3 * x] = blue;
                    out[3 * x + 1] = green;
                    out[3 * x + 2] = red;
                }
                if (frames.masks) {
                    BYTE* mask = frames.outputMask.row(y);
                    for (int32_t x = static_cast<int32_t>(left); x < columnEnd; ++x)
                        mask[x] = blockMask;
                }
            }
        }
    }
}

} // namespace tessary
