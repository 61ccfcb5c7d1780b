// Statistics, the leak report that shuts the library down, the version check, and the exchange
// of blocks with plain platform global memory.
#include "palisk_internal.h"

#include <cstring>

namespace kinemo::palisk {

namespace {

// Passes blocks between the handle table and plain platform global memory, and closes the library
// down. Adopting and detaching move ownership of the same memory into or out of the table, while
// the two copying calls duplicate the bytes and leave the source with its owner. The copies go
// through the library's own lock and unlock calls, which take the table lock again on the same
// thread. PLK_ReportLeaks frees what is left and must come last, because after it the calls here
// that take a handle refuse until the library is initialised again.
constexpr unsigned long kMajorVersion = 3;
constexpr unsigned long kMinorVersion = 0;
constexpr unsigned long kLastRevision = 1;

bool Tracing()
{
    return g_state.traceLevel >= 1;
}

// Checks the handle of an exchange that needs a global-backed block; 0 after reporting.
uint32_t GlobalBackedIndex(MemoryHandle handle, const char* what, const char* file, long line)
{
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: %s: handle %u is not a block", what,
               index);
        Break();
        return 0;
    }
    if (Entry(index).fileBacked) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: %s: block %u is file-backed and has no global block", what, index);
        Break();
        return 0;
    }
    return index;
}

// The size of a caller's global block, 0 after reporting when it is not one we can take.
DWORD SizeOfGlobal(HGLOBAL global, const char* what, const char* file, long line)
{
    // The platform answers 0 for a handle it does not know and for a discarded block, so both are
    // refused here.
    SIZE_T size = GlobalSize(global);
    if (size == 0 || size > kLargestSize) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: %s: global block %p has size %zu", what,
               global, static_cast<size_t>(size));
        Break();
        return 0;
    }
    return static_cast<DWORD>(size);
}

} // namespace

} // namespace kinemo::palisk

using namespace kinemo::palisk;

extern "C" PALISK_API int PLK_GetStatistics(unsigned long* peakBytes, unsigned long* liveBytes,
                                            int* peakCount, int* liveCount,
                                            unsigned long* threshold)
{
    // Under the lock, so that a reader on another thread sees one consistent set.
    TableLock lock;
    if (peakBytes)
        *peakBytes = g_state.peakBytes;
    if (liveBytes)
        *liveBytes = g_state.liveBytes;
    if (peakCount)
        *peakCount = g_state.peakCount;
    if (liveCount)
        *liveCount = g_state.liveCount;
    if (threshold)
        *threshold = g_state.threshold;
    return 0;
}

// Walks the table from index 1, logs each block still in use and frees it through the normal
// calls, so that temporary files and global blocks are both released. Those calls need an
// initialised library, which is why the mark is cleared at the very end.
extern "C" PALISK_API void PLK_ReportLeaks(void)
{
    TableLock lock;
    LibraryState& s = g_state;
    DebugLine("Palisk: leak report");
    if (!IsInitialised()) {
        DebugLine("Palisk: the library is not initialised");
        return;
    }
    // Freeing may shrink the table, so the capacity is read again at every step.
    for (uint32_t index = 1; index <= s.capacity; ++index) {
        if (!Entry(index).inUse)
            continue;
        PLK_HandleEntry& entry = Entry(index);
        LONG locks = entry.lockCount;
        DebugLine("Palisk: leaked block %u, lock count %d, %u bytes, allocated at %s(%d)", index,
                  static_cast<int>(locks), entry.size, entry.file, static_cast<int>(entry.line));
        MemoryHandle handle = HandleOf(index);
        // Unlocked first, so that PLK_GlobalFree does not report the same block again as locked.
        for (LONG unlock = 0; unlock < locks; ++unlock)
            PLK_GlobalUnlock(handle, PLK_OWN_POSITION);
        PLK_GlobalFree(handle, PLK_OWN_POSITION);
    }
    DebugLine("Palisk: peak use %llu bytes (%llu KB) in %d blocks",
              static_cast<unsigned long long>(s.peakBytes),
              static_cast<unsigned long long>(s.peakBytes / 1024), s.peakCount);
    ReleaseTable();
    DebugLine("Palisk: leak report done, library shut down");
    SetInitialised(false);
}

extern "C" PALISK_API bool PLK_CheckVersion(unsigned long major, unsigned long minor,
                                            unsigned long build, unsigned long revision,
                                            bool strict)
{
    if (major != kMajorVersion || minor != kMinorVersion)
        return false;
    return !strict || (build == 0 && revision <= kLastRevision);
}

// The table keeps ownership, so the caller must not free the result. Locking it directly would
// also upset the comparison of lock counts.
extern "C" PALISK_API HGLOBAL PLK_GetGlobal(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    uint32_t index = GlobalBackedIndex(handle, "get global", file, line);
    return index ? Entry(index).global : nullptr;
}

// Hands the memory over to the caller, who has to free it from then on: the entry is forgotten but
// GlobalFree is not called. Remaining locks are released first, so pointers got from
// PLK_GlobalLock must no longer be used.
extern "C" PALISK_API HGLOBAL PLK_DetachGlobal(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    uint32_t index = GlobalBackedIndex(handle, "detach", file, line);
    if (index == 0)
        return nullptr;
    if (LONG count = Entry(index).lockCount; count != 0) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: detaching block %u locked %d times",
               index, static_cast<int>(count));
        for (LONG unlock = 0; unlock < count; ++unlock)
            PLK_GlobalUnlock(handle, PLK_OWN_POSITION);
    }
    HGLOBAL global = Entry(index).global;
    DWORD size = Entry(index).size;
    ForgetBlock(index);
    if (Tracing())
        Report(file, line, PLK_SEVERITY_TRACE,
               "Palisk: detached block %u, global block %p, %u bytes, %lu KB live", index, global,
               size, LiveKilobytes());
    return global;
}

// On success the table owns the global block and PLK_GlobalFree will release it; on null it still
// belongs to the caller. Without lockCheck the block's lock counts are not compared with the
// platform's, which suits memory that others lock directly.
extern "C" PALISK_API MemoryHandle PLK_AdoptGlobal(HGLOBAL global, bool lockCheck, const char* file,
                                                   long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    DWORD size = SizeOfGlobal(global, "adopt", file, line);
    if (size == 0)
        return nullptr;
    UINT platformFlags = GlobalFlags(global);
    uint32_t index = TakeFreeEntry();
    if (index == 0)
        return nullptr;
    PLK_HandleEntry& entry = Entry(index);
    entry.inUse = 1;
    entry.global = global;
    entry.size = size;
    // Locks already held are carried over: platform flags 0x0102 give a lock count of 2 and
    // recorded flags 0x0100. The earlier locks can then be released through PLK_GlobalUnlock.
    entry.lockCount = static_cast<LONG>(platformFlags & GMEM_LOCKCOUNT);
    entry.flags = platformFlags & ~static_cast<UINT>(GMEM_LOCKCOUNT);
    CopyFileName(entry, file);
    entry.line = static_cast<LONG>(line);
    entry.lockCheck = lockCheck ? 1 : 0;
    CountNewBlock(index);
    if (Tracing())
        Report(file, line, PLK_SEVERITY_TRACE,
               "Palisk: adopted global block %p as block %u, %u bytes, flags 0x%04X, %lu KB live",
               global, index, size, entry.flags, LiveKilobytes());
    return HandleOf(index);
}

// The result is a separate block with the recorded flags, owned by the caller; the source stays in
// the table.
extern "C" PALISK_API HGLOBAL PLK_CopyToGlobal(MemoryHandle handle, const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: copy to global: handle %u is not a block",
               index);
        Break();
        return nullptr;
    }
    DWORD size = Entry(index).size;
    UINT flags = Entry(index).flags;
    HGLOBAL global = GlobalAlloc(flags, size);
    if (global == nullptr) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: copy to global: cannot allocate %u bytes with flags 0x%04X", size, flags);
        Break();
        return nullptr;
    }
    void* target = GlobalLock(global);
    // An empty moveable block ends here too, because the platform has no memory to lock for it.
    if (target == nullptr) {
        GlobalFree(global);
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: copy to global: cannot lock global block %p for block %u, called at "
               "%s(%ld)",
               global, index, SafeText(file), line);
        Break();
        return nullptr;
    }
    // Through the library's own lock, so that file-backed blocks are copied too.
    const void* source = PLK_GlobalLock(handle, PLK_OWN_POSITION);
    // PLK_GlobalLock has already reported the reason, so only the new block is undone.
    if (source == nullptr) {
        GlobalUnlock(global);
        GlobalFree(global);
        return nullptr;
    }
    std::memcpy(target, source, size);
    PLK_GlobalUnlock(handle, PLK_OWN_POSITION);
    GlobalUnlock(global);
    if (Tracing())
        Report(file, line, PLK_SEVERITY_TRACE,
               "Palisk: copied block %u to global block %p, %u bytes", index, global, size);
    return global;
}

// The caller keeps the source block. The new entry records the library's own position as its place
// of allocation, which is why the failure text below names the caller's.
extern "C" PALISK_API MemoryHandle PLK_CopyFromGlobal(HGLOBAL global, bool lockCheck,
                                                      const char* file, long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    DWORD size = SizeOfGlobal(global, "copy from global", file, line);
    if (size == 0)
        return nullptr;
    // The low byte is cut off because the source's locks do not belong to the copy. GMEM_MOVEABLE
    // lies in that byte and is put back, since PLK_GlobalAlloc refuses flags without it. Source
    // flags 0x0103, locked three times, become 0x0102, where the 2 now means moveable.
    UINT flags = (GlobalFlags(global) & ~static_cast<UINT>(GMEM_LOCKCOUNT)) | GMEM_MOVEABLE;
    MemoryHandle handle = PLK_GlobalAlloc(flags, size, PLK_OWN_POSITION);
    if (handle == nullptr)
        return nullptr;
    void* target = PLK_GlobalLock(handle, PLK_OWN_POSITION);
    // The source is locked only if the target was, so a null source covers both failures and the
    // cleanup asks which one it was.
    const void* source = target ? GlobalLock(global) : nullptr;
    if (source == nullptr) {
        if (target)
            PLK_GlobalUnlock(handle, PLK_OWN_POSITION);
        PLK_GlobalFree(handle, PLK_OWN_POSITION);
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: copy from global: cannot lock global block %p for block %u, called at "
               "%s(%ld)",
               global, IndexOf(handle), SafeText(file), line);
        Break();
        return nullptr;
    }
    std::memcpy(target, source, size);
    GlobalUnlock(global);
    // PLK_GlobalAlloc turned the check on; the caller's choice is set before the last unlock so
    // that it already applies there.
    Entry(IndexOf(handle)).lockCheck = lockCheck ? 1 : 0;
    PLK_GlobalUnlock(handle, PLK_OWN_POSITION);
    if (Tracing())
        Report(file, line, PLK_SEVERITY_TRACE,
               "Palisk: copied global block %p to block %u, %u bytes, flags 0x%04X, %lu KB live",
               global, IndexOf(handle), size, flags, LiveKilobytes());
    return handle;
}

// Asks the platform, not the table: a true answer does not mean that the block is known here. It
// also works before initialisation.
extern "C" PALISK_API bool PLK_VerifyGlobal(HGLOBAL global)
{
    if (global == nullptr)
        return false;
    TableLock lock;
    return GlobalFlags(global) != GMEM_INVALID_HANDLE;
}

// Drops the contents and the entry together. A non-null result only signals success; the block has
// left the table, so the handle must not be used for it again.
extern "C" PALISK_API MemoryHandle PLK_GlobalDiscard(MemoryHandle handle, const char* file,
                                                     long line)
{
    TableLock lock;
    if (!IsInitialised()) {
        ReportNotInitialised(file, line);
        return nullptr;
    }
    uint32_t index = IndexOf(handle);
    if (!IsValidIndex(index)) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: discard: handle %u is not a block",
               index);
        Break();
        return nullptr;
    }
    PLK_HandleEntry& entry = Entry(index);
    const char* refusal = nullptr;
    if (!(entry.flags & GMEM_DISCARDABLE))
        refusal = "is not discardable";
    else if (entry.fileBacked)
        refusal = "is file-backed";
    else if (entry.lockCount > 0)
        refusal = "is locked"; // its locker's pointer would dangle
    if (refusal) {
        Report(file, line, PLK_SEVERITY_PROBLEM, "Palisk: discard: block %u %s", index, refusal);
        Break();
        return nullptr;
    }
    // A new size of 0 with GMEM_MOVEABLE makes the platform throw the contents away but keep a
    // handle, which still has to be freed.
    HGLOBAL discarded = GlobalReAlloc(entry.global, 0, GMEM_MOVEABLE);
    if (discarded == nullptr) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: discard: the platform cannot discard block %u, global block %p", index,
               entry.global);
        Break();
        return nullptr;
    }
    // The table forgets the block, so nobody else could ever free its platform handle.
    if (GlobalFree(discarded) != nullptr) {
        Report(file, line, PLK_SEVERITY_PROBLEM,
               "Palisk: discard: the platform cannot free block %u, global block %p", index,
               discarded);
        Break();
    }
    DWORD size = entry.size;
    // Entry and map are brought to the current platform handle first, so that they agree when
    // ForgetBlock runs.
    if (discarded != entry.global) {
        UnmapGlobal(entry.global, index);
        entry.global = discarded;
        MapGlobal(discarded, index);
    }
    ForgetBlock(index);
    if (Tracing())
        Report(file, line, PLK_SEVERITY_TRACE, "Palisk: discarded block %u, %u bytes, %lu KB live",
               index, size, LiveKilobytes());
    return handle;
}
