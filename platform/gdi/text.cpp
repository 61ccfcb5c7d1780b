// Text output and measurement: TextOutA, ExtTextOutA, the extent functions and DrawTextA.
// Glyphs are drawn in the text colour (the mix mode does not apply to text); the character
// cell behind them takes the background colour when the background mode is opaque.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gdi/draw.h"
#include "gdi/font.h"
#include "gdi/metafile.h"
#include "gdi/paint.h"
#include "gdi/path.h"
#include "gdi/shapes.h"
#include "gdi/text.h"

namespace kinemo::gdi {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One run of text ready to place. The three vectors run in parallel, one entry per decoded
// character, and width is the clamped sum of the advances.
struct Layout
{
    std::vector<CodePoint> text;
    std::vector<uint32_t> glyphs;
    std::vector<int> advances; // device pixels
    int width = 0;
};

Layout layout(const Dc& dc, const FontInstance& font, const char* text, size_t length,
              const INT* dx, bool glyphIndices)
{
    Layout l;
    if (glyphIndices) {
        // Glyph indices arrive as little-endian byte pairs, so bytes 0x41 0x01 give glyph 0x0141.
        // An odd trailing byte is ignored.
        for (size_t i = 0; i < length / 2; ++i)
            l.text.push_back(CodePoint{
                uint32_t(uint8_t(text[2 * i])) | (uint32_t(uint8_t(text[2 * i + 1])) << 8), 2 * i});
    } else {
        l.text = decode_text(text, length);
    }
    // The sign is multiplied back on after the conversion, so negative spacing still pulls
    // characters together.
    int extra =
        length_to_device_x(dc.state, dc.state.charExtra) * (dc.state.charExtra < 0 ? -1 : 1);
    for (size_t i = 0; i < l.text.size(); ++i) {
        uint32_t glyph = glyphIndices ? l.text[i].value : font.glyph_index(l.text[i].value);
        l.glyphs.push_back(glyph);
        // A caller's dx replaces both the font's advance and the extra spacing. It is indexed by
        // character, not by byte, so it needs one entry per decoded character.
        int advance = dx ? length_to_device_x(dc.state, dx[i]) * (dx[i] < 0 ? -1 : 1)
                         : font.advance(glyph) + extra;
        l.advances.push_back(advance);
        // Spacing from a metafile can be anything; the run's width stays a device length.
        l.width =
            static_cast<int>(std::clamp<int64_t>(int64_t(l.width) + advance, -(1 << 30), 1 << 30));
    }
    return l;
}

bool antialiased(const LOGFONTA& lf)
{
    return lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY;
}

// Coverage blended over the destination in the text colour; indexed and monochrome surfaces
// take the pixels at least half covered.
void blend_glyph(Dc& dc, const GlyphImage& image, int x0, int y0, COLORREF color,
                 const Region* clip, std::vector<POINT>& solid)
{
    Surface& s = *dc.surface;
    // Surfaces below 24 bits per pixel are not blended; their pixels are either fully inked or
    // left alone.
    bool blend = s.bpp >= 24;
    const Region& visible = dc.effective_clip();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint8_t c = image.coverage[size_t(y) * image.width + x];
            if (c == 0)
                continue;
            int dx = x0 + x, dy = y0 + y;
            // Full pixels are only collected here, in device coordinates and without a clip test;
            // the caller clips them and paints them in one go. On surfaces that do not blend,
            // coverage 128 and up counts as full and the rest is dropped.
            if (c == 255 || !blend) {
                if (c >= 128)
                    solid.push_back(POINT{dx, dy});
                continue;
            }
            if (clip && !clip->contains(dx, dy))
                continue;
            // The text clip uses device coordinates, while the surface and the effective clip
            // include the DC origin, so the two tests use different points.
            int sx = dx + dc.origin.x, sy = dy + dc.origin.y;
            if (!visible.contains(sx, sy))
                continue;
            COLORREF under = pixel_to_rgb(s, s.get(sx, sy));
            // Adding 127 before dividing rounds to nearest. Black text at coverage 128 over white
            // gives (255 * 127 + 127) / 255 = 127.
            auto mix = [c](int a, int b) { return (a * (255 - c) + b * c + 127) / 255; };
            COLORREF out = RGB(mix(GetRValue(under), GetRValue(color)),
                               mix(GetGValue(under), GetGValue(color)),
                               mix(GetBValue(under), GetBValue(color)));
            uint32_t value = rgb_to_pixel(s, out);
            // Keeps the destination's top byte, which the colour conversion does not carry over
            // from the surface.
            if (s.bpp == 32)
                value |= s.get(sx, sy) & 0xFF000000;
            s.put(sx, sy, value);
        }
}

PointF add(PointF a, double ux, double uy, double k)
{
    return PointF{a.x + ux * k, a.y + uy * k};
}

// A filled band along the baseline: from `from` over `length` pixels, from `up` pixels above
// the baseline to `down` pixels below it (device directions rotated by the escapement).
std::vector<PointF> band(PointF from, double ux, double uy, double length, double up, double down)
{
    // The direction across is the baseline turned by a quarter. For horizontal text (1, 0) it is
    // (0, 1), down the screen. A negative `up` starts the band below the baseline; its thickness
    // is up + down.
    double nx = -uy, ny = ux; // downwards across the baseline
    PointF a = add(add(from, nx, ny, -up), ux, uy, 0);
    PointF b = add(a, ux, uy, length);
    PointF c = add(b, nx, ny, up + down);
    PointF d = add(a, nx, ny, up + down);
    return {a, b, c, d};
}

// Glyph outlines into the DC's path: conic segments become cubic Béziers.
void text_to_path(Dc& dc, const FontInstance& font, const Layout& l, PointF origin, double ux,
                  double uy)
{
    double pen = 0;
    for (size_t i = 0; i < l.glyphs.size(); ++i) {
        GlyphOutline outline;
        PointF p = add(origin, ux, uy, pen);
        // The pen moves before the outline is fetched, so a glyph without one still takes up its
        // advance.
        pen += l.advances[i];
        if (!font.outline(l.glyphs[i], false, nullptr, outline))
            continue;
        // Outline coordinates are 16.16 fixed point with y pointing up, so they are divided by
        // 65536 and y is subtracted.
        auto device = [&](const OutlinePoint& q) {
            return PointF{p.x + q.x / 65536.0, p.y - q.y / 65536.0};
        };
        auto pt = [](PointF f) {
            return POINT{static_cast<LONG>(std::lround(f.x)), static_cast<LONG>(std::lround(f.y))};
        };
        for (const auto& contour : outline.contours) {
            size_t n = contour.size();
            if (n < 2)
                continue;
            // Start at an on-curve point, or at the middle of the first two off-curve ones.
            size_t first = 0;
            while (first < n && !contour[first].on)
                ++first;
            PointF start;
            // With no on-curve point at all, the point implied between the last and first ones
            // serves as the start: (0, 0) and (4, 2) give (2, 1). The walk then begins at index 0,
            // because no point has been consumed yet.
            if (first == n) {
                PointF a = device(contour[0]), b = device(contour[n - 1]);
                start = PointF{(a.x + b.x) / 2, (a.y + b.y) / 2};
                first = 0;
            } else {
                start = device(contour[first]);
                first = (first + 1) % n;
            }
            dc.state.path.figureOpen = false;
            path_move_to(dc, pt(start));
            PointF current = start;
            std::vector<PointF> offs;
            // The extra step n returns to the start. After an on-curve start, step n - 1 is that
            // same point and has already drawn the closing edge; after a midpoint start, step n
            // draws the last curve.
            for (size_t k = 0; k <= n; ++k) {
                size_t index = (first + k) % n;
                const OutlinePoint& q = contour[index];
                PointF at = k == n ? start : device(q);
                bool on = k == n || q.on;
                // Two conic control points in a row imply an on-curve point halfway between them,
                // so the pending curve ends there and the new control point waits for its own end.
                if (!on && !q.cubic) {
                    if (!offs.empty()) {
                        PointF mid{(offs.back().x + at.x) / 2, (offs.back().y + at.y) / 2};
                        PointF c = offs.back();
                        // A conic equals the cubic whose controls lie two thirds of the way from
                        // each end to the conic control. On one axis, ends 0 and 6 with control 3
                        // give cubic controls 2 and 4.
                        path_bezier_to(
                            dc,
                            pt({current.x + 2.0 / 3 * (c.x - current.x),
                                current.y + 2.0 / 3 * (c.y - current.y)}),
                            pt({mid.x + 2.0 / 3 * (c.x - mid.x), mid.y + 2.0 / 3 * (c.y - mid.y)}),
                            pt(mid));
                        current = mid;
                        offs.clear();
                    }
                    offs.push_back(at);
                    continue;
                }
                // Cubic control points are held until an on-curve point arrives, with no implied
                // midpoint between them.
                if (!on && q.cubic) {
                    offs.push_back(at);
                    continue;
                }
                if (offs.size() == 1) {
                    PointF c = offs[0];
                    path_bezier_to(
                        dc,
                        pt({current.x + 2.0 / 3 * (c.x - current.x),
                            current.y + 2.0 / 3 * (c.y - current.y)}),
                        pt({at.x + 2.0 / 3 * (c.x - at.x), at.y + 2.0 / 3 * (c.y - at.y)}), pt(at));
                } else if (offs.size() >= 2) {
                    path_bezier_to(dc, pt(offs[0]), pt(offs[1]), pt(at));
                } else if (!(k == n && at.x == current.x && at.y == current.y)) {
                    path_line_to(dc, pt(at));
                }
                offs.clear();
                current = at;
            }
            path_close_figure(dc);
        }
    }
}

} // namespace

// Draws text with its reference point at a logical position.
bool draw_text(Dc& dc, int x, int y, UINT options, const RECT* rect, const char* text,
               size_t length, const INT* dx)
{
    // A missing font is the only failure reported from here; text that cannot be seen still counts
    // as drawn.
    auto font = font_for(dc);
    if (!font)
        return false;
    const TEXTMETRICA& tm = font->metrics();
    const LOGFONTA& lf = font->logfont();
    Layout l = layout(dc, *font, text, length, dx, (options & ETO_GLYPH_INDEX) != 0);
    UINT align = dc.state.textAlign;
    // With TA_UPDATECP the caller's x and y are ignored and the current position is the reference.
    POINT reference = (align & TA_UPDATECP) ? dc.state.position : POINT{x, y};
    POINT ref = lp_to_dp(dc.state, reference);
    // Escapement is in tenths of a degree, counterclockwise, while device y grows downwards, hence
    // the minus on the sine. At 900 the baseline is (0, -1), up the screen, and the direction
    // across it is (1, 0), to the right.
    double angle = lf.lfEscapement * kPi / 1800.0;
    double ux = std::cos(angle), uy = -std::sin(angle); // along the baseline, device axes
    double nx = -uy, ny = ux;                           // down across it
    double along = 0;
    switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
    case TA_RIGHT:
        along = -l.width;
        break;
    case TA_CENTER:
        along = -l.width / 2.0;
        break;
    default:
        break;
    }
    // Moves from the reference point to the baseline: down by the ascent when the reference is the
    // cell's top, up by the descent when it is the bottom.
    double across = 0;
    switch (align & (TA_TOP | TA_BOTTOM | TA_BASELINE)) {
    case TA_BASELINE:
        across = 0;
        break;
    case TA_BOTTOM:
        across = -tm.tmDescent;
        break;
    default:
        across = tm.tmAscent;
        break;
    }
    PointF origin{ref.x + ux * along + nx * across, ref.y + uy * along + ny * across};
    if (align & TA_UPDATECP) {
        // TA_CENTER contains the TA_RIGHT bit, so it has to be tested first. Centred text leaves
        // the position where it was, and right-aligned text moves it back by the width.
        int move = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -l.width : l.width;
        POINT end{static_cast<LONG>(std::lround(ref.x + ux * move)),
                  static_cast<LONG>(std::lround(ref.y + uy * move))};
        dc.state.position = dp_to_lp(dc.state, end);
    }
    // The current position is already updated by now, so recording into a path or drawing on an
    // undrawable DC moves it just as visible text does.
    if (path_open(dc)) {
        text_to_path(dc, *font, l, origin, ux, uy);
        return true;
    }
    if (!drawable(dc))
        return true;
    RECT limit = device_limit(dc);
    std::optional<Region> clip;
    RECT deviceRect{};
    if (rect) {
        deviceRect = rect_to_device(dc.state, *rect);
        // Mapping with flipped axes can reverse the corners, so they are put in order before a
        // region is built from them.
        if (deviceRect.left > deviceRect.right)
            std::swap(deviceRect.left, deviceRect.right);
        if (deviceRect.top > deviceRect.bottom)
            std::swap(deviceRect.top, deviceRect.bottom);
    }
    Pattern background = solid_pattern(color_to_pixel(dc, dc.state.bkColor));
    // The rectangle is filled before any glyph and even for an empty string, which makes this call
    // usable as a plain fill.
    if (rect && (options & ETO_OPAQUE))
        paint_region(dc, Region(deviceRect), background, 0xF0);
    if (rect && (options & ETO_CLIPPED))
        clip = Region(deviceRect);
    auto clipped = [&](Region r) { return clip ? Region::combine(r, *clip, Region::Op::And) : r; };
    // An opaque rectangle already serves as the background, so the character cell is painted only
    // without one. The cell starts one ascent above the baseline and is tmHeight deep, turned with
    // the text.
    if (dc.state.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE))) {
        PointF top = add(origin, nx, ny, -tm.tmAscent);
        std::vector<PointF> cell = band(top, ux, uy, l.width, 0, tm.tmHeight);
        paint_region(dc, clipped(Region::from_polygons({cell}, WINDING, &limit)), background, 0xF0);
    }
    bool smooth = antialiased(lf);
    std::vector<POINT> solid;
    double pen = 0;
    for (size_t i = 0; i < l.glyphs.size(); ++i) {
        PointF p = add(origin, ux, uy, pen);
        pen += l.advances[i];
        GlyphImage image;
        int px = static_cast<int>(std::lround(p.x)), py = static_cast<int>(std::lround(p.y));
        // The drawing limits relative to this glyph's pen position, so rendering can be confined
        // to the part that may show. With a left limit of 0 and the pen at 30, the window starts
        // at -30.
        RECT window{limit.left - px, limit.top - py, limit.right - px, limit.bottom - py};
        if (!font->render(l.glyphs[i], smooth, lf.lfEscapement, nullptr, image, &window) ||
            !image.width)
            continue;
        int gx = px + image.left;
        // The image's top is measured upwards from the baseline, so it is subtracted from the
        // device y.
        int gy = py - image.top;
        blend_glyph(dc, image, gx, gy, resolve_color(dc, dc.state.textColor),
                    clip ? &*clip : nullptr, solid);
    }
    Pattern ink = solid_pattern(color_to_pixel(dc, dc.state.textColor));
    // The fully covered pixels of all glyphs go out together after the loop, and this is where
    // they meet the ETO_CLIPPED rectangle.
    paint_region(dc, clipped(Region::from_points(std::move(solid))), ink, 0xF0);
    if (lf.lfUnderline || lf.lfStrikeOut) {
        int underPos, underSize, strikePos, strikeSize;
        font->decorations(underPos, underSize, strikePos, strikeSize);
        // Positions are the tops of the strokes above the baseline (negative below).
        std::vector<std::vector<PointF>> bands;
        // The second distance is size minus position, so the band is exactly `size` thick.
        // Position -2 and size 1 give a band from 2 to 3 pixels below the baseline.
        if (lf.lfUnderline)
            bands.push_back(band(origin, ux, uy, l.width, underPos, underSize - underPos));
        if (lf.lfStrikeOut)
            bands.push_back(band(origin, ux, uy, l.width, strikePos, strikeSize - strikePos));
        paint_region(dc, clipped(Region::from_polygons(bands, WINDING, &limit)), ink, 0xF0);
    }
    return true;
}

// Text extent in logical units.
SIZE text_extent(Dc& dc, const char* text, size_t length)
{
    auto font = font_for(dc);
    if (!font)
        return SIZE{0, 0};
    // Measures with the same layout as drawing, so extra character spacing counts, but
    // caller-supplied spacing does not.
    Layout l = layout(dc, *font, text, length, nullptr, false);
    LONG cx = l.width, cy = font->metrics().tmHeight;
    const DcState& s = dc.state;
    // Device pixels are scaled back by window over viewport: 50 pixels with a window extent of 200
    // and a viewport extent of 100 are 100 logical units. Absolute values keep a flipped axis from
    // changing the sign, and equal magnitudes skip the rounding.
    if (std::abs(s.viewportExtent.cx) != std::abs(s.windowExtent.cx))
        cx = static_cast<LONG>(
            std::lround(double(cx) * std::abs(s.windowExtent.cx) / std::abs(s.viewportExtent.cx)));
    if (std::abs(s.viewportExtent.cy) != std::abs(s.windowExtent.cy))
        cy = static_cast<LONG>(
            std::lround(double(cy) * std::abs(s.windowExtent.cy) / std::abs(s.viewportExtent.cy)));
    return SIZE{cx, cy};
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

BOOL WINAPI ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                        UINT length, const INT* dx)
{
    auto dc = lookup_dc(handle);
    // Null text is accepted only with length 0, and lengths above 0x100000 bytes are refused
    // before any decoding or copying.
    if (!dc || (!text && length > 0) || length > 0x100000)
        return FALSE;
    if (dc->recorder) {
        // The recorded arguments are x, y, options, a flag for the rectangle, its four sides and
        // then any spacing. The flag tells a missing rectangle from an all-zero one, since the
        // sides are stored in both cases.
        std::vector<int32_t> args{x, y, static_cast<int32_t>(options), rect ? 1 : 0};
        RECT r = rect ? *rect : RECT{0, 0, 0, 0};
        args.insert(args.end(), {r.left, r.top, r.right, r.bottom});
        if (dx) {
            // The dx array has one entry per character, so its length comes from decoding the text
            // or from halving the byte count of glyph indices. Using the byte length would read
            // past its end for multibyte text.
            size_t count =
                (options & ETO_GLYPH_INDEX) ? length / 2 : decode_text(text, length).size();
            args.insert(args.end(), dx, dx + count);
        }
        dc->recorder->record(META_EXTTEXTOUT, std::move(args),
                             std::vector<uint8_t>(text, text + length));
        return TRUE;
    }
    return draw_text(*dc, x, y, options, rect, text ? text : "", length, dx) ? TRUE : FALSE;
}

BOOL WINAPI TextOutA(HDC handle, int x, int y, LPCSTR text, int length)
{
    auto dc = lookup_dc(handle);
    if (!dc || length < 0 || (!text && length > 0))
        return FALSE;
    // A recording DC stores the call and draws nothing, so no font is looked up at this point.
    if (dc->recorder) {
        dc->recorder->record(META_TEXTOUT, {x, y}, std::vector<uint8_t>(text, text + length));
        return TRUE;
    }
    return draw_text(*dc, x, y, 0, nullptr, text ? text : "", size_t(length), nullptr) ? TRUE
                                                                                       : FALSE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, LPSIZE size)
{
    auto dc = lookup_dc(handle);
    if (!dc || !size || length < 0 || (!text && length > 0))
        return FALSE;
    *size = text_extent(*dc, text ? text : "", size_t(length));
    return TRUE;
}

BOOL WINAPI GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size)
{
    return GetTextExtentPoint32A(dc, text, length, size);
}

BOOL WINAPI GetTextExtentExPointA(HDC handle, LPCSTR text, int length, int maxExtent, LPINT fit,
                                  LPINT dx, LPSIZE size)
{
    auto dc = lookup_dc(handle);
    if (!dc || !size || length < 0 || (!text && length > 0))
        return FALSE;
    // Offsets and counts are in bytes of the text; every byte of a character gets the extent
    // at its end.
    std::vector<CodePoint> cps = decode_text(text, size_t(length));
    int fitted = 0;
    // Each prefix is laid out from scratch, so the work grows with the square of the length.
    for (size_t i = 0; i < cps.size(); ++i) {
        size_t end = i + 1 < cps.size() ? cps[i + 1].offset : size_t(length);
        SIZE partial = text_extent(*dc, text, end);
        // A two-byte character at offset 1 puts the same extent in dx[1] and dx[2]. Entries are
        // written beyond the fitting part too, so dx must have room for `length` values.
        for (size_t b = cps[i].offset; b < end; ++b)
            if (dx)
                dx[b] = partial.cx;
        // The loop does not stop at the first prefix that is too wide, so the last one that fits
        // wins, which matters when negative spacing shrinks the run. The count ends on a character
        // boundary and never splits a multibyte character.
        if (partial.cx <= maxExtent)
            fitted = static_cast<int>(end);
    }
    // Stays 0 when not even the first character fits. The size reported next covers the whole
    // text, whatever the limit.
    if (fit)
        *fit = fitted;
    *size = text_extent(*dc, text ? text : "", size_t(length));
    return TRUE;
}

} // extern "C"
