#pragma once
// The process-wide lookup tables of the merge and blend code, so that its inner loops work on
// bytes without dividing. Each build of the imaging core (the editor and every effect library)
// has its own set. Effects build them in their preparation step and release them in their end
// step; the tables are not guarded, so nothing reads them while they are built or released.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cassert>
#include <cstdint>

inline constexpr uint32_t kDivisionEntries = 255 * 255 + 1;

struct DivisionTableSet
{
    // Entry i = (i + 128) / 255: a product of two bytes divided by 255, rounded. The block stays
    // locked while held; the address is null before InitDivisionTables and after the release.
    MemoryHandle quotientHandle;
    BYTE* quotients;
    // rand() % 254 after srand(1), row by row; the dissolve threshold of pixel (x, y) is
    // [y % 128][x % 128].
    BYTE random[128][128];
    // sqrt(i / 255) x 255, truncated.
    BYTE squareRoot[256];
    // [a][j] = a / j in 16.16 fixed point, rounded, for j = 1..255; column 0 is never used.
    uint32_t reciprocal[256][256];
};

extern DivisionTableSet DivisionTables;

// Builds the tables (and leaves the generator seeded with 1 plus the random table's draws);
// VE_OUT_OF_MEMORY when the quotient block cannot be had. The argument is not used.
VeloqErrorCode InitDivisionTables(int unused = 0);
// Releases the quotient block; harmless when none is held. The argument is not used.
void FreeDivisionTables(int unused = 0);

// a x b / 255 rounded, for a product of two bytes (or a weighted mix a x w + b x (255 - w)).
inline BYTE DivisionQuotient(uint32_t product)
{
    assert(DivisionTables.quotients != nullptr && product < kDivisionEntries);
    return DivisionTables.quotients[product];
}

inline BYTE DissolveThreshold(uint32_t x, uint32_t y)
{
    return DivisionTables.random[y % 128][x % 128];
}

inline BYTE SquareRootByte(BYTE value)
{
    return DivisionTables.squareRoot[value];
}

// The share, in 65536ths, of alpha in a union alpha (1..255).
inline uint32_t ReciprocalShare(BYTE alpha, BYTE unionAlpha)
{
    assert(unionAlpha != 0);
    return DivisionTables.reciprocal[alpha][unionAlpha];
}
