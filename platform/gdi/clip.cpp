// Region objects and the clipping of a DC. Regions hold device coordinates; the clip region
// of a DC is kept relative to its device origin.

#include <algorithm>
#include <climits>
#include <cstring>

#include "gdi/gdi_private.h"
#include "gdi/metafile.h"
#include "gdi/shapes.h"

namespace kinemo::gdi {

namespace {

// Creates, combines, compares, moves and queries region objects, and maintains the clip region of
// a DC. Handles are resolved to shared objects at the start of a call and results are written into
// those objects, so a handle stays the same while its shape changes. The DC calls work on
// dc.state.clip; when it is unset, only the surface and the visible region limit drawing. The DC
// caches its effective clip, so a change to dc.state.clip must be followed by invalidate_clip
// before the clip is read again. When a recorder is attached, clip changes are passed to it as
// well.
std::shared_ptr<RegionObject> region_of(HRGN handle)
{
    return lookup_as<RegionObject>(handle, OBJ_REGION);
}

HRGN make_region(Region region)
{
    // The region is moved into the new object, and the handle returned here is the caller's way to
    // reach it.
    auto object = std::make_shared<RegionObject>();
    object->region = std::move(region);
    return static_cast<HRGN>(register_object(object));
}

// Combines the DC's clip region with a device-coordinate region; "no clip region" stands for
// the whole device.
int combine_clip(Dc& dc, const Region& region, int mode)
{
    // Stands in for a missing clip region, so that RGN_DIFF has something to cut from. The quarter
    // range, -536870912 to 536870911, leaves room for effective_clip to add the device origin
    // later without overflowing an int.
    Region whole = Region::from_rect(INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4);
    const Region& current = dc.state.clip ? *dc.state.clip : whole;
    switch (mode) {
    case RGN_AND:
        dc.state.clip = Region::combine(current, region, Region::Op::And);
        break;
    case RGN_OR:
        dc.state.clip = Region::combine(current, region, Region::Op::Or);
        break;
    case RGN_XOR:
        dc.state.clip = Region::combine(current, region, Region::Op::Xor);
        break;
    case RGN_DIFF:
        dc.state.clip = Region::combine(current, region, Region::Op::Diff);
        break;
    case RGN_COPY:
        dc.state.clip = region;
        break;
    // An unknown mode returns before the clip or its cache has been touched.
    default:
        return ERROR;
    }
    // Without this, effective_clip would answer with the result cached before the change. The type
    // returned is that of the clip after it is cut to the surface and the visible region, so a
    // complex clip region can still report as simple or empty.
    dc.invalidate_clip();
    return dc.effective_clip().type();
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom)
{
    return make_region(Region::from_rect(left, top, right, bottom));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect)
        return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom)
{
    return make_region(ellipse_region(RECT{left, top, right, bottom}));
}

HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rect)
{
    if (!rect)
        return nullptr;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
{
    return make_region(round_rect_region(RECT{left, top, right, bottom}, width, height));
}

HRGN WINAPI CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode)
{
    if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING))
        return nullptr;
    std::vector<std::vector<PointF>> contours;
    // The points of all contours lie end to end, so p is not reset between polygons: with counts
    // {3, 4} the first contour takes points 0 to 2 and the second takes points 3 to 6. The caller
    // must supply as many points as the counts add up to.
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 0)
            return nullptr;
        std::vector<PointF> contour;
        for (int k = 0; k < counts[i]; ++k, ++p)
            contour.push_back(PointF{double(p->x), double(p->y)});
        contours.push_back(std::move(contour));
    }
    // The contours are passed in one call, because the fill mode has to decide on holes and
    // overlaps across the whole figure, not polygon by polygon.
    return make_region(Region::from_polygons(contours, fillMode));
}

HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    // One polygon is a list with a single count, so the checks on points, count and fill mode are
    // those of CreatePolyPolygonRgn.
    return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

HRGN WINAPI ExtCreateRegion(const void* transform, DWORD bytes, const RGNDATA* data)
{
    // Transforms are not applied, so a non-null one fails the call. The size test must come before
    // the header is read.
    if (transform || !data || bytes < sizeof(RGNDATAHEADER))
        return nullptr;
    const RGNDATAHEADER& h = data->rdh;
    if (h.dwSize < sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES || h.dwSize > bytes)
        return nullptr;
    // Dividing the space left keeps a huge nCount from overflowing a multiplication. With bytes =
    // 64 and a 32-byte header, 32 / 16 allows at most 2 rectangles.
    if (h.nCount > (bytes - h.dwSize) / sizeof(RECT))
        return nullptr;
    // The rectangles start after dwSize bytes, which may be more than the header structure known
    // here.
    const auto* rects =
        reinterpret_cast<const RECT*>(reinterpret_cast<const char*>(data) + h.dwSize);
    Region region;
    for (DWORD i = 0; i < h.nCount; ++i) {
        RECT r;
        // Copied bytewise because dwSize is the caller's and need not leave the rectangles aligned
        // for a RECT.
        std::memcpy(&r, rects + i, sizeof(RECT));
        // Combining with Or lets the input rectangles overlap or come in any order.
        region = Region::combine(region, Region(r), Region::Op::Or);
    }
    return make_region(std::move(region));
}

int WINAPI CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    // dest must already be a valid region; its old contents are replaced. It may be the same
    // handle as a or b, since the combination is computed before it is assigned.
    auto target = region_of(dest);
    auto first = region_of(a);
    if (!target || !first)
        return ERROR;
    // A copy has one source, so it is handled before b is looked up, and b may be null.
    if (mode == RGN_COPY) {
        target->region = first->region;
        return target->region.type();
    }
    auto second = region_of(b);
    if (!second)
        return ERROR;
    // The mode is settled before the target is written, so a failed call leaves dest as it was.
    Region::Op op;
    switch (mode) {
    case RGN_AND:
        op = Region::Op::And;
        break;
    case RGN_OR:
        op = Region::Op::Or;
        break;
    case RGN_XOR:
        op = Region::Op::Xor;
        break;
    case RGN_DIFF:
        op = Region::Op::Diff;
        break;
    default:
        return ERROR;
    }
    target->region = Region::combine(first->region, second->region, op);
    return target->region.type();
}

BOOL WINAPI EqualRgn(HRGN a, HRGN b)
{
    auto first = region_of(a), second = region_of(b);
    if (!first || !second)
        return ERROR;
    return first->region == second->region ? TRUE : FALSE;
}

int WINAPI OffsetRgn(HRGN handle, int dx, int dy)
{
    auto region = region_of(handle);
    if (!region)
        return ERROR;
    region->region.offset(dx, dy);
    return region->region.type();
}

int WINAPI GetRgnBox(HRGN handle, LPRECT box)
{
    auto region = region_of(handle);
    if (!region || !box)
        return ERROR;
    *box = region->region.bounds();
    return region->region.type();
}

BOOL WINAPI SetRectRgn(HRGN handle, int left, int top, int right, int bottom)
{
    auto region = region_of(handle);
    if (!region)
        return FALSE;
    // Replaces the shape inside the existing object, so the handle remains valid and no new one is
    // made.
    region->region = Region::from_rect(left, top, right, bottom);
    return TRUE;
}

BOOL WINAPI PtInRegion(HRGN handle, int x, int y)
{
    auto region = region_of(handle);
    return region && region->region.contains(x, y) ? TRUE : FALSE;
}

BOOL WINAPI RectInRegion(HRGN handle, const RECT* rect)
{
    auto region = region_of(handle);
    if (!region || !rect)
        return FALSE;
    // Works on a sorted copy, as the caller's rectangle is const and may have its edges swapped:
    // {50, 10, 20, 40} is tested as {20, 10, 50, 40}.
    RECT r = *rect;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return region->region.intersects(r) ? TRUE : FALSE;
}

DWORD WINAPI GetRegionData(HRGN handle, DWORD bytes, LPRGNDATA data)
{
    auto region = region_of(handle);
    if (!region)
        return 0;
    const auto& rects = region->region.rects();
    // Callers ask twice: first with null data to learn the size, then with a buffer of at least
    // that size. Three rectangles need 32 + 3 * 16 = 80 bytes. A buffer that is too small gets 0
    // and is not written to.
    DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (!data)
        return needed;
    if (bytes < needed)
        return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = region->region.bounds();
    // An empty region has only a header; its vector may have a null data pointer, which must not
    // be given to memcpy.
    if (!rects.empty())
        std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return needed;
}

int WINAPI ExtSelectClipRgn(HDC handle, HRGN regionHandle, int mode)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return ERROR;
    // A null region means "remove the clip region" and makes sense only as a copy, because the
    // other modes need a second operand.
    if (!regionHandle) {
        if (mode != RGN_COPY)
            return ERROR;
        if (dc->recorder)
            dc->recorder->clip_region(nullptr);
        dc->state.clip.reset();
        dc->invalidate_clip();
        return dc->effective_clip().empty() ? NULLREGION : SIMPLEREGION;
    }
    auto region = region_of(regionHandle);
    if (!region)
        return ERROR;
    if (dc->recorder) {
        // The record holds the resulting clip region, so that every mode replays as a copy.
        int type = combine_clip(*dc, region->region, mode);
        if (dc->state.clip)
            dc->recorder->clip_region(&dc->state.clip->rects());
        return type;
    }
    return combine_clip(*dc, region->region, mode);
}

int WINAPI SelectClipRgn(HDC dc, HRGN region)
{
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

int WINAPI IntersectClipRect(HDC handle, int left, int top, int right, int bottom)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return ERROR;
    if (dc->recorder)
        dc->recorder->record(META_INTERSECTCLIPRECT, {left, top, right, bottom});
    // The record above keeps the logical coordinates, while the clip stores device coordinates
    // worked out now, so a later change of mapping does not move it. The DC origin is not added
    // here; effective_clip does that.
    RECT r = rect_to_device(dc->state, RECT{left, top, right, bottom});
    return combine_clip(*dc, Region::from_rect(r.left, r.top, r.right, r.bottom), RGN_AND);
}

int WINAPI ExcludeClipRect(HDC handle, int left, int top, int right, int bottom)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return ERROR;
    if (dc->recorder)
        dc->recorder->record(META_EXCLUDECLIPRECT, {left, top, right, bottom});
    RECT r = rect_to_device(dc->state, RECT{left, top, right, bottom});
    return combine_clip(*dc, Region::from_rect(r.left, r.top, r.right, r.bottom), RGN_DIFF);
}

int WINAPI OffsetClipRgn(HDC handle, int dx, int dy)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return ERROR;
    if (dc->recorder)
        dc->recorder->record(META_OFFSETCLIPRGN, {dx, dy});
    // With no clip region there is nothing to move; the call is still recorded and reports the
    // current type.
    if (dc->state.clip) {
        dc->state.clip->offset(length_to_device_x(dc->state, dx) * (dx < 0 ? -1 : 1),
                               length_to_device_y(dc->state, dy) * (dy < 0 ? -1 : 1));
        dc->invalidate_clip();
    }
    return dc->effective_clip().type();
}

int WINAPI GetClipBox(HDC handle, LPRECT box)
{
    auto dc = lookup_dc(handle);
    if (!dc || !box)
        return ERROR;
    RECT device;
    int type;
    // The effective clip is in surface coordinates, so the origin is taken off before mapping to
    // logical units: with origin (100, 50), bounds {100, 50, 300, 200} become {0, 0, 200, 150}. A
    // DC without a surface has an empty effective clip, so its box is built from the size in its
    // caps instead.
    if (dc->surface) {
        const Region& clip = dc->effective_clip();
        device = clip.bounds();
        OffsetRect(&device, -dc->origin.x, -dc->origin.y);
        type = clip.type();
    } else {
        Region area = Region::from_rect(0, 0, dc->caps.width, dc->caps.height);
        if (dc->state.clip)
            area = Region::combine(area, *dc->state.clip, Region::Op::And);
        device = area.bounds();
        type = area.type();
    }
    RECT logical = rect_to_logical(dc->state, device);
    // A mapping with a flipped axis turns the edges round, so they are sorted before the box is
    // handed out.
    if (logical.left > logical.right)
        std::swap(logical.left, logical.right);
    if (logical.top > logical.bottom)
        std::swap(logical.top, logical.bottom);
    *box = logical;
    return type;
}

int WINAPI GetClipRgn(HDC handle, HRGN regionHandle)
{
    auto dc = lookup_dc(handle);
    auto region = region_of(regionHandle);
    if (!dc || !region)
        return -1;
    // Returns 0 when no clip region is set, leaving the caller's region unchanged, 1 when it was
    // copied, and -1 for a bad handle. The copy is relative to the device origin and is not cut to
    // the surface.
    if (!dc->state.clip)
        return 0;
    region->region = *dc->state.clip;
    return 1;
}

BOOL WINAPI PtVisible(HDC handle, int x, int y)
{
    auto dc = lookup_dc(handle);
    if (!dc || !dc->surface)
        return FALSE;
    // effective_clip counts from the corner of the surface, so the origin is added: device point
    // (5, 5) with origin (100, 50) is tested at (105, 55).
    POINT p = lp_to_dp(dc->state, POINT{x, y});
    return dc->effective_clip().contains(p.x + dc->origin.x, p.y + dc->origin.y);
}

BOOL WINAPI RectVisible(HDC handle, const RECT* rect)
{
    auto dc = lookup_dc(handle);
    if (!dc || !dc->surface || !rect)
        return FALSE;
    RECT r = rect_to_device(dc->state, *rect);
    // Sorted after the mapping, since a flipped axis can swap edges that were in order in logical
    // units.
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    OffsetRect(&r, dc->origin.x, dc->origin.y);
    return dc->effective_clip().intersects(r);
}

} // extern "C"
