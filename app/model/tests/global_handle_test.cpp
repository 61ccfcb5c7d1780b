// Memory-handle holders and the lock guard: one library lock per locking period, ownership moving
// in and out, destruction of a locked holder, and the row addresses of packed DIBs.
#include "model_fixture.h"

#include <model/global_handle.h>

#include <vdibcore/packed_dib.h>

#include <memory>

namespace {

using namespace model_test;

// Drives the handle holders and the lock guard against the block library and compares what a
// holder reports with what the library recorded. A test gets a block, gives it to a holder through
// Take, and keeps its own copy of the handle, because Take clears the variable it is given.
// LibraryTrace then counts the library's locks and unlocks for that copy, and PLK_VerifyPLKHandle
// tells whether the block still exists. A guard locks through its holder, so guards and direct
// Lock calls share one nesting count. The row tests build DIBs in memory and compare the guard's
// row pointers with offsets worked out by hand.
class ModelHolder : public ModelTest
{
};

TEST_F(ModelHolder, NestedLocksMakeOneLibraryLockAndOneUnlock)
{
    CGlobalHandle holder;
    MemoryHandle block = PlainBlock(64);
    MemoryHandle handle = block;
    // Take sets the variable it is given to null, so the test passes handle and keeps block for
    // the library queries below.
    ASSERT_EQ(holder.Take(&handle), VE_SUCCESS);
    {
        LibraryTrace trace;
        void* first = holder.Lock();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(LibraryTrace::Locks(block), 1);
        // The second Lock only raises the nesting count from 1 to 2 and answers the pointer the
        // first one got.
        void* second = holder.Lock();
        EXPECT_EQ(second, first);
        EXPECT_EQ(LibraryTrace::Locks(block), 1) << "the second Lock reached the library";
        EXPECT_EQ(holder.GetLockCount(), 2);
        holder.Unlock();
        EXPECT_EQ(LibraryTrace::Unlocks(block), 0) << "an inner Unlock reached the library";
        holder.Unlock();
        EXPECT_EQ(LibraryTrace::Locks(block), 1);
        EXPECT_EQ(LibraryTrace::Unlocks(block), 1);
        EXPECT_EQ(holder.GetLockCount(), 0);
        // Every holder call names the holder's positions.
        for (const LibraryCall& call : RecordedCalls()) {
            EXPECT_EQ(call.file, "global_handle.h");
            // These are the lines in global_handle.h from which the holder locks and unlocks. An
            // edit to that header that moves either call fails here until the numbers are
            // adjusted.
            EXPECT_TRUE(call.line == 299 || call.line == 328) << call.line;
        }
        EXPECT_TRUE(LibraryTrace::Problems().empty());
    }
    EXPECT_FALSE(IsLockedInLibrary(block));
}

TEST_F(ModelHolder, EachLockingPeriodTakesItsOwnLibraryLock)
{
    CGlobalHandle holder;
    MemoryHandle block = PlainBlock(16);
    MemoryHandle handle = block;
    holder.Take(&handle);
    // The trace starts after Take and stays open for all three periods, so its counts add up: nine
    // Lock calls in three periods end as three library locks, which is why the expected count
    // equals period.
    LibraryTrace trace;
    for (int period = 1; period <= 3; ++period) {
        holder.Lock();
        holder.Lock();
        holder.Lock();
        holder.Unlock();
        holder.Unlock();
        holder.Unlock();
        EXPECT_EQ(LibraryTrace::Locks(block), period);
        EXPECT_EQ(LibraryTrace::Unlocks(block), period);
    }
}

TEST_F(ModelHolder, DestroyingALockedHolderUnlocksOnceAndFrees)
{
    MemoryHandle block = PlainBlock(32);
    {
        LibraryTrace trace;
        auto holder = std::make_unique<CGlobalHandle>();
        MemoryHandle handle = block;
        holder->Take(&handle);
        holder->Lock();
        holder->Lock();
        holder->Lock();
        ASSERT_EQ(holder->GetLockCount(), 3);
        // The count is 3 here, yet the library holds a single lock. The destructor therefore has
        // to unlock once, not three times, and do it before the block is freed.
        holder.reset();
        EXPECT_EQ(LibraryTrace::Locks(block), 1);
        EXPECT_EQ(LibraryTrace::Unlocks(block), 1);
        // The library did not have to unlock a locked block on its own.
        EXPECT_TRUE(LibraryTrace::Problems().empty());
    }
    // The check answers false once the block is gone, which proves that the holder freed it and
    // did not just unlock it.
    EXPECT_FALSE(PLK_VerifyPLKHandle(block, test_dibs::kTestUnit, __LINE__));
}

TEST_F(ModelHolder, AnEmptyHolderLocksToNullButCountsTheLock)
{
    // The nesting count and the library lock are separate state. Lock raises the count even with
    // nothing to lock, so that a caller can pair it with an Unlock without looking at the result.
    CMaskHandle holder;
    EXPECT_EQ(holder.Lock(), nullptr);
    EXPECT_EQ(holder.GetLockCount(), 1);
    // A block taken while the empty lock is held is locked by the next Lock and unlocked by the
    // Unlock that ends the nesting.
    MemoryHandle block = PlainBlock(8);
    MemoryHandle handle = block;
    holder.Take(&handle);
    // The count goes from 1 to 2, but this is the first Lock that finds a block, so the library
    // lock is taken here. The next Unlock leaves the count at 1 and the block locked; the one
    // after it reaches 0 and unlocks.
    EXPECT_NE(holder.Lock(), nullptr);
    holder.Unlock();
    EXPECT_TRUE(IsLockedInLibrary(block));
    holder.Unlock();
    EXPECT_FALSE(IsLockedInLibrary(block));
    EXPECT_EQ(holder.GetLockCount(), 0);
    // An Unlock without a Lock does nothing.
    holder.Unlock();
    EXPECT_EQ(holder.GetLockCount(), 0);
}

TEST_F(ModelHolder, TakeMovesOwnershipIn)
{
    CImageHandle holder;
    MemoryHandle none = nullptr;
    // A null pointer and a pointer to a null handle are both refused, and the holder stays empty.
    EXPECT_EQ(holder.Take(&none), VE_INVALID_PARAMETER);
    EXPECT_EQ(holder.Take(nullptr), VE_INVALID_PARAMETER);
    EXPECT_TRUE(holder.IsEmpty());

    MemoryHandle first = PlainBlock(8);
    MemoryHandle variable = first;
    ASSERT_EQ(holder.Take(&variable), VE_SUCCESS);
    EXPECT_EQ(variable, nullptr);
    EXPECT_EQ(holder.GetHandle(), first);

    // The held handle again: kept, not freed, the variable still cleared.
    variable = first;
    // Freeing the held block before comparing the handles would leave the holder with a dead
    // handle here.
    EXPECT_EQ(holder.Take(&variable), VE_SUCCESS);
    EXPECT_EQ(variable, nullptr);
    EXPECT_EQ(holder.GetHandle(), first);
    EXPECT_TRUE(PLK_VerifyPLKHandle(first, test_dibs::kTestUnit, __LINE__));

    // Another handle: the held one is freed.
    MemoryHandle second = PlainBlock(8);
    variable = second;
    EXPECT_EQ(holder.Take(&variable), VE_SUCCESS);
    EXPECT_EQ(holder.GetHandle(), second);
    EXPECT_FALSE(PLK_VerifyPLKHandle(first, test_dibs::kTestUnit, __LINE__));
}

TEST_F(ModelHolder, DetachHandsOutAnUnlockedBlock)
{
    CGlobalHandle holder;
    MemoryHandle block = PlainBlock(8);
    MemoryHandle variable = block;
    holder.Take(&variable);
    holder.Lock();
    MemoryHandle out = nullptr;
    // Detach hands the handle out twice, as its result and through the optional pointer. It ends
    // the library lock first, since the new owner knows nothing of the holder's nesting.
    EXPECT_EQ(holder.Detach(&out), block);
    EXPECT_EQ(out, block);
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_FALSE(IsLockedInLibrary(block));
    // The nesting still ends with its Unlock, which no longer touches the block.
    EXPECT_EQ(holder.GetLockCount(), 1);
    LibraryTrace trace;
    // The count falls from 1 to 0 without a library call, because the block now belongs to the
    // test. A call here would unlock a block the holder no longer owns.
    holder.Unlock();
    EXPECT_EQ(holder.GetLockCount(), 0);
    EXPECT_EQ(LibraryTrace::Unlocks(block), 0);
    EXPECT_TRUE(PLK_VerifyPLKHandle(block, test_dibs::kTestUnit, __LINE__));
    EXPECT_EQ(holder.Detach(), nullptr);
    // After Detach the holder will not free the block, so the test does.
    FreeBlock(block);
}

TEST_F(ModelHolder, ReleaseOfALockedHolderFreesWithoutComplaint)
{
    CGlobalHandle holder;
    MemoryHandle block = PlainBlock(8);
    MemoryHandle variable = block;
    holder.Take(&variable);
    holder.Lock();
    LibraryTrace trace;
    // Release unlocks before it frees, so the library has no problem to record. The nesting count
    // is left at 1, as the Lock above is still waiting for its Unlock.
    holder.Release();
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_EQ(LibraryTrace::Unlocks(block), 1);
    EXPECT_TRUE(LibraryTrace::Problems().empty());
    EXPECT_FALSE(PLK_VerifyPLKHandle(block, test_dibs::kTestUnit, __LINE__));
    // A block taken inside the nesting is locked by the next Lock and unlocked when the nesting
    // ends, balanced in the library.
    MemoryHandle next = PlainBlock(8);
    variable = next;
    holder.Take(&variable);
    // The count left over from before Release makes this the second level, so two Unlock calls are
    // needed before the new block is unlocked.
    EXPECT_NE(holder.Lock(), nullptr);
    holder.Unlock();
    EXPECT_TRUE(IsLockedInLibrary(next));
    holder.Unlock();
    EXPECT_FALSE(IsLockedInLibrary(next));
    EXPECT_EQ(holder.GetLockCount(), 0);
    EXPECT_TRUE(LibraryTrace::Problems().empty());
}

TEST_F(ModelHolder, GetSizeIsTheBlocksSize)
{
    CGlobalHandle holder;
    EXPECT_EQ(holder.GetSize(), 0u);
    MemoryHandle variable = PlainBlock(123);
    holder.Take(&variable);
    // The size comes back exactly as requested, not rounded up to an allocation unit.
    EXPECT_EQ(holder.GetSize(), 123u);
    EXPECT_EQ(holder.GetBlockSize(), 123u);
}

TEST_F(ModelHolder, AssignHoldsADuplicate)
{
    CGlobalHandle source;
    MemoryHandle variable =
        MakeDib({.width = 5, .height = 3, .bits = 24, .pixel = [](auto x, auto y) {
                     return static_cast<uint32_t>(test_dibs::Noise(x, y));
                 }});
    source.Take(&variable);
    CGlobalHandle copy;
    // Assigning a holder to itself is refused as a bad parameter rather than treated as a
    // successful no-op.
    EXPECT_EQ(copy.Assign(copy), VE_INVALID_PARAMETER);
    ASSERT_EQ(copy.Assign(source), VE_SUCCESS);
    // The handles differ while the bytes agree, so each holder owns a block of its own and can
    // free it independently.
    EXPECT_NE(copy.GetHandle(), source.GetHandle());
    EXPECT_EQ(BlockBytes(copy.GetHandle()), BlockBytes(source.GetHandle()));

    // Assigning again replaces (and frees) the earlier duplicate.
    MemoryHandle earlier = copy.GetHandle();
    ASSERT_EQ(copy.Assign(source), VE_SUCCESS);
    EXPECT_FALSE(PLK_VerifyPLKHandle(earlier, test_dibs::kTestUnit, __LINE__));

    // An empty other empties this one.
    CGlobalHandle empty;
    EXPECT_EQ(copy.Assign(empty), VE_SUCCESS);
    EXPECT_TRUE(copy.IsEmpty());
}

TEST_F(ModelHolder, AFailedAssignChangesNothing)
{
    CGlobalHandle held;
    MemoryHandle variable = MakeDib({.width = 2, .height = 2, .bits = 8});
    MemoryHandle original = variable;
    held.Take(&variable);
    // A block of size 0 cannot be duplicated.
    CGlobalHandle broken;
    MemoryHandle zero = PLK_GlobalAlloc(0x0042, 0, test_dibs::kTestUnit, __LINE__);
    ASSERT_NE(zero, nullptr);
    broken.Take(&zero);
    // The duplicate has to exist before the held block is let go. Releasing first would leave held
    // empty when the duplication fails.
    EXPECT_NE(held.Assign(broken), VE_SUCCESS);
    EXPECT_EQ(held.GetHandle(), original);
    EXPECT_TRUE(PLK_VerifyPLKHandle(original, test_dibs::kTestUnit, __LINE__));
}

TEST_F(ModelHolder, ResizeReplacesTheBlockOrKeepsItOnError)
{
    CDibHandle holder;
    EXPECT_EQ(holder.Resize(10, 10, TRUE), VE_INVALID_PARAMETER);

    MemoryHandle variable = MakeDib({.width = 200, .height = 100, .bits = 24});
    MemoryHandle original = variable;
    holder.Take(&variable);
    // With TRUE the proportions are kept and the size given is a box to fit into. For 200 x 100 in
    // 50 x 50 the smaller factor is 50 / 200 = 0.25, which gives 50 x 25.
    ASSERT_EQ(holder.Resize(50, 50, TRUE), VE_SUCCESS);
    EXPECT_NE(holder.GetHandle(), original);
    EXPECT_FALSE(PLK_VerifyPLKHandle(original, test_dibs::kTestUnit, __LINE__));
    SIZE size = {0, 0};
    {
        // The inner scope ends the guard's lock before the holder is resized again; the size is
        // copied out because the header pointer is good only while the guard lives.
        CDibLockGuard guard(&holder);
        ASSERT_NE(guard.GetDib(), nullptr);
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(guard.GetDib());
        size = {header->biWidth, header->biHeight};
    }
    EXPECT_EQ(size.cx, 50);
    EXPECT_EQ(size.cy, 25);

    // The size it has already: the same block.
    MemoryHandle kept = holder.GetHandle();
    EXPECT_EQ(holder.Resize(50, 25, FALSE), VE_SUCCESS);
    EXPECT_EQ(holder.GetHandle(), kept);

    // A block that is no DIB cannot be scaled; it stays.
    CDibHandle broken;
    // 20 bytes cannot even hold the 40-byte BITMAPINFOHEADER.
    MemoryHandle junk = PlainBlock(20);
    broken.Take(&junk);
    MemoryHandle junkHandle = broken.GetHandle();
    EXPECT_EQ(broken.Resize(4, 4, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(broken.GetHandle(), junkHandle);
}

// RowAt and NextRow over DIBs whose colour tables are read by the reading rule: biClrUsed
// entries, or 2^bits when it is 0 and the depth is at most 8.
struct RowCase
{
    const char* name;
    uint16_t bits;
    int32_t width;
    int32_t height;
    int64_t clrUsed;
    // The colour table's size at 4 bytes an entry: 16 entries take 64 bytes, and a full 8-bit
    // table takes 256 * 4 = 1024.
    uint64_t tableBytes;
    // Bytes per row, rounded up to a multiple of 4. A width of 5 at 24 bits needs 15 bytes and
    // takes 16; 33 pixels at 1 bit need 5 bytes and take 8.
    uint64_t stride;
};

class ModelLockGuardRows : public ModelTest, public testing::WithParamInterface<RowCase>
{
};

TEST_P(ModelLockGuardRows, RowsAreFoundFromTheTopBehindTheColourTable)
{
    const RowCase& c = GetParam();
    DibSpec spec{.width = c.width, .height = c.height, .bits = c.bits, .clrUsed = c.clrUsed};
    CDibHandle holder;
    MemoryHandle variable = MakeDib(spec);
    ASSERT_NE(variable, nullptr);
    holder.Take(&variable);
    CDibLockGuard guard(&holder);
    BYTE* dib = guard.GetDib();
    ASSERT_NE(dib, nullptr);
    // Pixel data starts behind the 40-byte header and the table. A 24-bit DIB may carry a table
    // too, and leaving it out would shift every row.
    BYTE* rows = dib + 40 + c.tableBytes;

    // The DIB is stored bottom-up, so row 0, the top one, lies last in memory. With height 10 and
    // stride 8 it starts 72 bytes into the pixel data.
    EXPECT_EQ(guard.RowAt(0), rows + (c.height - 1) * c.stride);
    for (int y = 1; y < c.height; ++y)
        EXPECT_EQ(guard.NextRow(), rows + (c.height - 1 - y) * c.stride) << "row " << y;
    EXPECT_EQ(guard.NextRow(), nullptr) << "past the last row";
    EXPECT_EQ(guard.RowAt(c.height - 1), rows);
    EXPECT_EQ(guard.RowAt(-1), nullptr);
    EXPECT_EQ(guard.RowAt(c.height), nullptr);
    // NextRow continues from the row RowAt answered last.
    if (c.height > 3) {
        // RowAt sets the position anew, whatever the calls before it answered. After row 1 comes
        // row 2, which for height 10 lies at 7 strides.
        guard.RowAt(1);
        EXPECT_EQ(guard.NextRow(), rows + (c.height - 3) * c.stride);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelLockGuardRows,
                         testing::Values(RowCase{"Bits8Height10FullTable", 8, 7, 10, 0, 1024, 8},
                                         RowCase{"Bits8With16Colours", 8, 7, 10, 16, 64, 8},
                                         RowCase{"Bits24NoTable", 24, 5, 10, 0, 0, 16},
                                         RowCase{"Bits24WithATable", 24, 5, 4, 2, 8, 16},
                                         RowCase{"Bits1FullTable", 1, 33, 6, 0, 8, 8},
                                         RowCase{"Bits4FullTable", 4, 9, 5, 0, 64, 8},
                                         RowCase{"OneRow", 8, 4, 1, 0, 1024, 4}),
                         [](const testing::TestParamInfo<RowCase>& info) {
                             // GoogleTest makes this part of the test's name, so a case name must
                             // be unique and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(ModelHolder, NextRowWithoutRowAtStartsAtTheTop)
{
    CDibHandle holder;
    MemoryHandle variable = MakeDib({.width = 4, .height = 3, .bits = 8});
    holder.Take(&variable);
    CDibLockGuard guard(&holder);
    BYTE* top = guard.NextRow();
    // 40 bytes of header, 256 table entries of 4 bytes, then the two lower rows of 4 bytes each.
    EXPECT_EQ(top, guard.GetDib() + 40 + 1024 + 2 * 4);
}

TEST_F(ModelHolder, GuardsOnOneHolderShareOneLibraryLock)
{
    CDibHandle holder;
    MemoryHandle variable = MakeDib({.width = 4, .height = 3, .bits = 24});
    MemoryHandle block = variable;
    holder.Take(&variable);
    LibraryTrace trace;
    {
        CDibLockGuard outer(&holder);
        {
            CDibLockGuard inner(&holder);
            // The inner guard gets the same address, and its end only lowers the count from 2 to
            // 1. The outer guard's pointer stays valid because the library unlock waits for the
            // outer guard.
            EXPECT_EQ(inner.GetDib(), outer.GetDib());
            EXPECT_EQ(holder.GetLockCount(), 2);
        }
        EXPECT_EQ(LibraryTrace::Unlocks(block), 0);
    }
    EXPECT_EQ(LibraryTrace::Locks(block), 1);
    EXPECT_EQ(LibraryTrace::Unlocks(block), 1);
    EXPECT_EQ(holder.GetLockCount(), 0);
}

TEST_F(ModelHolder, RowsOutsideTheBlockAreNeverAddressed)
{
    // A header that promises more rows, or a larger table, than the block holds.
    struct Broken
    {
        const char* name;
        int64_t clrUsed;
        unsigned long cut;
    };
    // In the first case the block loses its last 4 bytes, which belong to the top row because rows
    // run bottom-up. In the second, 100000 entries would take 400000 bytes and put the pixels far
    // beyond the block's end.
    for (const Broken& b : {Broken{"short rows", 0, 4}, Broken{"huge table", 100000, 0}}) {
        SCOPED_TRACE(b.name);
        auto bytes = test_dibs::DibBytes({.width = 8, .height = 8, .bits = 8, .clrUsed = 0});
        BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
        header.biClrUsed = static_cast<DWORD>(b.clrUsed);
        // The bytes are built with a valid header first and only then patched, so the block keeps
        // its real size while biClrUsed claims something else.
        std::memcpy(bytes.data(), &header, sizeof header);
        bytes.resize(bytes.size() - b.cut);
        CDibHandle holder;
        MemoryHandle variable = test_dibs::BlockOf(bytes);
        holder.Take(&variable);
        CDibLockGuard guard(&holder);
        // The block itself still locks and has an address; just the row lookups, which depend on
        // the header's claims, answer null.
        EXPECT_NE(guard.GetDib(), nullptr);
        EXPECT_EQ(guard.RowAt(0), nullptr);
        EXPECT_EQ(guard.NextRow(), nullptr);
    }
}

TEST_F(ModelHolder, AGuardOnAnEmptyHolderAddressesNothing)
{
    CMaskHandle holder;
    {
        CDibLockGuard guard(&holder);
        EXPECT_EQ(guard.GetDib(), nullptr);
        EXPECT_EQ(guard.RowAt(0), nullptr);
        // The guard counts its lock on an empty holder as well, so its destructor can always give
        // one back.
        EXPECT_EQ(holder.GetLockCount(), 1);
    }
    EXPECT_EQ(holder.GetLockCount(), 0);
    // A guard also accepts no holder at all and then answers null for the block and its rows.
    CDibLockGuard none(nullptr);
    EXPECT_EQ(none.GetDib(), nullptr);
    EXPECT_EQ(none.NextRow(), nullptr);
}

} // namespace
