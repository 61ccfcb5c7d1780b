// The threshold rule and blocks that live in temporary files.
#include "palisk_fixture.h"

#include <winbase.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

using namespace palisk_test;

namespace {

// Only global-backed blocks have a platform global block.
bool IsGlobalBacked(MemoryHandle handle)
{
    // Tests tell the two kinds of block apart by this answer alone. A file-backed handle gets null
    // here and also adds a problem and a break, so tests that count those clear the records first
    // or avoid this helper.
    return PLK_GetGlobal(handle, __FILE__, __LINE__) != nullptr;
}

struct ThresholdCase
{
    // Handed to Restart. A size strictly above it goes to a file, and 0 turns file backing off.
    unsigned long threshold;
    unsigned long size;
    unsigned flags;
    // The expected answer of IsGlobalBacked, not an input.
    bool globalBacked;
};

class PaliskThreshold : public PaliskTest, public testing::WithParamInterface<ThresholdCase>
{
};

class PaliskThresholdSetting : public PaliskTest
{
};

namespace fs = std::filesystem;

// Points the temporary folder at an empty folder of the test's own, so that the block files
// can be watched.
class PaliskFileBacked : public PaliskTest
{
  protected:
    // The folder has to be in place before the base set-up and the restart. Restart(1000) then
    // makes every unshared block of 1001 bytes or more a file, which is why the tests below use
    // sizes such as 2000 and 5000.
    void SetUp() override
    {
        // The text is copied because the setenv below may invalidate the pointer getenv answered.
        // The optional keeps an unset variable apart from one set to an empty string, so that
        // TearDown can restore either.
        if (const char* previous = std::getenv("TMPDIR"))
            m_previousFolder = previous;
        m_folder = fs::path(std::getenv("KINEMO_HOME")) / "palisk-temp";
        // Files left by an interrupted run would spoil the counts taken through Files(), so the
        // folder is emptied before it is made.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        UseTemporaryFolder(m_folder.string());
        PaliskTest::SetUp();
        Restart(1000);
    }

    void TearDown() override
    {
        // The base goes first, while TMPDIR still names the folder and the folder still exists.
        // The folder itself is removed last.
        PaliskTest::TearDown();
        if (m_previousFolder)
            setenv("TMPDIR", m_previousFolder->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(m_folder);
    }

    static void UseTemporaryFolder(const std::string& folder)
    {
        setenv("TMPDIR", folder.c_str(), 1);
    }

    // A directory iterator promises no order, so callers compare counts, sums or properties that
    // hold for each file, never files[0] against a particular block.
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder))
            files.push_back(entry.path());
        return files;
    }

    fs::path m_folder;
    std::optional<std::string> m_previousFolder;
};

} // namespace

TEST_P(PaliskThreshold, SizeAboveTheThresholdGoesToAFileUnlessShared)
{
    const ThresholdCase& c = GetParam();
    Restart(c.threshold);
    MemoryHandle handle = Alloc(c.flags, c.size);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(IsGlobalBacked(handle), c.globalBacked);
    // The size answered is the size asked for, even for 1001 bytes, with no rounding up to a page
    // or an allocation unit.
    EXPECT_EQ(PLK_GlobalSize(handle, __FILE__, __LINE__), c.size);
    EXPECT_EQ(PLK_GlobalFlags(handle, __FILE__, __LINE__), c.flags);
    auto* bytes = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(bytes, nullptr);
    // Writing the first and the last byte shows that the locked memory covers the whole block.
    // With a size of 1 both writes reach the same byte.
    bytes[0] = 0x5A;
    bytes[c.size - 1] = 0xA5;
    Unlock(handle);
    EXPECT_EQ(Free(handle), nullptr);
}

// With a threshold of 1000, 1000 bytes stay global and 1001 go to a file, unless flag 0x2000 is
// set, which keeps them global with or without 0x40. A threshold of 0 leaves even 16 MB global,
// and so does 0x100000000, which does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Rule, PaliskThreshold,
    testing::Values(ThresholdCase{1000, 1000, 0x42, true}, ThresholdCase{1000, 1001, 0x42, false},
                    ThresholdCase{1000, 1001, 0x2042, true},
                    ThresholdCase{1000, 1001, 0x2002, true}, ThresholdCase{1, 2, 0x02, false},
                    ThresholdCase{0, 1, 0x42, true}, ThresholdCase{0, 16ul << 20, 0x02, true},
                    ThresholdCase{0x100000000ul, 16ul << 20, 0x02, true}));

TEST_F(PaliskThresholdSetting, ZeroMeansNeverAndIsAnsweredAsTheLargestSize)
{
    // Both 0 and a value past 32 bits are answered as 0xFFFFFFFF. A plain cut to 32 bits would
    // turn 0x100000000 into 0, so the two inputs have to end at the same answer.
    struct
    {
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
    // 5000 is above the fixture's threshold of 1000, so this block lives in a file.
    MemoryHandle handle = Alloc(0x42, 5000);
    ASSERT_NE(handle, nullptr);
    auto* first = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(first[i], 0) << i;
    // The lock count is now 2, and the second lock must not map the file at another address.
    EXPECT_EQ(Lock(handle), first);
    EXPECT_TRUE(Unlock(handle));
    // Still mapped: the period goes on, and the same view is answered.
    first[4999] = 0x77;
    EXPECT_EQ(Lock(handle), first);
    EXPECT_TRUE(Unlock(handle));
    // The count went 2, 1, 2, 1 and reaches 0 here. The platform's GlobalUnlock answers false at
    // that point, so callers cannot read the result of this library's unlock the same way for
    // file-backed blocks.
    EXPECT_TRUE(Unlock(handle)) << "the last unlock of a file-backed block answers true";
    ClearRecords();
    // With no lock left, one more unlock is refused and reported once. That single report is the
    // one still counted at the end of the test.
    EXPECT_FALSE(Unlock(handle));
    EXPECT_EQ(Problems().size(), 1u);

    // The bytes outlive the view.
    auto* again = static_cast<unsigned char*>(Lock(handle));
    ASSERT_NE(again, nullptr);
    // The value was written before the view was dropped, so a new lock period must read it back
    // from the file.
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
    // The address is valid and locked, yet it gives no handle. The refusal is reported under the
    // unit and line passed in, here mapper.cpp and 31.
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
    // Four refused calls give four problems and four breaks, one of each per call.
    EXPECT_EQ(Problems().size(), 4u);
    EXPECT_EQ(Breaks(), 4);
    EXPECT_TRUE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    // The refused re-allocation to 3000 bytes must leave the size at 2000, and the refused detach
    // must leave the block in the table.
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
    // Null means that the free succeeded. The three open locks cost one warning in total, not one
    // each, and no break.
    EXPECT_EQ(Free(handle), nullptr);
    ASSERT_EQ(Problems().size(), 1u) << "one warning naming the locks";
    EXPECT_EQ(Breaks(), 0);
    EXPECT_FALSE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_EQ(LiveBytes(), 0u);
}

TEST_F(PaliskFileBacked, EachBlockHasItsOwnPrivateTemporaryFileUntilFreed)
{
    // The flags differ on purpose: a zeroed and an unzeroed block each get a file.
    MemoryHandle a = Alloc(0x42, 5000);
    MemoryHandle b = Alloc(0x02, 7000);
    std::vector<fs::path> files = Files();
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files) {
        // A result of 0 from rfind with position 0 means that the name starts with the prefix.
        EXPECT_EQ(file.filename().string().rfind("PLK", 0), 0u) << file;
        // The mask keeps just the permission bits, and what remains must be read and write for the
        // owner and nothing for group or others.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << file;
    }
    // The sum is compared because the order of the two files is unknown: 5000 + 7000 = 12000, so
    // the files are exactly as long as their blocks.
    uintmax_t sizes = fs::file_size(files[0]) + fs::file_size(files[1]);
    EXPECT_EQ(sizes, 12000u);
    Alloc(0x42, 1000);
    EXPECT_EQ(Files().size(), 2u) << "a block at the threshold stays in global memory";
    // The file goes with the free itself, not at shutdown, and the other block's file stays.
    Free(a);
    EXPECT_EQ(Files().size(), 1u);
    Free(b);
    EXPECT_TRUE(Files().empty());
}

TEST_F(PaliskFileBacked, AFailedFileAllocationLeavesNothingBehind)
{
    // A small global block gives a baseline of one live block and 10 bytes, and takes index 1.
    Alloc(0x42, 10);
    // Neither folder exists, so no file can be created in them. The second also makes the path
    // longer than 250 characters.
    const std::string folders[] = {(m_folder / "missing").string(),
                                   (m_folder / std::string(250, 'd')).string()};
    for (const std::string& folder : folders) {
        // The library is already running, so this takes effect only because the temporary folder
        // is looked up at each allocation.
        UseTemporaryFolder(folder);
        ClearRecords();
        EXPECT_EQ(PLK_GlobalAlloc(0x42, 5000, "big.cpp", 8), nullptr);
        ASSERT_EQ(Problems().size(), 1u);
        EXPECT_EQ(Problems()[0].file, "big.cpp");
        EXPECT_EQ(Breaks(), 1);
        // The counters must stand exactly at the baseline after each failure, or the statistics
        // would drift.
        EXPECT_EQ(LiveCount(), 1);
        EXPECT_EQ(LiveBytes(), 10u);
    }
    UseTemporaryFolder(m_folder.string());
    // Index 1 belongs to the small block. Had either failed allocation held on to its entry, the
    // next index would be 3 or 4.
    EXPECT_EQ(Index(Alloc(0x42, 5000)), 2u) << "the entry was not kept";
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(PaliskFileBacked, LeakReportRemovesTheFiles)
{
    // This block stays locked, so the report has to deal with an open view as well as with the
    // file.
    Lock(Alloc(0x42, 5000));
    Alloc(0x42, 6000);
    EXPECT_EQ(Files().size(), 2u);
    PLK_ReportLeaks();
    EXPECT_TRUE(Files().empty());
    // The leak report shut the library down. It is started again with the fixture's threshold, so
    // that the teardown finds it running.
    ASSERT_TRUE(PLK_Initialize(0, 1, 1000));
}
