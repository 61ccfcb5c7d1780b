#pragma once
// Reading device-independent bitmaps handed in by callers, resources and metafiles. The header
// (BITMAPCOREHEADER, BITMAPINFOHEADER or a later version), the colour table and the pixel
// bytes are checked against what the caller has before anything is read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "windef.h"

namespace kinemo::gdi {

struct Surface;
struct Dc;

struct DibFormat
{
    int width = 0;
    int height = 0; // rows, always positive
    bool topDown = false;
    int bpp = 0;
    DWORD compression = 0;
    uint32_t masks[3] = {0, 0, 0};    // BI_BITFIELDS, else zero
    std::vector<RGBQUAD> colors;      // DIB_RGB_COLORS table (or resolved DIB_PAL_COLORS)
    std::vector<WORD> paletteIndices; // DIB_PAL_COLORS table as given
    size_t headerBytes = 0;           // header, masks and colour table
    int64_t stride = 0;
    int64_t imageBytes = 0; // stride × height
};

// Parses a DIB's header and colour table. available is how many bytes of info the caller
// really has (SIZE_MAX when only the pointer is known). DIB_PAL_COLORS tables are resolved
// against the DC's palette when dc is given.
bool parse_dib(const void* info, size_t available, UINT usage, const Dc* dc, DibFormat& out);

// A read-only surface over a DIB's pixel bytes in the caller's memory; only `rows` rows (from
// the first row in memory) are present. nullptr if the format cannot be viewed.
std::shared_ptr<Surface> view_dib(const DibFormat& format, const void* bits, int rows);

// A packed DIB (header, table, bits in one block): parse and view, with the bits' length
// checked too.
std::shared_ptr<Surface> view_packed_dib(const void* packed, size_t available, UINT usage,
                                         const Dc* dc, DibFormat* formatOut = nullptr);

// A packed DIB (bottom-up, DIB_RGB_COLORS) of a rectangle of a surface, in the surface's depth;
// a monochrome device surface gets the table {zero, one}. Empty on failure.
std::vector<uint8_t> packed_dib_from(const Surface& surface, COLORREF zero, COLORREF one, int x,
                                     int y, int width, int height);
// A packed DIB (DIB_RGB_COLORS) of a parsed DIB and its bits.
std::vector<uint8_t> packed_dib_copy(const void* info, const DibFormat& format, const void* bits);

// Copies a surface into a new one of its own (pattern brushes keep a private copy).
std::shared_ptr<Surface> copy_surface(const Surface& source);

} // namespace kinemo::gdi
