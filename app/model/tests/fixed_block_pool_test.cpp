// The fixed-block pool: slot and block sizes by the rule, the order slots are handed out in,
// refusals, and the pooled classes.
#include <model/fixed_block_pool.h>
#include <model/global_handle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Compares the slot, header and block sizes CFixedBlockPool reports with the same arithmetic
// redone here, then follows the addresses that Alloc and Free give out and take back. Heap
// behaviour is watched through a PoolHeap pair of functions that count refusals in g_refusals or
// list released blocks in Released(). Both stores outlive a single test, so a test that reads one
// clears it first. The tests on CGlobalHandle work on that class's shared pool, so they compare
// with counts read beforehand instead of fixed numbers.
uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    // Integer division drops the remainder, so 17 at alignment 8 gives 24 / 8 * 8 = 24, while 16
    // gives 23 / 8 * 8 = 16 and stays put. The alignment must not be zero.
    return (value + alignment - 1) / alignment * alignment;
}

struct SizeCase
{
    uint32_t objectSize;
    uint32_t perBlock;
    uint32_t alignment;
};

class ModelPoolSizes : public testing::TestWithParam<SizeCase>
{
};

// A slot holds the object and, while free, a pointer; both it and the chain link are rounded to
// the alignment, whatever the width of a pointer on the build.
TEST_P(ModelPoolSizes, SlotAndBlockFollowTheRule)
{
    const SizeCase& c = GetParam();
    CFixedBlockPool pool(c.objectSize, c.perBlock, "sizes", c.alignment);
    // A 1-byte object is first raised to pointer size, so at alignment 8 its slot is 8 whether a
    // pointer has 4 or 8 bytes. A 24-byte object at alignment 16 gets 32.
    uint64_t expectedSlot =
        RoundUp(c.objectSize < sizeof(void*) ? sizeof(void*) : c.objectSize, c.alignment);
    uint64_t expectedHeader = RoundUp(sizeof(void*), c.alignment);
    EXPECT_EQ(pool.GetSlotSize(), expectedSlot);
    EXPECT_EQ(pool.GetHeaderSize(), expectedHeader);
    // One header per block, not per slot: 17-byte objects, 24 to a block at alignment 8, need 24 *
    // 24 + 8 = 584 bytes.
    EXPECT_EQ(pool.GetBlockBytes(), expectedSlot * c.perBlock + expectedHeader);
    EXPECT_GE(pool.GetSlotSize(), c.objectSize);
    EXPECT_GE(pool.GetSlotSize(), sizeof(void*));
    EXPECT_EQ(pool.GetSlotSize() % c.alignment, 0u);
    // Nothing is taken before the first allocation.
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetNewestBlock(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelPoolSizes,
                         testing::Values(SizeCase{1, 32, 8}, SizeCase{2, 32, 8}, SizeCase{8, 32, 8},
                                         SizeCase{9, 8, 8}, SizeCase{16, 32, 8},
                                         SizeCase{17, 24, 8}, SizeCase{40, 40, 8},
                                         SizeCase{24, 32, 16}, SizeCase{3, 8, 16}));

TEST(ModelPool, AnUnusableAlignmentFallsBackToEight)
{
    // The size 12 tells the fallback apart: alignment 8 makes it 16, whereas honouring 1, 4 or 12
    // would leave 12 and honouring 64 would give 64.
    for (uint32_t alignment : {0u, 1u, 4u, 12u, 64u}) {
        CFixedBlockPool pool(12, 4, "alignment", alignment);
        EXPECT_EQ(pool.GetSlotSize(), 16u) << alignment;
    }
}

TEST(ModelPool, FirstAllocationTakesOneBlockAndAnswersItsLastSlot)
{
    CFixedBlockPool pool(16, 32, "first");
    void* first = pool.Alloc(16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    auto* block = static_cast<const unsigned char*>(pool.GetNewestBlock());
    // The header lies at the start of the block and slots are numbered from 0, so the last of 32
    // is slot 31.
    const unsigned char* lastSlot = block + pool.GetHeaderSize() + pool.GetSlotSize() * 31;
    EXPECT_EQ(first, lastSlot);
    EXPECT_EQ(pool.GetFreeCount(), 31u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kPoolAlignment, 0u);
}

TEST(ModelPool, SlotsComeDownwardsAndThe33rdTakesASecondBlock)
{
    CFixedBlockPool pool(16, 32, "order");
    std::vector<unsigned char*> objects;
    for (int i = 0; i < 32; ++i)
        objects.push_back(static_cast<unsigned char*>(pool.Alloc(16)));
    const auto* block = static_cast<const unsigned char*>(pool.GetNewestBlock());
    for (int i = 0; i < 32; ++i) {
        // Allocation 0 gets slot 31 and allocation 31 gets slot 0, directly behind the header.
        EXPECT_EQ(objects[i], block + pool.GetHeaderSize() + pool.GetSlotSize() * (31 - i))
            << "allocation " << i;
    }
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    void* next = pool.Alloc(16);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_NE(pool.GetNewestBlock(), block);
    const auto* second = static_cast<const unsigned char*>(pool.GetNewestBlock());
    EXPECT_EQ(next, second + pool.GetHeaderSize() + pool.GetSlotSize() * 31);
    // No two live objects share a slot, nor overlap.
    objects.push_back(static_cast<unsigned char*>(next));
    std::set<unsigned char*> distinct(objects.begin(), objects.end());
    EXPECT_EQ(distinct.size(), objects.size());
    // The set is sorted by address, so comparing each slot with its neighbour is enough to rule
    // out an overlap between any two, across both blocks as well.
    for (auto it = distinct.begin(); std::next(it) != distinct.end(); ++it)
        EXPECT_GE(static_cast<uint64_t>(*std::next(it) - *it), pool.GetSlotSize());
}

TEST(ModelPool, FreedSlotsComeBackLastInFirstOut)
{
    CFixedBlockPool pool(24, 8, "lifo");
    void* a = pool.Alloc(24);
    void* b = pool.Alloc(24);
    void* c = pool.Alloc(24);
    pool.Free(a);
    EXPECT_EQ(pool.Alloc(24), a);
    pool.Free(c);
    pool.Free(b);
    // b was freed after c, so it is on top of the free list and comes back first.
    EXPECT_EQ(pool.Alloc(24), b);
    EXPECT_EQ(pool.Alloc(24), c);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    pool.Free(nullptr);
    // Three of the eight slots are live, which leaves five. A sixth would mean that freeing null
    // had put an entry on the list.
    EXPECT_EQ(pool.GetFreeCount(), 5u);
}

TEST(ModelPool, AnotherSizeIsRefusedAfterABlockWasTaken)
{
    CFixedBlockPool pool(16, 32, "size");
    EXPECT_EQ(pool.Alloc(24), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u) << "an empty list takes a block before the size test";
    EXPECT_EQ(pool.GetFreeCount(), 32u) << "a refused request took a slot";
    // A smaller request is refused like a larger one: the size must equal the pool's object size,
    // not merely fit in the slot.
    EXPECT_EQ(pool.Alloc(8), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_NE(pool.Alloc(16), nullptr);
}

int g_refusals = 0;

void* RefusingAllocate(size_t)
{
    ++g_refusals;
    return nullptr;
}

// Stands in the release place of a heap that never gave a block, so any call, including one from
// the pool's destructor, fails the test.
void NeverRelease(void*)
{
    ADD_FAILURE() << "a refused block was released";
}

TEST(ModelPool, AHeapThatRefusesAnswers102AndNull)
{
    PoolHeap refusing = {RefusingAllocate, NeverRelease};
    CFixedBlockPool pool(16, 32, "refused", kPoolAlignment, &refusing);
    g_refusals = 0;
    EXPECT_EQ(pool.NewBlock(), VE_OUT_OF_MEMORY);
    EXPECT_EQ(pool.Alloc(16), nullptr);
    // NewBlock asks the heap once and Alloc, finding the list still empty, asks again: one failure
    // does not stop later attempts.
    EXPECT_EQ(g_refusals, 2);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
}

TEST(ModelPool, NoSlotsPerBlockTakesNoMemory)
{
    PoolHeap refusing = {RefusingAllocate, NeverRelease};
    CFixedBlockPool pool(16, 0, "empty", kPoolAlignment, &refusing);
    g_refusals = 0;
    EXPECT_EQ(pool.NewBlock(), VE_INVALID_PARAMETER);
    EXPECT_EQ(pool.Alloc(16), nullptr);
    // A pool with zero objects per block is turned down before the heap is asked, so the counter
    // stays at 0 and the code differs from the out-of-memory one.
    EXPECT_EQ(g_refusals, 0);
}

std::vector<void*>& Released()
{
    static std::vector<void*> released;
    return released;
}

void RecordRelease(void* block)
{
    // The address is noted before the block is freed; the tests only count the entries and do not
    // read through them.
    Released().push_back(block);
    std::free(block);
}

TEST(ModelPool, ReleaseAllFreesEveryBlockOnceAndThenHandsOutNothing)
{
    Released().clear();
    PoolHeap heap = {std::malloc, RecordRelease};
    {
        // With two slots to a block, the three allocations below need two blocks. The inner scope
        // makes the destructor run before the last count is checked.
        CFixedBlockPool pool(16, 2, "release", kPoolAlignment, &heap);
        void* a = pool.Alloc(16);
        pool.Alloc(16);
        pool.Alloc(16);
        ASSERT_EQ(pool.GetBlockCount(), 2u);
        pool.ReleaseAll();
        EXPECT_EQ(Released().size(), 2u);
        EXPECT_EQ(pool.GetBlockCount(), 0u);
        // An object of a released block freed late must not come back as a slot.
        pool.Free(a);
        // The heap could still supply memory here, so null shows that ReleaseAll closes the pool
        // for good instead of just emptying it.
        EXPECT_EQ(pool.Alloc(16), nullptr);
        pool.ReleaseAll();
    }
    EXPECT_EQ(Released().size(), 2u) << "the destructor released blocks a second time";
}

TEST(ModelPool, DestructionReleasesTheBlocks)
{
    Released().clear();
    PoolHeap heap = {std::malloc, RecordRelease};
    {
        CFixedBlockPool pool(40, 40, "exit", kPoolAlignment, &heap);
        // The 41st object no longer fits the first block of 40, so the destructor has two blocks
        // to give back.
        for (int i = 0; i < 41; ++i)
            pool.Alloc(40);
    }
    EXPECT_EQ(Released().size(), 2u);
}

TEST(ModelPool, TheObjectsPerBlockOfTheModelsPools)
{
    EXPECT_EQ(kAdjustmentLayersPerBlock, 32u);
    EXPECT_EQ(kFramesPerBlock, 8u);
    EXPECT_EQ(kDrawingObjectsPerBlock, 24u);
    EXPECT_EQ(kHandleHoldersPerBlock, 32u);
    EXPECT_EQ(kFurtherObjectsPerBlock, 40u);
    EXPECT_EQ(kImageObjectsPerBlock, 32u);
}

TEST(ModelPool, HoldersComeFromTheirPool)
{
    CFixedBlockPool& pool = CGlobalHandle::GetPool();
    EXPECT_EQ(pool.GetObjectSize(), sizeof(CGlobalHandle));
    EXPECT_EQ(pool.GetObjectsPerBlock(), kHandleHoldersPerBlock);
    uint64_t freeBefore = pool.GetFreeCount();
    uint32_t blocksBefore = pool.GetBlockCount();
    CHandleHolder* holder = new CImageHandle;
    ASSERT_NE(holder, nullptr);
    // Earlier use may have left free slots in this shared pool or none, so the allocation shows
    // either as one slot fewer or as one block more.
    if (freeBefore > 0)
        EXPECT_EQ(pool.GetFreeCount(), freeBefore - 1);
    else
        EXPECT_EQ(pool.GetBlockCount(), blocksBefore + 1);
    uint64_t freeWhileLive = pool.GetFreeCount();
    // Deleted through the plain base, it still goes back to the pool.
    delete holder;
    EXPECT_EQ(pool.GetFreeCount(), freeWhileLive + 1);
    // This works because freed slots are reused last in, first out, and because both handle
    // classes ask the pool for the same object size.
    CDibHandle* again = new CDibHandle;
    EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(holder))
        << "the freed slot was not reused";
    delete again;
}

// A class that adds a field to a pooled one asks the pool for another size and gets nothing.
class CWiderHandle : public CGlobalHandle
{
  public:
    int m_nExtra = 7;
};

TEST(ModelPool, AWiderSubclassGetsANullObject)
{
    static_assert(sizeof(CWiderHandle) != sizeof(CGlobalHandle));
    // A new expression can yield null only when the operator new it uses is declared not to throw.
    // The constructor is then skipped, so m_nExtra is not set and the pointer must be tested
    // before use.
    CWiderHandle* wider = new CWiderHandle;
    EXPECT_EQ(wider, nullptr);
}

} // namespace
