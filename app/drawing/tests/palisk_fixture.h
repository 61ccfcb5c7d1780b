#pragma once
// A test with the memory library started and every block it makes freed again.

#include <test_dibs.h>

#include <gtest/gtest.h>

namespace drawing_test {

class PaliskTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        m_baseline = test_dibs::LiveBlocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(test_dibs::LiveBlocks(), m_baseline) << "blocks left behind";
    }

  private:
    int m_baseline = 0;
};

} // namespace drawing_test
