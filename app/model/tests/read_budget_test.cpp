/*
 * Exercises a byte budget that limits how much a read may take. Charges add up against a limit,
 * and one that would pass it is refused whole, while refunds give room back. ImageBytes turns a
 * size, depth and mask count into the amount that ChargeImage charges. A budget made without a
 * limit of its own takes the process-wide setting, which in turn falls back to a default derived
 * from the machine's memory when it is 0.
 */
#include <model/read_budget.h>

#include <winbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Restores the process's setting after a test that changed it.
class ModelReadBudget : public ::testing::Test
{
  protected:
    void TearDown() override { SetReadBudgetLimit(0); }
};

TEST_F(ModelReadBudget, ChargesUntilTheLimitAndRefusesWhatDoesNotFit)
{
    CReadBudget budget(1000);
    EXPECT_EQ(budget.Charge(600), VE_SUCCESS);
    // 600 + 401 is one byte over the limit, while 400 fills it exactly and is accepted.
    EXPECT_EQ(budget.Charge(401), VE_READ_BUDGET_EXCEEDED);
    EXPECT_EQ(budget.GetUsed(), 600u) << "a refused charge counts nothing";
    EXPECT_EQ(budget.Charge(400), VE_SUCCESS);
    EXPECT_EQ(budget.GetRemaining(), 0u);
    budget.Refund(300);
    EXPECT_EQ(budget.Charge(300), VE_SUCCESS);
    budget.Refund(5000);
    EXPECT_EQ(budget.GetUsed(), 0u) << "a refund never goes below zero";
    EXPECT_EQ(budget.Charge(std::numeric_limits<uint64_t>::max()), VE_READ_BUDGET_EXCEEDED);
}

TEST_F(ModelReadBudget, ImageBytesFollowTheDibLayoutAndSaturate)
{
    // Rows are padded to 4 bytes and each block, image or mask, adds 1064. Results too large for
    // 64 bits stay at the maximum, since a wrapped one could be small enough to fit the budget.
    struct Case
    {
        uint64_t width, height;
        unsigned bits, masks;
        uint64_t bytes;
    } cases[] = {
        {1, 1, 8, 0, 4 + 1064},                         // a row padded to 4 bytes
        {3, 2, 24, 0, 12 * 2 + 1064},                   // 9 bytes a row become 12
        {33, 1, 1, 0, 8 + 1064},                        // 33 bits take two words
        {8000, 8000, 8, 1, 64000000 + 64000000 + 2128}, // image and one 8-bit mask
        {10, 10, 0, 0, 4 * 10 + 1064},                  // depth 0 counts as 1 bit
        {UINT64_MAX, UINT64_MAX, 24, 1, UINT64_MAX},
        {UINT64_MAX / 2, 1, 32, 0, UINT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CReadBudget::ImageBytes(c.width, c.height, c.bits, c.masks), c.bytes)
            << c.width << " x " << c.height << " at " << c.bits;

    CReadBudget budget(CReadBudget::ImageBytes(8000, 8000, 8) * 2);
    EXPECT_EQ(budget.ChargeImage(8000, 8000, 8), VE_SUCCESS);
    EXPECT_EQ(budget.ChargeImage(8000, 8000, 8), VE_SUCCESS);
    EXPECT_EQ(budget.ChargeImage(1, 1, 8), VE_READ_BUDGET_EXCEEDED);
}

TEST_F(ModelReadBudget, TheDefaultIsHalfThePhysicalMemoryWithinTheAddressSpace)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    // The smaller half counts because a 32-bit process may have less address space than the
    // machine has memory.
    const uint64_t expected = std::min(status.ullTotalPhys / 2, status.ullTotalVirtual / 2);
    EXPECT_EQ(DefaultReadBudgetLimit(), expected);
    EXPECT_EQ(GetReadBudgetLimit(), expected);
    EXPECT_EQ(CReadBudget().GetLimit(), expected);

    SetReadBudgetLimit(12345);
    EXPECT_EQ(CReadBudget().GetLimit(), 12345u);
    EXPECT_EQ(CReadBudget(0).GetLimit(), 12345u) << "0 takes the setting";
    EXPECT_EQ(CReadBudget(77).GetLimit(), 77u);
    SetReadBudgetLimit(0);
    EXPECT_EQ(GetReadBudgetLimit(), expected);
}

} // namespace
