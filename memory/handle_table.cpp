// The handle table: one platform block of entries, grown and shrunk a chunk at a time, with the
// library's load and unload code.
#include "palisk_internal.h"

#include <cstring>

namespace kinemo::palisk {

LibraryState g_state{};

namespace {

constexpr char kMarker[11] = {'P', 'a', 'l', 'i', 's', 'k', '-', 'r', 'e', 'a', 'd'};

// Load and unload of the library. A shared object cannot refuse its own load and is loaded once
// per process, so load only prepares the state.
struct Attachment
{
    // Zeroing the marker makes IsInitialised answer false until SetInitialised(true) copies the
    // marker in. The table itself is created by the first GrowHandleTable call.
    Attachment()
    {
        std::memset(g_state.marker, 0, sizeof g_state.marker);
        g_state.tableStorage = nullptr;
        g_state.table = nullptr;
        g_state.chunks = 0;
        g_state.capacity = 0;
        InitializeCriticalSection(&g_state.lock);
    }

    ~Attachment()
    {
        if (IsInitialised()) {
            // Blocks may still be locked by code that runs later; the lock stays usable.
            DebugLine("Palisk: unloaded while still initialised; the leak report never ran");
            return;
        }
        DeleteCriticalSection(&g_state.lock);
    }
};

// Defined after g_state in the same file, so it is constructed once g_state exists and destroyed
// before it; the destructor can still read the marker and the lock.
Attachment g_attachment;

size_t TableBytes(uint32_t chunks)
{
    return static_cast<size_t>(chunks) * kChunkEntries * sizeof(PLK_HandleEntry);
}

} // namespace

bool IsInitialised()
{
    return std::memcmp(g_state.marker, kMarker, sizeof kMarker) == 0;
}

void SetInitialised(bool on)
{
    if (on)
        std::memcpy(g_state.marker, kMarker, sizeof kMarker);
    else
        std::memset(g_state.marker, 0, sizeof g_state.marker);
}

// A handle value too wide for 32 bits becomes 0 instead of being truncated onto another block's
// index; IsValidIndex refuses 0.
uint32_t IndexOf(MemoryHandle handle)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    return value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

MemoryHandle HandleOf(uint32_t index)
{
    return reinterpret_cast<MemoryHandle>(static_cast<uintptr_t>(index));
}

// With no table, capacity is 0, so the range test fails for every index before the null table
// pointer is read.
bool IsValidIndex(uint32_t index)
{
    return index >= 1 && index <= g_state.capacity && g_state.table[index].inUse;
}

PLK_HandleEntry& Entry(uint32_t index)
{
    return g_state.table[index];
}

void ClearHandleEntry(PLK_HandleEntry& entry)
{
    std::memset(&entry, 0, sizeof entry);
    entry.line = -1;
    entry.lockCheck = 1;
}

void CopyFileName(PLK_HandleEntry& entry, const char* file)
{
    std::strncpy(entry.file, SafeText(file), kFileNameLength - 1);
    entry.file[kFileNameLength - 1] = '\0';
}

// Changes the table by delta chunks or, when there is no table, creates one chunk whatever delta
// is. A resize attempt may move the entries, so pointers and references into the table must be
// fetched again afterwards. A false return leaves chunks, capacity and the bitmap as they were.
bool GrowHandleTable(int delta)
{
    LibraryState& s = g_state;
    if (s.tableStorage == nullptr) {
        HGLOBAL storage = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, TableBytes(1));
        if (storage == nullptr) {
            DebugLine("Palisk: cannot allocate the handle table");
            return false;
        }
        void* table = GlobalLock(storage);
        if (table == nullptr) {
            GlobalFree(storage);
            DebugLine("Palisk: cannot lock the handle table");
            return false;
        }
        s.tableStorage = storage;
        s.table = static_cast<PLK_HandleEntry*>(table);
        s.chunks = 1;
    } else {
        int64_t chunks = static_cast<int64_t>(s.chunks) + delta;
        if (chunks < 1 || chunks > INT32_MAX / kChunkEntries) {
            DebugLine("Palisk: the handle table cannot have %lld chunks",
                      static_cast<long long>(chunks));
            return false;
        }
        GlobalUnlock(s.tableStorage);
        HGLOBAL storage =
            GlobalReAlloc(s.tableStorage, TableBytes(static_cast<uint32_t>(chunks)), GMEM_MOVEABLE);
        if (storage == nullptr) {
            // A failed GlobalReAlloc leaves the old block intact, so locking it again restores the
            // table.
            s.table = static_cast<PLK_HandleEntry*>(GlobalLock(s.tableStorage));
            DebugLine("Palisk: cannot resize the handle table to %lld chunks",
                      static_cast<long long>(chunks));
            return false;
        }
        void* table = GlobalLock(storage);
        if (table == nullptr) {
            DebugLine("Palisk: cannot lock the resized handle table");
            GlobalReAlloc(storage, TableBytes(s.chunks), GMEM_MOVEABLE);
            s.table = static_cast<PLK_HandleEntry*>(GlobalLock(storage));
            s.tableStorage = storage;
            return false;
        }
        uint32_t oldChunks = s.chunks;
        s.tableStorage = storage;
        s.table = static_cast<PLK_HandleEntry*>(table);
        s.chunks = static_cast<uint32_t>(chunks);
        // GlobalReAlloc is called without GMEM_ZEROINIT, so the added tail is cleared by hand;
        // otherwise stray bytes could read as inUse. Growing from 2 chunks to 3 clears just the
        // third.
        if (delta > 0)
            std::memset(s.table + oldChunks * kChunkEntries, 0,
                        TableBytes(s.chunks) - TableBytes(oldChunks));
    }
    // Index 0 means no block, so slot 0 is left out and the usable indexes run from 1 to one less
    // than the slot count.
    s.capacity = s.chunks * kChunkEntries - 1;
    s.entries.Resize(s.capacity);
    return true;
}

void ShrinkHandleTable()
{
    LibraryState& s = g_state;
    // The bitmap requires removed indexes to be free, so kShrinkMargin has to be at least
    // kChunkEntries: dropping a chunk lowers capacity by that much, and highestIndex must still
    // fit.
    if (s.capacity - s.highestIndex < kShrinkMargin)
        return;
    if (GrowHandleTable(-1))
        DebugLine("Palisk: handle table shrunk to %u entries", s.capacity);
}

void ReleaseTable()
{
    LibraryState& s = g_state;
    if (s.tableStorage) {
        GlobalUnlock(s.tableStorage);
        GlobalFree(s.tableStorage);
    }
    s.tableStorage = nullptr;
    s.table = nullptr;
    s.chunks = 0;
    s.capacity = 0;
    s.entries.Clear();
    s.byGlobal.clear();
}

// Returns a cleared entry without reserving it: the bitmap bit is set only in CountNewBlock, so a
// second call before that gets the same index. 0 means no entry could be had.
uint32_t TakeFreeEntry()
{
    LibraryState& s = g_state;
    // Without a table both sides are 0, so the first chunk is created here.
    if (static_cast<uint32_t>(s.liveCount) >= s.capacity) {
        if (!GrowHandleTable(1)) {
            DebugLine("Palisk: the handle table is full and cannot grow");
            Break();
            return 0;
        }
        DebugLine("Palisk: handle table grown to %u entries", s.capacity);
    }
    uint32_t index = s.entries.LowestFree();
    if (index == 0) {
        DebugLine("Palisk: no free entry in the handle table");
        Break();
        return 0;
    }
    ClearHandleEntry(s.table[index]);
    return index;
}

// The entry's size, global and fileBacked must be filled in first, since the totals and the global
// map are built from them. inUse is not set here.
void CountNewBlock(uint32_t index)
{
    LibraryState& s = g_state;
    PLK_HandleEntry& entry = s.table[index];
    s.entries.SetUsed(index);
    if (!entry.fileBacked)
        MapGlobal(entry.global, index);
    if (++s.liveCount > s.peakCount)
        s.peakCount = s.liveCount;
    if (index > s.highestIndex)
        s.highestIndex = index;
    s.liveBytes += entry.size;
    if (s.liveBytes > s.peakBytes)
        s.peakBytes = s.liveBytes;
}

void ForgetBlock(uint32_t index)
{
    LibraryState& s = g_state;
    PLK_HandleEntry& entry = s.table[index];
    s.liveBytes -= entry.size;
    if (!entry.fileBacked)
        UnmapGlobal(entry.global, index);
    // HighestUsedBelow excludes index itself, so it works before the bit is freed. With 3 and 7 in
    // use, forgetting 7 gives 3, and forgetting 3 then gives the floor of 1.
    if (index == s.highestIndex) {
        uint32_t lower = s.entries.HighestUsedBelow(index);
        s.highestIndex = lower ? lower : 1;
    }
    ClearHandleEntry(entry);
    s.entries.SetFree(index);
    --s.liveCount;
    // Comes last because a shrink may move the table and leave the entry reference dangling.
    ShrinkHandleTable();
}

void MapGlobal(HGLOBAL global, uint32_t index)
{
    g_state.byGlobal.emplace(global, index);
}

// One global can be mapped to several indexes, so only the pair carrying this index is erased.
void UnmapGlobal(HGLOBAL global, uint32_t index)
{
    auto [first, last] = g_state.byGlobal.equal_range(global);
    for (auto it = first; it != last; ++it) {
        if (it->second == index) {
            g_state.byGlobal.erase(it);
            return;
        }
    }
}

// Pairs with equal keys are not kept in index order, so the whole range is scanned; 0 can stand
// for none because indexes start at 1.
uint32_t LowestIndexOfGlobal(HGLOBAL global)
{
    auto [first, last] = g_state.byGlobal.equal_range(global);
    uint32_t lowest = 0;
    for (auto it = first; it != last; ++it) {
        if (lowest == 0 || it->second < lowest)
            lowest = it->second;
    }
    return lowest;
}

} // namespace kinemo::palisk

using namespace kinemo::palisk;

extern "C" PALISK_API void PLK_GetTableState(unsigned long* capacity, unsigned long* highestIndex)
{
    TableLock lock;
    if (capacity)
        *capacity = g_state.capacity;
    if (highestIndex)
        *highestIndex = g_state.highestIndex;
}
