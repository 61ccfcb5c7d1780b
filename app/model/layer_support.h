#pragma once
// What the layer sources share: the coverage product and a mask reader.

#include <vdibcore/division_tables.h>

#include <palisk.h>
#include <windef.h>

namespace model_detail {

// a x b / 255 rounded: the quotient table's entry, or the same value computed while the table is
// not built (hit tests may run before composition ever does).
inline BYTE Product(unsigned a, unsigned b)
{
    unsigned product = a * b;
    if (DivisionTables.quotients != nullptr)
        return DivisionTables.quotients[product];
    return static_cast<BYTE>((product + 128) / 255);
}

// The byte of an 8-bit image at (x, y) from the top; -1 outside it or for an unreadable image.
int MaskByteAt(MemoryHandle mask, LONG x, LONG y);

} // namespace model_detail
