// Where the library's diagnostics go: per-call reports to the report hook, a few lifecycle lines
// straight to the debugger output, and the trace controls.
#include "palisk_internal.h"

#include <cstdarg>
#include <cstdio>

namespace kinemo::palisk {

namespace {

// Formats messages and hands them to two replaceable hooks, one for reports and one for breaks.
// The hooks are never null, since the setters store do-nothing functions in place of null, so
// callers need no check. Reports may run while the table lock is held, so a hook must not wait for
// another thread that needs the library. Lifecycle lines bypass the hooks.
void IgnoreReport(const char*, const char*, long, int) {}
void IgnoreBreak() {}

std::atomic<PLK_ReportHook> g_reportHook{IgnoreReport};
std::atomic<PLK_BreakHook> g_breakHook{IgnoreBreak};

constexpr const char* kLevelNames[] = {"off", "blocks", "blocks and locks"};
constexpr const char* kModeNames[] = {"quiet", "verbose"};

} // namespace

void ReportDiagnostic(const char* text, const char* file, long line, int severity)
{
    g_reportHook.load()(text, SafeText(file), line, severity);
}

void Report(const char* file, long line, int severity, const char* format, ...)
{
    // Longer messages are cut at 255 characters. The buffer is local, so a hook that keeps the
    // text must copy it.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ReportDiagnostic(text, file, line, severity);
}

void Break()
{
    g_breakHook.load()();
}

void DebugLine(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof text - 1, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    // The length is that of the uncut line. One of 20 characters gets its newline at 20 and its
    // end at 21; one of 600 is cut to 510, which leaves room for both.
    size_t end = static_cast<size_t>(length) < sizeof text - 2 ? length : sizeof text - 2;
    text[end] = '\n';
    text[end + 1] = '\0';
    OutputDebugStringA(text);
}

void ReportNotInitialised(const char* file, long line)
{
    Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: the library is not initialised");
    Break();
}

} // namespace kinemo::palisk

using namespace kinemo::palisk;

// Null means no hook both as argument and as answer, so passing the answer back later restores the
// former state.
extern "C" PALISK_API PLK_ReportHook PLK_SetReportHook(PLK_ReportHook hook)
{
    PLK_ReportHook previous = g_reportHook.exchange(hook ? hook : IgnoreReport);
    return previous == IgnoreReport ? nullptr : previous;
}

extern "C" PALISK_API PLK_BreakHook PLK_SetBreakHook(PLK_BreakHook hook)
{
    PLK_BreakHook previous = g_breakHook.exchange(hook ? hook : IgnoreBreak);
    return previous == IgnoreBreak ? nullptr : previous;
}

// Values are stored as given: level 5 is named unknown, yet it still traces whatever level 2 does.
extern "C" PALISK_API void PLK_SetTrace(int level, unsigned char reportMode)
{
    g_state.traceLevel = level;
    g_state.reportMode = reportMode;
    const char* levelName = level >= 0 && level <= 2 ? kLevelNames[level] : "unknown";
    const char* modeName = reportMode <= 1 ? kModeNames[reportMode] : "unknown";
    DebugLine("Palisk: trace level %d (%s), report mode %u (%s)", level, levelName,
              static_cast<unsigned>(reportMode), modeName);
}

extern "C" PALISK_API void PLK_GetTrace(int* level, char* reportMode)
{
    if (level)
        *level = g_state.traceLevel;
    if (reportMode)
        *reportMode = static_cast<char>(g_state.reportMode.load());
}
