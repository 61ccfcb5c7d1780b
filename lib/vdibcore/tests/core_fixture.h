#pragma once
// The fixture of the VDibCore tests: Palisk started once per process, and every test checked for
// blocks it leaves behind.

#include "test_dibs.h"

#include <gtest/gtest.h>

class VDibCoreTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        m_baseline = test_dibs::LiveBlocks();
    }

    void TearDown() override
    {
        EXPECT_EQ(test_dibs::LiveBlocks(), m_baseline) << "the test left blocks behind";
    }

    int Baseline() const { return m_baseline; }

  private:
    int m_baseline = 0;
};
