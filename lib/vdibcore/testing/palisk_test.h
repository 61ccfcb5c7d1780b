#pragma once
// A test with the memory library started that ends with the blocks it began with.

#include "test_dibs.h"

#include <gtest/gtest.h>

namespace test_dibs {

class PaliskTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePalisk();
        m_baseline = LiveBlocks();
    }
    void TearDown() override { EXPECT_EQ(LiveBlocks(), m_baseline) << "blocks left behind"; }

  private:
    int m_baseline = 0;
};

} // namespace test_dibs
