// Initialisation and the block operations: allocate, lock, unlock, free, size, flags,
// re-allocate, handle from pointer and verify.
#include "palisk_internal.h"

#include <cstring>

namespace kinemo::palisk {

namespace {

// Hands out numbered handles for memory blocks, each kept either as a platform global block or,
// above a size threshold, in a mapped temporary file. An entry of the shared table records size,
// flags, lock count and allocation place. The calls take the table lock, check that the library is
// initialised, turn the handle into an index and then work on that entry. PLK_Initialize has to
// succeed first. A block then goes through allocation, balanced locks and unlocks, and a free.
// Freeing unlocks through the public function, so the table lock must admit its own thread again.
constexpr unsigned kTraceBlocks = 1;
constexpr unsigned kTraceLocks = 2;

bool Tracing(int level)
{
    return g_state.traceLevel >= level;
}

void ReportInvalid(uint32_t index, const char* file, long line)
{
    Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: handle %u is not a block of the table",
           index);
    Break();
}

// Copes with a half-built backing, so MakeFileBacked can call it after a failed open, mapping or
// view. A mapped view must be gone before the call, because it would keep the file in use and the
// delete would fail.
void CloseFileBacking(PLK_HandleEntry& entry)
{
    if (entry.mapping)
        CloseHandle(entry.mapping);
    if (entry.tempFile && entry.tempFile != INVALID_HANDLE_VALUE)
        CloseHandle(entry.tempFile);
    if (entry.tempFileName[0])
        DeleteFileA(entry.tempFileName);
    entry.mapping = nullptr;
    entry.tempFile = nullptr;
    entry.tempFileName[0] = '\0';
}

// Puts the block in a temporary file created exclusively by the platform; false leaves nothing.
bool MakeFileBacked(PLK_HandleEntry& entry, uint32_t index, unsigned flags, DWORD size,
                    const char* file, long line)
{
    char folder[1024];
    // A path too long for the buffer gives the length needed, which is above 1024 and so fails the
    // check below. With MAX_PATH at 260, a folder of 244 characters still passes and one of 245 is
    // refused.
    DWORD length = GetTempPathA(sizeof folder, folder);
    // The name must fit the entry, with room for the platform's prefix, number and extension.
    if (length == 0 || length + 16 > MAX_PATH) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: no temporary folder for a block of %u bytes, flags 0x%04X", size, flags);
        Break();
        return false;
    }
    // The 0 makes the platform pick a unique number and create the file, so later failures have a
    // file to delete.
    if (GetTempFileNameA(folder, kTempPrefix, 0, entry.tempFileName) == 0) {
        entry.tempFileName[0] = '\0';
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: cannot create a temporary file for %u bytes, flags 0x%04X", size, flags);
        Break();
        return false;
    }
    entry.tempFile = CreateFileA(entry.tempFileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (entry.tempFile == INVALID_HANDLE_VALUE) {
        CloseFileBacking(entry);
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: cannot open the temporary file for %u bytes, flags 0x%04X", size, flags);
        Break();
        return false;
    }
    // Sizes fit in 32 bits, so the high half is 0. The mapping extends the empty file to the
    // block's size, which is not 0 because PLK_GlobalAlloc comes here only above the threshold.
    entry.mapping = CreateFileMappingA(entry.tempFile, nullptr, PAGE_READWRITE, 0, size, nullptr);
    if (entry.mapping == nullptr) {
        CloseFileBacking(entry);
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: cannot map a temporary file of %u bytes, flags 0x%04X", size, flags);
        Break();
        return false;
    }
    // GlobalAlloc plays no part for such a block, so the zeroing that GMEM_ZEROINIT asks for is
    // done here through a short-lived view.
    if (flags & GMEM_ZEROINIT) {
        void* view = MapViewOfFile(entry.mapping, FILE_MAP_WRITE, 0, 0, size);
        if (view == nullptr) {
            CloseFileBacking(entry);
            Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: cannot zero block %u", index);
            Break();
            return false;
        }
        std::memset(view, 0, size);
        UnmapViewOfFile(view);
    }
    entry.fileBacked = 1;
    entry.view = nullptr;
    return true;
}

// The platform keeps its own lock count in the low byte of the block's flags.
void CheckPlatformLockCount(uint32_t index, const char* file, long line)
{
    // Neither count is corrected. Code that locks the platform handle directly, for example after
    // PLK_GetGlobal, makes the two differ.
    PLK_HandleEntry& entry = Entry(index);
    unsigned platformCount = GlobalFlags(entry.global) & GMEM_LOCKCOUNT;
    if (static_cast<LONG>(platformCount) != entry.lockCount) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: block %u is locked %u times on the platform but %d times in the table",
               index, platformCount, static_cast<int>(entry.lockCount));
        Break();
    }
}

void TraceLock(const char* what, uint32_t index, const char* file, long line)
{
    if (!Tracing(kTraceLocks))
        return;
    PLK_HandleEntry& entry = Entry(index);
    Report(file, line, PLK_SEVERITY_TRACE, "Palisk: %s block %u, %u bytes, lock count %d", what,
           index, entry.size, static_cast<int>(entry.lockCount));
}

} // namespace

} // namespace kinemo::palisk

using namespace kinemo::palisk;

// Takes the trace settings even when the library is already initialised and the answer is false;
// the table, the counters and the threshold then stay as they are. PLK_ReportLeaks ends the life
// that starts here.
extern "C" PALISK_API bool PLK_Initialize(int traceLevel, unsigned char reportMode,
                                          unsigned long threshold)
{
    TableLock lock;
    LibraryState& s = g_state;
    s.traceLevel = traceLevel;
    s.reportMode = reportMode;
    if (IsInitialised()) {
        DebugLine("Palisk: already initialised");
        return false;
    }
    if (!GrowHandleTable(0)) {
        DebugLine("Palisk: initialisation failed");
        return false;
    }
    SetInitialised(true);
    s.liveCount = 0;
    s.peakCount = 0;
    s.highestIndex = 0;
    s.liveBytes = 0;
    s.peakBytes = 0;
    // Sizes are 32-bit, so 0 and anything above the largest size mean never file-backed.
    s.threshold =
        threshold == 0 || threshold > kLargestSize ? kLargestSize : static_cast<DWORD>(threshold);
    s.byGlobal.clear();
    DebugLine("Palisk: initialised, %u entries, file-mapping threshold %u bytes", s.capacity,
              s.threshold);
    if (traceLevel >= 1)
        DebugLine("Palisk: tracing is on at level %d", traceLevel);
    return true;
}

// Chooses the backing by size: up to and including the threshold a global block, above it a
// temporary file. With a threshold of 1000000, a block of 1000000 bytes is global and one of
// 1000001 is file-backed. GMEM_SHARE forces a global block at any size. Null means that nothing
// was allocated.
extern "C" PALISK_API MemoryHandle PLK_GlobalAlloc(unsigned int flags, unsigned long size,
                                                   const char* file, long line)
{
    TableLock lock;
    LibraryState& s = g_state;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    // Without this flag the platform gives a fixed block, whose own lock count stays 0, so it
    // could not match the table's count.
    if (!(flags & GMEM_MOVEABLE)) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: allocation refused, flags 0x%04X lack GMEM_MOVEABLE", flags);
        Break();
        return nullptr;
    }
    if (size > kLargestSize) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: cannot allocate %lu bytes with flags 0x%04X", size, flags);
        Break();
        return nullptr;
    }
    uint32_t index = TakeFreeEntry();
    if (index == 0)
        return nullptr;
    PLK_HandleEntry& entry = Entry(index);
    DWORD bytes = static_cast<DWORD>(size);
    if (bytes <= s.threshold || (flags & GMEM_SHARE)) {
        entry.global = GlobalAlloc(flags, bytes);
        if (entry.global == nullptr) {
            ClearHandleEntry(entry);
            Report(file, line, PLK_SEVERITY_PROBLEM,
                   "Palisk: cannot allocate %u bytes with flags 0x%04X", bytes, flags);
            Break();
            return nullptr;
        }
    } else if (!MakeFileBacked(entry, index, flags, bytes, file, line)) {
        ClearHandleEntry(entry);
        return nullptr;
    }
    entry.inUse = 1;
    entry.size = bytes;
    entry.lockCount = 0;
    entry.flags = flags;
    CopyFileName(entry, file);
    entry.line = static_cast<LONG>(line);
    entry.lockCheck = 1;
    CountNewBlock(index);
    // An empty block is reported but still handed out. Its lock check is off, and PLK_GlobalLock
    // refuses it until a re-allocation gives it a size.
    if (bytes == 0) {
        entry.lockCheck = 0;
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: block %u has size 0", index);
    }
    if (Tracing(kTraceBlocks))
        Report(file, line, PLK_SEVERITY_TRACE,
               "Palisk: allocated block %u, %u bytes, flags 0x%04X, %u of %u entries free, %lu KB "
               "live",
               index, bytes, flags, s.capacity - static_cast<uint32_t>(s.liveCount), s.capacity,
               LiveKilobytes());
    return HandleOf(index);
}

// A file-backed block is mapped at its first lock and unmapped at its last, so a later lock may
// give another address; nested locks share one view. Each successful call needs its own
// PLK_GlobalUnlock, and a failed one leaves the count as it was.
extern "C" PALISK_API void* PLK_GlobalLock(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        ReportInvalid(index, file, line);
        return nullptr;
    }
    PLK_HandleEntry& entry = Entry(index);
    if (entry.size == 0) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: block %u of size 0 cannot be locked",
               index);
        return nullptr;
    }
    void* pointer;
    if (entry.fileBacked) {
        if (entry.lockCount > 0) {
            ++entry.lockCount;
            pointer = entry.view;
        } else {
            pointer = MapViewOfFile(entry.mapping, FILE_MAP_WRITE, 0, 0, entry.size);
            if (pointer == nullptr) {
                Report(file, line, PLK_SEVERITY_PROBLEM,
                       "Palisk: cannot map block %u, allocated at %s(%d)", index, entry.file,
                       static_cast<int>(entry.line));
                Break();
                return nullptr;
            }
            entry.view = pointer;
            entry.lockCount = 1;
        }
    } else {
        pointer = GlobalLock(entry.global);
        if (pointer == nullptr) {
            Report(file, line, PLK_SEVERITY_PROBLEM,
                   "Palisk: cannot lock block %u, global block %p, allocated at %s(%d)", index,
                   entry.global, entry.file, static_cast<int>(entry.line));
            Break();
            return nullptr;
        }
        ++entry.lockCount;
        if (entry.lockCheck)
            CheckPlatformLockCount(index, file, line);
    }
    TraceLock("locked", index, file, line);
    return pointer;
}

// For a global block the answer follows GlobalUnlock: true while locks remain, false when the last
// one is released. False is also the answer after a failure, so it does not by itself mean an
// error.
extern "C" PALISK_API bool PLK_GlobalUnlock(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return false;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        ReportInvalid(index, file, line);
        return false;
    }
    PLK_HandleEntry& entry = Entry(index);
    if (entry.lockCount == 0) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: block %u is not locked", index);
        return false;
    }
    bool answer;
    if (entry.fileBacked) {
        // With the last lock the view goes, and with it the pointers handed out. The mapping and
        // the file stay, so the contents survive until the next lock.
        if (entry.lockCount == 1) {
            UnmapViewOfFile(entry.view);
            entry.view = nullptr;
        }
        --entry.lockCount;
        answer = true;
    } else {
        // GlobalUnlock returns zero both when the last lock is released and when it fails. Only
        // the error code tells them apart, so an old one must be cleared first.
        SetLastError(0);
        if (GlobalUnlock(entry.global)) {
            --entry.lockCount;
            if (entry.lockCheck)
                CheckPlatformLockCount(index, file, line);
            answer = true;
        } else if (DWORD error = GetLastError(); error != 0) {
            Report(file, line, PLK_SEVERITY_PROBLEM,
                   "Palisk: the platform cannot unlock block %u (error %u)", index, error);
            Break();
            return false;
        } else {
            // Reached when the platform's count has dropped to 0. With lock checking on, the
            // table's must be 0 as well; a table count of 2 that becomes 1 here is reported.
            --entry.lockCount;
            if (entry.lockCheck && entry.lockCount != 0) {
                Report(file, line, PLK_SEVERITY_PROBLEM,
                       "Palisk: block %u is unlocked on the platform but still counts %d locks",
                       index, static_cast<int>(entry.lockCount));
                Break();
            }
            answer = false;
        }
    }
    TraceLock("unlocked", index, file, line);
    return answer;
}

// As with GlobalFree, null means freed, and getting the handle back means that nothing was freed.
// Null also comes back for a null handle and before initialisation.
extern "C" PALISK_API MemoryHandle PLK_GlobalFree(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    if (handle == nullptr) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: free of a null handle");
        return nullptr;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        ReportInvalid(index, file, line);
        return handle;
    }
    // Left-over locks are reported, then undone one by one. The loop runs on a copied count
    // because the unlocks lower the entry's own.
    if (LONG count = Entry(index).lockCount; count != 0) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: freeing block %u locked %d times, allocated at %s(%d)", index,
               static_cast<int>(count), Entry(index).file, static_cast<int>(Entry(index).line));
        for (LONG unlock = 0; unlock < count; ++unlock)
            PLK_GlobalUnlock(handle, PLK_OWN_POSITION);
    }
    PLK_HandleEntry& entry = Entry(index);
    if (entry.fileBacked) {
        if (entry.view)
            UnmapViewOfFile(entry.view);
        CloseFileBacking(entry);
    } else if (GlobalFree(entry.global) != nullptr) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: the platform cannot free block %u, global block %p", index, entry.global);
        Break();
        return handle;
    }
    // Read before ForgetBlock, as the entry no longer describes this block afterwards and the
    // table may shrink.
    DWORD size = entry.size;
    ForgetBlock(index);
    if (Tracing(kTraceBlocks))
        Report(file, line, PLK_SEVERITY_TRACE, "Palisk: freed block %u, %u bytes, %lu KB live",
               index, size, LiveKilobytes());
    return nullptr;
}

// For a block allocated here this is the size asked for; the platform may have rounded its own up.
// 0 stands for an empty block as well as for a failure.
extern "C" PALISK_API unsigned long PLK_GlobalSize(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return 0;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        ReportInvalid(index, file, line);
        return 0;
    }
    return Entry(index).size;
}

extern "C" PALISK_API unsigned int PLK_GlobalFlags(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return 0;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        ReportInvalid(index, file, line);
        return 0;
    }
    return Entry(index).flags;
}

// Keeps the caller's handle the same even when the platform answers with another global handle. On
// failure the old block and its contents stay as they were.
extern "C" PALISK_API MemoryHandle PLK_GlobalReAlloc(MemoryHandle handle, unsigned long newSize,
                                                     unsigned int flags, const char* file,
                                                     long line)
{
    TableLock lock;
    LibraryState& s = g_state;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        ReportInvalid(index, file, line);
        return nullptr;
    }
    PLK_HandleEntry& entry = Entry(index);
    // A locked block could move under its locker's pointer, and a file-backed one has no global
    // block to resize. The first reason that applies is the one reported.
    const char* refusal = nullptr;
    if (entry.lockCount > 0)
        refusal = "is locked";
    else if (entry.fileBacked)
        refusal = "is file-backed";
    else if (newSize > kLargestSize)
        refusal = "cannot grow beyond 4 GB";
    if (refusal) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: block %u %s, not re-allocated", index,
               refusal);
        Break();
        return nullptr;
    }
    HGLOBAL global = GlobalReAlloc(entry.global, newSize, flags);
    if (global == nullptr) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: the platform cannot re-allocate block %u to %lu bytes", index, newSize);
        Break();
        return nullptr;
    }
    // Done while entry.global still holds the old platform handle, which is needed to take the old
    // pair out of the map.
    if (global != entry.global) {
        UnmapGlobal(entry.global, index);
        MapGlobal(global, index);
    }
    DWORD oldSize = entry.size;
    entry.global = global;
    entry.size = static_cast<DWORD>(newSize);
    entry.flags = flags;
    entry.lockCount = 0;
    // With 1000 bytes live, growing a block from 300 to 500 gives 1000 - 300 + 500 = 1200.
    s.liveBytes = s.liveBytes - oldSize + entry.size;
    if (s.liveBytes > s.peakBytes)
        s.peakBytes = s.liveBytes;
    if (Tracing(kTraceBlocks))
        Report(file, line, PLK_SEVERITY_TRACE,
               "Palisk: re-allocated block %u from %u to %u bytes, %lu KB live", index, oldSize,
               entry.size, LiveKilobytes());
    return handle;
}

// Works for global-backed blocks, whose pointers the platform can trace back to a handle. That
// handle is then looked up in the table; a global block neither allocated nor adopted here gives
// null.
extern "C" PALISK_API MemoryHandle PLK_GlobalHandle(const void* lockedPointer, const char* file,
                                                    long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    HGLOBAL global = GlobalHandle(lockedPointer);
    if (global == nullptr) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: pointer %p is not in a global block",
               lockedPointer);
        return nullptr;
    }
    uint32_t index = LowestIndexOfGlobal(global);
    if (index == 0) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: pointer %p, global block %p, is not in the table", lockedPointer, global);
        return nullptr;
    }
    return HandleOf(index);
}

// A bad handle is an expected answer here, so it is not reported; only a library that is not
// initialised is.
extern "C" PALISK_API bool PLK_VerifyPLKHandle(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return false;
    }
    return IsValidIndex(IndexOf(handle));
}
