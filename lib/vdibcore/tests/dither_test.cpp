// Colour reduction and dithering: the ordered thresholds and their bottom-up row phase, the
// error portions and strength, error diffusion against a literal reference with whole error
// planes, the 24-bit precisions, the default tables (and how the two 8-bit cubes differ), the
// palette-size clamp and the refusals.
#include "core_fixture.h"

#include <vdibcore/dither.h>
#include <vdibcore/packed_dib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace test_dibs;

// Inherits the count of live blocks, so a result or source that a test does not free fails it in
// TearDown.
class VDibCoreDither : public VDibCoreTest
{
};

// What one conversion gave: the code, and a copy of the result block that outlives it. The bytes
// stay empty after a refusal.
struct Outcome
{
    VeloqErrorCode code = VE_UNKNOWN_ERROR;
    std::vector<uint8_t> bytes;
};

// The arguments of DitherDib after the handles, with defaults that succeed on a whole 24-bit
// image. A test changes just the fields it is about.
struct Call
{
    int targetBits = 8;
    // Read for 24-bit targets: 15 and 16 cut the channels to 5 or 6 bits, while 24 and 0 leave
    // them whole.
    int precision = 16;
    const RGBQUAD* palette = nullptr;
    int method = kDitherNearest;
    // Brings the strength down to three quarters before it is turned into a factor.
    BOOL reduce = FALSE;
    // How many entries from the start of the table may be chosen, not the size of the table that
    // is written.
    int paletteSize = 256;
    int strength = 100;
};

// Runs one conversion on a fresh block and checks what holds for every call: both blocks end
// unlocked, the source keeps its bytes, and a refusal leaves a null result. It frees both blocks,
// so callers handle plain byte vectors.
Outcome Dither(const std::vector<uint8_t>& input, const Call& call)
{
    MemoryHandle image = BlockOf(input);
    EXPECT_NE(image, nullptr);
    // A value that is not null, so that the check after a refusal shows the function cleared it
    // and did not merely leave it alone.
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    Outcome outcome;
    outcome.code = DitherDib(nullptr, image, &result, call.targetBits, call.precision, call.palette,
                             call.method, call.reduce, call.paletteSize, call.strength);
    if (outcome.code == VE_SUCCESS) {
        EXPECT_TRUE(IsUnlocked(result));
        outcome.bytes = BlockBytes(result);
        FreeBlock(result);
    } else {
        EXPECT_EQ(result, nullptr);
    }
    EXPECT_TRUE(IsUnlocked(image));
    EXPECT_EQ(BlockBytes(image), input) << "the source was changed";
    FreeBlock(image);
    return outcome;
}

// A 24-bit image whose pixel function returns 0xRRGGBB, blue in the low byte, with y counted from
// the top row.
std::vector<uint8_t> Rgb(int width, int height, std::function<uint32_t(int64_t, int64_t)> pixel)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = std::move(pixel);
    return DibBytes(spec);
}

std::vector<uint8_t> NoiseRgb(int width, int height, uint32_t salt)
{
    return Rgb(width, height,
               [salt](int64_t x, int64_t y) { return Noise(x, y, salt) & 0xFFFFFF; });
}

std::vector<RGBQUAD> NoiseTable(size_t entries, uint32_t salt)
{
    std::vector<RGBQUAD> table(entries);
    for (size_t i = 0; i < entries; ++i) {
        uint32_t v = Noise(static_cast<int64_t>(i), 3, salt);
        // The reserved byte gets noise as well, which lets HeadersAndTheGivenTable see that it is
        // written as 0 and not copied.
        table[i] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                    static_cast<BYTE>(v >> 24)};
    }
    return table;
}

// Plain ints, so that the difference of two channels can be negative.
struct Bgr
{
    int blue, green, red;
};

Bgr Entry(const std::vector<uint8_t>& bytes, uint32_t index)
{
    // The table starts after the 40-byte header. The index is not checked here, so it must lie
    // inside the table of the block.
    const uint8_t* entry = bytes.data() + 40 + 4 * index;
    return {entry[0], entry[1], entry[2]};
}

// Gives the colour of a pixel whether the image stores it directly or through its table, so
// sources and results of different depths can be compared.
Bgr ColourAt(const std::vector<uint8_t>& bytes, int64_t x, int64_t y)
{
    BITMAPINFOHEADER header = HeaderOf(bytes);
    uint32_t value = PixelAt(bytes, x, y);
    if (header.biBitCount == 24)
        return {static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                static_cast<int>(value >> 16)};
    return Entry(bytes, value);
}

// The first nearest of count entries by squared distance.
uint32_t NearestOf(const std::vector<uint8_t>& withTable, uint32_t count, Bgr colour)
{
    uint32_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (uint32_t i = 0; i < count; ++i) {
        Bgr e = Entry(withTable, i);
        int64_t distance = int64_t{e.blue - colour.blue} * (e.blue - colour.blue) +
                           int64_t{e.green - colour.green} * (e.green - colour.green) +
                           int64_t{e.red - colour.red} * (e.red - colour.red);
        // Strictly less: of several entries at the same distance the lowest index wins. The
        // default 8-bit table needs this, since its entries 216 to 255 are black like entry 0.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// --- ordered dithering -------------------------------------------------------------------------

// The thresholds from the Bayer matrix in floating point, rounded half up.
int ReferenceThreshold(double f, int p, int q)
{
    // The low two bits of p and q pick the coarse value and the high two bits add a sixteenth of a
    // second one. For p = 1, q = 0 that is 12 + 0 / 16, and 3.125 x 12 + 0.5 = 38.
    const int b[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    return static_cast<int>(
        std::floor(f * (b[4 * (p % 4) + q % 4] + b[4 * (p / 4) + q / 4] / 16.0) + 0.5));
}

// The integer thresholds of the core are held against the floating-point reference at all 256
// positions, for both depths. The scales 3.125 and 15.875 are 50 / 16 and 254 / 16.
TEST_F(VDibCoreDither, ThresholdsNestTheBayerMatrix)
{
    std::vector<int> eight;
    for (int p = 0; p < 16; ++p) {
        for (int q = 0; q < 16; ++q) {
            EXPECT_EQ(DitherThreshold(8, p, q), ReferenceThreshold(3.125, p, q)) << p << ", " << q;
            EXPECT_EQ(DitherThreshold(4, p, q), ReferenceThreshold(15.875, p, q)) << p << ", " << q;
            eight.push_back(DitherThreshold(8, p, q));
        }
    }
    EXPECT_EQ(DitherThreshold(8, 0, 0), 0);
    // The largest matrix value is 15 + 15 / 16, at p = 15, q = 0: 3.125 x 15.9375 = 49.8, which
    // rounds to 50. A remainder of 50 can therefore still meet a threshold that does not lift it.
    EXPECT_EQ(*std::max_element(eight.begin(), eight.end()), 50);
    EXPECT_EQ(DitherThreshold(4, 15, 15), ReferenceThreshold(15.875, 15, 15));
    int largest4 = 0;
    for (int p = 0; p < 16; ++p) {
        for (int q = 0; q < 16; ++q)
            largest4 = std::max(largest4, DitherThreshold(4, p, q));
    }
    // 15.875 x 15.9375 = 253.01. It stays below 255, so a full channel passes each 4-bit
    // threshold.
    EXPECT_EQ(largest4, 253);
}

// Grey 100 is level 1 with remainder 49 in every channel: a threshold below 49 lifts it to level
// 2 (index 86, grey 102), a threshold of 49 or 50 leaves it at level 1 (index 43, grey 51). The
// row phase counts from the bottom row, so a height that is not a multiple of 16 shows whether
// it does.
TEST_F(VDibCoreDither, OrderedGreyHundredFollowsTheThresholdsFromTheBottomRow)
{
    // Neither side is a multiple of 16, so the pattern also has to wrap in both directions. With
    // 21 rows the bottom row has phase 0 and the top row phase 20 % 16 = 4.
    const int width = 35;
    const int height = 21;
    Call call;
    call.method = kDitherOrdered;
    Outcome outcome = Dither(Rgb(width, height, [](int64_t, int64_t) { return 0x646464u; }), call);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    int high = 0;
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            int t = ReferenceThreshold(3.125, static_cast<int>(x % 16),
                                       static_cast<int>((height - 1 - y) % 16));
            // One level in all three channels is 36 + 6 + 1 = 43, so the two greys are 43 and 86.
            ASSERT_EQ(PixelAt(outcome.bytes, x, y), t < 49 ? 86u : 43u) << x << ", " << y;
            // Counts the pixels that stay at index 43. It must end above 0, or the image would not
            // have reached the thresholds at which the remainder 49 is no longer enough.
            high += t >= 49;
        }
    }
    EXPECT_GT(high, 0);
    Bgr lifted = Entry(outcome.bytes, 86);
    Bgr kept = Entry(outcome.bytes, 43);
    EXPECT_EQ(lifted.red, 102);
    EXPECT_EQ(lifted.green, 102);
    EXPECT_EQ(lifted.blue, 102);
    EXPECT_EQ(kept.red, 51);
}

// The 8-bit index adds a level per channel where the threshold is below the remainder; the
// 4-bit rules split greys into three bands and colours into a bit per channel plus brightness.
TEST_F(VDibCoreDither, OrderedIndicesFollowTheLevelRules)
{
    // A solid colour and the rule that gives its index from the threshold, written out per case so
    // that the expected value does not come from the code under test.
    struct Case
    {
        const char* name;
        int targetBits;
        uint32_t rgb;
        // The expected index for a threshold t.
        std::function<uint32_t(int)> index;
    };
    // In the first case red 30 is level 0 with remainder 30, green 200 is 3 x 51 + 47 and blue 255
    // is level 5 with nothing over. Grey 160 gives 7 while t >> 2 is below 32, thus for t below
    // 128, and 8 from there on.
    const Case cases[] = {
        {"8-bit (30, 200, 255)", 8, 0x1EC8FF,
         [](int t) { return (0u + (t < 30)) + 36u * 5 + 6u * (3 + (t < 47)); }},
        {"8-bit white", 8, 0xFFFFFF, [](int) { return 215u; }},
        {"8-bit black", 8, 0x000000, [](int) { return 0u; }},
        {"4-bit grey 100", 4, 0x646464, [](int t) { return (t >> 1) < 100 ? 8u : 0u; }},
        {"4-bit grey 160", 4, 0xA0A0A0, [](int t) { return 128 + (t >> 2) < 160 ? 7u : 8u; }},
        {"4-bit grey 230", 4, 0xE6E6E6, [](int t) { return 230 < 192 + (t >> 2) ? 7u : 15u; }},
        {"4-bit white", 4, 0xFFFFFF, [](int) { return 15u; }},
        {"4-bit red", 4, 0xFF0000, [](int) { return 9u; }},
        {"4-bit (100, 128, 129)", 4, 0x648081,
         [](int t) {
             // Red, green and blue are bits 1, 2 and 4, each set where the channel exceeds the
             // threshold. The 8 is there with a channel of 129 but not in the next case, whose
             // largest channel is 128.
             return (t < 100 ? 1u : 0u) + (t < 128 ? 2u : 0u) + (t < 129 ? 4u : 0u) + 8u;
         }},
        {"4-bit (128, 0, 0)", 4, 0x800000, [](int t) { return t < 128 ? 1u : 0u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        call.targetBits = c.targetBits;
        call.method = kDitherOrdered;
        call.paletteSize = 1 << c.targetBits;
        const uint32_t rgb = c.rgb;
        // 16 x 16 pixels meet each position of the threshold pattern exactly once.
        Outcome outcome = Dither(Rgb(16, 16, [rgb](int64_t, int64_t) { return rgb; }), call);
        ASSERT_EQ(outcome.code, VE_SUCCESS);
        for (int64_t y = 0; y < 16; ++y) {
            for (int64_t x = 0; x < 16; ++x) {
                // DitherThreshold itself can be used, since ThresholdsNestTheBayerMatrix checks it
                // against the reference. 15 - y counts the rows from the bottom.
                int t =
                    DitherThreshold(c.targetBits, static_cast<int>(x), static_cast<int>(15 - y));
                ASSERT_EQ(PixelAt(outcome.bytes, x, y), c.index(t)) << x << ", " << y;
            }
        }
    }
}

// --- nearest colour ----------------------------------------------------------------------------

TEST_F(VDibCoreDither, NearestColourOfWhiteToTheDefaultFourBitTableIsFifteen)
{
    // Seven pixels of 4 bits end in the middle of a byte, so the last pixel of a row stands alone
    // in its byte.
    Call call;
    call.targetBits = 4;
    call.paletteSize = 16;
    Outcome outcome = Dither(Rgb(7, 3, [](int64_t, int64_t) { return 0xFFFFFFu; }), call);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    for (int64_t y = 0; y < 3; ++y) {
        for (int64_t x = 0; x < 7; ++x)
            ASSERT_EQ(PixelAt(outcome.bytes, x, y), 15u);
    }
}

// Each source depth is converted to both indexed depths, with the default and a given table, and
// each pixel compared with a plain search over the permitted entries.
TEST_F(VDibCoreDither, NearestColourMatchesABruteForceSearch)
{
    struct Source
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    DibSpec nibbles;
    nibbles.width = 13;
    nibbles.height = 5;
    nibbles.bits = 4;
    nibbles.colours = NoiseTable(16, 2);
    nibbles.pixel = [](int64_t x, int64_t y) { return Noise(x, y, 4) & 0x0F; };
    DibSpec indexed = nibbles;
    indexed.bits = 8;
    indexed.colours = NoiseTable(256, 3);
    indexed.pixel = [](int64_t x, int64_t y) { return Noise(x, y, 5) & 0xFF; };
    DibSpec shortTable = indexed;
    shortTable.colours = NoiseTable(40, 6);
    // The indices stay below 40 because the table ends there; ColourAt would otherwise take pixel
    // bytes for a colour.
    shortTable.pixel = [](int64_t x, int64_t y) { return Noise(x, y, 5) % 40; };
    const Source sources[] = {
        {"24-bit", NoiseRgb(17, 6, 1)},
        {"4-bit", DibBytes(nibbles)},
        {"8-bit", DibBytes(indexed)},
        {"8-bit of 40 entries", DibBytes(shortTable)},
    };
    const std::vector<RGBQUAD> given = NoiseTable(256, 9);
    for (const Source& source : sources) {
        for (int targetBits : {4, 8}) {
            for (bool ownTable : {false, true}) {
                // 1 leaves a single choice, 5 is no power of two, and 256 is more than a 4-bit
                // target can number.
                for (int count : {1, 5, 16, 256}) {
                    SCOPED_TRACE(testing::Message() << source.name << " to " << targetBits
                                                    << (ownTable ? ", given table" : "") << ", "
                                                    << count << " entries");
                    Call call;
                    call.targetBits = targetBits;
                    call.palette = ownTable ? given.data() : nullptr;
                    call.paletteSize = count;
                    Outcome outcome = Dither(source.bytes, call);
                    ASSERT_EQ(outcome.code, VE_SUCCESS);
                    // For a 4-bit target a count of 256 is cut to 16, as the core has to do as
                    // well.
                    const uint32_t searched = std::min(count, 1 << targetBits);
                    BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
                    for (int64_t y = 0; y < header.biHeight; ++y) {
                        for (int64_t x = 0; x < header.biWidth; ++x) {
                            // The search uses the table written to the result, so this checks the
                            // choice of index only; what the tables contain is checked by the
                            // tests of tables and headers.
                            ASSERT_EQ(
                                PixelAt(outcome.bytes, x, y),
                                NearestOf(outcome.bytes, searched, ColourAt(source.bytes, x, y)))
                                << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

// --- error diffusion ---------------------------------------------------------------------------

TEST_F(VDibCoreDither, ErrorPortionsSplitEveryError)
{
    // 16 divides without a remainder into the Floyd-Steinberg weights 7, 3, 5 and 1.
    DitherPortions sixteen = DitherErrorPortions(16);
    EXPECT_EQ(sixteen.right, 7);
    EXPECT_EQ(sixteen.belowLeft, 3);
    EXPECT_EQ(sixteen.below, 5);
    EXPECT_EQ(sixteen.belowRight, 1);
    // Truncation toward zero: u = -8 / 16 = 0, v = -27 / 10 = -2, a = -64 / 12 = -5.
    DitherPortions negative = DitherErrorPortions(-16);
    EXPECT_EQ(negative.belowRight, 0);
    EXPECT_EQ(negative.belowLeft, -2);
    EXPECT_EQ(negative.below, -5);
    // The right neighbour takes what the other three leave: -16 - 0 + 2 + 5 = -9. Truncation
    // therefore moves error to the right but loses none.
    EXPECT_EQ(negative.right, -9);
    // The whole range of a difference between two channel bytes.
    for (int e = -255; e <= 255; ++e) {
        DitherPortions p = DitherErrorPortions(e);
        ASSERT_EQ(p.right + p.belowLeft + p.below + p.belowRight, e) << e;
        ASSERT_LE(std::abs(p.belowRight), std::abs(e)) << e;
    }
    EXPECT_EQ(DitherErrorPortions(0).right, 0);
}

TEST_F(VDibCoreDither, StrengthFactors)
{
    // The factor is in 256ths, (percent x 256 + 50) / 100. Reduced, 100 becomes 75 and 19250 / 100
    // = 192; a strength of 1 gives 306 / 100 = 3.
    EXPECT_EQ(DitherStrengthFactor(100, FALSE), 256);
    EXPECT_EQ(DitherStrengthFactor(100, TRUE), 192);
    EXPECT_EQ(DitherStrengthFactor(50, FALSE), 128);
    EXPECT_EQ(DitherStrengthFactor(0, FALSE), 0);
    EXPECT_EQ(DitherStrengthFactor(1, FALSE), 3);
    // Extreme strengths stay in 64 bits.
    EXPECT_EQ(DitherStrengthFactor(std::numeric_limits<int>::max(), FALSE),
              (int64_t{std::numeric_limits<int>::max()} * 256 + 50) / 100);
}

// Error diffusion written out on whole planes of incoming error: every portion is added to the
// pixel it goes to, the carried error to the right starts at 0 on every row.
std::vector<uint32_t> ReferenceDiffusion(const std::vector<uint8_t>& source,
                                         const std::vector<uint8_t>& table, const Call& call)
{
    BITMAPINFOHEADER header = HeaderOf(source);
    const int64_t w = header.biWidth;
    const int64_t h = header.biHeight;
    const bool palette = call.targetBits != 24;
    // The inner limit of 8 bits matters for 24-bit targets, which have no table: the count is then
    // computed but not used.
    const uint32_t count = std::min(call.paletteSize, 1 << std::min(call.targetBits, 8));
    // Whole percents, rounded down before the factor is made: 50 reduced is 37, not 37.5, and
    // gives 9522 / 100 = 95.
    int64_t effective = call.reduce ? int64_t{call.strength} * 3 / 4 : call.strength;
    const int64_t s = (effective * 256 + 50) / 100;
    // One spare row below and one spare column on each side take the portions that leave the
    // image. They are not read back, so that error is dropped.
    std::vector<int64_t> errors(static_cast<size_t>((h + 1) * (w + 2) * 3), 0);
    auto slot = [&](int64_t y, int64_t x, int c) -> int64_t& {
        return errors[static_cast<size_t>((y * (w + 2) + x + 1) * 3 + c)];
    };
    // Channel 1 is green, the only one to keep 6 bits, and only with precision 16. The top bits
    // are repeated at the bottom so that 255 stays 255; 100 in 5 bits becomes 96 | 3 = 99.
    auto quantise = [&](int c, int v) {
        if (call.precision == 16 && c == 1)
            return (v & 0xFC) | (v >> 6);
        if (call.precision == 15 || call.precision == 16)
            return (v & 0xF8) | (v >> 5);
        return v;
    };
    std::vector<uint32_t> out;
    for (int64_t y = 0; y < h; ++y) {
        int64_t carry[3] = {0, 0, 0};
        for (int64_t x = 0; x < w; ++x) {
            Bgr colour = ColourAt(source, x, y);
            int channels[3] = {colour.blue, colour.green, colour.red};
            int value[3];
            for (int c = 0; c < 3; ++c) {
                // The slot already holds all that the row above sent here; only the portion from
                // the left neighbour is still missing.
                int64_t incoming = slot(y, x, c) + carry[c];
                // The strength scales the sum of the incoming error, not each portion, and only
                // for targets with a table. It rounds down, not toward zero: 128 x -3 / 256 = -1.5
                // becomes -2.
                if (palette && effective != 100)
                    incoming = static_cast<int64_t>(std::floor(s * incoming / 256.0));
                // The error is later measured from this clamped value, so whatever goes beyond 0
                // or 255 is not passed on.
                value[c] = static_cast<int>(std::clamp<int64_t>(channels[c] + incoming, 0, 255));
            }
            int chosen[3];
            if (palette) {
                // The entry is chosen for the corrected colour, in the order blue, green, red that
                // Bgr has.
                uint32_t index = NearestOf(table, count, {value[0], value[1], value[2]});
                Bgr e = Entry(table, index);
                chosen[0] = e.blue;
                chosen[1] = e.green;
                chosen[2] = e.red;
                out.push_back(index);
            } else {
                for (int c = 0; c < 3; ++c)
                    chosen[c] = quantise(c, value[c]);
                out.push_back(static_cast<uint32_t>(chosen[0] | chosen[1] << 8 | chosen[2] << 16));
            }
            for (int c = 0; c < 3; ++c) {
                int e = value[c] - chosen[c];
                int right, belowLeft, below, belowRight;
                // The divisions truncate toward zero, and each portion is taken from what the
                // previous ones leave, so the order of these lines matters.
                if (palette) {
                    belowRight = (e + 8) / 16;
                    belowLeft = (2 * (e - belowRight) + 5) / 10;
                    below = (5 * (e - belowRight - belowLeft) + 6) / 12;
                    right = e - belowRight - belowLeft - below;
                } else {
                    // The 24-bit split works on halves and rounds down, so it does not keep the
                    // exact error: 16 gives 7, 5, 3 and 1, but -1 has the half -1 and passes on -2
                    // in all.
                    int half = static_cast<int>(std::floor(e / 2.0));
                    right = static_cast<int>(std::floor(half * 7 / 8.0));
                    below = static_cast<int>(std::floor(half * 5 / 8.0));
                    belowLeft = half - below;
                    belowRight = half - right;
                }
                // Replaced, not added to: the previous portion was used up when this pixel's value
                // was made. The slots below are added to because up to three pixels write to each.
                carry[c] = right;
                slot(y + 1, x - 1, c) += belowLeft;
                slot(y + 1, x, c) += below;
                slot(y + 1, x + 1, c) += belowRight;
            }
        }
    }
    return out;
}

// Converts the source and compares every pixel with the reference. The reference searches the
// table of the result, so both sides choose from the same colours; for a 24-bit target it does not
// read a table.
void ExpectReferenceDiffusion(const std::vector<uint8_t>& source, const Call& call)
{
    Outcome outcome = Dither(source, call);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    std::vector<uint32_t> expected = ReferenceDiffusion(source, outcome.bytes, call);
    BITMAPINFOHEADER header = HeaderOf(source);
    for (int64_t y = 0; y < header.biHeight; ++y) {
        for (int64_t x = 0; x < header.biWidth; ++x)
            ASSERT_EQ(PixelAt(outcome.bytes, x, y), expected[y * header.biWidth + x])
                << x << ", " << y;
    }
}

TEST_F(VDibCoreDither, ErrorDiffusionMatchesTheWholePlaneReference)
{
    const std::vector<RGBQUAD> given = NoiseTable(256, 12);
    struct Target
    {
        const char* name;
        int bits;
        int precision;
        const RGBQUAD* palette;
        int count;
    };
    // The cube with 256 and with 216 entries must give the same indices, as the black entries at
    // the end lose to entry 0.
    const Target targets[] = {
        {"8-bit cube", 8, 0, nullptr, 256},
        {"8-bit cube, 216", 8, 0, nullptr, 216},
        {"4-bit", 4, 0, nullptr, 16},
        {"4-bit, 6 entries", 4, 0, nullptr, 6},
        {"8-bit given", 8, 0, given.data(), 256},
        {"24-bit, 16", 24, 16, nullptr, 1},
        {"24-bit, 15", 24, 15, nullptr, 1},
    };
    const std::vector<uint8_t> sources[] = {
        NoiseRgb(19, 9, 13),
        Rgb(33, 17,
            [](int64_t x, int64_t y) {
                // The largest values are 32 x 7 = 224, 16 x 15 = 240 and 48 x 5 = 240, so no
                // channel runs into the next one.
                return static_cast<uint32_t>((x * 7) | (y * 15) << 8 | ((x + y) * 5) << 16);
            }),
        NoiseRgb(1, 8, 14),
    };
    for (const Target& target : targets) {
        // Together with the reduction the effective strengths are 100, 75, 50, 37, 130 and 97;
        // above 100 more error is applied than was made.
        for (int strength : {100, 50, 130}) {
            for (BOOL reduce : {FALSE, TRUE}) {
                for (size_t i = 0; i < std::size(sources); ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << target.name << ", strength " << strength
                                 << (reduce ? " reduced" : "") << ", source " << i);
                    Call call;
                    call.targetBits = target.bits;
                    call.precision = target.precision;
                    call.palette = target.palette;
                    call.method = kDitherDiffusion;
                    call.paletteSize = target.count;
                    call.strength = strength;
                    call.reduce = reduce;
                    ExpectReferenceDiffusion(sources[i], call);
                }
            }
        }
    }
}

// An image made only of table colours has no error to spread: it comes back exactly.
TEST_F(VDibCoreDither, FullStrengthDiffusionReproducesTableColours)
{
    // Cube colours, numbered 36 x blue + 6 x green + red.
    std::vector<uint8_t> cube = Rgb(23, 11, [](int64_t x, int64_t y) {
        // The same noise call gives the same number in the comparison below. Entry 100, for
        // example, is blue 2 x 51 = 102, green 4 x 51 = 204 and red 4 x 51 = 204.
        uint32_t i = Noise(x, y, 15) % 216;
        return 51 * (i / 36) | (51 * (i / 6 % 6)) << 8 | (51 * (i % 6)) << 16;
    });
    Call call;
    call.method = kDitherDiffusion;
    Outcome outcome = Dither(cube, call);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    for (int64_t y = 0; y < 11; ++y) {
        for (int64_t x = 0; x < 23; ++x) {
            uint32_t i = Noise(x, y, 15) % 216;
            // The index itself can be compared: the 216 cube colours are all different, and black
            // is found at 0 before the padding entries.
            ASSERT_EQ(PixelAt(outcome.bytes, x, y), i) << x << ", " << y;
        }
    }
    // The same with a table of the caller's and a 4-bit target.
    const std::vector<RGBQUAD> given = NoiseTable(16, 16);
    std::vector<uint8_t> ofGiven = Rgb(17, 9, [&given](int64_t x, int64_t y) {
        const RGBQUAD& e = given[Noise(x, y, 17) % 16];
        return static_cast<uint32_t>(e.rgbBlue | e.rgbGreen << 8 | e.rgbRed << 16);
    });
    Call own;
    own.targetBits = 4;
    own.palette = given.data();
    own.method = kDitherDiffusion;
    own.paletteSize = 16;
    Outcome ownOutcome = Dither(ofGiven, own);
    ASSERT_EQ(ownOutcome.code, VE_SUCCESS);
    for (int64_t y = 0; y < 9; ++y) {
        for (int64_t x = 0; x < 17; ++x) {
            Bgr got = ColourAt(ownOutcome.bytes, x, y);
            Bgr want = ColourAt(ofGiven, x, y);
            // Colours are compared here, not indices, because two entries of a noise table may be
            // equal and the first would be chosen for both.
            ASSERT_EQ(got.blue, want.blue);
            ASSERT_EQ(got.green, want.green);
            ASSERT_EQ(got.red, want.red);
        }
    }
}

// Diffusion keeps the mean: grey 100 on the 16 colours averages close to 100, where the nearest
// colour alone gives grey 128 everywhere.
TEST_F(VDibCoreDither, DiffusionKeepsTheMeanGrey)
{
    std::vector<uint8_t> grey = Rgb(64, 64, [](int64_t, int64_t) { return 0x646464u; });
    Call call;
    call.targetBits = 4;
    call.paletteSize = 16;
    Outcome nearest = Dither(grey, call);
    call.method = kDitherDiffusion;
    Outcome diffused = Dither(grey, call);
    ASSERT_EQ(nearest.code, VE_SUCCESS);
    ASSERT_EQ(diffused.code, VE_SUCCESS);
    double total = 0;
    for (int64_t y = 0; y < 64; ++y) {
        for (int64_t x = 0; x < 64; ++x) {
            // 100 is 28 away from grey 128 and 100 away from black.
            EXPECT_EQ(ColourAt(nearest.bytes, x, y).green, 128);
            total += ColourAt(diffused.bytes, x, y).green;
        }
    }
    // The tolerance is for the error dropped at the edges and the part still unspent in the last
    // row.
    EXPECT_NEAR(total / (64 * 64), 100.0, 3.0);
}

// --- 24-bit targets ----------------------------------------------------------------------------

TEST_F(VDibCoreDither, TwentyFourBitPrecisionsRepeatTheTopBits)
{
    // Multiplying by 0x010101 puts the same value in all three channels, so one row covers every
    // byte value in each of them.
    std::vector<uint8_t> ramp =
        Rgb(256, 1, [](int64_t x, int64_t) { return static_cast<uint32_t>(x * 0x010101); });
    for (int precision : {16, 15, 24, 0}) {
        // With a 24-bit target the ordered method adds no pattern: both methods must give the same
        // bytes.
        for (int method : {kDitherNearest, kDitherOrdered}) {
            SCOPED_TRACE(testing::Message() << "precision " << precision << ", method " << method);
            Call call;
            call.targetBits = 24;
            call.precision = precision;
            call.method = method;
            Outcome outcome = Dither(ramp, call);
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
            EXPECT_EQ(header.biBitCount, 24);
            EXPECT_EQ(header.biClrUsed, 0u);
            // 256 pixels of 3 bytes are 768, already a multiple of 4, and the rows follow the
            // header directly.
            ASSERT_EQ(outcome.bytes.size(), 40u + 768);
            for (int v = 0; v < 256; ++v) {
                Bgr got = ColourAt(outcome.bytes, v, 0);
                // For 200 the five-bit form is 200 | 6 = 206 and the six-bit form 200 | 3 = 203.
                int five = (v & 0xF8) | (v >> 5);
                int six = (v & 0xFC) | (v >> 6);
                bool keep = precision != 15 && precision != 16;
                ASSERT_EQ(got.blue, keep ? v : five) << v;
                ASSERT_EQ(got.red, keep ? v : five) << v;
                ASSERT_EQ(got.green, keep ? v : precision == 16 ? six : five) << v;
            }
        }
    }
    // Values at the edge of the kept bits: 8 survives in every channel, 4 only in green.
    Call call;
    call.targetBits = 24;
    call.precision = 16;
    Outcome outcome = Dither(Rgb(3, 1,
                                 [](int64_t x, int64_t) {
                                     return x == 0 ? 0xFFFFFFu : x == 1 ? 0x080408u : 0x040404u;
                                 }),
                             call);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    EXPECT_EQ(PixelAt(outcome.bytes, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(outcome.bytes, 1, 0), 0x080408u) << "red 8, green 4, blue 8 stay";
    EXPECT_EQ(PixelAt(outcome.bytes, 2, 0), 0x000400u) << "4 stays only in green";
}

// --- tables and headers ------------------------------------------------------------------------

TEST_F(VDibCoreDither, TheDefaultTablesAndTheTwoCubeOrders)
{
    Call eight;
    Outcome cube = Dither(NoiseRgb(4, 4, 1), eight);
    ASSERT_EQ(cube.code, VE_SUCCESS);
    // NewDib's 8-bit cube for comparison.
    MemoryHandle made = nullptr;
    ASSERT_EQ(NewDib(&made, 4, 4, 8, FALSE, 0, 0, 0, nullptr), VE_SUCCESS);
    std::vector<uint8_t> newDib = BlockBytes(made);
    FreeBlock(made);
    int differing = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        Bgr ours = Entry(cube.bytes, i);
        Bgr theirs = Entry(newDib, i);
        // In this table red changes fastest and blue slowest; in the one NewDib makes, blue
        // changes fastest and green slowest. Indices made for one table give wrong colours with
        // the other.
        Bgr expectedOurs =
            i < 216 ? Bgr{static_cast<int>(51 * (i / 36)), static_cast<int>(51 * (i / 6 % 6)),
                          static_cast<int>(51 * (i % 6))}
                    : Bgr{0, 0, 0};
        Bgr expectedTheirs =
            i < 216 ? Bgr{static_cast<int>(51 * (i % 6)), static_cast<int>(51 * (i / 36)),
                          static_cast<int>(51 * (i / 6 % 6))}
                    : Bgr{0, 0, 0};
        ASSERT_EQ(ours.blue, expectedOurs.blue) << i;
        ASSERT_EQ(ours.green, expectedOurs.green) << i;
        ASSERT_EQ(ours.red, expectedOurs.red) << i;
        ASSERT_EQ(theirs.blue, expectedTheirs.blue) << i;
        ASSERT_EQ(theirs.green, expectedTheirs.green) << i;
        ASSERT_EQ(theirs.red, expectedTheirs.red) << i;
        differing +=
            ours.blue != theirs.blue || ours.green != theirs.green || ours.red != theirs.red;
    }
    // Entry 1 is dark red here and dark blue there.
    EXPECT_EQ(Entry(cube.bytes, 1).red, 51);
    EXPECT_EQ(Entry(newDib, 1).blue, 51);
    // The orders agree only where all three levels are equal, at the six greys 0, 43, 86, 129, 172
    // and 215; the other 210 cube entries differ.
    EXPECT_GT(differing, 150);

    Call four;
    four.targetBits = 4;
    Outcome vga = Dither(NoiseRgb(4, 4, 1), four);
    ASSERT_EQ(vga.code, VE_SUCCESS);
    ASSERT_EQ(NewDib(&made, 4, 4, 4, FALSE, 0, 0, 0, nullptr), VE_SUCCESS);
    std::vector<uint8_t> newFour = BlockBytes(made);
    FreeBlock(made);
    EXPECT_TRUE(
        std::equal(vga.bytes.begin() + 40, vga.bytes.begin() + 40 + 64, newFour.begin() + 40))
        << "the default 4-bit table is not NewDib's";
}

TEST_F(VDibCoreDither, HeadersAndTheGivenTable)
{
    const std::vector<RGBQUAD> given = NoiseTable(16, 20);
    Call call;
    call.targetBits = 4;
    call.palette = given.data();
    // Fewer than the 16 entries of a 4-bit table: biClrUsed still gives the whole table, and only
    // biClrImportant shows the limit.
    call.paletteSize = 9;
    Outcome outcome = Dither(NoiseRgb(9, 5, 2), call);
    ASSERT_EQ(outcome.code, VE_SUCCESS);
    BITMAPINFOHEADER header = HeaderOf(outcome.bytes);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 9);
    EXPECT_EQ(header.biHeight, 5);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 4);
    EXPECT_EQ(header.biCompression, 0u);
    // Nine pixels of 4 bits take 5 bytes, padded to 8.
    EXPECT_EQ(header.biSizeImage, 8u * 5);
    EXPECT_EQ(header.biXPelsPerMeter, 0);
    EXPECT_EQ(header.biClrUsed, 16u);
    EXPECT_EQ(header.biClrImportant, 9u);
    ASSERT_EQ(outcome.bytes.size(), 40u + 64 + 8 * 5);
    for (int i = 0; i < 16; ++i) {
        Bgr e = Entry(outcome.bytes, i);
        EXPECT_EQ(e.blue, given[i].rgbBlue);
        EXPECT_EQ(e.green, given[i].rgbGreen);
        EXPECT_EQ(e.red, given[i].rgbRed);
        EXPECT_EQ(outcome.bytes[40 + 4 * i + 3], 0) << "reserved byte of entry " << i;
    }
    // Only the first nine entries are searched.
    for (int64_t y = 0; y < 5; ++y) {
        for (int64_t x = 0; x < 9; ++x)
            EXPECT_LT(PixelAt(outcome.bytes, x, y), 9u);
    }
}

// The palette size is the caller's; outside 1..2^bits it would read past the table or make
// empty search cells.
TEST_F(VDibCoreDither, PaletteSizesAreClampedToTheTable)
{
    struct Case
    {
        int targetBits;
        int asked;
        uint32_t important;
    };
    // For a 24-bit target the size shows only in biClrImportant, where it is limited to 1 from
    // below and 2^24 from above.
    const Case cases[] = {
        {8, 0, 1},     {8, -5, 1}, {8, 257, 256}, {8, 100000, 256}, {4, 17, 16},
        {4, 1000, 16}, {4, 0, 1},  {8, 256, 256}, {24, 0, 1},       {24, 1 << 30, 1u << 24},
    };
    for (const Case& c : cases) {
        for (int method : {kDitherNearest, kDitherDiffusion}) {
            SCOPED_TRACE(testing::Message()
                         << c.targetBits << " bits, size " << c.asked << ", method " << method);
            Call call;
            call.targetBits = c.targetBits;
            call.paletteSize = c.asked;
            call.method = method;
            std::vector<uint8_t> source = NoiseRgb(11, 4, 3);
            Outcome outcome = Dither(source, call);
            ASSERT_EQ(outcome.code, VE_SUCCESS);
            EXPECT_EQ(HeaderOf(outcome.bytes).biClrImportant, c.important);
            // With one permitted entry every pixel must be index 0, whatever its colour. A 24-bit
            // result has no indices to look at.
            if (c.targetBits != 24 && c.important == 1) {
                for (int64_t x = 0; x < 11; ++x)
                    EXPECT_EQ(PixelAt(outcome.bytes, x, 0), 0u);
            }
        }
    }
}

// The Dither helper adds to the code that the result is null and the source unlocked and
// unchanged; TearDown adds that no block is left.
TEST_F(VDibCoreDither, RefusalsLeaveNothingBehind)
{
    struct Refusal
    {
        std::string name;
        std::vector<uint8_t> image;
        Call call;
    };
    auto depth = [](int bits) {
        DibSpec spec;
        spec.width = 5;
        spec.height = 3;
        spec.bits = static_cast<uint16_t>(bits);
        // Only depths up to 8 bits get a table, of 2^bits entries.
        if (bits <= 8)
            spec.colours = NoiseTable(size_t{1} << bits, 1);
        return DibBytes(spec);
    };
    std::vector<uint8_t> good = NoiseRgb(5, 3, 1);
    std::vector<uint8_t> compressed = depth(8);
    BITMAPINFOHEADER header = HeaderOf(compressed);
    header.biCompression = 1;
    std::memcpy(compressed.data(), &header, sizeof header);
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    const std::vector<RGBQUAD> given = NoiseTable(256, 1);
    // A default call with one edit, so that each refusal has a single cause.
    auto with = [](std::function<void(Call&)> edit) {
        Call call;
        edit(call);
        return call;
    };
    const std::vector<Refusal> refusals = {
        {"1-bit source", depth(1), Call{}},
        {"16-bit source", depth(16), Call{}},
        {"32-bit source", depth(32), Call{}},
        {"compressed source", compressed, Call{}},
        {"rows cut short", cut, Call{}},
        {"1-bit target", good, with([](Call& c) { c.targetBits = 1; })},
        {"16-bit target", good, with([](Call& c) { c.targetBits = 16; })},
        {"32-bit target", good, with([](Call& c) { c.targetBits = 32; })},
        {"method 3", good, with([](Call& c) { c.method = 3; })},
        {"method -1", good, with([](Call& c) { c.method = -1; })},
        {"ordered with a given table", good, with([&given](Call& c) {
             // Given tables work with the other methods; the ordered index is computed from the
             // levels, without a search in any table.
             c.method = kDitherOrdered;
             c.palette = given.data();
         })},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(Dither(refusal.image, refusal.call).code, VE_INVALID_PARAMETER);
    }
    MemoryHandle image = BlockOf(good);
    MemoryHandle result = reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
    // These two calls bypass the helper, which always passes a real source and a real place for
    // the result.
    EXPECT_EQ(DitherDib(nullptr, nullptr, &result, 8, 16, nullptr, 0, FALSE, 256, 100),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr) << "the result record was not cleared";
    // With nowhere to put a result the call must return the error without writing through the
    // pointer.
    EXPECT_EQ(DitherDib(nullptr, image, nullptr, 8, 16, nullptr, 0, FALSE, 256, 100),
              VE_INVALID_PARAMETER);
    FreeBlock(image);
}

} // namespace
