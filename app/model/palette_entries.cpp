/*
 * Reads, writes, swaps, searches and converts colour tables in two layouts: three bytes with red
 * first, and four bytes with blue first. PaletteEntrySize decides which kinds are known; it gives
 * 0 for any other, and the remaining functions then leave the table alone. Single-entry access
 * does not check the index, so callers must keep it inside the table.
 */
#include <model/palette_entries.h>

#include <cstring>

namespace {

BYTE* EntryAt(void* palette, int index, int kind)
{
    return static_cast<BYTE*>(palette) + static_cast<ptrdiff_t>(index) * PaletteEntrySize(kind);
}

const BYTE* EntryAt(const void* palette, int index, int kind)
{
    return static_cast<const BYTE*>(palette) +
           static_cast<ptrdiff_t>(index) * PaletteEntrySize(kind);
}

} // namespace

int PaletteEntrySize(int kind)
{
    return kind == PALETTE_RGB ? 3 : kind == PALETTE_BGR0 ? 4 : 0;
}

COLORREF GetPaletteEntry(const void* palette, int index, int kind)
{
    if (palette == nullptr || PaletteEntrySize(kind) == 0)
        return 0;
    const BYTE* entry = EntryAt(palette, index, kind);
    if (kind == PALETTE_RGB)
        return RGB(entry[0], entry[1], entry[2]);
    return RGB(entry[2], entry[1], entry[0]);
}

void SetPaletteEntry(void* palette, int index, int kind, COLORREF colour)
{
    if (palette == nullptr || PaletteEntrySize(kind) == 0)
        return;
    BYTE* entry = EntryAt(palette, index, kind);
    if (kind == PALETTE_RGB) {
        entry[0] = GetRValue(colour);
        entry[1] = GetGValue(colour);
        entry[2] = GetBValue(colour);
    } else {
        entry[0] = GetBValue(colour);
        entry[1] = GetGValue(colour);
        entry[2] = GetRValue(colour);
        entry[3] = 0;
    }
}

void SwapPaletteEntries(void* palette, int first, int second, int kind)
{
    int size = PaletteEntrySize(kind);
    if (palette == nullptr || size == 0 || first == second)
        return;
    // Large enough for either layout, whose entries take three or four bytes.
    BYTE held[4];
    std::memcpy(held, EntryAt(palette, first, kind), size);
    std::memcpy(EntryAt(palette, first, kind), EntryAt(palette, second, kind), size);
    std::memcpy(EntryAt(palette, second, kind), held, size);
}

// Picks the smallest squared distance over red, green and blue. Among equals the lowest index
// wins: for (10,10,10) against (0,10,10) and (10,20,10) both distances are 100, so 0 is returned,
// and with replace set entry 0 becomes (10,10,10). A 0 also comes back for a null or empty table.
int FindNearestPaletteEntry(void* palette, int count, int kind, COLORREF colour, BOOL replace)
{
    if (palette == nullptr || count <= 0 || PaletteEntrySize(kind) == 0)
        return 0;
    int red = GetRValue(colour);
    int green = GetGValue(colour);
    int blue = GetBValue(colour);
    int best = 0;
    // Negative means no candidate yet, which a sum of squares can never be.
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        COLORREF entry = GetPaletteEntry(palette, i, kind);
        long dr = GetRValue(entry) - red;
        long dg = GetGValue(entry) - green;
        long db = GetBValue(entry) - blue;
        long distance = dr * dr + dg * dg + db * db;
        // An exact match ends the search; replacing it would change nothing.
        if (distance == 0)
            return i;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (replace)
        SetPaletteEntry(palette, best, kind, colour);
    return best;
}

VeloqErrorCode ConvertPalette(void* destination, int destinationKind, const void* source,
                              int sourceKind, int count)
{
    // The upper bound is also what keeps the copy inside the held buffer.
    if (count < 1 || count > 256)
        return VE_INVALID_PARAMETER;
    if (destination == nullptr || source == nullptr)
        return VE_INVALID_PARAMETER;
    int from = PaletteEntrySize(sourceKind);
    int to = PaletteEntrySize(destinationKind);
    // An unknown kind on either side is reported as success with the destination untouched.
    if (from == 0 || to == 0)
        return VE_SUCCESS;
    // Read whole before writing, so a table converted in place is not read after it was written.
    BYTE held[256 * 4];
    std::memcpy(held, source, static_cast<size_t>(count) * from);
    // With equal kinds the bytes are copied as they stand, including the fourth one, which the
    // conversion below sets to 0 instead.
    if (sourceKind == destinationKind) {
        std::memcpy(destination, held, static_cast<size_t>(count) * from);
        return VE_SUCCESS;
    }
    auto* out = static_cast<BYTE*>(destination);
    for (int i = 0; i < count; ++i) {
        const BYTE* entry = held + i * from;
        BYTE* target = out + i * to;
        // Both layouts hold the same three colours in opposite order.
        target[0] = entry[2];
        target[1] = entry[1];
        target[2] = entry[0];
        if (to == 4)
            target[3] = 0;
    }
    return VE_SUCCESS;
}
