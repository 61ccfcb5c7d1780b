/*
 * Tests movable global memory, where a handle names a block and GlobalLock gives the address
 * behind it. GlobalLock and GlobalUnlock move a lock count that GlobalFlags reports beside the
 * state bits, and GlobalReAlloc resizes, discards or modifies the block while its handle stays the
 * same. The tests cover what a lock forbids, how discarded and empty blocks behave, how addresses
 * lead back to handles and how invalid handles are refused. The last one runs the whole cycle in
 * several threads at once.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Allocates and frees on scope exit, so that a failing expectation leaks nothing.
struct Block
{
    explicit Block(UINT flags, SIZE_T bytes) : handle(GlobalAlloc(flags, bytes)) {}
    ~Block()
    {
        // The handle is null after a failed allocation, when there is nothing to free.
        if (handle)
            GlobalFree(handle);
    }
    // Owned by this Block. A copy of the struct would free the same handle a second time.
    HGLOBAL handle;
};

// Masks the lock count out of the GlobalFlags result. The state bits are dropped, so an invalid
// handle has to be noticed elsewhere.
UINT LockCount(HGLOBAL handle)
{
    return GlobalFlags(handle) & GMEM_LOCKCOUNT;
}

} // namespace

TEST(GlobalMemory, UnlockAnswersWhetherTheBlockIsStillLocked)
{
    Block block(GMEM_MOVEABLE, 16);
    ASSERT_NE(block.handle, nullptr);
    EXPECT_EQ(LockCount(block.handle), 0u);

    void* first = GlobalLock(block.handle);
    void* second = GlobalLock(block.handle);
    ASSERT_NE(first, nullptr);
    // Locking twice gives one address and raises the count, so each lock needs an unlock of its
    // own.
    EXPECT_EQ(first, second);
    EXPECT_EQ(LockCount(block.handle), 2u);

    SetLastError(12345);
    EXPECT_NE(GlobalUnlock(block.handle), FALSE); // still locked once
    EXPECT_EQ(LockCount(block.handle), 1u);

    // FALSE comes back both when the last lock is released and when there was none, and the error
    // code separates the two. The preset is 12345 here and 0 below, so each expected code has to
    // be set by the call itself.
    SetLastError(12345);
    EXPECT_EQ(GlobalUnlock(block.handle), FALSE); // now unlocked
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(LockCount(block.handle), 0u);

    SetLastError(0);
    EXPECT_EQ(GlobalUnlock(block.handle), FALSE); // not locked at all
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    // An unlock too many must leave the count at 0 and not wrap it round.
    EXPECT_EQ(LockCount(block.handle), 0u);
}

TEST(GlobalMemory, FlagsCarryTheStateBitsAndTheLockCount)
{
    struct Case
    {
        UINT allocFlags;
        UINT stateBits;
    };
    // Only the share and discardable bits come back. GMEM_MOVEABLE and GMEM_ZEROINIT shape the
    // allocation and are not reported, so GHND, which joins the two, expects 0.
    const Case cases[] = {
        {GMEM_MOVEABLE, 0},
        {GHND, 0},
        {GMEM_MOVEABLE | GMEM_DISCARDABLE, GMEM_DISCARDABLE},
        {GMEM_MOVEABLE | GMEM_SHARE, GMEM_SHARE},
        {GMEM_MOVEABLE | GMEM_SHARE | GMEM_DISCARDABLE | GMEM_ZEROINIT,
         GMEM_SHARE | GMEM_DISCARDABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.allocFlags);
        Block block(c.allocFlags, 8);
        ASSERT_NE(block.handle, nullptr);
        EXPECT_EQ(GlobalFlags(block.handle), c.stateBits);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(GlobalLock(block.handle), nullptr);
        // The count sits in the low bits beside the state bits. A shared block reads GMEM_SHARE |
        // 3 after three locks, then GMEM_SHARE | 2, and plain GMEM_SHARE once all are released.
        EXPECT_EQ(GlobalFlags(block.handle), c.stateBits | 3u);
        GlobalUnlock(block.handle);
        EXPECT_EQ(GlobalFlags(block.handle), c.stateBits | 2u);
        GlobalUnlock(block.handle);
        GlobalUnlock(block.handle);
        EXPECT_EQ(GlobalFlags(block.handle), c.stateBits);
    }
}

TEST(GlobalMemory, ZeroInitFillsTheBlockAndSizeIsExact)
{
    // An odd size, so a length rounded up to an alignment, such as 1008, would not pass for the
    // exact one.
    Block block(GHND, 1001);
    ASSERT_NE(block.handle, nullptr);
    EXPECT_EQ(GlobalSize(block.handle), 1001u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block.handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    GlobalUnlock(block.handle);
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroFillsGrowth)
{
    Block block(GMEM_MOVEABLE, 100);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block.handle));
    ASSERT_NE(bytes, nullptr);
    // Writes 1 to 100, so no old byte is zero and kept contents cannot be mistaken for zero-filled
    // growth.
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    // The lock must be gone before the block grows, since LockedBlockDoesNotMove expects such
    // growth to fail under a lock.
    GlobalUnlock(block.handle);

    // Grow by far more than any allocator slack, so that the block most likely moves.
    ASSERT_EQ(GlobalReAlloc(block.handle, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT), block.handle);
    EXPECT_EQ(GlobalSize(block.handle), static_cast<SIZE_T>(1 << 20));
    // The earlier address may no longer be valid after the reallocation, so the block is locked
    // again for a current one.
    bytes = static_cast<unsigned char*>(GlobalLock(block.handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(bytes[i], i + 1) << "byte " << i;
    for (int i = 100; i < (1 << 20); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    // The lookup from address to handle has to follow the block to wherever it now lies.
    EXPECT_EQ(GlobalHandle(bytes), block.handle);
    GlobalUnlock(block.handle);

    // Shrinking keeps the first bytes.
    ASSERT_EQ(GlobalReAlloc(block.handle, 10, GMEM_MOVEABLE), block.handle);
    EXPECT_EQ(GlobalSize(block.handle), 10u);
    bytes = static_cast<unsigned char*>(GlobalLock(block.handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bytes[i], i + 1);
    GlobalUnlock(block.handle);
}

TEST(GlobalMemory, LockedBlockDoesNotMove)
{
    Block block(GMEM_MOVEABLE, 64);
    void* pointer = GlobalLock(block.handle);
    ASSERT_NE(pointer, nullptr);
    // Growth could need a new address and leave pointer dangling, so it is refused and the size
    // stays 64. Shrinking to 32 needs no move and is allowed.
    EXPECT_EQ(GlobalReAlloc(block.handle, 1 << 20, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(block.handle), 64u);
    EXPECT_EQ(GlobalReAlloc(block.handle, 32, GMEM_MOVEABLE), block.handle); // in place
    EXPECT_EQ(GlobalSize(block.handle), 32u);
    // Shows that the address survived both calls. It also adds a second lock, which is why two
    // unlocks end the test.
    EXPECT_EQ(GlobalLock(block.handle), pointer);
    EXPECT_EQ(GlobalReAlloc(block.handle, 0, GMEM_MOVEABLE), nullptr);
    GlobalUnlock(block.handle);
    GlobalUnlock(block.handle);
}

TEST(GlobalMemory, DiscardKeepsTheHandleValid)
{
    Block block(GMEM_MOVEABLE | GMEM_DISCARDABLE, 256);
    ASSERT_NE(block.handle, nullptr);

    // A locked block cannot be discarded.
    ASSERT_NE(GlobalLock(block.handle), nullptr);
    EXPECT_EQ(GlobalReAlloc(block.handle, 0, GMEM_MOVEABLE), nullptr);
    GlobalUnlock(block.handle);

    // Size 0 on an unlocked discardable block means discard: the memory goes and the handle stays.
    ASSERT_EQ(GlobalReAlloc(block.handle, 0, GMEM_MOVEABLE), block.handle);
    EXPECT_EQ(GlobalFlags(block.handle), static_cast<UINT>(GMEM_DISCARDABLE | GMEM_DISCARDED));
    EXPECT_EQ(GlobalSize(block.handle), 0u);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(block.handle), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
    // The failed lock added nothing to the count, so there is nothing to release here.
    EXPECT_EQ(GlobalUnlock(block.handle), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

    // Re-allocating brings it back, and it is no longer discarded.
    ASSERT_EQ(GlobalReAlloc(block.handle, 32, GMEM_MOVEABLE | GMEM_ZEROINIT), block.handle);
    // The discarded bit goes once there is memory again, while the discardable property lasts
    // through the whole cycle.
    EXPECT_EQ(GlobalFlags(block.handle), static_cast<UINT>(GMEM_DISCARDABLE));
    EXPECT_EQ(GlobalSize(block.handle), 32u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block.handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[31], 0);
    GlobalUnlock(block.handle);
}

TEST(GlobalMemory, OnlyDiscardableBlocksAreDiscarded)
{
    Block block(GMEM_MOVEABLE, 16);
    // Without GMEM_DISCARDABLE a size of 0 is refused, and the block keeps its 16 bytes.
    EXPECT_EQ(GlobalReAlloc(block.handle, 0, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(block.handle), 16u);
    EXPECT_EQ(GlobalFlags(block.handle), 0u);

    // GMEM_MODIFY makes it discardable without touching its bytes.
    ASSERT_EQ(GlobalReAlloc(block.handle, 0, GMEM_MODIFY | GMEM_DISCARDABLE), block.handle);
    EXPECT_EQ(GlobalFlags(block.handle), static_cast<UINT>(GMEM_DISCARDABLE));
    // With GMEM_MODIFY the size argument does not count: the 0 passed above neither discards nor
    // shrinks the block.
    EXPECT_EQ(GlobalSize(block.handle), 16u);
}

TEST(GlobalMemory, ZeroLengthBlockExistsButCannotBeLocked)
{
    Block block(GMEM_MOVEABLE, 0);
    ASSERT_NE(block.handle, nullptr);
    EXPECT_EQ(GlobalSize(block.handle), 0u);
    EXPECT_EQ(GlobalFlags(block.handle), 0u);
    EXPECT_EQ(GlobalLock(block.handle), nullptr);
    // An empty block is not a discarded one, so no bit appears, and the failed lock is not
    // counted. Given 4 bytes, the same handle can be locked.
    EXPECT_EQ(GlobalFlags(block.handle), 0u);
    ASSERT_EQ(GlobalReAlloc(block.handle, 4, GMEM_MOVEABLE | GMEM_ZEROINIT), block.handle);
    EXPECT_NE(GlobalLock(block.handle), nullptr);
    GlobalUnlock(block.handle);
}

TEST(GlobalMemory, HandleOfALockedPointer)
{
    Block a(GMEM_MOVEABLE, 40);
    // A second block of the same size shows that the lookup tells blocks apart.
    Block b(GMEM_MOVEABLE, 40);
    auto* pa = static_cast<char*>(GlobalLock(a.handle));
    auto* pb = static_cast<char*>(GlobalLock(b.handle));
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(GlobalHandle(pa), a.handle);
    EXPECT_EQ(GlobalHandle(pb), b.handle);
    EXPECT_EQ(GlobalHandle(pa + 1), nullptr); // inside the block, not its start
    EXPECT_EQ(GlobalHandle(nullptr), nullptr);
    int local = 0;
    EXPECT_EQ(GlobalHandle(&local), nullptr);
    GlobalUnlock(a.handle);
    GlobalUnlock(b.handle);
}

TEST(GlobalMemory, StaleAndForeignHandlesAreInvalid)
{
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
    // Locked once to learn the data address, which serves below as one more value that is not a
    // handle.
    void* freedData = GlobalLock(freed);
    ASSERT_NE(freedData, nullptr);
    GlobalUnlock(freed);
    ASSERT_EQ(GlobalFree(freed), nullptr);

    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 8); // must not bring the freed value back
    EXPECT_NE(next, freed);
    int local = 0;
    char buffer[16] = {};
    // A freed handle, an arbitrary number, two stack addresses, the invalid-handle constant and
    // the address of freed data. The stack addresses are readable memory, so refusing them takes
    // more than not crashing on them.
    std::vector<HGLOBAL> invalid = {
        freed, reinterpret_cast<HGLOBAL>(0x1234), &local, buffer, INVALID_HANDLE_VALUE, freedData};
    for (HGLOBAL handle : invalid) {
        SCOPED_TRACE(testing::Message() << "handle " << handle);
        SetLastError(0);
        EXPECT_EQ(GlobalFlags(handle), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalSize(handle), 0u);
        EXPECT_EQ(GlobalLock(handle), nullptr);
        EXPECT_EQ(GlobalUnlock(handle), FALSE);
        // Unlike GlobalFlags, GlobalUnlock reports an unknown handle as not locked.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
        EXPECT_EQ(GlobalReAlloc(handle, 16, GMEM_MOVEABLE), nullptr);
        // GlobalFree answers null on success and hands the handle back on failure. Null itself
        // gives null, as checked after the loop.
        EXPECT_EQ(GlobalFree(handle), handle);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    GlobalFree(next);
}

TEST(GlobalMemory, HandlesAreNotDataPointers)
{
    Block block(GMEM_MOVEABLE, 8);
    void* data = GlobalLock(block.handle);
    EXPECT_NE(data, block.handle);
    // The address of a live, locked block is still refused where a handle is expected.
    EXPECT_EQ(GlobalFlags(static_cast<HGLOBAL>(data)), static_cast<UINT>(GMEM_INVALID_HANDLE));
    GlobalUnlock(block.handle);
}

// Each thread runs allocate, lock, fill, grow, check and free on handles of its own, so a wrong
// answer means that the threads disturbed each other's entries.
TEST(GlobalMemory, ManyThreadsShareOneTable)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    // Sized before the threads start, so no element moves. Each thread writes only its own element
    // and the sums are read after the joins, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                // Sizes run from 16 to 79 and start over: round 63 asks for 79 bytes and round 64
                // for 16. The 16 bytes filled below therefore always fit.
                HGLOBAL handle = GlobalAlloc(GHND, 16 + round % 64);
                auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
                if (bytes == nullptr || GlobalHandle(bytes) != handle) {
                    ++failures[t];
                    continue;
                }
                std::memset(bytes, t, 16);
                GlobalUnlock(handle);
                if (GlobalReAlloc(handle, 200, GMEM_MOVEABLE) != handle)
                    ++failures[t];
                bytes = static_cast<unsigned char*>(GlobalLock(handle));
                // Byte 15 is the last one filled, so another value there means that contents were
                // lost or mixed up. A count other than 1 means a lock was credited to the wrong
                // block.
                if (bytes[15] != t || (GlobalFlags(handle) & GMEM_LOCKCOUNT) != 1)
                    ++failures[t];
                GlobalUnlock(handle);
                if (GlobalFree(handle) != nullptr)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}
