// Handle reuse and the growth and shrinking of the table.
#include "palisk_fixture.h"

#include <winbase.h>

#include <random>
#include <set>

using namespace palisk_test;

namespace {

class PaliskHandleTable : public PaliskTest
{
};

// Allocates count blocks, expecting them at 1..count.
std::vector<MemoryHandle> AllocateRun(uintptr_t count)
{
    // Indexes start at 1 and the vector at 0, so the block at index n is handles[n - 1] in all the
    // tests below.
    std::vector<MemoryHandle> handles;
    for (uintptr_t expected = 1; expected <= count; ++expected) {
        handles.push_back(Alloc(GMEM_MOVEABLE, 8));
        EXPECT_EQ(Index(handles.back()), expected);
    }
    return handles;
}

} // namespace

TEST_F(PaliskHandleTable, FreshLibraryAnswersOneAndReusesTheLowestFreedIndex)
{
    auto handles = AllocateRun(3);
    // Index 2 is freed before index 1, so handing out the entry freed first would answer 2 and
    // fail the next check.
    EXPECT_EQ(Free(handles[1]), nullptr);
    EXPECT_EQ(Free(handles[0]), nullptr);
    EXPECT_EQ(Index(Alloc(GMEM_MOVEABLE, 8)), 1u);
    EXPECT_EQ(Index(Alloc(GMEM_MOVEABLE, 8)), 2u);
    // Both holes are filled and 3 is still in use, so the next index is 4.
    EXPECT_EQ(Index(Alloc(GMEM_MOVEABLE, 8)), 4u);
}

TEST_F(PaliskHandleTable, OneChunkHoldsNinetyNineAndTheHundredthGrowsTo199)
{
    // A chunk has 100 entries and index 0 is never handed out, so the capacity is 100 times the
    // chunks, less 1.
    EXPECT_EQ(Capacity(), 99u);
    AllocateRun(99);
    // Filling the last entry does not grow the table. Growth waits for the allocation that finds
    // no room.
    EXPECT_EQ(Capacity(), 99u);
    EXPECT_EQ(Index(Alloc(GMEM_MOVEABLE, 8)), 100u);
    EXPECT_EQ(Capacity(), 199u);
}

struct ShrinkCase
{
    // The parameter sits on either side of the margin: 199 - 49 = 150 gives a chunk back, 199 - 50
    // = 149 does not.
    uintptr_t highestKept; // blocks stay at 1..highestKept
    unsigned long capacityAfterFree;
};

class PaliskShrink : public PaliskTest, public testing::WithParamInterface<ShrinkCase>
{
};

// Two chunks with blocks only up to the highest kept index: the next free gives a chunk back
// exactly when 150 or more entries above the highest index are free.
TEST_P(PaliskShrink, FreeGivesBackOneChunkWithAMarginOf150)
{
    const ShrinkCase& c = GetParam();
    auto handles = AllocateRun(200);
    // Two chunks hold 199 blocks, so the 200th brings the third.
    ASSERT_EQ(Capacity(), 299u);
    // Below the highest index first, so that the table stays at three chunks until the last.
    for (uintptr_t index = c.highestKept + 1; index < 200; ++index)
        ASSERT_EQ(Free(handles[index - 1]), nullptr);
    // Index 200 is still in use, so just 99 entries lie free above it, although most of the table
    // is empty.
    EXPECT_EQ(Capacity(), 299u);
    ASSERT_EQ(Free(handles[199]), nullptr);
    EXPECT_EQ(HighestIndex(), c.highestKept);
    // Now 299 - 49 = 250 or 299 - 50 = 249 entries are free at the top. With 49 the remaining 199
    // would meet the margin again, but a single free never drops a second chunk.
    EXPECT_EQ(Capacity(), 199u) << "only one chunk goes per call";

    // Index 10 is below the highest kept one, so the highest index does not move. The free only
    // makes the library look at the margin again.
    ASSERT_EQ(Free(handles[9]), nullptr);
    EXPECT_EQ(Capacity(), c.capacityAfterFree);
    EXPECT_EQ(Index(Alloc(GMEM_MOVEABLE, 8)), 10u);
}

INSTANTIATE_TEST_SUITE_P(Margins, PaliskShrink,
                         testing::Values(ShrinkCase{49, 99}, ShrinkCase{50, 199}));

TEST_F(PaliskHandleTable, HighestIndexDropsToTheNearestUsedOneButNeverBelowOne)
{
    auto handles = AllocateRun(5);
    // Index 3 is a hole below the top and leaves the highest index alone. It matters once 4 is
    // freed: the search then has to pass over 3 and stop at 2.
    Free(handles[2]);
    EXPECT_EQ(HighestIndex(), 5u);
    Free(handles[4]);
    EXPECT_EQ(HighestIndex(), 4u);
    Free(handles[3]);
    EXPECT_EQ(HighestIndex(), 2u);
    Free(handles[0]);
    Free(handles[1]);
    // An empty table still answers 1, not 0.
    EXPECT_EQ(HighestIndex(), 1u);
}

TEST_F(PaliskHandleTable, FreeOfNullOrUnusedHandlesChangesNothing)
{
    auto handles = AllocateRun(2);
    ClearRecords();
    EXPECT_EQ(Free(nullptr), nullptr);
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Breaks(), 0) << "a null free is only a warning";

    // 57 and 99 are inside the table but unused, 100 is the first index past it, and 1 << 40 would
    // become 0 if it were cut to 32 bits.
    for (uintptr_t index : {uintptr_t{57}, uintptr_t{99}, uintptr_t{100}, uintptr_t{1} << 40}) {
        ClearRecords();
        // A refused free hands the handle back, while null means success. A null handle therefore
        // answers null either way, and only the report tells the difference.
        EXPECT_EQ(Free(HandleAt(index)), HandleAt(index));
        EXPECT_EQ(Problems().size(), 1u);
        EXPECT_EQ(Breaks(), 1);
    }
    EXPECT_EQ(LiveCount(), 2);
    EXPECT_TRUE(PLK_VerifyPLKHandle(handles[0], __FILE__, __LINE__));
    EXPECT_TRUE(PLK_VerifyPLKHandle(handles[1], __FILE__, __LINE__));
}

TEST_F(PaliskHandleTable, VerifyAnswersSilently)
{
    MemoryHandle handle = Alloc(GMEM_MOVEABLE, 8);
    ClearRecords();
    EXPECT_TRUE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    // The null handle, an unused entry, the last entry and the first one past the table all answer
    // false without a report.
    for (uintptr_t index : {uintptr_t{0}, uintptr_t{2}, uintptr_t{99}, uintptr_t{100}})
        EXPECT_FALSE(PLK_VerifyPLKHandle(HandleAt(index), __FILE__, __LINE__)) << index;
    EXPECT_TRUE(Reports().empty());
}

// A model of the table rules, the slow obvious way, against the library's fast search.
TEST_F(PaliskHandleTable, RandomAllocationAndFreeFollowTheTableRules)
{
    std::set<uintptr_t> live;
    unsigned long chunks = 1;
    unsigned long mostChunks = 1;
    uintptr_t highest = 0;
    // The fixed seed makes a failing step repeatable.
    std::mt19937 random(7);
    for (int step = 0; step < 6000; ++step) {
        // Phases of mostly allocating and mostly freeing, so that the table grows and shrinks.
        bool growing = (step / 1000) % 2 == 0;
        bool allocate = live.empty() || (random() % 100) < (growing ? 70u : 30u);
        if (allocate) {
            // The table is full, so the model adds a chunk before it looks for the lowest free
            // index, which is then the first entry of the new chunk.
            if (live.size() == chunks * 100 - 1)
                mostChunks = std::max(mostChunks, ++chunks);
            uintptr_t lowest = 1;
            while (live.count(lowest))
                ++lowest;
            ASSERT_EQ(Index(Alloc(GMEM_MOVEABLE, 4)), lowest) << "step " << step;
            live.insert(lowest);
            highest = std::max(highest, lowest);
        } else {
            auto victim = live.begin();
            std::advance(victim, random() % live.size());
            uintptr_t index = *victim;
            live.erase(victim);
            ASSERT_EQ(Free(HandleAt(index)), nullptr);
            if (index == highest) {
                // The victim is already erased and was the highest, so lower_bound answers the end
                // and the element before it is the next used index down. An empty set gives 1, as
                // the library does.
                auto below = live.lower_bound(index);
                highest = below == live.begin() ? 1 : *std::prev(below);
            }
            // With 3 chunks and a highest index of 149, 299 - 149 = 150 and one chunk goes. One
            // chunk can never go, since 99 - 1 is below 150, and the subtraction cannot wrap
            // because the highest index never passes the capacity.
            if (chunks * 100 - 1 - highest >= 150)
                --chunks;
        }
        ASSERT_EQ(Capacity(), chunks * 100 - 1) << "step " << step;
        ASSERT_EQ(HighestIndex(), highest) << "step " << step;
        ASSERT_EQ(LiveCount(), static_cast<int>(live.size()));
    }
    // This guards the test itself: a run that never reached four chunks would prove little about
    // growing and shrinking.
    EXPECT_GE(mostChunks, 4u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskHandleTable, ThousandsOfBlocksReuseHolesInOrderAndMapBack)
{
    const uintptr_t count = 9000;
    std::vector<void*> pointers;
    for (uintptr_t index = 1; index <= count; ++index) {
        ASSERT_EQ(Index(Alloc(0x42, 16)), index);
        // The locks stay on, so that the addresses remain good for the mapping check below.
        pointers.push_back(Lock(HandleAt(index)));
    }
    std::mt19937 random(11);
    std::set<uintptr_t> holes;
    // The set drops duplicates, so the loop runs until there are 300 different holes. They fall in
    // 1 to 8999, which keeps index 9000 in use and the table from shrinking.
    while (holes.size() < 300)
        holes.insert(1 + random() % (count - 1));
    for (uintptr_t index : holes) {
        // Unlocking first keeps the free from warning, which the empty problem list at the end
        // relies on.
        Unlock(HandleAt(index));
        ASSERT_EQ(Free(HandleAt(index)), nullptr);
    }
    // Every 97th index is enough of a sample. Holes are skipped because their pointers died with
    // their blocks.
    for (uintptr_t index = 1; index <= count; index += 97) {
        if (holes.count(index))
            continue;
        ASSERT_EQ(Index(PLK_GlobalHandle(pointers[index - 1], __FILE__, __LINE__)), index);
    }
    // A std::set iterates upwards, the same order in which the library must refill the holes.
    for (uintptr_t hole : holes)
        ASSERT_EQ(Index(Alloc(0x42, 16)), hole);
    EXPECT_EQ(Index(Alloc(0x42, 16)), count + 1);
    EXPECT_TRUE(Problems().empty());
}
