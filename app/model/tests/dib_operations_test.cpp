// The main program's DIB operations, each checked against a slow, obvious reading of its rule:
// copying at a position and through a mask, cutting out rectangles, measuring, box-filtering to
// grey, replacing pixel values and reading a pixel's colour.
#include "model_fixture.h"

#include <model/dib_operations.h>
#include <model/global_handle.h>

#include <cstring>

namespace {

using namespace model_test;
using test_dibs::HeaderOf;
using test_dibs::Noise;
using test_dibs::PixelAt;

// Runs DIB operations on noisy pictures and compares the results with a second, plain computation
// from bytes kept aside before the call. NoisySpec describes most pictures; the parameterised
// suites derive from this fixture and take sizes and positions from case tables. Refusal tests
// pass unusable input and look at the status, and where it matters at the result place, the
// untouched target and the count of live blocks. Pixels are addressed from the top row although
// storage starts at the bottom, so checks of raw rows convert between the two.
class ModelDibOperations : public ModelTest
{
};

// The largest pixel value of a depth: 1, 15, 255 or 65535. From 24 bits up it is 0xFFFFFF, which
// avoids a shift by 32 and leaves the fourth byte of a 32-bit pixel 0.
uint32_t MaxValue(uint16_t bits)
{
    return bits >= 24 ? 0xFFFFFF : (1u << bits) - 1;
}

// Describes a picture whose table and pixels follow from the salt; different salts keep source and
// destination apart. The table is given 2^bits colours, while clrUsed separately sets what the
// header claims, so a test can ask for a short or zero count.
DibSpec NoisySpec(int32_t width, int32_t height, uint16_t bits, uint32_t salt, int64_t clrUsed = -1)
{
    DibSpec spec{.width = width, .height = height, .bits = bits, .clrUsed = clrUsed};
    if (bits <= 8)
        spec.colours = Colours(1 << bits, salt);
    // Captures by value, because the function is called after NoisySpec has returned. The zeros
    // are drawn with salt + 1, so their places do not depend on the pixel values.
    spec.pixel = [bits, salt](int64_t x, int64_t y) {
        uint32_t value = Noise(x, y, salt) & MaxValue(bits);
        // Some zeros, so that skipping zero bytes shows.
        return (Noise(x, y, salt + 1) % 4 == 0) ? 0 : value;
    };
    return spec;
}

// ---- CopyDibAt ----------------------------------------------------------------------------

struct CopyCase
{
    const char* name;
    uint16_t bits;
    SIZE source;
    SIZE destination;
    // Where the source's top-left pixel lands in the destination. Negative values push the source
    // past the left or top edge, so that its first columns or rows are clipped.
    int x;
    int y;
    BOOL skipZero;
};

// Gives the copy test one CopyCase at a time.
class ModelCopyDibAt : public ModelDibOperations, public testing::WithParamInterface<CopyCase>
{
};

// Works out every destination pixel from the saved bytes, including those the copy must leave
// alone, so that a write outside the overlap shows as well as a missing one.
TEST_P(ModelCopyDibAt, EveryPixelFollowsTheRule)
{
    const CopyCase& c = GetParam();
    auto sourceBytes = test_dibs::DibBytes(NoisySpec(c.source.cx, c.source.cy, c.bits, 1));
    auto destinationBytes =
        test_dibs::DibBytes(NoisySpec(c.destination.cx, c.destination.cy, c.bits, 2));
    MemoryHandle source = test_dibs::BlockOf(sourceBytes);
    MemoryHandle destination = test_dibs::BlockOf(destinationBytes);
    ASSERT_EQ(CopyDibAt(destination, source, c.x, c.y, c.skipZero), VE_SUCCESS);
    auto result = BlockBytes(destination);
    ASSERT_EQ(result.size(), destinationBytes.size());
    EXPECT_EQ(BlockBytes(source), sourceBytes) << "the source changed";
    for (int64_t dy = 0; dy < c.destination.cy; ++dy) {
        for (int64_t dx = 0; dx < c.destination.cx; ++dx) {
            // Maps a destination pixel back to the source. With x = -2, destination column 0 reads
            // source column 2 and column 2 reads column 4, the last of five.
            int64_t sx = dx - c.x;
            int64_t sy = dy - c.y;
            uint32_t expected = PixelAt(destinationBytes, dx, dy);
            if (sx >= 0 && sy >= 0 && sx < c.source.cx && sy < c.source.cy) {
                uint32_t value = PixelAt(sourceBytes, sx, sy);
                // A zero leaves the destination pixel in place under two conditions together: the
                // flag is set and the depth is 8 bits. At other depths zeros are copied like any
                // value.
                if (!(c.skipZero && c.bits == 8 && value == 0))
                    expected = value;
            }
            ASSERT_EQ(PixelAt(result, dx, dy), expected) << "at " << dx << "," << dy;
        }
    }
    // The colour tables are the same size here: the destination's is the source's now.
    BITMAPINFOHEADER header = HeaderOf(sourceBytes);
    size_t table = 4 * test_dibs::ColoursOf(header);
    EXPECT_EQ(std::memcmp(result.data() + 40, sourceBytes.data() + 40, table), 0);
    FreeBlock(source);
    FreeBlock(destination);
}

// The 4-bit cases vary the parity of x because two pixels share a byte: at odd x a source pixel
// from a high nibble lands in a low one, while at even x nibbles keep their place. The outside
// cases start exactly at the edge, such as x = 6 in a width of 6, and still have to succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelCopyDibAt,
    testing::Values(CopyCase{"Bits24FromTheThirdColumn", 24, {5, 3}, {6, 4}, -2, 0, FALSE},
                    CopyCase{"Bits24Inside", 24, {3, 2}, {7, 5}, 2, 1, FALSE},
                    CopyCase{"Bits24PastTheBottomRight", 24, {5, 5}, {6, 6}, 3, 4, FALSE},
                    CopyCase{"Bits24AboveTheTop", 24, {4, 5}, {6, 6}, 1, -3, FALSE},
                    CopyCase{"Bits24Outside", 24, {4, 4}, {6, 6}, 6, 0, FALSE},
                    CopyCase{"Bits24FarOutside", 24, {4, 4}, {6, 6}, -4, -9, FALSE},
                    CopyCase{"Bits24LargerThanTheDestination", 24, {9, 9}, {4, 3}, -2, -3, FALSE},
                    CopyCase{"Bits8", 8, {5, 4}, {9, 6}, 3, 1, FALSE},
                    CopyCase{"Bits8SkipZeroKeepsTheDestination", 8, {5, 4}, {9, 6}, 3, 1, TRUE},
                    CopyCase{"Bits8SkipZeroClipped", 8, {7, 7}, {5, 5}, -1, -2, TRUE},
                    CopyCase{"Bits4OddX", 4, {5, 3}, {9, 4}, 1, 0, FALSE},
                    CopyCase{"Bits4EvenX", 4, {5, 3}, {9, 4}, 2, 1, FALSE},
                    CopyCase{"Bits4NegativeOddX", 4, {6, 3}, {9, 4}, -1, 0, FALSE},
                    CopyCase{"Bits4NegativeEvenX", 4, {6, 3}, {4, 4}, -2, -1, FALSE},
                    // Skip-zero only applies to 8 bits.
                    CopyCase{"Bits4SkipZeroCopiesZeros", 4, {6, 3}, {8, 4}, 1, 0, TRUE},
                    CopyCase{"Bits24SkipZeroCopiesZeros", 24, {4, 4}, {5, 5}, 0, 0, TRUE}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// The header's colour counts differ here, so the pixels of the two blocks begin at different
// offsets. Copying the whole larger source table would overwrite the destination's pixels.
TEST_F(ModelDibOperations, CopyDibAtWritesNoMoreTableThanBothHold)
{
    struct Row
    {
        const char* name;
        int64_t sourceColours;
        int64_t destinationColours;
    };
    for (const Row& row :
         {Row{"larger source table", 256, 16}, Row{"smaller source table", 4, 256}}) {
        SCOPED_TRACE(row.name);
        auto sourceBytes = test_dibs::DibBytes(NoisySpec(4, 4, 8, 3, row.sourceColours));
        auto destinationBytes = test_dibs::DibBytes(NoisySpec(4, 4, 8, 4, row.destinationColours));
        MemoryHandle source = test_dibs::BlockOf(sourceBytes);
        MemoryHandle destination = test_dibs::BlockOf(destinationBytes);
        ASSERT_EQ(CopyDibAt(destination, source, 0, 0, FALSE), VE_SUCCESS);
        auto result = BlockBytes(destination);
        ASSERT_EQ(result.size(), destinationBytes.size());
        // The shorter table sets the limit. With 256 colours into 16, 64 bytes are copied and
        // nothing remains; with 4 into 256, 16 bytes are copied and the other 1008 stay the
        // destination's.
        size_t copied = 4 * std::min(row.sourceColours, row.destinationColours);
        size_t table = 4 * row.destinationColours;
        EXPECT_EQ(std::memcmp(result.data() + 40, sourceBytes.data() + 40, copied), 0);
        EXPECT_EQ(std::memcmp(result.data() + 40 + copied, destinationBytes.data() + 40 + copied,
                              table - copied),
                  0);
        // The pixels are the source's: nothing of the table ran into them.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(PixelAt(result, x, y), PixelAt(sourceBytes, x, y));
        }
        FreeBlock(source);
        FreeBlock(destination);
    }
}

// Covers a null on either side, unequal depths, one block used as both source and destination, and
// a block too short for a header. The refused calls must leave the 8-bit target as it was.
TEST_F(ModelDibOperations, CopyDibAtRefusals)
{
    MemoryHandle a24 = MakeDib(NoisySpec(3, 3, 24, 1));
    MemoryHandle b8 = MakeDib(NoisySpec(3, 3, 8, 2));
    MemoryHandle junk = PlainBlock(30);
    auto before = BlockBytes(b8);
    EXPECT_EQ(CopyDibAt(nullptr, a24, 0, 0, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(CopyDibAt(a24, nullptr, 0, 0, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(CopyDibAt(b8, a24, 0, 0, FALSE), VE_INVALID_PARAMETER) << "two depths";
    EXPECT_EQ(CopyDibAt(b8, b8, 1, 1, FALSE), VE_INVALID_PARAMETER) << "an image onto itself";
    EXPECT_EQ(CopyDibAt(b8, junk, 0, 0, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(BlockBytes(b8), before);
    // Other depths copy no pixels.
    auto oneBits = test_dibs::DibBytes(NoisySpec(9, 2, 1, 5));
    MemoryHandle target = test_dibs::BlockOf(oneBits);
    MemoryHandle ones = MakeDib(NoisySpec(9, 2, 1, 6));
    EXPECT_EQ(CopyDibAt(target, ones, 0, 0, FALSE), VE_SUCCESS);
    auto after = BlockBytes(target);
    // Pixels start at byte 48: the 40-byte header and two table entries of 4 bytes. The call
    // reports success for 1 bit, yet nothing from there on may change.
    EXPECT_TRUE(std::equal(after.begin() + 48, after.end(), oneBits.begin() + 48));
    for (MemoryHandle h : {a24, b8, junk, target, ones})
        FreeBlock(h);
}

// Runs the copy through two CGlobalHandle objects, with the position given as a point.
TEST_F(ModelDibOperations, CopyDibAtRectOnHolders)
{
    CGlobalHandle destination;
    CGlobalHandle source;
    auto destinationBytes = test_dibs::DibBytes(NoisySpec(6, 6, 24, 1));
    auto sourceBytes = test_dibs::DibBytes(NoisySpec(2, 2, 24, 2));
    MemoryHandle variable = test_dibs::BlockOf(destinationBytes);
    // Take receives the variable's address, and the same variable then carries the second block.
    // The test frees neither block itself after handing it over.
    destination.Take(&variable);
    variable = test_dibs::BlockOf(sourceBytes);
    source.Take(&variable);
    ASSERT_EQ(destination.CopyDibAtRect(source, POINT{3, 4}), VE_SUCCESS);
    auto result = BlockBytes(destination.GetHandle());
    // With the position (3, 4), source (0, 0) lands on (3, 4) and (1, 1) on (4, 5). Pixel (2, 4),
    // one step to the left, has to keep its old colour.
    EXPECT_EQ(PixelAt(result, 3, 4), PixelAt(sourceBytes, 0, 0));
    EXPECT_EQ(PixelAt(result, 4, 5), PixelAt(sourceBytes, 1, 1));
    EXPECT_EQ(PixelAt(result, 2, 4), PixelAt(destinationBytes, 2, 4));
}

// ---- CopyDibMasked ------------------------------------------------------------------------

struct MaskedCase
{
    const char* name;
    SIZE source;
    SIZE destination;
    int x;
    int y;
};

// Gives the masked copy one MaskedCase at a time.
class ModelCopyDibMasked : public ModelDibOperations, public testing::WithParamInterface<MaskedCase>
{
};

// Recomputes each destination pixel from the three saved pictures. About a quarter of the mask is
// zero by NoisySpec's rule, so both copied and kept pixels occur inside the overlap.
TEST_P(ModelCopyDibMasked, CopiesWhereTheMaskIsNotZero)
{
    const MaskedCase& c = GetParam();
    auto sourceBytes = test_dibs::DibBytes(NoisySpec(c.source.cx, c.source.cy, 24, 1));
    auto destinationBytes =
        test_dibs::DibBytes(NoisySpec(c.destination.cx, c.destination.cy, 24, 2));
    // The mask has the source's size, not the destination's, and moves with the source: it is read
    // at (sx, sy) below. A value of 1 copies the pixel as fully as 255, with no blending.
    auto maskBytes = test_dibs::DibBytes(NoisySpec(c.source.cx, c.source.cy, 8, 3));
    MemoryHandle source = test_dibs::BlockOf(sourceBytes);
    MemoryHandle destination = test_dibs::BlockOf(destinationBytes);
    MemoryHandle mask = test_dibs::BlockOf(maskBytes);
    ASSERT_EQ(CopyDibMasked(destination, source, mask, c.x, c.y), VE_SUCCESS);
    auto result = BlockBytes(destination);
    for (int64_t dy = 0; dy < c.destination.cy; ++dy) {
        for (int64_t dx = 0; dx < c.destination.cx; ++dx) {
            int64_t sx = dx - c.x;
            int64_t sy = dy - c.y;
            uint32_t expected = PixelAt(destinationBytes, dx, dy);
            if (sx >= 0 && sy >= 0 && sx < c.source.cx && sy < c.source.cy &&
                PixelAt(maskBytes, sx, sy) != 0)
                expected = PixelAt(sourceBytes, sx, sy);
            ASSERT_EQ(PixelAt(result, dx, dy), expected) << "at " << dx << "," << dy;
        }
    }
    EXPECT_EQ(BlockBytes(mask), maskBytes);
    for (MemoryHandle h : {source, destination, mask})
        FreeBlock(h);
}

// ClippedTopLeft starts reading at source pixel (2, 1), and ClippedBottomRight keeps 3 columns and
// 2 rows of the source. Outside begins at (4, 4), just past a 4 x 4 destination, and must succeed
// without a change.
INSTANTIATE_TEST_SUITE_P(Cases, ModelCopyDibMasked,
                         testing::Values(MaskedCase{"Inside", {4, 3}, {8, 8}, 2, 3},
                                         MaskedCase{"ClippedTopLeft", {5, 5}, {6, 6}, -2, -1},
                                         MaskedCase{"ClippedBottomRight", {5, 5}, {6, 6}, 3, 4},
                                         MaskedCase{"Outside", {3, 3}, {4, 4}, 4, 4}),
                         [](const testing::TestParamInfo<MaskedCase>& info) {
                             return std::string(info.param.name);
                         });

// The depths are fixed, 24 bits for the source and 8 for the mask, and the mask is required. Each
// refused call breaks one of these rules or the size rule, and the destination must come through
// unchanged.
TEST_F(ModelDibOperations, CopyDibMaskedRefusesMismatchedImages)
{
    MemoryHandle destination = MakeDib(NoisySpec(5, 5, 24, 1));
    MemoryHandle source = MakeDib(NoisySpec(4, 4, 24, 2));
    MemoryHandle smallMask = MakeDib(NoisySpec(3, 4, 8, 3));
    MemoryHandle wideMask = MakeDib(NoisySpec(4, 4, 24, 3));
    MemoryHandle palette = MakeDib(NoisySpec(4, 4, 8, 4));
    MemoryHandle mask = MakeDib(NoisySpec(4, 4, 8, 5));
    auto before = BlockBytes(destination);
    EXPECT_EQ(CopyDibMasked(destination, source, smallMask, 0, 0), VE_INVALID_PARAMETER)
        << "a mask smaller than the source would be read past its rows";
    EXPECT_EQ(CopyDibMasked(destination, source, wideMask, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(CopyDibMasked(destination, palette, mask, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(CopyDibMasked(destination, source, nullptr, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(BlockBytes(destination), before);
    for (MemoryHandle h : {destination, source, smallMask, wideMask, palette, mask})
        FreeBlock(h);
}

// ---- ExtractSubDib ------------------------------------------------------------------------

struct ExtractCase
{
    const char* name;
    uint16_t bits;
    // The header's colour count. 0 stands for the full table of the depth, 16 for a shortened one,
    // and -1 is passed where the case has no special count.
    int64_t clrUsed;
    SIZE source;
    // Right and bottom are exclusive: {3, 1, 13, 3} is 10 pixels wide and 2 high.
    RECT rect;
};

// Gives the cutting test one ExtractCase at a time.
class ModelExtractSubDib : public ModelDibOperations,
                           public testing::WithParamInterface<ExtractCase>
{
};

// Checks the whole new block: its size, header, colour table, pixels and the unused bits of its
// rows. Every pixel is compared with the source pixel shifted by the rectangle's left and top.
TEST_P(ModelExtractSubDib, TheRectangleWithTheSourcesTable)
{
    const ExtractCase& c = GetParam();
    DibSpec spec = NoisySpec(c.source.cx, c.source.cy, c.bits, 7, c.clrUsed);
    auto sourceBytes = test_dibs::DibBytes(spec);
    FillWideRows(sourceBytes, 7);
    MemoryHandle source = test_dibs::BlockOf(sourceBytes);
    // Starts with a handle that is neither null nor real, so the checks below see what the call
    // itself wrote.
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    ASSERT_EQ(ExtractSubDibRect(source, &result, c.rect), VE_SUCCESS);
    ASSERT_NE(result, nullptr);
    // Neither block may stay locked after the call, the new one as little as the source.
    EXPECT_TRUE(test_dibs::IsUnlocked(result));
    EXPECT_TRUE(test_dibs::IsUnlocked(source));
    auto bytes = BlockBytes(result);

    int64_t width = c.rect.right - c.rect.left;
    int64_t height = c.rect.bottom - c.rect.top;
    BITMAPINFOHEADER in = HeaderOf(sourceBytes);
    BITMAPINFOHEADER out = HeaderOf(bytes);
    uint64_t stride = test_dibs::StrideOf(width, c.bits);
    // Sized from the source header by the reading rule, so a count of 0 at 8 bits still means 1024
    // bytes. For Bits1AtX3 the block is 40 + 8 + 2 rows of 4 + 1 = 57 bytes.
    uint64_t table = 4 * test_dibs::ColoursOf(in);
    // The colour table by the reading rule, the rows, one spare byte.
    EXPECT_EQ(bytes.size(), 40 + table + stride * height + 1);
    EXPECT_EQ(out.biSize, 40u);
    EXPECT_EQ(out.biWidth, width);
    EXPECT_EQ(out.biHeight, height);
    EXPECT_EQ(out.biBitCount, c.bits);
    EXPECT_EQ(out.biSizeImage, stride * height);
    // The count is carried over as written: a source with 0 gives a result with 0, although its
    // table has all the entries of the depth.
    EXPECT_EQ(out.biClrUsed, in.biClrUsed);
    EXPECT_EQ(std::memcmp(bytes.data() + 40, sourceBytes.data() + 40, table), 0);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x)
            ASSERT_EQ(PixelValue(bytes, x, y),
                      PixelValue(sourceBytes, c.rect.left + x, c.rect.top + y))
                << "at " << x << "," << y;
    }
    // Row padding and the bits past the width are 0.
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* line = bytes.data() + 40 + table + row * stride;
        uint64_t usedBits = static_cast<uint64_t>(width) * c.bits;
        // Walks from the first bit after the last pixel to the end of the row, most significant
        // bit first. A row of 10 one-bit pixels has bits 10 to 31 to check. Bits of neighbouring
        // source pixels left there by a shift would fail.
        for (uint64_t bit = usedBits; bit < stride * 8; ++bit)
            ASSERT_EQ((line[bit / 8] >> (7 - bit % 8)) & 1, 0) << "row " << row << " bit " << bit;
    }
    FreeBlock(result);
    FreeBlock(source);
}

// Rectangles that start inside a byte, such as column 3 at 1 bit or column 1 at 4 bits, need their
// bits shifted; those starting at column 8 or 2 can be copied by whole bytes. Bits1OneColumn takes
// just the last bit of a byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelExtractSubDib,
    testing::Values(ExtractCase{"Bits1AtX3", 1, -1, {21, 4}, {3, 1, 13, 3}},
                    ExtractCase{"Bits1WholeBytes", 1, -1, {24, 3}, {8, 0, 24, 3}},
                    ExtractCase{"Bits1OneColumn", 1, -1, {9, 2}, {7, 0, 8, 2}},
                    ExtractCase{"Bits4OddX", 4, -1, {9, 4}, {1, 1, 4, 4}},
                    ExtractCase{"Bits4EvenX", 4, -1, {9, 4}, {2, 0, 9, 2}},
                    // A full-size table read by the reading rule, not biClrUsed x 4.
                    ExtractCase{"Bits8ClrUsed0", 8, 0, {10, 10}, {2, 3, 7, 9}},
                    ExtractCase{"Bits4ClrUsed0", 4, 0, {6, 6}, {1, 1, 4, 5}},
                    ExtractCase{"Bits1ClrUsed0", 1, 0, {12, 4}, {3, 0, 11, 4}},
                    ExtractCase{"Bits8With16Colours", 8, 16, {6, 5}, {0, 0, 6, 5}},
                    ExtractCase{"Bits24", 24, -1, {7, 6}, {2, 1, 7, 3}},
                    ExtractCase{"Bits24Whole", 24, -1, {3, 3}, {0, 0, 3, 3}},
                    ExtractCase{"Bits16", 16, -1, {5, 4}, {1, 1, 4, 3}},
                    ExtractCase{"Bits32", 32, -1, {5, 4}, {0, 2, 2, 4}}),
    [](const testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

// A rectangle must have a positive size and lie wholly inside the image; it is refused, not
// clipped as in the copies. Every refusal with a result place sets it to null, and none leaves a
// block behind.
TEST_F(ModelDibOperations, ExtractSubDibRefusals)
{
    MemoryHandle source = MakeDib(NoisySpec(10, 8, 8, 1));
    int live = LiveBlocks();
    struct Row
    {
        const char* name;
        int x;
        int y;
        int width;
        int height;
    };
    // The image is 10 x 8, so 5 + 6 = 11 is one column too far and 6 + 3 = 9 one row too far. In
    // the last row 1 + INT32_MAX does not fit in 32 bits, so a plain 32-bit sum could not be
    // relied on to catch it.
    const Row rows[] = {
        {"zero width", 0, 0, 0, 3},       {"zero height", 0, 0, 3, 0},
        {"negative width", 2, 2, -1, 3},  {"past the right", 5, 0, 6, 3},
        {"past the bottom", 0, 6, 3, 3},  {"left of the image", -1, 0, 3, 3},
        {"above the image", 0, -1, 3, 3}, {"huge", 1, 1, INT32_MAX, INT32_MAX},
    };
    for (const Row& row : rows) {
        MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
        EXPECT_EQ(ExtractSubDib(source, &result, row.x, row.y, row.width, row.height),
                  VE_INVALID_PARAMETER)
            << row.name;
        EXPECT_EQ(result, nullptr) << row.name;
    }
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    EXPECT_EQ(ExtractSubDib(nullptr, &result, 0, 0, 1, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(ExtractSubDib(source, nullptr, 0, 0, 1, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(LiveBlocks(), live);

    // Compressed rows cannot be cut.
    auto bytes = test_dibs::DibBytes(NoisySpec(4, 4, 8, 2));
    // HeaderOf's result is a copy, so the changed compression field has to be written back to the
    // bytes. The value 1 is BI_RLE8, run-length coding for 8 bits, whose rows have no fixed
    // length.
    BITMAPINFOHEADER header = HeaderOf(bytes);
    header.biCompression = 1;
    std::memcpy(bytes.data(), &header, sizeof header);
    MemoryHandle compressed = test_dibs::BlockOf(bytes);
    EXPECT_EQ(ExtractSubDib(compressed, &result, 0, 0, 2, 2), VE_INVALID_PARAMETER);
    FreeBlock(compressed);
    FreeBlock(source);
}

// ---- Measuring ----------------------------------------------------------------------------

TEST_F(ModelDibOperations, SizeAndBitCountFromTheHeader)
{
    MemoryHandle image = MakeDib(NoisySpec(13, 7, 4, 1));
    SIZE size = GetDibSizeFromHandle(image);
    EXPECT_EQ(size.cx, 13);
    EXPECT_EQ(size.cy, 7);
    EXPECT_EQ(GetDibBitCount(image), 4);
    // One byte short of the 40-byte header, the closest size that must still be refused.
    MemoryHandle junk = PlainBlock(39);
    // The cast gives both list elements the same type, which the loop needs to deduce its list.
    // Both handles must answer zeros, since these functions have no status to return.
    for (MemoryHandle unreadable : {junk, static_cast<MemoryHandle>(nullptr)}) {
        size = GetDibSizeFromHandle(unreadable);
        EXPECT_EQ(size.cx, 0);
        EXPECT_EQ(size.cy, 0);
        EXPECT_EQ(GetDibBitCount(unreadable), 0);
    }
    FreeBlock(junk);
    FreeBlock(image);
}

// ---- ReduceDibToGrey ----------------------------------------------------------------------

// The slow reading of the rule: each output pixel of storage row r and column c from the
// factor x factor block of source storage rows factor x r onward.
uint32_t ReducedLevel(const std::vector<uint8_t>& source, int64_t c, int64_t r, int factor)
{
    // These weights add up to 16, which the shift by 4 divides out again.
    static const int weights3[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    // Every row adds up to 12 and the whole table to 48, matched by the division by 6 and the
    // shift by 3 at the end.
    static const int weights4[4][4] = {{4, 2, 2, 4}, {2, 4, 4, 2}, {2, 4, 4, 2}, {4, 2, 2, 4}};
    BITMAPINFOHEADER header = HeaderOf(source);
    int sum = 0;
    for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i) {
            // Storage row s is row height - 1 - s from the top.
            int64_t top = header.biHeight - 1 - (r * factor + j);
            uint32_t value = PixelAt(source, c * factor + i, top);
            // A set bit counts as 255 and a clear one as 0, without a look at the colour table. An
            // 8-bit pixel value is taken as the grey level itself.
            int level = header.biBitCount == 1 ? (value ? 255 : 0) : static_cast<int>(value);
            int weight = factor == 2 ? 1 : factor == 3 ? weights3[j][i] : weights4[j][i];
            sum += weight * level;
        }
    }
    if (factor == 2)
        return sum >> 2;
    if (factor == 3)
        return sum >> 4;
    // Both steps round down, which together equals sum / 48 rounded down. The largest sum, 48 x
    // 255 = 12240, gives 2040 and then 255.
    return (sum / 6) >> 3;
}

struct ReduceCase
{
    const char* name;
    uint16_t bits;
    SIZE source;
    // The side of the source block that becomes one output pixel; 2, 3 and 4 occur.
    int factor;
};

// Gives the reduction test one ReduceCase at a time.
class ModelReduceDibToGrey : public ModelDibOperations,
                             public testing::WithParamInterface<ReduceCase>
{
};

// Checks the header, the grey table and every level against ReducedLevel, and that the source is
// unchanged. The sizes are mostly not multiples of the factor, so that leftover columns and rows
// are tested.
TEST_P(ModelReduceDibToGrey, EveryPixelIsTheWeightedBlock)
{
    const ReduceCase& c = GetParam();
    auto sourceBytes = test_dibs::DibBytes(NoisySpec(c.source.cx, c.source.cy, c.bits, 11));
    MemoryHandle source = test_dibs::BlockOf(sourceBytes);
    MemoryHandle result = nullptr;
    ASSERT_EQ(ReduceDibToGrey(source, &result, c.factor), VE_SUCCESS);
    auto bytes = BlockBytes(result);
    BITMAPINFOHEADER header = HeaderOf(bytes);
    // Incomplete blocks are dropped: 37 x 9 by 4 gives 9 x 2. Blocks are counted from the first
    // storage row, so the rows lost are those at the top of the picture.
    int64_t width = c.source.cx / c.factor;
    int64_t height = c.source.cy / c.factor;
    uint64_t stride = test_dibs::StrideOf(width, 8);
    EXPECT_EQ(header.biWidth, width);
    EXPECT_EQ(header.biHeight, height);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biClrUsed, 256u);
    EXPECT_EQ(header.biClrImportant, 256u);
    EXPECT_EQ(header.biSizeImage, stride * height);
    // 1064 is the 40-byte header plus 256 table entries of 4 bytes; the rows follow directly.
    EXPECT_EQ(bytes.size(), stride * height + 1064);
    const auto* table = reinterpret_cast<const RGBQUAD*>(bytes.data() + 40);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(table[i].rgbRed == i && table[i].rgbGreen == i && table[i].rgbBlue == i);
    for (int64_t r = 0; r < height; ++r) {
        for (int64_t col = 0; col < width; ++col) {
            // Reads the byte by its storage row, without turning the row number round, because
            // ReducedLevel counts rows in the same way.
            uint32_t got = bytes[1064 + r * stride + col];
            ASSERT_EQ(got, ReducedLevel(sourceBytes, col, r, c.factor))
                << "storage row " << r << " column " << col;
        }
    }
    EXPECT_EQ(BlockBytes(source), sourceBytes);
    FreeBlock(result);
    FreeBlock(source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelReduceDibToGrey,
    testing::Values(ReduceCase{"Bits1By2", 1, {20, 14}, 2}, ReduceCase{"Bits1By3", 1, {10, 10}, 3},
                    ReduceCase{"Bits1By4", 1, {37, 9}, 4}, ReduceCase{"Bits8By2", 8, {9, 7}, 2},
                    ReduceCase{"Bits8By3", 8, {13, 11}, 3}, ReduceCase{"Bits8By4", 8, {16, 16}, 4},
                    ReduceCase{"Bits1WiderThanAWord", 1, {99, 6}, 3}),
    [](const testing::TestParamInfo<ReduceCase>& info) { return std::string(info.param.name); });

// A 1-bit image with one factor x factor block at the bottom-left (the first storage rows).
MemoryHandle BlockImage(int size, int factor, std::function<bool(int, int)> set)
{
    return MakeDib({.width = size, .height = size, .bits = 1, .pixel = [=](auto x, auto y) {
                        // Turns the row from the top into one from the bottom, so set(0, 0) is
                        // asked about the bottom-left pixel. Pixels outside the block are 0
                        // whatever set would answer.
                        int64_t fromBottom = size - 1 - y;
                        bool inBlock = x < factor && fromBottom < factor;
                        return inBlock && set(static_cast<int>(x), static_cast<int>(fromBottom))
                                   ? 1u
                                   : 0u;
                    }});
}

TEST_F(ModelDibOperations, ReduceDibToGreyLevelsOfWholeBlocks)
{
    struct Row
    {
        const char* name;
        int size;
        int factor;
        std::function<bool(int, int)> set;
        int outputSize;
        BYTE level;
    };
    // Level 63 comes up twice by different weights: the centre of a 3 x 3 block gives (4 x 255) >>
    // 4 = 1020 >> 4 = 63, and one pixel of a 2 x 2 block gives 255 >> 2 = 63. Whole blocks must
    // reach 255 exactly. A size of 10 by 3 leaves one column and one row over.
    const Row rows[] = {
        {"by 3, all ones", 10, 3, [](int, int) { return true; }, 3, 255},
        {"by 3, the centre only", 10, 3, [](int x, int y) { return x == 1 && y == 1; }, 3, 63},
        {"by 4, all ones", 8, 4, [](int, int) { return true; }, 2, 255},
        {"by 2, all ones", 4, 2, [](int, int) { return true; }, 2, 255},
        {"by 2, one corner", 4, 2, [](int x, int y) { return x == 0 && y == 0; }, 2, 63},
        {"by 3, none", 9, 3, [](int, int) { return false; }, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryHandle source = BlockImage(row.size, row.factor, row.set);
        MemoryHandle result = nullptr;
        ASSERT_EQ(ReduceDibToGrey(source, &result, row.factor), VE_SUCCESS);
        auto bytes = BlockBytes(result);
        EXPECT_EQ(HeaderOf(bytes).biWidth, row.outputSize);
        EXPECT_EQ(HeaderOf(bytes).biHeight, row.outputSize);
        // The first storage row's first pixel, the last row from the top.
        EXPECT_EQ(PixelAt(bytes, 0, row.outputSize - 1), row.level);
        FreeBlock(result);
        FreeBlock(source);
    }
}

// Uses the 4 x 4 weights on bytes, at their largest sum: a full-white block has to stay 255 and
// not lose a level to rounding or wrap round in a byte.
TEST_F(ModelDibOperations, ReduceDibToGreyOf8BitLevels)
{
    MemoryHandle source =
        MakeDib({.width = 4, .height = 4, .bits = 8, .pixel = [](auto, auto) { return 255u; }});
    MemoryHandle result = nullptr;
    ASSERT_EQ(ReduceDibToGrey(source, &result, 4), VE_SUCCESS);
    EXPECT_EQ(PixelAt(BlockBytes(result), 0, 0), 255u) << "(48 x 255 / 6) >> 3";
    FreeBlock(result);
    FreeBlock(source);
}

TEST_F(ModelDibOperations, ReduceDibToGreyRefusals)
{
    MemoryHandle ones = MakeDib(NoisySpec(12, 12, 1, 1));
    MemoryHandle colour = MakeDib(NoisySpec(12, 12, 24, 1));
    // A width of 2 divided by 3 leaves 0 columns. That is refused instead of giving an empty
    // image.
    MemoryHandle tiny = MakeDib(NoisySpec(2, 5, 8, 1));
    int live = LiveBlocks();
    // Values on both sides of the accepted range of 2 to 4, with zero and a negative one. The
    // result place must be cleared each time.
    for (int factor : {0, 1, 5, -2}) {
        MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
        EXPECT_EQ(ReduceDibToGrey(ones, &result, factor), VE_INVALID_PARAMETER) << factor;
        EXPECT_EQ(result, nullptr);
    }
    MemoryHandle result = nullptr;
    EXPECT_EQ(ReduceDibToGrey(colour, &result, 2), VE_INVALID_PARAMETER)
        << "24-bit rows read as 1 bit per pixel";
    EXPECT_EQ(ReduceDibToGrey(tiny, &result, 3), VE_INVALID_PARAMETER) << "no pixels left";
    EXPECT_EQ(ReduceDibToGrey(nullptr, &result, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(ReduceDibToGrey(ones, nullptr, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(LiveBlocks(), live);
    for (MemoryHandle h : {ones, colour, tiny})
        FreeBlock(h);
}

// Each bit becomes a byte of 255 or 0, starting at the top bit, and the output stops after count
// pixels even in the middle of an input byte.
TEST(ModelExpandBits, BitsBecomeBytesMostSignificantFirst)
{
    struct Row
    {
        std::vector<BYTE> row;
        int count;
        std::vector<BYTE> bytes;
    };
    // 0xA5 is 10100101, a pattern that read from either end gives the same bytes, so the order
    // shows in the other rows: 0x80 with 3 pixels must give 255, 0, 0. In 0x0F, 0xC0 with 11
    // pixels just the top three bits of the second byte, 110, are used.
    const Row rows[] = {
        {{0xA5}, 8, {255, 0, 255, 0, 0, 255, 0, 255}},
        {{0xFF, 0x00}, 16, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0x0F, 0xC0}, 11, {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0}},
        {{0x80}, 3, {255, 0, 0}},
        {{0x01, 0x80}, 9, {0, 0, 0, 0, 0, 0, 0, 255, 255}},
    };
    for (const Row& row : rows) {
        // Two bytes longer than the expected output and filled with 0x77, a value the function
        // does not produce. The byte after the last pixel must still hold it.
        std::vector<BYTE> out(row.bytes.size() + 2, 0x77);
        ExpandBitsToBytes(out.data(), row.row.data(), row.count);
        EXPECT_TRUE(std::equal(row.bytes.begin(), row.bytes.end(), out.begin())) << row.count;
        EXPECT_EQ(out[row.bytes.size()], 0x77) << "written past " << row.count << " pixels";
    }
}

// ---- ReplacePixelValue --------------------------------------------------------------------

TEST_F(ModelDibOperations, ReplacePixelValueByDepth)
{
    struct Row
    {
        const char* name;
        uint16_t bits;
        std::vector<uint32_t> pixels;
        DWORD oldValue;
        DWORD newValue;
        std::vector<uint32_t> expected;
    };
    // The old value is compared whole, not cut to the pixel's size: 0x13 ends in the nibble 3 and
    // 0x107 in the byte 7, yet neither matches anything. A value the depth cannot hold is no
    // error; the call succeeds and changes nothing. At 24 bits 3 x 65536 + 2 x 256 + 1 is
    // 0x030201, and all three bytes have to agree.
    const Row rows[] = {
        {"4 bits, the byte 0x33", 4, {3, 3, 2, 3}, 3, 5, {5, 5, 2, 5}},
        {"4 bits, old past a nibble", 4, {3, 3}, 0x13, 5, {3, 3}},
        {"8 bits", 8, {7, 9, 7, 0}, 7, 200, {200, 9, 200, 0}},
        {"8 bits, old past a byte", 8, {7, 9}, 0x107, 1, {7, 9}},
        {"24 bits, exact colours only",
         24,
         {0x030201, 0x000001, 0x030201, 0x0A0B0C},
         3 * 65536 + 2 * 256 + 1,
         10 * 65536 + 11 * 256 + 12,
         {0x0A0B0C, 0x000001, 0x0A0B0C, 0x0A0B0C}},
        {"24 bits, blue alone matching", 24, {0x000001}, 0x000101, 0x0F0F0F, {0x000001}},
        {"1 bit, to 1", 1, {0, 1, 0, 0, 1}, 0, 1, {1, 1, 1, 1, 1}},
        {"1 bit, to 0", 1, {0, 1, 1, 0, 1}, 1, 0, {0, 0, 0, 0, 0}},
        {"1 bit, an old value it cannot hold", 1, {0, 1, 1}, 7, 0, {0, 1, 1}},
        {"equal values", 8, {4, 5}, 4, 4, {4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int width = static_cast<int>(row.pixels.size());
        // A copy the pixel function can keep for itself. The function ignores y, so both rows of
        // the image hold the same pixels and a replacement that stops after the first row is
        // noticed.
        std::vector<uint32_t> pixels = row.pixels;
        MemoryHandle image = MakeDib(
            {.width = width, .height = 2, .bits = row.bits, .pixel = [pixels](auto x, auto) {
                 return pixels[x];
             }});
        ASSERT_EQ(ReplacePixelValue(image, row.oldValue, row.newValue), VE_SUCCESS);
        auto bytes = BlockBytes(image);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(PixelAt(bytes, x, y), row.expected[x]) << x << "," << y;
        }
        FreeBlock(image);
    }
}

// Looks at the stored byte instead of single pixels: both nibbles of 0x33 must change, giving
// 0x55. Null and a 10-byte block are refused afterwards.
TEST_F(ModelDibOperations, ReplacePixelValueOfTheNibblePairsByte)
{
    MemoryHandle image =
        MakeDib({.width = 2, .height = 1, .bits = 4, .pixel = [](auto, auto) { return 3u; }});
    ASSERT_EQ(ReplacePixelValue(image, 3, 5), VE_SUCCESS);
    auto bytes = BlockBytes(image);
    // The pixel byte follows the 40-byte header and a table of 16 entries, 64 bytes.
    EXPECT_EQ(bytes[40 + 64], 0x55);
    EXPECT_EQ(ReplacePixelValue(nullptr, 3, 5), VE_INVALID_PARAMETER);
    MemoryHandle junk = PlainBlock(10);
    EXPECT_EQ(ReplacePixelValue(junk, 3, 5), VE_INVALID_PARAMETER);
    FreeBlock(junk);
    FreeBlock(image);
}

// ---- GetDibPixelColour --------------------------------------------------------------------

TEST_F(ModelDibOperations, GetDibPixelColourWithAndWithoutAMask)
{
    auto imageBytes = test_dibs::DibBytes(NoisySpec(5, 4, 24, 21));
    auto maskBytes = test_dibs::DibBytes(NoisySpec(5, 4, 8, 22));
    MemoryHandle image = test_dibs::BlockOf(imageBytes);
    MemoryHandle mask = test_dibs::BlockOf(maskBytes);
    // (0, 0) is the first pixel of the last storage row.
    const uint8_t* lastRow = imageBytes.data() + 40 + 3 * 16;
    DWORD expected = 255u << 24 | DWORD{lastRow[0]} << 16 | DWORD{lastRow[1]} << 8 | lastRow[2];
    EXPECT_EQ(GetDibPixelColour({0, 0}, image, nullptr), expected);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint32_t bgr = PixelAt(imageBytes, x, y);
            // Red in the low byte: the pixel's blue, green, red bytes in reverse.
            DWORD colour = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
            EXPECT_EQ(GetDibPixelColour({x, y}, image, nullptr), 0xFF000000 | colour);
            // The mask's value replaces the 255 in the top byte; the colour below it is not
            // scaled. A pixel under a mask value of 0 still answers its colour bits.
            EXPECT_EQ(GetDibPixelColour({x, y}, image, mask),
                      PixelAt(maskBytes, x, y) << 24 | colour);
        }
    }
    FreeBlock(image);
    FreeBlock(mask);
}

// Zero is the answer for a point outside, an image that is not 24-bit, or no image. Without a mask
// it cannot be confused with black, which answers 0xFF000000.
TEST_F(ModelDibOperations, GetDibPixelColourOutsideIsNoColour)
{
    MemoryHandle image = MakeDib(NoisySpec(5, 4, 24, 1));
    MemoryHandle smallMask = MakeDib(NoisySpec(3, 4, 8, 2));
    MemoryHandle palette = MakeDib(NoisySpec(5, 4, 8, 3));
    // One step past each of the four edges of the 5 x 4 image: 5 and 4 are the first invalid
    // column and row.
    for (POINT point : {POINT{-1, 0}, POINT{0, -1}, POINT{5, 0}, POINT{0, 4}})
        EXPECT_EQ(GetDibPixelColour(point, image, nullptr), 0u) << point.x << "," << point.y;
    // Column 4 lies inside the image but outside the mask, which is 3 wide. The point has to be
    // inside both.
    EXPECT_EQ(GetDibPixelColour({4, 0}, image, smallMask), 0u);
    EXPECT_EQ(GetDibPixelColour({0, 0}, palette, nullptr), 0u);
    EXPECT_EQ(GetDibPixelColour({0, 0}, nullptr, nullptr), 0u);
    for (MemoryHandle h : {image, smallMask, palette})
        FreeBlock(h);
}

} // namespace
