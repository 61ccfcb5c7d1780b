// Named entry tables: empty and deep copies, and each block freed exactly once.

#include "model_fixture.h"

#include <model/named_entries.h>

#include <memory>

namespace {

using model_test::BlockBytes;
using model_test::LiveBlocks;
using model_test::PlainBlock;

// Tests that tables of named entries own the entries and blocks given to them, copy them deeply
// and free them once. Entries made with new go in through AppendFirst or AppendSecond and are not
// deleted here, so the tables have to release them. Live block counts taken around a scope show
// leaks, and the base fixture repeats that check for the whole test.
class ModelNamedEntries : public model_test::ModelTest
{
  protected:
    // Byte i is i * 7 + salt, cut to 8 bits, so salt 1 gives 1, 8, 15 and another salt gives other
    // contents. The block is returned unlocked and belongs to the caller.
    static MemoryHandle Filled(unsigned long size, BYTE salt)
    {
        MemoryHandle block = PlainBlock(size);
        auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(block, "test", __LINE__));
        for (unsigned long i = 0; i < size; ++i)
            bytes[i] = static_cast<BYTE>(i * 7 + salt);
        PLK_GlobalUnlock(block, "test", __LINE__);
        return block;
    }
};

TEST_F(ModelNamedEntries, NewTablesAreEmptyAndCopyEmpty)
{
    CNamedEntryTables tables, copy;
    EXPECT_EQ(tables.GetFirstList().GetCount(), 0);
    EXPECT_EQ(tables.GetSecondList().GetCount(), 0);
    EXPECT_EQ(tables.GetFirstList().GetCapacity(), 256);
    EXPECT_EQ(tables.GetFirstList().GetLimit(), 2147483647);
    EXPECT_EQ(tables.GetFirstList().GetCurrent(), -1);
    EXPECT_EQ(tables.GetName(), CString(kNamedEntryTablesName));
    EXPECT_EQ(tables.GetFlag(), 0);
    copy.CopyFrom(tables);
    EXPECT_EQ(copy.GetFirstList().GetCount(), 0);
    EXPECT_EQ(copy.GetSecondList().GetCount(), 0);
}

TEST_F(ModelNamedEntries, EntryWithoutBlocksCopiesNameAndFlagWithValueZero)
{
    CNamedEntryTables tables, copy;
    // The 77 is there to be lost: the copy works its value out anew, and without a first block
    // that gives 0.
    auto* entry = new CNamedEntry("thumb", nullptr, nullptr, 77);
    entry->SetFlag(5);
    ASSERT_TRUE(tables.AppendSecond(entry));
    copy.CopyFrom(tables);
    ASSERT_EQ(copy.GetSecondList().GetCount(), 1);
    const CNamedEntry* copied = copy.GetSecondList().GetAt(0);
    EXPECT_EQ(copied->GetName(), CString("thumb"));
    EXPECT_EQ(copied->GetFlag(), 5);
    EXPECT_EQ(copied->GetValue(), 0);
    EXPECT_EQ(copied->GetFirstHandle(), nullptr);
    EXPECT_EQ(copied->GetSecondHandle(), nullptr);
    EXPECT_EQ(copy.GetFirstList().GetCount(), 0);
}

TEST_F(ModelNamedEntries, CopyDuplicatesTheBlocksAndRecomputesTheValue)
{
    CNamedEntryTables tables;
    MemoryHandle first = Filled(40, 1), second = Filled(9, 2);
    ASSERT_TRUE(tables.AppendFirst(new CNamedEntry("a", first, second, NamedEntryValueOf(first))));
    EXPECT_EQ(CNamedEntry("b", nullptr, nullptr, 0).GetFlag(), 1) << "flag 1 when created";
    int before = LiveBlocks();
    {
        CNamedEntryTables copy;
        copy.CopyFrom(tables);
        // One entry with two blocks was copied, hence two more.
        EXPECT_EQ(LiveBlocks(), before + 2);
        const CNamedEntry* copied = copy.GetFirstList().GetAt(0);
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied->GetFirstHandle(), first);
        EXPECT_NE(copied->GetSecondHandle(), second);
        EXPECT_EQ(BlockBytes(copied->GetFirstHandle()), BlockBytes(first));
        EXPECT_EQ(BlockBytes(copied->GetSecondHandle()), BlockBytes(second));
        EXPECT_EQ(copied->GetValue(), NamedEntryValueOf(first));
        // Shows that the value comes from the first block, not the second.
        EXPECT_NE(copied->GetValue(), NamedEntryValueOf(second));
        // A second copy replaces what the first one made.
        copy.CopyFrom(tables);
        EXPECT_EQ(copy.GetFirstList().GetCount(), 1);
        // Two more, not four: the blocks of the first copy were freed when replaced.
        EXPECT_EQ(LiveBlocks(), before + 2);
    }
    EXPECT_EQ(LiveBlocks(), before) << "the copy's blocks freed once";
}

TEST_F(ModelNamedEntries, DestroyingFreesEveryBlockOnce)
{
    int before = LiveBlocks();
    {
        // Declared before the tables, so it is destroyed after them and still records their
        // releases. The record itself is static and can be read once the trace is gone.
        model_test::LibraryTrace trace;
        CNamedEntryTables tables;
        // 300 entries pass the starting capacity of 256, which forces one growth to 512. At two
        // blocks an entry they hold 600.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(tables.AppendFirst(new CNamedEntry("e", Filled(4, 1), Filled(4, 2), i)));
        EXPECT_EQ(tables.GetFirstList().GetCount(), 300);
        EXPECT_EQ(tables.GetFirstList().GetCapacity(), 512) << "grown by 256";
        EXPECT_EQ(LiveBlocks(), before + 600);
    }
    EXPECT_EQ(LiveBlocks(), before);
    EXPECT_TRUE(model_test::LibraryTrace::Problems().empty()) << "no block freed twice";
}

} // namespace
