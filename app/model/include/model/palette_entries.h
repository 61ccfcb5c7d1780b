#pragma once
// Reading, writing, searching and converting the entries of colour tables in the two layouts the
// program uses. Colours are COLORREF values, red in the low byte.

#include <veloq_error.h>
#include <windef.h>

enum EPaletteEntryKind : int
{
    // Three bytes red, green, blue (file order).
    PALETTE_RGB = 0,
    // Four bytes blue, green, red, 0 (the colour tables of DIBs).
    PALETTE_BGR0 = 1,
};

// 3, 4, or 0 for any other kind.
int PaletteEntrySize(int kind);

// The entry at index; 0 for any other kind.
COLORREF GetPaletteEntry(const void* palette, int index, int kind);
// Writes the entry at index (kind 1 with a 0 fourth byte); nothing for any other kind.
void SetPaletteEntry(void* palette, int index, int kind, COLORREF colour);
void SwapPaletteEntries(void* palette, int first, int second, int kind);

// The index of the entry nearest to the colour by the unweighted squared distance, the first of
// equals; an exact match answers at once and is never replaced. Otherwise with replace the
// winner is overwritten with the colour. 0 for no entries or another kind.
int FindNearestPaletteEntry(void* palette, int count, int kind, COLORREF colour, BOOL replace);

// Copies count entries (1..256, else VE_INVALID_PARAMETER and nothing written) from one kind into
// another; the same kind is copied as it is, any pair other than 0 and 1 copies nothing. The two
// tables may overlap.
VeloqErrorCode ConvertPalette(void* destination, int destinationKind, const void* source,
                              int sourceKind, int count);
