#pragma once
// The nearest colour of a colour table: the smallest unweighted squared RGB distance, the lowest
// index on a tie, an exact match ending the search. PaletteSearchCache accelerates repeated
// searches against one palette: 64 colour cells each keep the palette's entries sorted by their
// least possible distance to the cell, and a 4096-slot hash remembers recent answers.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

struct PaletteSearchCache
{
    BYTE cellDirty[64]; // 1 while a cell's lists are not built
    BYTE keyReset;      // 1 until the hash keys are first cleared
    BYTE* cellIndices;  // 64 lists of count palette indices, in search order
    int count;
    uint32_t* cellDistances;      // 64 lists of count least distances, ascending
    uint32_t* hashKeys;           // 4096 keys r << 16 | g << 8 | b; all bits set = empty
    uint32_t reserved;            // always 0
    MemoryHandle keysHandle;      // 16384 bytes
    MemoryHandle answersHandle;   // 8192 bytes
    MemoryHandle indicesHandle;   // 64 x count bytes
    MemoryHandle distancesHandle; // 256 x count bytes
    WORD* hashAnswers;            // 4096 palette indices
    // Project addition: candidates compared by searches through the cells, for tests and tuning.
    uint32_t candidatesVisited;
};

inline constexpr uint32_t kPaletteHashSlots = 4096;
inline constexpr uint32_t kPaletteHashEmpty = 0xFFFFFFFFu;

// The cell (0..63) of a colour: (r >> 6) x 16 + (g >> 6) x 4 + (b >> 6).
inline constexpr int PaletteCellOf(BYTE red, BYTE green, BYTE blue)
{
    return (red >> 6) * 16 + (green >> 6) * 4 + (blue >> 6);
}

// The hash slot of a colour.
uint32_t PaletteHashOf(BYTE red, BYTE green, BYTE blue);

// Index of the entry nearest to (red, green, blue) among count entries of table, stride bytes
// apart (blue, green, red first); 0 for an empty table. The cache is used when it is locked and
// serves count entries; otherwise, or without one, every entry is compared.
WORD FindNearestColor(BYTE red, BYTE green, BYTE blue, const BYTE* table, int count, int stride,
                      PaletteSearchCache* cache);

// The index of the image's colour-table entry nearest to the colour; -1 for a null handle, an
// unreadable image or more than 8 bits. With snap set the colour becomes the entry's colour.
short LocateColorInPalette(MemoryHandle image, int* red, int* green, int* blue, BOOL snap);

// The effect libraries' spelling: FindNearestColor under this name.
inline WORD LocateColorInPalette(BYTE red, BYTE green, BYTE blue, const BYTE* table, int count,
                                 int stride, PaletteSearchCache* cache)
{
    return FindNearestColor(red, green, blue, table, count, stride, cache);
}

// A cache for a palette of 1..256 entries, unlocked with every cell dirty; null on failure.
PaletteSearchCache* CreatePaletteSearchCache(int count);
// VE_OUT_OF_MEMORY when any block cannot be locked (then nothing stays locked and searches bypass
// the cache).
VeloqErrorCode LockPaletteSearchCache(PaletteSearchCache* cache);
VeloqErrorCode UnlockPaletteSearchCache(PaletteSearchCache* cache);
void DestroyPaletteSearchCache(PaletteSearchCache* cache);
