// The row selectors over every mode, pixel size and adjustment type, each cell also run through
// MergeDib: a cell with a row merges as the rows say, a cell without one is refused with
// VE_INVALID_PARAMETER and leaves the destination as it was.
#include "merge_support.h"

#include <array>

using namespace vlayer_test;
using namespace test_dibs;

namespace {

// The selector tables as the blend engine and the adjustment pass give them.
bool BlendRowExists(int32_t mode, int pixelSize)
{
    if (pixelSize != 1 && pixelSize != 3)
        return false;
    if (mode < 0 || mode > 16)
        return false;
    // Modes 3 to 6 have rows for colour only: mode 5 exists at 3 bytes a pixel and not at 1. The
    // other modes from 0 to 16 exist at both sizes.
    bool colourOnly = mode >= 3 && mode <= 6;
    return pixelSize == 3 || !colourOnly;
}

bool AdjustRowExists(int32_t type, int32_t mode, int pixelSize)
{
    if (type < 0 || type > 8 || mode < 0 || mode > 16)
        return false;
    // At 3 bytes a pixel each of the types 0 to 8 goes with each of the modes 0 to 16, so only
    // grey needs the exceptions below.
    if (pixelSize == 3)
        return true;
    if (pixelSize != 1 || type == 4 || type == 5 || (mode >= 3 && mode <= 6))
        return false;
    // On grey, type 3 has rows for modes 0 and 9 alone, while the types that get past this test
    // take every mode outside 3 to 6.
    if (type == 3)
        return mode == 0 || mode == 9;
    return true;
}

TEST_F(VLayerTest, SelectBlendRowAnswersNullExactlyWhereThereIsNoRow)
{
    // The range runs past both ends of 0 to 16, and sizes 0, 2 and 4 have no rows at all. Both
    // paths must agree on which cells exist, or a merge would be refused on one and accepted on
    // the other.
    for (int32_t mode = -3; mode < 40; ++mode) {
        for (int pixelSize = 0; pixelSize <= 4; ++pixelSize) {
            for (BlendPath path : {BlendPath::Fast, BlendPath::Reference}) {
                EXPECT_EQ(SelectBlendRow(mode, pixelSize, path) != nullptr,
                          BlendRowExists(mode, pixelSize))
                    << "mode " << mode << " size " << pixelSize;
            }
        }
    }
    EXPECT_EQ(SelectBlendRow(INT32_MAX, 3), nullptr);
    EXPECT_EQ(SelectBlendRow(INT32_MIN, 1), nullptr);
}

TEST_F(VLayerTest, SelectAdjustRowAnswersNullExactlyWhereThereIsNoRow)
{
    for (int32_t type = -2; type <= 10; ++type) {
        for (int32_t mode = -1; mode <= 18; ++mode) {
            for (int pixelSize = 0; pixelSize <= 4; ++pixelSize) {
                // A fresh zeroed block for each cell, so the two function fields checked below
                // must have been set by this call. They are expected even where the answer is
                // null.
                BlendRowParams block{};
                BlendRowFunction row = SelectAdjustRow(&block, type, mode, pixelSize);
                EXPECT_EQ(row != nullptr, AdjustRowExists(type, mode, pixelSize))
                    << "type " << type << " mode " << mode << " size " << pixelSize;
                EXPECT_EQ(block.channelFunction, BlendChannelOf(mode));
                EXPECT_EQ(block.lookupFunction, LookupTableEntry);
            }
        }
    }
}

Bytes DestinationOf(int pixelSize, uint32_t salt)
{
    return pixelSize == 3 ? ColourImage(7, 5, NoisePixels(salt))
                          : GreyImage(7, 5, NoisePixels(salt, 0xFF));
}

class VLayerModeCell : public VLayerTest,
                       public testing::WithParamInterface<std::tuple<int32_t, int>>
{
};

TEST_P(VLayerModeCell, MergeDibFollowsTheSelector)
{
    const auto [mode, pixelSize] = GetParam();
    Bytes destination = DestinationOf(pixelSize, 1);
    Bytes destinationMask = MaskImage(7, 5, NoisePixels(2, 0xFF));
    Bytes source =
        pixelSize == 3 ? ColourImage(5, 4, NoisePixels(3)) : GreyImage(5, 4, NoisePixels(3, 0xFF));
    Bytes sourceMask = MaskImage(5, 4, NoisePixels(4, 0xFF));

    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle targetMask = handles.Of(destinationMask);
    for (BlendPath path : {BlendPath::Fast, BlendPath::Reference}) {
        MemoryHandle imageCopy = nullptr;
        MemoryHandle maskCopy = nullptr;
        // Each path merges into its own copies, so both start from the original bytes. The copies
        // do not belong to handles, hence the FreeBlock calls at the end of the pass.
        ASSERT_EQ(CopyDib(target, &imageCopy), VE_SUCCESS);
        ASSERT_EQ(CopyDib(targetMask, &maskCopy), VE_SUCCESS);
        // At (3, -1) the 5 by 4 source loses its last column and first row: source columns 0 to 3
        // and rows 1 to 3 land on columns 3 to 6 and rows 0 to 2.
        VeloqErrorCode code =
            MergeDibUsing(path, imageCopy, maskCopy, handles.Of(source), handles.Of(sourceMask),
                          200, mode, 3, -1, 8, 3, FALSE, nullptr, nullptr, nullptr);
        Bytes expected = destination;
        Bytes expectedMask = destinationMask;
        // Without a row, expected stays equal to the destination, so the comparisons after the
        // branches also prove that a refusal wrote nothing.
        if (BlendRowExists(mode, pixelSize)) {
            EXPECT_EQ(code, VE_SUCCESS);
            Merge merge;
            merge.mode = mode;
            merge.opacity = 200;
            merge.left = 3;
            merge.top = -1;
            Bytes sourceCopy = source;
            Bytes sourceMaskCopy = sourceMask;
            OracleMerge(expected, &expectedMask, sourceCopy, &sourceMaskCopy, merge);
        } else {
            EXPECT_EQ(code, VE_INVALID_PARAMETER);
        }
        EXPECT_EQ(BlockBytes(imageCopy), expected) << "mode " << mode << " size " << pixelSize;
        EXPECT_EQ(BlockBytes(maskCopy), expectedMask);
        EXPECT_TRUE(IsUnlocked(imageCopy));
        FreeBlock(imageCopy);
        FreeBlock(maskCopy);
    }
}

// Range excludes its end, so modes -1 to 18 run at two pixel sizes, 40 cells, with invalid modes
// on both sides.
INSTANTIATE_TEST_SUITE_P(Cells, VLayerModeCell,
                         testing::Combine(testing::Range(-1, 19), testing::Values(1, 3)));

class VLayerAdjustCell : public VLayerTest,
                         public testing::WithParamInterface<std::tuple<int32_t, int32_t, int>>
{
};

TEST_P(VLayerAdjustCell, MergeDibFollowsTheSelector)
{
    const auto [type, mode, pixelSize] = GetParam();
    std::array<BYTE, 256> negative;
    std::array<int32_t, 360> shift;
    std::array<int32_t, 360> change;
    for (int i = 0; i < 256; ++i)
        negative[i] = static_cast<BYTE>(255 - i);
    shift.fill(90);
    change.fill(10);
    AdjustmentRecord record{};
    record.type = type;
    // The tables are supplied whatever the type, so a refusal points to a missing row and not to a
    // missing table. The record keeps pointers to the arrays above, which must outlive both the
    // merge and the expected rows.
    record.channelTables[0] = record.channelTables[1] = record.channelTables[2] = negative.data();
    record.singleTable = negative.data();
    record.hueTables[0] = shift.data();
    record.hueTables[1] = record.hueTables[2] = change.data();
    record.mixerGroups[0][1] = record.mixerGroups[1][2] = record.mixerGroups[2][0] = 100;

    Bytes destination = DestinationOf(pixelSize, 5);
    Bytes destinationMask = MaskImage(7, 5, NoisePixels(6, 0xFF));
    Bytes sourceMask = MaskImage(7, 5, NoisePixels(7, 0xFF));
    Handles handles;
    MemoryHandle target = handles.Of(destination);
    MemoryHandle targetMask = handles.Of(destinationMask);
    VeloqErrorCode code = MergeDib(target, targetMask, nullptr, handles.Of(sourceMask), 230, mode,
                                   0, 0, 7, 5, FALSE, nullptr, nullptr, &record);

    Bytes expected = destination;
    if (AdjustRowExists(type, mode, pixelSize)) {
        EXPECT_EQ(code, VE_SUCCESS);
        for (int64_t y = 0; y < 5; ++y) {
            // With no source the merge must act as if the source were white, so the second vector
            // is all 255. Only the 7 * pixelSize bytes of pixels are taken, without the row's
            // padding.
            Row row{std::vector<BYTE>(RowOf(expected, y), RowOf(expected, y) + 7 * pixelSize),
                    std::vector<BYTE>(7 * pixelSize, 255),
                    std::vector<BYTE>(RowOf(destinationMask, y), RowOf(destinationMask, y) + 7),
                    std::vector<BYTE>(RowOf(sourceMask, y), RowOf(sourceMask, y) + 7)};
            RowSettings settings;
            settings.mode = mode;
            settings.opacity = 230;
            settings.sourceY = static_cast<int32_t>(y);
            settings.adjustment = &record;
            AdjustRow(row, settings, pixelSize);
            std::copy(row.destination.begin(), row.destination.end(), RowOf(expected, y));
        }
    } else {
        EXPECT_EQ(code, VE_INVALID_PARAMETER);
    }
    EXPECT_EQ(BlockBytes(target), expected)
        << "type " << type << " mode " << mode << " size " << pixelSize;
    EXPECT_EQ(BlockBytes(targetMask), destinationMask) << "the adjustment never writes it";
}

// Types -1 to 9 by modes -1 to 17 by two sizes make 11 * 19 * 2 = 418 cells.
INSTANTIATE_TEST_SUITE_P(Cells, VLayerAdjustCell,
                         testing::Combine(testing::Range(-1, 10), testing::Range(-1, 18),
                                          testing::Values(1, 3)));

} // namespace
