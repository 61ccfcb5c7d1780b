// The image format: rectangles, new images and masks, and moving palettes between the format and
// images, bounded by what each holds.
#include "model_fixture.h"

#include <model/image_format.h>

#include <cstring>

namespace {

using namespace model_test;

// The fixture adds no state of its own, so each test builds its own CImageFormat on the stack.
// ModelApplyPalette below derives from it to add parameters.
class ModelImageFormat : public ModelTest
{
};

// Sets size, depth and grey flag through the setters and makes no palette call; a test that needs
// a palette adds it with SetPalette or SetGreyPalette. The pointer returned is the address of the
// argument, not a new object, so there is nothing to free.
CImageFormat* Format(CImageFormat& format, LONG width, LONG height, WORD bits, BYTE grey = 0)
{
    format.SetSize(width, height);
    format.SetBitDepth(bits);
    format.SetGreyFlag(grey);
    return &format;
}

// The empty palette is a null pointer with count 0, the same state that SetPalette(nullptr, 0)
// brings back further down.
TEST_F(ModelImageFormat, ANewFormatIsAllZero)
{
    CImageFormat format;
    EXPECT_EQ(format.GetWidth(), 0);
    EXPECT_EQ(format.GetHeight(), 0);
    EXPECT_EQ(format.GetBitDepth(), 0);
    EXPECT_EQ(format.GetGreyFlag(), 0);
    EXPECT_EQ(format.GetPaletteCount(), 0);
    EXPECT_EQ(format.GetPaletteEntries(), nullptr);
}

// The question is whether the rectangle covers the whole image, not whether it lies inside it.
// Right and bottom are exclusive, so {0, 0, 40, 30} just covers 40 x 30, while a right edge of 39
// misses the last column.
TEST_F(ModelImageFormat, CoversRect)
{
    CImageFormat format;
    Format(format, 40, 30, 24);
    struct Row
    {
        RECT rect;
        bool covers;
    };
    // Each false row moves one edge inwards by a single pixel, so all four comparisons are checked
    // on their own. The last row reaches past every edge and still covers.
    const Row rows[] = {
        {{0, 0, 40, 30}, true},  {{1, 0, 40, 30}, false}, {{0, 1, 40, 30}, false},
        {{0, 0, 39, 30}, false}, {{0, 0, 40, 29}, false}, {{-5, -5, 50, 50}, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(format.CoversRect(row.rect), row.covers)
            << row.rect.left << "," << row.rect.top << "," << row.rect.right << ","
            << row.rect.bottom;
    }
}

// ClipRect cuts the rectangle to the image and returns whether anything is left. When nothing is
// left, all four edges become 0, so callers never see an inverted rectangle such as {50, 50, 40,
// 30}.
TEST_F(ModelImageFormat, ClipRectIntersectsInPlace)
{
    CImageFormat format;
    Format(format, 40, 30, 24);
    struct Row
    {
        RECT in;
        RECT out;
        bool left;
    };
    // {30, 20, 60, 60} is cut to {30, 20, 40, 30} at the far edges. The last row lies inside the
    // image but has no width, and it counts as empty just like the row that lies wholly outside.
    const Row rows[] = {
        {{-5, -5, 10, 10}, {0, 0, 10, 10}, true}, {{30, 20, 60, 60}, {30, 20, 40, 30}, true},
        {{5, 6, 7, 8}, {5, 6, 7, 8}, true},       {{50, 50, 60, 60}, {0, 0, 0, 0}, false},
        {{10, 10, 10, 20}, {0, 0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        // The call writes into its argument, so it works on a copy and the table row keeps its
        // input.
        RECT rect = row.in;
        EXPECT_EQ(format.ClipRect(&rect), row.left);
        EXPECT_EQ(rect.left, row.out.left);
        EXPECT_EQ(rect.top, row.out.top);
        EXPECT_EQ(rect.right, row.out.right);
        EXPECT_EQ(rect.bottom, row.out.bottom);
    }
    EXPECT_FALSE(format.ClipRect(nullptr));
}

// With a null size CreateDib uses the format's own width and height; a size passed in replaces
// both.
TEST_F(ModelImageFormat, CreateDibMakesTheFormatsImage)
{
    CImageFormat format;
    Format(format, 6, 4, 24);
    // The handle starts with a junk value, so BlockBytes can read an image only if CreateDib has
    // stored a new handle over it.
    MemoryHandle image = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    ASSERT_EQ(format.CreateDib(&image, nullptr, 10, 20, 30), VE_SUCCESS);
    auto bytes = BlockBytes(image);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    EXPECT_EQ(header.biWidth, 6);
    EXPECT_EQ(header.biHeight, 4);
    EXPECT_EQ(header.biBitCount, 24);
    // The pixel value holds blue in its low byte, so the arguments 10, 20, 30 are red, green and
    // blue: 30 + 20 x 256 + 10 x 65536 = 0x0A141E. Point (5, 3) is the far corner of the 6 x 4
    // image, which shows that the fill reaches the end.
    EXPECT_EQ(test_dibs::PixelAt(bytes, 5, 3), 30u | 20u << 8 | 10u << 16);
    // The caller owns the image. It has to be freed before the same variable takes the next
    // handle, or the first block is lost.
    FreeBlock(image);

    // 3 x 2 wins over the 6 x 4 that the format still holds.
    SIZE size = {3, 2};
    ASSERT_EQ(format.CreateDib(&image, &size, 0, 0, 0), VE_SUCCESS);
    header = test_dibs::HeaderOf(BlockBytes(image));
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biHeight, 2);
    FreeBlock(image);

    // An 8-bit grey format makes grey images.
    Format(format, 2, 2, 8, 1);
    // Red, green and blue are equal here, and in a grey image the index is the level, so the pixel
    // reads back as 90.
    ASSERT_EQ(format.CreateDib(&image, nullptr, 90, 90, 90), VE_SUCCESS);
    bytes = BlockBytes(image);
    EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), 90u);
    FreeBlock(image);
}

// A side of 65536, a zero side and a negative side are each refused, whether the size comes from
// the format or from the argument. Refusal also has to leave the out handle null, so that a caller
// who frees any handle that is not null does not free a stale one.
TEST_F(ModelImageFormat, CreateDibRefusesSizesTheCoreCannotMake)
{
    CImageFormat format;
    Format(format, 70000, 10, 24);
    MemoryHandle image = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    EXPECT_EQ(format.CreateDib(&image, nullptr, 0, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(image, nullptr) << "the out handle was not cleared";
    // Each size breaks one side and keeps the other valid, so width and height are both checked at
    // the upper limit. A negative height, which a bitmap header can use for top-down rows, is
    // refused as a size too.
    for (SIZE size : {SIZE{65536, 1}, SIZE{1, 65536}, SIZE{0, 5}, SIZE{5, -1}}) {
        EXPECT_EQ(format.CreateDib(&image, &size, 0, 0, 0), VE_INVALID_PARAMETER)
            << size.cx << " x " << size.cy;
        EXPECT_EQ(format.CreateMaskDib(&image, &size, 255), VE_INVALID_PARAMETER);
    }
    EXPECT_EQ(format.CreateDib(nullptr, nullptr, 0, 0, 0), VE_INVALID_PARAMETER);
}

// The mask takes its size from the format but not its depth: the format has 24 bits and the mask
// still comes out with 8.
TEST_F(ModelImageFormat, CreateMaskDibIsOneGreyLevel)
{
    CImageFormat format;
    Format(format, 5, 3, 24);
    MemoryHandle mask = nullptr;
    ASSERT_EQ(format.CreateMaskDib(&mask, nullptr, 200), VE_SUCCESS);
    auto bytes = BlockBytes(mask);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biWidth, 5);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(test_dibs::PixelAt(bytes, x, y), 200u);
    }
    // The grey ramp as table.
    const auto* table = reinterpret_cast<const RGBQUAD*>(bytes.data() + 40);
    // The colour table follows the 40-byte header. Entry 200 holding 200 and entry 17 holding 17
    // show that index and grey level are the same, so the pixel value can be read directly as
    // coverage.
    EXPECT_EQ(table[200].rgbRed, 200);
    EXPECT_EQ(table[17].rgbBlue, 17);
    FreeBlock(mask);
}

// SetPalette copies the caller's colours into a table owned by the format. The same count writes
// over the existing table, count 0 frees it, and a refused call leaves it as it was.
TEST_F(ModelImageFormat, SetPaletteReallocatesOnlyWhenTheSizeChanges)
{
    CImageFormat format;
    auto colours = Colours(16);
    ASSERT_EQ(format.SetPalette(colours.data(), 16), VE_SUCCESS);
    EXPECT_EQ(format.GetPaletteCount(), 16);
    const RGBQUAD* first = format.GetPaletteEntries();
    auto other = Colours(16, 5);
    ASSERT_EQ(format.SetPalette(other.data(), 16), VE_SUCCESS);
    // The pointer read before the second call must still be the table, because 16 entries replace
    // 16 entries. After a call with another count, a pointer kept from GetPaletteEntries must be
    // fetched again.
    EXPECT_EQ(format.GetPaletteEntries(), first);
    EXPECT_EQ(std::memcmp(format.GetPaletteEntries(), other.data(), 64), 0);

    int count = 0;
    // GetPalette is given no capacity, so the buffer has to have room for the 256 entries a format
    // can hold at most.
    std::vector<RGBQUAD> out(256);
    format.GetPalette(&count, out.data());
    EXPECT_EQ(count, 16);
    EXPECT_EQ(std::memcmp(out.data(), other.data(), 64), 0);

    // One entry too many, a null source with a count, and a negative count are all refused. The
    // count of 16 checked afterwards shows that none of them touched the palette.
    EXPECT_EQ(format.SetPalette(colours.data(), 257), VE_INVALID_PARAMETER);
    EXPECT_EQ(format.SetPalette(nullptr, 4), VE_INVALID_PARAMETER);
    EXPECT_EQ(format.SetPalette(colours.data(), -1), VE_INVALID_PARAMETER);
    EXPECT_EQ(format.GetPaletteCount(), 16);
    // Null is accepted only together with count 0, where it means removing the palette.
    ASSERT_EQ(format.SetPalette(nullptr, 0), VE_SUCCESS);
    EXPECT_EQ(format.GetPaletteCount(), 0);
    EXPECT_EQ(format.GetPaletteEntries(), nullptr);
}

// Going from 8 entries to 4 changes the size, so the table that the source pointer points into is
// replaced during the call. Releasing it before the copy would read freed memory.
TEST_F(ModelImageFormat, SetPaletteFromItsOwnEntries)
{
    CImageFormat format;
    auto colours = Colours(8);
    format.SetPalette(colours.data(), 8);
    // A shorter copy of its own table: the source is read before the table is re-made.
    ASSERT_EQ(format.SetPalette(format.GetPaletteEntries(), 4), VE_SUCCESS);
    EXPECT_EQ(std::memcmp(format.GetPaletteEntries(), colours.data(), 16), 0);
}

TEST_F(ModelImageFormat, SetGreyPaletteIsTheRamp)
{
    CImageFormat format;
    ASSERT_EQ(format.SetGreyPalette(), VE_SUCCESS);
    // This has to stop the test on failure, since the loop below reads 256 entries and would run
    // past a shorter table.
    ASSERT_EQ(format.GetPaletteCount(), 256);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& entry = format.GetPaletteEntries()[i];
        EXPECT_TRUE(entry.rgbBlue == i && entry.rgbGreen == i && entry.rgbRed == i &&
                    entry.rgbReserved == 0)
            << i;
    }
}

// A copy owns its own table. If both formats pointed to one table, changing or freeing it through
// one would break the other, which is why the pointers must differ while the 20 x 4 = 80 bytes
// agree.
TEST_F(ModelImageFormat, CopyFromCopiesEverythingAndDuplicatesThePalette)
{
    CImageFormat source;
    Format(source, 7, 8, 8, 1);
    auto colours = Colours(20);
    source.SetPalette(colours.data(), 20);
    CImageFormat copy;
    ASSERT_EQ(copy.CopyFrom(source), VE_SUCCESS);
    EXPECT_EQ(copy.GetWidth(), 7);
    EXPECT_EQ(copy.GetHeight(), 8);
    EXPECT_EQ(copy.GetBitDepth(), 8);
    EXPECT_EQ(copy.GetGreyFlag(), 1);
    ASSERT_EQ(copy.GetPaletteCount(), 20);
    EXPECT_NE(copy.GetPaletteEntries(), source.GetPaletteEntries());
    EXPECT_EQ(std::memcmp(copy.GetPaletteEntries(), colours.data(), 80), 0);
}

// The palette is written into the image's table, never beyond it: a 256-colour palette into a
// 4-bit image fills its 16 entries and leaves the pixels alone.
struct ApplyCase
{
    const char* name;
    uint16_t bits;
    // The biClrUsed of the image. With 0 the table has the full length for its depth, 16 entries
    // at 4 bits and 256 at 8 bits.
    int64_t clrUsed;
    int paletteCount;
    // The depth of the format, which may differ from the depth of the image.
    WORD formatBits;
    // How many table entries must change: the smaller of the palette count and the image's table,
    // or 0 when the format or the image has 24 bits.
    int written;
};

class ModelApplyPalette : public ModelImageFormat, public testing::WithParamInterface<ApplyCase>
{
};

// The block is compared before and after in three parts: the 40 header bytes, the entries that
// should be written, and everything behind them, which includes the rest of the table and the
// pixels.
TEST_P(ModelApplyPalette, WritesAsMuchAsBothHold)
{
    const ApplyCase& c = GetParam();
    CImageFormat format;
    Format(format, 4, 4, c.formatBits);
    auto palette = Colours(c.paletteCount, 3);
    format.SetPalette(palette.data(), c.paletteCount);
    // The pixels alternate between 0 and 1, which are valid indices even in the 1-bit case.
    DibSpec spec{
        .width = 4, .height = 4, .bits = c.bits, .clrUsed = c.clrUsed, .pixel = [](auto x, auto y) {
            return uint32_t((x + y) & 1);
        }};
    MemoryHandle image = MakeDib(spec);
    auto before = BlockBytes(image);
    ASSERT_EQ(format.ApplyPaletteToDib(image), VE_SUCCESS);
    auto after = BlockBytes(image);
    // The comparison of the tail reads as many bytes from the first copy as from the second, so
    // the sizes must agree before it runs.
    ASSERT_EQ(after.size(), before.size());
    // Four bytes per entry after the header: 16 entries end at 40 + 64 = 104. With 10 colours in
    // an 8-bit image the written part ends at 80, and entries 10 to 255 must keep their old
    // values.
    const size_t tableEnd = 40 + 4 * c.written;
    EXPECT_EQ(std::memcmp(after.data() + 40, palette.data(), 4 * c.written), 0);
    EXPECT_EQ(std::memcmp(after.data(), before.data(), 40), 0) << "the header changed";
    EXPECT_TRUE(std::equal(after.begin() + tableEnd, after.end(), before.begin() + tableEnd))
        << "bytes past the written entries changed";
    FreeBlock(image);
}

// The cases let a different limit decide each time: the image's depth (16 or 2), the palette count
// (10), or biClrUsed (4). In the 24-bit format case the image does have a table, yet nothing is
// written to it.
INSTANTIATE_TEST_SUITE_P(Cases, ModelApplyPalette,
                         testing::Values(ApplyCase{"FullPaletteInto4Bits", 4, 0, 256, 4, 16},
                                         ApplyCase{"FullPaletteInto8Bits", 8, 0, 256, 8, 256},
                                         ApplyCase{"SmallPaletteInto8Bits", 8, 0, 10, 8, 10},
                                         ApplyCase{"IntoATableOfFourEntries", 8, 4, 256, 8, 4},
                                         ApplyCase{"IntoA1BitImage", 1, 0, 16, 1, 2},
                                         ApplyCase{"A24BitFormatWritesNothing", 8, 0, 16, 24, 0},
                                         ApplyCase{"A24BitImageHasNoTable", 24, 0, 16, 8, 0}),
                         [](const testing::TestParamInfo<ApplyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ModelImageFormat, ApplyPaletteRefusesMissingOrUnreadableImages)
{
    CImageFormat format;
    Format(format, 4, 4, 8);
    EXPECT_EQ(format.ApplyPaletteToDib(nullptr), VE_INVALID_PARAMETER);
    // 12 bytes cannot hold a 40-byte header, so the block has to be refused by its size before any
    // header field is used.
    MemoryHandle junk = PlainBlock(12);
    EXPECT_EQ(format.ApplyPaletteToDib(junk), VE_INVALID_PARAMETER);
    FreeBlock(junk);
}

// The count comes from biClrUsed, or from the depth when that is 0: 2, 16 or 256 entries. A 24-bit
// image with biClrUsed 0 has no table, and taking its palette succeeds and removes the one the
// format had.
TEST_F(ModelImageFormat, TakePaletteFromDibByTheReadingRule)
{
    struct Row
    {
        const char* name;
        uint16_t bits;
        int64_t clrUsed;
        int count;
    };
    const Row rows[] = {
        {"8 bits, biClrUsed 0", 8, 0, 256}, {"8 bits, 20 used", 8, 20, 20},
        {"4 bits, biClrUsed 0", 4, 0, 16},  {"1 bit", 1, 0, 2},
        {"24 bits, no table", 24, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CImageFormat format;
        // The format starts with 7 colours, a count that no row expects, so a palette left over
        // from before cannot pass for the right result.
        auto earlier = Colours(7);
        format.SetPalette(earlier.data(), 7);
        // The table is built at full length for the depth, so the row with 20 used colours shows
        // that only the first 20 of 256 are taken.
        auto table = Colours(row.bits <= 8 ? 1 << row.bits : 4, 9);
        MemoryHandle image = MakeDib(
            {.width = 2, .height = 2, .bits = row.bits, .colours = table, .clrUsed = row.clrUsed});
        ASSERT_EQ(format.TakePaletteFromDib(image), VE_SUCCESS);
        EXPECT_EQ(format.GetPaletteCount(), row.count);
        if (row.count == 0)
            EXPECT_EQ(format.GetPaletteEntries(), nullptr) << "the palette was not freed";
        else
            EXPECT_EQ(std::memcmp(format.GetPaletteEntries(), table.data(), 4 * row.count), 0);
        FreeBlock(image);
    }
}

TEST_F(ModelImageFormat, TakePaletteRefusesATableLargerThanTheBlock)
{
    CImageFormat format;
    auto earlier = Colours(7);
    format.SetPalette(earlier.data(), 7);
    auto bytes = test_dibs::DibBytes({.width = 2, .height = 2, .bits = 8, .clrUsed = 0});
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    // The header is changed after the bytes are laid out, so it claims 5000 entries, or 20000
    // bytes, in a block that has far fewer.
    header.biClrUsed = 5000;
    std::memcpy(bytes.data(), &header, sizeof header);
    MemoryHandle image = test_dibs::BlockOf(bytes);
    EXPECT_EQ(format.TakePaletteFromDib(image), VE_INVALID_PARAMETER);
    // An image that cannot be read leaves the earlier palette in place, unlike a readable image
    // without a table, which clears it.
    EXPECT_EQ(format.GetPaletteCount(), 7);
    EXPECT_EQ(format.TakePaletteFromDib(nullptr), VE_INVALID_PARAMETER);
    FreeBlock(image);
}

TEST_F(ModelImageFormat, TakePaletteKeepsAtMost256Entries)
{
    CImageFormat format;
    // A 24-bit image may carry a table of any length.
    auto table = Colours(300, 4);
    MemoryHandle image =
        MakeDib({.width = 2, .height = 2, .bits = 24, .colours = table, .clrUsed = 300});
    ASSERT_EQ(format.TakePaletteFromDib(image), VE_SUCCESS);
    // Entries beyond the first 256 are dropped and the call still succeeds. The kept part is 256 x
    // 4 = 1024 bytes.
    EXPECT_EQ(format.GetPaletteCount(), 256);
    EXPECT_EQ(std::memcmp(format.GetPaletteEntries(), table.data(), 1024), 0);
    FreeBlock(image);
}

// A negative grid value gives the step by its magnitude, so -8 means steps of 8. Edges move
// towards larger numbers even below zero: 3 becomes 8, -3 becomes 0 and -9 becomes -8, while an
// edge already on a multiple stays.
TEST_F(ModelImageFormat, GridSnapMovesEdgesUpToTheNextMultiple)
{
    struct Row
    {
        int16_t grid;
        RECT in;
        // The whole rectangle after SnapTopLeftToGrid, with right and bottom as they came in; the
        // next field holds the same for SnapBottomRightToGrid with left and top unchanged.
        RECT topLeft;
        RECT bottomRight;
    };
    // The step need not be a power of two, as -5 shows by moving 1 to 5. INT16_MIN gives a step of
    // 32768, which does not fit int16_t, so the sign must be dropped in a wider type.
    const Row rows[] = {
        {-8, {3, 8, 13, 16}, {8, 8, 13, 16}, {3, 8, 16, 16}},
        {-8, {-3, -9, -1, 0}, {0, -8, -1, 0}, {-3, -9, 0, 0}},
        {-5, {1, 2, 3, 4}, {5, 5, 3, 4}, {1, 2, 5, 5}},
        {-1, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // A grid value without its top bit is no grid step.
        {8, {3, 5, 7, 9}, {3, 5, 7, 9}, {3, 5, 7, 9}},
        {0, {3, 5, 7, 9}, {3, 5, 7, 9}, {3, 5, 7, 9}},
        {INT16_MIN, {1, 32768, 0, 0}, {32768, 32768, 0, 0}, {1, 32768, 0, 0}},
    };
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "grid " << row.grid);
        RECT rect = row.in;
        CImageFormat::SnapTopLeftToGrid(row.grid, &rect);
        EXPECT_TRUE(same(rect, row.topLeft));
        rect = row.in;
        CImageFormat::SnapBottomRightToGrid(row.grid, &rect);
        EXPECT_TRUE(same(rect, row.bottomRight));
        rect = row.in;
        CImageFormat::SnapRectToGrid(row.grid, &rect);
        // Snapping the whole rectangle must equal both half steps together: {3, 8, 13, 16} with a
        // step of 8 becomes {8, 8, 16, 16}.
        RECT both = {row.topLeft.left, row.topLeft.top, row.bottomRight.right,
                     row.bottomRight.bottom};
        EXPECT_TRUE(same(rect, both));
    }
    // An edge that cannot move up within 32 bits stays.
    RECT edge = {INT32_MAX, 0, 0, 0};
    CImageFormat::SnapTopLeftToGrid(-16, &edge);
    EXPECT_EQ(edge.left, INT32_MAX);
}

} // namespace
