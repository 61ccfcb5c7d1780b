// The guards of palisk_guards.h: every lock is paired with its unlock and every owned block is
// freed on the way out unless handed over, each call naming the caller's unit and line.
#include "palisk_fixture.h"

#include <palisk_guards.h>

#include <winbase.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace palisk_test;

namespace {

constexpr const char* kUnit = "guards_test.cpp";

class PaliskGuards : public PaliskTest
{
  protected:
    UINT LockCount(MemoryHandle handle)
    {
        return GlobalFlags(PLK_GetGlobal(handle, __FILE__, __LINE__)) & GMEM_LOCKCOUNT;
    }
};

// The lines of the traced calls from this unit whose text holds word.
std::vector<long> LinesOfUnit(const char* word)
{
    std::vector<long> lines;
    for (const Diagnostic& report : Reports()) {
        if (report.file == kUnit && report.text.find(word) != std::string::npos)
            lines.push_back(report.line);
    }
    return lines;
}

} // namespace

TEST_F(PaliskGuards, LockedBlockUnlocksOnEveryWayOut)
{
    MemoryHandle handle = Alloc(0x42, 64);
    {
        palisk::LockedBlock locked(handle, kUnit);
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked.data(), PLK_GlobalLock(handle, __FILE__, __LINE__));
        Unlock(handle);
        EXPECT_EQ(locked.size(), 64u);
        EXPECT_EQ(locked.handle(), handle);
        EXPECT_EQ(LockCount(handle), 1u);
    }
    EXPECT_EQ(LockCount(handle), 0u);
    {
        palisk::LockedBlock locked(handle, kUnit);
        locked.Unlock();
        EXPECT_FALSE(locked);
        EXPECT_EQ(locked.data(), nullptr);
        EXPECT_EQ(locked.size(), 0u);
        EXPECT_EQ(LockCount(handle), 0u);
        // A second unlock, explicit or on scope exit, reaches nothing.
        locked.Unlock();
    }
    EXPECT_EQ(LockCount(handle), 0u);
    Free(handle);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskGuards, LockedBlockOfNothingIsEmptyAndSilent)
{
    {
        palisk::LockedBlock none(nullptr, kUnit);
        EXPECT_FALSE(none);
        EXPECT_EQ(none.size(), 0u);
    }
    EXPECT_TRUE(Reports().empty());
    {
        // A stale handle is refused by the library, once, and never unlocked.
        palisk::LockedBlock stale(HandleAt(77), kUnit);
        EXPECT_FALSE(stale);
    }
    EXPECT_EQ(Problems().size(), 1u);
}

TEST_F(PaliskGuards, OwnedBlockFreesUnlessReleased)
{
    {
        palisk::OwnedBlock owned(Alloc(0x42, 16), kUnit);
        EXPECT_TRUE(owned);
        EXPECT_EQ(LiveCount(), 1);
    }
    EXPECT_EQ(LiveCount(), 0);

    MemoryHandle kept = nullptr;
    {
        palisk::OwnedBlock owned(Alloc(0x42, 16), kUnit);
        kept = owned.Release();
        EXPECT_FALSE(owned);
        EXPECT_EQ(owned.get(), nullptr);
    }
    EXPECT_EQ(LiveCount(), 1);
    Free(kept);

    {
        palisk::OwnedBlock owned(kUnit);
        EXPECT_FALSE(owned);
        MemoryHandle first = Alloc(0x42, 16);
        owned.Reset(first);
        // The same block again is kept, not freed under the guard.
        owned.Reset(first);
        EXPECT_EQ(LiveCount(), 1);
        owned.Reset(Alloc(0x42, 32));
        EXPECT_EQ(LiveCount(), 1);
        EXPECT_EQ(PLK_GlobalSize(owned.get(), __FILE__, __LINE__), 32u);
        // place() frees what was held and answers where a maker puts its block.
        MemoryHandle* slot = owned.place();
        EXPECT_EQ(LiveCount(), 0);
        EXPECT_EQ(*slot, nullptr);
        *slot = Alloc(0x42, 8);
        EXPECT_EQ(owned.get(), *slot);
        // address() keeps the block for a call that takes it over and clears the handle.
        MemoryHandle* held = owned.address();
        EXPECT_EQ(*held, owned.get());
        EXPECT_EQ(LiveCount(), 1);
        Free(*held);
        *held = nullptr;
        EXPECT_FALSE(owned);
    }
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskGuards, OwnedBlocksMoveAndSwapWithoutFreeingTwice)
{
    MemoryHandle a = Alloc(0x42, 16);
    MemoryHandle b = Alloc(0x42, 32);
    {
        std::vector<palisk::OwnedBlock> blocks;
        blocks.push_back(palisk::OwnedBlock(a, kUnit));
        palisk::OwnedBlock source(b, kUnit);
        palisk::OwnedBlock moved(std::move(source));
        EXPECT_EQ(source.get(), nullptr);
        EXPECT_EQ(moved.get(), b);
        moved.swap(blocks[0]);
        EXPECT_EQ(moved.get(), a);
        EXPECT_EQ(blocks[0].get(), b);
        EXPECT_EQ(LiveCount(), 2);
    }
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_TRUE(Problems().empty());
}

// A lock inside an owned block's scope ends first, so the free never meets a locked block.
TEST_F(PaliskGuards, LockInsideOwnershipEndsBeforeTheFree)
{
    {
        palisk::OwnedBlock owned(palisk::Allocate(128, palisk::kMoveableZeroed, kUnit), kUnit);
        palisk::LockedBlock locked(owned.get(), kUnit);
        ASSERT_TRUE(locked);
        EXPECT_TRUE(
            std::all_of(locked.data(), locked.data() + 128, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskGuards, AllocateRefusesSizesThePaliskTableCannotHold)
{
    struct
    {
        uint64_t bytes;
        bool made;
    } cases[] = {{0, false}, {1, true}, {palisk::kLargestBlock + 1, false}, {1ull << 40, false}};
    for (const auto& c : cases) {
        ClearRecords();
        MemoryHandle handle = palisk::Allocate(c.bytes, palisk::kMoveable, kUnit);
        EXPECT_EQ(handle != nullptr, c.made) << c.bytes;
        // Refused here, not truncated to 32 bits and not handed on to the library.
        EXPECT_TRUE(Problems().empty()) << c.bytes;
        if (handle != nullptr) {
            EXPECT_EQ(palisk::SizeOf(handle, kUnit), c.bytes);
            EXPECT_EQ(PLK_GlobalFlags(handle, __FILE__, __LINE__), palisk::kMoveable);
        }
        palisk::Free(&handle, kUnit);
        EXPECT_EQ(handle, nullptr);
    }
    EXPECT_EQ(palisk::SizeOf(nullptr, kUnit), 0u);
    EXPECT_EQ(LiveCount(), 0);
}

TEST_F(PaliskGuards, ScratchBlockIsZeroedLockedAndGoneAfterwardsUnlessReleased)
{
    {
        palisk::ScratchBlock scratch(4096, kUnit);
        ASSERT_TRUE(scratch);
        EXPECT_EQ(LiveCount(), 1);
        EXPECT_TRUE(
            std::all_of(scratch.data(), scratch.data() + 4096, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(LiveCount(), 0);
    MemoryHandle kept = nullptr;
    {
        palisk::ScratchBlock scratch(16, kUnit);
        kept = scratch.Release();
        EXPECT_FALSE(scratch);
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(LockCount(kept), 0u);
    Free(kept);
    for (uint64_t bytes : {uint64_t{0}, palisk::kLargestBlock + 1}) {
        palisk::ScratchBlock refused(bytes, kUnit);
        EXPECT_FALSE(refused) << bytes;
        EXPECT_EQ(refused.data(), nullptr);
    }
    EXPECT_TRUE(Problems().empty());
}

// The line each call reports is the caller's: the line a guard is made on for its own lock and
// for the unlock or free of its scope exit, the line of an explicit call for that call.
TEST_F(PaliskGuards, CallsNameTheCallersUnitAndLine)
{
    Restart(0, 2);
    long made = 0, inner = 0, again = 0, unlockedAt = 0, resetAt = 0;
    {
        // clang-format off
        palisk::OwnedBlock owned(palisk::Allocate(32, palisk::kMoveableZeroed, kUnit), kUnit); made = __LINE__;
        {
            palisk::LockedBlock locked(owned.get(), kUnit); inner = __LINE__;
        }
        palisk::LockedBlock second(owned.get(), kUnit); again = __LINE__;
        second.Unlock(); unlockedAt = __LINE__;
        owned.Reset(Alloc(0x42, 8)); resetAt = __LINE__;
        // clang-format on
    }
    EXPECT_EQ(LinesOfUnit("allocated"), std::vector<long>({made}));
    EXPECT_EQ(LinesOfUnit(": locked"), std::vector<long>({inner, again}));
    EXPECT_EQ(LinesOfUnit("unlocked"), std::vector<long>({inner, unlockedAt}));
    EXPECT_EQ(LinesOfUnit("freed"), std::vector<long>({resetAt, made}));
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_TRUE(Problems().empty());
}
