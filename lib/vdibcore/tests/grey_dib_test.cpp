// GreyscaleDib, IsGreyDib, NormaliseGreyPalette and DibStats.
#include "core_fixture.h"

#include <vdibcore/packed_dib.h>

#include <ostream>
#include <string>
#include <vector>

using namespace test_dibs;

namespace {

// Blue goes in the low byte and red in the third, so Rgb(10, 20, 30) is 0x0A141E. Each channel
// must lie in 0..255, or it would spill into its neighbour.
uint32_t Rgb(int red, int green, int blue)
{
    return static_cast<uint32_t>(blue | green << 8 | red << 16);
}

std::vector<RGBQUAD> TableOf(const std::vector<uint8_t>& bytes)
{
    // The table is read at offset 40, so this suits only images with a 40-byte header. The bytes
    // must also hold every entry the header claims, since the copy does not check their length.
    std::vector<RGBQUAD> table(ColoursOf(HeaderOf(bytes)));
    std::memcpy(table.data(), bytes.data() + 40, 4 * table.size());
    return table;
}

bool IsRamp(const std::vector<RGBQUAD>& table)
{
    // A shorter table is no ramp even if each of its entries matches its index. The reserved byte
    // is not compared.
    if (table.size() != 256)
        return false;
    for (int i = 0; i < 256; ++i) {
        if (table[i].rgbBlue != i || table[i].rgbGreen != i || table[i].rgbRed != i)
            return false;
    }
    return true;
}

// The documented weights: blue 255 gives 28, green 255 gives 150, red 255 gives 76.
struct GreyCase
{
    int red, green, blue;
    uint32_t grey;
};

// The single-channel greys 28, 150 and 76 add up to 254, yet white must give 255. The weighted
// channels therefore have to be summed before the result is cut to a whole number. The grey of (1,
// 1, 1) shows the same: cutting each channel separately would leave 0 instead of 1.
const GreyCase kGreyCases[] = {
    {0, 0, 255, 28},      {0, 255, 0, 150}, {255, 0, 0, 76}, {0, 0, 0, 0},
    {255, 255, 255, 255}, {10, 20, 30, 18}, {1, 1, 1, 1},    {99, 0, 0, 29},
};

TEST_F(VDibCoreTest, GreyscaleOf24BitsWeighsTheChannels)
{
    struct Source
    {
        uint32_t headerSize;
        size_t tableEntries; // a 24-bit image may carry a table; its rows follow it
    };
    // Each source places its pixels at a different offset: right after a header of 40, 108 or 124
    // bytes, or at 40 + 3 x 4 = 52 when three table entries come first. A routine that assumed a
    // fixed offset would read header or table bytes as colours.
    for (Source from : {Source{40, 0}, Source{108, 0}, Source{124, 0}, Source{40, 3}}) {
        SCOPED_TRACE(testing::Message()
                     << "biSize " << from.headerSize << ", table of " << from.tableEntries);
        const int count = static_cast<int>(std::size(kGreyCases));
        std::vector<RGBQUAD> table(from.tableEntries, RGBQUAD{1, 2, 3, 0});
        // The column selects the case and the row is ignored, so both rows must come out the same.
        DibSpec spec{count, 2, 24, table, -1, from.headerSize, [](int64_t x, int64_t) {
                         const GreyCase& c = kGreyCases[x];
                         return Rgb(c.red, c.green, c.blue);
                     }};
        MemoryHandle source = MakeDib(spec);
        // A non-null start value makes sure that the handle read below was written by the call.
        MemoryHandle grey = reinterpret_cast<MemoryHandle>(uintptr_t{0xBAD});
        ASSERT_EQ(GreyscaleDib(nullptr, source, &grey), VE_SUCCESS);
        std::vector<uint8_t> bytes = BlockBytes(grey);
        BITMAPINFOHEADER h = HeaderOf(bytes);
        // Always the core's 40-byte header with the ramp at 40, whatever the source had.
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biBitCount, 8);
        EXPECT_EQ(h.biWidth, count);
        EXPECT_EQ(h.biHeight, 2);
        EXPECT_EQ(h.biClrUsed, 256u);
        EXPECT_EQ(h.biClrImportant, 256u);
        EXPECT_EQ(h.biSizeImage, StrideOf(count, 8) * 2);
        // 1064 is the 40-byte header plus 256 entries of 4 bytes. Eight pixels fill a row of 8
        // bytes, so the whole block is 16 + 1064 = 1080 bytes.
        EXPECT_EQ(bytes.size(), StrideOf(count, 8) * 2 + 1064);
        EXPECT_TRUE(IsRamp(TableOf(bytes)));
        EXPECT_TRUE(IsGreyDib(grey));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < count; ++x)
                EXPECT_EQ(PixelAt(bytes, x, y), kGreyCases[x].grey) << "pixel " << x;
        }
        FreeBlock(grey);
        FreeBlock(source);
    }
}

TEST_F(VDibCoreTest, GreyscaleOfAPaletteImageTurnsItsTableGrey)
{
    struct Path
    {
        uint16_t bits;
        int64_t clrUsed;
    };
    // biClrUsed 0 means a full table: those entries turn grey as well.
    for (Path path : {Path{8, -1}, Path{8, 0}, Path{4, -1}, Path{1, -1}}) {
        SCOPED_TRACE(testing::Message() << path.bits << " bits, biClrUsed " << path.clrUsed);
        size_t entries = size_t{1} << path.bits;
        std::vector<RGBQUAD> colours(entries);
        // The cases repeat through the table, so larger tables hold the same colour at several
        // indices. At 8 bits, indices 5 and 13 must both end up as grey 18. A 1-bit table has room
        // for the first two cases only.
        for (size_t i = 0; i < entries; ++i) {
            const GreyCase& c = kGreyCases[i % std::size(kGreyCases)];
            colours[i] = {static_cast<BYTE>(c.blue), static_cast<BYTE>(c.green),
                          static_cast<BYTE>(c.red), 0};
        }
        DibSpec spec{11, 3, path.bits, colours, path.clrUsed, 40, [entries](int64_t x, int64_t y) {
                         return (x + 3 * y) % entries;
                     }};
        MemoryHandle source = MakeDib(spec);
        MemoryHandle grey;
        ASSERT_EQ(GreyscaleDib(nullptr, source, &grey), VE_SUCCESS);
        std::vector<uint8_t> bytes = BlockBytes(grey);
        // The depth is kept, unlike for a 24-bit source, which becomes an 8-bit image.
        EXPECT_EQ(HeaderOf(bytes).biBitCount, path.bits);
        std::vector<RGBQUAD> table = TableOf(bytes);
        ASSERT_EQ(table.size(), entries);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 11; ++x) {
                size_t index = (x + 3 * y) % entries;
                // Take index 5, whose colour (10, 20, 30) has grey 18. At 8 bits the pixel becomes
                // 18 and entry 18 is grey 18. At 4 bits the pixel stays 5 and entry 5 itself turns
                // into grey 18.
                uint32_t level = kGreyCases[index % std::size(kGreyCases)].grey;
                uint32_t pixel = PixelAt(bytes, x, y);
                // This has to be a fatal check, because the pixel is used as an index into the
                // table just below.
                ASSERT_LT(pixel, table.size());
                // The colour shown is the grey of the source colour.
                EXPECT_EQ(table[pixel].rgbRed, level);
                EXPECT_EQ(table[pixel].rgbGreen, level);
                EXPECT_EQ(table[pixel].rgbBlue, level);
                // 8 bits are normalised: each index is its own grey level.
                if (path.bits == 8)
                    EXPECT_EQ(pixel, level);
                else
                    EXPECT_EQ(pixel, index);
            }
        }
        // Images of 4 bits and 1 bit show only greys by now, but they still do not count as grey,
        // since that answer requires an 8-bit ramp.
        EXPECT_EQ(IsGreyDib(grey), path.bits == 8);
        FreeBlock(grey);
        FreeBlock(source);
    }
}

TEST_F(VDibCoreTest, GreyscaleRefusals)
{
    // The value is not null, so the check after the first refusal proves that the routine clears
    // the result on failure.
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xBAD});
    // 16 bits is neither a palette depth nor the 24-bit layout, so there is no conversion for it.
    MemoryHandle deep = MakeDib({4, 4, 16});
    EXPECT_EQ(GreyscaleDib(nullptr, deep, &result), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);

    // A header that promises more rows than the block holds.
    std::vector<uint8_t> bytes = DibBytes({40, 40, 24});
    // One missing byte is enough: 40 rows of 120 bytes need 4800 bytes after the header, and the
    // last row now has only 119.
    bytes.resize(bytes.size() - 1);
    MemoryHandle truncated = BlockOf(bytes);
    EXPECT_EQ(GreyscaleDib(nullptr, truncated, &result), VE_INVALID_PARAMETER);

    // Run-length rows are not rows the routine can read.
    std::vector<uint8_t> rle = DibBytes({4, 4, 8, GreyRamp()});
    // Offset 16 is the low byte of biCompression in the header. The field is little-endian and the
    // constant fits in one byte, so this single write changes the whole value.
    rle[16] = BI_RLE8;
    MemoryHandle compressed = BlockOf(rle);
    EXPECT_EQ(GreyscaleDib(nullptr, compressed, &result), VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    FreeBlock(compressed);
    FreeBlock(truncated);
    FreeBlock(deep);
}

struct IsGreyCase
{
    // The name also becomes the suffix of the generated test, so it must be unique within the
    // suite and made of letters and digits.
    const char* name;
    DibSpec spec;
    bool grey;
};

// GoogleTest finds this overload by the argument's type and prints the name in its messages.
// Without it, the parameter would be shown as raw bytes.
void PrintTo(const IsGreyCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<RGBQUAD> RampWithEntry(int index, RGBQUAD entry)
{
    // The index must be within 0..255, as it is not checked. An RGBQUAD lists blue, green, red and
    // reserved in that order, so {0, 0, 255, 0} is pure red.
    std::vector<RGBQUAD> table = GreyRamp();
    table[index] = entry;
    return table;
}

std::vector<RGBQUAD> ReversedRamp()
{
    // Entry i holds grey 255 - i, so the table has every level once but no entry equals its index.
    std::vector<RGBQUAD> table = GreyRamp();
    std::reverse(table.begin(), table.end());
    return table;
}

class IsGreyTable : public VDibCoreTest, public testing::WithParamInterface<IsGreyCase>
{
};

TEST_P(IsGreyTable, Answers)
{
    MemoryHandle image = MakeDib(GetParam().spec);
    EXPECT_EQ(IsGreyDib(image), GetParam().grey);
    FreeBlock(image);
}

// The answer is true only for an 8-bit image with 256 entries, each equal to its index in all
// three colours. The fault in the last entry catches a scan that stops early, and the reversed
// ramp shows that being grey is not enough. A biClrUsed of 0 counts as 256, while 16 is too few.
INSTANTIATE_TEST_SUITE_P(
    VDibCore, IsGreyTable,
    testing::Values(IsGreyCase{"Ramp", {3, 3, 8, GreyRamp()}, true},
                    IsGreyCase{"RampByDepth", {3, 3, 8, GreyRamp(), 0}, true},
                    IsGreyCase{"ReservedIgnored", {3, 3, 8, RampWithEntry(9, {9, 9, 9, 77})}, true},
                    IsGreyCase{
                        "LastEntryOff", {3, 3, 8, RampWithEntry(255, {255, 255, 254, 0})}, false},
                    IsGreyCase{"GreyButReversed", {3, 3, 8, ReversedRamp()}, false},
                    IsGreyCase{"SixteenGreys", {3, 3, 8, GreyRamp(), 16}, false},
                    IsGreyCase{"FourBits", {3, 3, 4, GreyRamp()}, false},
                    IsGreyCase{"OneBit", {3, 3, 1, GreyRamp()}, false},
                    IsGreyCase{"TwentyFourBits", {3, 3, 24}, false}),
    [](const testing::TestParamInfo<IsGreyCase>& info) { return std::string(info.param.name); });

TEST_F(VDibCoreTest, IsGreyDibOfNothing)
{
    EXPECT_FALSE(IsGreyDib(nullptr));
    // A header that claims a full table in a block too short for it.
    std::vector<uint8_t> bytes = DibBytes({1, 1, 8, GreyRamp()});
    // 60 bytes leave room for the header and five entries, and those five match the ramp. Only a
    // comparison of the claimed table size with the block size can give the right answer without
    // reading past the end.
    bytes.resize(60);
    MemoryHandle cut = BlockOf(bytes);
    EXPECT_FALSE(IsGreyDib(cut));
    FreeBlock(cut);
}

TEST_F(VDibCoreTest, NormaliseReversedRampInvertsThePixels)
{
    for (int64_t clrUsed : {-1, 0}) {
        // Seven pixels need a row of 8 bytes, so each row ends in one padding byte.
        MemoryHandle image = MakeDib({7, 5, 8, ReversedRamp(), clrUsed, 40,
                                      [](int64_t x, int64_t y) { return Noise(x, y) & 0xFF; }});
        // The routine changes the image in place under the same handle, so the old bytes must be
        // saved first.
        std::vector<uint8_t> before = BlockBytes(image);
        ASSERT_TRUE(NormaliseGreyPalette(image));
        std::vector<uint8_t> after = BlockBytes(image);
        // An image that came with biClrUsed 0 must leave with the count written out.
        EXPECT_EQ(HeaderOf(after).biClrUsed, 256u);
        EXPECT_TRUE(IsRamp(TableOf(after)));
        EXPECT_TRUE(IsGreyDib(image));
        // Every byte of every row, padding included, is remapped.
        for (size_t i = 1064; i < after.size(); ++i)
            ASSERT_EQ(after[i], 255 - before[i]) << "byte " << i;
        // The routine has to undo its own lock, or the block would stay fixed after the call.
        EXPECT_TRUE(IsUnlocked(image));
        FreeBlock(image);
    }
}

TEST_F(VDibCoreTest, NormaliseKeepsAnyGreyOrderAsThePicture)
{
    // A shuffled grey table: the picture stays, the index becomes the level.
    std::vector<RGBQUAD> table = GreyRamp();
    // Swapping entries only reorders the table, whatever partners the noise selects, so each grey
    // level is still present exactly once.
    for (int i = 0; i < 256; ++i)
        std::swap(table[i], table[Noise(i, 1) % 256]);
    MemoryHandle image = MakeDib(
        {9, 4, 8, table, -1, 40, [](int64_t x, int64_t y) { return Noise(x, y, 3) & 0xFF; }});
    std::vector<uint8_t> before = BlockBytes(image);
    ASSERT_TRUE(NormaliseGreyPalette(image));
    std::vector<uint8_t> after = BlockBytes(image);
    for (int y = 0; y < 4; ++y) {
        // The new pixel must equal the grey that its old index showed: if entry 12 held grey 200,
        // every pixel 12 becomes 200.
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(PixelAt(after, x, y), table[PixelAt(before, x, y)].rgbBlue);
    }
    FreeBlock(image);
}

struct RefusedTableCase
{
    const char* name;
    DibSpec spec;
    // The expected return value. It may be true although the image is left alone, so callers
    // cannot take true to mean that the table is now a ramp.
    bool answer;
};

void PrintTo(const RefusedTableCase& c, std::ostream* out)
{
    *out << c.name;
}

class NormaliseLeavesAlone : public VDibCoreTest,
                             public testing::WithParamInterface<RefusedTableCase>
{
};

TEST_P(NormaliseLeavesAlone, ImageUnchanged)
{
    MemoryHandle image = MakeDib(GetParam().spec);
    std::vector<uint8_t> before = BlockBytes(image);
    EXPECT_EQ(NormaliseGreyPalette(image), GetParam().answer);
    // The whole block is compared, so a changed header field, table entry or padding byte also
    // fails the test.
    EXPECT_EQ(BlockBytes(image), before);
    FreeBlock(image);
}

std::vector<RGBQUAD> SixteenGreysDescending()
{
    std::vector<RGBQUAD> table;
    // The levels run from 17 x 15 = 255 down to 0 in steps of 17, so entry 3 holds 17 x 12 = 204.
    for (int i = 15; i >= 0; --i)
        table.push_back(
            {static_cast<BYTE>(17 * i), static_cast<BYTE>(17 * i), static_cast<BYTE>(17 * i), 0});
    return table;
}

// The mask keeps values within 0..15, which fits a 4-bit pixel but not a 1-bit one.
auto Ramp = [](int64_t x, int64_t y) { return static_cast<uint32_t>((x + y) & 0x0F); };

// Among 8-bit images, a colour in a table of 256 or 16 entries gives false, and sixteen greys give
// true without being reordered. A table of 100 entries gives true even with pure red at entry 3,
// so there the answer says nothing about colour. Every other depth gives false, including the
// 4-bit and 1-bit tables that hold only greys.
INSTANTIATE_TEST_SUITE_P(
    VDibCore, NormaliseLeavesAlone,
    testing::Values(
        RefusedTableCase{
            "ColourIn256", {5, 2, 8, RampWithEntry(40, {40, 41, 40, 0}), -1, 40, Ramp}, false},
        RefusedTableCase{
            "ColourIn16", {5, 2, 8, RampWithEntry(3, {0, 0, 255, 0}), 16, 40, Ramp}, false},
        RefusedTableCase{"GreyIn16", {5, 2, 8, SixteenGreysDescending(), 16, 40, Ramp}, true},
        RefusedTableCase{
            "ColourIn100", {5, 2, 8, RampWithEntry(3, {0, 0, 255, 0}), 100, 40, Ramp}, true},
        RefusedTableCase{"FourBits", {5, 2, 4, SixteenGreysDescending(), -1, 40, Ramp}, false},
        RefusedTableCase{"OneBit", {5, 2, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}}}, false},
        RefusedTableCase{"TwentyFourBits", {5, 2, 24, {}, -1, 40, Ramp}, false}),
    [](const testing::TestParamInfo<RefusedTableCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(VDibCoreTest, NormaliseOfNothing)
{
    EXPECT_FALSE(NormaliseGreyPalette(nullptr));
}

TEST_F(VDibCoreTest, DibStatsReportsSizesAsSixteenBitValues)
{
    struct StatsCase
    {
        int32_t width, height;
        uint16_t bits;
        std::vector<RGBQUAD> colours;
        int grey;
    };
    // The sizes 40000 and 65535 exceed the largest short, 32767, and come back negative: 40000 is
    // stored as -25536 and reads as 40000 again once cast to WORD. The last image has a grey table
    // but only 4 bits, so its grey flag must be 0.
    const StatsCase cases[] = {
        {3, 2, 24, {}, 0},
        {40000, 1, 8, GreyRamp(), 1},
        {1, 65535, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, 0},
        {7, 9, 4, SixteenGreysDescending(), 0},
    };
    for (const StatsCase& c : cases) {
        MemoryHandle image = MakeDib({c.width, c.height, c.bits, c.colours});
        short width = 0, height = 0, bits = 0;
        // The start value is neither 0 nor 1, so an expected 0 proves that the flag was written.
        int grey = -1;
        ASSERT_EQ(DibStats(image, &width, &height, &bits, &grey), VE_SUCCESS);
        // Read as WORD, as the 16-bit sizes of the core are meant.
        EXPECT_EQ(static_cast<WORD>(width), c.width);
        EXPECT_EQ(static_cast<WORD>(height), c.height);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(grey, c.grey);
        // Each output may be null, so a caller can ask for just the values it needs.
        EXPECT_EQ(DibStats(image, nullptr, nullptr, nullptr, nullptr), VE_SUCCESS);
        EXPECT_TRUE(IsUnlocked(image));
        FreeBlock(image);
    }
}

TEST_F(VDibCoreTest, DibStatsRefusesWhatSixteenBitsCannotCarry)
{
    short width = 0;
    EXPECT_EQ(DibStats(nullptr, &width, nullptr, nullptr, nullptr), VE_INVALID_PARAMETER);
    // Only the header is needed; 70000 would read back as 4464.
    std::vector<uint8_t> wide = DibBytes({1, 1, 8, GreyRamp()});
    // The width is stored from offset 4, low byte first: 0x70, 0x11, 0x01 make 0x11170, which is
    // 70000. Its low 16 bits alone are 0x1170, or 4464.
    wide[4] = 0x70;
    wide[5] = 0x11;
    wide[6] = 0x01;
    MemoryHandle image = BlockOf(wide);
    EXPECT_EQ(DibStats(image, &width, nullptr, nullptr, nullptr), VE_INVALID_PARAMETER);
    FreeBlock(image);
    // Four bytes cannot hold even the header, so the block size has to be checked before any field
    // is read.
    MemoryHandle scrap = BlockOf({1, 2, 3, 4});
    EXPECT_EQ(DibStats(scrap, &width, nullptr, nullptr, nullptr), VE_INVALID_PARAMETER);
    FreeBlock(scrap);
}

} // namespace
