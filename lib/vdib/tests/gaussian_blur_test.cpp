// Gaussian blur: the kernel builder by hand and over a sweep, the blur against a slow clamped
// reference, its invariants (uniform images, untouched outside, the 1 x 1 rectangle), the
// rectangle's clipping, the lane path against the plain one, and the refusals.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/gaussian_blur.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

// The rectangle covers left to right - 1 and top to bottom - 1. A right or bottom of 0 stands for
// the image's own edge, so the default value selects the whole picture, and {2, 0, 0, 4} on a
// 17-pixel-wide image means columns 2 to 16 of the first four rows.
struct Rectangle
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

// Calls the form with a status argument and passes null for it. With mmx at 0 the plain path runs
// and with 1 the lane path is asked for, which is how the comparison of the two paths is made. A
// refusal comes back in the outcome's code, so tests assert the code before they look at the
// bytes.
Outcome Blur(const std::vector<uint8_t>& input, double sigma, Rectangle area = {}, BOOL mmx = 0)
{
    return RunOn(input, [=](MemoryHandle image, MemoryHandle* result) {
        return GaussianBlurDib(nullptr, image, result, area.left, area.top, area.right, area.bottom,
                               sigma, mmx);
    });
}

std::vector<uint8_t> Image(int width, int height, int bits, uint32_t salt,
                           std::vector<RGBQUAD> colours = GreyRamp())
{
    return NoiseDib(width, height, bits, salt, std::move(colours));
}

// The value is the raw pixel: a grey level for 8 bits, three packed channels for 24 bits, with
// channel 0 in the low byte. The grey ramp is set for 8 bits alone, since 24-bit pixels need no
// table.
std::vector<uint8_t> Uniform(int width, int height, int bits, uint32_t value)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = static_cast<uint16_t>(bits);
    if (bits == 8)
        spec.colours = GreyRamp();
    spec.pixel = [value](int64_t, int64_t) { return value; };
    return DibBytes(spec);
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. A refused deviation
// therefore marks the test as failed but still returns whatever the kernel holds.
std::vector<int32_t> Weights(double sigma, int32_t* shift = nullptr)
{
    GaussianKernel kernel;
    EXPECT_TRUE(BuildGaussianKernel(sigma, &kernel)) << sigma;
    if (shift != nullptr)
        *shift = kernel.shift;
    return kernel.weights;
}

// The blur written out: every sample position clamped into the rectangle, a vertical pass into
// bytes, then a horizontal one, each sum shifted down. Pixel values by display position.
std::vector<uint8_t> ReferenceBlur(const std::vector<uint8_t>& input, double sigma, Rectangle area)
{
    // The reference takes its weights from the same builder as the blur. It thus checks the
    // clamping, the order of the passes and the rounding, but not the weights themselves; a wrong
    // kernel would go unnoticed here and has to be caught by the kernel tests.
    GaussianKernel kernel;
    EXPECT_TRUE(BuildGaussianKernel(sigma, &kernel));
    BITMAPINFOHEADER header = HeaderOf(input);
    const int64_t w = header.biWidth;
    const int64_t h = header.biHeight;
    const int channels = header.biBitCount / 8;
    // Clips as the blur is expected to: negative starts rise to 0, a right or bottom of 0 becomes
    // the image's edge, and larger ends fall to it. On a 12 x 9 image {3, -2, 0, 0} becomes {3, 0,
    // 12, 9}. Callers must pass a rectangle that is not empty after this, because std::clamp below
    // needs y1 - 1 >= y0 and x1 - 1 >= x0.
    const int64_t x0 = std::max<int64_t>(area.left, 0);
    const int64_t y0 = std::max<int64_t>(area.top, 0);
    const int64_t x1 = std::min<int64_t>(area.right == 0 ? w : area.right, w);
    const int64_t y1 = std::min<int64_t>(area.bottom == 0 ? h : area.bottom, h);
    const int64_t r = kernel.radius;
    auto channel = [&](uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xFF; };

    // Starting from a copy keeps the header, the table, the padding and the pixels outside the
    // rectangle. The sums below read from the input and never from this copy, or rows already
    // blurred would feed into the rows after them.
    std::vector<uint8_t> out = input;
    // Holds the vertical pass for one row of the rectangle, with the channels interleaved. It is
    // indexed from x0, so the horizontal pass has nothing from outside the rectangle to read.
    std::vector<uint32_t> column(static_cast<size_t>(x1 - x0) * channels);
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            for (int c = 0; c < channels; ++c) {
                uint64_t sum = 0;
                for (int64_t t = -r; t <= r; ++t) {
                    // Clamps to the rectangle and not to the image: with y0 = 2, y1 = 8, y = 3 and
                    // t = -2, row 1 exists in the image but row 2 is taken again. Pixels outside
                    // the rectangle so never influence the ones inside.
                    int64_t yy = std::clamp(y + t, y0, y1 - 1);
                    sum += static_cast<uint64_t>(kernel.weights[r + t]) *
                           channel(PixelAt(input, x, yy), c);
                }
                // The fraction is dropped here, before the horizontal pass. Keeping it, rounding,
                // or swapping the two passes could change a result by a level, and the tests
                // compare exact values. The weights add up to 1 << shift, so a sum of samples up
                // to 255 shifts down to 255 at most and needs no clamp.
                column[(x - x0) * channels + c] = static_cast<uint32_t>(sum >> kernel.shift);
            }
        }
        for (int64_t x = x0; x < x1; ++x) {
            uint32_t pixel = 0;
            for (int c = 0; c < channels; ++c) {
                uint64_t sum = 0;
                for (int64_t t = -r; t <= r; ++t) {
                    int64_t xx = std::clamp(x + t, x0, x1 - 1);
                    sum += static_cast<uint64_t>(kernel.weights[r + t]) *
                           column[(xx - x0) * channels + c];
                }
                pixel |= static_cast<uint32_t>(sum >> kernel.shift) << (8 * c);
            }
            SetPixel(out, x, y, pixel);
        }
    }
    return out;
}

// Compares the stored pixel values, that is, the indices of an 8-bit image; tables, padding and
// other header fields are left out. The sizes are asserted first so that both images can be read
// at the same positions. A failed ASSERT returns from this helper alone, and the calling test goes
// on.
void ExpectSamePixels(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    BITMAPINFOHEADER a = HeaderOf(actual);
    BITMAPINFOHEADER e = HeaderOf(expected);
    ASSERT_EQ(a.biWidth, e.biWidth);
    ASSERT_EQ(a.biHeight, e.biHeight);
    ASSERT_EQ(a.biBitCount, e.biBitCount);
    for (int64_t y = 0; y < e.biHeight; ++y) {
        for (int64_t x = 0; x < e.biWidth; ++x)
            ASSERT_EQ(PixelAt(actual, x, y), PixelAt(expected, x, y)) << x << ", " << y;
    }
}

class GaussianBlurTest : public VdibTest
{
};

// --- the kernel --------------------------------------------------------------------------------

TEST_F(GaussianBlurTest, KernelsWorkedByHand)
{
    struct Case
    {
        double sigma;
        std::vector<int32_t> weights;
        int32_t shift;
    };
    // Scaled weights are rounded to the nearest integer. For sigma 1, 38 * 256 / 155 = 62.8 gives
    // 63 and 8 * 256 / 155 = 13.2 gives 13; 13 + 63 + 104 + 63 + 13 is 256, or 1 << 8, hence the
    // shift of 8. For sigma 2, 55 scales to 91 and becomes 92 with its share of the missing 2.
    const Case cases[] = {
        // R0 = 3, raw 63 38 8 0 (sum 155, R = 2), scaled by 256 / 155.
        {1.0, {13, 63, 104, 63, 13}, 8},
        // R0 = 2, raw 63 8 0 (sum 79, R = 1), scaled by 128 / 79.
        {0.5, {13, 102, 13}, 7},
        // R0 = 6, raw 63 55 38 20 8 2 0 (sum 309, R = 5), scaled by 512 / 309 to a sum of 510;
        // the remaining 2 go to the innermost pair.
        {2.0, {3, 13, 33, 63, 92, 104, 92, 63, 33, 13, 3}, 9},
        // R0 = 1 and k[1] = trunc(63 exp(-50)) = 0: the centre alone, 63 scaled to 64.
        {0.1, {64}, 6},
    };
    for (const Case& c : cases) {
        int32_t shift = -1;
        EXPECT_EQ(Weights(c.sigma, &shift), c.weights) << c.sigma;
        EXPECT_EQ(shift, c.shift) << c.sigma;
    }
}

TEST_F(GaussianBlurTest, KernelsAddUpToAPowerOfTwoForEveryDeviation)
{
    std::vector<double> sigmas;
    // Steps of 7 percent give 105 deviations from 0.05 up to just below 60, dense where a small
    // change of sigma adds a tap or moves the sum to the next power of two. The few large values
    // after it reach up to the cap.
    for (double sigma = 0.05; sigma < 60; sigma *= 1.07)
        sigmas.push_back(sigma);
    for (double sigma : {100.0, 333.3, 1000.0, 12345.0, kLargestGaussianSigma})
        sigmas.push_back(sigma);
    for (double sigma : sigmas) {
        SCOPED_TRACE(sigma);
        GaussianKernel kernel;
        ASSERT_TRUE(BuildGaussianKernel(sigma, &kernel));
        // An odd count with the centre at index radius is what the blur's indexing by radius + t
        // rests on. The loop then checks that the taps mirror each other and that none is zero, so
        // that the radius counts no tap without effect.
        ASSERT_EQ(kernel.weights.size(), static_cast<size_t>(2 * kernel.radius + 1));
        int64_t sum = 0;
        for (size_t i = 0; i < kernel.weights.size(); ++i) {
            ASSERT_GT(kernel.weights[i], 0) << "tap " << i;
            ASSERT_EQ(kernel.weights[i], kernel.weights[kernel.weights.size() - 1 - i]);
            sum += kernel.weights[i];
        }
        ASSERT_GE(kernel.shift, 0);
        // With a shift of 24 the largest sum is 255 * 2^24 = 4278190080, which still fits an
        // unsigned 32-bit accumulator. A shift of 25 would overflow it on bright images.
        ASSERT_LE(kernel.shift, 24) << "the accumulators' margin is gone";
        EXPECT_EQ(sum, int64_t{1} << kernel.shift);
        // The radius follows the deviation: taps are dropped below 1/63 of the centre.
        EXPECT_LE(kernel.radius, static_cast<int32_t>(std::ceil(2.88 * sigma)));
    }
}

TEST_F(GaussianBlurTest, DeviationsAboveTheCapAreTakenAtTheCap)
{
    GaussianKernel capped;
    ASSERT_TRUE(BuildGaussianKernel(kLargestGaussianSigma, &capped));
    for (double sigma :
         {kLargestGaussianSigma * 2, 1e300, std::numeric_limits<double>::infinity()}) {
        // The radius and the weights must equal the capped ones exactly, infinity included, so no
        // arithmetic on the raw deviation may reach the kernel.
        GaussianKernel kernel;
        ASSERT_TRUE(BuildGaussianKernel(sigma, &kernel)) << sigma;
        EXPECT_EQ(kernel.radius, capped.radius) << sigma;
        EXPECT_EQ(kernel.weights, capped.weights) << sigma;
    }
    // Small, since the reference walks every tap of the largest kernel for every sample.
    std::vector<uint8_t> input = Image(4, 3, 24, 3);
    // Repeats the comparison through the blur itself. The kernel is far larger than the 4 x 3
    // image here, so nearly all taps land on repeated edge pixels.
    Outcome huge = Blur(input, 1e300);
    Outcome cap = Blur(input, kLargestGaussianSigma);
    ASSERT_EQ(huge.code, VE_SUCCESS);
    EXPECT_EQ(huge.bytes, cap.bytes);
    ExpectSamePixels(cap.bytes, ReferenceBlur(input, kLargestGaussianSigma, {}));
}

TEST_F(GaussianBlurTest, DeviationsThatAreNotPositiveHaveNoKernel)
{
    // NaN is listed because it fails every ordered comparison: a check written as sigma <= 0 would
    // let it through, while one that demands sigma > 0 refuses it. Negative zero compares equal to
    // zero and is refused as well.
    GaussianKernel kernel;
    for (double sigma : {0.0, -0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                         -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(BuildGaussianKernel(sigma, &kernel)) << sigma;
}

// --- the blur ----------------------------------------------------------------------------------

TEST_F(GaussianBlurTest, BlursMatchTheClampedReference)
{
    struct Shape
    {
        int width;
        int height;
        Rectangle area;
    };
    // The images of one row or one column clamp every tap of one direction. The rectangles cover
    // an interior part, a single row, the last column alone, and a right edge of 0 that stands for
    // 17 beside a bottom edge that is given.
    const Shape shapes[] = {
        {13, 9, {}},
        {1, 1, {}},
        {1, 12, {}},
        {12, 1, {}},
        {17, 11, {3, 2, 9, 8}},
        {17, 11, {0, 5, 17, 6}},
        {17, 11, {16, 0, 17, 11}},
        {17, 11, {2, 0, 0, 4}},
    };
    for (int bits : {8, 24}) {
        for (const Shape& shape : shapes) {
            std::vector<uint8_t> input = Image(shape.width, shape.height, bits, 5);
            for (double sigma : {0.3, 1.0, 2.0, 3.7, 9.0}) {
                SCOPED_TRACE(testing::Message()
                             << bits << "-bit " << shape.width << " x " << shape.height << " ["
                             << shape.area.left << ", " << shape.area.top << ", "
                             << shape.area.right << ", " << shape.area.bottom << "] sigma "
                             << sigma);
                Outcome outcome = Blur(input, sigma, shape.area);
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                ExpectSamePixels(outcome.bytes, ReferenceBlur(input, sigma, shape.area));
            }
        }
    }
}

TEST_F(GaussianBlurTest, UniformImagesStayUniform)
{
    for (int bits : {8, 24}) {
        for (uint32_t value : {0u, 1u, 77u, 255u}) {
            // The shifts bind before the ors. The channels differ so that a mix-up between them
            // shows: 77 gives 77, 178 and 38 in channels 0, 1 and 2.
            uint32_t pixel = bits == 24 ? value | (255 - value) << 8 | (value / 2) << 16 : value;
            std::vector<uint8_t> input = Uniform(23, 14, bits, pixel);
            // A uniform image survives only because the weights add up to exactly 1 << shift. With
            // a sum of 510 and a shift of 9, a level of 255 would come back as 130050 >> 9 = 254
            // and a level of 1 as 0.
            for (double sigma : {0.2, 1.0, 2.0, 10.0, 37.0, 1000.0}) {
                SCOPED_TRACE(testing::Message() << bits << "-bit " << value << " sigma " << sigma);
                Outcome outcome = Blur(input, sigma);
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                ExpectSamePixels(outcome.bytes, input);
            }
        }
    }
}

// Every tap of a 1 x 1 rectangle falls on its edge: the pixel comes back as it was.
TEST_F(GaussianBlurTest, AOneByOneRectangleReturnsItsPixel)
{
    for (int bits : {8, 24}) {
        std::vector<uint8_t> input = Image(9, 7, bits, 8);
        // The first pixel, one inside and the last one. The whole picture is compared, so this
        // also shows that no neighbour of the rectangle was written.
        for (Rectangle area :
             {Rectangle{0, 0, 1, 1}, Rectangle{4, 3, 5, 4}, Rectangle{8, 6, 9, 7}}) {
            for (double sigma : {0.5, 4.0, 50.0}) {
                Outcome outcome = Blur(input, sigma, area);
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                ExpectSamePixels(outcome.bytes, input);
            }
        }
    }
}

TEST_F(GaussianBlurTest, PixelsOutsideTheRectangleStayIdentical)
{
    for (int bits : {8, 24}) {
        std::vector<uint8_t> input = Image(15, 10, bits, 9);
        const Rectangle area = {4, 2, 11, 7};
        Outcome outcome = Blur(input, 3.0, area);
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        // Counts the changed pixels inside the rectangle, since a blur that did nothing would pass
        // the check of the outside pixels.
        int changed = 0;
        for (int64_t y = 0; y < 10; ++y) {
            for (int64_t x = 0; x < 15; ++x) {
                bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                if (!inside)
                    ASSERT_EQ(PixelAt(outcome.bytes, x, y), PixelAt(input, x, y)) << x << ", " << y;
                else
                    changed += PixelAt(outcome.bytes, x, y) != PixelAt(input, x, y);
            }
        }
        EXPECT_GT(changed, 0) << "the rectangle was not blurred";
        // Outside pixels are copied row by row, padding and all.
        EXPECT_EQ(PixelBytes(outcome.bytes), PixelBytes(ReferenceBlur(input, 3.0, area)));
    }
}

TEST_F(GaussianBlurTest, RectanglesAreClippedToTheImage)
{
    std::vector<uint8_t> input = Image(12, 9, 24, 10);
    struct Clip
    {
        Rectangle asked;
        Rectangle clipped;
    };
    // Each rectangle must give the same bytes as its clipped form. In the last one, zeros at the
    // right and bottom mean the image's edges although left and top are not zero. Zero alone has
    // that meaning: a right edge of -3 is refused further down.
    const Clip clips[] = {
        {{-5, -3, 6, 4}, {0, 0, 6, 4}},
        {{7, 5, 40, 90}, {7, 5, 12, 9}},
        {{-100, -100, 100, 100}, {0, 0, 12, 9}},
        {{3, -2, 0, 0}, {3, 0, 12, 9}},
    };
    for (const Clip& clip : clips) {
        Outcome asked = Blur(input, 2.0, clip.asked);
        Outcome clipped = Blur(input, 2.0, clip.clipped);
        ASSERT_EQ(asked.code, VE_SUCCESS);
        ASSERT_EQ(clipped.code, VE_SUCCESS);
        EXPECT_EQ(asked.bytes, clipped.bytes);
    }
    // Rectangles with nothing inside the image, or nothing at all.
    for (Rectangle area : {Rectangle{12, 0, 20, 9}, Rectangle{0, 9, 12, 30},
                           Rectangle{-10, -10, -2, -1}, Rectangle{0, 0, -3, 0},
                           Rectangle{5, 0, 5, 0}, Rectangle{6, 0, 4, 0}, Rectangle{0, 7, 0, 2}})
        EXPECT_EQ(Blur(input, 2.0, area).code, VE_INVALID_PARAMETER)
            << area.left << ", " << area.top << ", " << area.right << ", " << area.bottom;
}

// The lane path must give the plain path's pictures, in 16-bit lanes and in 32-bit ones, the
// highest samples included.
TEST_F(GaussianBlurTest, TheLanePathGivesThePlainPathsPictures)
{
    int taken = 0;
    for (double sigma : {0.1, 0.3, 0.5, 0.8, 1.0, 1.2, 1.5, 2.0, 6.0, 10.0, 33.0, 1000.0}) {
        GaussianKernel kernel;
        ASSERT_TRUE(BuildGaussianKernel(sigma, &kernel));
        // Adds 1 for each kernel that fits the 16-bit lanes. Without this count the test could
        // pass with every kernel sent to the wider lanes.
        taken += GaussianKernelFitsLanes(kernel);
        for (auto [width, height] :
             {std::pair{1, 1}, std::pair{2, 9}, std::pair{31, 17}, std::pair{64, 3}}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << " sigma " << sigma);
            for (const std::vector<uint8_t>& input :
                 {Image(width, height, 24, 12), Uniform(width, height, 24, 0xFFFFFF)}) {
                // The second rectangle is the left half, rounded up so that a width of 1 still
                // leaves one column. For a width of 31 it ends after 16 pixels, in the middle of
                // the row, where a lane loop that writes too far would change pixels outside.
                for (Rectangle area : {Rectangle{}, Rectangle{0, 0, (width + 1) / 2, height}}) {
                    Outcome plain = Blur(input, sigma, area, 0);
                    Outcome lanes = Blur(input, sigma, area, 1);
                    ASSERT_EQ(plain.code, VE_SUCCESS);
                    ASSERT_EQ(lanes.code, VE_SUCCESS);
                    ASSERT_EQ(lanes.bytes, plain.bytes);
                }
            }
        }
    }
    EXPECT_GE(taken, 5) << "the 16-bit lanes were hardly exercised";
    // A kernel that adds up to 256 reaches 256 * 255 = 65280 at most, which fits 16 bits; this one
    // reaches 512 * 255 = 130560.
    GaussianKernel wide;
    ASSERT_TRUE(BuildGaussianKernel(2.0, &wide));
    EXPECT_FALSE(GaussianKernelFitsLanes(wide)) << "a sum of 512 times 255 needs 17 bits";
}

TEST_F(GaussianBlurTest, EightBitImagesComeBackGreyWithARamp)
{
    // The source has a noise palette, so a result that kept the source's table would fail the ramp
    // check below.
    std::vector<uint8_t> input = Image(10, 6, 8, 13, NoisePalette(256, 3));
    Outcome outcome = Blur(input, 1.5);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biClrUsed, 256u);
    EXPECT_EQ(header.biClrImportant, 256u);
    // Ten one-byte pixels are padded to a row of 12 bytes, as DIB rows end on a multiple of four.
    EXPECT_EQ(header.biSizeImage, 12u * 6);
    EXPECT_EQ(outcome.bytes.size(), 40u + 1024 + 12 * 6);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(outcome.bytes[40 + 4 * i + c], i);
        ASSERT_EQ(outcome.bytes[40 + 4 * i + 3], 0);
    }
    // The indices were blurred as grey levels.
    ExpectSamePixels(outcome.bytes, ReferenceBlur(input, 1.5, {}));

    // A short table: the rows start after it in the source and after the ramp in the result.
    std::vector<uint8_t> shortTable = Image(5, 4, 8, 14, NoisePalette(16, 4));
    // The rectangle leaves a border, so the unblurred pixels too must be found at the source's
    // offset and written at the result's, which is 40 + 1024 = 1064.
    Outcome fromShort = Blur(shortTable, 1.0, {1, 1, 4, 3});
    ASSERT_EQ(fromShort.code, VE_SUCCESS);
    EXPECT_EQ(fromShort.bytes.size(), 40u + 1024 + 8 * 4);
    ExpectSamePixels(fromShort.bytes, ReferenceBlur(shortTable, 1.0, {1, 1, 4, 3}));
}

TEST_F(GaussianBlurTest, RefusalsLeaveTheImageUnlockedAndNothingBehind)
{
    struct Refusal
    {
        std::string name;
        std::vector<uint8_t> image;
        double sigma;
        VeloqErrorCode code;
    };
    auto depth = [](int bits) {
        DibSpec spec;
        spec.width = 5;
        spec.height = 4;
        spec.bits = static_cast<uint16_t>(bits);
        if (bits <= 8)
            spec.colours = NoisePalette(size_t{1} << bits, 1);
        return DibBytes(spec);
    };
    std::vector<uint8_t> compressed = Image(5, 4, 8, 1);
    SetHeader(compressed, [](BITMAPINFOHEADER& h) { h.biCompression = 1; });
    std::vector<uint8_t> cut = Image(5, 4, 24, 1);
    // Takes away the last byte of the last row, so the header promises more pixel data than the
    // block holds.
    cut.pop_back();
    // Bad deviations and blocks that are too short give VE_INVALID_PARAMETER, while a compressed
    // image or a depth other than 8 or 24 gives VE_NOT_BMP. The 39 bytes are one short of a
    // BITMAPINFOHEADER.
    const std::vector<Refusal> refusals = {
        {"sigma 0", Image(5, 4, 24, 1), 0.0, VE_INVALID_PARAMETER},
        {"sigma -2", Image(5, 4, 8, 1), -2.0, VE_INVALID_PARAMETER},
        {"sigma NaN", Image(5, 4, 8, 1), std::numeric_limits<double>::quiet_NaN(),
         VE_INVALID_PARAMETER},
        {"rows cut short", cut, 1.0, VE_INVALID_PARAMETER},
        {"shorter than a header", std::vector<uint8_t>(39, 0), 1.0, VE_INVALID_PARAMETER},
        {"compressed", compressed, 1.0, VE_NOT_BMP},
        {"1-bit", depth(1), 1.0, VE_NOT_BMP},
        {"4-bit", depth(4), 1.0, VE_NOT_BMP},
        {"16-bit", depth(16), 1.0, VE_NOT_BMP},
        {"32-bit", depth(32), 1.0, VE_NOT_BMP},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        MemoryHandle image = BlockOf(refusal.image);
        // Starts from a value that is not null, so the check below proves that a refusal clears
        // the caller's handle and does not merely leave it alone.
        MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
        EXPECT_EQ(GaussianBlurDib(nullptr, image, &result, 0, 0, 0, 0, refusal.sigma, 0),
                  refusal.code);
        EXPECT_EQ(result, nullptr);
        // After a refusal the source still belongs to the caller, unlocked and unchanged, and is
        // freed here. The checks are EXPECTs so that a failure does not skip the release.
        EXPECT_TRUE(IsUnlocked(image)) << "the image was left locked";
        EXPECT_EQ(BlockBytes(image), refusal.image);
        FreeBlock(image);
    }
}

const FrameCases kGaussianBlurFrameCases([] {
    auto image = [](int bits) { return [bits] { return BlockOf(Image(7, 6, bits, 2)); }; };
    // Captures by value, because the returned callable outlives the rectangle and the numbers
    // passed in.
    auto blur = [](Rectangle area, double sigma, BOOL mmx) {
        return [=](StatusControlBlock* status, MemoryHandle source, MemoryHandle* result) {
            return GaussianBlurDib(status, source, result, area.left, area.top, area.right,
                                   area.bottom, sigma, mmx);
        };
    };
    // Units are the rectangle's rows, reported after each one; there is no end report.
    auto frame =
        [](std::string name, std::function<MemoryHandle()> make,
           std::function<VeloqErrorCode(StatusControlBlock*, MemoryHandle, MemoryHandle*)> run,
           int32_t units) {
            FrameCase c{std::move(name), std::move(make), std::move(run), units};
            c.reportsAfter = true;
            c.endReport = false;
            return c;
        };
    // The unit counts follow the rectangle: six rows for the whole 7 x 6 image, and 5 - 2 = 3 for
    // the rectangle from row 2 to row 5. The lane case uses sigma 0.5, whose weights add up to 128
    // and so stay within 16 bits.
    return std::vector<FrameCase>{
        frame("GaussianBlurDib24", image(24), blur({}, 2.0, 0), 6),
        frame("GaussianBlurDib24Lanes", image(24), blur({}, 0.5, 1), 6),
        frame("GaussianBlurDib8Rectangle", image(8), blur({1, 2, 5, 5}, 1.0, 0), 3),
    };
});

} // namespace

TEST_F(GaussianBlurTest, TheEffectsFormBlursTheWholeImage)
{
    const std::vector<uint8_t> input = Image(9, 6, 24, 5);
    for (BOOL mmx : {FALSE, TRUE}) {
        // This overload takes neither a status block nor a rectangle. It must match the full form
        // with a null status and an all-zero rectangle, byte for byte and for both values of mmx.
        Outcome whole = RunOn(input, [=](MemoryHandle image, MemoryHandle* result) {
            return GaussianBlurDib(image, result, 1.0, mmx);
        });
        ASSERT_EQ(whole.code, VE_SUCCESS);
        EXPECT_EQ(whole.bytes, Blur(input, 1.0, {}, mmx).bytes);
    }
    Outcome refused = RunOn(input, [](MemoryHandle image, MemoryHandle* result) {
        return GaussianBlurDib(image, result, 0.0, FALSE);
    });
    EXPECT_EQ(refused.code, VE_INVALID_PARAMETER);
}
