#pragma once
// What the window room plugs into: DCs over 32-bit surfaces that it owns, with an origin (where
// device (0, 0) lies on the surface) and a visible region, and the answer to GetDC(window). The
// display reads the pixels of the surfaces it shows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "windef.h"
#include "wingdi.h"

namespace kinemo::gdi {

class Region;

// Pixel memory in one of the platform's layouts. A pixel value is what the memory holds: an
// index for 1, 4 and 8 bits, the 16-bit word for 16 bits (5-5-5 unless masks say otherwise),
// 0x00RRGGBB for 24 bits and the whole 32-bit word for 32 bits (colours write its top byte 0;
// raster operations work on all 32 bits, as on the platform).
struct Surface
{
    int width = 0;
    int height = 0;
    int bpp = 32;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue of 16 and 32 bits; 0 = the standard ones
    uint8_t* top = nullptr;        // first byte of the top row
    ptrdiff_t stride = 0;          // bytes from a row to the one below it (negative when bottom-up)
    std::vector<RGBQUAD> colors;   // colour table of an indexed surface
    // A monochrome device bitmap: blits to and from colour convert through the DC's text and
    // background colours instead of a colour table.
    bool monochrome_device = false;
    std::unique_ptr<uint8_t[]> storage;
    size_t storage_bytes = 0;
    uint8_t* buffer = nullptr; // first byte of the memory as laid out (a DIB's bottom row)

    uint8_t* row(int y) const { return top + static_cast<ptrdiff_t>(y) * stride; }
    uint32_t value_mask() const;
    uint32_t get(int x, int y) const;
    void put(int x, int y, uint32_t value);
    // Row access in pixel values, for x .. x + count - 1 of row y (all inside the surface).
    void load(int x, int y, int count, uint32_t* out) const;
    void store(int x, int y, int count, const uint32_t* in);
    bool indexed() const { return bpp <= 8; }
};

// A 32-bit top-down surface with memory of its own, zeroed.
std::shared_ptr<Surface> make_window_surface(int width, int height);
// A 32-bit surface over memory the caller owns and keeps alive while any DC uses it.
std::shared_ptr<Surface> wrap_surface(uint8_t* bits, int width, int height, ptrdiff_t stride);

// What a display reads of a surface: its size, depth and rows (0x00RRGGBB words at 32 bits).
struct SurfaceRows
{
    int width = 0;
    int height = 0;
    int bpp = 0;
    const uint8_t* top = nullptr; // the top row
    ptrdiff_t stride = 0;         // bytes from a row to the one below it
    const uint32_t* row(int y) const
    {
        return reinterpret_cast<const uint32_t*>(top + static_cast<ptrdiff_t>(y) * stride);
    }
};
SurfaceRows surface_rows(const Surface& surface);

// The bytes of a DIB's header with its masks and colour table, and of its bits as the header
// gives them (not checked against available); false when the header is not one the GDI reads
// or is longer than available.
bool dib_sizes(const void* info, size_t available, size_t* headerBytes, int64_t* imageBytes);

// A DC drawing on the surface; visible (device coordinates) limits it further when given.
HDC create_surface_dc(std::shared_ptr<Surface> surface, POINT origin, const Region* visible,
                      HWND window);
// Moves or reshapes an existing surface DC, e.g. when its window moves.
bool set_surface_dc_geometry(HDC dc, POINT origin, const Region* visible);

// GetDC/GetWindowDC/ReleaseDC of a window ask the window room through these.
struct WindowDcProvider
{
    HDC (*get)(HWND window, bool wholeWindow) = nullptr;
    int (*release)(HWND window, HDC dc) = nullptr;
};
void set_window_dc_provider(const WindowDcProvider& provider);

// A DC with a printer DC's capabilities and a fresh white page, as StartPage makes it, but no
// job: a page drawn to be looked at (print preview). Null when the DC is no printer's or the
// page raster would be too large. Deleted with DeleteDC.
HDC create_printer_page_dc(HDC printer);

} // namespace kinemo::gdi
