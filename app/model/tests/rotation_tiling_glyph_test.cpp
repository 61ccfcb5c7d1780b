// Rotation geometry, pattern tiling and glyph bitmaps.

#include "model_fixture.h"

#include <model/pattern_tiling.h>
#include <model/rotation_geometry.h>
#include <model/transform_renderer.h>

#include <vdibcore/packed_dib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace model_test;

TEST(ModelRotation, PointsTurnClockwiseOnTheScreen)
{
    // The expected point is the centre plus (x cos - y sin, x sin + y cos). For the offset (3, 4)
    // at 90 degrees that is (10 - 4, 20 + 3) = (6, 23), and at -90 degrees (10 + 4, 20 - 3) = (14,
    // 17).
    struct Case
    {
        double degrees;
        double x, y;
    };
    // Centre (10, 20), offset (3, 4).
    const Case cases[] = {
        {0, 13, 24}, {180, 7, 16}, {360, 13, 24}, {90, 6, 23}, {-90, 14, 17},
    };
    for (const Case& c : cases) {
        RotatedPoint p;
        RotatePointAbout(&p, 10, 20, 3, 4, c.degrees);
        // The comparison needs a tolerance, as pi has no exact double and the sines and cosines
        // are off by a tiny amount.
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.degrees;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.degrees;
    }
    // A point right of the centre goes down (y grows) at +90 degrees.
    RotatedPoint p;
    RotatePointAbout(&p, 0, 0, 1, 0, 90);
    EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(ModelRotation, BoundingSizesNeverShrinkAndRoundUp)
{
    struct Case
    {
        double width, height, degrees;
        LONG expectedWidth, expectedHeight;
    };
    // Each side is the larger of the original and the rotated extent, rounded up. At 90 degrees
    // 100 x 50 would turn into 50 x 100, and keeping the larger of each side gives 100 x 100. At
    // 180 degrees the sine is not exactly 0 in doubles, and that remainder must not push the
    // height from 50 to 51.
    const Case cases[] = {
        {100, 50, 0, 100, 50},
        {100, 50, 90, 100, 100},
        {100, 50, 180, 100, 50},
        // (100 + 50) / sqrt 2 = 106.07
        {100, 50, 45, 107, 107},
        {10.5, 3, 0, 11, 3},
        {0, 0, 30, 0, 0},
    };
    for (const Case& c : cases) {
        const SIZE size = RotatedBoundingSize(c.width, c.height, c.degrees);
        EXPECT_EQ(size.cx, c.expectedWidth) << c.width << "x" << c.height << " at " << c.degrees;
        EXPECT_EQ(size.cy, c.expectedHeight) << c.width << "x" << c.height << " at " << c.degrees;
    }
}

// ---------------------------------------------------------------------------------------------
// Tiling

// The colour at a pixel of any depth, red in the low byte.
COLORREF ColourAt(const std::vector<uint8_t>& bytes, int64_t x, int64_t y)
{
    const BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    const uint32_t value = test_dibs::PixelAt(bytes, x, y);
    // A 24-bit pixel value has red in its third byte, the reverse of a COLORREF, so the channels
    // are taken apart and put together again.
    if (header.biBitCount == 24)
        return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    // Other depths hold an index into the colour table, whose 4-byte entries start right after the
    // 40-byte header. Copying the entry out avoids reading an RGBQUAD through a byte pointer.
    RGBQUAD entry;
    std::memcpy(&entry, bytes.data() + 40 + 4 * value, 4);
    return RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

// 3 x 2: column c and row r give a colour of their own.
MemoryHandle Pattern(uint16_t bits)
{
    DibSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bits = bits;
    // With the grey ramp an 8-bit index is its own grey level, so both depths show the same
    // colours and the tests can use one formula.
    if (bits == 8)
        spec.colours = test_dibs::GreyRamp();
    spec.pixel = [bits](int64_t x, int64_t y) -> uint32_t {
        // The six pixels get 10, 50, 90 in the first row and 110, 150, 190 in the second. All
        // differ, so a tile with rows or columns mixed up can't pass.
        const uint32_t grey = uint32_t(40 * x + 100 * y + 10);
        return bits == 8 ? grey : grey | grey << 8 | grey << 16;
    };
    return MakeDib(spec);
}

class ModelTiling : public ModelTest
{
};

TEST_F(ModelTiling, OutputRowsAndColumnsRepeatThePattern)
{
    DibSpec maskSpec;
    maskSpec.width = 3;
    maskSpec.height = 2;
    maskSpec.colours = test_dibs::GreyRamp();
    // The mask has six values of its own, 1 to 3 and 11 to 13, so its tiling is checked
    // independently of the image.
    maskSpec.pixel = [](int64_t x, int64_t y) { return uint32_t(x + 10 * y + 1); };
    MemoryHandle mask = MakeDib(maskSpec);
    struct Case
    {
        uint16_t imageBits;
        int depth;
    };
    // The pairs cover both depths laid out unchanged and both conversions between them.
    for (const Case& c : {Case{24, 24}, Case{8, 24}, Case{8, 8}, Case{24, 8}}) {
        SCOPED_TRACE(std::to_string(c.imageBits) + " -> " + std::to_string(c.depth));
        MemoryHandle image = Pattern(c.imageBits);
        MemoryHandle outImage = nullptr, outMask = nullptr;
        // The height comes before the width: 5, 7 makes 5 rows of 7 columns. Neither is a multiple
        // of the 2 x 3 pattern, so the last repeat is cut off in both directions.
        ASSERT_EQ(TileDib(image, mask, 5, 7, &outImage, &outMask, c.depth, TRUE), VE_SUCCESS);
        const std::vector<uint8_t> out = BlockBytes(outImage);
        const std::vector<uint8_t> outMaskBytes = BlockBytes(outMask);
        EXPECT_EQ(test_dibs::HeaderOf(out).biWidth, 7);
        EXPECT_EQ(test_dibs::HeaderOf(out).biHeight, 5);
        EXPECT_EQ(test_dibs::HeaderOf(out).biBitCount, c.depth);
        std::set<uint32_t> firstBlock;
        for (int r = 0; r < 5; ++r) {
            for (int col = 0; col < 7; ++col) {
                const int pc = col % 3, pr = r % 2;
                // Reducing 24 bits to 8 picks its own colours, so no exact value is expected. Each
                // pixel is only compared with its counterpart in the first copy of the pattern.
                if (c.imageBits == 24 && c.depth == 8) {
                    // The reduction's indices, laid by the same sequence.
                    EXPECT_EQ(test_dibs::PixelAt(out, col, r), test_dibs::PixelAt(out, pc, pr));
                } else {
                    const BYTE grey = BYTE(40 * pc + 100 * pr + 10);
                    EXPECT_EQ(ColourAt(out, col, r), RGB(grey, grey, grey)) << col << "," << r;
                }
                EXPECT_EQ(test_dibs::PixelAt(outMaskBytes, col, r), uint32_t(pc + 10 * pr + 1));
                if (col < 3 && r < 2)
                    firstBlock.insert(test_dibs::PixelAt(out, col, r));
            }
        }
        // Without this count the reduced case would also pass if every pixel had the same index.
        // Six different values show that the pattern's colours were kept apart.
        EXPECT_EQ(firstBlock.size(), 6u);
        FreeBlock(outImage);
        FreeBlock(outMask);
        FreeBlock(image);
    }
    FreeBlock(mask);
}

TEST_F(ModelTiling, RefusalsMakeNothing)
{
    MemoryHandle image = Pattern(24);
    DibSpec fourBit;
    fourBit.bits = 4;
    fourBit.width = 2;
    fourBit.height = 2;
    fourBit.colours = std::vector<RGBQUAD>(16);
    MemoryHandle shallow = MakeDib(fourBit);
    MemoryHandle out = nullptr, outMask = nullptr;
    // Each call breaks one rule: an output depth of 16, a 4-bit source, a height of 0 and a 24-bit
    // image in the place of the mask. The otherwise valid arguments make sure that the named one
    // causes the refusal.
    EXPECT_EQ(TileDib(image, nullptr, 5, 7, &out, nullptr, 16, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(TileDib(shallow, nullptr, 5, 7, &out, nullptr, 24, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(TileDib(image, nullptr, 0, 7, &out, nullptr, 24, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(TileDib(image, image, 5, 7, &out, &outMask, 24, FALSE), VE_INVALID_PARAMETER);
    // The outputs stay null, so a caller has nothing to free after a refusal.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outMask, nullptr);
    FreeBlock(image);
    FreeBlock(shallow);
}

TEST_F(ModelTiling, ScaledTileResamplesFirstAndRefusesAScaleOfNoPixels)
{
    // 10 x 10 of 2 x 2 blocks, each block a colour of its own: at 50 % each block is a pixel.
    DibSpec spec;
    spec.width = 10;
    spec.height = 10;
    spec.bits = 24;
    // Halving a coordinate gives the block number, 0 to 4, and each direction has its own channel:
    // the low byte follows the column and the next byte the row. Pixel (3, 7) lies in block (1, 3)
    // and gets 40 | 150 << 8.
    spec.pixel = [](int64_t x, int64_t y) { return uint32_t((x / 2) * 40 | ((y / 2) * 50) << 8); };
    MemoryHandle image = MakeDib(spec);
    MemoryHandle out = nullptr;
    TileRequest request;
    request.image = image;
    // At 50 % the 10 x 10 image becomes a 5 x 5 tile, which is why the expected values below
    // repeat every 5 pixels. Tiling first and scaling afterwards would give a different period on
    // a 12 x 11 target.
    request.scale = 50;
    request.targetWidth = 12;
    request.targetHeight = 11;
    request.outImage = &out;
    ASSERT_EQ(ScaledTile(request), VE_SUCCESS);
    const std::vector<uint8_t> bytes = BlockBytes(out);
    for (int r = 0; r < 11; ++r) {
        for (int c = 0; c < 12; ++c) {
            const uint32_t expected = uint32_t((c % 5) * 40 | ((r % 5) * 50) << 8);
            EXPECT_EQ(test_dibs::PixelAt(bytes, c, r), expected) << c << "," << r;
        }
    }
    FreeBlock(out);
    // Cleared after the block is freed, so that the null check below shows the refused call made
    // nothing.
    out = nullptr;

    DibSpec wide;
    wide.width = 50;
    wide.height = 50;
    wide.bits = 24;
    MemoryHandle fifty = MakeDib(wide);
    request.image = fifty;
    // 1 % of 50 is half a pixel, which leaves a tile without any pixels and so nothing to repeat.
    request.scale = 1;
    EXPECT_EQ(ScaledTile(request), VE_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);
    FreeBlock(fifty);
    FreeBlock(image);
}

// ---------------------------------------------------------------------------------------------
// The pattern object

MemoryHandle g_readImage = nullptr;

// Stands in for a successful file read. The variable is cleared because ownership passes to the
// caller; a second read must not hand out the same block.
VeloqErrorCode HandOverRead(const char*, MemoryHandle* image)
{
    *image = g_readImage;
    g_readImage = nullptr;
    return VE_SUCCESS;
}

// Stands in for a failing read and leaves the output untouched, so the caller has only the error
// code to go by.
VeloqErrorCode RefuseRead(const char*, MemoryHandle*)
{
    return VE_FILE_CORRUPTED;
}

class ModelPattern : public ModelTest
{
  protected:
    // The reader is a process-wide hook. It is removed here so that later tests don't load through
    // a function left over from this one.
    void TearDown() override
    {
        SetModelImageReader(nullptr);
        ModelTest::TearDown();
    }
};

TEST_F(ModelPattern, LoadKeepsTwentyFourBitsAndConvertsShallowerImages)
{
    CPattern pattern;
    // No reader has been set yet, and a named file then fails with an unknown type.
    EXPECT_EQ(pattern.Load("a.png"), VE_UNKNOWN_FILE_TYPE);
    EXPECT_EQ(pattern.Load(""), VE_SUCCESS);
    EXPECT_EQ(pattern.GetImage(), nullptr);

    SetModelImageReader(&HandOverRead);
    for (uint16_t bits : {8, 24}) {
        // The pattern image is handed over by the reader, so the test doesn't free it. Both depths
        // end as 24 bits with the same grey at (2, 1): 40 * 2 + 100 + 10 = 190.
        g_readImage = Pattern(bits);
        ASSERT_EQ(pattern.Load("pattern.bmp"), VE_SUCCESS);
        EXPECT_EQ(pattern.GetFileName(), "pattern.bmp");
        const std::vector<uint8_t> held = BlockBytes(pattern.GetImage());
        EXPECT_EQ(test_dibs::HeaderOf(held).biBitCount, 24);
        EXPECT_EQ(ColourAt(held, 2, 1), RGB(190, 190, 190));
    }
    SetModelImageReader(&RefuseRead);
    // The failed load also drops the image held from the loop above; the object doesn't fall back
    // to the previous pattern.
    EXPECT_EQ(pattern.Load("broken.bmp"), VE_FILE_CORRUPTED);
    EXPECT_EQ(pattern.GetImage(), nullptr);
}

TEST_F(ModelPattern, SetHoldsCopies)
{
    MemoryHandle image = Pattern(24);
    MemoryHandle mask = Pattern(8);
    CPattern pattern;
    ASSERT_EQ(pattern.Set(image, mask, "copy"), VE_SUCCESS);
    // A different handle with equal bytes means a copy was made, so the test still owns its two
    // blocks and frees them at the end.
    EXPECT_NE(pattern.GetImage(), image);
    EXPECT_EQ(BlockBytes(pattern.GetImage()), BlockBytes(image));
    EXPECT_EQ(BlockBytes(pattern.GetMask()), BlockBytes(mask));
    // A null mask removes the one set before, rather than leaving an old mask beside a new image.
    ASSERT_EQ(pattern.Set(image, nullptr, "again"), VE_SUCCESS);
    EXPECT_EQ(pattern.GetMask(), nullptr);
    FreeBlock(image);
    FreeBlock(mask);
}

// ---------------------------------------------------------------------------------------------
// Glyph bitmaps

class ModelGlyph : public ModelTest
{
};

TEST_F(ModelGlyph, CoverageLevelsScaleToTheFullByte)
{
    struct Case
    {
        int levels;
        BYTE value;
        BYTE expected;
    };
    // The result is value * 255 / levels, cut to a whole number. With 64 levels a value of 1 gives
    // 3.98 and so 3, and 32 gives 127.5 and so 127. The top value equals the level count, not one
    // less, and reaches exactly 255.
    const Case cases[] = {
        {64, 64, 255}, {64, 1, 3},  {64, 0, 0},  {64, 32, 127},
        {16, 16, 255}, {16, 1, 15}, {4, 4, 255}, {4, 1, 63},
    };
    for (const Case& c : cases) {
        // One row of four pixels: the value and three zeros.
        const BYTE coverage[4] = {c.value, 0, 0, 0};
        MemoryHandle dib = nullptr;
        ASSERT_EQ(CreateGlyphDib(coverage, 4, 4, 1, c.levels, FALSE, &dib), VE_SUCCESS);
        const std::vector<uint8_t> bytes = BlockBytes(dib);
        EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), c.expected)
            << c.levels << " levels, value " << int(c.value);
        FreeBlock(dib);
    }
}

TEST_F(ModelGlyph, HeaderAndTablesFollowTheLevelsAndInvertFlag)
{
    // Two rows of three pixels in strides of 4: the values 2 and 6 are padding. The 64 at the
    // front is full coverage and becomes the 255 checked in the first pixel byte.
    const BYTE coverage[8] = {64, 0, 1, 2, 3, 4, 5, 6};
    MemoryHandle dib = nullptr;
    ASSERT_EQ(CreateGlyphDib(coverage, 8, 3, 2, 64, FALSE, &dib), VE_SUCCESS);
    std::vector<uint8_t> bytes = BlockBytes(dib);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biSizeImage, 8u); // stride 4 x 2 rows
    EXPECT_EQ(header.biClrUsed, 256u);
    EXPECT_EQ(bytes.size(), 40u + 1024u + 8u);
    EXPECT_EQ(bytes[40 + 4 * 0], 255); // entry 0 is white: 255 - i
    EXPECT_EQ(bytes[40 + 4 * 255], 0);
    // The rows keep the order of the coverage buffer: its first row is storage row 0.
    EXPECT_EQ(bytes[40 + 1024], 255);
    FreeBlock(dib);
    // The flag changes the colour table alone in what is checked here: entry 0 goes from 255 to 0.
    ASSERT_EQ(CreateGlyphDib(coverage, 8, 3, 2, 64, TRUE, &dib), VE_SUCCESS);
    bytes = BlockBytes(dib);
    EXPECT_EQ(bytes[40 + 4 * 0], 0); // plain ramp
    FreeBlock(dib);

    // The refused inputs are a level count of 8, missing coverage data and a width of 0, each with
    // the other arguments valid.
    EXPECT_EQ(CreateGlyphDib(coverage, 8, 3, 2, 8, FALSE, &dib), VE_INVALID_PARAMETER);
    EXPECT_EQ(CreateGlyphDib(nullptr, 8, 3, 2, 64, FALSE, &dib), VE_INVALID_PARAMETER);
    EXPECT_EQ(CreateGlyphDib(coverage, 8, 0, 2, 64, FALSE, &dib), VE_INVALID_PARAMETER);
    EXPECT_EQ(dib, nullptr);
}

TEST_F(ModelGlyph, TwoLevelsAreExpandedToZeroAnd255)
{
    // Two rows of 10 pixels, 1 bit each, rows of 4 bytes.
    const BYTE coverage[8] = {0xA0, 0x40, 0, 0, 0x01, 0xC0, 0, 0};
    CTransformRenderer renderer;
    // Without a glyph there is nothing to draw and MakeBitmap answers 0, against 1 for a bitmap
    // made.
    EXPECT_EQ(renderer.MakeBitmap(), 0);
    ASSERT_TRUE(renderer.SetLevels(2));
    // A refused count leaves the 2 set before in force, as the expansion below still reads the
    // coverage as single bits.
    EXPECT_FALSE(renderer.SetLevels(3));
    renderer.SetGlyph(10, 2, coverage, sizeof coverage);
    ASSERT_EQ(renderer.MakeBitmap(), 1);
    const std::vector<uint8_t> bytes = BlockBytes(renderer.GetResult());
    EXPECT_EQ(test_dibs::HeaderOf(bytes).biBitCount, 8);
    // Pixels start after the 40-byte header and the 256 entries of 4 bytes. Ten pixels of 8 bits
    // need rows of 12 bytes, hence the 12 * r below.
    const uint8_t* rows = bytes.data() + 40 + 1024;
    // The highest bit is the leftmost pixel. 0xA0 sets pixels 0 and 2 and 0x40 in the second byte
    // sets pixel 9; in the next row 0x01 sets pixel 7 and 0xC0 pixels 8 and 9.
    const int expected[2][10] = {{255, 0, 255, 0, 0, 0, 0, 0, 0, 255},
                                 {0, 0, 0, 0, 0, 0, 0, 255, 255, 255}};
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(rows[12 * r + x], expected[r][x]) << x << "," << r;
}

TEST_F(ModelGlyph, TheIdentityTestComparesSixteenSixteenValues)
{
    struct Case
    {
        double m00, m10, m01, m11;
        bool transformed;
        int32_t fixed[4];
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double shear = std::tan(-18.5 * 3.14159265358979323846 / 180);
    // The elements are compared after conversion to fixed point, where 1 is 65536. Differences of
    // 1e-12 vanish, and 1 - 1e-12 must come out as 65536, so values are rounded, not cut. One step
    // of 1 / 65536 is enough to count as a transform. NaN becomes 0 and 1e9 stops at the largest
    // 32-bit value, because a plain cast of either scaled value to int32_t is undefined in C++.
    const Case cases[] = {
        {1, 0, 0, 1, false, {65536, 0, 0, 65536}},
        {1 + 1e-12, 1e-12, -1e-12, 1 - 1e-12, false, {65536, 0, 0, 65536}},
        {1, 0, shear, 1, true, {65536, 0, int32_t(shear * 65536), 65536}},
        {1 + 1.0 / 65536, 0, 0, 1, true, {65537, 0, 0, 65536}},
        {-0.5, 0, 0, 2, true, {-32768, 0, 0, 131072}},
        {nan, 0, 0, 1e9, true, {0, 0, 0, 0x7FFFFFFF}},
    };
    for (const Case& c : cases) {
        CTransformRenderer renderer;
        renderer.SetMatrix(c.m00, c.m10, c.m01, c.m11);
        EXPECT_EQ(renderer.SetTransform(), c.transformed) << c.m00 << " " << c.m01;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(renderer.GetGlyphTransform()[i], c.fixed[i]) << c.m00 << " element " << i;
    }
}

} // namespace
