// Mapping modes: window and viewport, and the logical-to-device conversions. Every conversion
// is exact rational arithmetic in 64 bits, rounded to the nearest integer, halves away from
// zero (the rounding of MulDiv).

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "gdi/gdi_private.h"
#include "gdi/metafile.h"

namespace kinemo::gdi {

namespace {

// Converts points, lengths and rectangles between logical and device space using the origins and
// extents in the DC's state, with a further playback transform when one is set. The setters
// maintain that state: they refuse or avoid zero extents, because both extents serve as divisors,
// and refit the viewport in isotropic mode. Extents can be changed only in the two scalable modes,
// so the mode has to be chosen before them. Where a recorder is attached, the setters also pass
// the call on to it.
int64_t div_round(int64_t numerator, int64_t denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Adding half the divisor to the magnitude rounds halves outwards: 7 / 2 is (7 + 1) / 2 = 4,
    // and -7 / 2 is -4.
    if (numerator >= 0)
        return (numerator + denominator / 2) / denominator;
    return -((-numerator + denominator / 2) / denominator);
}

LONG clamp32(int64_t v)
{
    return static_cast<LONG>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Device space is ±2^27, as on the platform: whatever logical coordinates a caller or a
// metafile gives, drawing can add, subtract and step by a pixel without overflowing.
constexpr int64_t kDeviceLimit = int64_t(1) << 27;

LONG clamp_device(int64_t v)
{
    return static_cast<LONG>(std::clamp<int64_t>(v, -kDeviceLimit, kDeviceLimit));
}

// The modes in which the caller's own extents count; in the others the extent setters change
// nothing.
bool scalable(int mode)
{
    return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
}

// MM_ISOTROPIC keeps one scale for both axes by shrinking the viewport extent of the axis with
// the larger scale; signs stay.
void fix_isotropic(DcState& s)
{
    if (s.mapMode != MM_ISOTROPIC)
        return;
    // Magnitudes alone are compared, so a flipped axis does not affect the choice.
    int64_t wx = std::llabs(s.windowExtent.cx), wy = std::llabs(s.windowExtent.cy);
    int64_t vx = std::llabs(s.viewportExtent.cx), vy = std::llabs(s.viewportExtent.cy);
    // A zero extent has no scale to compare and would divide by zero below.
    if (wx == 0 || wy == 0 || vx == 0 || vy == 0)
        return;
    // Compare vx / wx with vy / wy.
    if (vx * wy > vy * wx) {
        // The scales are compared by cross products, which fit in 64 bits. With a window of 100 x
        // 50 and a viewport of 300 x 100, 300 * 50 exceeds 100 * 100, so cx becomes 100 * 100 / 50
        // = 200 and both axes scale by 2. At least 1 is kept, since the extent is later a divisor.
        int64_t nx = std::max<int64_t>(1, div_round(wx * vy, wy));
        s.viewportExtent.cx = clamp32(s.viewportExtent.cx < 0 ? -nx : nx);
    } else if (vx * wy < vy * wx) {
        int64_t ny = std::max<int64_t>(1, div_round(wy * vx, wx));
        s.viewportExtent.cy = clamp32(s.viewportExtent.cy < 0 ? -ny : ny);
    }
}

// Gives a mode its starting extents as logical units per inch over pixels per inch. With 254 units
// at 96 dpi, 127 units across are 48 pixels.
void set_fixed_extents(DcState& s, const DeviceCaps& caps, int mode)
{
    int units = 1;
    switch (mode) {
    case MM_LOMETRIC:
        units = 254;
        break;
    case MM_HIMETRIC:
        units = 2540;
        break;
    case MM_LOENGLISH:
        units = 100;
        break;
    case MM_HIENGLISH:
        units = 1000;
        break;
    case MM_TWIPS:
        units = 1440;
        break;
    case MM_ISOTROPIC:
        // Isotropic mode starts out like MM_LOMETRIC, until the caller sets extents of its own.
        units = 254;
        break;
    default:
        // Modes without a physical unit map one to one, with y growing downwards.
        s.windowExtent = SIZE{1, 1};
        s.viewportExtent = SIZE{1, 1};
        return;
    }
    // Units per inch against device pixels per inch; y grows upwards.
    s.windowExtent = SIZE{units, units};
    s.viewportExtent = SIZE{caps.dpiX, -caps.dpiY};
}

} // namespace

namespace {

// (v − origin) · num / den, rounded, formed wide: coordinates, origins and extents are any
// 32-bit values, and a played metafile scales once more. The result stays far inside int64.
int64_t scaled(int64_t v, int64_t origin, int64_t num, int64_t den)
{
    // A length conversion passes a product of two 32-bit extents as num, and a further factor of
    // 32 bits or more no longer fits in 64. The divisor must not be zero.
    __int128 n = (static_cast<__int128>(v) - origin) * num;
    __int128 d = den;
    // The divisor is made positive so that adding half of it rounds in the right direction.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
    // Leaves room for callers to add a 32-bit origin to the result without overflowing.
    constexpr __int128 kLimit = __int128(1) << 60;
    return static_cast<int64_t>(std::clamp(q, -kLimit, kLimit));
}

// One axis of the playback transform. With from = 10, to = 100 and a scale of 2 / 1, the value 15
// becomes 110.
int64_t to_target(int64_t v, LONG from, LONG to, LONG num, LONG den)
{
    return scaled(v, from, num, den) + to;
}

// The inverse of to_target, with origins and ratio swapped: 110 becomes (110 - 100) / 2 + 10 = 15.
// Here num is the divisor and must not be zero.
int64_t from_target(int64_t v, LONG from, LONG to, LONG num, LONG den)
{
    return scaled(v, to, den, num) + from;
}

} // namespace

POINT lp_to_dp(const DcState& s, POINT p)
{
    // The sum stays in 64 bits through the playback step; the device limit is applied once, at the
    // end.
    int64_t x =
        scaled(p.x, s.windowOrigin.x, s.viewportExtent.cx, s.windowExtent.cx) + s.viewportOrigin.x;
    int64_t y =
        scaled(p.y, s.windowOrigin.y, s.viewportExtent.cy, s.windowExtent.cy) + s.viewportOrigin.y;
    const PlaybackTransform& t = s.playback;
    if (!t.identity()) {
        x = to_target(x, t.from.x, t.to.x, t.num.cx, t.den.cx);
        y = to_target(y, t.from.y, t.to.y, t.num.cy, t.den.cy);
    }
    return POINT{clamp_device(x), clamp_device(y)};
}

// Undoes lp_to_dp in reverse order, playback first. The trip is not exact: at 254 units to 96
// pixels, logical 1 rounds to device 0 and comes back as 0.
POINT dp_to_lp(const DcState& s, POINT p)
{
    int64_t dx = p.x, dy = p.y;
    const PlaybackTransform& t = s.playback;
    if (!t.identity()) {
        dx = from_target(dx, t.from.x, t.to.x, t.num.cx, t.den.cx);
        dy = from_target(dy, t.from.y, t.to.y, t.num.cy, t.den.cy);
    }
    int64_t x =
        scaled(dx, s.viewportOrigin.x, s.windowExtent.cx, s.viewportExtent.cx) + s.windowOrigin.x;
    int64_t y =
        scaled(dy, s.viewportOrigin.y, s.windowExtent.cy, s.viewportExtent.cy) + s.windowOrigin.y;
    // Logical coordinates may use the full 32-bit range, so the narrower device limit does not
    // apply.
    return POINT{clamp32(x), clamp32(y)};
}

// The same mapping in floating point, without rounding or clamping, for callers that need
// fractions of a pixel.
PointF lp_to_dp_f(const DcState& s, double x, double y)
{
    PointF d{(x - s.windowOrigin.x) * s.viewportExtent.cx / s.windowExtent.cx + s.viewportOrigin.x,
             (y - s.windowOrigin.y) * s.viewportExtent.cy / s.windowExtent.cy + s.viewportOrigin.y};
    const PlaybackTransform& t = s.playback;
    if (!t.identity()) {
        d.x = (d.x - t.from.x) * t.num.cx / t.den.cx + t.to.x;
        d.y = (d.y - t.from.y) * t.num.cy / t.den.cy + t.to.y;
    }
    return d;
}

// Origins play no part in a length, and its sign is dropped. Both ratios are multiplied into one
// so that rounding happens once. The playback factors are used without asking identity(), so its
// denominators must be nonzero even then.
int length_to_device_x(const DcState& s, int length)
{
    return clamp_device(
        std::llabs(scaled(length, 0, int64_t(s.viewportExtent.cx) * s.playback.num.cx,
                          int64_t(s.windowExtent.cx) * s.playback.den.cx)));
}

// With the metric modes' negative y extent, 254 units at 96 dpi still give 96, not -96.
int length_to_device_y(const DcState& s, int length)
{
    return clamp_device(
        std::llabs(scaled(length, 0, int64_t(s.viewportExtent.cy) * s.playback.num.cy,
                          int64_t(s.windowExtent.cy) * s.playback.den.cy)));
}

// The corners are converted separately and not sorted. With y growing upwards, top 0 and bottom
// 254 become 0 and -96, so code that needs an ordered rectangle must sort it.
RECT rect_to_device(const DcState& s, const RECT& r)
{
    POINT a = lp_to_dp(s, POINT{r.left, r.top});
    POINT b = lp_to_dp(s, POINT{r.right, r.bottom});
    return RECT{a.x, a.y, b.x, b.y};
}

RECT rect_to_logical(const DcState& s, const RECT& r)
{
    POINT a = dp_to_lp(s, POINT{r.left, r.top});
    POINT b = dp_to_lp(s, POINT{r.right, r.bottom});
    return RECT{a.x, a.y, b.x, b.y};
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Returns the previous mode, or 0 for a bad DC or mode; 0 is not itself a mode, as MM_TEXT is 1.
int WINAPI SetMapMode(HDC handle, int mode)
{
    auto dc = lookup_dc(handle);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    DcState& s = dc->state;
    int previous = s.mapMode;
    if (dc->recorder)
        dc->recorder->record(META_SETMAPMODE, {mode});
    // Going to MM_ANISOTROPIC must not change the scale. From a scalable mode the extents stay as
    // they are; from a fixed mode they are set again to that mode's values. Other modes start from
    // their own.
    if (mode != MM_ANISOTROPIC || !scalable(previous))
        set_fixed_extents(s, dc->caps, mode == MM_ANISOTROPIC ? previous : mode);
    // Must be set before the fit, which looks at the mode and does nothing outside MM_ISOTROPIC.
    s.mapMode = mode;
    fix_isotropic(s);
    return previous;
}

int WINAPI GetMapMode(HDC handle)
{
    auto dc = lookup_dc(handle);
    return dc ? dc->state.mapMode : 0;
}

namespace {

// Shared by the origin setters; the member pointer picks the window or the viewport origin.
BOOL set_point(HDC handle, POINT DcState::*member, int x, int y, LPPOINT previous,
               uint16_t function, bool offset)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    POINT& p = dc->state.*member;
    // Copied out before the change, as p refers to the live state.
    if (previous)
        *previous = p;
    // Offsets are added in 64 bits and stop at the 32-bit limits instead of wrapping.
    if (offset)
        p = POINT{clamp32(int64_t(p.x) + x), clamp32(int64_t(p.y) + y)};
    else
        p = POINT{x, y};
    // The arguments are recorded as given: for an offset that is the step, not the resulting
    // origin.
    if (dc->recorder)
        dc->recorder->record(function, {x, y});
    return TRUE;
}

BOOL get_point(HDC handle, POINT DcState::*member, LPPOINT out)
{
    auto dc = lookup_dc(handle);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*member;
    return TRUE;
}

BOOL set_extent(HDC handle, SIZE DcState::*member, int x, int y, LPSIZE previous, uint16_t function)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    SIZE& e = dc->state.*member;
    if (previous)
        *previous = e;
    // Recorded before the mode is checked, so the call reaches the recorder even when this DC
    // ignores it.
    if (dc->recorder)
        dc->recorder->record(function, {x, y});
    // In a fixed mode the call succeeds but leaves the extents alone.
    if (!scalable(dc->state.mapMode))
        return TRUE;
    if (x == 0 || y == 0)
        return FALSE;
    e = SIZE{x, y};
    // In isotropic mode the viewport is refitted after a change to either extent, so reading it
    // back may give smaller values than were set.
    fix_isotropic(dc->state);
    return TRUE;
}

// Multiplies the current extent by a fraction for each axis. It follows set_extent in its
// recording and mode checks.
BOOL scale_extent(HDC handle, SIZE DcState::*member, int xNum, int xDenom, int yNum, int yDenom,
                  LPSIZE previous, uint16_t function)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    SIZE& e = dc->state.*member;
    if (previous)
        *previous = e;
    if (dc->recorder)
        dc->recorder->record(function, {xNum, xDenom, yNum, yDenom});
    if (!scalable(dc->state.mapMode))
        return TRUE;
    if (xDenom == 0 || yDenom == 0)
        return FALSE;
    // Multiplying before dividing keeps the precision; the quotient is cut towards zero, so 5 * 1
    // / 2 gives 2.
    int64_t nx = int64_t(e.cx) * xNum / xDenom, ny = int64_t(e.cy) * yNum / yDenom;
    // An extent of 1 scaled by 1 / 2 would become 0 and later be a divisor, so the call fails and
    // both axes keep their values.
    if (nx == 0 || ny == 0)
        return FALSE;
    e = SIZE{clamp32(nx), clamp32(ny)};
    fix_isotropic(dc->state);
    return TRUE;
}

BOOL get_extent(HDC handle, SIZE DcState::*member, LPSIZE out)
{
    auto dc = lookup_dc(handle);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*member;
    return TRUE;
}

} // namespace

BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return set_point(dc, &DcState::windowOrigin, x, y, previous, META_SETWINDOWORG, false);
}

BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT origin)
{
    return get_point(dc, &DcState::windowOrigin, origin);
}

BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return set_point(dc, &DcState::viewportOrigin, x, y, previous, META_SETVIEWPORTORG, false);
}

BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT origin)
{
    return get_point(dc, &DcState::viewportOrigin, origin);
}

BOOL WINAPI OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return set_point(dc, &DcState::windowOrigin, dx, dy, previous, META_OFFSETWINDOWORG, true);
}

BOOL WINAPI OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return set_point(dc, &DcState::viewportOrigin, dx, dy, previous, META_OFFSETVIEWPORTORG, true);
}

BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, LPSIZE previous)
{
    return set_extent(dc, &DcState::windowExtent, x, y, previous, META_SETWINDOWEXT);
}

BOOL WINAPI GetWindowExtEx(HDC dc, LPSIZE extent)
{
    return get_extent(dc, &DcState::windowExtent, extent);
}

BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, LPSIZE previous)
{
    return set_extent(dc, &DcState::viewportExtent, x, y, previous, META_SETVIEWPORTEXT);
}

BOOL WINAPI GetViewportExtEx(HDC dc, LPSIZE extent)
{
    return get_extent(dc, &DcState::viewportExtent, extent);
}

BOOL WINAPI ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous)
{
    return scale_extent(dc, &DcState::windowExtent, xNum, xDenom, yNum, yDenom, previous,
                        META_SCALEWINDOWEXT);
}

BOOL WINAPI ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous)
{
    return scale_extent(dc, &DcState::viewportExtent, xNum, xDenom, yNum, yDenom, previous,
                        META_SCALEVIEWPORTEXT);
}

// Converts in place. A count of 0 succeeds even with a null array, while a negative count fails
// before a point is changed.
BOOL WINAPI LPtoDP(HDC handle, LPPOINT points, int count)
{
    auto dc = lookup_dc(handle);
    if (!dc || (!points && count > 0) || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = lp_to_dp(dc->state, points[i]);
    return TRUE;
}

BOOL WINAPI DPtoLP(HDC handle, LPPOINT points, int count)
{
    auto dc = lookup_dc(handle);
    if (!dc || (!points && count > 0) || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = dp_to_lp(dc->state, points[i]);
    return TRUE;
}

} // extern "C"
