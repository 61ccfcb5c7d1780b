// Bicubic scaling, both kernels, against a slow reference that takes sixteen samples and five
// kernel evaluations for every output pixel exactly as the method is written.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/bicubic.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

// Selects the routine under test and the matching arithmetic in ReferenceKernel, so a test can
// loop over both.
enum class Kernel
{
    Plain,
    Mmx,
};

const char* KernelName(Kernel kernel)
{
    return kernel == Kernel::Plain ? "Plain" : "Mmx";
}

// Calls each kernel's own entry point; the flag of BicubicResizeDib is not involved here and has
// its own test.
VeloqErrorCode RunKernel(Kernel kernel, StatusControlBlock* status, MemoryHandle image,
                         MemoryHandle* result, WORD width, WORD height)
{
    return kernel == Kernel::Plain ? BicubicResize(status, image, result, width, height)
                                   : BicubicResizeMmx(status, image, result, width, height);
}

// The kernel as written. The lane form multiplies the doubled difference by the halved fraction
// and keeps the high 16 bits of the product.
int64_t ReferenceKernel(Kernel kernel, int64_t p0, int64_t p1, int64_t p2, int64_t p3, int64_t f)
{
    // A cubic in f, a fraction in 65536ths, evaluated from the highest power down: p1 + f * (a1 +
    // f * (a2 + f * a3)). It gives p1 at f = 0 and tends to p2 as f nears 1. For samples 0, 4080,
    // 4080, 0 at f = 32768, a3 is 0, a2 is -4080 and a1 is 4080, so s goes 0, -2040, 1020 and the
    // result is 5100, above every sample.
    int64_t a3 = p3 + p1 - p2 - p0;
    int64_t a2 = 2 * (p0 - p1) + p2 - p3;
    int64_t a1 = p2 - p0;
    int64_t s;
    if (kernel == Kernel::Plain) {
        s = (f * a3) >> 16;
        s = ((s + a2) * f) >> 16;
        s = ((s + a1) * f) >> 16;
    } else {
        // Halving brings f, at most 65535, into the signed 16-bit range but drops its lowest bit,
        // so the two forms can differ only for odd f. With f = 3 and a difference of 30000, the
        // plain form gives 90000 >> 16 = 1 and this one 60000 >> 16 = 0.
        int64_t half = f >> 1;
        auto high = [half](int64_t difference) { return (2 * difference * half) >> 16; };
        s = high(a3);
        s = high(s + a2);
        s = high(s + a1);
    }
    return p1 + s;
}

// Holds a complete expected DIB, so a test can compare it with a routine's output byte by byte,
// and the extremes that show whether a picture really exercised the clamping.
struct Reference
{
    std::vector<uint8_t> bytes;
    // The largest and smallest results before clamping.
    int64_t highest = 0;
    // Both extremes start at 0, so a negative lowest proves a real undershoot.
    int64_t lowest = 0;
};

// Rows are in storage order (bottom-up), as the method counts them.
Reference ReferenceBicubic(const std::vector<uint8_t>& source, uint32_t width, uint32_t height,
                           Kernel kernel)
{
    BITMAPINFOHEADER header = HeaderOf(source);
    const int64_t sw = header.biWidth, sh = header.biHeight;
    const int bits = header.biBitCount;
    const int channels = bits / 8;
    DibSpec spec;
    spec.width = static_cast<int32_t>(width);
    spec.height = static_cast<int32_t>(height);
    spec.bits = static_cast<uint16_t>(bits);
    // The 8-bit output carries a grey ramp whatever colour table the source has.
    if (bits == 8)
        spec.colours = GreyRamp();
    Reference reference;
    reference.bytes = DibBytes(spec);

    // Returns one channel in sixteenths, so 255 becomes 4080. PixelAt counts rows from the top
    // while the method counts from the bottom, hence the flip.
    auto sample = [&](int64_t storageRow, int64_t x, int channel) -> int64_t {
        return (PixelAt(source, x, sh - 1 - storageRow) >> (8 * channel) & 0xFF) << 4;
    };
    // Steps are 16.16 fixed point with the fraction cut off, which keeps positions inside the
    // source. For 5 columns scaled to 13 the step is 25206; the last position is 12 * 25206 =
    // 302472, that is column 4 and fraction 40328.
    const auto stepX = static_cast<uint64_t>(static_cast<double>(sw) / width * 65536.0);
    const auto stepY = static_cast<uint64_t>(static_cast<double>(sh) / height * 65536.0);
    for (uint32_t i = 0; i < height; ++i) {
        uint64_t p = i * stepY;
        int64_t y = static_cast<int64_t>(p >> 16);
        int64_t fy = static_cast<int64_t>(p & 0xFFFF);
        int64_t rows[4];
        // Neighbours beyond the first or last row repeat the edge row. With four source rows and y
        // = 2 the rows are 1, 2, 3, 3; with a single row all four are 0.
        rows[0] = p < 65536 ? y : y - 1;
        rows[1] = y;
        rows[2] = y + 1 > sh - 1 ? y : y + 1;
        rows[3] = y + 2 > sh - 1 ? rows[2] : y + 2;
        for (uint32_t j = 0; j < width; ++j) {
            uint64_t q = j * stepX;
            int64_t x = static_cast<int64_t>(q >> 16);
            int64_t fx = static_cast<int64_t>(q & 0xFFFF);
            int64_t columns[4];
            // The same edge rule for columns: x = 0 reads columns 0, 0, 1, 2.
            for (int k = 0; k < 4; ++k)
                columns[k] = std::clamp<int64_t>(x - 1 + k, 0, sw - 1);
            uint32_t value = 0;
            for (int c = 0; c < channels; ++c) {
                // Four vertical results come first and one horizontal pass joins them. Each kernel
                // call rounds, so the opposite order could give other values.
                int64_t column[4];
                for (int k = 0; k < 4; ++k) {
                    column[k] = ReferenceKernel(
                        kernel, sample(rows[0], columns[k], c), sample(rows[1], columns[k], c),
                        sample(rows[2], columns[k], c), sample(rows[3], columns[k], c), fy);
                }
                int64_t result =
                    ReferenceKernel(kernel, column[0], column[1], column[2], column[3], fx);
                reference.highest = std::max(reference.highest, result);
                reference.lowest = std::min(reference.lowest, result);
                // Clamped before dropping the four fraction bits. The limit is 4095 rather than
                // 4080 because everything from 4080 to 4095 still shifts down to 255.
                uint32_t byte = result > 4095 ? 255 : result < 0 ? 0 : result >> 4;
                value |= byte << (8 * c);
            }
            // SetPixel counts rows from the top, so the storage row is flipped back.
            SetPixel(reference.bytes, j, height - 1 - i, value);
        }
    }
    return reference;
}

// One scaling job. NoisyImage reads only the depth and source size, so callers that need just a
// picture pass 0 for the new size.
struct ScaleCase
{
    int bits;
    int32_t width;
    int32_t height;
    WORD newWidth;
    WORD newHeight;
};

// Labels a failure with the depth and both sizes, for example "24-bit 5x4 -> 5x4".
std::string CaseText(const ScaleCase& scale)
{
    return std::to_string(scale.bits) + "-bit " + std::to_string(scale.width) + "x" +
           std::to_string(scale.height) + " -> " + std::to_string(scale.newWidth) + "x" +
           std::to_string(scale.newHeight);
}

// A noisy image whose row padding is noise too, so that reading it shows.
std::vector<uint8_t> NoisyImage(const ScaleCase& scale, uint32_t salt)
{
    DibSpec spec;
    spec.width = scale.width;
    spec.height = scale.height;
    spec.bits = static_cast<uint16_t>(scale.bits);
    // 8-bit images are read as grey levels whatever their table says.
    if (scale.bits == 8)
        spec.colours = NoisePalette(256, salt);
    spec.pixel = NoisePixels(scale.bits == 8 ? 0xFF : 0xFFFFFF, salt);
    std::vector<uint8_t> bytes = DibBytes(spec);
    PoisonPadding(bytes, salt);
    return bytes;
}

// Covers sides of one pixel, unchanged sizes, enlarging, shrinking, and enlarging one side while
// shrinking the other. Many source widths leave padding at the row ends, which NoisyImage fills
// with noise.
const std::vector<ScaleCase> kScaleCases = {
    {8, 1, 1, 1, 1},
    {8, 1, 1, 5, 3},
    {24, 5, 4, 5, 4},
    {24, 6, 5, 13, 11},
    {8, 13, 11, 6, 5},
    {24, 1, 9, 7, 4},
    {8, 9, 1, 4, 7},
    {24, 3, 3, 200, 2},
    {8, 200, 3, 3, 2},
    {24, 50, 40, 173, 29},
    {8, 1000, 2, 7, 3},
    {24, 17, 23, 17, 46},
    {8, 2, 2, 64, 64},
    {24, 31, 7, 30, 8},
    {8, 64, 48, 63, 47},
    {24, 7, 7, 1, 1},
    {8, 33, 2, 65, 1},
    {24, 2, 33, 1, 65},
    {8, 5, 300, 9, 37},
    {24, 120, 90, 121, 91},
    // Around the switch from whole-row column results to sixteen samples per pixel (a source wider
    // than four times the output).
    {24, 40, 3, 10, 2},
    {24, 41, 3, 10, 2},
    {8, 40, 3, 10, 2},
    {8, 41, 3, 10, 2},
    {24, 90, 5, 7, 3},
    {24, 1000, 4, 3, 9},
};

class BicubicTest : public VdibTest
{
};

TEST_F(BicubicTest, BothKernelsMatchTheSixteenSampleReference)
{
    for (Kernel kernel : {Kernel::Plain, Kernel::Mmx}) {
        for (const ScaleCase& scale : kScaleCases) {
            SCOPED_TRACE(std::string(KernelName(kernel)) + " " + CaseText(scale));
            // The salt depends on the sizes and not on the kernel, so both kernels scale the same
            // picture while different jobs mostly get different ones.
            std::vector<uint8_t> input = NoisyImage(scale, scale.width * 31 + scale.newWidth);
            Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                return RunKernel(kernel, nullptr, image, result, scale.newWidth, scale.newHeight);
            });
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            // Compares the whole block, so a wrong header, colour table or padding byte fails as
            // well as a wrong pixel.
            EXPECT_EQ(outcome.bytes,
                      ReferenceBicubic(input, scale.newWidth, scale.newHeight, kernel).bytes);
        }
    }
}

// At equal sizes both steps are exactly 65536, so every fraction is 0, the kernel returns p1 and
// each sample must come back unchanged.
TEST_F(BicubicTest, SameSizeReproducesThePixels)
{
    for (Kernel kernel : {Kernel::Plain, Kernel::Mmx}) {
        for (int bits : {8, 24}) {
            for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {17, 9}, {64, 33}}) {
                SCOPED_TRACE(std::string(KernelName(kernel)) + " " + std::to_string(bits) +
                             "-bit " + std::to_string(width) + "x" + std::to_string(height));
                ScaleCase scale{bits, width, height, static_cast<WORD>(width),
                                static_cast<WORD>(height)};
                std::vector<uint8_t> input = NoisyImage(scale, 5);
                Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                    return RunKernel(kernel, nullptr, image, result, scale.newWidth,
                                     scale.newHeight);
                });
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                // Pixels are compared one by one because the input's padding, and its colour table
                // at 8 bits, are noise that the output need not repeat.
                for (int64_t y = 0; y < height; ++y) {
                    for (int64_t x = 0; x < width; ++x)
                        ASSERT_EQ(PixelAt(outcome.bytes, x, y), PixelAt(input, x, y));
                }
                if (bits == 8) {
                    // The table follows the 40-byte header and has 256 entries of 4 bytes, 1024 in
                    // all.
                    std::vector<RGBQUAD> ramp = GreyRamp();
                    EXPECT_EQ(std::memcmp(outcome.bytes.data() + 40, ramp.data(), 1024), 0)
                        << "the noisy palette was not replaced by the grey ramp";
                }
            }
        }
    }
}

// Exact blocks, so that AddressSanitizer sees any read past the one row; the padding is noise,
// so that a read of the columns beyond the one column changes the picture.
TEST_F(BicubicTest, OneColumnAndOneRowSourcesReadOnlyThatColumnOrRow)
{
    // Source shapes with at least one side of 1; the 1x1 shapes must satisfy both uniformity
    // checks below.
    struct Line
    {
        int bits;
        int32_t width;
        int32_t height;
    };
    for (Kernel kernel : {Kernel::Plain, Kernel::Mmx}) {
        for (Line line : {Line{8, 1, 12}, Line{24, 1, 12}, Line{8, 12, 1}, Line{24, 12, 1},
                          Line{8, 1, 1}, Line{24, 1, 1}}) {
            for (auto [newWidth, newHeight] : {std::pair{7, 29}, {29, 7}, {1, 1}, {3, 3}}) {
                SCOPED_TRACE(std::string(KernelName(kernel)) + " " + std::to_string(line.bits) +
                             "-bit " + std::to_string(line.width) + "x" +
                             std::to_string(line.height) + " -> " + std::to_string(newWidth) + "x" +
                             std::to_string(newHeight));
                ScaleCase scale{line.bits, line.width, line.height, static_cast<WORD>(newWidth),
                                static_cast<WORD>(newHeight)};
                // A one-pixel row is mostly or partly noise: 1 pixel byte and 3 of padding at 8
                // bits, 3 and 1 at 24 bits.
                std::vector<uint8_t> input = NoisyImage(scale, 11);
                Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                    return RunKernel(kernel, nullptr, image, result, scale.newWidth,
                                     scale.newHeight);
                });
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                EXPECT_EQ(outcome.bytes,
                          ReferenceBicubic(input, scale.newWidth, scale.newHeight, kernel).bytes);
                // One column scales to rows of one value, one row to equal rows.
                for (int64_t y = 0; y < newHeight; ++y) {
                    for (int64_t x = 0; x < newWidth; ++x) {
                        if (line.width == 1) {
                            ASSERT_EQ(PixelAt(outcome.bytes, x, y), PixelAt(outcome.bytes, 0, y));
                        }
                        if (line.height == 1) {
                            ASSERT_EQ(PixelAt(outcome.bytes, x, y), PixelAt(outcome.bytes, x, 0));
                        }
                    }
                }
            }
        }
    }
}

// A 0 | 255 edge overshoots on both sides; clamped, each output row rises without a dip from 0
// to 255, where a wrapped byte would break the rise.
TEST_F(BicubicTest, OvershootAtAnEdgeIsClampedTo0And255)
{
    // Just past the edge the samples are 0, 4080, 4080, 4080, and a third of the way along the
    // kernel gives about 4684. Without the clamp that shifts down to 292, which wraps to 36 in a
    // byte.
    for (Kernel kernel : {Kernel::Plain, Kernel::Mmx}) {
        for (int bits : {8, 24}) {
            SCOPED_TRACE(std::string(KernelName(kernel)) + " " + std::to_string(bits) + "-bit");
            DibSpec spec;
            spec.width = 8;
            spec.height = 3;
            spec.bits = static_cast<uint16_t>(bits);
            if (bits == 8)
                spec.colours = GreyRamp();
            spec.pixel = [bits](int64_t x, int64_t) -> uint32_t {
                return x < 4 ? 0 : bits == 8 ? 0xFF : 0xFFFFFF;
            };
            std::vector<uint8_t> input = DibBytes(spec);
            const WORD newWidth = 37, newHeight = 5;
            Reference reference = ReferenceBicubic(input, newWidth, newHeight, kernel);
            // These two checks guard the test itself: if the reference stayed within range, the
            // clamp would not be exercised and the rise below would prove nothing.
            ASSERT_GT(reference.highest, 4095) << "the edge does not overshoot";
            ASSERT_LT(reference.lowest, 0) << "the edge does not undershoot";
            Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                return RunKernel(kernel, nullptr, image, result, newWidth, newHeight);
            });
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            for (int64_t y = 0; y < newHeight; ++y) {
                // The first and last output pixels lie in flat parts of the picture, where all the
                // samples used are equal and the kernel must return them exactly.
                EXPECT_EQ(PixelAt(outcome.bytes, 0, y), 0u);
                EXPECT_EQ(PixelAt(outcome.bytes, newWidth - 1, y), bits == 8 ? 0xFFu : 0xFFFFFFu);
                for (int64_t x = 1; x < newWidth; ++x) {
                    // The lowest channel is enough here because the 24-bit input is grey, with
                    // three equal channels.
                    ASSERT_GE(PixelAt(outcome.bytes, x, y) & 0xFF,
                              PixelAt(outcome.bytes, x - 1, y) & 0xFF)
                        << "dip at x = " << x;
                }
            }
        }
    }
}

// Rows 0, 255, 255, 0 repeating, inverted in every other column: at half-way rows the column
// results alternate between about 5100 and -1020 (in sixteenths), and near the start of a column
// the doubled difference of the lane form's second step reaches 35000, past 16 bits. The lanes
// must hold it (the sanitizers see any overflow) and give the reference's values.
std::vector<uint8_t> LaneStressImage(int bits)
{
    DibSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.bits = static_cast<uint16_t>(bits);
    spec.pixel = [bits](int64_t x, int64_t y) -> uint32_t {
        // Comparing the two conditions with != inverts the row pattern in odd columns, so
        // neighbouring column results swing in opposite directions.
        bool on = (y % 4 == 1 || y % 4 == 2) != (x % 2 == 1);
        return on ? (bits == 8 ? 0xFF : 0xFFFFFF) : 0;
    };
    return DibBytes(spec);
}

TEST_F(BicubicTest, TheLaneFormHoldsItsWidestDifferences)
{
    for (int bits : {8, 24}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit");
        std::vector<uint8_t> input = LaneStressImage(bits);
        for (Kernel kernel : {Kernel::Plain, Kernel::Mmx}) {
            // From 8x8, a height of 16 puts every second row half-way, and a width of 128 moves in
            // sixteenths of a column. For column results -1020, 5100, -1020, 5100 at 1/16, a3 is
            // 12240 and a2 is -18360; the second step sees -18360 + 765 = -17595, which doubles to
            // -35190, below the 16-bit minimum of -32768.
            Reference reference = ReferenceBicubic(input, 128, 16, kernel);
            // Confirms that the picture drives results past both ends of the range before the
            // kernels are judged on it.
            ASSERT_GT(reference.highest, 4095);
            ASSERT_LT(reference.lowest, 0);
            Outcome outcome = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                return RunKernel(kernel, nullptr, image, result, 128, 16);
            });
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            EXPECT_EQ(outcome.bytes, reference.bytes) << KernelName(kernel);
        }
    }
}

// Random pictures and 0/255 patterns, whose column results reach furthest outside 0..4080.
TEST_F(BicubicTest, PlainAndMmxAgreeWithinOne)
{
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<std::pair<WORD, WORD>> sizes = {{97, 71}, {13, 9}, {40, 30}, {211, 5}, {3, 150}};
    for (int bits : {8, 24}) {
        for (uint32_t salt = 0; salt < 3; ++salt)
            inputs.push_back(NoisyImage({bits, 40, 30, 0, 0}, salt));
        // Checkerboards with squares of 1, 2 and 3 pixels; squares of 3 do not divide the side of
        // 16, so they are cut at the edge.
        for (int block : {1, 2, 3}) {
            DibSpec spec;
            spec.width = 16;
            spec.height = 16;
            spec.bits = static_cast<uint16_t>(bits);
            spec.pixel = [bits, block](int64_t x, int64_t y) -> uint32_t {
                bool on = (x / block + y / block) % 2 == 0;
                return on ? (bits == 8 ? 0xFF : 0xFFFFFF) : 0;
            };
            inputs.push_back(DibBytes(spec));
        }
    }
    inputs.push_back(LaneStressImage(8));
    inputs.push_back(LaneStressImage(24));
    // The size at which the stress pictures reach their widest differences; it is run on the other
    // pictures too.
    sizes.push_back({128, 16});
    uint64_t differing = 0;
    for (const std::vector<uint8_t>& input : inputs) {
        for (auto [width, height] : sizes) {
            auto run = [&](Kernel kernel) {
                return RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                    return RunKernel(kernel, nullptr, image, result, width, height);
                });
            };
            Outcome plain = run(Kernel::Plain);
            Outcome mmx = run(Kernel::Mmx);
            ASSERT_EQ(plain.code, VE_SUCCESS);
            ASSERT_EQ(mmx.code, VE_SUCCESS);
            ASSERT_EQ(plain.bytes.size(), mmx.bytes.size());
            uint64_t offset = PixelOffsetOf(HeaderOf(plain.bytes));
            // The header and colour table must match exactly; the tolerance of one applies only to
            // the bytes after them.
            ASSERT_TRUE(
                std::equal(plain.bytes.begin(), plain.bytes.begin() + offset, mmx.bytes.begin()));
            for (uint64_t i = offset; i < plain.bytes.size(); ++i) {
                int difference = std::abs(plain.bytes[i] - mmx.bytes[i]);
                ASSERT_LE(difference, 1) << "byte " << i << " of " << width << "x" << height;
                // The difference is 0 or 1 here, so the sum counts the bytes that differ.
                differing += difference;
            }
        }
    }
    // The lane form really rounds its own way.
    EXPECT_GT(differing, 0u);
}

TEST_F(BicubicTest, TheFlagChoosesTheKernel)
{
    // Going from 40 to 97 columns gives a step of 27025. Odd multiples of it have odd fractions,
    // where the lane form loses a bit, so the two outputs can differ.
    std::vector<uint8_t> input = NoisyImage({24, 40, 30, 0, 0}, 3);
    auto run = [&](const Routine& routine) { return RunOn(input, routine).bytes; };
    std::vector<uint8_t> plain = run([](MemoryHandle image, MemoryHandle* result) {
        return BicubicResize(nullptr, image, result, 97, 71);
    });
    std::vector<uint8_t> mmx = run([](MemoryHandle image, MemoryHandle* result) {
        return BicubicResizeMmx(nullptr, image, result, 97, 71);
    });
    // If the two kernels agreed on this picture, the loop below could not tell which one the flag
    // had chosen.
    ASSERT_NE(plain, mmx);
    // Any non-zero flag must choose the lane form, not just 1; -1 also covers a negative value.
    for (BOOL flag : {0, 1, 2, -1}) {
        EXPECT_EQ(run([flag](MemoryHandle image, MemoryHandle* result) {
                      return BicubicResizeDib(nullptr, image, result, 97, 71, flag);
                  }),
                  flag ? mmx : plain)
            << "flag " << flag;
    }
}

// One call that must fail: how to build its input, the size asked for and the exact error code
// expected.
struct Refusal
{
    std::string name;
    // A function rather than finished bytes, so each run for each kernel builds its own input.
    std::function<std::vector<uint8_t>()> image;
    WORD width;
    WORD height;
    VeloqErrorCode code;
};

std::vector<uint8_t> Plain(int bits, int32_t width = 6, int32_t height = 4)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = static_cast<uint16_t>(bits);
    // The mask keeps values within the depth, for example 15 at 4 bits. Depths of 24 and above
    // take the fixed mask, which also avoids shifting a 32-bit value by 32.
    spec.pixel = NoisePixels(bits >= 24 ? 0xFFFFFF : (1u << bits) - 1, 1);
    return DibBytes(spec);
}

TEST_F(BicubicTest, RefusalsLeaveNothingBehind)
{
    // Returns a maker for an otherwise valid image with its compression field changed. The inner
    // lambda captures by value because it runs after this call has returned.
    auto compressed = [](int bits, DWORD compression) {
        return [=] {
            std::vector<uint8_t> bytes = Plain(bits);
            SetHeader(bytes, [&](BITMAPINFOHEADER& h) { h.biCompression = compression; });
            return bytes;
        };
    };
    std::vector<Refusal> refusals = {
        {"zero width", [] { return Plain(24); }, 0, 5, VE_INVALID_PARAMETER},
        {"zero height", [] { return Plain(8); }, 5, 0, VE_INVALID_PARAMETER},
        {"1-bit", [] { return Plain(1); }, 5, 5, VE_NOT_BMP},
        {"4-bit", [] { return Plain(4); }, 5, 5, VE_NOT_BMP},
        {"16-bit", [] { return Plain(16); }, 5, 5, VE_NOT_BMP},
        {"32-bit", [] { return Plain(32); }, 5, 5, VE_NOT_BMP},
        {"8-bit run-length", compressed(8, 1), 5, 5, VE_NOT_BMP},
        {"24-bit bit fields", compressed(24, 3), 5, 5, VE_NOT_BMP},
        {"rows cut short",
         [] {
             // The byte removed is only padding, since a row holds 18 pixel bytes in 20, yet the
             // image must still be refused.
             std::vector<uint8_t> bytes = Plain(24);
             bytes.resize(bytes.size() - 1);
             return bytes;
         },
         5, 5, VE_INVALID_PARAMETER},
        {"shorter than a header", [] { return std::vector<uint8_t>(39, 0); }, 5, 5,
         VE_INVALID_PARAMETER},
        {"top-down rows",
         [] {
             std::vector<uint8_t> bytes = Plain(24);
             SetHeader(bytes, [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; });
             return bytes;
         },
         5, 5, VE_INVALID_PARAMETER},
    };
    for (Kernel kernel : {Kernel::Plain, Kernel::Mmx}) {
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(std::string(KernelName(kernel)) + " " + refusal.name);
            // Counted before RunOn makes its blocks, so the check afterwards catches a block left
            // by the routine on its way out.
            int before = LiveBlocks();
            // Goes through BicubicResizeDib, so the refusals are checked at the entry point that
            // takes the flag.
            Outcome outcome = RunOn(refusal.image(), [&](MemoryHandle image, MemoryHandle* result) {
                return BicubicResizeDib(nullptr, image, result, refusal.width, refusal.height,
                                        kernel == Kernel::Mmx);
            });
            EXPECT_EQ(outcome.code, refusal.code);
            EXPECT_EQ(LiveBlocks(), before);
        }
    }
}

// The salt is fixed, so repeated calls with the same shape give the same picture.
MemoryHandle FrameInput(int bits, int32_t width, int32_t height)
{
    return BlockOf(NoisyImage({bits, width, height, 0, 0}, 21));
}

// No start or end report; one report before each output row.
const FrameCases kBicubicFrameCases([] {
    // Builds four cases, each kernel with one shrinking and one enlarging shape, named like
    // "BicubicPlain8Down".
    std::vector<FrameCase> cases;
    struct Shape
    {
        const char* name;
        int bits;
        int32_t width, height;
        WORD newWidth, newHeight;
    };
    for (Kernel kernel : {Kernel::Plain, Kernel::Mmx}) {
        for (Shape shape : {Shape{"8Down", 8, 30, 20, 11, 7}, Shape{"24Up", 24, 5, 4, 13, 9}}) {
            FrameCase frame;
            frame.name = std::string("Bicubic") + KernelName(kernel) + shape.name;
            // Both lambdas copy the loop variables because they are called after the loops have
            // ended.
            frame.makeInput = [shape] { return FrameInput(shape.bits, shape.width, shape.height); };
            frame.run = [kernel, shape](StatusControlBlock* status, MemoryHandle image,
                                        MemoryHandle* result) {
                return BicubicResizeDib(status, image, result, shape.newWidth, shape.newHeight,
                                        kernel == Kernel::Mmx);
            };
            // Progress is counted in output rows, so the total follows the new height and not the
            // source height: 7 for the first shape, 9 for the second.
            frame.units = shape.newHeight;
            frame.startReport = false;
            frame.endReport = false;
            cases.push_back(frame);
        }
    }
    return cases;
});

} // namespace
