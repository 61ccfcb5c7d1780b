/*
 * Finds the palette entry nearest to a colour by squared RGB distance, the lowest index winning a
 * tie. A lookup first tries a hash of earlier answers, then a candidate list for the colour's
 * cell, and scans the whole table when no usable cache is at hand. Cell lists are built on first
 * use and pruned by a lower bound, so they give the same answer as the scan. The cache lives in
 * moveable memory blocks: create it, lock it before lookups, unlock it afterwards and destroy it
 * last. Lookups write to the cache, so calls sharing one must not overlap.
 */
#include <vdibcore/palette_search.h>

#include <vdibcore/dib_layout.h>

#include <palisk_guards.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

constexpr const char* kUnit = "VDibCore";
// Each channel is cut into 4 ranges of 64 levels, giving 4 * 4 * 4 cells.
constexpr int kCells = 64;

struct HashTables
{
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// The remainder keeps each table value below the slot count. PaletteHashOf joins three of them by
// XOR, which stays below that count only while it is a power of two.
constexpr HashTables MakeHashTables()
{
    HashTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        tables.red[i] = static_cast<uint16_t>(61 * i % kPaletteHashSlots);
        tables.green[i] = static_cast<uint16_t>(25 * i % kPaletteHashSlots);
        tables.blue[i] = static_cast<uint16_t>(42 * i % kPaletteHashSlots);
    }
    return tables;
}

// Built by the compiler, so no thread ever sees them half made.
constexpr HashTables kHash = MakeHashTables();

// Entries are stored blue, green, red. The largest result is 3 * 255 * 255 = 195075, far below the
// 0xFFFFFFFF that the searches start from, so the first entry examined is always taken.
uint32_t Distance(const BYTE* entry, int red, int green, int blue)
{
    int db = entry[0] - blue;
    int dg = entry[1] - green;
    int dr = entry[2] - red;
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

struct CellCandidate
{
    WORD index;
    uint32_t leastDistance;
};

// Sorts by least distance, then by index. qsort promises no order for equal elements, so the index
// has to settle ties; SearchCell's early exit on an exact match relies on it.
int CompareCellCandidates(const void* left, const void* right)
{
    const auto* a = static_cast<const CellCandidate*>(left);
    const auto* b = static_cast<const CellCandidate*>(right);
    if (a->leastDistance != b->leastDistance)
        return a->leastDistance < b->leastDistance ? -1 : 1;
    return a->index < b->index ? -1 : a->index > b->index ? 1 : 0;
}

// Distance from a channel value to the 64 levels of a cell starting at low.
int FaceDistance(int value, int low)
{
    if (value < low)
        return low - value;
    // With low = 64 the range ends at 127, so a value of 130 is 3 away.
    if (value > low + 63)
        return value - (low + 63);
    return 0;
}

bool CellListsLocked(const PaletteSearchCache* cache)
{
    return cache->cellIndices != nullptr && cache->cellDistances != nullptr;
}

// Ranks all entries by their distance to the nearest point of the cell, a lower bound for every
// colour inside it. The cell number packs red, green and blue ranges in two bits each: cell 27 is
// 1, 2, 3, so the lows are 64, 128 and 192. PaletteCellOf must use the same packing, and the lists
// must be locked.
void BuildCell(PaletteSearchCache* cache, int cell, const BYTE* table, int stride)
{
    int count = cache->count;
    // Large enough because CreatePaletteSearchCache refuses counts above 256; for the same reason
    // each index fits a byte below.
    CellCandidate candidates[256];
    int lowRed = (cell >> 4) * 64;
    int lowGreen = ((cell >> 2) & 3) * 64;
    int lowBlue = (cell & 3) * 64;
    for (int i = 0; i < count; ++i) {
        const BYTE* entry = table + static_cast<ptrdiff_t>(i) * stride;
        int db = FaceDistance(entry[0], lowBlue);
        int dg = FaceDistance(entry[1], lowGreen);
        int dr = FaceDistance(entry[2], lowRed);
        candidates[i] = {static_cast<WORD>(i), static_cast<uint32_t>(dr * dr + dg * dg + db * db)};
    }
    std::qsort(candidates, count, sizeof candidates[0], CompareCellCandidates);
    BYTE* indices = cache->cellIndices + cell * count;
    uint32_t* distances = cache->cellDistances + cell * count;
    for (int i = 0; i < count; ++i) {
        indices[i] = static_cast<BYTE>(candidates[i].index);
        distances[i] = candidates[i].leastDistance;
    }
    // Cleared only once both lists are complete, since SearchCell trusts a clean cell without
    // further checks.
    cache->cellDirty[cell] = 0;
}

WORD SearchAll(int red, int green, int blue, const BYTE* table, int count, int stride)
{
    uint32_t best = 0xFFFFFFFFu;
    WORD bestIndex = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t distance = Distance(table + static_cast<ptrdiff_t>(i) * stride, red, green, blue);
        // Strictly less, so the first of several equally near entries is kept.
        if (distance < best) {
            best = distance;
            bestIndex = static_cast<WORD>(i);
            if (distance == 0)
                break;
        }
    }
    return bestIndex;
}

WORD SearchCell(PaletteSearchCache* cache, int cell, int red, int green, int blue,
                const BYTE* table, int stride)
{
    int count = cache->count;
    const BYTE* indices = cache->cellIndices + cell * count;
    const uint32_t* leastDistances = cache->cellDistances + cell * count;
    uint32_t best = 0xFFFFFFFFu;
    WORD bestIndex = 0;
    for (int i = 0; i < count; ++i) {
        // Candidates come in ascending least distance: none further on can be nearer.
        if (best < leastDistances[i])
            break;
        ++cache->candidatesVisited;
        WORD index = indices[i];
        uint32_t distance =
            Distance(table + static_cast<ptrdiff_t>(index) * stride, red, green, blue);
        // An entry with a higher index may come earlier in the list, so ties are settled here by
        // index. The loop stops only when best is strictly below the next bound, because a
        // candidate whose bound equals it could still tie with a lower index.
        if (distance < best || (distance == best && index < bestIndex)) {
            best = distance;
            bestIndex = index;
            // Exact matches all have a bound of 0 and are sorted by index, so the first one met
            // has the lowest index.
            if (distance == 0)
                break;
        }
    }
    return bestIndex;
}

} // namespace

uint32_t PaletteHashOf(BYTE red, BYTE green, BYTE blue)
{
    return kHash.red[red] ^ kHash.green[green] ^ kHash.blue[blue];
}

// The cache is matched to the table by count alone. If colours change while the count stays the
// same, the cells must be marked dirty and the hash keys reset before the next call.
WORD FindNearestColor(BYTE red, BYTE green, BYTE blue, const BYTE* table, int count, int stride,
                      PaletteSearchCache* cache)
{
    if (table == nullptr || count <= 0)
        return 0;
    // A cache built for another palette size would name entries outside this table.
    if (cache != nullptr && cache->count != count)
        cache = nullptr;
    bool hashed = cache != nullptr && cache->hashKeys != nullptr && cache->hashAnswers != nullptr;
    uint32_t slot = 0;
    // The top byte stays 0: red 1, green 2, blue 3 gives 0x010203. No colour can therefore equal
    // the 0xFFFFFFFF that marks an empty slot.
    uint32_t key = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
    if (hashed) {
        slot = PaletteHashOf(red, green, blue);
        // Different colours can share a slot, so the full key is compared before the answer is
        // used.
        if (cache->hashKeys[slot] == key)
            return cache->hashAnswers[slot];
    }

    WORD answer;
    int cell = PaletteCellOf(red, green, blue);
    if (cache != nullptr && cache->cellDirty[cell] && CellListsLocked(cache))
        BuildCell(cache, cell, table, stride);
    if (cache != nullptr && !cache->cellDirty[cell] && CellListsLocked(cache))
        answer = SearchCell(cache, cell, red, green, blue, table, stride);
    else
        answer = SearchAll(red, green, blue, table, count, stride);

    if (hashed) {
        // A colliding colour simply replaces the older one.
        cache->hashKeys[slot] = key;
        cache->hashAnswers[slot] = answer;
    }
    return answer;
}

// Returns the index of the nearest colour, or -1 when the image has no usable palette. The
// channels are clamped to 0..255 for the search, but the caller's values change only when snap is
// set.
short LocateColorInPalette(MemoryHandle image, int* red, int* green, int* blue, BOOL snap)
{
    if (image == nullptr || red == nullptr || green == nullptr || blue == nullptr)
        return -1;
    palisk::LockedBlock block(image, kUnit);
    DibLayout layout;
    if (!block || !ReadDibLayout(block.data(), block.size(), DibCheck::ColourTable, &layout))
        return -1;
    if (layout.bits > 8 || layout.colours == 0)
        return -1;
    // Entries past 2^bits name no pixel value.
    uint64_t usable = uint64_t{1} << layout.bits;
    // A 4-bit image with 300 table entries searches 16 of them; one with 10 entries searches 10.
    int count = static_cast<int>(layout.colours < usable ? layout.colours : usable);
    const BYTE* table = block.data() + kDibHeaderBytes;
    auto clampByte = [](int value) {
        return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value);
    };
    WORD index = FindNearestColor(clampByte(*red), clampByte(*green), clampByte(*blue), table,
                                  count, 4, nullptr);
    if (snap) {
        const BYTE* entry = table + 4 * index;
        *blue = entry[0];
        *green = entry[1];
        *red = entry[2];
    }
    return static_cast<short>(index);
}

PaletteSearchCache* CreatePaletteSearchCache(int count)
{
    // Index lists hold bytes.
    if (count <= 0 || count > 256)
        return nullptr;
    // The lock functions read a null pointer as "not locked", so the pointers must start null.
    auto* cache = new (std::nothrow) PaletteSearchCache{};
    if (cache == nullptr)
        return nullptr;
    cache->count = count;
    // The keys cannot be filled while their block is unlocked, so the first successful lock does
    // it.
    cache->keyReset = 1;
    std::memset(cache->cellDirty, 1, sizeof cache->cellDirty);
    cache->keysHandle = PLK_GlobalAlloc(palisk::kMoveable, 4 * kPaletteHashSlots, kUnit, __LINE__);
    cache->answersHandle =
        PLK_GlobalAlloc(palisk::kMoveable, 2 * kPaletteHashSlots, kUnit, __LINE__);
    cache->indicesHandle = PLK_GlobalAlloc(
        palisk::kMoveable, static_cast<unsigned long>(kCells) * count, kUnit, __LINE__);
    cache->distancesHandle = PLK_GlobalAlloc(
        palisk::kMoveable, static_cast<unsigned long>(4 * kCells) * count, kUnit, __LINE__);
    if (!cache->keysHandle || !cache->answersHandle || !cache->indicesHandle ||
        !cache->distancesHandle) {
        DestroyPaletteSearchCache(cache);
        return nullptr;
    }
    return cache;
}

// Locks only the blocks whose pointer is null, so repeated calls do not stack locks and one unlock
// releases them all.
VeloqErrorCode LockPaletteSearchCache(PaletteSearchCache* cache)
{
    if (cache == nullptr)
        return VE_INVALID_PARAMETER;
    if (cache->hashKeys == nullptr)
        cache->hashKeys =
            static_cast<uint32_t*>(PLK_GlobalLock(cache->keysHandle, kUnit, __LINE__));
    if (cache->hashAnswers == nullptr)
        cache->hashAnswers =
            static_cast<WORD*>(PLK_GlobalLock(cache->answersHandle, kUnit, __LINE__));
    if (cache->cellIndices == nullptr)
        cache->cellIndices =
            static_cast<BYTE*>(PLK_GlobalLock(cache->indicesHandle, kUnit, __LINE__));
    if (cache->cellDistances == nullptr)
        cache->cellDistances =
            static_cast<uint32_t*>(PLK_GlobalLock(cache->distancesHandle, kUnit, __LINE__));
    if (!cache->hashKeys || !cache->hashAnswers || !cache->cellIndices || !cache->cellDistances) {
        // All or nothing, so that a half-locked cache is never consulted.
        UnlockPaletteSearchCache(cache);
        return VE_OUT_OF_MEMORY;
    }
    if (cache->keyReset) {
        // Fills every key with 0xFFFFFFFF. The answers need no reset, as they are read only after
        // a key matches.
        std::memset(cache->hashKeys, 0xFF, 4 * kPaletteHashSlots);
        cache->keyReset = 0;
    }
    return VE_SUCCESS;
}

VeloqErrorCode UnlockPaletteSearchCache(PaletteSearchCache* cache)
{
    if (cache == nullptr)
        return VE_SUCCESS;
    if (cache->hashKeys)
        PLK_GlobalUnlock(cache->keysHandle, kUnit, __LINE__);
    if (cache->hashAnswers)
        PLK_GlobalUnlock(cache->answersHandle, kUnit, __LINE__);
    if (cache->cellIndices)
        PLK_GlobalUnlock(cache->indicesHandle, kUnit, __LINE__);
    if (cache->cellDistances)
        PLK_GlobalUnlock(cache->distancesHandle, kUnit, __LINE__);
    // Addresses of moveable blocks may not outlive their locks. Null pointers also make
    // FindNearestColor fall back to the full scan.
    cache->hashKeys = nullptr;
    cache->hashAnswers = nullptr;
    cache->cellIndices = nullptr;
    cache->cellDistances = nullptr;
    return VE_SUCCESS;
}

void DestroyPaletteSearchCache(PaletteSearchCache* cache)
{
    if (cache == nullptr)
        return;
    // Releases any locks still held before the blocks are freed.
    UnlockPaletteSearchCache(cache);
    for (MemoryHandle handle :
         {cache->keysHandle, cache->answersHandle, cache->indicesHandle, cache->distancesHandle}) {
        // A handle is null here when its allocation failed during creation.
        if (handle)
            PLK_GlobalFree(handle, kUnit, __LINE__);
    }
    delete cache;
}
