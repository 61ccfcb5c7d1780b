// The layer library: content search, margin resize at every depth, the blend-range builder, the
// finishing routines and the point reader.

#include "canvas_fixture.h"

#include <model/layer_library.h>

#include <afxgeom.h>

namespace {

using namespace canvas_test;

class ModelLayerLibrary : public CanvasTest
{
};

TEST_F(ModelLayerLibrary, ContentRectangleHonoursTheBackground)
{
    // Two pixels, (1,2) and (3,1), differ from the 255 background. Their bounding box has
    // exclusive right and bottom edges: left 1, top 1, right 3 + 1 = 4, bottom 2 + 1 = 3.
    MemoryHandle mask = Grey8(5, 4, [](int64_t x, int64_t y) {
        return (x == 1 && y == 2) || (x == 3 && y == 1) ? 7u : 255u;
    });
    RECT content;
    ASSERT_EQ(FindContentRect(mask, 255, &content), VE_SUCCESS);
    EXPECT_EQ(CRect(content), CRect(1, 1, 4, 3));
    // With background 0 both 7 and 255 count as content, so the result is the full 5 by 4 area.
    ASSERT_EQ(FindContentRect(mask, 0, &content), VE_SUCCESS);
    EXPECT_EQ(CRect(content), CRect(0, 0, 5, 4));
    // A picture that is all background is no error: the call succeeds and hands back an empty
    // rectangle.
    MemoryHandle blank = Level8(3, 3, 0);
    ASSERT_EQ(FindContentRect(blank, 0, &content), VE_SUCCESS);
    EXPECT_TRUE(CRect(content).IsRectEmpty());
    MemoryHandle colour = Solid24(2, 2, 0);
    EXPECT_EQ(FindContentRect(colour, 0, &content), VE_INVALID_PARAMETER);
    model_test::FreeBlock(mask);
    model_test::FreeBlock(blank);
    model_test::FreeBlock(colour);
}

// Margins at every depth: the source lands at (left, top), the new area takes the fill.
struct MarginCase
{
    uint16_t bits;
    // A positive margin adds pixels on its side, a negative one cuts them off. Margins 2, 1, -3, 0
    // turn the 7 by 5 source into 7 + 2 - 3 = 6 by 5 + 1 + 0 = 6.
    LONG left, top, right, bottom;
};

class ModelLayerMargins : public ModelLayerLibrary, public testing::WithParamInterface<MarginCase>
{
};

TEST_P(ModelLayerMargins, SourceLandsAtTheMarginsAndTheRestIsFill)
{
    const MarginCase& c = GetParam();
    const int width = 7, height = 5;
    // For indexed depths this is the highest index: 1 at one bit, 15 at four, 255 at eight.
    uint32_t top = c.bits == 24 ? 0xFFFFFF : (1u << c.bits) - 1;
    auto value = [&](int64_t x, int64_t y) {
        // The modulo keeps indexed source values below top, which is the fill, so a pixel taken
        // from the wrong area can't pass unnoticed. At one bit the source is all 0 and the fill is
        // 1. At 24 bits the values reach only 6 * 5 + 4 * 3 + 1 = 43, far from the fill.
        return static_cast<uint32_t>((x * 5 + y * 3 + 1) % top);
    };
    MemoryHandle source =
        c.bits == 24 ? Picture24(width, height, value) : Indexed(width, height, c.bits, value);
    DWORD fill = c.bits == 24 ? 0xABCDEF : top;
    MemoryHandle result = nullptr;
    ASSERT_EQ(ResizeDibMargins(source, &result, c.left, c.top, c.right, c.bottom, fill),
              VE_SUCCESS);
    auto bytes = BlockBytes(result);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    ASSERT_EQ(header.biWidth, width + c.left + c.right);
    ASSERT_EQ(header.biHeight, height + c.top + c.bottom);
    EXPECT_EQ(header.biBitCount, c.bits);
    for (int64_t y = 0; y < header.biHeight; ++y) {
        for (int64_t x = 0; x < header.biWidth; ++x) {
            // Takes a result position back to the source. With left = 2, x = 0 gives -2, which is
            // outside and so fill; with left = -1 it gives 1, as the first source column was cut.
            int64_t sx = x - c.left, sy = y - c.top;
            bool inside = sx >= 0 && sy >= 0 && sx < width && sy < height;
            ASSERT_EQ(test_dibs::PixelAt(bytes, x, y), inside ? value(sx, sy) : fill)
                << x << "," << y;
        }
    }
    if (c.bits <= 8) {
        auto from = BlockBytes(source);
        // The table follows the 40-byte header with four bytes per colour, so 4 << bits is its
        // size: 8 bytes at one bit, 64 at four, 1024 at eight.
        EXPECT_EQ(std::memcmp(bytes.data() + 40, from.data() + 40, 4u << c.bits), 0)
            << "the colour table travels";
    }
    model_test::FreeBlock(source);
    model_test::FreeBlock(result);
}

// The left margins at four bits are odd and those at one bit are no multiples of 8, so pixels
// change their place within a byte and a plain byte copy of the rows would fail.
INSTANTIATE_TEST_SUITE_P(Depths, ModelLayerMargins,
                         testing::Values(MarginCase{24, 2, 1, -3, 0}, MarginCase{8, -1, -2, 4, 3},
                                         MarginCase{4, 1, 0, 0, -1}, MarginCase{4, -3, 1, 2, 0},
                                         MarginCase{1, 3, 2, -1, 1}, MarginCase{1, -5, -1, 9, 0}));

TEST_F(ModelLayerLibrary, MarginResizeRefusesEmptyAndHugeResults)
{
    MemoryHandle source = Level8(4, 4, 1), result = nullptr;
    // Cutting 2 from each side of a 4-pixel width leaves 0 columns, which is refused just like a
    // negative size.
    EXPECT_EQ(ResizeDibMargins(source, &result, -2, 0, -2, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(ResizeDibMargins(source, &result, 0, 0, 70000, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(ResizeDibMargins(source, &result, 0, -2147483647, 0, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(ResizeDibMargins(nullptr, &result, 1, 1, 1, 1, 0), VE_INVALID_PARAMETER);
    // None of the refusals may write the output handle; it still has its initial null.
    EXPECT_EQ(result, nullptr);
    // The left offset plus the source width of 4 exceeds a 32-bit signed integer, so the position
    // has to be refused and not wrap round.
    EXPECT_EQ(PasteIntoNewDib(source, &result, 3, 3, 2147483647, 0, 0), VE_INVALID_PARAMETER);
    // A 4 by 4 source at (1,1) in a 6 by 5 result covers x and y from 1 to 4. The reads check the
    // fill before it, its last pixel at (4,4) and the fill just right of it.
    ASSERT_EQ(PasteIntoNewDib(source, &result, 6, 5, 1, 1, 9), VE_SUCCESS);
    EXPECT_EQ(PixelOf(result, 0, 0), 9u);
    EXPECT_EQ(PixelOf(result, 4, 4), 1u);
    EXPECT_EQ(PixelOf(result, 5, 4), 9u);
    model_test::FreeBlock(source);
    model_test::FreeBlock(result);
}

struct RangeCase
{
    // Four bounds: the weight rises from the first to the second, stays at 255 up to the third and
    // falls to 0 at the fourth.
    BYTE range[4];
    std::vector<std::pair<int, int>> weights;
};

class ModelLayerRanges : public ModelLayerLibrary, public testing::WithParamInterface<RangeCase>
{
};

TEST_P(ModelLayerRanges, LinearRampsBetweenTheBounds)
{
    BYTE table[256];
    BuildRangeTable(GetParam().range, table);
    for (auto [value, weight] : GetParam().weights)
        EXPECT_EQ(table[value], weight) << value;
}

// Ramps round to the nearest weight: between 0 and 100, value 50 gives 50 * 255 / 100 = 127.5, so
// 128, and 20 gives 51. Equal bounds such as 100, 100 make a hard step, 0 at 99 and 255 at 100, so
// a zero-width ramp must not be divided by.
INSTANTIATE_TEST_SUITE_P(
    Ramps, ModelLayerRanges,
    testing::Values(RangeCase{{0, 0, 255, 255}, {{0, 255}, {128, 255}, {255, 255}}},
                    RangeCase{{100, 100, 255, 255}, {{99, 0}, {100, 255}, {255, 255}}},
                    RangeCase{{0, 100, 255, 255}, {{0, 0}, {50, 128}, {20, 51}, {100, 255}}},
                    RangeCase{{0, 0, 200, 250}, {{200, 255}, {225, 128}, {250, 0}, {251, 0}}},
                    RangeCase{{10, 20, 30, 40},
                              {{9, 0}, {15, 128}, {25, 255}, {35, 128}, {41, 0}}}));

TEST_F(ModelLayerLibrary, CompiledRangesCountWhatIsSwitchedOn)
{
    BlendRangeSetting settings[kBlendRangeSettings];
    // The range 0, 0, 255, 255 gives every value full weight, so it has no effect and counts as
    // switched off.
    for (BlendRangeSetting& setting : settings)
        setting = {{0, 0, 255, 255}, {0, 0, 255, 255}};
    CompiledBlendRanges compiled;
    BuildBlendRanges(settings, &compiled);
    EXPECT_EQ(compiled.ranges.enableCount, 0);
    EXPECT_EQ(compiled.ranges.sourceLumaOff, 1);
    // Only the outer bounds move, past the inner ones that stay at 0 and 255. The outer bound then
    // cuts hard: destination luma is 0 at 9, source blue is still 255 at 100 and 0 at 101.
    settings[0].below[0] = 10;
    settings[3].thisLayer[3] = 100;
    BuildBlendRanges(settings, &compiled);
    // One side in each of two settings was changed, so two are on; the untouched source luma keeps
    // its off flag.
    EXPECT_EQ(compiled.ranges.enableCount, 2);
    EXPECT_EQ(compiled.ranges.sourceLumaOff, 1);
    EXPECT_EQ(compiled.ranges.destinationLumaOff, 0);
    EXPECT_EQ(compiled.ranges.destinationLuma[9], 0);
    EXPECT_EQ(compiled.ranges.sourceBlue[101], 0);
    EXPECT_EQ(compiled.ranges.sourceBlue[100], 255);
}

TEST_F(ModelLayerLibrary, FinishingLaysTheImageOverWhite)
{
    MemoryHandle image = Solid24(2, 1, 0x204060);
    MemoryHandle mask = Grey8(2, 1, [](int64_t x, int64_t) { return x ? 255u : 100u; });
    ASSERT_EQ(FinishImageAgainstMask(image, mask, 0), VE_SUCCESS);
    // The mask value weighs the image against white, and 128 is added before the division for
    // rounding. For c = 0x60 and m = 100 that is (9600 + 39525 + 128) / 255 = 193. A mask of 255
    // gives c back unchanged.
    auto over = [](int c, int m) {
        return static_cast<uint32_t>((c * m + 255 * (255 - m) + 128) / 255);
    };
    EXPECT_EQ(PixelOf(image, 0, 0), over(0x60, 100) | over(0x40, 100) << 8 | over(0x20, 100) << 16);
    EXPECT_EQ(PixelOf(image, 1, 0), 0x204060u);
    // Palette indices can't be mixed, so the mask only decides: any value but 0, even 1, keeps
    // index 2, and 0 puts in the given index 13.
    MemoryHandle indices = Indexed(3, 1, 4, [](int64_t, int64_t) { return 2u; });
    MemoryHandle partial = Grey8(3, 1, [](int64_t x, int64_t) { return x == 1 ? 0u : 1u; });
    ASSERT_EQ(FinishPaletteImageAgainstMask(indices, partial, 13), VE_SUCCESS);
    EXPECT_EQ(PixelOf(indices, 0, 0), 2u);
    EXPECT_EQ(PixelOf(indices, 1, 0), 13u);
    EXPECT_EQ(FinishImageAgainstMask(image, partial, 0), VE_INVALID_PARAMETER) << "sizes differ";
    for (MemoryHandle block : {image, mask, indices, partial})
        model_test::FreeBlock(block);
}

TEST_F(ModelLayerLibrary, PointReader)
{
    MemoryHandle colour = Solid24(2, 2, 0x112233);
    // The reader returns a COLORREF, with red in the low byte, whereas the fixture's number has
    // red on top; hence RGB() and not the same constant.
    EXPECT_EQ(ReadDibPoint(colour, 1, 1, nullptr), RGB(0x11, 0x22, 0x33));
    // Column 2 is one past the end of a 2-pixel row. Points outside answer 0, which can't be told
    // from black.
    EXPECT_EQ(ReadDibPoint(colour, 2, 0, nullptr), 0u);
    EXPECT_EQ(ReadDibPoint(colour, -1, 0, nullptr), 0u);
    MemoryHandle mask = Level8(1, 1, 77);
    EXPECT_EQ(ReadDibPoint(mask, 0, 0, nullptr) & 0xFF, 77u) << "a mask's value in the low byte";
    MemoryHandle indices = Indexed(2, 1, 4, [](int64_t x, int64_t) { return 6u + uint32_t(x); });
    auto bytes = BlockBytes(indices);
    // The pointer looks into bytes, so that vector has to stay alive and unchanged while the table
    // is read.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(bytes.data() + 40);
    WORD index = 0;
    // For an indexed picture the result is the colour from the table, and the index itself, 6 + 1
    // = 7, comes back through the optional last argument.
    EXPECT_EQ(ReadDibPoint(indices, 1, 0, &index),
              RGB(table[7].rgbRed, table[7].rgbGreen, table[7].rgbBlue));
    EXPECT_EQ(index, 7);
    for (MemoryHandle block : {colour, mask, indices})
        model_test::FreeBlock(block);
}

} // namespace
