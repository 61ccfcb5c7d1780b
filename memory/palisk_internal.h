#pragma once
// Private state of the memory-handle library and the helpers its entry points share.

#include "index_bitmap.h"
#include "palisk.h"

#include <winbase.h>

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace kinemo::palisk {

constexpr uint32_t kChunkEntries = 100;
constexpr uint32_t kShrinkMargin = 150;
constexpr uint32_t kFileNameLength = 100;
constexpr uint32_t kLargestSize = 0xFFFFFFFFu;
constexpr char kTempPrefix[] = "PLK";

struct PLK_HandleEntry
{
    BYTE inUse;
    BYTE lockCheck;
    DWORD size;
    LONG lockCount;
    DWORD flags;
    char file[kFileNameLength];
    LONG line;
    BYTE fileBacked;
    char tempFileName[MAX_PATH];
    HANDLE tempFile;
    HANDLE mapping;
    void* view;
    HGLOBAL global;
};

struct LibraryState
{
    char marker[11];
    HGLOBAL tableStorage;
    PLK_HandleEntry* table; // the storage, locked while initialised
    uint32_t chunks;
    uint32_t capacity;
    int liveCount;
    int peakCount;
    uint32_t highestIndex;
    uint64_t liveBytes;
    uint64_t peakBytes;
    DWORD threshold;
    std::atomic<int> traceLevel;
    std::atomic<unsigned char> reportMode;
    CRITICAL_SECTION lock;

    // Kept beside the table so that the lowest free entry and the entries of a platform block
    // are found without visiting the table.
    IndexBitmap entries;
    std::unordered_multimap<HGLOBAL, uint32_t> byGlobal;
};

extern LibraryState g_state;

// Holds the library's re-entrant lock for a scope.
class TableLock
{
  public:
    TableLock() { EnterCriticalSection(&g_state.lock); }
    ~TableLock() { LeaveCriticalSection(&g_state.lock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

// The library's own source position, for the calls it makes to its own entry points.
#define PLK_OWN_POSITION __FILE__, static_cast<long>(__LINE__)

// Diagnostics: the report hook, the break hook and the debugger output.
void ReportDiagnostic(const char* text, const char* file, long line, int severity);
void Report(const char* file, long line, int severity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Break();
void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportNotInitialised(const char* file, long line);

// The table.
bool IsInitialised();
void SetInitialised(bool on);
uint32_t IndexOf(MemoryHandle handle);
MemoryHandle HandleOf(uint32_t index);
bool IsValidIndex(uint32_t index);
PLK_HandleEntry& Entry(uint32_t index);
void ClearHandleEntry(PLK_HandleEntry& entry);
bool GrowHandleTable(int delta);
void ShrinkHandleTable();
void ReleaseTable();

// Finds the lowest free entry, growing the table first when it is full, and clears it; 0 when
// there is none (already written to the debugger output). The caller fills it and calls
// CountNewBlock.
uint32_t TakeFreeEntry();
void CountNewBlock(uint32_t index);
// Forgets the entry's block: counters, highest index, the entry itself, then shrinks the table.
void ForgetBlock(uint32_t index);

void MapGlobal(HGLOBAL global, uint32_t index);
void UnmapGlobal(HGLOBAL global, uint32_t index);
uint32_t LowestIndexOfGlobal(HGLOBAL global);

void CopyFileName(PLK_HandleEntry& entry, const char* file);
inline unsigned long LiveKilobytes()
{
    return static_cast<unsigned long>(g_state.liveBytes / 1024);
}
inline const char* SafeText(const char* text)
{
    return text ? text : "";
}

} // namespace kinemo::palisk
