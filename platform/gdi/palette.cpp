// Logical palettes, colour references of a DC, and colour tables of DIB sections.

#include <algorithm>
#include <cstring>

#include "gdi/gdi_private.h"
#include "gdi/metafile.h"

namespace kinemo::gdi {

// Turns a colour reference into plain RGB. A high byte of 0x01 marks a palette index, held in the
// low 16 bits: 0x01000003 gives entry 3 of the DC's palette, or of the default palette when the DC
// has none.
COLORREF resolve_color(const Dc& dc, COLORREF color)
{
    if ((color >> 24) == 0x01) {
        const auto& entries =
            dc.state.palette ? dc.state.palette->entries : default_palette_entries();
        size_t index = color & 0xFFFF;
        if (entries.empty())
            return 0;
        // An index past the end falls back to entry 0, so a palette that was shrunk after the
        // colour was made still gives a colour.
        const PALETTEENTRY& e = entries[index < entries.size() ? index : 0];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    // Other high bytes are dropped, so 0x02FF8000 becomes 0x00FF8000 with no palette lookup.
    return color & 0x00FFFFFF;
}

// Palette indices are resolved first, since rgb_to_pixel gets plain RGB. A DC without a surface
// has no pixel format to convert to and gives 0.
uint32_t color_to_pixel(const Dc& dc, COLORREF color)
{
    if (!dc.surface)
        return 0;
    return rgb_to_pixel(*dc.surface, resolve_color(dc, color));
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Only version 0x300 with at least one entry is accepted. palPalEntry is a variable-length array,
// so the caller must supply palNumEntries entries behind the header; they are copied and the
// caller's block is not kept.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* logical)
{
    if (!logical || logical->palVersion != 0x300 || logical->palNumEntries == 0)
        return nullptr;
    auto palette = std::make_shared<PaletteObject>();
    palette->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
    return static_cast<HPALETTE>(register_object(palette));
}

// Ten default entries, a 6×6×6 colour cube, 20 greys and the remaining defaults. With the usual 20
// defaults that makes 10 + 216 + 20 + 10 = 256 entries.
HPALETTE WINAPI CreateHalftonePalette(HDC)
{
    auto palette = std::make_shared<PaletteObject>();
    const auto& statics = default_palette_entries();
    palette->entries.assign(statics.begin(), statics.begin() + 10);
    // Steps of 51 run from 0 to 5 × 51 = 255. Blue varies fastest, so the cube colour r, g, b
    // lands at index 10 + 36r + 6g + b.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette->entries.push_back(PALETTEENTRY{static_cast<BYTE>(r * 51),
                                                        static_cast<BYTE>(g * 51),
                                                        static_cast<BYTE>(b * 51), 0});
    // The greys run from 255 / 21 = 12 to 5100 / 21 = 242, leaving out pure black and white
    // because the cube already has them.
    for (int i = 1; i <= 20; ++i) {
        BYTE v = static_cast<BYTE>(i * 255 / 21);
        palette->entries.push_back(PALETTEENTRY{v, v, v, 0});
    }
    palette->entries.insert(palette->entries.end(), statics.begin() + 10, statics.end());
    return static_cast<HPALETTE>(register_object(palette));
}

// Both handles must resolve before anything changes, so a failed call leaves the old palette
// selected. The DC stores the object for colour lookups and the handle to return at the next
// selection.
HPALETTE WINAPI SelectPalette(HDC handle, HPALETTE paletteHandle, BOOL forceBackground)
{
    auto dc = lookup_dc(handle);
    auto palette = lookup_as<PaletteObject>(paletteHandle, OBJ_PAL);
    if (!dc || !palette)
        return nullptr;
    HGDIOBJ previous = dc->state.paletteHandle;
    dc->state.palette = palette;
    dc->state.paletteHandle = paletteHandle;
    // The recorder writes the palette's creation ahead of its first selection, so it needs the
    // object as well as the handle.
    if (dc->recorder)
        dc->recorder->select(paletteHandle, *palette);
    return static_cast<HPALETTE>(previous);
}

// A recording DC only notes the call and returns 0. Otherwise work is done only for an 8-bit
// screen or window DC with a palette that is not a stock one; the rest return 0, and a bad handle
// gives GDI_ERROR.
UINT WINAPI RealizePalette(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return GDI_ERROR;
    if (dc->recorder) {
        dc->recorder->record(META_REALIZEPALETTE, {});
        return 0;
    }
    // Only a palette screen has a system palette to map into; true colour needs nothing.
    if ((dc->kind == DcKind::Screen || dc->kind == DcKind::Window) && dc->caps.bitsPerPixel == 8 &&
        dc->state.palette && !dc->state.palette->stock)
        return realize_on_screen(dc->state.palette->entries, false);
    return 0;
}

// A null buffer asks for the palette's size, whatever first and count say. Otherwise the count is
// clamped to the entries left: 20 entries, first 16 and count 10 copy 4.
UINT WINAPI GetPaletteEntries(HPALETTE handle, UINT first, UINT count, LPPALETTEENTRY entries)
{
    auto palette = lookup_as<PaletteObject>(handle, OBJ_PAL);
    if (!palette)
        return 0;
    size_t size = palette->entries.size();
    if (!entries)
        return static_cast<UINT>(size);
    if (first >= size)
        return 0;
    UINT n = static_cast<UINT>(std::min<size_t>(count, size - first));
    std::copy_n(palette->entries.begin() + first, n, entries);
    return n;
}

// Stock palettes are read-only here. The entries are changed inside the shared object, so a DC
// that has it selected resolves palette indices to the new colours from then on.
UINT WINAPI SetPaletteEntries(HPALETTE handle, UINT first, UINT count, const PALETTEENTRY* entries)
{
    auto palette = lookup_as<PaletteObject>(handle, OBJ_PAL);
    if (!palette || !entries || palette->stock)
        return 0;
    size_t size = palette->entries.size();
    if (first >= size)
        return 0;
    UINT n = static_cast<UINT>(std::min<size_t>(count, size - first));
    std::copy_n(entries, n, palette->entries.begin() + first);
    return n;
}

// Accepts 1 to 1024 entries. Growing adds black entries at the end, shrinking drops the tail, and
// the entries that remain keep their indices.
BOOL WINAPI ResizePalette(HPALETTE handle, UINT count)
{
    auto palette = lookup_as<PaletteObject>(handle, OBJ_PAL);
    if (!palette || palette->stock || count == 0 || count > 1024)
        return FALSE;
    palette->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

// The high byte of color is masked off, so a palette-index reference is not looked up here; only
// its low 24 bits are compared.
UINT WINAPI GetNearestPaletteIndex(HPALETTE handle, COLORREF color)
{
    auto palette = lookup_as<PaletteObject>(handle, OBJ_PAL);
    if (!palette || palette->entries.empty())
        return CLR_INVALID;
    // RGBQUAD stores blue first, so the channels are swapped by name. Order is kept, which makes
    // the index found in quads valid for the palette too.
    std::vector<RGBQUAD> quads;
    for (const PALETTEENTRY& e : palette->entries)
        quads.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    return nearest_index(quads.data(), quads.size(), color & 0xFFFFFF);
}

COLORREF WINAPI GetNearestColor(HDC handle, COLORREF color)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF rgb = resolve_color(*dc, color);
    // Going to a pixel value and back gives the colour table entry the surface would really show
    // for this colour.
    if (dc->surface && dc->surface->indexed())
        return pixel_to_rgb(*dc->surface, rgb_to_pixel(*dc->surface, rgb));
    // With no surface to ask, a DC of 8 bits or fewer is matched against the system palette.
    // Deeper DCs return the resolved colour unchanged.
    if (!dc->surface && dc->caps.bitsPerPixel <= 8) {
        std::vector<RGBQUAD> colors = system_palette();
        const RGBQUAD& q = colors[nearest_index(colors.data(), colors.size(), rgb)];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return rgb;
}

// Only 8-bit DCs have system entries to report. As in GetPaletteEntries, a null buffer returns the
// total and the count is clamped to what lies beyond first.
UINT WINAPI GetSystemPaletteEntries(HDC handle, UINT first, UINT count, LPPALETTEENTRY entries)
{
    auto dc = lookup_dc(handle);
    if (!dc || dc->caps.bitsPerPixel != 8)
        return 0;
    std::vector<RGBQUAD> colors = system_palette();
    if (!entries)
        return static_cast<UINT>(colors.size());
    if (first >= colors.size())
        return 0;
    UINT n = static_cast<UINT>(std::min<size_t>(count, colors.size() - first));
    for (UINT i = 0; i < n; ++i) {
        const RGBQUAD& q = colors[first + i];
        entries[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return n;
}

// Works only while a DIB section with an indexed surface is selected into the DC; other bitmaps
// and a start past the table give 0.
UINT WINAPI GetDIBColorTable(HDC handle, UINT first, UINT count, RGBQUAD* colors)
{
    auto dc = lookup_dc(handle);
    if (!dc || !dc->state.bitmap || !dc->state.bitmap->dibSection || !colors)
        return 0;
    const Surface& surface = *dc->state.bitmap->surface;
    if (!surface.indexed() || first >= surface.colors.size())
        return 0;
    UINT n = static_cast<UINT>(std::min<size_t>(count, surface.colors.size() - first));
    std::copy_n(surface.colors.begin() + first, n, colors);
    return n;
}

// Replaces table entries only. The pixels keep their indices, so those using a changed entry take
// on its new colour without being rewritten. Entries beyond the table's end are ignored, and the
// return value is the number stored.
UINT WINAPI SetDIBColorTable(HDC handle, UINT first, UINT count, const RGBQUAD* colors)
{
    auto dc = lookup_dc(handle);
    if (!dc || !dc->state.bitmap || !dc->state.bitmap->dibSection || !colors)
        return 0;
    Surface& surface = *dc->state.bitmap->surface;
    if (!surface.indexed() || first >= surface.colors.size())
        return 0;
    UINT n = static_cast<UINT>(std::min<size_t>(count, surface.colors.size() - first));
    std::copy_n(colors, n, surface.colors.begin() + first);
    return n;
}

} // extern "C"
