// Initialisation, trace controls, statistics, the version check and the leak report.
#include "palisk_fixture.h"

#include <winbase.h>

#include <functional>

using namespace palisk_test;

namespace {

class PaliskLifecycle : public PaliskTest {};

}  // namespace

TEST_F(PaliskLifecycle, SecondInitialisationIsRefusedButTakesTheTraceSettings)
{
    MemoryHandle handle = Alloc(0x42, 10);
    EXPECT_FALSE(PLK_Initialize(2, 0, 500));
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
    EXPECT_EQ(peakBytes, 4000u);
    EXPECT_EQ(liveBytes, 3500u);
    EXPECT_EQ(peakCount, 2);
    EXPECT_EQ(liveCount, 2);
    Free(b);
    Free(c);
    EXPECT_EQ(LiveBytes(), 0u);
    EXPECT_EQ(LiveCount(), 0);
}

TEST_F(PaliskLifecycle, VersionCheck)
{
    struct {
        unsigned long major, minor, build, revision;
        bool strict;
        bool accepted;
    } cases[] = {
        {3, 0, 5, 7, false, true}, {3, 0, 0, 2, true, false}, {3, 1, 0, 0, false, false},
        {3, 0, 0, 1, true, true},  {3, 0, 0, 0, true, true},  {3, 0, 1, 0, true, false},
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
    HGLOBAL globals[] = {PLK_GetGlobal(a, __FILE__, __LINE__), PLK_GetGlobal(b, __FILE__, __LINE__),
                         PLK_GetGlobal(c, __FILE__, __LINE__)};
    Lock(b);
    Lock(b);
    ClearRecords();
    PLK_ReportLeaks();
    EXPECT_TRUE(Problems().empty()) << "locks are undone before each free, so nothing complains";
    for (HGLOBAL global : globals)
        EXPECT_EQ(GlobalFlags(global), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_EQ(LiveBytes(), 0u);
    EXPECT_EQ(Capacity(), 0u);

    ClearRecords();
    EXPECT_EQ(Alloc(0x42, 10), nullptr);
    EXPECT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Breaks(), 1);

    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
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
    ASSERT_EQ(Capacity(), 499u);
    PLK_ReportLeaks();
    EXPECT_EQ(LiveCount(), 0);
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
    EXPECT_EQ(Capacity(), 99u);
}

TEST_F(PaliskLifecycle, EveryEntryPointRefusesWhileUninitialised)
{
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
    for (const auto& [name, refused] : refusals) {
        ClearRecords();
        EXPECT_TRUE(refused()) << name;
        ASSERT_EQ(Problems().size(), 1u) << name;
        EXPECT_EQ(Problems()[0].file, "u.cpp") << name;
        EXPECT_EQ(Breaks(), 1) << name;
    }
    EXPECT_TRUE(PLK_VerifyGlobal(global)) << "needs no initialisation";
    GlobalFree(global);
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
}
