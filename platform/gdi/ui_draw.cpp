// Drawing helpers the window room shares: rectangles and regions painted with brushes, focus
// rectangles, 3-D edges, frame controls, and the system colours they are drawn in.

#include <algorithm>
#include <array>

#include "gdi/draw.h"
#include "gdi/metafile.h"
#include "gdi/paint.h"
#include "gdi/rop.h"
#include "gdi/shapes.h"

namespace kinemo::gdi {

namespace {

// Size of both tables in SystemColors, so valid indices run from 0 to 30. It also bounds the small
// integers that may stand in for a brush handle, 1 to 31.
constexpr int kSystemColors = 31;

// The classic colour scheme.
struct SystemColors
{
    // Guards both arrays below. It is not recursive, so GetSysColor and GetSysColorBrush must not
    // be called while it is held.
    std::mutex mutex;
    // Position is the COLOR_ index: entry 5, COLOR_WINDOW, is white and entry 15, COLOR_BTNFACE,
    // is light grey. Reordering entries would recolour every control.
    std::array<COLORREF, kSystemColors> colors{
        RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
        RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(180, 180, 180), RGB(0, 0, 255),     RGB(16, 132, 208),
        RGB(181, 181, 181), RGB(0, 0, 128),     RGB(192, 192, 192)};
    // Handles made on demand by GetSysColorBrush; a null slot means that no brush has been asked
    // for yet.
    std::array<HGDIOBJ, kSystemColors> brushes{};
};

SystemColors& system_colors()
{
    // Allocated once and not freed, so drawing that runs during static destruction still finds the
    // colours. Initialising a local static is thread-safe in C++.
    static SystemColors* s = new SystemColors;
    return *s;
}

// FillRect and friends accept a system colour index + 1 in place of a brush.
std::shared_ptr<BrushObject> brush_of(HBRUSH handle)
{
    auto value = reinterpret_cast<uintptr_t>(handle);
    // Values 1 to 31 are taken as index + 1, so 6 becomes index 5, COLOR_WINDOW. The offset keeps
    // index 0 apart from a null handle, which goes on to the lookup below.
    if (value >= 1 && value <= kSystemColors)
        handle = GetSysColorBrush(static_cast<int>(value - 1));
    return lookup_as<BrushObject>(handle, OBJ_BRUSH);
}

RECT device_rect(const Dc& dc, const RECT& r)
{
    // A mapping mode with an upward y axis, or a caller's reversed rectangle, can give corners in
    // the wrong order. Swapping them here lets callers rely on left <= right and top <= bottom.
    RECT d = rect_to_device(dc.state, r);
    if (d.left > d.right)
        std::swap(d.left, d.right);
    if (d.top > d.bottom)
        std::swap(d.top, d.bottom);
    return d;
}

// Takes device pixels, so logical rectangles must go through device_rect first. The default 0xF0
// is the raster operation byte of PATCOPY.
void fill_device(Dc& dc, const RECT& r, const Pattern& pattern, uint8_t rop = 0xF0)
{
    // A reversed rectangle collapses to an empty one: left 10 and right 8 become 10 to 10.
    // DrawEdge can produce such a rectangle when it shrinks a very narrow one.
    paint_region(
        dc, Region::from_rect(r.left, r.top, std::max(r.left, r.right), std::max(r.top, r.bottom)),
        pattern, rop);
}

Pattern color_pattern(const Dc& dc, COLORREF color)
{
    return solid_pattern(color_to_pixel(dc, color));
}

// A metafile DC records the edges as fills in logical units.
void record_edge_lines(HDC dc, RECT r, UINT flags, int topLeft, int bottomRight)
{
    // Here topLeft and bottomRight are system colour indices, whereas edge_lines takes the colours
    // themselves. Brushes are needed because each side is recorded through FillRect.
    HBRUSH light = GetSysColorBrush(topLeft), dark = GetSysColorBrush(bottomRight);
    // The order must match bits below, with the two light sides first, since the loop picks the
    // brush by i < 2. Dark sides come last so that they win the shared corners.
    RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                     {r.left, r.top, r.left + 1, r.bottom},
                     {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.right - 1, r.top, r.right, r.bottom}};
    UINT bits[4] = {BF_TOP, BF_LEFT, BF_BOTTOM, BF_RIGHT};
    for (int i = 0; i < 4; ++i)
        if (flags & bits[i])
            FillRect(dc, &sides[i], i < 2 ? light : dark);
}

// Works in device pixels, each side one pixel thick. For a 10 by 10 rectangle at the origin with
// all four flags, pixels (9,0) and (0,9) are painted light first and end up dark.
void edge_lines(Dc& dc, RECT r, UINT flags, COLORREF topLeft, COLORREF bottomRight)
{
    // Top and left in one colour, then bottom and right over the corners in the other.
    Pattern light = color_pattern(dc, topLeft), dark = color_pattern(dc, bottomRight);
    if (flags & BF_TOP)
        fill_device(dc, RECT{r.left, r.top, r.right, r.top + 1}, light);
    if (flags & BF_LEFT)
        fill_device(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    if (flags & BF_BOTTOM)
        fill_device(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    if (flags & BF_RIGHT)
        fill_device(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

DWORD WINAPI GetSysColor(int index)
{
    // An index out of range gives 0, which is also the value of black, so the result alone doesn't
    // tell the two apart.
    if (index < 0 || index >= kSystemColors)
        return 0;
    SystemColors& s = system_colors();
    std::lock_guard lock(s.mutex);
    return s.colors[static_cast<size_t>(index)];
}

HBRUSH WINAPI GetSysColorBrush(int index)
{
    if (index < 0 || index >= kSystemColors)
        return nullptr;
    SystemColors& s = system_colors();
    // Held across the check and the creation, so two threads asking for the same index get one
    // brush and one handle.
    std::lock_guard lock(s.mutex);
    // A reference into the table: assigning it below stores the handle, and later calls return the
    // same one.
    HGDIOBJ& slot = s.brushes[static_cast<size_t>(index)];
    if (!slot) {
        auto brush = std::make_shared<BrushObject>();
        brush->style = BS_SOLID;
        brush->color = s.colors[static_cast<size_t>(index)];
        brush->stock = true; // cannot be deleted
        slot = register_object(brush);
    }
    return static_cast<HBRUSH>(slot);
}

BOOL WINAPI SetSysColors(int count, const INT* indices, const COLORREF* colors)
{
    // A count of zero succeeds even with null arrays; a negative count, or null arrays with
    // entries to read, changes nothing and fails.
    if (count < 0 || (count > 0 && (!indices || !colors)))
        return FALSE;
    SystemColors& s = system_colors();
    std::lock_guard lock(s.mutex);
    for (int i = 0; i < count; ++i) {
        int index = indices[i];
        // A bad index is skipped rather than failing the call, so the other entries still take
        // effect.
        if (index < 0 || index >= kSystemColors)
            continue;
        // Keeps the red, green and blue bytes and drops the high byte, which in a COLORREF can
        // carry flags instead of colour.
        s.colors[static_cast<size_t>(index)] = colors[i] & 0xFFFFFF;
        // A brush that was already handed out is recoloured in place, so its handle stays valid
        // and later fills use the new colour.
        if (auto brush = lookup_as<BrushObject>(s.brushes[static_cast<size_t>(index)], OBJ_BRUSH))
            brush->color = colors[i] & 0xFFFFFF;
    }
    return TRUE;
}

int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle)
{
    auto dc = lookup_dc(handle);
    // Resolved before the recording branch too, so a handle that is not a brush fails without
    // leaving anything in the metafile.
    auto brush = brush_of(brushHandle);
    if (!dc || !rect || !brush)
        return 0;
    if (dc->recorder) {
        // Recorded as the platform does: the brush selected, a PATCOPY, the old brush back.
        HGDIOBJ previous = dc->state.brushHandle;
        // SelectObject needs a real handle, so the index + 1 form is translated again here;
        // brush_of gives the object, not its handle.
        auto value = reinterpret_cast<uintptr_t>(brushHandle);
        SelectObject(handle, value >= 1 && value <= kSystemColors
                                 ? GetSysColorBrush(static_cast<int>(value - 1))
                                 : brushHandle);
        // Arguments are x, y, width, height and operation, the order that write_wmf expects for
        // META_PATBLT. The rectangle {10, 20, 110, 50} is recorded as 10, 20, 100, 30.
        dc->recorder->record(META_PATBLT,
                             {rect->left, rect->top, rect->right - rect->left,
                              rect->bottom - rect->top, static_cast<int32_t>(PATCOPY)});
        SelectObject(handle, previous);
        return 1;
    }
    // The rectangle is converted to device pixels, while the brush is realised for this DC.
    fill_device(*dc, device_rect(*dc, *rect), realize_brush(*dc, *brush));
    return 1;
}

int WINAPI FrameRect(HDC handle, const RECT* rect, HBRUSH brushHandle)
{
    auto dc = lookup_dc(handle);
    auto brush = brush_of(brushHandle);
    if (!dc || !rect || !brush)
        return 0;
    if (dc->recorder) {
        // Four one-unit fills along the sides.
        const RECT& q = *rect;
        // The left and right sides start one unit down and stop one unit short, so the corners
        // belong to the top and bottom strips and are not filled twice.
        RECT sides[4] = {{q.left, q.top, q.right, q.top + 1},
                         {q.left, q.bottom - 1, q.right, q.bottom},
                         {q.left, q.top + 1, q.left + 1, q.bottom - 1},
                         {q.right - 1, q.top + 1, q.right, q.bottom - 1}};
        for (const RECT& side : sides)
            FillRect(handle, &side, brushHandle);
        return 1;
    }
    RECT r = device_rect(*dc, *rect);
    // An empty rectangle has no border to draw and reports failure here, while DrawFocusRect
    // reports success for the same case.
    if (r.right <= r.left || r.bottom <= r.top)
        return 0;
    Region outer = Region::from_rect(r.left, r.top, r.right, r.bottom);
    // Shrinking happens after the mapping to device pixels, so the frame is one pixel thick
    // whatever the DC's scale. The recorded form above is one logical unit thick instead.
    Region inner = Region::from_rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    paint_region(*dc, Region::combine(outer, inner, Region::Op::Diff), realize_brush(*dc, *brush),
                 0xF0);
    return 1;
}

BOOL WINAPI InvertRect(HDC handle, const RECT* rect)
{
    auto dc = lookup_dc(handle);
    if (!dc || !rect)
        return FALSE;
    if (dc->recorder)
        return PatBlt(handle, rect->left, rect->top, rect->right - rect->left,
                      rect->bottom - rect->top, DSTINVERT);
    // 0x55 is the operation byte of DSTINVERT, which ignores the pattern; the solid 0 merely fills
    // the parameter.
    fill_device(*dc, device_rect(*dc, *rect), solid_pattern(0), 0x55);
    return TRUE;
}

BOOL WINAPI DrawFocusRect(HDC handle, const RECT* rect)
{
    auto dc = lookup_dc(handle);
    // The drawable test has to come before dc->surface is used below. A recording DC is refused,
    // as the dotted border is made by direct pixel work.
    if (!dc || !rect || dc->recorder || !drawable(*dc))
        return FALSE;
    RECT r = device_rect(*dc, *rect);
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    // Every other pixel of the border is inverted, so drawing twice removes the rectangle.
    Region outer = Region::from_rect(r.left, r.top, r.right, r.bottom);
    Region inner = Region::from_rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    // A 2 by 2 checkerboard: the mask selects the two cells on one diagonal, and each value has
    // all of the surface's value bits set.
    Pattern dots;
    dots.solid = false;
    dots.width = dots.height = 2;
    dots.values.assign(4, dc->surface->value_mask());
    dots.mask = {1, 0, 0, 1};
    // The checkerboard is anchored to the DC's origin and not to the rectangle, so a second call
    // with the same rectangle hits the same pixels.
    dots.origin = POINT{dc->origin.x, dc->origin.y};
    // 0x5A is the operation byte of PATINVERT, destination XOR pattern. With all bits set it flips
    // a value, 0x3C to 0xC3 in eight bits, and a second pass flips it back.
    paint_region(*dc, Region::combine(outer, inner, Region::Op::Diff), dots, 0x5A);
    return TRUE;
}

BOOL WINAPI DrawEdge(HDC handle, LPRECT rect, UINT edge, UINT flags)
{
    auto dc = lookup_dc(handle);
    if (!dc || !rect)
        return FALSE;
    bool recording = dc->recorder != nullptr;
    // When recording, all the arithmetic below stays in logical units; otherwise it is in device
    // pixels, so each ring is one pixel thick at any scale.
    RECT r = recording ? *rect : device_rect(*dc, *rect);
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    bool flat = flags & (BF_FLAT | BF_MONO);
    // Picks the colour indices for one ring; mono wins over flat, and flat over the raised or
    // sunken shading. In the initial scheme EDGE_RAISED gives an outer ring of light grey (223)
    // and black, then an inner ring of white and dark grey (128).
    auto colors = [&](UINT part, bool outerRing, int& tl, int& br) {
        if (flags & BF_MONO) {
            tl = br = COLOR_WINDOWFRAME;
        } else if (flat) {
            tl = br = outerRing ? COLOR_BTNSHADOW : COLOR_BTNFACE;
        } else if (outerRing) {
            bool raised = part & BDR_RAISEDOUTER;
            tl = raised ? COLOR_3DLIGHT : COLOR_BTNSHADOW;
            br = raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT;
        } else {
            bool raised = part & BDR_RAISEDINNER;
            tl = raised ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW;
            br = raised ? COLOR_BTNSHADOW : COLOR_3DLIGHT;
        }
    };
    RECT inside = r;
    // The outer ring is drawn first and the inner one inside it. A ring that edge doesn't ask for
    // is skipped without shrinking the rectangle.
    for (int ring = 0; ring < 2; ++ring) {
        UINT part = ring == 0 ? outer : inner;
        if (!part)
            continue;
        int tl, br;
        colors(part, ring == 0, tl, br);
        if (recording)
            record_edge_lines(handle, inside, flags, tl, br);
        else
            edge_lines(*dc, inside, flags, GetSysColor(tl), GetSysColor(br));
        // Just the sides named in flags move inwards. With EDGE_RAISED and BF_RECT, {0, 0, 20, 20}
        // becomes {1, 1, 19, 19} after the first ring and {2, 2, 18, 18} after the second.
        if (flags & BF_LEFT)
            ++inside.left;
        if (flags & BF_TOP)
            ++inside.top;
        if (flags & BF_RIGHT)
            --inside.right;
        if (flags & BF_BOTTOM)
            --inside.bottom;
    }
    if ((flags & BF_MIDDLE) && recording)
        FillRect(handle, &inside, GetSysColorBrush(flat ? COLOR_WINDOW : COLOR_BTNFACE));
    else if (flags & BF_MIDDLE)
        fill_device(*dc, inside,
                    color_pattern(*dc, GetSysColor(flat ? COLOR_WINDOW : COLOR_BTNFACE)));
    // Gives the caller the area left inside the edge. Outside recording it is in device pixels and
    // must be mapped back to logical units.
    if (flags & BF_ADJUST)
        *rect = recording ? inside : rect_to_logical(dc->state, inside);
    return TRUE;
}

BOOL WINAPI DrawFrameControl(HDC handle, LPRECT rect, UINT type, UINT state)
{
    auto dc = lookup_dc(handle);
    if (!dc || !rect || dc->recorder)
        return FALSE;
    // A working copy, so the caller's rectangle is left unchanged.
    RECT r = *rect;
    bool pushed = state & DFCS_PUSHED;
    bool flat = state & (DFCS_FLAT | DFCS_MONO);
    UINT edgeFlags = BF_RECT | BF_MIDDLE | (flat ? BF_FLAT : 0);
    COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    // Glyphs are laid out in device pixels around the centre and scaled by the shorter side, while
    // DrawEdge and FillRect below take logical rectangles and map them themselves.
    RECT device = device_rect(*dc, r);
    int size = std::min(device.right - device.left, device.bottom - device.top);
    int cx = (device.left + device.right) / 2, cy = (device.top + device.bottom) / 2;
    // Fills one closed polygon in the ink colour. The points must already be in device pixels, as
    // no mapping is applied.
    auto mark = [&](const std::vector<POINT>& points) {
        std::vector<PointF> poly;
        for (POINT p : points)
            poly.push_back(PointF{double(p.x), double(p.y)});
        paint_region(*dc, Region::from_polygons({poly}, WINDING), color_pattern(*dc, ink), 0xF0);
    };
    if (type == DFC_BUTTON) {
        // The low five bits hold the button kind; the higher bits are state flags such as pushed
        // and checked. A kind that is neither push button nor radio is drawn as a check box.
        UINT kind = state & 0x1F;
        if (kind == DFCS_BUTTONPUSH) {
            DrawEdge(handle, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, edgeFlags);
            return TRUE;
        }
        bool radio = kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK);
        COLORREF face =
            GetSysColor(pushed || (state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW);
        if (radio) {
            // The far sides are computed from the near ones, so the width is exactly size even
            // when it is odd: with cx 20 and size 13 the box runs from 14 to 27.
            RECT box{cx - size / 2, cy - size / 2, cx - size / 2 + size, cy - size / 2 + size};
            Region disc = ellipse_region(box);
            Region ring = inner_boundary(disc);
            // The face is painted without its boundary ring, which is then painted in the shadow
            // colour, so no pixel is covered twice.
            paint_region(*dc, Region::combine(disc, ring, Region::Op::Diff),
                         color_pattern(*dc, face), 0xF0);
            paint_region(*dc, ring, color_pattern(*dc, GetSysColor(COLOR_BTNSHADOW)), 0xF0);
            if (state & DFCS_CHECKED) {
                // The dot is about half the circle's width: for size 13 it runs from cx - 3 to cx
                // + 3.
                RECT dot{cx - size / 4, cy - size / 4, cx - size / 4 + size / 2,
                         cy - size / 4 + size / 2};
                paint_region(*dc, ellipse_region(dot), color_pattern(*dc, ink), 0xF0);
            }
            return TRUE;
        }
        RECT inside = r;
        // BF_ADJUST moves inside past the sunken edge, so the fill and the tick below stay clear
        // of it.
        DrawEdge(handle, &inside, EDGE_SUNKEN, BF_RECT | BF_ADJUST | (flat ? BF_FLAT : 0));
        FillRect(
            handle, &inside,
            GetSysColorBrush(pushed || (state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW));
        if (state & DFCS_CHECKED) {
            RECT d = device_rect(*dc, inside);
            int s = std::min(d.right - d.left, d.bottom - d.top);
            int x = d.left + s / 6, y = d.top + s / 2;
            // The first three points trace the top of the tick and the last three return two
            // pixels lower. In a 12 by 12 box at the origin they are (2,6), (5,9), (10,2), (10,4),
            // (5,11), (2,8).
            mark({{x, y},
                  {x + s / 4, y + s / 4},
                  {d.right - s / 6, d.top + s / 6},
                  {d.right - s / 6, d.top + s / 6 + 2},
                  {x + s / 4, y + s / 4 + 2},
                  {x, y + 2}});
        }
        return TRUE;
    }
    DrawEdge(handle, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, edgeFlags);
    // Half the width of the glyph, a quarter of the shorter side but at least 2, so that tiny
    // controls still show a mark.
    int a = std::max(2, size / 4);
    if (type == DFC_SCROLL || type == DFC_MENU) {
        UINT kind = state & 0xFF;
        // DFCS_MENUARROW and DFCS_SCROLLUP are both 0, so without this a submenu arrow would point
        // up.
        if (type == DFC_MENU && kind == DFCS_MENUARROW)
            kind = DFCS_SCROLLRIGHT;
        switch (kind) {
        case DFCS_SCROLLUP:
            // With size 16 and centre (8,8), a is 4: the base runs from (4,10) to (13,10) and the
            // tip is at (8,5). The other arrows are the same triangle turned.
            mark({{cx - a, cy + a / 2}, {cx + a + 1, cy + a / 2}, {cx, cy - a / 2 - 1}});
            break;
        case DFCS_SCROLLDOWN:
        case DFCS_SCROLLCOMBOBOX:
            mark({{cx - a, cy - a / 2}, {cx + a + 1, cy - a / 2}, {cx, cy + a / 2 + 1}});
            break;
        case DFCS_SCROLLLEFT:
            mark({{cx + a / 2, cy - a}, {cx + a / 2, cy + a + 1}, {cx - a / 2 - 1, cy}});
            break;
        case DFCS_SCROLLRIGHT:
            mark({{cx - a / 2, cy - a}, {cx - a / 2, cy + a + 1}, {cx + a / 2 + 1, cy}});
            break;
        default:
            break;
        }
    } else if (type == DFC_CAPTION && (state & 0xFF) == DFCS_CAPTIONCLOSE) {
        // The cross is two thin slanted strips, each one pixel wide horizontally, filled by
        // separate calls.
        mark({{cx - a, cy - a}, {cx - a + 1, cy - a}, {cx + a + 1, cy + a}, {cx + a, cy + a}});
        mark({{cx + a, cy - a}, {cx + a + 1, cy - a}, {cx - a + 1, cy + a}, {cx - a, cy + a}});
    }
    return TRUE;
}

BOOL WINAPI FillRgn(HDC handle, HRGN regionHandle, HBRUSH brushHandle)
{
    auto dc = lookup_dc(handle);
    auto region = lookup_as<RegionObject>(regionHandle, OBJ_REGION);
    auto brush = brush_of(brushHandle);
    if (!dc || !region || !brush || dc->recorder)
        return FALSE;
    // The region is passed on as it is, in device units, whereas FillRect first maps its rectangle
    // from logical ones.
    paint_region(*dc, region->region, realize_brush(*dc, *brush), 0xF0);
    return TRUE;
}

BOOL WINAPI PaintRgn(HDC handle, HRGN regionHandle)
{
    auto dc = lookup_dc(handle);
    auto region = lookup_as<RegionObject>(regionHandle, OBJ_REGION);
    if (!dc || !region || !dc->state.brush || dc->recorder)
        return FALSE;
    // Uses the brush selected in the DC and its current drawing mode, converted to the ternary
    // operation that paint_region takes.
    paint_region(*dc, region->region, realize_brush(*dc, *dc->state.brush),
                 rop2_to_rop3(dc->state.rop2));
    return TRUE;
}

BOOL WINAPI InvertRgn(HDC handle, HRGN regionHandle)
{
    auto dc = lookup_dc(handle);
    auto region = lookup_as<RegionObject>(regionHandle, OBJ_REGION);
    if (!dc || !region || dc->recorder)
        return FALSE;
    paint_region(*dc, region->region, solid_pattern(0), 0x55);
    return TRUE;
}

BOOL WINAPI FrameRgn(HDC handle, HRGN regionHandle, HBRUSH brushHandle, int width, int height)
{
    auto dc = lookup_dc(handle);
    auto region = lookup_as<RegionObject>(regionHandle, OBJ_REGION);
    auto brush = brush_of(brushHandle);
    if (!dc || !region || !brush || width <= 0 || height <= 0 || dc->recorder)
        return FALSE;
    // The frame is the region minus the region shrunk by width × height, one pixel a step.
    Region eroded = region->region;
    // Each step keeps a pixel only if both neighbours on one axis are also in the region. With
    // width 2 and height 1, a 10 by 10 square shrinks to x 2 to 8, then to y 1 to 9. An emptied
    // region ends the loop early, and the whole region is then painted as frame.
    for (int i = 0; i < width + height && !eroded.empty(); ++i) {
        bool horizontal = i < width;
        Region a = eroded, b = eroded;
        a.offset(horizontal ? 1 : 0, horizontal ? 0 : 1);
        b.offset(horizontal ? -1 : 0, horizontal ? 0 : -1);
        eroded = Region::combine(Region::combine(eroded, a, Region::Op::And), b, Region::Op::And);
    }
    paint_region(*dc, Region::combine(region->region, eroded, Region::Op::Diff),
                 realize_brush(*dc, *brush), 0xF0);
    return TRUE;
}

} // extern "C"
