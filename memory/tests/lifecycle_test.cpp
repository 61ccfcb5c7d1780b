// Initialisation, trace controls, statistics, the version check and the leak report.
#include "palisk_fixture.h"

#include <kinemo_debug.h>
#include <winbase.h>

#include <functional>

using namespace palisk_test;

namespace {

class PaliskLifecycle : public PaliskTest
{
};

} // namespace

TEST_F(PaliskLifecycle, SecondInitialisationIsRefusedButTakesTheTraceSettings)
{
    MemoryHandle handle = Alloc(0x42, 10);
    // The call answers false, yet level 2 and mode 0 are taken over. Only the threshold of 500 is
    // ignored.
    EXPECT_FALSE(PLK_Initialize(2, 0, 500));
    // The starting values of -1 would show up if the call left an output unwritten.
    int level = -1;
    char mode = -1;
    PLK_GetTrace(&level, &mode);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(mode, 0);
    unsigned long threshold = 0;
    PLK_GetStatistics(nullptr, nullptr, nullptr, nullptr, &threshold);
    EXPECT_EQ(threshold, 0xFFFFFFFFul) << "the table and its threshold stay as they were";
    EXPECT_TRUE(PLK_VerifyPLKHandle(handle, __FILE__, __LINE__));
}

TEST_F(PaliskLifecycle, SetTraceStoresWhatItIsGiven)
{
    // 7 and 9 check that values beyond the usual ones are stored as given, neither clamped nor
    // refused.
    for (int level : {0, 1, 2, 7}) {
        for (unsigned char mode : {0, 1, 9}) {
            PLK_SetTrace(level, mode);
            int readLevel = -1;
            char readMode = -1;
            PLK_GetTrace(&readLevel, &readMode);
            EXPECT_EQ(readLevel, level);
            EXPECT_EQ(readMode, static_cast<char>(mode));
        }
    }
    // Null outputs are skipped.
    PLK_GetTrace(nullptr, nullptr);
}

TEST_F(PaliskLifecycle, StatisticsFollowAllocationAndFree)
{
    EXPECT_EQ(PLK_GetStatistics(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    MemoryHandle a = Alloc(0x42, 1000);
    MemoryHandle b = Alloc(0x42, 3000);
    Free(a);
    MemoryHandle c = Alloc(0x02, 500);
    unsigned long peakBytes = 0, liveBytes = 0, threshold = 0;
    int peakCount = 0, liveCount = 0;
    EXPECT_EQ(PLK_GetStatistics(&peakBytes, &liveBytes, &peakCount, &liveCount, &threshold), 0);
    // The peak is 1000 + 3000. After the first free 3000 bytes remain, and 500 more make 3500
    // live, so the later allocation does not move the peak.
    EXPECT_EQ(peakBytes, 4000u);
    EXPECT_EQ(liveBytes, 3500u);
    // The count went 1, 2, 1, 2: three allocations, but never more than two blocks at once.
    EXPECT_EQ(peakCount, 2);
    EXPECT_EQ(liveCount, 2);
    Free(b);
    Free(c);
    EXPECT_EQ(LiveBytes(), 0u);
    EXPECT_EQ(LiveCount(), 0);
}

TEST_F(PaliskLifecycle, VersionCheck)
{
    // The cases fit one rule: major and minor must be 3 and 0. Strict checking also wants build 0
    // and a revision of at most 1, while the loose check takes 3.0.5.7.
    struct
    {
        unsigned long major, minor, build, revision;
        bool strict;
        bool accepted;
    } cases[] = {
        {3, 0, 5, 7, false, true},  {3, 0, 0, 2, true, false},  {3, 1, 0, 0, false, false},
        {3, 0, 0, 1, true, true},   {3, 0, 0, 0, true, true},   {3, 0, 1, 0, true, false},
        {2, 0, 0, 0, false, false}, {9, 0, 0, 0, false, false}, {4, 0, 0, 0, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLK_CheckVersion(c.major, c.minor, c.build, c.revision, c.strict), c.accepted)
            << c.major << "." << c.minor << "." << c.build << "." << c.revision << " " << c.strict;
}

TEST_F(PaliskLifecycle, LeakReportFreesEveryBlockAndShutsTheLibraryDown)
{
    MemoryHandle a = Alloc(0x42, 100);
    MemoryHandle b = Alloc(0x42, 200);
    MemoryHandle c = Alloc(0x42, 300);
    // The platform handles are fetched now, because PLK_GetGlobal refuses once the library is shut
    // down.
    HGLOBAL globals[] = {PLK_GetGlobal(a, __FILE__, __LINE__), PLK_GetGlobal(b, __FILE__, __LINE__),
                         PLK_GetGlobal(c, __FILE__, __LINE__)};
    // Two locks on one block make the report undo more than one before its free.
    Lock(b);
    Lock(b);
    ClearRecords();
    PLK_ReportLeaks();
    EXPECT_TRUE(Problems().empty()) << "locks are undone before each free, so nothing complains";
    // The platform no longer knows the handles, which shows that the memory was freed and not just
    // dropped from the table.
    for (HGLOBAL global : globals)
        EXPECT_EQ(GlobalFlags(global), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_EQ(LiveBytes(), 0u);
    // 0 means that there is no table. A running library with no blocks has a capacity of 99.
    EXPECT_EQ(Capacity(), 0u);

    ClearRecords();
    EXPECT_EQ(Alloc(0x42, 10), nullptr);
    EXPECT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Breaks(), 1);

    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
    // Numbering starts again at 1 after a new start, whatever was in the table before.
    EXPECT_EQ(Index(Alloc(0x42, 10)), 1u);
    int peakCount = -1;
    PLK_GetStatistics(nullptr, nullptr, &peakCount, nullptr, nullptr);
    EXPECT_EQ(peakCount, 1) << "a new start counts afresh";
}

TEST_F(PaliskLifecycle, LeakReportShrinksAGrownTableAsItFrees)
{
    std::vector<MemoryHandle> handles;
    for (int i = 0; i < 450; ++i)
        handles.push_back(Alloc(0x02, 16));
    // 450 blocks need five chunks, 5 * 100 - 1 = 499, so the report frees its way down through
    // several shrinks.
    ASSERT_EQ(Capacity(), 499u);
    PLK_ReportLeaks();
    EXPECT_EQ(LiveCount(), 0);
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
    EXPECT_EQ(Capacity(), 99u);
}

TEST_F(PaliskLifecycle, EveryEntryPointRefusesWhileUninitialised)
{
    // The handle and the global block are both real, so each refusal below comes from the
    // library's state and not from a bad argument.
    MemoryHandle handle = Alloc(0x42, 16);
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 16);
    PLK_ReportLeaks();
    const std::pair<const char*, std::function<bool()>> refusals[] = {
        {"alloc", [] { return PLK_GlobalAlloc(0x42, 8, "u.cpp", 1) == nullptr; }},
        {"lock", [&] { return PLK_GlobalLock(handle, "u.cpp", 1) == nullptr; }},
        {"unlock", [&] { return !PLK_GlobalUnlock(handle, "u.cpp", 1); }},
        {"free", [&] { return PLK_GlobalFree(handle, "u.cpp", 1) == nullptr; }},
        {"size", [&] { return PLK_GlobalSize(handle, "u.cpp", 1) == 0; }},
        {"flags", [&] { return PLK_GlobalFlags(handle, "u.cpp", 1) == 0; }},
        {"re-alloc", [&] { return PLK_GlobalReAlloc(handle, 8, 0x42, "u.cpp", 1) == nullptr; }},
        {"handle", [&] { return PLK_GlobalHandle(&global, "u.cpp", 1) == nullptr; }},
        {"verify", [&] { return !PLK_VerifyPLKHandle(handle, "u.cpp", 1); }},
        {"get global", [&] { return PLK_GetGlobal(handle, "u.cpp", 1) == nullptr; }},
        {"detach", [&] { return PLK_DetachGlobal(handle, "u.cpp", 1) == nullptr; }},
        {"adopt", [&] { return PLK_AdoptGlobal(global, true, "u.cpp", 1) == nullptr; }},
        {"copy to", [&] { return PLK_CopyToGlobal(handle, "u.cpp", 1) == nullptr; }},
        {"copy from", [&] { return PLK_CopyFromGlobal(global, true, "u.cpp", 1) == nullptr; }},
        {"discard", [&] { return PLK_GlobalDiscard(handle, "u.cpp", 1) == nullptr; }},
    };
    // Each call must add one problem under the caller's unit and one break. Free answers null
    // here, although it hands back an unused handle while the library runs, so null alone does not
    // prove a free.
    for (const auto& [name, refused] : refusals) {
        ClearRecords();
        EXPECT_TRUE(refused()) << name;
        ASSERT_EQ(Problems().size(), 1u) << name;
        EXPECT_EQ(Problems()[0].file, "u.cpp") << name;
        EXPECT_EQ(Breaks(), 1) << name;
    }
    EXPECT_TRUE(PLK_VerifyGlobal(global)) << "needs no initialisation";
    // The refused adoption did not take the global block over, so the test still owns it and frees
    // it once.
    GlobalFree(global);
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
}

TEST_F(PaliskLifecycle, LeakReportWritesHeadingBlockLinesPeakAndClosing)
{
    // Each block gets its own unit, line and size, so that a line of the report can be matched to
    // its block.
    PLK_GlobalAlloc(0x42, 100, "frames.cpp", 11);
    MemoryHandle b = PLK_GlobalAlloc(0x42, 2048, "masks.cpp", 22);
    PLK_GlobalAlloc(0x42, 300, "layers.cpp", 33);
    Lock(b);
    Lock(b);
    kinemo::DebugOutputCapture output;
    PLK_ReportLeaks();
    std::vector<std::string> lines = output.Messages();
    // One heading, three block lines, the peak and the closing make six.
    ASSERT_EQ(lines.size(), 6u) << output.Text();
    const char* origins[][3] = {
        {"frames.cpp", "11", "100"}, {"masks.cpp", "22", "2048"}, {"layers.cpp", "33", "300"}};
    // The block lines follow the order of the table, after the heading at 0.
    for (int block = 0; block < 3; ++block) {
        for (const char* part : origins[block])
            EXPECT_NE(lines[1 + block].find(part), std::string::npos) << lines[1 + block];
    }
    EXPECT_NE(lines[2].find("lock count 2"), std::string::npos) << lines[2];
    // 2448 bytes at the peak, 2 KB, in 3 blocks.
    for (const char* part : {"2448", "2 KB", "3 blocks"})
        EXPECT_NE(lines[4].find(part), std::string::npos) << lines[4];
    EXPECT_TRUE(Reports().empty()) << "the leak report writes to the debugger output only";
}

TEST_F(PaliskLifecycle, LeakReportOfAnUninitialisedLibraryWritesTwoLines)
{
    // The first report shuts the library down before the capture starts, so only the second one is
    // counted.
    PLK_ReportLeaks();
    kinemo::DebugOutputCapture output;
    PLK_ReportLeaks();
    EXPECT_EQ(output.Messages().size(), 2u) << output.Text();
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
}

TEST_F(PaliskLifecycle, LifecycleLinesGoToTheDebuggerOutput)
{
    // Each case needs a library that is down, or its first PLK_Initialize would be a refusal.
    PLK_ReportLeaks();
    struct
    {
        int level;
        size_t lines;
    } cases[] = {{0, 1}, {1, 2}, {2, 2}};
    // A start writes one line at level 0 and two at levels 1 and 2. A refused start writes one
    // line at each of these levels.
    for (const auto& c : cases) {
        kinemo::DebugOutputCapture output;
        ASSERT_TRUE(PLK_Initialize(c.level, 1, 0));
        EXPECT_EQ(output.Messages().size(), c.lines) << output.Text();
        output.Clear();
        EXPECT_FALSE(PLK_Initialize(c.level, 1, 0));
        EXPECT_EQ(output.Messages().size(), 1u) << "the refusal";
        // Shuts the library down again for the next case.
        PLK_ReportLeaks();
    }
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));

    kinemo::DebugOutputCapture output;
    std::vector<MemoryHandle> handles;
    // The first 99 blocks fit in one chunk and write nothing. The 100th grows the table.
    for (int i = 0; i < 100; ++i)
        handles.push_back(Alloc(0x02, 4));
    EXPECT_EQ(output.Messages().size(), 1u) << "the growth";
    output.Clear();
    // Blocks are freed from index 1 upwards, so 100 stays the highest until the end and the margin
    // is 199 - 100 = 99. The last free drops the highest index to 1, the margin becomes 198 and
    // the one shrink follows.
    for (MemoryHandle handle : handles)
        Free(handle);
    EXPECT_EQ(output.Messages().size(), 1u) << "the shrink, once the last block is gone";
    EXPECT_EQ(Capacity(), 99u);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PaliskLifecycle, SetTraceNamesLevelAndMode)
{
    kinemo::DebugOutputCapture output;
    PLK_SetTrace(2, 0);
    // A level of 5 and a mode of 3 have no special meaning here. The line must still show both
    // numbers.
    PLK_SetTrace(5, 3);
    std::vector<std::string> lines = output.Messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find('2'), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find('5'), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find('3'), std::string::npos) << lines[1];
    EXPECT_NE(lines[0], lines[1]);
}

TEST_F(PaliskLifecycle, CopiesFromGlobalMemoryAreOwnedByTheLibrary)
{
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 40);
    ASSERT_NE(PLK_CopyFromGlobal(global, true, "paste.cpp", 99), nullptr);
    // The source can go at once, because the copy has memory of its own.
    GlobalFree(global);
    kinemo::DebugOutputCapture output;
    PLK_ReportLeaks();
    // Heading, one block line, peak and closing. The copy is therefore listed as a leaked block
    // like any other.
    ASSERT_EQ(output.Messages().size(), 4u);
    // The block line does not name the unit that asked for the copy, so a leaked copy cannot be
    // traced to its caller from this report.
    EXPECT_EQ(output.Messages()[1].find("paste.cpp"), std::string::npos) << output.Messages()[1];
}
