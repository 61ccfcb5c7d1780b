// Moving blocks between the table and plain platform global memory.
#include "palisk_fixture.h"

#include <winbase.h>

#include <cstring>

using namespace palisk_test;

namespace {

// Checks who owns a platform block, and in what lock state, as it passes in or out of the table.
// Detach and adopt hand over the block itself, the two copy calls duplicate its bytes, and
// PLK_GetGlobal merely shows it. Fill writes a pattern that Holds recognises later, so contents
// can be followed across each transfer. Ownership is shown by who may free the block: GlobalFree
// has to succeed on what belongs to the caller, and the platform has to call a block invalid once
// the library has freed it.
class PaliskExchange : public PaliskTest
{
};

// Byte i is seed + i * 13 cut to 8 bits. As 13 is odd, the pattern repeats only after 256 bytes,
// so shifted contents are noticed: with seed 21 it starts 21, 34, 47.
void Fill(void* bytes, size_t size, unsigned seed)
{
    auto* p = static_cast<unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
        p[i] = static_cast<unsigned char>(seed + i * 13);
}

bool Holds(const void* bytes, size_t size, unsigned seed)
{
    auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != static_cast<unsigned char>(seed + i * 13))
            return false;
    }
    return true;
}

UINT PlatformLocks(HGLOBAL global)
{
    return GlobalFlags(global) & GMEM_LOCKCOUNT;
}

} // namespace

TEST_F(PaliskExchange, GetGlobalAnswersTheOwnedBlockAndChangesNothing)
{
    MemoryHandle handle = Alloc(0x42, 64);
    Fill(Lock(handle), 64, 1);
    HGLOBAL global = PLK_GetGlobal(handle, __FILE__, __LINE__);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(PlatformLocks(global), 1u);
    // This direct lock must be undone before the library's unlock, or the two counts would differ
    // and a problem would be reported.
    EXPECT_TRUE(Holds(GlobalLock(global), 64, 1));
    GlobalUnlock(global);
    Unlock(handle);
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskExchange, DetachOfALockedBlockHandsItOverUnlocked)
{
    // Takes index 1, so that a block and its 8 bytes remain once the second one has left the
    // table.
    Alloc(0x42, 8);
    MemoryHandle handle = Alloc(0x2002, 256);
    Fill(Lock(handle), 256, 9);
    ClearRecords();
    HGLOBAL global = PLK_DetachGlobal(handle, "clip.cpp", 70);
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(Problems().size(), 1u) << "a warning for the forced unlock";
    EXPECT_EQ(Problems()[0].file, "clip.cpp");
    EXPECT_EQ(Breaks(), 0);
    EXPECT_EQ(PlatformLocks(global), 0u);
    EXPECT_EQ(GlobalSize(global), 256u);
    EXPECT_TRUE(Holds(GlobalLock(global), 256, 9));
    GlobalUnlock(global);
    EXPECT_FALSE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_EQ(LiveBytes(), 8u);
    // New blocks get the lowest free entry, which is the one just given up.
    EXPECT_EQ(Alloc(0x42, 8), handle) << "the index is free again";
    EXPECT_EQ(GlobalFree(global), nullptr) << "the block is the caller's";
}

TEST_F(PaliskExchange, AdoptedLockedBlockKeepsItsLockCount)
{
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 300);
    Fill(GlobalLock(global), 300, 4);
    // A second lock, so that the adopted entry has to start with a count of 2: the first unlock
    // then answers true and the second false.
    GlobalLock(global);
    MemoryHandle handle = PLK_AdoptGlobal(global, true, "import.cpp", 12);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), 300u);
    EXPECT_EQ(PLK_GlobalFlags(handle, __FILE__, __LINE__), static_cast<unsigned>(GMEM_SHARE))
        << "the platform's state bits, without the lock count";
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_EQ(LiveBytes(), 300u);
    EXPECT_TRUE(Unlock(handle));
    EXPECT_FALSE(Unlock(handle));
    EXPECT_EQ(PlatformLocks(global), 0u);
    void* bytes = Lock(handle);
    EXPECT_TRUE(Holds(bytes, 300, 4));
    EXPECT_EQ(PLK_GlobalHandle(bytes, __FILE__, __LINE__), handle);
    Unlock(handle);
    // Free has no lock to undo here, so it raises no warning.
    EXPECT_EQ(Free(handle), nullptr);
    EXPECT_TRUE(Problems().empty())
        << "no warnings: " << (Problems().empty() ? "" : Problems()[0].text);
    EXPECT_EQ(GlobalFlags(global), static_cast<UINT>(GMEM_INVALID_HANDLE)) << "the table owned it";
}

TEST_F(PaliskExchange, AdoptionRefusesBlocksWithoutBytes)
{
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
    // The test allocates no further platform block after this, so the stale handle is not given
    // out again by the test itself.
    GlobalFree(freed);
    for (HGLOBAL global : {HGLOBAL{nullptr}, empty, freed}) {
        ClearRecords();
        EXPECT_EQ(PLK_AdoptGlobal(global, true, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(PLK_CopyFromGlobal(global, true, __FILE__, __LINE__), nullptr);
        // Adopting and copying each report one problem and one break, for null, for an empty block
        // and for a freed one.
        EXPECT_EQ(Problems().size(), 2u);
        EXPECT_EQ(Breaks(), 2);
    }
    EXPECT_EQ(LiveCount(), 0);
    // The refused block still belongs to the caller.
    GlobalFree(empty);
}

struct CopyCase
{
    unsigned long threshold;
    unsigned flags;
    unsigned long size;
};

class PaliskCopy : public PaliskTest, public testing::WithParamInterface<CopyCase>
{
};

// Copies a block out to global memory and back in, then checks that all three hold the same bytes.
// Size and the share bit survive both ways.
TEST_P(PaliskCopy, RoundTripThroughGlobalMemoryKeepsTheBytes)
{
    const CopyCase& c = GetParam();
    Restart(c.threshold);
    MemoryHandle source = Alloc(c.flags, c.size);
    Fill(Lock(source), c.size, 21);
    Unlock(source);

    HGLOBAL global = PLK_CopyToGlobal(source, __FILE__, __LINE__);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(GlobalSize(global), c.size);
    EXPECT_EQ(PlatformLocks(global), 0u) << "answered unlocked";
    EXPECT_EQ(GlobalFlags(global) & GMEM_SHARE, c.flags & GMEM_SHARE);
    EXPECT_EQ(LiveCount(), 1) << "the copy is the caller's";

    MemoryHandle copy = PLK_CopyFromGlobal(global, true, "paste.cpp", 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(PLK_GlobalSize(copy, __FILE__, __LINE__), c.size);
    // Only the share bit is taken from the source, and moveable is added: a source with 0x2042
    // ends as 0x2002, one with 0x42 as 0x02.
    EXPECT_EQ(PLK_GlobalFlags(copy, __FILE__, __LINE__), (c.flags & GMEM_SHARE) | GMEM_MOVEABLE);
    EXPECT_TRUE(Holds(Lock(copy), c.size, 21));
    Unlock(copy);
    EXPECT_TRUE(Holds(Lock(source), c.size, 21)) << "the source is unchanged";
    Unlock(source);
    // The copy has to undo whatever lock it took on the caller's block.
    EXPECT_EQ(PlatformLocks(global), 0u);
    EXPECT_EQ(LiveCount(), 2);
    EXPECT_EQ(GlobalFree(global), nullptr) << "the global block stays the caller's";
    EXPECT_TRUE(Problems().empty());
}

// In the last two cases 4000 bytes exceed the threshold of 500, so the copy also starts from a
// block above the limit.
INSTANTIATE_TEST_SUITE_P(Sources, PaliskCopy,
                         testing::Values(CopyCase{0, 0x42, 1000}, CopyCase{0, 0x2002, 77},
                                         CopyCase{500, 0x42, 4000}, CopyCase{500, 0x2042, 4000}));

TEST_F(PaliskExchange, CopyFromGlobalOwnsItsCopy)
{
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 40);
    Fill(GlobalLock(global), 40, 2);
    GlobalUnlock(global);
    MemoryHandle copy = PLK_CopyFromGlobal(global, false, "paste.cpp", 99);
    ASSERT_NE(copy, nullptr);
    // Freed before the copy is read, so a copy that merely pointed at the original would be
    // exposed.
    EXPECT_EQ(GlobalFree(global), nullptr);
    EXPECT_TRUE(Holds(Lock(copy), 40, 2)) << "the copy survives the original";
    Unlock(copy);
}

TEST_F(PaliskExchange, CopyToGlobalRefusesAnEmptyBlock)
{
    MemoryHandle empty = Alloc(0x42, 0);
    ClearRecords();
    EXPECT_EQ(PLK_CopyToGlobal(empty, __FILE__, __LINE__), nullptr);
    EXPECT_FALSE(Problems().empty());
}

TEST_F(PaliskExchange, HandleFromPointerAnswersTheLowestIndexOfATwiceKnownBlock)
{
    MemoryHandle first = Alloc(0x42, 8);
    MemoryHandle owner = Alloc(0x42, 64);
    // Frees index 1 while the owner sits at 2, so the alias adopted next gets the lower index
    // although it is the newer entry.
    Free(first);
    HGLOBAL global = PLK_GetGlobal(owner, __FILE__, __LINE__);
    MemoryHandle alias = PLK_AdoptGlobal(global, true, __FILE__, __LINE__);
    ASSERT_EQ(Index(alias), 1u);
    void* bytes = Lock(owner);
    // Both entries map to the same platform block, so the answer is the alias even though the lock
    // was taken through the owner.
    EXPECT_EQ(PLK_GlobalHandle(bytes, __FILE__, __LINE__), alias);
    Unlock(owner);
    // Let go of the alias without freeing the shared platform block.
    EXPECT_EQ(PLK_DetachGlobal(alias, __FILE__, __LINE__), global);
    bytes = Lock(owner);
    // Detaching removes the alias's own mapping and leaves the owner's in place.
    EXPECT_EQ(PLK_GlobalHandle(bytes, __FILE__, __LINE__), owner);
    Unlock(owner);
}

TEST_F(PaliskExchange, VerifyGlobalTellsLiveBlocksFromOthers)
{
    HGLOBAL live = GlobalAlloc(GMEM_MOVEABLE, 8);
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(freed);
    EXPECT_TRUE(PLK_VerifyGlobal(live));
    EXPECT_FALSE(PLK_VerifyGlobal(freed));
    EXPECT_FALSE(PLK_VerifyGlobal(nullptr));
    // This check is a plain question: even null and a freed block raise no report.
    EXPECT_TRUE(Reports().empty());
    GlobalFree(live);
}

TEST_F(PaliskExchange, DiscardForgetsADiscardableBlockAndFreesItsPlatformBlock)
{
    MemoryHandle keep = Alloc(0x42, 10);
    MemoryHandle handle = Alloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 500);
    HGLOBAL global = PLK_GetGlobal(handle, __FILE__, __LINE__);
    // Success answers the handle, which is no longer valid by then, as the next check shows.
    EXPECT_EQ(PLK_GlobalDiscard(handle, __FILE__, __LINE__), handle);
    EXPECT_FALSE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    EXPECT_EQ(GlobalFlags(global), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_EQ(LiveBytes(), 10u);
    // The discarded entry is free again, and the lowest one, since index 1 is still held.
    EXPECT_EQ(Alloc(0x42, 4), handle);
    EXPECT_TRUE(Problems().empty());
    EXPECT_TRUE(PLK_VerifyPLKHandle(keep, __FILE__, __LINE__));
}

TEST_F(PaliskExchange, DiscardRefusesAndKeepsBlocksItMustNotDrop)
{
    // One block lacks the discardable flag, the other has it but is locked, so each is refused for
    // a different reason.
    MemoryHandle plain = Alloc(0x42, 10);
    MemoryHandle locked = Alloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 10);
    void* bytes = Lock(locked);
    for (MemoryHandle handle : {plain, locked}) {
        ClearRecords();
        EXPECT_EQ(PLK_GlobalDiscard(handle, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(Problems().size(), 1u);
        EXPECT_EQ(Breaks(), 1);
        EXPECT_TRUE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    }
    // The refused block is still locked and mapped, so its address leads back to its handle.
    EXPECT_EQ(PLK_GlobalHandle(bytes, __FILE__, __LINE__), locked);
    Unlock(locked);
    EXPECT_EQ(LiveCount(), 2);
}
