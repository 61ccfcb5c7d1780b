// MergeDib: placement and clipping, the palette copies, the grey destination, the layouts, the
// refusals (nothing read, nothing leaked, nothing left locked) and the adjustment merge.
#include "merge_support.h"

#include <vdibcore/packed_dib.h>

using namespace vlayer_test;
using namespace test_dibs;

namespace {

// A 24-bit pixel value of PixelAt.
uint32_t At(const Bytes& dib, int64_t x, int64_t y)
{
    return PixelAt(dib, x, y);
}

// The 4 by 3 source starts at (-2, -1), so its first two columns and first row fall off and 4 - 2
// = 2 columns by 3 - 1 = 2 rows remain. The closing 2, 2 equals left + width and top + height;
// other tests here pass 0, 0 and still expect the whole source to be placed.
TEST_F(VLayerTest, SourceLeftOfAndAboveIsClippedToColumnAndRowZero)
{
    Bytes destination = ColourImage(6, 5, NoisePixels(1));
    Bytes destinationMask = MaskImage(6, 5, [](int64_t, int64_t) { return 40u; });
    Bytes source = ColourImage(4, 3, NoisePixels(2));
    Bytes sourceMask = MaskImage(4, 3, [](int64_t, int64_t) { return 255u; });
    // Run once with both masks and once with neither, since placement must not depend on them. A
    // source mask of 255, or none, at opacity 255 in normal mode makes the result the exact source
    // pixel, so the check needs no blending arithmetic.
    for (bool masks : {true, false}) {
        Handles handles;
        MemoryHandle target = handles.Of(destination);
        MemoryHandle targetMask = masks ? handles.Of(destinationMask) : nullptr;
        ASSERT_EQ(MergeDib(target, targetMask, handles.Of(source),
                           masks ? handles.Of(sourceMask) : nullptr, 255, kBlendNormal, -2, -1, 2,
                           2),
                  VE_SUCCESS);
        Bytes image = BlockBytes(target);
        for (int64_t y = 0; y < 5; ++y) {
            for (int64_t x = 0; x < 6; ++x) {
                bool placed = x < 2 && y < 2;
                EXPECT_EQ(At(image, x, y),
                          placed ? At(source, x + 2, y + 1) : At(destination, x, y))
                    << x << "," << y;
                if (masks) {
                    EXPECT_EQ(PixelAt(BlockBytes(targetMask), x, y), placed ? 255u : 40u);
                }
            }
        }
    }
}

TEST_F(VLayerTest, SourceOverTheRightAndBottomEdgesIsClipped)
{
    Bytes destination = GreyImage(6, 5, NoisePixels(3, 0xFF));
    Bytes source = GreyImage(4, 3, NoisePixels(4, 0xFF));
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    ASSERT_EQ(MergeDib(target, nullptr, handles.Of(source), nullptr, 255, kBlendNormal, 4, 3, 0, 0),
              VE_SUCCESS);
    Bytes image = BlockBytes(target);
    for (int64_t y = 0; y < 5; ++y) {
        for (int64_t x = 0; x < 6; ++x) {
            // Of the 4 by 3 source at (4, 3) only columns 0 and 1 and rows 0 and 1 fit; they land
            // on columns 4 and 5 and rows 3 and 4.
            bool placed = x >= 4 && y >= 3;
            EXPECT_EQ(At(image, x, y), placed ? At(source, x - 4, y - 3) : At(destination, x, y));
        }
    }
    // Wholly outside: success and nothing changed.
    for (LONG left : {-4, 6, 1000, INT32_MIN + 1}) {
        // -4 puts the source on columns -4 to -1 and 6 starts just past the last column, 5, so
        // both miss by the smallest step. INT32_MIN + 1 takes the edge arithmetic close to the
        // 32-bit limit. The comparison is with image, the result of the first merge, because
        // target is reused.
        EXPECT_EQ(MergeDib(target, nullptr, handles.Of(source), nullptr, 255, 0, left, 0, 0, 0),
                  VE_SUCCESS);
        EXPECT_EQ(BlockBytes(target), image) << left;
    }
}

TEST_F(VLayerTest, OpacityZeroChangesNothing)
{
    Bytes destination = ColourImage(9, 4, NoisePixels(5));
    Bytes destinationMask = MaskImage(9, 4, NoisePixels(6, 0xFF));
    Bytes source = ColourImage(9, 4, NoisePixels(7));
    Bytes sourceMask = MaskImage(9, 4, NoisePixels(8, 0xFF));
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        Handles handles;
        MemoryHandle target = handles.Of(destination);
        MemoryHandle targetMask = handles.Of(destinationMask);
        ASSERT_EQ(MergeDib(target, targetMask, handles.Of(source), handles.Of(sourceMask), 0, mode,
                           0, 0, 9, 4),
                  VE_SUCCESS);
        EXPECT_EQ(BlockBytes(target), destination) << "mode " << mode;
        EXPECT_EQ(BlockBytes(targetMask), destinationMask) << "mode " << mode;
    }
}

TEST_F(VLayerTest, GreyDestinationTakesTheSourcesGreyCopy)
{
    Bytes destination = GreyImage(5, 4, NoisePixels(9, 0xFF));
    Bytes source = ColourImage(3, 2, NoisePixels(10));
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle from = handles.Of(source);
    // The 24-bit source is accepted on an 8-bit grey destination and arrives there as grey. It
    // covers columns 1 to 3 and rows 1 and 2, all inside the destination, so nothing is clipped
    // here.
    ASSERT_EQ(MergeDib(target, nullptr, from, nullptr, 255, kBlendNormal, 1, 1, 4, 3), VE_SUCCESS);
    Bytes image = BlockBytes(target);
    for (int64_t y = 0; y < 4; ++y) {
        for (int64_t x = 0; x < 5; ++x) {
            uint32_t expected = At(destination, x, y);
            if (x >= 1 && x < 4 && y >= 1 && y < 3) {
                uint32_t c = At(source, x - 1, y - 1);
                // The low byte weighs 11, the middle one 59 and the high one 30, and the division
                // drops the fraction. For 0xC08040 that is (11 * 64 + 59 * 128 + 30 * 192) / 100 =
                // 14016 / 100 = 140. The weights add up to 100, so white stays 255.
                expected = (11 * (c & 255) + 59 * (c >> 8 & 255) + 30 * (c >> 16)) / 100;
            }
            EXPECT_EQ(At(image, x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(BlockBytes(from), source) << "the source itself is not changed";
    EXPECT_TRUE(IsUnlocked(from));
}

struct PaletteCase
{
    uint16_t bits;
    LONG left;
    // False passes no source mask, which makes every source pixel count as covered and leaves the
    // destination mask alone.
    bool mask;
};

class VLayerPaletteMerge : public VLayerTest, public testing::WithParamInterface<PaletteCase>
{
};

TEST_P(VLayerPaletteMerge, IndicesWhereTheMaskIsNonZero)
{
    const PaletteCase c = GetParam();
    const uint32_t indexMask = (1u << c.bits) - 1;
    // 21 pixels end inside a byte at the small depths: 2 bytes and 5 bits at 1 bit, ten and a half
    // bytes at 4 bits. The noise is cut to the depth, so each index has a palette entry.
    Bytes destination = PaletteImage(21, 3, c.bits, NoisePixels(11, indexMask));
    Bytes destinationMask = MaskImage(21, 3, [](int64_t, int64_t) { return 9u; });
    Bytes source = PaletteImage(11, 2, c.bits, NoisePixels(12, indexMask));
    // Every third pixel uncovered.
    Bytes sourceMask = MaskImage(11, 2, [](int64_t x, int64_t y) {
        // Covered pixels carry 10 to 20, all different from the destination mask's 9, so the check
        // can tell a copied mask value from one that was left.
        return (x + y) % 3 == 0 ? 0u : static_cast<uint32_t>(10 + x);
    });
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle targetMask = handles.Of(destinationMask);
    // Opacity 128 and multiply would change the result of a blend. Palette indices cannot be
    // mixed, so the merge has to ignore both and copy an index whole or not at all.
    ASSERT_EQ(MergeDib(target, targetMask, handles.Of(source),
                       c.mask ? handles.Of(sourceMask) : nullptr, 128, kBlendMultiply, c.left, 1, 0,
                       0),
              VE_SUCCESS);

    // Pixel by pixel; opacity and mode play no part.
    Bytes expected = destination;
    Bytes expectedMask = destinationMask;
    for (int64_t y = 0; y < 2; ++y) {
        for (int64_t x = 0; x < 11; ++x) {
            // With left 13, source columns 0 to 7 land on 13 to 20 and column 8 would be 21, past
            // the edge. With left -5, column 5 is the first to land, on column 0.
            int64_t dx = c.left + x;
            if (dx < 0 || dx >= 21)
                continue;
            uint32_t m = c.mask ? PixelAt(sourceMask, x, y) : 255;
            if (m == 0)
                continue;
            SetPixel(expected, dx, y + 1, PixelAt(source, x, y));
            // The mask value itself is stored, replacing the 9 and not combined with it. Without a
            // source mask nothing is written here, although the pixels are copied.
            if (c.mask)
                SetPixel(expectedMask, dx, y + 1, m);
        }
    }
    EXPECT_EQ(BlockBytes(target), expected);
    EXPECT_EQ(BlockBytes(targetMask), expectedMask);
}

// Lefts that are not multiples of 8 or 2 must not shift pixels or touch neighbours.
INSTANTIATE_TEST_SUITE_P(Depths, VLayerPaletteMerge,
                         testing::Values(PaletteCase{1, 0, true}, PaletteCase{1, 3, true},
                                         PaletteCase{1, 3, false}, PaletteCase{1, 13, false},
                                         PaletteCase{1, -5, false}, PaletteCase{4, 0, false},
                                         PaletteCase{4, 1, true}, PaletteCase{4, 7, false},
                                         PaletteCase{4, -3, true}, PaletteCase{8, 2, true},
                                         PaletteCase{8, 5, false}, PaletteCase{8, -4, true}),
                         [](const testing::TestParamInfo<PaletteCase>& info) {
                             // GoogleTest names may hold only letters, digits and underscores, so
                             // the minus sign is spelled out: 1 bit at left -5 without a mask
                             // becomes bits1_leftminus5_unmasked.
                             std::string left = info.param.left < 0
                                                    ? "minus" + std::to_string(-info.param.left)
                                                    : std::to_string(info.param.left);
                             return "bits" + std::to_string(info.param.bits) + "_left" + left +
                                    (info.param.mask ? "_masked" : "_unmasked");
                         });

TEST_F(VLayerTest, PaletteMergeKeepsTheMaskWhenAsked)
{
    Bytes destination = PaletteImage(8, 2, 8, NoisePixels(13, 0xFF));
    Bytes destinationMask = MaskImage(8, 2, [](int64_t, int64_t) { return 9u; });
    Bytes source = PaletteImage(8, 2, 8, NoisePixels(14, 0xFF));
    Bytes sourceMask = MaskImage(8, 2, [](int64_t, int64_t) { return 200u; });
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle targetMask = handles.Of(destinationMask);
    ASSERT_EQ(MergeDib(target, targetMask, handles.Of(source), handles.Of(sourceMask), 255, 0, 0, 0,
                       8, 2, TRUE),
              VE_SUCCESS);
    EXPECT_EQ(BlockBytes(targetMask), destinationMask);
    for (int64_t x = 0; x < 8; ++x)
        EXPECT_EQ(PixelAt(BlockBytes(target), x, 1), PixelAt(source, x, 1));
}

TEST_F(VLayerTest, KeepFlagLeavesTheMaskOfABlend)
{
    Bytes destination = ColourImage(5, 3, NoisePixels(15));
    Bytes destinationMask = MaskImage(5, 3, NoisePixels(16, 0xFF));
    Bytes source = ColourImage(5, 3, NoisePixels(17));
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle targetMask = handles.Of(destinationMask);
    // This is the keep flag on the blending path, as opposed to the palette copy above. At opacity
    // 255 in normal mode without a source mask the pixel becomes the source pixel, whatever the
    // destination mask holds.
    ASSERT_EQ(MergeDib(target, targetMask, handles.Of(source), nullptr, 255, kBlendNormal, 0, 0, 0,
                       0, TRUE),
              VE_SUCCESS);
    EXPECT_EQ(BlockBytes(targetMask), destinationMask);
    EXPECT_EQ(PixelAt(BlockBytes(target), 2, 2), PixelAt(source, 2, 2));
}

TEST_F(VLayerTest, MergeMatchesTheRowsWithBlendRanges)
{
    BlendRanges ranges{};
    ranges.enableCount = 2;
    // The channel tables are flat and the luma tables slope, the source's from 0 up to 255 and the
    // destination's from 255 down to 255 - 127 = 128, so the two luma tables cannot stand in for
    // each other.
    for (int i = 0; i < 256; ++i) {
        ranges.sourceLuma[i] = static_cast<BYTE>(i);
        ranges.sourceRed[i] = ranges.sourceGreen[i] = ranges.sourceBlue[i] = 255;
        ranges.destinationLuma[i] = static_cast<BYTE>(255 - i / 2);
        ranges.destinationRed[i] = ranges.destinationGreen[i] = ranges.destinationBlue[i] = 250;
    }
    Bytes destination = ColourImage(8, 6, NoisePixels(18));
    Bytes destinationMask = MaskImage(8, 6, NoisePixels(19, 0xFF));
    Bytes source = ColourImage(5, 5, NoisePixels(20));
    Bytes sourceMask = MaskImage(5, 5, NoisePixels(21, 0xFF));
    for (int32_t mode : {kBlendNormal, kBlendScreen, kBlendBurn, kBlendColour, kBlendDissolve}) {
        Handles handles;
        MemoryHandle target = handles.Of(destination);
        MemoryHandle targetMask = handles.Of(destinationMask);
        // At (2, 2) the 5 by 5 source covers rows 2 to 6 of a destination whose last row is 5, so
        // its last row is cut and 5 columns by 4 rows are merged.
        ASSERT_EQ(MergeDib(target, targetMask, handles.Of(source), handles.Of(sourceMask), 222,
                           mode, 2, 2, 0, 0, FALSE, &ranges),
                  VE_SUCCESS);
        Bytes expected = destination;
        Bytes expectedMask = destinationMask;
        // OracleMerge takes its images by non-const reference, because RowOf hands out writable
        // pointers, so it gets copies and the const-like originals stay as input for the next
        // mode.
        Bytes sourceCopy = source;
        Bytes sourceMaskCopy = sourceMask;
        Merge merge;
        merge.mode = mode;
        merge.opacity = 222;
        merge.left = 2;
        merge.top = 2;
        merge.ranges = &ranges;
        OracleMerge(expected, &expectedMask, sourceCopy, &sourceMaskCopy, merge);
        EXPECT_EQ(BlockBytes(target), expected) << "mode " << mode;
        EXPECT_EQ(BlockBytes(targetMask), expectedMask) << "mode " << mode;
    }
}

TEST_F(VLayerTest, DissolveThresholdsFollowTheSourceCoordinates)
{
    // The source is wider than the 128 thresholds of a row, so the wrap is covered: source column
    // 128, at destination column 138, uses threshold 0 again.
    Bytes destination = ColourImage(140, 3, [](int64_t, int64_t) { return 0x101010u; });
    Bytes source = ColourImage(130, 3, [](int64_t, int64_t) { return 0xC0C0C0u; });
    Bytes sourceMask = MaskImage(130, 3, [](int64_t, int64_t) { return 100u; });
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    ASSERT_EQ(MergeDib(target, nullptr, handles.Of(source), handles.Of(sourceMask), 255,
                       kBlendDissolve, 10, -1, 0, 0),
              VE_SUCCESS);
    Bytes image = BlockBytes(target);
    // The source starts at row -1, so its rows 1 and 2 land on rows 0 and 1. Row 2 would need
    // source row 3, which does not exist, and is not looked at.
    for (int64_t y = 0; y < 2; ++y) {
        for (int64_t x = 10; x < 140; ++x) {
            // Source column x - 10, source row y + 1 (rows counted from the top).
            bool taken = 100 >= DivisionTables.random[y + 1][(x - 10) % 128];
            // Dissolve does not mix here: a pixel is either the source's or the destination's. The
            // mask's 100 at opacity 255 is compared with the threshold, so a threshold of 100
            // still takes the source and 101 does not. Indexing by the destination column or row
            // instead would move the pattern.
            EXPECT_EQ(At(image, x, y), taken ? 0xC0C0C0u : 0x101010u) << x << "," << y;
        }
    }
}

TEST_F(VLayerTest, MaskRectangleOfADestinationSizedSource)
{
    // Layout (b): the source has the destination's size and the mask is smaller; the mask's
    // rectangle is laid at (left, top), reading the source at the same place.
    Bytes destination = GreyImage(8, 6, NoisePixels(22, 0xFF));
    Bytes source = GreyImage(8, 6, NoisePixels(23, 0xFF));
    Bytes sourceMask = MaskImage(3, 2, [](int64_t, int64_t) { return 255u; });
    struct Place
    {
        LONG left, top;
    };
    // The 3 by 2 mask lies wholly inside at (2, 3). At (-1, -1) only columns 0 and 1 of row 0
    // remain, and at (6, 5) columns 6 and 7 of row 5.
    for (Place place : {Place{2, 3}, Place{-1, -1}, Place{6, 5}}) {
        Handles handles;
        MemoryHandle target = handles.Of(destination);
        ASSERT_EQ(MergeDib(target, nullptr, handles.Of(source), handles.Of(sourceMask), 255,
                           kBlendNormal, place.left, place.top, 0, 0),
                  VE_SUCCESS);
        Bytes image = BlockBytes(target);
        for (int64_t y = 0; y < 6; ++y) {
            for (int64_t x = 0; x < 8; ++x) {
                bool inside =
                    x >= place.left && x < place.left + 3 && y >= place.top && y < place.top + 2;
                // The source is read at (x, y) and not at (x - left, y - top): in this layout left
                // and top move only the mask.
                EXPECT_EQ(At(image, x, y), inside ? At(source, x, y) : At(destination, x, y))
                    << place.left << "," << place.top << ": " << x << "," << y;
            }
        }
    }
}

TEST_F(VLayerTest, AdjustmentWithAndWithoutSourceAgree)
{
    // On 24 bits a white image stands in for any source; the adjustment rows read the
    // destination.
    std::vector<BYTE> negative(256);
    for (int i = 0; i < 256; ++i)
        negative[i] = static_cast<BYTE>(255 - i);
    AdjustmentRecord record{};
    record.type = kAdjustNegative;
    // The record holds only a pointer, so negative has to live until the last MergeDib call that
    // uses the record.
    record.singleTable = negative.data();
    Bytes destination = ColourImage(6, 4, NoisePixels(24));
    Bytes source = ColourImage(6, 4, NoisePixels(25));
    Bytes sourceMask = MaskImage(6, 4, NoisePixels(26, 0xFF));
    Handles handles;
    MemoryHandle withSource = handles.Of(destination);
    MemoryHandle without = handles.Of(destination);
    ASSERT_EQ(MergeDib(withSource, nullptr, handles.Of(source), handles.Of(sourceMask), 255, 0, 0,
                       0, 0, 0, FALSE, nullptr, nullptr, &record),
              VE_SUCCESS);
    ASSERT_EQ(MergeDib(without, nullptr, nullptr, handles.Of(sourceMask), 255, 0, 0, 0, 0, 0, FALSE,
                       nullptr, nullptr, &record),
              VE_SUCCESS);
    EXPECT_EQ(BlockBytes(withSource), BlockBytes(without));
    // Where the mask is 255 the pixel is its negative.
    Bytes image = BlockBytes(without);
    for (int64_t y = 0; y < 4; ++y) {
        for (int64_t x = 0; x < 6; ++x) {
            if (PixelAt(sourceMask, x, y) == 255) {
                // Flipping every bit of a byte gives 255 minus its value, so one XOR applies the
                // table to all three channels: 0x102030 becomes 0xEFDFCF.
                EXPECT_EQ(At(image, x, y), At(destination, x, y) ^ 0xFFFFFFu);
            }
        }
    }
}

TEST_F(VLayerTest, FastAndReferenceMergesAgree)
{
    Bytes destination = ColourImage(37, 23, NoisePixels(27));
    Bytes destinationMask = MaskImage(37, 23, NoisePixels(28, 0xFF));
    Bytes source = ColourImage(30, 20, NoisePixels(29));
    Bytes sourceMask = MaskImage(30, 20, [](int64_t x, int64_t y) {
        uint32_t n = Noise(x, y, 30);
        // About a third of the noise gives 0, a third 255 and the rest a byte of its own, so
        // skipped, fully covered and partly covered pixels lie side by side within a row.
        return n % 3 == 0 ? 0u : n % 3 == 1 ? 255u : n & 0xFF;
    });
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        for (int32_t opacity : {1, 128, 255}) {
            Bytes results[2];
            Bytes masks[2];
            for (int path = 0; path < 2; ++path) {
                // Both paths start from fresh blocks of the same images; a shared target would
                // make the second one blend over the first one's output.
                Handles handles;
                MemoryHandle target = handles.Of(destination);
                MemoryHandle targetMask = handles.Of(destinationMask);
                ASSERT_EQ(MergeDibUsing(path ? BlendPath::Fast : BlendPath::Reference, target,
                                        targetMask, handles.Of(source), handles.Of(sourceMask),
                                        opacity, mode, 11, -3, 0, 0, FALSE, nullptr, nullptr,
                                        nullptr),
                          VE_SUCCESS);
                results[path] = BlockBytes(target);
                masks[path] = BlockBytes(targetMask);
            }
            EXPECT_EQ(results[1], results[0]) << "mode " << mode << " opacity " << opacity;
            EXPECT_EQ(masks[1], masks[0]) << "mode " << mode << " opacity " << opacity;
        }
    }
}

// A refusal: VE_INVALID_PARAMETER, every block as it was, unlocked, nothing left behind.
struct Refusal
{
    const char* name;
    // A function, so that the image is built when the test runs and not while the table is being
    // initialised. Unlike the other three it is called without a check and must not be null.
    std::function<Bytes()> destination;
    std::function<Bytes()> destinationMask; // null: none
    std::function<Bytes()> source;          // null: none
    std::function<Bytes()> sourceMask;      // null: none
    int32_t opacity = 255;
    int32_t mode = kBlendNormal;
    bool adjust = false;
    int32_t adjustmentType = kAdjustNegative;
    bool tables = true;
};

Bytes Colour(int32_t w, int32_t h)
{
    return ColourImage(w, h, NoisePixels(31));
}

Bytes Grey8(int32_t w, int32_t h)
{
    return GreyImage(w, h, NoisePixels(32, 0xFF));
}

Bytes Palette8(int32_t w, int32_t h)
{
    return PaletteImage(w, h, 8, NoisePixels(33, 0xFF));
}

Bytes Compressed()
{
    Bytes dib = Colour(4, 4);
    BITMAPINFOHEADER header = HeaderOf(dib);
    // Only this header field changes, to BI_RLE8; the pixels stay those of a plain 24-bit image,
    // so the refusal has to come from the field.
    header.biCompression = 1;
    std::memcpy(dib.data(), &header, sizeof header);
    return dib;
}

Bytes Truncated()
{
    Bytes dib = Colour(4, 4);
    // The header still announces 4 rows of 12 bytes, 48 in all, but only 43 are left.
    dib.resize(dib.size() - 5);
    return dib;
}

Bytes Sixteen()
{
    test_dibs::DibSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.bits = 16;
    return test_dibs::DibBytes(spec);
}

// GoogleTest finds this by argument type and prints the name in failures instead of the bytes of
// the struct.
void PrintTo(const Refusal& r, std::ostream* out)
{
    *out << r.name;
}

class VLayerMergeRefusal : public VLayerTest, public testing::WithParamInterface<Refusal>
{
};

TEST_P(VLayerMergeRefusal, AnswersInvalidParameterAndLeavesEverything)
{
    const Refusal& r = GetParam();
    std::vector<BYTE> table(256, 0);
    AdjustmentRecord record{};
    record.type = r.adjustmentType;
    // Only the negative type gets a table. Other types, such as levels in
    // adjustment_without_its_tables, run with null pointers, which is what that case is about.
    record.singleTable = r.adjustmentType == kAdjustNegative ? table.data() : nullptr;
    Bytes destination = r.destination();
    Bytes destinationMask = r.destinationMask ? r.destinationMask() : Bytes{};
    Bytes source = r.source ? r.source() : Bytes{};
    Bytes sourceMask = r.sourceMask ? r.sourceMask() : Bytes{};
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle targetMask = r.destinationMask ? handles.Of(destinationMask) : nullptr;
    MemoryHandle from = r.source ? handles.Of(source) : nullptr;
    MemoryHandle fromMask = r.sourceMask ? handles.Of(sourceMask) : nullptr;
    // Counted after the test's own blocks exist, so that a difference later comes from blocks
    // MergeDib made and did not free.
    const int live = LiveBlocks();
    if (!r.tables)
        FreeDivisionTables();
    VeloqErrorCode code = MergeDib(target, targetMask, from, fromMask, r.opacity, r.mode, 0, 0, 0,
                                   0, FALSE, nullptr, nullptr, r.adjust ? &record : nullptr);
    if (!r.tables) {
        // DivisionTables is global, so the tables are rebuilt straight after the call and before
        // the other checks, and later merges find them in place. That is also why the code is
        // stored first and compared afterwards.
        ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    }
    EXPECT_EQ(code, VE_INVALID_PARAMETER);
    EXPECT_EQ(LiveBlocks(), live) << "nothing made is left behind";
    EXPECT_EQ(BlockBytes(target), destination);
    EXPECT_TRUE(IsUnlocked(target));
    if (targetMask) {
        EXPECT_EQ(BlockBytes(targetMask), destinationMask);
        EXPECT_TRUE(IsUnlocked(targetMask));
    }
    if (from) {
        EXPECT_TRUE(IsUnlocked(from));
    }
    if (fromMask) {
        EXPECT_TRUE(IsUnlocked(fromMask));
    }
}

auto Sized(Bytes (*make)(int32_t, int32_t), int32_t w, int32_t h)
{
    return [make, w, h] { return make(w, h); };
}

// Fields go by position, so a case that changes a late one must fill in those before it:
// tables_not_built repeats 255, 0, false and kAdjustNegative only to reach its last false. In
// mask_fits_nothing the 3 by 3 mask differs from the 4 by 4 source, and that source is not the
// destination's 8 by 8 either, so neither layout applies.
const Refusal kRefusals[] = {
    // A source mask that fits neither the source nor a destination-sized source: layout (c).
    {"mask_fits_nothing", Sized(Colour, 8, 8), Sized(Grey8, 8, 8), Sized(Colour, 4, 4),
     Sized(Grey8, 3, 3)},
    {"mask_fits_nothing_grey", Sized(Grey8, 8, 8), nullptr, Sized(Grey8, 4, 4), Sized(Grey8, 5, 4)},
    {"mask_fits_nothing_palette", Sized(Palette8, 8, 8), nullptr, Sized(Palette8, 4, 4),
     Sized(Grey8, 4, 5)},
    {"null_source_without_adjustment", Sized(Colour, 4, 4), nullptr, nullptr, nullptr},
    {"grey_source_on_colour", Sized(Colour, 4, 4), nullptr, Sized(Grey8, 4, 4), nullptr},
    {"colour_source_on_palette", Sized(Palette8, 4, 4), nullptr, Sized(Colour, 4, 4), nullptr},
    {"four_bit_source_on_grey", Sized(Grey8, 4, 4), nullptr,
     [] { return PaletteImage(4, 4, 4, NoisePixels(1, 15)); }, nullptr},
    {"colour_source_mask", Sized(Colour, 4, 4), nullptr, Sized(Colour, 4, 4), Sized(Colour, 4, 4)},
    {"colour_destination_mask", Sized(Colour, 4, 4), Sized(Colour, 4, 4), Sized(Colour, 4, 4),
     nullptr},
    {"destination_mask_of_another_size", Sized(Colour, 4, 4), Sized(Grey8, 4, 3),
     Sized(Colour, 4, 4), nullptr},
    {"opacity_above_255", Sized(Colour, 4, 4), nullptr, Sized(Colour, 4, 4), nullptr, 256},
    {"negative_opacity", Sized(Colour, 4, 4), nullptr, Sized(Colour, 4, 4), nullptr, -1},
    {"mode_17", Sized(Colour, 4, 4), Sized(Grey8, 4, 4), Sized(Colour, 4, 4), nullptr, 255, 17},
    {"mode_255", Sized(Grey8, 4, 4), nullptr, Sized(Grey8, 4, 4), nullptr, 255, 255},
    {"negative_mode", Sized(Colour, 4, 4), nullptr, Sized(Colour, 4, 4), nullptr, 255, -1},
    {"hue_on_grey", Sized(Grey8, 4, 4), Sized(Grey8, 4, 4), Sized(Grey8, 4, 4), nullptr, 255, 3},
    {"luminosity_on_grey", Sized(Grey8, 4, 4), nullptr, Sized(Colour, 4, 4), nullptr, 255, 6},
    {"adjustment_on_palette", Sized(Palette8, 4, 4), nullptr, nullptr, nullptr, 255, 0, true},
    {"unknown_adjustment", Sized(Colour, 4, 4), nullptr, nullptr, nullptr, 255, 0, true, 9},
    {"adjustment_without_its_tables", Sized(Colour, 4, 4), nullptr, nullptr, nullptr, 255, 0, true,
     kAdjustLevels},
    {"hue_saturation_on_grey", Sized(Grey8, 4, 4), nullptr, nullptr, nullptr, 255, 0, true,
     kAdjustHueSaturation},
    {"sixteen_bit_destination", Sixteen, nullptr, Sixteen, nullptr},
    {"compressed_destination", Compressed, nullptr, Sized(Colour, 4, 4), nullptr},
    {"compressed_source", Sized(Colour, 4, 4), nullptr, Compressed, nullptr},
    {"truncated_destination", Truncated, nullptr, Sized(Colour, 4, 4), nullptr},
    {"truncated_source", Sized(Colour, 4, 4), nullptr, Truncated, nullptr},
    {"tables_not_built", Sized(Colour, 4, 4), nullptr, Sized(Colour, 4, 4), nullptr, 255, 0, false,
     kAdjustNegative, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, VLayerMergeRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(VLayerTest, NullDestinationIsRefused)
{
    Handles handles;
    MemoryHandle source = handles.Of(Colour(2, 2));
    EXPECT_EQ(MergeDib(nullptr, nullptr, source, nullptr, 255, 0, 0, 0, 0, 0),
              VE_INVALID_PARAMETER);
    EXPECT_TRUE(IsUnlocked(source));
}

TEST_F(VLayerTest, MergeLeavesTheSourceAndUnlocksEverything)
{
    Bytes source = ColourImage(5, 5, NoisePixels(34));
    Bytes sourceMask = MaskImage(5, 5, NoisePixels(35, 0xFF));
    Handles handles;
    MemoryHandle target = handles.Of(ColourImage(6, 6, NoisePixels(36)));
    MemoryHandle targetMask = handles.Of(MaskImage(6, 6, NoisePixels(37, 0xFF)));
    MemoryHandle from = handles.Of(source);
    MemoryHandle fromMask = handles.Of(sourceMask);
    // The 5 by 5 source at (1, 1) exactly fills columns and rows 1 to 5, so nothing is clipped.
    // All four blocks take part, which makes this the successful counterpart of the lock checks in
    // the refusals.
    ASSERT_EQ(MergeDib(target, targetMask, from, fromMask, 200, kBlendOverlay, 1, 1, 0, 0),
              VE_SUCCESS);
    EXPECT_EQ(BlockBytes(from), source);
    EXPECT_EQ(BlockBytes(fromMask), sourceMask);
    for (MemoryHandle handle : {target, targetMask, from, fromMask})
        EXPECT_TRUE(IsUnlocked(handle));
}

} // namespace
