// What reaches the report and break hooks: the caller's file and line, the severity, and whether
// the break hook follows.
#include "palisk_fixture.h"

#include <winbase.h>

#include <functional>

using namespace palisk_test;

namespace {

// Provokes misuse of the entry points and checks what arrives at the report and break hooks. The
// main test walks a table of events: each prepares a handle, clears the records, acts once under a
// known file and line, and must yield exactly one report. Further tests cover the trace levels,
// the text of an allocation trace, over-long and null file names, the behaviour without hooks, and
// the unlocks the library makes by itself. Trace reports and problems arrive through the same
// hook, so the severity tells them apart.
constexpr const char* kCaller = "caller/source.cpp";

// One misuse and whether it is grave enough to call the break hook after the report.
struct EventCase
{
    const char* name;
    // Prepares what the event needs and answers the handle it acts on.
    std::function<MemoryHandle()> prepare;
    std::function<void(MemoryHandle, long line)> act;
    bool breaks;
};

class PaliskDiagnostics : public PaliskTest
{
};

MemoryHandle Plain()
{
    return Alloc(0x42, 32);
}

MemoryHandle Locked()
{
    MemoryHandle handle = Alloc(0x42, 32);
    Lock(handle);
    return handle;
}

// Answers a handle to an entry that is not in use. Index 42 lies within the first 99 entries, and
// the few blocks the cases leave behind take the lowest indexes, so it stays free throughout.
MemoryHandle Nothing()
{
    return HandleAt(42);
}

// The allocation itself already reports a problem, which is why the records are cleared between
// preparing and acting.
MemoryHandle Empty()
{
    return Alloc(0x42, 0);
}

} // namespace

TEST_F(PaliskDiagnostics, EveryEventNamesTheCallerWithItsSeverityAndBreak)
{
    // Freeing null only warns, while freeing an unused handle also breaks. In the same way, a
    // locked block can be freed or detached with a warning, but re-allocating it breaks. The
    // detach case passes the returned block to GlobalFree, because it then belongs to the caller.
    const EventCase cases[] = {
        {"alloc without moveable", Nothing,
         [](MemoryHandle, long line) { PLK_GlobalAlloc(0x40, 8, kCaller, line); }, true},
        {"alloc of size 0", Nothing,
         [](MemoryHandle, long line) { PLK_GlobalAlloc(0x42, 0, kCaller, line); }, false},
        {"lock of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GlobalLock(h, kCaller, line); }, true},
        {"lock of size 0", Empty,
         [](MemoryHandle h, long line) { PLK_GlobalLock(h, kCaller, line); }, false},
        {"unlock of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GlobalUnlock(h, kCaller, line); }, true},
        {"unlock of an unlocked block", Plain,
         [](MemoryHandle h, long line) { PLK_GlobalUnlock(h, kCaller, line); }, false},
        {"free of null", Nothing,
         [](MemoryHandle, long line) { PLK_GlobalFree(nullptr, kCaller, line); }, false},
        {"free of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GlobalFree(h, kCaller, line); }, true},
        {"free of a locked block", Locked,
         [](MemoryHandle h, long line) { PLK_GlobalFree(h, kCaller, line); }, false},
        {"size of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GlobalSize(h, kCaller, line); }, true},
        {"flags of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GlobalFlags(h, kCaller, line); }, true},
        {"re-alloc of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GlobalReAlloc(h, 8, 0x42, kCaller, line); }, true},
        {"re-alloc of a locked block", Locked,
         [](MemoryHandle h, long line) { PLK_GlobalReAlloc(h, 64, 0x42, kCaller, line); }, true},
        {"handle of a stranger pointer", Nothing,
         [](MemoryHandle, long line) {
             // The address of a static object is never the start of a block, so the look-up has to
             // fail.
             static int stranger;
             PLK_GlobalHandle(&stranger, kCaller, line);
         },
         false},
        {"get global of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GetGlobal(h, kCaller, line); }, true},
        {"detach of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_DetachGlobal(h, kCaller, line); }, true},
        {"detach of a locked block", Locked,
         [](MemoryHandle h, long line) { GlobalFree(PLK_DetachGlobal(h, kCaller, line)); }, false},
        {"adopt of no block", Nothing,
         [](MemoryHandle, long line) { PLK_AdoptGlobal(nullptr, true, kCaller, line); }, true},
        {"copy to global of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_CopyToGlobal(h, kCaller, line); }, true},
        {"copy from no block", Nothing,
         [](MemoryHandle, long line) { PLK_CopyFromGlobal(nullptr, true, kCaller, line); }, true},
        {"discard of an invalid handle", Nothing,
         [](MemoryHandle h, long line) { PLK_GlobalDiscard(h, kCaller, line); }, true},
        {"discard of a block that is not discardable", Plain,
         [](MemoryHandle h, long line) { PLK_GlobalDiscard(h, kCaller, line); }, true},
    };
    // Each case gets its own line, 1001 for the first, so a report that carried over another
    // call's position would not match.
    long line = 1000;
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHandle handle = c.prepare();
        ClearRecords();
        c.act(handle, ++line);
        // Has to stop the test, because the next line reads the first record.
        ASSERT_EQ(Reports().size(), 1u);
        const Diagnostic& report = Reports()[0];
        EXPECT_EQ(report.file, kCaller);
        EXPECT_EQ(report.line, line);
        EXPECT_EQ(report.severity, PLK_SEVERITY_PROBLEM);
        EXPECT_FALSE(report.text.empty());
        // Report text is bounded, however long the message would be.
        EXPECT_LE(report.text.size(), 255u);
        EXPECT_EQ(Breaks(), c.breaks ? 1 : 0);
    }
}

TEST_F(PaliskDiagnostics, ATooLongFileNameIsCutButTheCallStillWorks)
{
    // At 400 characters the name is far beyond the kFileNameLength of 100 that an entry can store.
    // The size of 0 is there to provoke a report, which must still carry the whole name.
    std::string longName(400, 'f');
    MemoryHandle handle = PLK_GlobalAlloc(0x42, 0, longName.c_str(), 8);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].file, longName);
    ClearRecords();
    EXPECT_EQ(PLK_GlobalFree(handle, nullptr, 9), nullptr) << "a null file name is accepted";
}

// A trace level and how many reports it lets through for one fixed run of five calls.
struct TraceCase
{
    int level;
    size_t blockLines; // alloc, re-alloc and free
    size_t lockLines;
};

class PaliskTrace : public PaliskTest, public testing::WithParamInterface<TraceCase>
{
};

// Each call passes a different line number, and the reports are sorted by it: 2 and 3 are the lock
// and the unlock, while 1, 4 and 5 are the calls on the block itself. Level 1 yields three
// reports, level 2 all five.
TEST_P(PaliskTrace, LevelsChooseWhichOperationsAreTraced)
{
    const TraceCase& c = GetParam();
    Restart(0, c.level);
    MemoryHandle handle = PLK_GlobalAlloc(0x42, 2048, "trace.cpp", 1);
    PLK_GlobalLock(handle, "trace.cpp", 2);
    PLK_GlobalUnlock(handle, "trace.cpp", 3);
    PLK_GlobalReAlloc(handle, 4096, 0x42, "trace.cpp", 4);
    PLK_GlobalFree(handle, "trace.cpp", 5);
    size_t blockLines = 0;
    size_t lockLines = 0;
    for (const Diagnostic& report : Reports()) {
        EXPECT_EQ(report.severity, PLK_SEVERITY_TRACE) << report.text;
        EXPECT_EQ(report.file, "trace.cpp");
        if (report.line == 2 || report.line == 3)
            ++lockLines;
        else
            ++blockLines;
    }
    EXPECT_EQ(blockLines, c.blockLines);
    EXPECT_EQ(lockLines, c.lockLines);
    EXPECT_EQ(Breaks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, PaliskTrace,
                         testing::Values(TraceCase{0, 0, 0}, TraceCase{1, 3, 0},
                                         TraceCase{2, 3, 2}));

// The second trace is the one checked, so the live total differs from the block's own size: 1024 +
// 2048 = 3072 bytes, which LiveKilobytes divides by 1024 to get 3.
TEST_F(PaliskDiagnostics, AllocationTraceNamesSizeFlagsAndFreeEntries)
{
    Restart(0, 1);
    Alloc(0x42, 1024);
    Alloc(0x42, 2048);
    ASSERT_EQ(Reports().size(), 2u);
    const std::string& text = Reports()[1].text;
    // handle 2, 2048 bytes, flags 0x42, 97 of 99 entries free, 3 KB live
    for (const char* part : {"2048", "97", "99", "3 KB"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

TEST_F(PaliskDiagnostics, DefaultHooksSwallowEverything)
{
    RemoveCaptureHooks();
    // The setters answer the previous hook, so null here shows that none was left installed.
    EXPECT_EQ(PLK_SetReportHook(nullptr), nullptr);
    EXPECT_EQ(PLK_SetBreakHook(nullptr), nullptr);
    EXPECT_EQ(PLK_GlobalLock(HandleAt(5), __FILE__, __LINE__), nullptr);
    // A failed free answers the handle it was given, where success answers null.
    EXPECT_EQ(PLK_GlobalFree(HandleAt(5), __FILE__, __LINE__), HandleAt(5));
    EXPECT_TRUE(Reports().empty());
    // Put back before the test ends, so that reports are captured again for whatever runs next.
    InstallCaptureHooks();
}

// The forced unlocks of free and of the leak report are calls of the library's own unlock, made
// from the library's own source position.
TEST_F(PaliskDiagnostics, ForcedUnlocksAreTheLibrarysOwnCalls)
{
    // Level 2 is needed, as the lower levels do not trace unlocks.
    Restart(0, 2);
    // Free comes first and removes its block, so the leak report finds just the second round's
    // block, and three locks again mean three unlocks.
    for (bool leakReport : {false, true}) {
        SCOPED_TRACE(leakReport ? "leak report" : "free");
        MemoryHandle handle = Alloc(0x42, 16);
        for (int i = 0; i < 3; ++i)
            PLK_GlobalLock(handle, "user.cpp", 1);
        ClearRecords();
        if (leakReport)
            PLK_ReportLeaks();
        else
            PLK_GlobalFree(handle, "user.cpp", 2);
        int ownUnlocks = 0;
        for (const Diagnostic& report : Reports()) {
            // A trace from any file but user.cpp comes from the library, which passes its own
            // position (PLK_OWN_POSITION) for such calls.
            if (report.severity == PLK_SEVERITY_TRACE && report.file != "user.cpp" &&
                report.text.find("unlock") != std::string::npos)
                ++ownUnlocks;
        }
        EXPECT_EQ(ownUnlocks, 3);
        // Free warns its caller about the locked block; the leak report raises no problem for it.
        EXPECT_EQ(Problems().size(), leakReport ? 0u : 1u);
        EXPECT_EQ(Breaks(), 0);
    }
    // Initialising again after the leak report has to succeed.
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
}
