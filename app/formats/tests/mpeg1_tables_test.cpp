// The decoder's lookup tables against the standard's code lists, and its IDCT against the
// IEEE 1180 accuracy bounds.
#include <mpeg1/idct.h>
#include <mpeg1/vlc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using mpeg1::VlcCode;
using mpeg1::VlcTable;

// Reads a string of '0' and '1' as a binary number. Leading zeros vanish in the result: "001" and
// "1" both give 1, so callers must take the length from the string as well.
uint32_t CodeBits(const char* bits)
{
    uint32_t value = 0;
    for (const char* c = bits; *c; ++c)
        value = value << 1 | uint32_t(*c == '1');
    return value;
}

struct TableCase
{
    const char* name;
    // A plain function that picks one table out of the set, so a case can be listed without
    // holding a reference to tables that are already built.
    const VlcTable& (*table)(const mpeg1::VlcTables&);
    std::span<const VlcCode> codes;
    size_t count; // entries in the standard's table
};

// The tables are built on the first call and then shared by the tests, so references into them
// stay valid until the process ends.
const mpeg1::VlcTables& Tables()
{
    static const mpeg1::VlcTables tables;
    return tables;
}

// Goes through every possible index of a table and finds the expected answer by a plain search of
// the code list, independent of how the lookup was filled.
TEST(Mpeg1Vlc, EveryCodeDecodesToItsValueAndLengthAndOtherBitsToNothing)
{
    const TableCase cases[] = {
        {"address",
         [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.macroblockAddress; },
         mpeg1::kMacroblockAddressCodes, 35},
        {"type I", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.macroblockTypeI; },
         mpeg1::kMacroblockTypeICodes, 2},
        {"type P", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.macroblockTypeP; },
         mpeg1::kMacroblockTypePCodes, 7},
        {"type B", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.macroblockTypeB; },
         mpeg1::kMacroblockTypeBCodes, 11},
        {"type D", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.macroblockTypeD; },
         mpeg1::kMacroblockTypeDCodes, 1},
        {"pattern",
         [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.codedBlockPattern; },
         mpeg1::kCodedBlockPatternCodes, 63},
        {"motion", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.motion; },
         mpeg1::kMotionCodes, 33},
        {"dc luma", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.dcSizeLuma; },
         mpeg1::kDcSizeLumaCodes, 9},
        {"dc chroma", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.dcSizeChroma; },
         mpeg1::kDcSizeChromaCodes, 9},
        {"dct first", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.dctFirst; },
         mpeg1::kDctFirstCodes, 112},
        {"dct next", [](const mpeg1::VlcTables& t) -> const VlcTable& { return t.dctNext; },
         mpeg1::kDctNextCodes, 113},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VlcTable& table = c.table(Tables());
        // Look takes exactly this many bits, so a code shorter than that occupies a whole run of
        // indices that differ in the bits after it.
        const int width = table.IndexBits();
        // The search below trusts the list, so a code dropped from it would go unnoticed there.
        // The count catches that.
        EXPECT_EQ(c.codes.size(), c.count);
        // Each index: the one code that is its prefix, or length 0 when there is none.
        for (uint32_t index = 0; index < (1u << width); ++index) {
            const VlcCode* match = nullptr;
            for (const VlcCode& code : c.codes) {
                const int length = int(std::strlen(code.bits));
                // The shift leaves the first length bits of the index. With a 5-bit index, 00110
                // >> 2 is 001, which matches the code "001". No code may be longer than the index,
                // or the shift count would be negative.
                if (index >> (width - length) == CodeBits(code.bits)) {
                    // A second match would mean that one code begins another, and the bits could
                    // then be read in two ways.
                    ASSERT_EQ(match, nullptr) << "two codes are prefixes of " << index;
                    match = &code;
                }
            }
            const mpeg1::VlcEntry& entry = table.Look(index);
            if (match == nullptr) {
                // Length 0 is the mark for undecodable bits; the values a and b of such an entry
                // are not looked at.
                ASSERT_EQ(entry.length, 0) << "index " << index;
            } else {
                ASSERT_EQ(entry.length, std::strlen(match->bits)) << match->bits;
                ASSERT_EQ(entry.a, match->a) << match->bits;
                ASSERT_EQ(entry.b, match->b) << match->bits;
            }
        }
    }
}

// A few codes of the standard's tables written out, so that a list cannot drift together with
// the lookup built from it.
TEST(Mpeg1Vlc, KnownCodesOfTheStandard)
{
    struct Known
    {
        // Refers into the static set from Tables(), so no table is copied.
        const VlcTable& table;
        const char* bits;
        int a, b;
    };
    const mpeg1::VlcTables& t = Tables();
    // For the coefficient tables a is the run of zeros and b the level, without the sign bit that
    // follows in the stream. "1" in the first table and "11" in the next one both mean run 0,
    // level 1, because "10" is end of block in the latter. That extra entry is why the lists hold
    // 112 and 113 codes.
    const Known known[] = {
        {t.macroblockAddress, "1", 1, 0},
        {t.macroblockAddress, "00000011000", 33, 0},
        {t.macroblockAddress, "00000001000", mpeg1::kMbEscape, 0},
        {t.macroblockAddress, "00000001111", mpeg1::kMbStuffing, 0},
        {t.macroblockTypeP, "001", mpeg1::kMbForward, 0},
        {t.macroblockTypeP, "000001", mpeg1::kMbIntra | mpeg1::kMbQuant, 0},
        {t.macroblockTypeB, "10", mpeg1::kMbForward | mpeg1::kMbBackward, 0},
        {t.codedBlockPattern, "111", 60, 0},
        {t.codedBlockPattern, "000000010", 39, 0},
        {t.motion, "1", 0, 0},
        {t.motion, "00000011001", -16, 0},
        {t.dcSizeLuma, "100", 0, 0},
        {t.dcSizeLuma, "1111110", 8, 0},
        {t.dcSizeChroma, "11111110", 8, 0},
        {t.dctFirst, "1", 0, 1},
        {t.dctNext, "10", mpeg1::kDctEndOfBlock, 0},
        {t.dctNext, "11", 0, 1},
        {t.dctNext, "000001", mpeg1::kDctEscape, 0},
        {t.dctNext, "0000000000011011", 31, 1},
        {t.dctNext, "000000000010000", 0, 40},
    };
    for (const Known& k : known) {
        const int length = int(std::strlen(k.bits));
        // The code is moved to the top of the index and the rest filled with zeros. In a 9-bit
        // index "111" becomes 111000000. Any other filling would reach the same entry.
        const mpeg1::VlcEntry& entry =
            k.table.Look(CodeBits(k.bits) << (k.table.IndexBits() - length));
        EXPECT_EQ(entry.length, length) << k.bits;
        EXPECT_EQ(entry.a, k.a) << k.bits;
        EXPECT_EQ(entry.b, k.b) << k.bits;
    }
    // Bits that begin no code.
    EXPECT_EQ(t.macroblockAddress.Look(0).length, 0);
    EXPECT_EQ(t.macroblockTypeP.Look(0).length, 0);
    // Seven ones, one bit away from the longest luma code 1111110. The value relies on a 7-bit
    // index: in a wider one the leading zero would make it a different, valid code.
    EXPECT_EQ(t.dcSizeLuma.Look(0x7F).length, 0);
    EXPECT_EQ(t.dctNext.Look(0).length, 0);
}

// IEEE 1180-1990: random blocks in [-low, high], the transform's output against the
// double-precision reference, both rounded and clamped to [-256, 255].
struct Ieee1180Case
{
    // The lower bound is stored without its minus sign: 256 and 255 stand for the range -256 to
    // 255.
    int low, high;
    int sign; // 1, or -1 for the sign-reversed twin
};

// Each case draws random pixel blocks, takes them through an exact forward transform to
// coefficients, and decodes these with both inverse transforms. The differences are gathered per
// pixel position and judged after all blocks are done.
TEST(Mpeg1Idct, MeetsIeee1180)
{
    // basis[x][u] = C(u) / 2 cos((2x + 1) u pi / 16)
    double basis[8][8];
    // The transform splits into one pass over rows and one over columns, so this 8 x 8 table
    // serves both directions.
    for (int x = 0; x < 8; ++x) {
        for (int u = 0; u < 8; ++u)
            basis[x][u] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 *
                          std::cos((2 * x + 1) * u * std::acos(-1.0) / 16.0);
    }
    const Ieee1180Case cases[] = {
        {256, 255, 1}, {256, 255, -1}, {5, 5, 1}, {5, 5, -1}, {300, 300, 1}, {300, 300, -1},
    };
    for (const Ieee1180Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[-" << c.low << ", " << c.high << "] x " << c.sign);
        // The procedure's own generator, so that the blocks are the standard's.
        uint32_t state = 1;
        // Draws a whole number from -low to high. The state is set back for each case, so a
        // sign-reversed twin sees the same draws negated.
        const auto random = [&](long low, long high) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator needs.
            state = state * 1103515245u + 12345u;
            // The mask drops the top and the lowest bit, so the quotient stays below 1. For 256
            // and 255 it is scaled by 512, truncated to 0..511 and then shifted to -256..255.
            const double x =
                double(state & 0x7FFFFFFEu) / double(0x7FFFFFFF) * double(low + high + 1);
            return long(x) - low;
        };
        double pixelError[64] = {}, pixelSquare[64] = {};
        // The largest single difference over all positions and blocks of the case.
        int peak = 0;
        constexpr int kBlocks = 10000;
        for (int n = 0; n < kBlocks; ++n) {
            int16_t spatial[64];
            for (int16_t& v : spatial)
                v = int16_t(random(c.low, c.high) * c.sign);
            // The forward DCT in double precision, rounded to integers and clamped to
            // [-2048, 2047], gives the coefficients.
            double rows[64];
            // First pass: each row of pixels becomes eight horizontal frequencies, kept unrounded
            // so that rounding happens once, at the end.
            for (int y = 0; y < 8; ++y) {
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int x = 0; x < 8; ++x)
                        sum += basis[x][u] * spatial[y * 8 + x];
                    rows[y * 8 + u] = sum;
                }
            }
            int16_t coefficients[64];
            // Second pass: the same sum down each column of the first result gives the coefficient
            // at row v, column u.
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int y = 0; y < 8; ++y)
                        sum += basis[y][v] * rows[y * 8 + u];
                    coefficients[v * 8 + u] =
                        int16_t(std::clamp<long>(std::lround(sum), -2048, 2047));
                }
            }
            int16_t reference[64], tested[64];
            mpeg1::ReferenceInverseDct(coefficients, reference);
            // InverseDct overwrites its input, so it works on a copy and the reference keeps the
            // same coefficients.
            std::memcpy(tested, coefficients, sizeof tested);
            mpeg1::InverseDct(tested);
            for (int i = 0; i < 64; ++i) {
                const int error = tested[i] - reference[i];
                peak = std::max(peak, std::abs(error));
                // Signed errors cancel each other, so this sum shows a bias in one direction; the
                // squares next to it show how often and how far the output is off.
                pixelError[i] += error;
                pixelSquare[i] += double(error) * error;
            }
        }
        double overallError = 0, overallSquare = 0;
        for (int i = 0; i < 64; ++i) {
            // Over 10000 blocks a mean of 0.015 lets the signed errors of one position add up to
            // 150, and a mean square of 0.06 lets their squares reach 600.
            EXPECT_LE(std::fabs(pixelError[i] / kBlocks), 0.015) << "mean error at " << i;
            EXPECT_LE(pixelSquare[i] / kBlocks, 0.06) << "mean square error at " << i;
            overallError += pixelError[i];
            overallSquare += pixelSquare[i];
        }
        EXPECT_LE(peak, 1);
        // Taken over all 640000 samples the limits are tighter: the errors may sum to 960 and the
        // squares to 12800.
        EXPECT_LE(std::fabs(overallError / (64.0 * kBlocks)), 0.0015);
        EXPECT_LE(overallSquare / (64.0 * kBlocks), 0.02);
    }
}

// The statistical limits above would let a rare wrong sample through; for an all-zero block no
// deviation is accepted.
TEST(Mpeg1Idct, ZeroInGivesZeroOut)
{
    int16_t block[64] = {};
    mpeg1::InverseDct(block);
    for (int16_t v : block)
        EXPECT_EQ(v, 0);
}

} // namespace
