// Posterize: the level table against the bands written out one by one, and which part of each
// kind of image is mapped.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdib/posterize.h>

#include <string>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

// Band k holds the values i with k x 256 <= i x levels < (k + 1) x 256; its level is
// k x 255 / (levels - 1), rounded down.
uint32_t ReferenceLevel(int levels, uint32_t value)
{
    // Written as the definition itself instead of a closed formula, so it shares no arithmetic
    // with the routine under test. With 4 levels, value 100 gives 400, which lies in 256..511, so
    // it is in band 1 and the level is 255 / 3 = 85. The division needs at least 2 levels; callers
    // pass 2 or more.
    for (int64_t band = 0; band < levels; ++band) {
        if (band * 256 <= int64_t{value} * levels && int64_t{value} * levels < (band + 1) * 256)
            return static_cast<uint32_t>(band * 255 / (levels - 1));
    }
    // A value of 0..255 times levels stays below 256 x levels, so one of the bands must hold it
    // and this point is reached only for a larger value. ADD_FAILURE marks the test failed but
    // does not leave the function, hence the return after it.
    ADD_FAILURE() << "no band for " << value;
    return 0;
}

// Runs the routine without a status block. The count is narrowed to short, so a test may pass
// -32768..32767 and have it arrive unchanged.
Outcome Posterize(const std::vector<uint8_t>& input, int levels)
{
    return RunOn(input, [levels](MemoryHandle image, MemoryHandle* result) {
        return PosterizeDib(nullptr, image, result, static_cast<short>(levels));
    });
}

// 256 grey pixels 0..255 in one row: the output row is the level table.
std::vector<uint8_t> GreyWedge()
{
    // Column x holds index x, so reading column x of the result gives the level for value x. A row
    // of 256 bytes is already a multiple of four and has no padding.
    DibSpec spec;
    spec.width = 256;
    spec.height = 1;
    spec.bits = 8;
    spec.colours = GreyRamp();
    spec.pixel = [](int64_t x, int64_t) { return static_cast<uint32_t>(x); };
    return DibBytes(spec);
}

// Returns an empty vector when the call fails. ASSERT macros need a function returning void, so
// this one can only EXPECT; callers must assert a size of 256 before they index the table.
std::vector<uint32_t> Table(int levels)
{
    Outcome outcome = Posterize(GreyWedge(), levels);
    EXPECT_EQ(outcome.code, VE_SUCCESS) << levels << " levels";
    std::vector<uint32_t> table;
    if (outcome.code == VE_SUCCESS) {
        for (int64_t x = 0; x < 256; ++x)
            table.push_back(PixelAt(outcome.bytes, x, 0));
    }
    return table;
}

class PosterizeTest : public VdibTest
{
};

TEST_F(PosterizeTest, LevelTablesFollowTheBands)
{
    // Every count up to 300, where binary floating point would lose a level for some of them,
    // and counts far above 256.
    std::vector<int> counts;
    for (int n = 2; n <= 300; ++n)
        counts.push_back(n);
    // 32767 is the largest count that fits the short parameter. Above 256 levels there are more
    // bands than byte values, so some bands hold no value at all and the table skips their levels.
    for (int n : {511, 512, 1000, 4097, 32767})
        counts.push_back(n);
    for (int levels : counts) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        std::vector<uint32_t> table = Table(levels);
        ASSERT_EQ(table.size(), 256u);
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(table[i], ReferenceLevel(levels, i)) << "value " << i;
        // Value 255 reaches the last band only while 255 x levels >= (levels - 1) x 256, that is
        // up to 256 levels. With 257 levels it falls in band 255 of 0..256, and 255 x 255 / 256
        // gives 254.
        if (levels <= 256) {
            EXPECT_EQ(table[255], 255u) << "the top band is not white";
        }
    }
}

TEST_F(PosterizeTest, FourLevelsTwoLevelsAndTheIdentity)
{
    std::vector<uint32_t> four = Table(4);
    std::vector<uint32_t> two = Table(2);
    std::vector<uint32_t> all = Table(256);
    ASSERT_EQ(four.size(), 256u);
    ASSERT_EQ(two.size(), 256u);
    ASSERT_EQ(all.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i) {
        // Four bands are 256 / 4 = 64 values wide and their levels are multiples of 255 / 3 = 85.
        // These numbers are written out by hand, so an error in ReferenceLevel cannot hide here.
        EXPECT_EQ(four[i], i < 64 ? 0u : i < 128 ? 85u : i < 192 ? 170u : 255u) << i;
        EXPECT_EQ(two[i], i < 128 ? 0u : 255u) << i;
        // With 256 levels band i holds just the value i, and its level is i x 255 / 255 = i.
        EXPECT_EQ(all[i], i) << i;
    }
}

TEST_F(PosterizeTest, TrueColourMapsEveryChannelAndNothingElse)
{
    DibSpec spec;
    spec.width = 7;
    spec.height = 5;
    spec.bits = 24;
    spec.pixel = NoisePixels(0xFFFFFF, 3);
    std::vector<uint8_t> input = DibBytes(spec);
    // Must come before the run: the padding needs known, non-trivial bytes in the input so that
    // mapping them would show in the comparison below.
    PoisonPadding(input);
    Outcome outcome = Posterize(input, 3);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    ASSERT_EQ(outcome.bytes.size(), input.size());
    // The 40 header bytes must come through untouched; with no colour table the rows start right
    // behind them.
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + 40, outcome.bytes.begin()));
    for (size_t row = 0; row < 5; ++row) {
        for (size_t x = 0; x < 24; ++x) {
            size_t at = 40 + row * 24 + x;
            // Seven pixels take 21 bytes and the row is padded to 24, so bytes 21..23 must equal
            // the input. With 3 levels, 0..85 become 0, 86..170 become 127 and 171..255 become
            // 255.
            uint32_t expected = x < 21 ? ReferenceLevel(3, input[at]) : input[at];
            ASSERT_EQ(outcome.bytes[at], expected) << "row " << row << ", byte " << x;
        }
    }
}

TEST_F(PosterizeTest, GreyImagesMapTheirPixelsAndKeepTheirRamp)
{
    DibSpec spec;
    spec.width = 9;
    spec.height = 4;
    spec.bits = 8;
    spec.colours = GreyRamp();
    spec.pixel = NoisePixels(0xFF, 4);
    std::vector<uint8_t> input = DibBytes(spec);
    PoisonPadding(input);
    Outcome outcome = Posterize(input, 5);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    // The compared range is the 40-byte header plus 256 table entries of 4 bytes. The ramp has to
    // stay as it was: mapping both pixels and table would apply the levels twice.
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + 40 + 1024, outcome.bytes.begin()));
    for (int64_t y = 0; y < 4; ++y) {
        for (int64_t x = 0; x < 9; ++x)
            EXPECT_EQ(PixelAt(outcome.bytes, x, y), ReferenceLevel(5, PixelAt(input, x, y)));
    }
    // Nine pixels are padded to 12 bytes, so byte 9 is the first padding byte of the first stored
    // row.
    EXPECT_EQ(PixelBytes(outcome.bytes)[9], PixelBytes(input)[9]) << "padding was mapped";
}

// Palette images keep their pixels; every entry of their table is mapped, its fourth byte 0.
TEST_F(PosterizeTest, PaletteImagesMapTheirTableAndKeepTheirPixels)
{
    struct Palette
    {
        const char* name;
        int bits;
        size_t entries;
        int64_t clrUsed;
    };
    for (Palette palette :
         {Palette{"4-bit", 4, 16, -1}, Palette{"1-bit", 1, 2, -1},
          Palette{"8-bit colour", 8, 256, -1}, Palette{"8-bit of 20 entries", 8, 20, -1},
          Palette{"4-bit, table by depth", 4, 16, 0},
          Palette{"32-bit with 3 entries", 32, 3, -1}}) {
        SCOPED_TRACE(palette.name);
        DibSpec spec;
        spec.width = 11;
        spec.height = 3;
        spec.bits = static_cast<uint16_t>(palette.bits);
        spec.colours = NoisePalette(palette.entries, 9);
        spec.clrUsed = palette.clrUsed;
        // The 20-entry image gets indexes 0..15 so that none points past its table. In the 32-bit
        // case the pixel is a colour in itself and the three entries are an extra table, which is
        // still mapped.
        uint32_t mask = palette.bits == 32 ? 0xFFFFFF : palette.entries == 20 ? 0x0F : 0xFF;
        spec.pixel = NoisePixels(mask, 2);
        std::vector<uint8_t> input = DibBytes(spec);
        Outcome outcome = Posterize(input, 4);
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        ASSERT_EQ(outcome.bytes.size(), input.size());
        // An index is not a brightness, so mapping the pixel bytes here would pick other entries
        // instead of changing levels.
        EXPECT_EQ(PixelBytes(outcome.bytes), PixelBytes(input));
        EXPECT_TRUE(std::equal(input.begin(), input.begin() + 40, outcome.bytes.begin()));
        for (size_t e = 0; e < palette.entries; ++e) {
            for (size_t channel = 0; channel < 3; ++channel) {
                // An entry is four bytes, blue, green, red and a reserved one; entry 2, red, is at
                // 40 + 8 + 2 = 50.
                size_t at = 40 + 4 * e + channel;
                EXPECT_EQ(outcome.bytes[at], ReferenceLevel(4, input[at])) << "entry " << e;
            }
            EXPECT_EQ(outcome.bytes[40 + 4 * e + 3], 0) << "entry " << e;
        }
    }
}

TEST_F(PosterizeTest, ImagesWithoutATableComeBackUnchanged)
{
    for (int bits : {16, 32}) {
        DibSpec spec;
        spec.width = 5;
        spec.height = 2;
        spec.bits = static_cast<uint16_t>(bits);
        std::vector<uint8_t> input = DibBytes(spec);
        // Everything behind the header is noise, so a change to any byte there would be seen. Two
        // levels leave only 0 and 255, which makes mapping hard to miss.
        for (size_t i = 40; i < input.size(); ++i)
            input[i] = static_cast<uint8_t>(Noise(static_cast<int64_t>(i), 0, 1));
        Outcome outcome = Posterize(input, 2);
        ASSERT_EQ(outcome.code, VE_SUCCESS) << bits;
        EXPECT_EQ(outcome.bytes, input) << bits;
    }
}

// Run-length pixels cannot be mapped byte by byte; the grey table is mapped instead.
TEST_F(PosterizeTest, CompressedGreyImagesMapTheirTable)
{
    DibSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.bits = 8;
    spec.colours = GreyRamp();
    spec.pixel = NoisePixels(0xFF, 1);
    std::vector<uint8_t> input = DibBytes(spec);
    // Only the header says run-length (1 is BI_RLE8); the bytes remain plain rows. That is enough,
    // since the test asks that they come back as they were.
    SetHeader(input, [](BITMAPINFOHEADER& h) { h.biCompression = 1; });
    Outcome outcome = Posterize(input, 2);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    EXPECT_EQ(PixelBytes(outcome.bytes), PixelBytes(input));
    // Two levels split at 128. The ramp's entry e holds the grey e, so its first byte tells which
    // side it fell on.
    for (uint32_t e = 0; e < 256; ++e)
        EXPECT_EQ(outcome.bytes[40 + 4 * e], e < 128 ? 0 : 255) << e;
}

TEST_F(PosterizeTest, RefusalsLeaveNothingBehind)
{
    DibSpec spec;
    spec.width = 5;
    spec.height = 3;
    spec.bits = 24;
    std::vector<uint8_t> good = DibBytes(spec);
    struct Refusal
    {
        std::string name;
        std::vector<uint8_t> image;
        int levels;
    };
    // A row is 15 bytes padded to 16, so the image needs 48 behind its header; this one has 47.
    std::vector<uint8_t> shortRows = good;
    shortRows.resize(shortRows.size() - 1);
    std::vector<uint8_t> shortTable = GreyWedge();
    // 1000 bytes hold 250 of the 256 entries, and no pixels follow.
    shortTable.resize(40 + 1000);
    const std::vector<Refusal> refusals = {
        {"1 level", good, 1},
        {"0 levels", good, 0},
        {"-1 levels", good, -1},
        {"-32768 levels", good, -32768},
        {"24-bit rows cut short", shortRows, 4},
        {"table cut short", shortTable, 4},
        {"shorter than a header", std::vector<uint8_t>(30, 0), 4},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Counted before the input block exists, so the comparison after the call covers the
        // input, the result and working memory alike.
        int before = LiveBlocks();
        EXPECT_EQ(Posterize(refusal.image, refusal.levels).code, VE_INVALID_PARAMETER);
        EXPECT_EQ(LiveBlocks(), before);
    }
}

// The lambdas capture by value because they are called after the function that builds the list has
// returned.
const FrameCases kPosterizeFrameCases([] {
    auto image = [](int bits, std::vector<RGBQUAD> colours) {
        return [bits, colours] {
            DibSpec spec;
            spec.width = 6;
            spec.height = 5;
            spec.bits = static_cast<uint16_t>(bits);
            spec.colours = colours;
            // 24 bits need their own mask for three full channels; for the others, 4 bits give 15
            // and 8 bits give 255, the highest index.
            spec.pixel = NoisePixels(bits == 24 ? 0xFFFFFF : (1u << bits) - 1, 5);
            return BlockOf(DibBytes(spec));
        };
    };
    auto run = [](StatusControlBlock* status, MemoryHandle image, MemoryHandle* result) {
        return PosterizeDib(status, image, result, 3);
    };
    // Units are rows for pixels and entries for colour tables.
    return std::vector<FrameCase>{
        {"PosterizeDib24", image(24, {}), run, 5},
        {"PosterizeDibGrey", image(8, GreyRamp()), run, 5},
        {"PosterizeDib8Colour", image(8, NoisePalette(256, 1)), run, 256},
        {"PosterizeDib4", image(4, NoisePalette(16, 2)), run, 16},
    };
});

} // namespace
