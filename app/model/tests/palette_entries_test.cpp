// Palette entries in the two layouts: reading and writing, swapping, the nearest-entry search and
// conversions between the kinds.
#include <model/palette_entries.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Both tables hold the same two colours in their own byte order, so a read must give equal
// COLORREF values whichever kind it is told.
TEST(ModelPaletteEntries, EntriesOfBothKinds)
{
    // Kind 0: red, green, blue. Kind 1: blue, green, red, 0.
    BYTE rgb[6] = {1, 2, 3, 4, 5, 6};
    BYTE bgr0[8] = {3, 2, 1, 0, 6, 5, 4, 0};
    EXPECT_EQ(GetPaletteEntry(rgb, 0, PALETTE_RGB), RGB(1, 2, 3));
    EXPECT_EQ(GetPaletteEntry(rgb, 1, PALETTE_RGB), RGB(4, 5, 6));
    EXPECT_EQ(GetPaletteEntry(bgr0, 0, PALETTE_BGR0), RGB(1, 2, 3));
    EXPECT_EQ(GetPaletteEntry(bgr0, 1, PALETTE_BGR0), RGB(4, 5, 6));
    // A kind other than the two gives 0, which is also the value of RGB(0, 0, 0). A caller can't
    // tell a wrong kind from a black entry by the result.
    EXPECT_EQ(GetPaletteEntry(rgb, 0, 2), 0u);
    EXPECT_EQ(GetPaletteEntry(rgb, 0, -1), 0u);

    // The 9s mark bytes that nothing has written, so the whole-array comparisons below also catch
    // a write that strays into a neighbouring entry.
    BYTE written[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Entry 1 of the 3-byte kind starts at byte 1 * 3 = 3, so bytes 3 to 5 become 10, 20, 30 and
    // the last two stay 9.
    SetPaletteEntry(written, 1, PALETTE_RGB, RGB(10, 20, 30));
    EXPECT_EQ((std::array<BYTE, 8>{9, 9, 9, 10, 20, 30, 9, 9}),
              (std::array<BYTE, 8>{written[0], written[1], written[2], written[3], written[4],
                                   written[5], written[6], written[7]}));
    // In the 4-byte kind entry 1 starts at byte 4 instead. Bytes 4 to 7 become 30, 20, 10, 0,
    // while the 10 in byte 3 is left over from the write before. The fourth byte is set to 0, not
    // kept.
    SetPaletteEntry(written, 1, PALETTE_BGR0, RGB(10, 20, 30));
    EXPECT_EQ((std::array<BYTE, 8>{9, 9, 9, 10, 30, 20, 10, 0}),
              (std::array<BYTE, 8>{written[0], written[1], written[2], written[3], written[4],
                                   written[5], written[6], written[7]}));
    BYTE untouched[4] = {7, 7, 7, 7};
    SetPaletteEntry(untouched, 0, 5, RGB(1, 1, 1));
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(PaletteEntrySize(PALETTE_RGB), 3);
    EXPECT_EQ(PaletteEntrySize(PALETTE_BGR0), 4);
    // An unknown kind has size 0, so a buffer length computed from it comes out as 0; callers must
    // check the kind before they rely on the product.
    EXPECT_EQ(PaletteEntrySize(3), 0);
}

TEST(ModelPaletteEntries, SwapExchangesWholeEntries)
{
    BYTE rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    SwapPaletteEntries(rgb, 0, 2, PALETTE_RGB);
    EXPECT_EQ(GetPaletteEntry(rgb, 0, PALETTE_RGB), RGB(7, 8, 9));
    EXPECT_EQ(GetPaletteEntry(rgb, 2, PALETTE_RGB), RGB(1, 2, 3));
    EXPECT_EQ(GetPaletteEntry(rgb, 1, PALETTE_RGB), RGB(4, 5, 6));
    // The fourth bytes are not 0 here on purpose. A swap built from GetPaletteEntry and
    // SetPaletteEntry would write 0 into both and lose the 99 and 77, so the raw bytes have to be
    // exchanged.
    BYTE bgr0[8] = {1, 2, 3, 99, 4, 5, 6, 77};
    // The higher index comes first, to show that the order of the two indices makes no difference.
    SwapPaletteEntries(bgr0, 1, 0, PALETTE_BGR0);
    EXPECT_EQ(bgr0[3], 77) << "the fourth byte goes with its entry";
    EXPECT_EQ(bgr0[7], 99);
    EXPECT_EQ(bgr0[4], 1);
}

// One table, the colour looked for and the expected outcome. The entries are given as colours, not
// bytes, so that the same case can be laid out in either kind.
struct NearestCase
{
    const char* name;
    std::vector<COLORREF> entries;
    COLORREF colour;
    // TRUE lets the search write the colour over the entry it picked, unless that entry already
    // equals it.
    BOOL replace;
    int index;
    // The entries after the search.
    std::vector<COLORREF> after;
};

class ModelNearestEntry : public testing::TestWithParam<NearestCase>
{
};

TEST_P(ModelNearestEntry, SearchesBothKindsAlike)
{
    const NearestCase& c = GetParam();
    // The table is built anew for each kind, because a search with replace set changes it and
    // would spoil the second run.
    for (int kind : {PALETTE_RGB, PALETTE_BGR0}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        // The spare byte keeps the vector from being empty: with no entries the size is 0 * 3 + 1
        // = 1, so data() is a real pointer even when the count passed is 0.
        std::vector<BYTE> table(c.entries.size() * PaletteEntrySize(kind) + 1);
        for (size_t i = 0; i < c.entries.size(); ++i)
            SetPaletteEntry(table.data(), static_cast<int>(i), kind, c.entries[i]);
        int count = static_cast<int>(c.entries.size());
        EXPECT_EQ(FindNearestPaletteEntry(table.data(), count, kind, c.colour, c.replace), c.index);
        // The loop runs over the expected entries, so a case with an empty list checks the index
        // alone and says nothing about the table.
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(GetPaletteEntry(table.data(), static_cast<int>(i), kind), c.after[i])
                << "entry " << i;
    }
}

// Distances are sums of squared channel differences, and a tie goes to the lower index. For RGB(9,
// 9, 9), black is 243 away and both tens are 3 away, so entry 1 wins over entry 2. For RGB(9, 12,
// 8), entry 1 is 1 + 4 + 4 = 9 away and black 289, so entry 1 is the one overwritten. The names
// become part of the test names, where gtest accepts no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelNearestEntry,
    testing::Values(NearestCase{"FirstOfTwoEqualCandidates",
                                {RGB(0, 0, 0), RGB(10, 10, 10), RGB(10, 10, 10)},
                                RGB(9, 9, 9),
                                FALSE,
                                1,
                                {RGB(0, 0, 0), RGB(10, 10, 10), RGB(10, 10, 10)}},
                    NearestCase{"AnExactMatchIsNeverReplaced",
                                {RGB(0, 0, 0), RGB(10, 10, 10), RGB(10, 10, 10)},
                                RGB(10, 10, 10),
                                TRUE,
                                1,
                                {RGB(0, 0, 0), RGB(10, 10, 10), RGB(10, 10, 10)}},
                    NearestCase{"ReplaceOverwritesTheWinner",
                                {RGB(0, 0, 0), RGB(10, 10, 10), RGB(200, 0, 0)},
                                RGB(9, 12, 8),
                                TRUE,
                                1,
                                {RGB(0, 0, 0), RGB(9, 12, 8), RGB(200, 0, 0)}},
                    NearestCase{"TheDistanceIsUnweighted",
                                // Green 20 away and blue 21 away: unweighted the green entry is
                                // nearer; weighted as the eye sees, the blue one would be.
                                {RGB(0, 20, 0), RGB(0, 0, 21)},
                                RGB(0, 0, 0),
                                FALSE,
                                0,
                                {}},
                    NearestCase{"SquaresNotSums",
                                // Squares: 75 against 81; summed differences would pick the second.
                                {RGB(5, 5, 5), RGB(0, 0, 9)},
                                RGB(0, 0, 0),
                                FALSE,
                                0,
                                {}},
                    NearestCase{"NoEntriesAnswerZero", {}, RGB(1, 2, 3), TRUE, 0, {}}),
    [](const testing::TestParamInfo<NearestCase>& info) { return std::string(info.param.name); });

// RGB(5, 5, 5) is no exact match for the zeroed table, so a known kind with TRUE would have
// written a 5. The 0 returned is a valid index too and does not signal the refusal.
TEST(ModelPaletteEntries, NearestOfAnotherKindIsZero)
{
    BYTE table[8] = {};
    EXPECT_EQ(FindNearestPaletteEntry(table, 2, 7, RGB(5, 5, 5), TRUE), 0);
    EXPECT_EQ(table[0], 0);
}

TEST(ModelPaletteEntries, ConvertPaletteBetweenTheKinds)
{
    const BYTE rgb[6] = {1, 2, 3, 4, 5, 6};
    const BYTE bgr0[8] = {3, 2, 1, 0, 6, 5, 4, 0};
    BYTE out[8];

    // 0xEE occurs in none of the expected results, so a byte the conversion skipped shows up in
    // the comparison. The fill is repeated before each conversion to hide nothing left by the last
    // one.
    std::fill(std::begin(out), std::end(out), 0xEE);
    ASSERT_EQ(ConvertPalette(out, PALETTE_BGR0, rgb, PALETTE_RGB, 2), VE_SUCCESS);
    EXPECT_TRUE(std::equal(out, out + 8, bgr0));

    // Fourth bytes other than 0 show that the conversion to three bytes drops them rather than
    // mixing them into a colour.
    const BYTE bgrx[8] = {3, 2, 1, 0x55, 6, 5, 4, 0x66};
    std::fill(std::begin(out), std::end(out), 0xEE);
    ASSERT_EQ(ConvertPalette(out, PALETTE_RGB, bgrx, PALETTE_BGR0, 2), VE_SUCCESS);
    EXPECT_TRUE(std::equal(out, out + 6, rgb));
    EXPECT_EQ(out[6], 0xEE) << "written past two 3-byte entries";

    // Same kinds copy as they are, the fourth byte included.
    std::fill(std::begin(out), std::end(out), 0xEE);
    ASSERT_EQ(ConvertPalette(out, PALETTE_BGR0, bgrx, PALETTE_BGR0, 2), VE_SUCCESS);
    EXPECT_TRUE(std::equal(out, out + 8, bgrx));
    std::fill(std::begin(out), std::end(out), 0xEE);
    ASSERT_EQ(ConvertPalette(out, PALETTE_RGB, rgb, PALETTE_RGB, 2), VE_SUCCESS);
    EXPECT_TRUE(std::equal(out, out + 6, rgb));

    // Another pair copies nothing and still succeeds.
    std::fill(std::begin(out), std::end(out), 0xEE);
    // VE_SUCCESS therefore does not prove that the output was filled; a caller with an unknown
    // kind must find that out itself.
    EXPECT_EQ(ConvertPalette(out, 2, rgb, PALETTE_RGB, 2), VE_SUCCESS);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(ModelPaletteEntries, ConvertPaletteRoundTripsAll256)
{
    std::vector<BYTE> rgb(768);
    // The step 7 is odd, so the values modulo 256 repeat only after 256 bytes. Neighbouring
    // channels and entries thus differ, and a swapped or shifted byte can't go unnoticed.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<BYTE>(i * 7 + 3);
    std::vector<BYTE> quads(1024, 0xEE);
    std::vector<BYTE> back(768);
    ASSERT_EQ(ConvertPalette(quads.data(), PALETTE_BGR0, rgb.data(), PALETTE_RGB, 256), VE_SUCCESS);
    ASSERT_EQ(ConvertPalette(back.data(), PALETTE_RGB, quads.data(), PALETTE_BGR0, 256),
              VE_SUCCESS);
    EXPECT_EQ(back, rgb);
    // The round trip alone would also pass if both directions made the same mistake, such as
    // leaving red and blue unswapped. Reading the 4-byte table entry by entry rules that out.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(GetPaletteEntry(quads.data(), i, PALETTE_BGR0),
                  GetPaletteEntry(rgb.data(), i, PALETTE_RGB));
        EXPECT_EQ(quads[4 * i + 3], 0);
    }
}

TEST(ModelPaletteEntries, ConvertPaletteInPlace)
{
    // Widening a table inside its own buffer reads every entry before writing any.
    std::vector<BYTE> buffer(16, 0);
    // The source is kept apart from the buffer because the conversion overwrites it. Converting
    // front to back would write entry 0 to bytes 0 to 3 and destroy byte 3, the red of entry 1,
    // before it was read.
    const BYTE rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::copy(rgb, rgb + 12, buffer.begin());
    ASSERT_EQ(ConvertPalette(buffer.data(), PALETTE_BGR0, buffer.data(), PALETTE_RGB, 4),
              VE_SUCCESS);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetPaletteEntry(buffer.data(), i, PALETTE_BGR0),
                  GetPaletteEntry(rgb, i, PALETTE_RGB))
            << i;
}

TEST(ModelPaletteEntries, ConvertPaletteRefusesCountsOutsideTheRange)
{
    const BYTE rgb[3] = {1, 2, 3};
    // The accepted counts are 1 to 256, so 0 and 257 are the nearest values outside. The source
    // has one entry and the output room for one, so the count must be refused before any byte is
    // touched.
    for (int count : {0, 257, -1}) {
        BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(ConvertPalette(out, PALETTE_BGR0, rgb, PALETTE_RGB, count), VE_INVALID_PARAMETER)
            << count;
        EXPECT_EQ(out[0], 0xEE) << "written for count " << count;
    }
}

} // namespace
