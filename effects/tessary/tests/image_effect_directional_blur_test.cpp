// The line blur against a slow reference that walks each pixel's line in plain floor division,
// and the cases its callers rely on.
#include <image/image_effect_directional_blur.h>

#include <test_dibs.h>
#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using tessary::DirectionalBlurDib;

struct Image
{
    int width;
    int height;
    int channels;
    std::vector<uint8_t> bytes; // stored rows, no padding
    uint8_t at(int x, int y, int c) const { return bytes[(size_t(y) * width + x) * channels + c]; }
};

MemoryHandle BlockOfImage(const Image& image)
{
    test_dibs::DibSpec spec;
    spec.width = image.width;
    spec.height = image.height;
    spec.bits = image.channels * 8;
    if (image.channels == 1)
        spec.colours = test_dibs::GreyRamp();
    spec.pixel = [&](int64_t x, int64_t yFromTop) -> uint32_t {
        // DibSpec asks for rows from the top while Image keeps them in stored order, bottom first,
        // so the row is flipped: of 9 rows, top row 0 is y = 8.
        const int y = image.height - 1 - static_cast<int>(yFromTop);
        if (image.channels == 1)
            return image.at(static_cast<int>(x), y, 0);
        return image.at(int(x), y, 0) | image.at(int(x), y, 1) << 8 | image.at(int(x), y, 2) << 16;
    };
    return test_dibs::BlockOf(test_dibs::DibBytes(spec));
}

// Undoes BlockOfImage, dropping the padding at the end of each stored row: 13 pixels of 3 bytes
// fill 39 of a 40-byte stride. The channels argument must match the block's bit depth.
Image ImageOfBlock(MemoryHandle handle, int channels)
{
    std::vector<uint8_t> block = test_dibs::BlockBytes(handle);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(block);
    Image image{header.biWidth, header.biHeight, channels, {}};
    const uint64_t offset = test_dibs::PixelOffsetOf(header);
    const uint64_t stride = test_dibs::StrideOf(header.biWidth, header.biBitCount);
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < image.width * channels; ++i)
            image.bytes.push_back(block[offset + y * stride + i]);
    return image;
}

Image Random(int width, int height, int channels, unsigned seed, int zeroEvery = 0)
{
    std::mt19937 random(seed);
    Image image{width, height, channels, {}};
    for (int i = 0; i < width * height * channels; ++i) {
        uint8_t v = static_cast<uint8_t>(random() % 256);
        // The extra draw happens only when zeros are asked for. With zeroEvery 4 about one value
        // in four becomes 0, which gives a mask hidden samples to skip.
        if (zeroEvery != 0 && random() % zeroEvery == 0)
            v = 0;
        image.bytes.push_back(v);
    }
    return image;
}

// The step as written out: trunc(trunc(cos x 1000) x 256 / 1000) for the folded angle.
void ReferenceStep(int angle, int* dx, int* dy)
{
    // Subtracts 360 and 180 at most once each, so angles far out of range are not folded: 225
    // gives 225, then 45, while 451 gives -1, matches no branch below and leaves the step (0, 0).
    int g = 450 - angle;
    if (g > 360)
        g -= 360;
    if (g > 180)
        g -= 180;
    auto part = [](double degrees, bool sine) {
        const double r = degrees * (3.141592654 / 180);
        // Both truncations count: cos 45 gives 707, and 707 x 256 / 1000 = 180.99 becomes 180,
        // where rounding would give 181.
        return static_cast<int>(static_cast<int>((sine ? std::sin(r) : std::cos(r)) * 1000) * 256 /
                                1000);
    };
    *dx = *dy = 0;
    // The step is in 1/256 pixel, so the two straight directions move exactly one pixel. Past 90
    // the cosine of the mirrored angle is negated: 135 gives (-180, 180).
    if (g == 90) {
        *dy = 256;
    } else if (g == 180) {
        *dx = -256;
    } else if (g >= 0 && g < 90) {
        *dx = part(g, false);
        *dy = part(g, true);
    } else if (g > 90 && g < 180) {
        *dx = -part(180 - g, false);
        *dy = part(180 - g, true);
    }
}

// Division in C++ truncates toward zero; this rounds down for a positive b, so -1 / 256 gives -1
// and not 0.
long FloorDiv(long a, long b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Each pixel's samples visited one by one; mask 0 samples skipped, a walk ending outside.
void Reference(const Image& in, const Image* mask, int length, int angle, int maskMode, Image* out,
               Image* outMask)
{
    int dx, dy;
    ReferenceStep(angle, &dx, &dy);
    // An odd length gives the extra sample to the forward side: 7 is 3 back and 4 forward, 1 is
    // forward only. Zero or less leaves no samples but the pixel itself.
    const int back = length > 0 ? length / 2 : 0, forward = length > 0 ? length - back : 0;
    *out = in;
    if (mask)
        *outMask = *mask;
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            // The positions are found once per pixel and shared by every channel and by the mask,
            // so all of them work from the same line.
            std::vector<std::pair<int, int>> line;
            for (int sign : {-1, 1}) {
                for (int k = 1; k <= (sign < 0 ? back : forward); ++k) {
                    // Each position is computed from the pixel itself, in 1/256 pixel, not added
                    // up from rounded cells. From x = 2 with dx 180, the third forward sample is
                    // 512 + 540 = 1052, column 4.
                    const long sx = 256L * x + sign * k * dx, sy = 256L * y + sign * k * dy;
                    const long cx = FloorDiv(sx, 256), cy = FloorDiv(sy, 256);
                    // The border ends this side's walk only; the other side is still walked.
                    if (sx < 0 || sy < 0 || cx >= in.width || cy >= in.height)
                        break;
                    line.push_back({int(cx), int(cy)});
                }
            }
            for (int c = 0; c < in.channels; ++c) {
                long sum = 0, count = 0;
                // A hidden pixel stays out of its own average but can still take colour from
                // visible samples on its line.
                if (!mask || mask->at(x, y, 0) != 0) {
                    sum += in.at(x, y, c);
                    ++count;
                }
                for (auto [cx, cy] : line) {
                    // Skips the sample but goes on: visible pixels beyond a hidden one still
                    // count.
                    if (mask && mask->at(cx, cy, 0) == 0)
                        continue;
                    sum += in.at(cx, cy, c);
                    ++count;
                }
                // With no visible sample at all the pixel keeps its source value from the copy
                // made at the start, which also avoids a division by zero.
                if (count > 0)
                    out->bytes[(size_t(y) * in.width + x) * in.channels + c] = uint8_t(sum / count);
            }
            if (mask && maskMode == 0) {
                // The mask's own zeros count here, and the centre starts the count, so the divisor
                // is at least 1.
                long sum = mask->at(x, y, 0), count = 1;
                for (auto [cx, cy] : line) {
                    sum += mask->at(cx, cy, 0);
                    ++count;
                }
                outMask->bytes[size_t(y) * in.width + x] = uint8_t(sum / count);
            }
        }
    }
}

class TessaryDirectionalBlur : public testing::Test
{
  protected:
    void SetUp() override { test_dibs::EnsurePalisk(); }
};

TEST_F(TessaryDirectionalBlur, MatchesTheSlowReference)
{
    const int angles[] = {0, 90, 45, 225, 30, -135, 120, 359, 449, -90, 500};
    // Length 40 asks for 20 samples each way, more than the 13 x 9 image has room for, so walks
    // that move end at the border.
    const int lengths[] = {0, 1, 2, 7, 10, 40};
    for (int channels : {3, 1}) {
        const Image in = Random(13, 9, channels, 11u + channels);
        const Image mask = Random(13, 9, 1, 5u, 4);
        MemoryHandle image = BlockOfImage(in), maskBlock = BlockOfImage(mask);
        for (int angle : angles) {
            for (int length : lengths) {
                // 0 blurs without a mask, 1 blurs image and mask, and 2 passes the mask in mode 1,
                // where it comes back unblurred.
                for (int withMask = 0; withMask < 3; ++withMask) {
                    SCOPED_TRACE(testing::Message()
                                 << "channels " << channels << " angle " << angle << " length "
                                 << length << " mask " << withMask);
                    const int maskMode = withMask == 2 ? 1 : 0;
                    Image expected, expectedMask;
                    Reference(in, withMask ? &mask : nullptr, length, angle, maskMode, &expected,
                              &expectedMask);
                    MemoryHandle result = nullptr, resultMask = nullptr;
                    ASSERT_EQ(DirectionalBlurDib(nullptr, image, withMask ? maskBlock : nullptr,
                                                 &result, &resultMask, maskMode,
                                                 static_cast<int16_t>(length), angle),
                              VE_SUCCESS);
                    EXPECT_EQ(ImageOfBlock(result, channels).bytes, expected.bytes);
                    EXPECT_TRUE(test_dibs::IsUnlocked(result));
                    if (withMask) {
                        EXPECT_EQ(ImageOfBlock(resultMask, 1).bytes, expectedMask.bytes);
                        test_dibs::FreeBlock(resultMask);
                    } else {
                        EXPECT_EQ(resultMask, nullptr);
                    }
                    test_dibs::FreeBlock(result);
                }
            }
        }
        test_dibs::FreeBlock(image);
        test_dibs::FreeBlock(maskBlock);
    }
}

TEST_F(TessaryDirectionalBlur, StepsFollowTheFoldedAngle)
{
    const struct
    {
        int angle;
        int dx;
        int dy;
    } cases[] = {{0, 0, 256},    {90, -256, 0},    {45, 180, 180}, {225, 180, 180},
                 {-90, -256, 0}, {135, -180, 180}, {451, 0, 0}};
    for (const auto& c : cases) {
        tessary::BlurStep step = tessary::DirectionalBlurStep(c.angle);
        EXPECT_EQ(step.dx, c.dx) << c.angle;
        EXPECT_EQ(step.dy, c.dy) << c.angle;
    }
}

TEST_F(TessaryDirectionalBlur, HorizontalBlurAveragesARampAndStopsAtTheBorder)
{
    Image ramp{6, 1, 1, {0, 10, 20, 30, 40, 50}};
    MemoryHandle image = BlockOfImage(ramp);
    MemoryHandle result = nullptr;
    // Length 2 at angle 90: one sample each way; backward lies to the right (dx = -256).
    ASSERT_EQ(DirectionalBlurDib(nullptr, image, nullptr, &result, nullptr, 1, 2, 90), VE_SUCCESS);
    // Column 0 has no forward sample: (0 + 10) / 2; column 5 no backward one: (50 + 40) / 2.
    EXPECT_EQ(ImageOfBlock(result, 1).bytes, (std::vector<uint8_t>{5, 10, 20, 30, 40, 45}));
    test_dibs::FreeBlock(result);
    // Length 3: one backward (right), two forward (left).
    ASSERT_EQ(DirectionalBlurDib(nullptr, image, nullptr, &result, nullptr, 1, 3, 90), VE_SUCCESS);
    // Column 3 has all four values: (30 + 40 + 20 + 10) / 4 = 25. Column 0 has just its right
    // neighbour: (0 + 10) / 2 = 5.
    EXPECT_EQ(ImageOfBlock(result, 1).bytes, (std::vector<uint8_t>{5, 10, 15, 25, 35, 40}));
    test_dibs::FreeBlock(result);
    test_dibs::FreeBlock(image);
}

// If a hidden sample ended the walk, column 0 would average 0 and 10 to 5 and never reach the 30.
TEST_F(TessaryDirectionalBlur, MaskedSamplesAreSkippedAndTheWalkGoesOn)
{
    Image ramp{5, 1, 1, {0, 10, 20, 30, 40}};
    Image mask{5, 1, 1, {255, 255, 0, 255, 0}};
    MemoryHandle image = BlockOfImage(ramp), maskBlock = BlockOfImage(mask);
    MemoryHandle result = nullptr, resultMask = nullptr;
    // Length 6 at angle 90: 3 right, 3 left of each pixel.
    ASSERT_EQ(DirectionalBlurDib(nullptr, image, maskBlock, &result, &resultMask, 0, 6, 90),
              VE_SUCCESS);
    // Column 0: itself, 10 and 30 (20 skipped): 40 / 3. Column 2 is masked out itself: 0, 10,
    // 30. Column 4: itself out, then 30 and 10 to its left (20 skipped) -> 40 / 2.
    EXPECT_EQ(ImageOfBlock(result, 1).bytes, (std::vector<uint8_t>{13, 13, 13, 13, 20}));
    // The mask itself blurred: every sample counts. Column 0: (255 + 255 + 0 + 255) / 4.
    EXPECT_EQ(ImageOfBlock(resultMask, 1).bytes[0], 191);
    test_dibs::FreeBlock(result);
    test_dibs::FreeBlock(resultMask);
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(maskBlock);
}

struct Reports : StatusControlBlock
{
    std::vector<std::pair<int, int>> calls;
    // Number of calls to let pass before asking to stop; negative means never.
    int stopAt = -1;
};

// Gets the control block back and casts it to the Reports it belongs to, so it may only be set on
// Reports objects. The call is recorded before the answer is chosen; 1 asks for a stop.
int Report(StatusControlBlock* block)
{
    auto* reports = static_cast<Reports*>(block);
    reports->calls.push_back({block->m_nPosition, block->m_nTotal});
    return reports->stopAt >= 0 && int(reports->calls.size()) > reports->stopAt ? 1 : 0;
}

TEST_F(TessaryDirectionalBlur, ReportsEachRowAndStopsWhenAsked)
{
    const Image in = Random(4, 3, 3, 2);
    const Image mask = Random(4, 3, 1, 3);
    MemoryHandle image = BlockOfImage(in), maskBlock = BlockOfImage(mask);
    // Taken with the two source blocks alive, so it is also the count expected after the cancelled
    // call.
    const int live = test_dibs::LiveBlocks();
    Reports reports;
    reports.m_pfnProgress = Report;
    MemoryHandle result = nullptr, resultMask = nullptr;
    ASSERT_EQ(DirectionalBlurDib(&reports, image, maskBlock, &result, &resultMask, 0, 3, 45),
              VE_SUCCESS);
    // After an opening report of 0 out of 100, the total is 6: three rows for the image and three
    // for the mask.
    const std::vector<std::pair<int, int>> expected = {{0, 100}, {0, 6}, {1, 6}, {2, 6},
                                                       {3, 6},   {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(reports.calls, expected);
    test_dibs::FreeBlock(result);
    test_dibs::FreeBlock(resultMask);

    // Stopped at the first row: 100, nothing stored, nothing left behind.
    Reports stopping;
    stopping.m_pfnProgress = Report;
    // The opening report passes, and the second call, row 0 of 6, answers 1.
    stopping.stopAt = 1;
    result = resultMask = nullptr;
    EXPECT_EQ(DirectionalBlurDib(&stopping, image, maskBlock, &result, &resultMask, 0, 3, 45),
              VE_CANCELLED);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(resultMask, nullptr);
    EXPECT_EQ(test_dibs::LiveBlocks(), live);
    EXPECT_TRUE(test_dibs::IsUnlocked(image));
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(maskBlock);
}

TEST_F(TessaryDirectionalBlur, RefusesWhatItCannotBlur)
{
    const Image in = Random(4, 3, 3, 2);
    MemoryHandle image = BlockOfImage(in);
    // One column narrower than the 4 x 3 image, though its depth suits a mask, so the size alone
    // is wrong.
    MemoryHandle wrongMask = BlockOfImage(Random(3, 3, 1, 1));
    MemoryHandle result = nullptr, resultMask = nullptr;
    EXPECT_EQ(DirectionalBlurDib(nullptr, nullptr, nullptr, &result, nullptr, 1, 3, 0),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(DirectionalBlurDib(nullptr, image, nullptr, nullptr, nullptr, 1, 3, 0),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(DirectionalBlurDib(nullptr, image, wrongMask, &result, &resultMask, 1, 3, 0),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(wrongMask);
}

} // namespace
