#pragma once
// Palisk: movable memory blocks addressed by small integer handles, one process-wide table that
// the editor and every effect library share. Every entry point takes the caller's source file and
// line, which the library names in its diagnostics and keeps for its leak report.

#include <windef.h>

#define PALISK_API __attribute__((visibility("default")))

// The 1-based index of a block's entry in the table; null means no block.
typedef struct PLK_Block__* MemoryHandle;

// Severities handed to the report hook.
#define PLK_SEVERITY_TRACE 0
#define PLK_SEVERITY_PROBLEM 1

// Where per-call diagnostics go. Both hooks default to doing nothing. They run under the library's
// lock and must not call back into the library.
typedef void (*PLK_ReportHook)(const char* text, const char* file, long line, int severity);
typedef void (*PLK_BreakHook)(void);

extern "C" {

PALISK_API bool PLK_Initialize(int traceLevel, unsigned char reportMode, unsigned long threshold);

PALISK_API MemoryHandle PLK_GlobalAlloc(unsigned int flags, unsigned long size, const char* file,
                                        long line);
PALISK_API void* PLK_GlobalLock(MemoryHandle handle, const char* file, long line);
PALISK_API bool PLK_GlobalUnlock(MemoryHandle handle, const char* file, long line);
PALISK_API MemoryHandle PLK_GlobalFree(MemoryHandle handle, const char* file, long line);
PALISK_API unsigned long PLK_GlobalSize(MemoryHandle handle, const char* file, long line);
PALISK_API unsigned int PLK_GlobalFlags(MemoryHandle handle, const char* file, long line);
PALISK_API MemoryHandle PLK_GlobalReAlloc(MemoryHandle handle, unsigned long newSize,
                                          unsigned int flags, const char* file, long line);
PALISK_API MemoryHandle PLK_GlobalHandle(const void* lockedPointer, const char* file, long line);
PALISK_API bool PLK_VerifyPLKHandle(MemoryHandle handle, const char* file, long line);

PALISK_API void PLK_SetTrace(int level, unsigned char reportMode);
PALISK_API void PLK_GetTrace(int* level, char* reportMode);
PALISK_API int PLK_GetStatistics(unsigned long* peakBytes, unsigned long* liveBytes, int* peakCount,
                                 int* liveCount, unsigned long* threshold);
PALISK_API void PLK_ReportLeaks(void);
PALISK_API bool PLK_CheckVersion(unsigned long major, unsigned long minor, unsigned long build,
                                 unsigned long revision, bool strict);

PALISK_API HGLOBAL PLK_GetGlobal(MemoryHandle handle, const char* file, long line);
PALISK_API HGLOBAL PLK_DetachGlobal(MemoryHandle handle, const char* file, long line);
PALISK_API MemoryHandle PLK_AdoptGlobal(HGLOBAL global, bool lockCheck, const char* file,
                                        long line);
PALISK_API HGLOBAL PLK_CopyToGlobal(MemoryHandle handle, const char* file, long line);
PALISK_API MemoryHandle PLK_CopyFromGlobal(HGLOBAL global, bool lockCheck, const char* file,
                                           long line);
PALISK_API bool PLK_VerifyGlobal(HGLOBAL global);
PALISK_API MemoryHandle PLK_GlobalDiscard(MemoryHandle handle, const char* file, long line);

// Project additions: install the hooks (null restores the default) and answer the previous one;
// read the table's capacity and highest index in use (0 while uninitialised), for tests and
// diagnostics. Null out-parameters are skipped.
PALISK_API PLK_ReportHook PLK_SetReportHook(PLK_ReportHook hook);
PALISK_API PLK_BreakHook PLK_SetBreakHook(PLK_BreakHook hook);
PALISK_API void PLK_GetTableState(unsigned long* capacity, unsigned long* highestIndex);
}

// The file formats' name for re-allocation: contents kept, growth zero-filled with 0x40.
inline MemoryHandle ReallocHandle(MemoryHandle handle, unsigned long newSize, unsigned int flags,
                                  const char* file, long line)
{
    return PLK_GlobalReAlloc(handle, newSize, flags, file, line);
}
