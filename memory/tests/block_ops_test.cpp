// Lock, unlock, free, size, flags, re-allocation and handle-from-pointer of global-backed blocks.
#include "palisk_fixture.h"

#include <winbase.h>

#include <cstring>

using namespace palisk_test;

namespace {

// Drives global-backed blocks through the library's entry points and compares the returned value,
// the table's bookkeeping and the platform's own view of the same block. GlobalOf supplies the
// platform handle for that last view, so a test can also lock or unlock behind the table's back
// and watch the two counts drift apart. Problems and breaks pile up in the fixture until
// ClearRecords, so a test that counts the reports of one call clears them first. A parameterised
// fixture runs re-allocation over growing, shrinking and unchanged sizes.
class PaliskBlocks : public PaliskTest
{
};

HGLOBAL GlobalOf(MemoryHandle handle)
{
    return PLK_GetGlobal(handle, __FILE__, __LINE__);
}

} // namespace

TEST_F(PaliskBlocks, SizeAndFlagsAreTheStoredValues)
{
    struct
    {
        unsigned flags;
        unsigned long size;
    } cases[] = {{0x42, 1}, {0x02, 1234}, {0x2002, 77}, {0x142, 4096}};
    for (const auto& c : cases) {
        MemoryHandle handle = Alloc(c.flags, c.size);
        EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), c.size);
        // The answer is the flag word as it was passed to Alloc, unlike the platform's
        // GlobalFlags, which mixes the lock count into its result.
        EXPECT_EQ(PLK_GlobalFlags(handle, __FILE__, __LINE__), c.flags);
        EXPECT_EQ(GlobalSize(GlobalOf(handle)), c.size);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskBlocks, AllocationRefusesWhatItCannotStore)
{
    // The first three flag words lack bit 0x02, which the accepted allocations in this file carry.
    // The last case has good flags but a size one above kLargestSize (0xFFFFFFFF): stored in the
    // entry's DWORD it would wrap to 0. The literal relies on a 64-bit unsigned long.
    struct
    {
        unsigned flags;
        unsigned long size;
    } cases[] = {{0x40, 16}, {0x00, 16}, {0x2000, 16}, {0x42, 0x100000000ul}};
    for (const auto& c : cases) {
        ClearRecords();
        EXPECT_EQ(Alloc(c.flags, c.size), nullptr) << c.flags << " " << c.size;
        EXPECT_EQ(Problems().size(), 1u);
        EXPECT_EQ(Breaks(), 1);
    }
    // A refused allocation must not leave a taken entry behind.
    EXPECT_EQ(LiveCount(), 0);
}

TEST_F(PaliskBlocks, ZeroFilledBlocksStartZero)
{
    MemoryHandle handle = Alloc(0x42, 65536);
    auto* bytes = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    Unlock(handle);
}

TEST_F(PaliskBlocks, UnlockAnswersWhetherTheBlockIsStillLocked)
{
    MemoryHandle handle = Alloc(0x42, 64);
    ASSERT_NE(Lock(handle), nullptr);
    ASSERT_NE(Lock(handle), nullptr);
    // The count goes from 2 to 1, so the block is still locked and the answer is true.
    EXPECT_TRUE(Unlock(handle));
    EXPECT_FALSE(Unlock(handle)) << "the last unlock of a global-backed block answers false";
    EXPECT_EQ(GlobalFlags(GlobalOf(handle)) & GMEM_LOCKCOUNT, 0u);
    EXPECT_TRUE(Problems().empty());
    // An unlock too many also answers false, so the return value alone can't tell it from a proper
    // last unlock. The difference is the one problem it reports, without a break.
    EXPECT_FALSE(Unlock(handle));
    EXPECT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Breaks(), 0);
}

TEST_F(PaliskBlocks, LockCountsMatchThePlatformsCount)
{
    MemoryHandle handle = Alloc(0x42, 64);
    HGLOBAL global = GlobalOf(handle);
    for (unsigned expected = 1; expected <= 4; ++expected) {
        ASSERT_NE(Lock(handle), nullptr);
        EXPECT_EQ(GlobalFlags(global) & GMEM_LOCKCOUNT, expected);
    }
    // Walks the platform's count back down through 3, 2, 1 and 0, so the library has to pass on
    // every lock and unlock, not just the first and the last.
    for (int expected = 3; expected >= 0; --expected) {
        Unlock(handle);
        EXPECT_EQ(GlobalFlags(global) & GMEM_LOCKCOUNT, static_cast<UINT>(expected));
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskBlocks, LockCheckReportsADifferentPlatformCount)
{
    MemoryHandle handle = Alloc(0x42, 64);
    HGLOBAL global = GlobalOf(handle);
    // From here on the platform is one lock ahead: the library's lock below makes it 2 against the
    // table's 1, and that mismatch is reported although the lock itself succeeds.
    ASSERT_NE(GlobalLock(global), nullptr); // behind the library's back
    ClearRecords();
    ASSERT_NE(PLK_GlobalLock(handle, "check.cpp", 5), nullptr);
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Problems()[0].file, "check.cpp");
    EXPECT_EQ(Breaks(), 1);

    ClearRecords();
    EXPECT_TRUE(PLK_GlobalUnlock(handle, "check.cpp", 6)) << "the platform still counts a lock";
    ASSERT_EQ(Problems().size(), 1u) << "the table counts 0 locks, the platform 1";
    EXPECT_EQ(Problems()[0].line, 6);
    EXPECT_EQ(Breaks(), 1);
    // Takes back the direct lock, which the table never counted.
    GlobalUnlock(global);
}

TEST_F(PaliskBlocks, PlatformUnlockErrorKeepsTheCount)
{
    MemoryHandle handle = Alloc(0x42, 64);
    HGLOBAL global = GlobalOf(handle);
    ASSERT_NE(Lock(handle), nullptr);
    GlobalUnlock(global); // behind the library's back: the platform's count is 0
    ClearRecords();
    // The platform refuses to unlock at count 0, so the call answers false and the table keeps its
    // count of 1.
    EXPECT_FALSE(PLK_GlobalUnlock(handle, "unlock.cpp", 12));
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Problems()[0].line, 12);
    EXPECT_EQ(Breaks(), 1);
    // The table still counts the lock, so free undoes it (and meets the platform's error again).
    ClearRecords();
    EXPECT_EQ(Free(handle), nullptr);
    EXPECT_GE(Problems().size(), 1u);
    EXPECT_EQ(GlobalFlags(global), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

TEST_F(PaliskBlocks, FreeOfABlockLockedThreeTimesUnlocksItFirst)
{
    MemoryHandle handle = Alloc(0x42, 64);
    HGLOBAL global = GlobalOf(handle);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Lock(handle), nullptr);
    ClearRecords();
    // Free answers null on success. The warning must carry this caller's position, although the
    // three forced unlocks are made from inside the library.
    EXPECT_EQ(PLK_GlobalFree(handle, "owner.cpp", 40), nullptr);
    ASSERT_EQ(Problems().size(), 1u) << "one warning, and no lock-count complaint";
    EXPECT_EQ(Problems()[0].file, "owner.cpp");
    EXPECT_EQ(Problems()[0].line, 40);
    // The warning states how many locks were undone.
    EXPECT_NE(Problems()[0].text.find('3'), std::string::npos) << Problems()[0].text;
    EXPECT_EQ(Breaks(), 0);
    EXPECT_EQ(GlobalFlags(global), static_cast<UINT>(GMEM_INVALID_HANDLE))
        << "platform block freed";
    EXPECT_FALSE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
}

TEST_F(PaliskBlocks, SizeZeroBlocksAreCountedButNeverLocked)
{
    MemoryHandle handle = PLK_GlobalAlloc(0x42, 0, "empty.cpp", 3);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Problems()[0].file, "empty.cpp");
    EXPECT_EQ(Breaks(), 0);
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), 0u);
    // The second attempt shows that a failed lock leaves no count behind: it gets the same single
    // problem as the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ClearRecords();
        EXPECT_EQ(Lock(handle), nullptr);
        EXPECT_EQ(Problems().size(), 1u);
        EXPECT_EQ(Breaks(), 0);
    }
    EXPECT_EQ(Free(handle), nullptr);
    EXPECT_EQ(LiveCount(), 0);
}

TEST_F(PaliskBlocks, ReAllocationRefusesALockedBlockAndLeavesItAlone)
{
    MemoryHandle handle = Alloc(0x42, 100);
    auto* bytes = static_cast<unsigned char*>(Lock(handle));
    std::memset(bytes, 0x33, 100);
    ClearRecords();
    EXPECT_EQ(PLK_GlobalReAlloc(handle, 200, 0x42, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Breaks(), 1);
    EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), 100u);
    // The same address as before means the refused call did not move the block. This second lock
    // is why two unlocks follow.
    EXPECT_EQ(Lock(handle), bytes);
    EXPECT_EQ(bytes[99], 0x33);
    Unlock(handle);
    Unlock(handle);
    EXPECT_EQ(LiveBytes(), 100u);
}

// One re-allocation: the size before, the size after, and the new flag word, which replaces the
// stored one.
struct ReAllocCase
{
    unsigned long from;
    unsigned long to;
    unsigned flags;
};

class PaliskReAlloc : public PaliskTest, public testing::WithParamInterface<ReAllocCase>
{
};

// Fills the old size with a byte pattern, re-allocates, then checks handle, size, flags, counters
// and contents. The block has to be unlocked first, since a locked one is refused.
TEST_P(PaliskReAlloc, KeepsContentsAndZeroFillsGrowth)
{
    const ReAllocCase& c = GetParam();
    MemoryHandle handle = Alloc(0x42, c.from);
    auto* bytes = static_cast<unsigned char*>(Lock(handle));
    for (unsigned long i = 0; i < c.from; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    Unlock(handle);

    EXPECT_EQ(ReallocHandle(handle, c.to, c.flags, __FILE__, __LINE__), handle);
    EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), c.to);
    EXPECT_EQ(PLK_GlobalFlags(handle, __FILE__, __LINE__), c.flags);
    EXPECT_EQ(LiveBytes(), c.to);
    unsigned long peak = 0;
    PLK_GetStatistics(&peak, nullptr, nullptr, nullptr, nullptr);
    // Old and new size must not be counted together: 100 to 5000 peaks at 5000, not 5100, and 5000
    // to 10 stays at 5000.
    EXPECT_EQ(peak, std::max(c.from, c.to));

    bytes = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(bytes, nullptr);
    for (unsigned long i = 0; i < c.to; ++i) {
        // Going from 100 to 5000, byte 99 holds 99 * 7 + 1 = 694, cut to 182, and byte 100 is the
        // first that must be 0.
        unsigned char expected = i < c.from ? static_cast<unsigned char>(i * 7 + 1) : 0;
        ASSERT_EQ(bytes[i], expected) << i;
    }
    EXPECT_EQ(PLK_GlobalHandle(bytes, __FILE__, __LINE__), handle);
    Unlock(handle);
    EXPECT_TRUE(Problems().empty());
}

// Flag word 0x40 is accepted here, though Alloc refuses it for a new block. The 64 to 64 case
// changes the flags alone, and the case without 0x40 does not grow, so the zero-fill check never
// depends on it.
INSTANTIATE_TEST_SUITE_P(Sizes, PaliskReAlloc,
                         testing::Values(ReAllocCase{100, 5000, 0x42}, ReAllocCase{100, 5000, 0x40},
                                         ReAllocCase{5000, 10, 0x42}, ReAllocCase{64, 64, 0x02},
                                         ReAllocCase{1, 1 << 20, 0x42}));

TEST_F(PaliskBlocks, HandleFromPointerAnswersTheLockedBlock)
{
    MemoryHandle handles[4];
    void* pointers[4];
    // The four blocks stay locked together, so their addresses are distinct and stay valid for the
    // look-ups.
    for (int i = 0; i < 4; ++i) {
        handles[i] = Alloc(0x42, 32 + i);
        pointers[i] = Lock(handles[i]);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PLK_GlobalHandle(pointers[i], __FILE__, __LINE__), handles[i]);
    EXPECT_TRUE(Problems().empty());

    int local = 0;
    // Null, a stack address and an address one byte into a known block: only the exact start of a
    // block is resolved.
    for (const void* stranger :
         {static_cast<const void*>(nullptr), static_cast<const void*>(&local),
          static_cast<const void*>(static_cast<char*>(pointers[1]) + 1)}) {
        ClearRecords();
        EXPECT_EQ(PLK_GlobalHandle(stranger, "lookup.cpp", 9), nullptr);
        ASSERT_EQ(Problems().size(), 1u);
        EXPECT_EQ(Problems()[0].line, 9);
        EXPECT_EQ(Breaks(), 0);
    }

    // A platform block the table does not know.
    HGLOBAL foreign = GlobalAlloc(GMEM_MOVEABLE, 16);
    // A moveable block has an address to ask about only once it is locked.
    void* foreignBytes = GlobalLock(foreign);
    ClearRecords();
    EXPECT_EQ(PLK_GlobalHandle(foreignBytes, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(Problems().size(), 1u);
    GlobalUnlock(foreign);
    GlobalFree(foreign);
    for (MemoryHandle handle : handles)
        Unlock(handle);
}
