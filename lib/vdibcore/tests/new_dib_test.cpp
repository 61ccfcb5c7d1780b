// NewDib, CopyDib and the default colour tables.
#include "core_fixture.h"

#include <vdibcore/packed_dib.h>

#include <winbase.h>

#include <ostream>
#include <string>
#include <vector>

using namespace test_dibs;

namespace {

// The result is the squared distance, which orders entries just as the true distance would without
// a square root. The channels are widened to int so that differences can be negative, and the
// largest sum, 3 x 255 x 255 = 195075, fits easily.
uint32_t Distance(const RGBQUAD& entry, int red, int green, int blue)
{
    int dr = entry.rgbRed - red;
    int dg = entry.rgbGreen - green;
    int db = entry.rgbBlue - blue;
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// The slow nearest entry: smallest distance, lowest index on a tie.
size_t Nearest(const RGBQUAD* table, size_t count, int red, int green, int blue)
{
    // Entry 0 is the starting answer, so the table needs at least one entry for the result to mean
    // anything.
    size_t best = 0;
    for (size_t i = 1; i < count; ++i) {
        // The strict comparison is what keeps the lowest index on a tie; with <= the last of
        // several equal entries would win.
        if (Distance(table[i], red, green, blue) < Distance(table[best], red, green, blue))
            best = i;
    }
    return best;
}

// When code is not VE_SUCCESS the test stops after checking the handle, so rowByte has no effect
// in the refusal rows.
struct NewDibCase
{
    const char* name;
    // Both sizes reach 65535, so the image size can pass 32 bits. Width 21846 at 24 bits makes
    // rows of 65538 bytes, padded to 65540, and 65535 of them come to 4295163900, just above
    // 4294967296.
    WORD width;
    WORD height;
    int bits;
    BOOL grey;
    BYTE red, green, blue;
    VeloqErrorCode code;
    // Every byte of every row, padding included, for palette images; 24-bit rows are checked
    // pixel by pixel with zero padding.
    int rowByte;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const NewDibCase& c, std::ostream* out)
{
    *out << c.name;
}

class NewDibTable : public VDibCoreTest, public testing::WithParamInterface<NewDibCase>
{
};

TEST_P(NewDibTable, HeaderBlockAndPixels)
{
    const NewDibCase& c = GetParam();
    // The handle starts as a non-null junk value, so the null check in the refusal cases passes
    // only if NewDib itself wrote the null.
    MemoryHandle image = reinterpret_cast<MemoryHandle>(uintptr_t{0xBAD});
    ASSERT_EQ(NewDib(&image, c.width, c.height, c.bits, c.grey, c.red, c.green, c.blue, nullptr),
              c.code);
    // A refused call leaves no block, so there is nothing to inspect or free past this point.
    if (c.code != VE_SUCCESS) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_TRUE(IsUnlocked(image));
    EXPECT_EQ(PLK_GlobalFlags(image, kTestUnit, __LINE__), 0x0042u);
    std::vector<uint8_t> bytes = BlockBytes(image);
    BITMAPINFOHEADER h = HeaderOf(bytes);
    uint64_t stride = StrideOf(c.width, c.bits);
    // The table is always full for palette depths: 2, 16 or 256 entries. 24-bit images have none,
    // which makes the table term in the offsets below zero.
    uint32_t colours = c.bits <= 8 ? 1u << c.bits : 0;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, stride * c.height);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biYPelsPerMeter, 0);
    // The header states the full count explicitly, although a DIB may also use 0 here to mean the
    // same thing.
    EXPECT_EQ(h.biClrUsed, colours);
    EXPECT_EQ(h.biClrImportant, colours);
    // This must be an ASSERT, since the loop below reads up to the computed end. CubeRed, 5 x 2 at
    // 8 bits, gives 40 + 1024 + 2 rows of 8 = 1080 bytes.
    ASSERT_EQ(bytes.size(), 40 + 4 * colours + stride * c.height);

    // Pixels follow the header and table directly: offset 48 at 1 bit, 104 at 4 bits, 1064 at 8
    // bits and 40 at 24 bits.
    const uint8_t* rows = bytes.data() + 40 + 4 * colours;
    // The whole image has one colour, so the position within a row is enough to know the expected
    // byte, and row order does not matter.
    for (uint64_t i = 0; i < stride * c.height; ++i) {
        uint64_t column = i % stride;
        int expected = c.rowByte;
        if (c.bits == 24) {
            // DIB pixels are stored blue first. For Rgb3x2 columns 0 to 8 repeat 30, 20, 10 and
            // columns 9 to 11 are padding and must be zero.
            const int pixel[3] = {c.blue, c.green, c.red};
            expected = column < 3u * c.width ? pixel[column % 3] : 0;
        }
        ASSERT_EQ(rows[i], expected) << "byte " << i;
    }
    FreeBlock(image);
}

// 8 bits, no palette: red is level 5 of red, index 6 x 5 = 30. 4 bits: yellow is VGA entry 11.
// A grey ramp answers the mean of the channels for a colour off the grey axis.
INSTANTIATE_TEST_SUITE_P(
    VDibCore, NewDibTable,
    testing::Values(
        NewDibCase{"Rgb3x2", 3, 2, 24, FALSE, 10, 20, 30, VE_SUCCESS, 0},
        NewDibCase{"Rgb5x3Black", 5, 3, 24, FALSE, 0, 0, 0, VE_SUCCESS, 0},
        NewDibCase{"Rgb1x1", 1, 1, 24, FALSE, 0, 0, 1, VE_SUCCESS, 0},
        NewDibCase{"CubeRed", 5, 2, 8, FALSE, 255, 0, 0, VE_SUCCESS, 30},
        NewDibCase{"CubeBlack", 5, 2, 8, FALSE, 0, 0, 0, VE_SUCCESS, 0},
        NewDibCase{"CubeNearGreen", 3, 3, 8, FALSE, 40, 110, 200, VE_SUCCESS, 36 * 2 + 6 + 4},
        NewDibCase{"GreyRampGrey", 7, 1, 8, TRUE, 100, 100, 100, VE_SUCCESS, 100},
        NewDibCase{"GreyRampOffAxis", 7, 1, 8, TRUE, 10, 200, 30, VE_SUCCESS, 80},
        NewDibCase{"GreyRampWhite", 2, 2, 8, TRUE, 255, 255, 255, VE_SUCCESS, 255},
        NewDibCase{"VgaYellow", 3, 2, 4, FALSE, 255, 255, 0, VE_SUCCESS, 0xBB},
        NewDibCase{"VgaNearDarkCyan", 8, 1, 4, FALSE, 10, 120, 140, VE_SUCCESS, 0x66},
        NewDibCase{"OneBitWhite", 9, 3, 1, FALSE, 255, 255, 255, VE_SUCCESS, 0xFF},
        NewDibCase{"OneBitBlack", 9, 3, 1, FALSE, 0, 0, 0, VE_SUCCESS, 0},
        NewDibCase{"OneBitLightGrey", 33, 2, 1, FALSE, 200, 200, 200, VE_SUCCESS, 0xFF},
        NewDibCase{"GreyFlagWith24Bits", 3, 2, 24, TRUE, 0, 0, 0, VE_INVALID_PARAMETER, 0},
        NewDibCase{"GreyFlagWith4Bits", 3, 2, 4, TRUE, 0, 0, 0, VE_INVALID_PARAMETER, 0},
        NewDibCase{"WidthZero", 0, 2, 8, FALSE, 0, 0, 0, VE_INVALID_PARAMETER, 0},
        NewDibCase{"HeightZero", 2, 0, 8, FALSE, 0, 0, 0, VE_INVALID_PARAMETER, 0},
        NewDibCase{"Depth2", 2, 2, 2, FALSE, 0, 0, 0, VE_INVALID_PARAMETER, 0},
        NewDibCase{"Depth16", 2, 2, 16, FALSE, 0, 0, 0, VE_INVALID_PARAMETER, 0},
        NewDibCase{"Depth32", 2, 2, 32, FALSE, 0, 0, 0, VE_INVALID_PARAMETER, 0},
        // Rows of 196608 bytes times 65535 pass 4 GiB: refused before anything is allocated.
        NewDibCase{"PastFourGiB", 65535, 65535, 24, FALSE, 1, 2, 3, VE_OUT_OF_MEMORY, 0},
        NewDibCase{"JustPastFourGiB", 21846, 65535, 24, FALSE, 1, 2, 3, VE_OUT_OF_MEMORY, 0}),
    [](const testing::TestParamInfo<NewDibCase>& info) { return std::string(info.param.name); });

// The other arguments are valid, so the null result pointer alone causes the refusal.
TEST_F(VDibCoreTest, NewDibNeedsAResultPlace)
{
    EXPECT_EQ(NewDib(nullptr, 2, 2, 8, FALSE, 0, 0, 0, nullptr), VE_INVALID_PARAMETER);
}

// The table is read from a copy of the block, starting right after the 40-byte header, so the
// result stays usable once the image is freed.
std::vector<RGBQUAD> TableOf(MemoryHandle image)
{
    std::vector<uint8_t> bytes = BlockBytes(image);
    BITMAPINFOHEADER h = HeaderOf(bytes);
    std::vector<RGBQUAD> table(ColoursOf(h));
    std::memcpy(table.data(), bytes.data() + 40, 4 * table.size());
    return table;
}

// The reserved byte is compared too, because the default tables differ in it: white is 255 there
// in the 1-bit table and 0 in the 4-bit one.
bool SameEntry(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
           a.rgbReserved == b.rgbReserved;
}

// Images of one pixel are enough, since only the tables are examined. A null palette asks for the
// defaults, and each image is freed before its handle variable is reused.
TEST_F(VDibCoreTest, DefaultTablesAreTheDocumentedOnes)
{
    MemoryHandle image;
    ASSERT_EQ(NewDib(&image, 1, 1, 1, FALSE, 0, 0, 0, nullptr), VE_SUCCESS);
    std::vector<RGBQUAD> mono = TableOf(image);
    EXPECT_TRUE(SameEntry(mono[0], {0, 0, 0, 0}));
    EXPECT_TRUE(SameEntry(mono[1], {255, 255, 255, 255})) << "the reserved byte is 255 too";
    FreeBlock(image);

    // Red, green, blue in the documented order.
    const int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    ASSERT_EQ(NewDib(&image, 1, 1, 4, FALSE, 0, 0, 0, nullptr), VE_SUCCESS);
    std::vector<RGBQUAD> sixteen = TableOf(image);
    for (int i = 0; i < 16; ++i) {
        // RGBQUAD is initialised blue, green, red, reserved, so the columns of vga are taken in
        // reverse: entry 1, {128, 0, 0}, becomes {0, 0, 128, 0}.
        RGBQUAD expected{static_cast<BYTE>(vga[i][2]), static_cast<BYTE>(vga[i][1]),
                         static_cast<BYTE>(vga[i][0]), 0};
        EXPECT_TRUE(SameEntry(sixteen[i], expected)) << "entry " << i;
    }
    FreeBlock(image);

    ASSERT_EQ(NewDib(&image, 1, 1, 8, TRUE, 0, 0, 0, nullptr), VE_SUCCESS);
    std::vector<RGBQUAD> ramp = TableOf(image);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(SameEntry(ramp[i], GreyRamp()[i])) << "entry " << i;
    FreeBlock(image);

    ASSERT_EQ(NewDib(&image, 1, 1, 8, FALSE, 0, 0, 0, nullptr), VE_SUCCESS);
    std::vector<RGBQUAD> cube = TableOf(image);
    // Green is the slowest index and blue the fastest, with levels 51 apart. Index 36 x 2 + 6 x 1
    // + 4 = 82 is red 51, green 102, blue 204, the answer CubeNearGreen expects for (40, 110,
    // 200).
    for (int g = 0; g < 6; ++g) {
        for (int r = 0; r < 6; ++r) {
            for (int b = 0; b < 6; ++b) {
                RGBQUAD expected{static_cast<BYTE>(51 * b), static_cast<BYTE>(51 * g),
                                 static_cast<BYTE>(51 * r), 0};
                EXPECT_TRUE(SameEntry(cube[36 * g + 6 * r + b], expected));
            }
        }
    }
    // The cube fills 6 x 6 x 6 = 216 entries and the other 40 are black. They duplicate entry 0,
    // so a black fill gives index 0 only because ties go to the lowest index.
    for (int i = 216; i < 256; ++i)
        EXPECT_TRUE(SameEntry(cube[i], {0, 0, 0, 0})) << "entry " << i;
    FreeBlock(image);
}

// The expected index is searched in the table read back from the image, so this test does not
// depend on what the default tables contain.
TEST_F(VDibCoreTest, FillIndexIsTheNearestEntryOfTheNewTable)
{
    struct Depth
    {
        int bits;
        BOOL grey;
    };
    for (Depth depth : {Depth{1, FALSE}, Depth{4, FALSE}, Depth{8, FALSE}, Depth{8, TRUE}}) {
        for (int i = 0; i < 200; ++i) {
            uint32_t v = Noise(i, depth.bits, depth.grey);
            int red = v & 0xFF, green = (v >> 8) & 0xFF, blue = (v >> 16) & 0xFF;
            MemoryHandle image;
            ASSERT_EQ(NewDib(&image, 3, 1, depth.bits, depth.grey, static_cast<BYTE>(red),
                             static_cast<BYTE>(green), static_cast<BYTE>(blue), nullptr),
                      VE_SUCCESS);
            std::vector<RGBQUAD> table = TableOf(image);
            std::vector<uint8_t> bytes = BlockBytes(image);
            size_t expected = Nearest(table.data(), table.size(), red, green, blue);
            for (int x = 0; x < 3; ++x)
                ASSERT_EQ(PixelAt(bytes, x, 0), expected) << depth.bits << " bits, colour " << i;
            FreeBlock(image);
        }
    }
}

TEST_F(VDibCoreTest, CallerPaletteIsCopiedAndSearched)
{
    std::vector<RGBQUAD> palette(16);
    // Each entry is distinct, and its reserved byte holds its index, so the comparison below also
    // shows that this byte is copied unchanged.
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<BYTE>(i * 16), static_cast<BYTE>(255 - i * 16), 7,
                      static_cast<BYTE>(i)};
    MemoryHandle image;
    // Entry 5 is (blue 80, green 175, red 7).
    ASSERT_EQ(NewDib(&image, 4, 2, 4, FALSE, 7, 175, 80, palette.data()), VE_SUCCESS);
    std::vector<RGBQUAD> table = TableOf(image);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(SameEntry(table[i], palette[i])) << "entry " << i;
    std::vector<uint8_t> bytes = BlockBytes(image);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(bytes, x, 1), 5u);
    FreeBlock(image);

    // The grey flag takes the ramp whatever palette is given.
    std::vector<RGBQUAD> colours(256, RGBQUAD{1, 2, 3, 0});
    // The given palette holds one repeated colour that is not grey, so entry 200 can match the
    // ramp only if the palette was ignored.
    ASSERT_EQ(NewDib(&image, 1, 1, 8, TRUE, 9, 9, 9, colours.data()), VE_SUCCESS);
    EXPECT_TRUE(SameEntry(TableOf(image)[200], {200, 200, 200, 0}));
    FreeBlock(image);
}

TEST_F(VDibCoreTest, CopyDibCopiesEveryByte)
{
    MemoryHandle source = MakeDib(
        {5, 3, 24, {}, -1, 40, [](int64_t x, int64_t y) { return Noise(x, y) & 0xFFFFFF; }});
    MemoryHandle copy = reinterpret_cast<MemoryHandle>(uintptr_t{0xBAD});
    ASSERT_EQ(CopyDib(source, &copy), VE_SUCCESS);
    // Source and copy must be separate blocks, because both are freed at the end.
    EXPECT_NE(copy, source);
    EXPECT_TRUE(IsUnlocked(copy));
    EXPECT_TRUE(IsUnlocked(source));
    // The copy reports 0x0002, not the 0x0042 that HeaderBlockAndPixels expects of an image from
    // NewDib.
    EXPECT_EQ(PLK_GlobalFlags(copy, kTestUnit, __LINE__), 0x0002u);
    EXPECT_EQ(BlockBytes(copy), BlockBytes(source));
    FreeBlock(copy);

    // Not a DIB at all: the copy is of bytes and does not read the header.
    MemoryHandle odd = BlockOf({1, 2, 3});
    // A block of three bytes is shorter than any DIB header, so a copy that parsed one would have
    // to fail here.
    ASSERT_EQ(CopyDib(odd, &copy), VE_SUCCESS);
    EXPECT_EQ(BlockBytes(copy), (std::vector<uint8_t>{1, 2, 3}));
    FreeBlock(copy);
    FreeBlock(odd);
    FreeBlock(source);
}

TEST_F(VDibCoreTest, CopyDibRefusals)
{
    MemoryHandle source = MakeDib({2, 2, 8, GreyRamp()});
    MemoryHandle empty = PLK_GlobalAlloc(0x0042, 0, kTestUnit, __LINE__);
    MemoryHandle copy = reinterpret_cast<MemoryHandle>(uintptr_t{0xBAD});
    EXPECT_EQ(CopyDib(nullptr, &copy), VE_INVALID_PARAMETER);
    EXPECT_EQ(CopyDib(source, nullptr), VE_INVALID_PARAMETER);
    // The junk value is set again because the earlier calls may have changed the handle; the null
    // below must come from refusing the empty block.
    copy = reinterpret_cast<MemoryHandle>(uintptr_t{0xBAD});
    EXPECT_EQ(CopyDib(empty, &copy), VE_INVALID_PARAMETER);
    EXPECT_EQ(copy, nullptr);
    FreeBlock(empty);
    FreeBlock(source);
}

} // namespace
