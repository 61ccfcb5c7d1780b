#pragma once
// What the layer sources share: the coverage product, clamped rectangle arithmetic, a mask
// reader and the steps the image object, the raster layer and the fill take on their pictures.

#include <vdibcore/division_tables.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <limits>

class CHandleHolder;
class CRasterLayer;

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

inline bool AllZero(const RECT& rect)
{
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

// Rectangles come from stored layers: arithmetic on their coordinates is done in 64 bits and
// clamped, so that an extreme rectangle is refused further on instead of wrapping.
inline LONG ClampToLong(int64_t value)
{
    if (value < std::numeric_limits<LONG>::min())
        return std::numeric_limits<LONG>::min();
    if (value > std::numeric_limits<LONG>::max())
        return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(value);
}

inline LONG Distance(LONG a, LONG b)
{
    return ClampToLong(int64_t{a} - b);
}

// The rectangle a picture of size covers with its top-left at (left, top).
inline RECT ExtentAt(LONG left, LONG top, LONG width, LONG height)
{
    return {left, top, ClampToLong(int64_t{left} + width), ClampToLong(int64_t{top} + height)};
}

// The rectangle moved by (dx, dy).
inline RECT MovedBy(const RECT& rect, LONG dx, LONG dy)
{
    return {ClampToLong(int64_t{rect.left} + dx), ClampToLong(int64_t{rect.top} + dy),
            ClampToLong(int64_t{rect.right} + dx), ClampToLong(int64_t{rect.bottom} + dy)};
}

inline SIZE SizeOf(const RECT& rect)
{
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The byte of an 8-bit image at (x, y) from the top; -1 outside it or for an unreadable image.
int MaskByteAt(MemoryHandle mask, LONG x, LONG y);

// Moves the block held by a holder into it, or empties it for null.
void HoldBlock(CHandleHolder* holder, MemoryHandle handle);

// The margins that move rectangle from onto rectangle to (positive extends).
struct Margins
{
    LONG left, top, right, bottom;
    bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

Margins MarginsBetween(const RECT& from, const RECT& to);
VeloqErrorCode ResizeBy(MemoryHandle source, MemoryHandle* result, const Margins& margins,
                        DWORD fill);
// The margins that cut a picture of size to its content rectangle.
Margins CutTo(const RECT& content, SIZE size);

// copy made a copy of source, picture and fill; deleted and null when that fails.
CRasterLayer* CloneInto(const CRasterLayer& source, CRasterLayer* copy);

} // namespace model_detail
