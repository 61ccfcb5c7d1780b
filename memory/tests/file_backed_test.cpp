// The threshold rule and blocks that live in temporary files.
#include "palisk_fixture.h"

#include <winbase.h>

#include <cstring>

using namespace palisk_test;

namespace {

// Only global-backed blocks have a platform global block.
bool IsGlobalBacked(MemoryHandle handle)
{
    return PLK_GetGlobal(handle, __FILE__, __LINE__) != nullptr;
}

struct ThresholdCase {
    unsigned long threshold;
    unsigned long size;
    unsigned flags;
    bool globalBacked;
};

class PaliskThreshold : public PaliskTest, public testing::WithParamInterface<ThresholdCase> {};

class PaliskThresholdSetting : public PaliskTest {};

class PaliskFileBacked : public PaliskTest {
protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        Restart(1000);
    }
};

}  // namespace

TEST_P(PaliskThreshold, SizeAboveTheThresholdGoesToAFileUnlessShared)
{
    const ThresholdCase& c = GetParam();
    Restart(c.threshold);
    MemoryHandle handle = Alloc(c.flags, c.size);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(IsGlobalBacked(handle), c.globalBacked);
    EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), c.size);
    EXPECT_EQ(PLK_GlobalFlags(handle, __FILE__, __LINE__), c.flags);
    auto* bytes = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 0x5A;
    bytes[c.size - 1] = 0xA5;
    Unlock(handle);
    EXPECT_EQ(Free(handle), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, PaliskThreshold,
    testing::Values(ThresholdCase{1000, 1000, 0x42, true}, ThresholdCase{1000, 1001, 0x42, false},
                    ThresholdCase{1000, 1001, 0x2042, true}, ThresholdCase{1000, 1001, 0x2002, true},
                    ThresholdCase{1, 2, 0x02, false}, ThresholdCase{0, 1, 0x42, true},
                    ThresholdCase{0, 16ul << 20, 0x02, true},
                    ThresholdCase{0x100000000ul, 16ul << 20, 0x02, true}));

TEST_F(PaliskThresholdSetting, ZeroMeansNeverAndIsAnsweredAsTheLargestSize)
{
    struct {
        unsigned long given;
        unsigned long answered;
    } cases[] = {{0, 0xFFFFFFFFul}, {1000, 1000}, {0x100000000ul, 0xFFFFFFFFul}};
    for (const auto& c : cases) {
        Restart(c.given);
        unsigned long threshold = 0;
        EXPECT_EQ(PLK_GetStatistics(nullptr, nullptr, nullptr, nullptr, &threshold), 0);
        EXPECT_EQ(threshold, c.answered) << c.given;
    }
}

TEST_F(PaliskFileBacked, LocksOfOnePeriodShareOneZeroFilledView)
{
    MemoryHandle handle = Alloc(0x42, 5000);
    ASSERT_NE(handle, nullptr);
    auto* first = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(first[i], 0) << i;
    EXPECT_EQ(Lock(handle), first);
    EXPECT_TRUE(Unlock(handle));
    // Still mapped: the period goes on, and the same view is answered.
    first[4999] = 0x77;
    EXPECT_EQ(Lock(handle), first);
    EXPECT_TRUE(Unlock(handle));
    EXPECT_TRUE(Unlock(handle)) << "the last unlock of a file-backed block answers true";
    ClearRecords();
    EXPECT_FALSE(Unlock(handle));
    EXPECT_EQ(Problems().size(), 1u);

    // The bytes outlive the view.
    auto* again = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[4999], 0x77);
    Unlock(handle);
    EXPECT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Free(handle), nullptr);
}

TEST_F(PaliskFileBacked, PointersIntoItCannotBeMappedBack)
{
    MemoryHandle handle = Alloc(0x42, 2000);
    void* pointer = Lock(handle);
    ASSERT_NE(pointer, nullptr);
    ClearRecords();
    EXPECT_EQ(PLK_GlobalHandle(pointer, "mapper.cpp", 31), nullptr);
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Problems()[0].file, "mapper.cpp");
    EXPECT_EQ(Problems()[0].line, 31);
    Unlock(handle);
    Free(handle);
}

TEST_F(PaliskFileBacked, GlobalOnlyOperationsRefuseIt)
{
    MemoryHandle handle = Alloc(0x142, 2000);
    ClearRecords();
    EXPECT_EQ(PLK_GetGlobal(handle, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(PLK_DetachGlobal(handle, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(PLK_GlobalReAlloc(handle, 3000, 0x42, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(PLK_GlobalDiscard(handle, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(Problems().size(), 4u);
    EXPECT_EQ(Breaks(), 4);
    EXPECT_TRUE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), 2000u);
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_EQ(Free(handle), nullptr);
}

TEST_F(PaliskFileBacked, FreeOfABlockLockedThreeTimesUnlocksAndFreesIt)
{
    MemoryHandle handle = Alloc(0x42, 3000);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Lock(handle), nullptr);
    ClearRecords();
    EXPECT_EQ(Free(handle), nullptr);
    ASSERT_EQ(Problems().size(), 1u) << "one warning naming the locks";
    EXPECT_EQ(Breaks(), 0);
    EXPECT_FALSE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_EQ(LiveBytes(), 0u);
}
