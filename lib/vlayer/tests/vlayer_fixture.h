#pragma once
// What the VLayer tests share: Palisk and the division tables set up once per process, every test
// checked for blocks it leaves behind, and a runner of one row over byte vectors.

#include "test_dibs.h"

#include <vlayer/vlayer.h>

#include <vdibcore/division_tables.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

class VLayerTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        // Built once and kept: every row reads them.
        if (DivisionTables.quotients == nullptr) {
            ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
        }
        m_baseline = test_dibs::LiveBlocks();
    }

    void TearDown() override
    {
        EXPECT_EQ(test_dibs::LiveBlocks(), m_baseline) << "the test left blocks behind";
    }

  private:
    int m_baseline = 0;
};

namespace vlayer_test {

// One row's inputs; a mask that is not given is passed as null.
struct Row
{
    std::vector<BYTE> destination;
    std::vector<BYTE> source;
    std::optional<std::vector<BYTE>> destinationMask;
    std::optional<std::vector<BYTE>> sourceMask;
};

struct RowSettings
{
    int32_t mode = kBlendNormal;
    int32_t opacity = 255;
    BYTE keep = 0;
    const BlendRanges* ranges = nullptr;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    const AdjustmentRecord* adjustment = nullptr;
};

inline int32_t PixelCount(const Row& row, int pixelSize)
{
    return static_cast<int32_t>(row.destination.size() / static_cast<size_t>(pixelSize));
}

// Fills a block as the merge does and runs the row function on it.
inline void RunRow(BlendRowFunction function, BlendRowParams& block, Row& row,
                   const RowSettings& settings, int pixelSize)
{
    FillBlendBlock(&block, row.destination.data(),
                   row.destinationMask ? row.destinationMask->data() : nullptr, row.source.data(),
                   row.sourceMask ? row.sourceMask->data() : nullptr, PixelCount(row, pixelSize),
                   settings.opacity, settings.ranges, settings.sourceX, settings.sourceY,
                   settings.keep, settings.mode, settings.adjustment, 1);
    function(&block);
}

// The blend row of the settings' mode.
inline void Blend(Row& row, const RowSettings& settings, int pixelSize,
                  BlendPath path = BlendPath::Reference)
{
    BlendRowFunction function = SelectBlendRow(settings.mode, pixelSize, path);
    ASSERT_NE(function, nullptr) << "mode " << settings.mode << " size " << pixelSize;
    BlendRowParams block{};
    RunRow(function, block, row, settings, pixelSize);
}

// The adjustment row of the record's type in the settings' mode.
inline void AdjustRow(Row& row, const RowSettings& settings, int pixelSize)
{
    BlendRowParams block{};
    BlendRowFunction function =
        SelectAdjustRow(&block, settings.adjustment->type, settings.mode, pixelSize);
    ASSERT_NE(function, nullptr) << "type " << settings.adjustment->type << " mode "
                                 << settings.mode << " size " << pixelSize;
    RunRow(function, block, row, settings, pixelSize);
}

} // namespace vlayer_test
