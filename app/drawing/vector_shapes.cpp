#include <drawing/vector_shapes.h>

#include <drawing/vector_archive.h>

#include <drawing/path_fill.h>
#include <drawing/path_stroker.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// Lays a colour through coverage and opacity into the target's image and mask.
void LayCoverage(const CVectorDrawTarget& target, const CCoverage& coverage, COLORREF colour,
                 int32_t opacity)
{
    opacity = std::clamp(opacity, 0, 255);
    const int channel[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int32_t y = 0; y < target.height; ++y) {
        BYTE* image = target.image + size_t(y) * size_t(target.imageStride);
        BYTE* mask =
            target.mask != nullptr ? target.mask + size_t(y) * size_t(target.maskStride) : nullptr;
        for (int32_t x = 0; x < target.width; ++x) {
            const int a = coverage.At(x, y) * opacity / 255;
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

bool IsUsableTarget(const CVectorDrawTarget* target)
{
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
            int winding = 0;
            for (const auto& polygon : polygons)
                winding += Winding(polygon, x, y);
            inside = winding != 0;
        }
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

int CShapeObject::Draw(const CVectorDrawTarget* target, bool flag)
{
    if (!IsUsableTarget(target))
        return VE_INVALID_PARAMETER;
    m_bNeedsRender = 0;
    if (!m_bVisible)
        return 0;
    std::unique_ptr<CVectorPath> path = BuildDrawnPath();
    if (!path || path->GetCount() == 0)
        return 0;
    const double ox = target->origin.x;
    const double oy = target->origin.y;
    CCoverage coverage;
    if (m_bFilled) {
        const int result =
            RenderPathCoverage(*path, target->width, target->height, ox, oy, &coverage);
        if (result != 0)
            return result;
        LayCoverage(*target, coverage, m_crFill, m_nFillOpacity);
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
                RenderPathCoverage(*outline, target->width, target->height, ox, oy, &coverage);
            if (result != 0)
                return result;
            LayCoverage(*target, coverage, m_crStroke, m_nStrokeOpacity);
        }
    }
    return 0;
}

CPathShape::CPathShape(CGroupObject* parent) : CShapeObject(parent), m_pPath(new CVectorPath) {}

CPathShape::~CPathShape()
{
    delete m_pPath;
}

void CPathShape::SetPath(CVectorPath* path)
{
    if (path == m_pPath || path == nullptr)
        return;
    delete m_pPath;
    m_pPath = path;
    Changed();
}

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
        if (AppendArc(centre, 1.0, 180.0, -180.0, path.get(), rx, ry) != 5)
            return nullptr;
        // The last node repeats the first: it hands over its in-handle and goes.
        PathNode* first = path->GetPathNode(0);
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
    record->Reset();
    record->m_nObjectBytes += sizeof(CPictureObject);
    record->m_nPictureBytes += m_pixels.size();
    AddPictureBytes(record);
    return record->GetTotal();
}
