/*
 * Collects what the library sends to its report and break hooks in process-wide records, and gives
 * tests small readers for the library's table state and statistics. SetUp clears the records,
 * installs the hooks and then initialises, so anything reported during initialisation is kept.
 * TearDown runs the leak report while the hooks are still installed and removes them only
 * afterwards.
 */
#include "palisk_fixture.h"

namespace palisk_test {

namespace {

void RecordReport(const char* text, const char* file, long line, int severity)
{
    Reports().push_back({text ? text : "<null>", file ? file : "<null>", line, severity});
}

void RecordBreak()
{
    ++Breaks();
}

} // namespace

std::vector<Diagnostic>& Reports()
{
    static std::vector<Diagnostic> reports;
    return reports;
}

int& Breaks()
{
    static int breaks = 0;
    return breaks;
}

void InstallCaptureHooks()
{
    PLK_SetReportHook(RecordReport);
    PLK_SetBreakHook(RecordBreak);
}

void RemoveCaptureHooks()
{
    PLK_SetReportHook(nullptr);
    PLK_SetBreakHook(nullptr);
}

std::vector<Diagnostic> Problems()
{
    std::vector<Diagnostic> problems;
    for (const Diagnostic& report : Reports()) {
        if (report.severity == PLK_SEVERITY_PROBLEM)
            problems.push_back(report);
    }
    return problems;
}

unsigned long Capacity()
{
    unsigned long capacity = 0;
    PLK_GetTableState(&capacity, nullptr);
    return capacity;
}

unsigned long HighestIndex()
{
    unsigned long highest = 0;
    PLK_GetTableState(nullptr, &highest);
    return highest;
}

int LiveCount()
{
    // Starts at -1 so that a count the call leaves unwritten can't pass for zero live blocks.
    int live = -1;
    PLK_GetStatistics(nullptr, nullptr, nullptr, &live, nullptr);
    return live;
}

unsigned long LiveBytes()
{
    unsigned long bytes = 0;
    PLK_GetStatistics(nullptr, &bytes, nullptr, nullptr, nullptr);
    return bytes;
}

void PaliskTest::SetUp()
{
    ClearRecords();
    InstallCaptureHooks();
    ASSERT_TRUE(PLK_Initialize(0, 1, 0));
}

void PaliskTest::TearDown()
{
    PLK_ReportLeaks();
    RemoveCaptureHooks();
    PLK_SetTrace(0, 1);
}

void PaliskTest::Restart(unsigned long threshold, int traceLevel)
{
    // The records are cleared last, so neither the leak report of the old run nor anything
    // reported by the new initialisation is left for the test to find.
    PLK_ReportLeaks();
    ASSERT_TRUE(PLK_Initialize(traceLevel, 1, threshold));
    ClearRecords();
}

void PaliskTest::ClearRecords()
{
    Reports().clear();
    Breaks() = 0;
}

} // namespace palisk_test
