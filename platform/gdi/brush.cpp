// Pens and brushes: creation, and realising a brush as a pattern of a DC's pixel values.

#include <algorithm>
#include <cstring>

#include "gdi/dib.h"
#include "gdi/paint.h"

namespace kinemo::gdi {

namespace {

// Hatch lines of the 8 × 8 cell, by style.
bool hatch_bit(int hatch, int x, int y)
{
    // With eight columns numbered 0 to 7, the backward diagonal is x + y == 7: it runs from (7, 0)
    // to (0, 7) and continues in the neighbouring cell without a gap.
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 0;
    case HS_VERTICAL:
        return x == 0;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 0 || y == 0;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

// The % operator truncates toward zero, so a negative v gives a negative remainder. Adding m
// brings it back into 0 to m - 1: -3 with m = 8 gives -3, then 5. m must be positive.
int positive_mod(int64_t v, int m)
{
    int r = static_cast<int>(v % m);
    return r < 0 ? r + m : r;
}

} // namespace

// Writes n pixel values for the run that starts at (x, y) and, if paint is given, a 1 or 0 per
// pixel telling whether it is to be drawn. The none flag is not consulted here, so callers have to
// test it themselves.
void Pattern::fetch(int x, int y, int n, uint32_t* out, uint8_t* paint) const
{
    if (solid) {
        std::fill_n(out, n, value);
        if (paint)
            std::fill_n(paint, n, uint8_t(1));
        return;
    }
    // The subtraction is done in 64 bits because two ints far apart would overflow. With an origin
    // of 5 and a width of 8, x = 2 gives -3 and so starts at column 5.
    int py = positive_mod(int64_t(y) - origin.y, height);
    int px = positive_mod(int64_t(x) - origin.x, width);
    const uint32_t* rowValues = values.data() + static_cast<size_t>(py) * width;
    const uint8_t* rowMask = masked() ? mask.data() + static_cast<size_t>(py) * width : nullptr;
    for (int i = 0; i < n; ++i) {
        out[i] = rowValues[px];
        if (paint)
            paint[i] = rowMask ? rowMask[px] : 1;
        // The row stays fixed for the whole run, so only the column has to wrap, which avoids a
        // division per pixel.
        if (++px == width)
            px = 0;
    }
}

Pattern solid_pattern(uint32_t value)
{
    Pattern p;
    p.value = value;
    return p;
}

// Carries only the pen's colour. Width and dash style are not part of the pattern and must be
// taken from the pen itself.
Pattern pen_pattern(const Dc& dc)
{
    const PenObject* pen = dc.state.pen.get();
    if (!pen || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) {
        Pattern p;
        p.none = true;
        return p;
    }
    // The DC's pen colour is read at realisation, so changing it affects the next call without a
    // new pen.
    COLORREF color = pen->dcPen ? dc.state.dcPenColor : pen->pen.lopnColor;
    return solid_pattern(color_to_pixel(dc, color));
}

// The result is a snapshot of the DC's colours, origin, palette and pixel format. After any of
// these change, the brush has to be realised again.
Pattern realize_brush(const Dc& dc, const BrushObject& brush)
{
    Pattern p;
    if (!dc.surface || brush.style == BS_NULL) {
        p.none = true;
        return p;
    }
    const Surface& target = *dc.surface;
    // The brush origin is relative to the DC's own origin, so both are added: 3 and 10 give 13,
    // and fetch then puts pattern column 0 at x = 13.
    p.origin = POINT{dc.state.brushOrigin.x + dc.origin.x, dc.state.brushOrigin.y + dc.origin.y};
    if (brush.style == BS_SOLID) {
        p.value = color_to_pixel(dc, brush.dcBrush ? dc.state.dcBrushColor : brush.color);
        return p;
    }
    if (brush.style == BS_HATCHED) {
        p.solid = false;
        p.width = p.height = 8;
        uint32_t fore = color_to_pixel(dc, brush.color);
        uint32_t back = color_to_pixel(dc, dc.state.bkColor);
        bool transparent = dc.state.bkMode == TRANSPARENT;
        p.values.resize(64);
        // Only a transparent background needs a mask, to leave the gaps between lines untouched.
        // In opaque mode the gaps are painted in the background colour.
        if (transparent)
            p.mask.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool line = hatch_bit(brush.hatch, x, y);
                p.values[static_cast<size_t>(y * 8 + x)] = line ? fore : back;
                if (transparent)
                    p.mask[static_cast<size_t>(y * 8 + x)] = line ? 1 : 0;
            }
        return p;
    }
    if (!brush.pattern) {
        p.none = true;
        return p;
    }
    const Surface& pattern = *brush.pattern;
    p.solid = false;
    p.width = pattern.width;
    p.height = pattern.height;
    // Widening before the multiplication keeps large dimensions from overflowing int.
    p.values.resize(static_cast<size_t>(p.width) * p.height);
    // A monochrome device pattern paints 0 in the text colour and 1 in the background colour.
    bool mono = pattern.monochrome_device;
    uint32_t zero = color_to_pixel(dc, dc.state.textColor);
    uint32_t one = color_to_pixel(dc, dc.state.bkColor);
    std::vector<RGBQUAD> table = pattern.colors;
    // Palette indices are resolved here, against the palette now selected in the DC, so one brush
    // can give different colours on different DCs. The table is a local copy, which leaves the
    // brush unchanged.
    if (!brush.paletteIndices.empty()) {
        const auto& entries =
            dc.state.palette ? dc.state.palette->entries : default_palette_entries();
        table.clear();
        for (WORD index : brush.paletteIndices) {
            // An index past the end of the palette falls back to entry 0, and an empty palette
            // yields black.
            const PALETTEENTRY& e = entries.empty() ? PALETTEENTRY{0, 0, 0, 0}
                                                    : entries[index < entries.size() ? index : 0];
            table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
        }
        // Brings the table to the length of the pattern's own colour table, padding with black or
        // dropping the excess.
        table.resize(pattern.colors.size(), RGBQUAD{0, 0, 0, 0});
    }
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t v = pattern.get(x, y);
            uint32_t out;
            if (mono) {
                out = (v & 1) ? one : zero;
            } else if (pattern.indexed()) {
                const RGBQUAD& q = table[v < table.size() ? v : 0];
                out = rgb_to_pixel(target, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
            } else {
                // Pixels without a colour table go through a COLORREF, which converts from the
                // pattern's format to the target's.
                out = rgb_to_pixel(target, pixel_to_rgb(pattern, v));
            }
            p.values[static_cast<size_t>(y) * p.width + x] = out;
        }
    return p;
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

HPEN WINAPI CreatePen(int style, int width, COLORREF color)
{
    if (style < 0)
        return nullptr;
    auto pen = std::make_shared<PenObject>();
    // The mask drops the bits outside the line style, such as end caps and joins. PS_USERSTYLE (7)
    // lies above PS_INSIDEFRAME (6) and so becomes PS_SOLID.
    int kind = style & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME)
        kind = PS_SOLID; // user and alternate styles draw as solid lines
    pen->pen.lopnStyle = static_cast<UINT>(kind);
    // A negative width is stored as 0 and does not make the call fail.
    pen->pen.lopnWidth = POINT{std::max(0, width), 0};
    pen->pen.lopnColor = color;
    return static_cast<HPEN>(register_object(pen));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* logical)
{
    if (!logical)
        return nullptr;
    // Only the x member of the width is used. A style too large for int turns negative in the cast
    // and is rejected by CreatePen.
    return CreatePen(static_cast<int>(logical->lopnStyle), logical->lopnWidth.x,
                     logical->lopnColor);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_SOLID;
    brush->color = color;
    return static_cast<HBRUSH>(register_object(brush));
}

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color)
{
    // Accepts just the styles hatch_bit can draw; any other would give a cell without lines.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_HATCHED;
    brush->color = color;
    brush->hatch = hatch;
    return static_cast<HBRUSH>(register_object(brush));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmapHandle)
{
    auto bitmap = lookup_as<BitmapObject>(bitmapHandle, OBJ_BITMAP);
    if (!bitmap)
        return nullptr;
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_PATTERN;
    // The brush holds its own copy of the surface, so it does not depend on the bitmap staying
    // alive or unchanged.
    brush->pattern = copy_surface(*bitmap->surface);
    if (!brush->pattern)
        return nullptr;
    brush->patternHandle = reinterpret_cast<ULONG_PTR>(bitmapHandle);
    return static_cast<HBRUSH>(register_object(brush));
}

HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed, UINT usage)
{
    DibFormat format;
    // The caller passes no length, so the block must hold a complete header, colour table and
    // pixels.
    auto view = view_packed_dib(packed, SIZE_MAX, usage, nullptr, &format);
    if (!view)
        return nullptr;
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_DIBPATTERNPT;
    // For this style the colour field holds the usage flag, and realize_brush does not read it as
    // a colour.
    brush->color = usage;
    brush->pattern = copy_surface(*view);
    if (!brush->pattern)
        return nullptr;
    // The indices are kept unresolved because no DC, and hence no palette, is known yet.
    if (usage == DIB_PAL_COLORS)
        brush->paletteIndices = format.paletteIndices;
    brush->patternHandle = reinterpret_cast<ULONG_PTR>(packed);
    return static_cast<HBRUSH>(register_object(brush));
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* logical)
{
    if (!logical)
        return nullptr;
    // The style decides what lbHatch means: a hatch number, a bitmap handle or a pointer to a
    // packed DIB. In the DIB cases lbColor carries the usage flag.
    switch (logical->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(logical->lbColor);
    // A null brush is still a registered object with a handle; realize_brush turns it into a
    // pattern with none set.
    case BS_NULL: {
        auto brush = std::make_shared<BrushObject>();
        brush->style = BS_NULL;
        return static_cast<HBRUSH>(register_object(brush));
    }
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(logical->lbHatch), logical->lbColor);
    case BS_PATTERN:
    // The 8 × 8 styles take the same path as the general ones, so a larger bitmap keeps its full
    // size.
    case BS_PATTERN8X8:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(logical->lbHatch));
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(logical->lbHatch),
                                       logical->lbColor);
    default:
        return nullptr; // BS_DIBPATTERN needs a global memory handle: not supported
    }
}

} // extern "C"
