// Kernel filters: the filter table, every filter against a slow clamped reference, uniform
// images, the orientation of the kernel on bottom-up rows, edge repeats, and the refusals
// (a routine that does not fit the image's depth above all).
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/kernel_filter.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

// Every number the table lists, and a few it does not.
const int kListed[] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 20, 21,
                       29, 30, 31, 40, 50, 51, 52, 53, 61, 62, 63, 71};
// Takes numbers from the gaps of the list, such as 9, 22 and 70, as well as negative and large
// ones, so that both a range check and a lookup by position would be caught out.
const int kUnlisted[] = {0, -1, -32768, 9, 12, 22, 64, 70, 72, 1000};

// Adds up the whole 5 x 5 grid even for a 3 x 3 kernel, so a stray coefficient outside the used
// part disturbs the sum too.
int64_t CoefficientSum(const KernelSpec& spec)
{
    int64_t sum = 0;
    for (const auto& row : spec.coefficients) {
        for (SHORT value : row)
            sum += value;
    }
    return sum;
}

bool SameSpec(const KernelSpec& a, const KernelSpec& b)
{
    if (a.divisor != b.divisor || a.offset != b.offset)
        return false;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            if (a.coefficients[i][j] != b.coefficients[i][j])
                return false;
        }
    }
    return true;
}

// The pixel size is passed apart from the image's real depth, which lets a test ask for a routine
// that does not match the image.
Outcome Filter(const std::vector<uint8_t>& input, int pixelBits, int filter)
{
    return RunOn(input, [=](MemoryHandle image, MemoryHandle* result) {
        return ApplyKernelFilter(nullptr, image, result, pixelBits, filter);
    });
}

std::vector<uint8_t> Image(int width, int height, int bits, uint32_t salt)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = static_cast<uint16_t>(bits);
    if (bits == 8)
        spec.colours = NoisePalette(256, 1);
    spec.pixel = NoisePixels(bits == 24 ? 0xFFFFFF : 0xFF, salt);
    std::vector<uint8_t> bytes = DibBytes(spec);
    // The padding gets noise of its own, so a filter that takes padding bytes for neighbours at
    // the right edge differs from the reference, which addresses pixels by coordinate.
    PoisonPadding(bytes);
    return bytes;
}

// Pixel (x, storage row).
uint32_t At(const std::vector<uint8_t>& bytes, int64_t x, int64_t row)
{
    // Rows are stored bottom-up while PixelAt counts from the top: in an image of 6 rows, storage
    // row 0 is display row 5.
    return PixelAt(bytes, x, HeaderOf(bytes).biHeight - 1 - row);
}

// The filter written out: kernel row i applies to storage row r - half + i, column j to column
// x - half + j, each position clamped into the image.
std::vector<uint32_t> ReferenceFilter(const std::vector<uint8_t>& input, const KernelSpec& spec,
                                      int size, int startRow = 0, int startColumn = 0)
{
    BITMAPINFOHEADER header = HeaderOf(input);
    const int64_t w = header.biWidth;
    const int64_t h = header.biHeight;
    const int channels = header.biBitCount / 8;
    // The distance from the kernel's first row or column to its centre: 1 for size 3 and 2 for
    // size 5.
    const int half = size / 2;
    // Filled in storage order, bottom row first. ExpectPixels relies on that when it reads entry r
    // * width + x.
    std::vector<uint32_t> out;
    for (int64_t r = 0; r < h; ++r) {
        for (int64_t x = 0; x < w; ++x) {
            uint32_t pixel = 0;
            for (int c = 0; c < channels; ++c) {
                int64_t sum = 0;
                for (int i = 0; i < size; ++i) {
                    for (int j = 0; j < size; ++j) {
                        // A position beyond the edge takes the nearest row again. With a 5 x 5
                        // kernel at r = 0, kernel rows 0, 1 and 2 all read storage row 0.
                        int64_t row = std::clamp<int64_t>(r - half + i, 0, h - 1);
                        int64_t column = std::clamp<int64_t>(x - half + j, 0, w - 1);
                        int64_t sample = (At(input, column, row) >> (8 * c)) & 0xFF;
                        // The start row and column choose which part of the grid serves as the
                        // kernel, while i and j still place the sample around the pixel. Moving
                        // the start must not shift the picture.
                        sum += spec.coefficients[startRow + i][startColumn + j] * sample;
                    }
                }
                // The division comes first and truncates toward zero, then the offset is added,
                // and the clamp comes last. A sum of -7 with divisor 4 gives -1, not -2, and with
                // offset 128 the result is 127. Adding the offset before the division would divide
                // it as well. The divisor must not be 0.
                int64_t value = spec.offset + sum / spec.divisor;
                pixel |= static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 255)) << (8 * c);
            }
            out.push_back(pixel);
        }
    }
    return out;
}

void ExpectPixels(const std::vector<uint8_t>& actual, const std::vector<uint32_t>& expected)
{
    BITMAPINFOHEADER header = HeaderOf(actual);
    // The count is checked before the loop so that the index into the expected pixels stays in
    // range even if the result has another size.
    ASSERT_EQ(expected.size(), static_cast<size_t>(header.biWidth) * header.biHeight);
    for (int64_t r = 0; r < header.biHeight; ++r) {
        for (int64_t x = 0; x < header.biWidth; ++x)
            ASSERT_EQ(At(actual, x, r), expected[r * header.biWidth + x]) << x << ", row " << r;
    }
}

class KernelFilterTest : public VdibTest
{
};

// --- the table ---------------------------------------------------------------------------------

TEST_F(KernelFilterTest, EveryDivisorIsItsCoefficientSum)
{
    const std::set<int> fiveByFive = {10, 11, 21, 29, 71};
    // These kernels add up to zero and cannot be divided by their sum, so their divisor is 1.
    const std::set<int> zeroSum = {1, 2, 61, 62, 63};
    for (int filter : kListed) {
        SCOPED_TRACE(filter);
        KernelSpec spec;
        int size = KernelSpecForFilter(filter, &spec);
        EXPECT_EQ(size, fiveByFive.count(filter) ? 5 : 3);
        int64_t sum = CoefficientSum(spec);
        if (zeroSum.count(filter)) {
            EXPECT_EQ(sum, 0);
            EXPECT_EQ(spec.divisor, 1);
        } else {
            // A divisor equal to the sum keeps a flat area at its own level before the offset is
            // added; a wrong one would brighten or darken the whole picture.
            EXPECT_EQ(spec.divisor, sum);
        }
        // Filters 1 and 2 have offset 128, filter 40 has 255 and the rest have 0.
        EXPECT_EQ(spec.offset, filter == 1 || filter == 2 ? 128 : filter == 40 ? 255 : 0);
        // A 3 x 3 kernel leaves the rest of the grid empty.
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                if (i >= size || j >= size) {
                    EXPECT_EQ(spec.coefficients[i][j], 0) << i << ", " << j;
                }
            }
        }
    }
}

TEST_F(KernelFilterTest, UnlistedNumbersSelectTheLastRow)
{
    KernelSpec last;
    // Number 0 is itself unlisted, and the other tests use it to ask for this default kernel. The
    // expected values pin the row down, so the comparison below cannot pass with just any 5 x 5
    // kernel that is returned for all these numbers.
    ASSERT_EQ(KernelSpecForFilter(0, &last), 5);
    EXPECT_EQ(last.divisor, 49);
    EXPECT_EQ(CoefficientSum(last), 49);
    EXPECT_EQ(last.coefficients[0][0], 9);
    EXPECT_EQ(last.coefficients[2][2], 1);
    EXPECT_EQ(last.coefficients[1][1], 0);
    for (int filter : kUnlisted) {
        KernelSpec spec;
        ASSERT_EQ(KernelSpecForFilter(filter, &spec), 5) << filter;
        EXPECT_TRUE(SameSpec(spec, last)) << filter;
    }
}

// The sharpening kernel the effects use: 64 at the centre, -2 on the eight nearest pixels and
// -1 on the sixteen outer ones, divided by 32.
TEST_F(KernelFilterTest, FilterTwentyOneIsTheFiveByFiveSharpen)
{
    KernelSpec spec;
    ASSERT_EQ(KernelSpecForFilter(21, &spec), 5);
    EXPECT_EQ(spec.divisor, 32);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            // The ring is the larger of the two distances from the centre: (1, 2) lies in ring 1
            // and takes -2, (0, 2) lies in ring 2 and takes -1. The sum is 64 - 8 * 2 - 16 * 1 =
            // 32, the divisor.
            int ring = std::max(std::abs(i - 2), std::abs(j - 2));
            EXPECT_EQ(spec.coefficients[i][j], ring == 0 ? 64 : ring == 1 ? -2 : -1);
        }
    }
}

// --- filtering ---------------------------------------------------------------------------------

// Uniform images come back unchanged, except the embossing filters 1 and 2 (the offset, 128),
// filter 40 (255: the offset added after the division) and the zero-sum edge filters (0).
TEST_F(KernelFilterTest, UniformImagesUnderEveryFilter)
{
    const std::set<int> changed = {1, 2, 40, 61, 62, 63};
    for (int bits : {8, 24}) {
        for (int filter : kListed) {
            SCOPED_TRACE(testing::Message() << bits << "-bit, filter " << filter);
            // The three channels of the 24-bit value differ, so a filter that mixes neighbouring
            // channels would not return it unchanged.
            const uint32_t pixel = bits == 24 ? 0x5A2D96 : 100;
            DibSpec spec;
            spec.width = 9;
            spec.height = 7;
            spec.bits = static_cast<uint16_t>(bits);
            if (bits == 8)
                spec.colours = GreyRamp();
            spec.pixel = [pixel](int64_t, int64_t) { return pixel; };
            Outcome outcome = Filter(DibBytes(spec), bits, filter);
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            uint32_t expected = pixel;
            if (changed.count(filter)) {
                // On a flat image a zero-sum kernel leaves the offset alone: 128 for filters 1 and
                // 2, and 0 for 61, 62 and 63. Filter 40 keeps the sample and adds 255, so 100
                // becomes 355 and is clamped to 255. The factor 0x010101 copies the level into all
                // three channels.
                uint32_t level = filter == 40 ? 255 : filter <= 2 ? 128 : 0;
                expected = bits == 24 ? level * 0x010101 : level;
            }
            for (int64_t y = 0; y < 7; ++y) {
                for (int64_t x = 0; x < 9; ++x)
                    ASSERT_EQ(PixelAt(outcome.bytes, x, y), expected) << x << ", " << y;
            }
        }
    }
}

TEST_F(KernelFilterTest, EveryFilterMatchesTheClampedReference)
{
    std::vector<int> filters(std::begin(kListed), std::end(kListed));
    // Adds the default kernel, which the list of numbers does not contain.
    filters.push_back(0);
    for (int bits : {8, 24}) {
        // The heights are 5 or more because an image with fewer rows than the kernel is refused.
        // Widths have no such limit, and 1 and 2 are there to make both side edges repeat within
        // one kernel.
        for (auto [width, height] :
             {std::pair{7, 6}, std::pair{1, 5}, std::pair{2, 9}, std::pair{13, 5}}) {
            std::vector<uint8_t> input = Image(width, height, bits, 4);
            for (int filter : filters) {
                SCOPED_TRACE(testing::Message() << bits << "-bit " << width << " x " << height
                                                << ", filter " << filter);
                KernelSpec spec;
                int size = KernelSpecForFilter(filter, &spec);
                Outcome outcome = Filter(input, bits, filter);
                ASSERT_EQ(outcome.code, VE_SUCCESS);
                ASSERT_EQ(outcome.bytes.size(), input.size());
                // The copy keeps the header and table; every pixel is filtered.
                EXPECT_TRUE(std::equal(input.begin(),
                                       input.begin() + PixelOffsetOf(HeaderOf(input)),
                                       outcome.bytes.begin()));
                ExpectPixels(outcome.bytes, ReferenceFilter(input, spec, size));
            }
        }
    }
}

// Display row y (from the top) holds 50 + 10 y. Filter 1 takes the pixel above and to the right
// (kernel row 2, column 2) minus the one below and to the left (row 0, column 0): 128 - 20 = 108
// inside the picture. Reading kernel row 0 as the row above would give 148.
TEST_F(KernelFilterTest, KernelRowZeroIsTheRowBelowAsDisplayed)
{
    for (int bits : {8, 24}) {
        DibSpec spec;
        spec.width = 6;
        spec.height = 8;
        spec.bits = static_cast<uint16_t>(bits);
        if (bits == 8)
            spec.colours = GreyRamp();
        spec.pixel = [bits](int64_t, int64_t y) {
            // All pixels of a row are equal, so the result depends on the kernel's row order alone
            // and says nothing about its columns. The values run from 50 at the top to 120 at the
            // bottom.
            uint32_t v = static_cast<uint32_t>(50 + 10 * y);
            return bits == 24 ? v * 0x010101 : v;
        };
        Outcome outcome = Filter(DibBytes(spec), bits, 1);
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        // Leaves out the outer rows and columns. The first and last rows would repeat themselves
        // and halve the difference of 20.
        for (int64_t y = 1; y < 7; ++y) {
            for (int64_t x = 1; x < 5; ++x)
                ASSERT_EQ(PixelAt(outcome.bytes, x, y) & 0xFF, 108u)
                    << bits << ": " << x << ", " << y;
        }
        // The top row repeats itself above: 128 + 50 - 60.
        EXPECT_EQ(PixelAt(outcome.bytes, 2, 0) & 0xFF, 118u);
    }
}

// A one-pixel-wide image repeats its only column on both sides: the horizontal gradient of
// filter 63 is 0 everywhere, while the vertical one of filter 62 sees the rows.
TEST_F(KernelFilterTest, EdgesRepeatOnAOnePixelWideImage)
{
    DibSpec spec;
    spec.width = 1;
    spec.height = 6;
    spec.bits = 8;
    spec.colours = GreyRamp();
    // From the top the rows hold 200, 170, 140, 110, 80 and 50.
    spec.pixel = [](int64_t, int64_t y) { return static_cast<uint32_t>(200 - 30 * y); };
    std::vector<uint8_t> input = DibBytes(spec);
    // All three kernel columns read the same pixel, so the left and right sides cancel, whatever
    // the rows hold.
    Outcome horizontal = Filter(input, 8, 63);
    ASSERT_EQ(horizontal.code, VE_SUCCESS);
    for (int64_t y = 0; y < 6; ++y)
        EXPECT_EQ(PixelAt(horizontal.bytes, 0, y), 0u) << y;
    // Filter 62: three times (above - below); display row 2 sees 3 x (170 - 110).
    Outcome vertical = Filter(input, 8, 62);
    // At the ends one neighbour is the row itself, so a single step of 30 remains: 3 * (200 - 170)
    // = 90 at the top and 3 * (80 - 50) = 90 at the bottom.
    ASSERT_EQ(vertical.code, VE_SUCCESS);
    EXPECT_EQ(PixelAt(vertical.bytes, 0, 2), 180u);
    EXPECT_EQ(PixelAt(vertical.bytes, 0, 0), 90u) << "the top row repeats itself above";
    EXPECT_EQ(PixelAt(vertical.bytes, 0, 5), 90u) << "the bottom row repeats itself below";
}

TEST_F(KernelFilterTest, TheThreeByThreeStartPicksThePartOfTheGrid)
{
    KernelSpec corner;
    ASSERT_EQ(KernelSpecForFilter(7, &corner), 3);
    // Starts from zeros so that the copied part is the only content of the grid. A routine that
    // ignored the start would read mostly zeros at the corner and give another picture.
    KernelSpec moved = {};
    moved.divisor = corner.divisor;
    moved.offset = corner.offset;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            moved.coefficients[2 + i][1 + j] = corner.coefficients[i][j];
    }
    for (int bits : {8, 24}) {
        std::vector<uint8_t> input = Image(8, 5, bits, 6);
        auto run = [&](const KernelSpec& spec, int row, int column) {
            return RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                return bits == 8 ? Apply3x3To8Bpp(nullptr, image, result, &spec, row, column)
                                 : Apply3x3To24Bpp(nullptr, image, result, &spec, row, column);
            });
        };
        Outcome atCorner = run(corner, 0, 0);
        Outcome atPlace = run(moved, 2, 1);
        ASSERT_EQ(atCorner.code, VE_SUCCESS);
        ASSERT_EQ(atPlace.code, VE_SUCCESS);
        // The same nine coefficients must give the same bytes wherever they lie in the grid.
        EXPECT_EQ(atPlace.bytes, atCorner.bytes);
        ExpectPixels(atPlace.bytes, ReferenceFilter(input, moved, 3, 2, 1));
        // A 3 x 3 part fits the 5 x 5 grid from starts 0 to 2, since 2 + 3 = 5. A start of 3 or -1
        // would read coefficients outside it, so those have to be refused.
        for (auto [row, column] : {std::pair{3, 0}, std::pair{0, 3}, std::pair{-1, 0},
                                   std::pair{0, -1}, std::pair{9, 9}})
            EXPECT_EQ(run(moved, row, column).code, VE_INVALID_PARAMETER) << row << ", " << column;
    }
}

// A routine is refused for an image it does not fit: a 24-bit routine would walk three bytes
// per pixel over an 8-bit image's narrower rows.
TEST_F(KernelFilterTest, ARoutineMustFitTheImagesDepth)
{
    struct Case
    {
        int bits;
        int pixelBits;
        int filter;
        VeloqErrorCode code;
    };
    // A pixel size of 24 asks for the 24-bit routine, and the other sizes tried here, 0, 8, 32 and
    // -5, lead to the 8-bit one. That is why 0 succeeds on an 8-bit image and fails on a 24-bit
    // one. Filters 31 and 21 cover both kernel sizes.
    const Case cases[] = {
        {8, 24, 31, VE_INVALID_PARAMETER},
        {8, 24, 21, VE_INVALID_PARAMETER},
        {24, 8, 31, VE_INVALID_PARAMETER},
        {24, 8, 21, VE_INVALID_PARAMETER},
        {24, 0, 31, VE_INVALID_PARAMETER},
        {4, 24, 31, VE_INVALID_PARAMETER},
        {4, 8, 31, VE_INVALID_PARAMETER},
        {1, 24, 21, VE_INVALID_PARAMETER},
        {32, 24, 31, VE_INVALID_PARAMETER},
        {8, 8, 31, VE_SUCCESS},
        {8, 0, 21, VE_SUCCESS},
        {8, 32, 31, VE_SUCCESS},
        {8, -5, 1, VE_SUCCESS},
        {24, 24, 21, VE_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << "-bit image, pixel size " << c.pixelBits
                                        << ", filter " << c.filter);
        DibSpec spec;
        spec.width = 7;
        spec.height = 6;
        spec.bits = static_cast<uint16_t>(c.bits);
        // Depths up to 8 need a table of 2^bits entries; the deeper ones have none.
        if (c.bits <= 8)
            spec.colours = NoisePalette(size_t{1} << c.bits, 2);
        EXPECT_EQ(Filter(DibBytes(spec), c.pixelBits, c.filter).code, c.code);
    }
}

TEST_F(KernelFilterTest, ImagesWithFewerRowsThanTheKernelAreRefused)
{
    struct Case
    {
        int height;
        int filter;
        VeloqErrorCode code;
    };
    // The least height is the size of the kernel: 3 rows for filter 31 and 5 for filter 21. Number
    // 0 selects the 5 x 5 default, so 2 rows are too few for it.
    const Case cases[] = {
        {2, 31, VE_INVALID_PARAMETER}, {1, 31, VE_INVALID_PARAMETER}, {3, 31, VE_SUCCESS},
        {4, 21, VE_INVALID_PARAMETER}, {2, 0, VE_INVALID_PARAMETER},  {5, 21, VE_SUCCESS},
    };
    for (int bits : {8, 24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << bits << "-bit, " << c.height << " rows, filter " << c.filter);
            EXPECT_EQ(Filter(Image(9, c.height, bits, 1), bits, c.filter).code, c.code);
        }
    }
}

TEST_F(KernelFilterTest, BadRecordsAndImagesAreRefused)
{
    std::vector<uint8_t> input = Image(6, 6, 24, 3);
    KernelSpec zero;
    KernelSpecForFilter(31, &zero);
    // Everything else in the record stays valid, so the refusal can come from the zero divisor
    // alone.
    zero.divisor = 0;
    // Calls the 24-bit routines directly, because ApplyKernelFilter takes a filter number and
    // offers no way to hand in a record of one's own.
    auto run = [&](const std::vector<uint8_t>& image, const KernelSpec* spec, bool five) {
        return RunOn(image, [&](MemoryHandle handle, MemoryHandle* result) {
            return five ? Apply5x5To24Bpp(nullptr, handle, result, spec)
                        : Apply3x3To24Bpp(nullptr, handle, result, spec, 0, 0);
        });
    };
    EXPECT_EQ(run(input, &zero, false).code, VE_INVALID_PARAMETER);
    EXPECT_EQ(run(input, &zero, true).code, VE_INVALID_PARAMETER);
    EXPECT_EQ(run(input, nullptr, false).code, VE_INVALID_PARAMETER);
    std::vector<uint8_t> compressed = input;
    SetHeader(compressed, [](BITMAPINFOHEADER& h) { h.biCompression = 1; });
    std::vector<uint8_t> cut = input;
    cut.pop_back();
    // Here a compressed image gives VE_INVALID_PARAMETER, the same code as a block that ends one
    // byte too early.
    EXPECT_EQ(Filter(compressed, 24, 31).code, VE_INVALID_PARAMETER);
    EXPECT_EQ(Filter(cut, 24, 31).code, VE_INVALID_PARAMETER);
}

const FrameCases kKernelFilterFrameCases([] {
    auto image = [](int bits) { return [bits] { return BlockOf(Image(7, 6, bits, 8)); }; };
    auto filter = [](int pixelBits, int number) {
        return [=](StatusControlBlock* status, MemoryHandle source, MemoryHandle* result) {
            return ApplyKernelFilter(status, source, result, pixelBits, number);
        };
    };
    // Reaches the 3 x 3 routine without ApplyKernelFilter in between. The record lives on this
    // function's stack, which is enough because it is needed just for the duration of the call.
    auto direct = [](StatusControlBlock* status, MemoryHandle source, MemoryHandle* result) {
        KernelSpec spec;
        KernelSpecForFilter(30, &spec);
        return Apply3x3To8Bpp(status, source, result, &spec, 0, 0);
    };
    // Units are rows.
    return std::vector<FrameCase>{
        {"ApplyKernelFilter24Sharpen5x5", image(24), filter(24, 21), 6},
        {"ApplyKernelFilter24Emboss3x3", image(24), filter(24, 1), 6},
        {"ApplyKernelFilter8Default5x5", image(8), filter(8, 0), 6},
        {"Apply3x3To8Bpp", image(8), direct, 6},
    };
});

} // namespace
