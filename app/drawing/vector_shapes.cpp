/*
 * Turns drawing objects into pixels, bounds and hit answers. Each kind of shape builds its own
 * path, and the shared base scales and offsets it, renders fill and stroke coverage, caches the
 * two planes and lays colour through them into the target. The cache is tied to the target's
 * origin and size, so a change of either, like the shape's own render flag, brings a new
 * rendering. Pictures go round all this and blend their stored pixels directly. A factory creates
 * the objects from a kind number.
 */
#include <drawing/vector_shapes.h>

#include <drawing/vector_archive.h>

#include <drawing/path_fill.h>
#include <drawing/path_stroker.h>

#include <model/global_handle.h>
#include <model/layer.h>
#include <model/layer_library.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Lays a colour through coverage and opacity into the target: rows(y) answers the coverage of
// target row top + y from column left on (null: nothing there). The uncached and the cached
// drawing share it, so that both give the same pixels.
template <typename Rows>
void LayRows(const CVectorDrawTarget& target, int32_t left, int32_t top, int32_t width,
             int32_t height, Rows rows, COLORREF colour, int32_t opacity)
{
    opacity = std::clamp(opacity, 0, 255);
    const int channel[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int32_t y = 0; y < height; ++y) {
        const BYTE* cover = rows(y);
        if (cover == nullptr)
            continue;
        // No clipping happens here, so left, top, width and height must lie within the target.
        const size_t row = size_t(top + y);
        BYTE* image = target.image + row * size_t(target.imageStride) + size_t(left) * 3;
        BYTE* mask = target.mask != nullptr
                         ? target.mask + row * size_t(target.maskStride) + size_t(left)
                         : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            // Coverage and opacity combine into one weight from 0 to 255: full coverage at opacity
            // 128 gives 128, which takes a channel from 100 towards 200 to 150. The mask moves
            // towards 255 by the same weight.
            const int a = cover[x] * opacity / 255;
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                BYTE& value = image[x * 3 + c];
                value = BYTE(value + (channel[c] - value) * a / 255);
            }
            if (mask != nullptr)
                mask[x] = BYTE(mask[x] + (255 - mask[x]) * a / 255);
        }
    }
}

void LayCoverage(const CVectorDrawTarget& target, const CCoverage& coverage, COLORREF colour,
                 int32_t opacity)
{
    if (coverage.values.empty())
        return;
    LayRows(
        target, 0, 0, target.width, target.height,
        [&](int32_t y) { return coverage.values.data() + size_t(y) * size_t(coverage.width); },
        colour, opacity);
}

bool IsUsableTarget(const CVectorDrawTarget* target)
{
    // The drawing code writes three bytes a pixel without checking again, so each row must be at
    // least that wide. The mask is optional, but if given it needs a byte a pixel.
    return target != nullptr && target->image != nullptr && target->width > 0 &&
           target->height > 0 && target->imageStride >= target->width * 3 &&
           (target->mask == nullptr || target->maskStride >= target->width);
}

// The flattened figures of a path, each closed.
std::vector<std::vector<PathPoint>> Polygons(const CVectorPath& path)
{
    std::vector<std::vector<PathPoint>> polygons;
    for (int32_t first = 0; first < path.GetCount();) {
        const int32_t last = path.FigureLastFrom(first);
        std::vector<PathPoint> polygon = {path.GetPathNode(first)->anchor};
        // A closing node adds the segment back to the start. An open figure gets none, so a stroke
        // hit finds nothing along the gap, while Winding joins the ends itself and still counts
        // the area as filled.
        const bool closed = path.GetPathNode(last)->Has(kNodeClosing);
        for (int32_t i = first; i < last || (closed && i == last); ++i) {
            const PathNode* a = path.GetPathNode(i);
            const PathNode* b = i < last ? path.GetPathNode(i + 1) : path.GetPathNode(first);
            const std::vector<PathPoint> points = FlattenSegment(*a, *b);
            polygon.insert(polygon.end(), points.begin() + 1, points.end());
        }
        polygons.push_back(std::move(polygon));
        first = last + 1;
    }
    return polygons;
}

// Counts edges to the right of the point, +1 where y grows and -1 where it falls. An edge includes
// its smaller y and leaves out its larger one, so a corner shared by two edges is not counted
// twice. In the square (0,0), (10,0), (10,10), (0,10), the point (5,5) counts only the edge at x =
// 10, whose side value of 50 gives 1.
int Winding(const std::vector<PathPoint>& polygon, double x, double y)
{
    int winding = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const PathPoint& a = polygon[i];
        const PathPoint& b = polygon[(i + 1) % polygon.size()];
        const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
        if (a.y <= y && b.y > y && side > 0)
            ++winding;
        else if (a.y > y && b.y <= y && side < 0)
            --winding;
    }
    return winding;
}

double DistanceToSegment(const PathPoint& a, const PathPoint& b, double x, double y)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    // Clamping t makes the nearest point one of the ends when the foot falls outside the segment;
    // a segment of no length uses a.
    double t = length > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / length : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

} // namespace

VectorObjectFactory InstallDrawingObjects()
{
    SetVectorObjectCloner(&CloneDrawingObject);
    return SetVectorObjectFactory(&MakeDrawingObject);
}

// An unknown kind and a failed construction both answer null, so the caller cannot tell them
// apart.
CVectorObject* MakeDrawingObject(int32_t kind, CGroupObject* parent)
{
    try {
        switch (kind) {
        case kCreatePathShape:
            return new CPathShape(parent);
        case kCreateRectangle:
            return new CBoxShape(parent, kTypeRectangle);
        case kCreateEllipse:
            return new CBoxShape(parent, kTypeEllipse);
        case kCreatePicture:
            return new CPictureObject(parent);
        default:
            return nullptr;
        }
    } catch (VeloqErrorCode) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CVectorPath> CShapeObject::BuildDrawnPath() const
{
    std::unique_ptr<CVectorPath> own = BuildPath();
    if (!own)
        return nullptr;
    // The path is a fresh one, so scaling it leaves the shape's own data alone. Scaling comes
    // before the offset, which is therefore not scaled itself: 10 with scale 2 and offset 5 gives
    // 25, not 30.
    const ScalePair scale = GetScale(0);
    own->ScaleNodes(scale.x, scale.y);
    own->TranslateNodes(double(m_offset.x), double(m_offset.y));
    return own;
}

void CShapeObject::GetBounds(RECT* out, bool recompute)
{
    if (out == nullptr)
        return;
    if (recompute || NeedsBoundsUpdate()) {
        m_rcBounds = {0, 0, 0, 0};
        std::unique_ptr<CVectorPath> path = BuildDrawnPath();
        if (path && path->GetCount() > 0) {
            // The line width is held in hundredths: for 250 the widening is ceil(1.25) + 1 = 3 on
            // each side.
            path->GetPathBounds(&m_rcBounds);
            // The stroke reaches half its width out, the smooth edge a pixel further.
            const int reach = m_bStroked ? int(std::ceil(m_nLineWidth / 200.0)) + 1 : 1;
            // Saturating: a path at the ends of the coordinate range must not wrap round.
            auto widen = [](LONG value, int by) {
                return static_cast<LONG>(
                    std::clamp<int64_t>(int64_t(value) + by, INT_MIN, INT_MAX));
            };
            m_rcBounds.left = widen(m_rcBounds.left, -reach);
            m_rcBounds.top = widen(m_rcBounds.top, -reach);
            m_rcBounds.right = widen(m_rcBounds.right, reach);
            m_rcBounds.bottom = widen(m_rcBounds.bottom, reach);
        }
        m_bBoundsStale = 0;
    }
    *out = m_rcBounds;
}

bool CShapeObject::ContainsPoint(int x, int y, CVectorObject** hit)
{
    bool inside = false;
    std::unique_ptr<CVectorPath> path = BuildDrawnPath();
    if (path && m_bVisible) {
        const auto polygons = Polygons(*path);
        if (m_bFilled) {
            // Windings are summed over all figures, so where one figure lies inside another that
            // runs the opposite way they cancel to 0 and leave a hole.
            int winding = 0;
            for (const auto& polygon : polygons)
                winding += Winding(polygon, x, y);
            inside = winding != 0;
        }
        // Half the width plus half a unit of tolerance: width 300 reaches 1.5 + 0.5 = 2 from the
        // line.
        const double reach = m_nLineWidth / 200.0 + 0.5;
        for (size_t p = 0; p < polygons.size() && !inside && m_bStroked; ++p) {
            const auto& polygon = polygons[p];
            for (size_t i = 0; i + 1 < polygon.size() && !inside; ++i)
                inside = DistanceToSegment(polygon[i], polygon[i + 1], x, y) <= reach;
        }
    }
    if (hit != nullptr)
        *hit = inside ? this : nullptr;
    return inside;
}

int CShapeObject::HitTestPart(POINT point)
{
    return ContainsPoint(point.x, point.y, nullptr) ? 1 : 0;
}

// Returns 0 also when there is nothing to draw. A plane that was not rendered stays empty, and the
// laying and caching code take that as no coverage. A nonzero result comes from the renderer and
// ends the work at once.
int CShapeObject::RenderCoverage(const CVectorDrawTarget& target, CCoverage* fill,
                                 CCoverage* stroke) const
{
    if (!m_bVisible)
        return 0;
    std::unique_ptr<CVectorPath> path = BuildDrawnPath();
    if (!path || path->GetCount() == 0)
        return 0;
    const double ox = target.origin.x;
    const double oy = target.origin.y;
    if (m_bFilled) {
        const int result = RenderPathCoverage(*path, target.width, target.height, ox, oy, fill);
        if (result != 0)
            return result;
    }
    if (m_bStroked && m_nLineWidth > 0) {
        CPathStroker stroker(m_nLineWidth / 100.0, 0, &m_lineStyle);
        // The second scale pair is the stroke's own: it shapes the round caps and joins.
        const ScalePair arcs = GetScale(1);
        if (arcs.isScaled)
            stroker.SetArcScale(arcs.x, arcs.y);
        std::unique_ptr<CVectorPath> outline(stroker.BuildOutline(path.get(), false));
        if (outline && outline->GetCount() > 0) {
            const int result =
                RenderPathCoverage(*outline, target.width, target.height, ox, oy, stroke);
            if (result != 0)
                return result;
        }
    }
    return 0;
}

// Keeps fill coverage in the picture's image and stroke coverage in its mask, both cut to one
// shared rectangle. False means that no cache could be made; true with no picture means that the
// rendering is empty, and LayCache then lays nothing.
bool CShapeObject::StoreCache(const CVectorDrawTarget& target, const CCoverage& fill,
                              const CCoverage& stroke)
{
    m_cacheOrigin = target.origin;
    m_cacheSize = {target.width, target.height};
    // The part of the target either coverage reaches; the rest lays nothing.
    RECT covered = {target.width, target.height, 0, 0};
    // The rectangle starts inside out, so the first covered pixel sets all four sides, and a right
    // side still at 0 means none was found. Right and bottom lie one past the last pixel: a lone
    // pixel at (7,3) gives 7, 3, 8, 4.
    for (const CCoverage* plane : {&fill, &stroke}) {
        if (plane->values.empty())
            continue;
        for (int32_t y = 0; y < target.height; ++y) {
            const uint8_t* row = plane->values.data() + size_t(y) * size_t(target.width);
            for (int32_t x = 0; x < target.width; ++x) {
                if (row[x] == 0)
                    continue;
                covered.left = std::min<LONG>(covered.left, x);
                covered.right = std::max<LONG>(covered.right, x + 1);
                covered.top = std::min<LONG>(covered.top, y);
                covered.bottom = std::max<LONG>(covered.bottom, y + 1);
            }
        }
    }
    if (covered.left >= covered.right) {
        // Nothing to show: no cache.
        SetPicture(nullptr);
        return true;
    }
    const LONG width = covered.right - covered.left;
    const LONG height = covered.bottom - covered.top;
    try {
        std::unique_ptr<CImageObject> picture(new CImageObject);
        MemoryHandle block = nullptr;
        if (CreateMaskOfLevel(&block, width, height, 0) != VE_SUCCESS)
            throw VE_OUT_OF_MEMORY;
        picture->SetImage(block);
        block = nullptr;
        if (CreateMaskOfLevel(&block, width, height, 0) != VE_SUCCESS)
            throw VE_OUT_OF_MEMORY;
        picture->SetMask(block);
        // The guards are declared after the picture, so on a throw the locks are let go before the
        // picture is destroyed.
        CDibLockGuard image(picture->GetImageHolder());
        CDibLockGuard mask(picture->GetMaskHolder());
        for (LONG y = 0; y < height; ++y) {
            BYTE* rows[2] = {image.RowAt(y), mask.RowAt(y)};
            const CCoverage* planes[2] = {&fill, &stroke};
            for (int k = 0; k < 2; ++k) {
                if (rows[k] == nullptr)
                    throw VE_OUT_OF_MEMORY;
                if (planes[k]->values.empty())
                    continue;
                std::memcpy(rows[k],
                            planes[k]->values.data() +
                                size_t(covered.top + y) * size_t(target.width) +
                                size_t(covered.left),
                            size_t(width));
            }
        }
        picture->SetPosition(covered);
        SetPicture(picture.release());
        return true;
    } catch (VeloqErrorCode) {
    } catch (const std::bad_alloc&) {
    }
    SetPicture(nullptr);
    return false;
}

void CShapeObject::LayCache(const CVectorDrawTarget& target) const
{
    if (m_pPicture == nullptr)
        return;
    // The stored position is in target pixels. Only coverage is cached; colour and opacity are
    // read here, at each draw. The fill goes first so that the stroke lies over it.
    const RECT& at = m_pPicture->Position();
    CDibLockGuard image(m_pPicture->GetImageHolder());
    CDibLockGuard mask(m_pPicture->GetMaskHolder());
    const int32_t width = at.right - at.left;
    const int32_t height = at.bottom - at.top;
    LayRows(
        target, at.left, at.top, width, height, [&](int32_t y) { return image.RowAt(y); }, m_crFill,
        m_nFillOpacity);
    LayRows(
        target, at.left, at.top, width, height, [&](int32_t y) { return mask.RowAt(y); },
        m_crStroke, m_nStrokeOpacity);
}

bool CShapeObject::NeedsRenderFor(const CVectorDrawTarget& target) const
{
    // Coverage was rendered for one origin and size, so a moved or resized target cannot reuse it
    // even when the shape itself is unchanged.
    return NeedsRender() || target.origin.x != m_cacheOrigin.x ||
           target.origin.y != m_cacheOrigin.y || target.width != m_cacheSize.cx ||
           target.height != m_cacheSize.cy;
}

// Renders afresh and leaves the cache, the render flag and the render count as they were, so it
// works on a const shape.
int CShapeObject::DrawUncached(const CVectorDrawTarget* target) const
{
    if (!IsUsableTarget(target))
        return VE_INVALID_PARAMETER;
    CCoverage fill, stroke;
    const int result = RenderCoverage(*target, &fill, &stroke);
    if (result != 0)
        return result;
    LayCoverage(*target, fill, m_crFill, m_nFillOpacity);
    LayCoverage(*target, stroke, m_crStroke, m_nStrokeOpacity);
    return 0;
}

int CShapeObject::Draw(const CVectorDrawTarget* target, bool flag)
{
    if (!IsUsableTarget(target))
        return VE_INVALID_PARAMETER;
    if (NeedsRenderFor(*target)) {
        CCoverage fill, stroke;
        const int result = RenderCoverage(*target, &fill, &stroke);
        // Returning before the flag is cleared makes the next draw try again.
        if (result != 0)
            return result;
        ++m_nRenders;
        m_bNeedsRender = 0;
        if (!StoreCache(*target, fill, stroke)) {
            // No room for the cache: lay what was rendered; no target matches the next time.
            m_cacheSize = {0, 0};
            LayCoverage(*target, fill, m_crFill, m_nFillOpacity);
            LayCoverage(*target, stroke, m_crStroke, m_nStrokeOpacity);
            return 0;
        }
    }
    LayCache(*target);
    return 0;
}

CPathShape::CPathShape(CGroupObject* parent) : CShapeObject(parent), m_pPath(new CVectorPath) {}

CPathShape::~CPathShape()
{
    delete m_pPath;
}

// Takes ownership and deletes the former path. Setting the same path again must do nothing, since
// the delete would destroy the path being kept. Null is refused because BuildPath uses the member
// without a check.
void CPathShape::SetPath(CVectorPath* path)
{
    if (path == m_pPath || path == nullptr)
        return;
    delete m_pPath;
    m_pPath = path;
    Changed();
}

// Copies the nodes because BuildDrawnPath goes on to scale and move the result; working on the
// original would shift the shape at every call.
std::unique_ptr<CVectorPath> CPathShape::BuildPath() const
{
    auto copy = std::make_unique<CVectorPath>();
    if (m_pPath->CopyNodesTo(copy.get()) != VE_SUCCESS)
        return nullptr;
    return copy;
}

void CBoxShape::SetBox(double left, double top, double right, double bottom)
{
    m_box = {std::min(left, right), std::min(top, bottom), std::max(left, right),
             std::max(top, bottom)};
    Changed();
}

std::unique_ptr<CVectorPath> CBoxShape::BuildPath() const
{
    auto path = std::make_unique<CVectorPath>();
    if (m_nType == kTypeRectangle) {
        const PathPoint corners[4] = {{m_box.left, m_box.top},
                                      {m_box.right, m_box.top},
                                      {m_box.right, m_box.bottom},
                                      {m_box.left, m_box.bottom}};
        for (const PathPoint& corner : corners) {
            PathNode* node = new PathNode(corner);
            if (node == nullptr || path->AppendPathNode(node) != VE_SUCCESS) {
                delete node;
                return nullptr;
            }
        }
    } else {
        const PathPoint centre = {(m_box.left + m_box.right) / 2, (m_box.top + m_box.bottom) / 2};
        const double rx = (m_box.right - m_box.left) / 2;
        const double ry = (m_box.bottom - m_box.top) / 2;
        // A unit circle scaled to the radii. Four quarter parts give nodes at 180, 270, 0, 90 and
        // again 180 degrees, hence 5; fewer means that an append failed. A box from (0,0) to
        // (40,20) starts at (0,10) and goes on through (20,0), (40,10) and (20,20).
        if (AppendArc(centre, 1.0, 180.0, -180.0, path.get(), rx, ry) != 5)
            return nullptr;
        // The last node repeats the first: it hands over its in-handle and goes.
        PathNode* first = path->GetPathNode(0);
        // The handle has to be copied before its node is deleted; it shapes the end of the quarter
        // that now closes onto the first node.
        first->inHandle = path->GetPathNode(4)->inHandle;
        path->DeleteNodeRange(4, 1);
    }
    path->GetPathNode(0)->figureStart = 1;
    path->GetPathNode(path->GetCount() - 1)->flags |= kNodeClosing;
    return path;
}

bool CPictureObject::SetImage(int32_t left, int32_t top, int32_t width, int32_t height,
                              std::vector<uint8_t> pixels)
{
    // Pixels are packed three bytes each without row padding: 2 by 3 pixels need exactly 18 bytes.
    // Draw indexes by this size unchecked, and a refusal leaves the former image in place.
    if (width < 0 || height < 0 || pixels.size() != size_t(width) * size_t(height) * 3)
        return false;
    m_position = {left, top};
    m_nWidth = width;
    m_nHeight = height;
    m_pixels = std::move(pixels);
    Changed();
    return true;
}

void CPictureObject::GetBounds(RECT* out, bool recompute)
{
    if (out == nullptr)
        return;
    // Worked out at every call, so the recompute argument makes no difference here.
    m_rcBounds = {m_position.x + m_offset.x, m_position.y + m_offset.y,
                  m_position.x + m_offset.x + m_nWidth, m_position.y + m_offset.y + m_nHeight};
    m_bBoundsStale = 0;
    *out = m_rcBounds;
}

int CPictureObject::Draw(const CVectorDrawTarget* target, bool flag)
{
    if (!IsUsableTarget(target))
        return VE_INVALID_PARAMETER;
    m_bNeedsRender = 0;
    if (!m_bVisible)
        return 0;
    const int a = std::clamp(m_nFillOpacity, 0, 255);
    // 64 bits keep the sum of position, offset and origin from wrapping; pixels that fall off the
    // target are then skipped one by one.
    const int64_t left = int64_t(m_position.x) + m_offset.x - target->origin.x;
    const int64_t top = int64_t(m_position.y) + m_offset.y - target->origin.y;
    for (int32_t y = 0; y < m_nHeight; ++y) {
        const int64_t ty = top + y;
        if (ty < 0 || ty >= target->height)
            continue;
        BYTE* image = target->image + size_t(ty) * size_t(target->imageStride);
        BYTE* mask = target->mask != nullptr
                         ? target->mask + size_t(ty) * size_t(target->maskStride)
                         : nullptr;
        for (int32_t x = 0; x < m_nWidth; ++x) {
            const int64_t tx = left + x;
            if (tx < 0 || tx >= target->width)
                continue;
            // Bytes are blended in stored order, so they must already run blue, green, red as
            // LayRows writes them.
            const uint8_t* source = &m_pixels[(size_t(y) * size_t(m_nWidth) + size_t(x)) * 3];
            for (int c = 0; c < 3; ++c) {
                BYTE& value = image[tx * 3 + c];
                value = BYTE(value + (source[c] - value) * a / 255);
            }
            if (mask != nullptr)
                mask[tx] = BYTE(mask[tx] + (255 - mask[tx]) * a / 255);
        }
    }
    return 0;
}

uint64_t CPictureObject::AddMemoryUse(CMemoryUseRecord* record) const
{
    // The record is started over, so it describes this object alone and amounts collected before
    // are lost.
    record->Reset();
    record->m_nObjectBytes += sizeof(CPictureObject);
    record->m_nPictureBytes += m_pixels.size();
    AddPictureBytes(record);
    return record->GetTotal();
}
