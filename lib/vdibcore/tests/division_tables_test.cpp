// InitDivisionTables, FreeDivisionTables and the readers of the tables.
#include "core_fixture.h"

#include <vdibcore/division_tables.h>

#include <winbase.h>

#include <vector>

using namespace test_dibs;

namespace {

// The run-time's generator written out: seed x 214013 + 2531011, bits 16..30 answered.
std::vector<int> GeneratorDraws(uint32_t seed, size_t count)
{
    std::vector<int> draws;
    for (size_t i = 0; i < count; ++i) {
        // Unsigned 32-bit arithmetic wraps, which the recurrence relies on. Seed 1 becomes
        // 2745024, and shifting that right by 16 gives the first draw, 41.
        seed = seed * 214013u + 2531011u;
        draws.push_back(static_cast<int>((seed >> 16) & 0x7FFF));
    }
    return draws;
}

class VDibCoreDivisionTables : public VDibCoreTest
{
  protected:
    void SetUp() override
    {
        VDibCoreTest::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs and frees the tables,
        // so one bad test does not spoil the next.
        ASSERT_EQ(DivisionTables.quotientHandle, nullptr) << "a test left the tables built";
    }
    void TearDown() override
    {
        // Tests may return early from an ASSERT or free the tables themselves, because a second
        // release does nothing.
        FreeDivisionTables();
        VDibCoreTest::TearDown();
    }
};

TEST_F(VDibCoreDivisionTables, QuotientEntries)
{
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    struct Entry
    {
        uint32_t index;
        BYTE value;
    };
    // The entries sit on both sides of a rounding step: 126 + 128 = 254 gives 0, 127 + 128 = 255
    // gives 1, and 382 + 128 = 510 gives 2. The last index is 255 x 255.
    for (Entry e : {Entry{0, 0}, Entry{126, 0}, Entry{127, 1}, Entry{128, 1}, Entry{381, 1},
                    Entry{382, 2}, Entry{65025, 255}})
        EXPECT_EQ(DivisionTables.quotients[e.index], e.value) << "entry " << e.index;
    for (uint32_t a = 0; a < 256; ++a)
        EXPECT_EQ(DivisionQuotient(a * 255), a) << "a x 255";
    for (uint32_t i = 0; i < kDivisionEntries; ++i)
        ASSERT_EQ(DivisionTables.quotients[i], (i + 128) / 255) << "entry " << i;
    // Every product of two bytes is within a half (and the 127-mod-255 ties) of the quotient.
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) {
            // With q = (p + 128) / 255, the difference 255q - p is 128 minus the remainder.
            // Product 127 gives 255 - 127 = 128, the upper limit, and product 126 gives -126.
            int32_t scaled = 255 * DivisionQuotient(a * b) - static_cast<int32_t>(a * b);
            ASSERT_LE(scaled, 128);
            ASSERT_GE(scaled, -127);
        }
    }
}

TEST_F(VDibCoreDivisionTables, TheBlockIsHeldLocked)
{
    int live = LiveBlocks();
    ASSERT_EQ(InitDivisionTables(0), VE_SUCCESS);
    EXPECT_EQ(LiveBlocks(), live + 1);
    MemoryHandle handle = DivisionTables.quotientHandle;
    ASSERT_NE(handle, nullptr);
    // One byte for each product from 0 to 255 x 255 = 65025, both ends included.
    EXPECT_EQ(PLK_GlobalSize(handle, kTestUnit, __LINE__), 65026u);
    EXPECT_EQ(PLK_GlobalFlags(handle, kTestUnit, __LINE__), 0x0042u);
    // The block has to stay locked between calls, because the readers go through the raw pointer
    // kept in the table structure.
    EXPECT_FALSE(IsUnlocked(handle));
    EXPECT_EQ(PLK_GlobalHandle(DivisionTables.quotients, kTestUnit, __LINE__), handle);

    FreeDivisionTables(0);
    EXPECT_EQ(DivisionTables.quotientHandle, nullptr);
    EXPECT_EQ(DivisionTables.quotients, nullptr);
    EXPECT_EQ(LiveBlocks(), live);
    FreeDivisionTables(0);
    EXPECT_EQ(LiveBlocks(), live) << "a second release did something";
}

TEST_F(VDibCoreDivisionTables, ASecondInitKeepsTheOneBlock)
{
    int live = LiveBlocks();
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    BYTE* address = DivisionTables.quotients;
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    EXPECT_EQ(LiveBlocks(), live + 1) << "the first block was leaked";
    EXPECT_EQ(DivisionTables.quotients, address);
    // 20000 + 128 = 20128, and 20128 / 255 truncates to 78.
    EXPECT_EQ(DivisionQuotient(200 * 100), 78);
    // One release undoes two initialisations, so the calls are not counted.
    FreeDivisionTables();
    EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(VDibCoreDivisionTables, RandomTableIsTheGeneratorAfterSeedOne)
{
    // Draw something first: the table does not depend on the generator's state.
    srand(777);
    rand();
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    // The table takes 128 x 128 = 16384 draws. The draws beyond that let the test check where the
    // generator stands afterwards.
    std::vector<int> draws = GeneratorDraws(1, 16384 + 3);
    EXPECT_EQ(DivisionTables.random[0][0], 41) << "the first draw after seed 1 is 41";
    for (int i = 0; i < 16384; ++i) {
        BYTE entry = DivisionTables.random[i / 128][i % 128];
        // Draws fill the table row by row, and the remainder keeps each entry within 0..253, so
        // 254 and 255 never occur.
        ASSERT_EQ(entry, draws[i] % 254) << "entry " << i;
        ASSERT_LT(entry, 254);
    }
    // The generator is left just after the table's draws.
    EXPECT_EQ(rand(), draws[16384]);
    // Coordinates wrap at 128 and the column comes first: 130 becomes column 2 and 257 becomes row
    // 1.
    EXPECT_EQ(DissolveThreshold(130, 257), DivisionTables.random[1][2]);

    // A copy is needed because the next initialisation writes to the same array.
    std::vector<BYTE> first(&DivisionTables.random[0][0], &DivisionTables.random[0][0] + 16384);
    FreeDivisionTables();
    srand(5);
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), &DivisionTables.random[0][0]))
        << "a second initialisation drew another table";
}

TEST_F(VDibCoreDivisionTables, SquareRootTable)
{
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    EXPECT_EQ(SquareRootByte(0), 0);
    // 255 x 17 = 4335, whose root is about 65.8, so truncation gives 65 where rounding would give
    // 66.
    EXPECT_EQ(SquareRootByte(17), 65);
    EXPECT_EQ(SquareRootByte(255), 255);
    EXPECT_EQ(SquareRootByte(1), 15);
    // sqrt(i / 255) x 255 = sqrt(255 i), truncated.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t s = SquareRootByte(static_cast<BYTE>(i));
        // Both bounds together pin s to the truncated root using whole numbers only, so no
        // floating-point error enters the check.
        EXPECT_LE(s * s, 255 * i) << i;
        EXPECT_GT((s + 1) * (s + 1), 255 * i) << i;
    }
}

TEST_F(VDibCoreDivisionTables, ReciprocalTable)
{
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    EXPECT_EQ(ReciprocalShare(255, 255), 65536u);
    EXPECT_EQ(ReciprocalShare(1, 255), 257u);
    // 128 x 65536 / 255 is 32896 with remainder 128, just over half the divisor, so it rounds up.
    EXPECT_EQ(ReciprocalShare(128, 255), 32897u);
    EXPECT_EQ(ReciprocalShare(0, 1), 0u);
    EXPECT_EQ(ReciprocalShare(255, 1), 255u * 65536);
    // a / j in 16.16, rounded to the nearest (halves up).
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t j = 1; j < 256; ++j) {
            // Multiplying back by j avoids a division in the check, and the signed 64-bit type
            // lets the error go negative. For 1/3 the entry is 21845, and 21845 x 3 - 65536 = -1,
            // inside the limits of -2 (excluded) and 1.
            int64_t error = int64_t{DivisionTables.reciprocal[a][j]} * j - int64_t{a} * 65536;
            ASSERT_LE(error, static_cast<int64_t>(j / 2)) << a << "/" << j;
            ASSERT_GT(error, -static_cast<int64_t>(j) + static_cast<int64_t>(j / 2))
                << a << "/" << j;
        }
    }
}

TEST_F(VDibCoreDivisionTables, AllocationFailureLeavesNothingBuilt)
{
    // Palisk refuses every allocation while it is shut down.
    ASSERT_EQ(LiveBlocks(), 0) << "this test restarts Palisk and needs it empty";
    // Marker values that a build would overwrite: random entries stay below 254, the root entry
    // for 17 is 65 and the share 1/255 is 257. If they survive, the failed call wrote to none of
    // these three places.
    DivisionTables.random[0][0] = 254;
    DivisionTables.squareRoot[17] = 0;
    DivisionTables.reciprocal[1][255] = 7;
    PLK_ReportLeaks();
    EXPECT_EQ(InitDivisionTables(), VE_OUT_OF_MEMORY);
    EXPECT_EQ(DivisionTables.quotientHandle, nullptr);
    EXPECT_EQ(DivisionTables.quotients, nullptr);
    EXPECT_EQ(DivisionTables.random[0][0], 254) << "the random table was drawn";
    EXPECT_EQ(DivisionTables.squareRoot[17], 0);
    EXPECT_EQ(DivisionTables.reciprocal[1][255], 7u);
    // Releasing after a failed initialisation has to be harmless, as there is no handle to free.
    FreeDivisionTables();
    EnsurePalisk();
    // A failed attempt must not be remembered: once memory can be had again, the same call builds
    // the tables.
    ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
    EXPECT_EQ(DivisionTables.random[0][0], 41);
}

} // namespace
