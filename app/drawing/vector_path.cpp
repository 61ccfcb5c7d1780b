/*
 * Holds the geometry of vector paths: ordered arrays of cubic curve nodes, cut into figures by a
 * start mark on the first node and a closing flag on the last. A segment runs from one node's
 * out-handle to the next node's in-handle, and a closing node leads back to its figure's start.
 * The figure searches supply the index ranges that copying, moving and reversing work on, so both
 * marks must stay right whenever nodes change order. Free functions add measuring, rounding and
 * arc building, and a rectangle region with an optional shifted origin completes the set.
 */
#include <drawing/vector_path.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

KINEMO_IMPLEMENT_POOLED(PathNode, kPathNodesPerBlock, "PathNode")

namespace {

constexpr double kPi = 3.14159265358979323846;
// A start and end of these two angles asks for the whole circle.
constexpr double kFullCircleStart = 180.0;
constexpr double kFullTurn = 360.0;
constexpr double kLargestArcPart = 90.0;

void EnterPoint(PathPoint* minimum, PathPoint* maximum, const PathPoint& point)
{
    MinPoint(minimum, point);
    MaxPoint(maximum, point);
}

// The power-form walk over a curved segment: a point enters when it moved more than a pixel
// from the last one entered; the end always enters.
void SegmentBounds(const PathNode& a, const PathNode& b, PathPoint* minimum, PathPoint* maximum)
{
    const PathPoint p0 = a.anchor;
    const PathPoint p1 = a.outHandle;
    const PathPoint p2 = b.inHandle;
    const PathPoint p3 = b.anchor;
    auto at = [&](double t, double q0, double q1, double q2, double q3) {
        return q0 +
               t * (3 * (q1 - q0) + t * (3 * (q0 - 2 * q1 + q2) + t * (q3 - 3 * q2 + 3 * q1 - q0)));
    };
    PathPoint last = p0;
    EnterPoint(minimum, maximum, p0);
    for (int i = 1;; ++i) {
        // Capping t at 1 makes the walk finish at the end anchor even when the step does not
        // divide the curve evenly.
        const double t = std::min(1.0, i * kBoundsStep);
        const PathPoint point = {at(t, p0.x, p1.x, p2.x, p3.x), at(t, p0.y, p1.y, p2.y, p3.y)};
        if (t >= 1.0) {
            EnterPoint(minimum, maximum, point);
            break;
        }
        if (std::fabs(point.x - last.x) > 1.0 || std::fabs(point.y - last.y) > 1.0) {
            EnterPoint(minimum, maximum, point);
            last = point;
        }
    }
}

void SwapHandles(PathNode* node)
{
    std::swap(node->inHandle, node->outHandle);
}

void ScalePoint(PathPoint* point, double sx, double sy)
{
    // The sign picks the operation, not a mirror image: a positive factor multiplies, a negative
    // one divides by its size, and zero leaves the value alone. So 10 becomes 40 with 4, 2.5 with
    // -4, and stays 10 with 0.
    auto scale = [](double v, double f) {
        if (f > 0.0)
            return v * f;
        if (f < 0.0)
            return v / -f;
        return v;
    };
    point->x = scale(point->x, sx);
    point->y = scale(point->y, sy);
}

} // namespace

int32_t CPathNodeArray::IndexOf(const PathNode* node) const
{
    // Slots of the array may be null, so a null argument could otherwise match one of them.
    if (node == nullptr)
        return -1;
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (GetItems()[i] == node)
            return i;
    }
    return -1;
}

void CPathNodeArray::GetPathBounds(RECT* rect) const
{
    const PathNode* first = GetPathNode(0);
    if (rect == nullptr || first == nullptr)
        return;
    PathPoint minimum = first->anchor;
    PathPoint maximum = first->anchor;
    int32_t figureStart = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const PathNode* node = GetAt(i);
        if (node == nullptr)
            continue;
        if (node->figureStart)
            figureStart = i;
        EnterPoint(&minimum, &maximum, node->anchor);
        const PathNode* next = nullptr;
        // Finds the segment's far end: a closing node returns to its figure's start, another node
        // goes on to its follower unless that opens a new figure. The last node of an open figure
        // has no segment.
        if (node->Has(kNodeClosing))
            next = GetAt(figureStart);
        else if (GetAt(i + 1) != nullptr && !GetAt(i + 1)->figureStart)
            next = GetAt(i + 1);
        if (next == nullptr || next == node)
            continue;
        if (IsOutHandleAtAnchor(*node) && IsInHandleAtAnchor(*next))
            EnterPoint(&minimum, &maximum, next->anchor);
        else
            SegmentBounds(*node, *next, &minimum, &maximum);
    }
    rect->left = RoundCoordX(minimum.x);
    rect->top = RoundCoordY(minimum.y);
    rect->right = RoundCoordX(maximum.x);
    rect->bottom = RoundCoordY(maximum.y);
}

// Steps back to the nearest start mark. An index past the end is taken as the last node, and index
// 0 counts as a start even without the mark. An empty path also answers 0, so the result alone
// does not prove that a node is there.
int32_t CVectorPath::FigureStartOf(int32_t index) const
{
    if (index >= GetCount())
        index = GetCount() - 1;
    while (index > 0) {
        const PathNode* node = GetAt(index);
        if (node != nullptr && node->figureStart)
            break;
        --index;
    }
    return std::max(index, 0);
}

// Goes back to the figure's start and then forward, so an index in the middle gives the same end
// as the start does. Only an empty path gives -1.
int32_t CVectorPath::FigureEndOf(int32_t index) const
{
    if (GetCount() == 0)
        return -1;
    const int32_t start = FigureStartOf(index);
    for (int32_t i = start; i < GetCount(); ++i) {
        const PathNode* node = GetAt(i);
        if (node != nullptr && node->Has(kNodeClosing))
            return i;
        const PathNode* next = GetAt(i + 1);
        if (next == nullptr || next->figureStart)
            return i;
    }
    return GetCount() - 1;
}

// Unlike FigureEndOf, this does not look back, so a caller walking the figures must pass a start;
// the next figure then begins at the result plus one.
int32_t CVectorPath::FigureLastFrom(int32_t first) const
{
    int32_t last = first;
    while (GetAt(last) != nullptr && !GetAt(last)->Has(kNodeClosing)) {
        const PathNode* next = GetAt(last + 1);
        if (next == nullptr || next->figureStart)
            break;
        ++last;
    }
    return last;
}

bool CVectorPath::IsFigureClosed(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return false;
    const PathNode* end = GetAt(FigureEndOf(index));
    return end != nullptr && end->Has(kNodeClosing);
}

int32_t CVectorPath::FigureCount() const
{
    int32_t figures = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (GetAt(i) != nullptr && GetAt(i)->figureStart)
            ++figures;
    }
    return figures;
}

PathNode* CVectorPath::FigureStartNode(int32_t n) const
{
    for (int32_t i = 0; i < GetCount() && n > 0; ++i) {
        PathNode* node = GetAt(i);
        if (node != nullptr && node->figureStart && --n == 0)
            return node;
    }
    return nullptr;
}

CPathNodeView CVectorPath::CopyFigure(const PathNode* node) const
{
    CPathNodeView view;
    const int32_t index = IndexOf(node);
    if (index < 0)
        return view;
    const int32_t end = FigureEndOf(index);
    for (int32_t i = FigureStartOf(index); i <= end; ++i)
        view.push_back(GetAt(i));
    return view;
}

// Cuts the figure holding the node out of this path and hands it to the caller, who owns it.
// startIndex receives the place it was taken from and is written only on success; a node not found
// here or a failed allocation gives null.
CVectorPath* CVectorPath::ExtractFigure(const PathNode* node, bool reverse, int32_t* startIndex)
{
    const int32_t index = IndexOf(node);
    if (index < 0)
        return nullptr;
    const int32_t start = FigureStartOf(index);
    const int32_t end = FigureEndOf(index);
    CVectorPath* figure = nullptr;
    try {
        figure = new CVectorPath;
    } catch (VeloqErrorCode) {
        return nullptr;
    }
    // MoveNodes reports failure only before it appends, so the nodes are still this path's.
    if (MoveNodes(start, end - start + 1, figure) != VE_SUCCESS) {
        figure->DetachAllNodes();
        delete figure;
        return nullptr;
    }
    if (reverse)
        figure->ReversePath();
    if (startIndex != nullptr)
        *startIndex = start;
    return figure;
}

VeloqErrorCode CVectorPath::MoveNodes(int32_t start, int32_t n, CVectorPath* target)
{
    if (target == nullptr || n < 0 || start < 0 || int64_t(start) + n > GetCount())
        return VE_INVALID_PARAMETER;
    // Room is reserved before the first append, so that an error leaves both arrays holding what
    // they held.
    const VeloqErrorCode room = target->ReserveMore(n);
    if (room != VE_SUCCESS)
        return room;
    for (int32_t i = start; i < start + n; ++i)
        target->Append(GetAt(i));
    if (n > 0) {
        ClearRange(start, n);
        Compact();
    }
    return VE_SUCCESS;
}

void CVectorPath::ReverseFigure(const PathNode* node)
{
    const int32_t index = IndexOf(node);
    if (index < 0)
        return;
    // In place: the same result as taking the figure out, reversing and putting it back, and
    // nothing here can fail.
    const int32_t start = FigureStartOf(index);
    const int32_t end = FigureEndOf(index);
    if (end <= start)
        return;
    PathNode* first = GetAt(start);
    PathNode* last = GetAt(end);
    // The marks belong to positions, not to nodes: the closing flag goes to the old first node,
    // which ends up last, and the start mark to the old last node. Nodes A, B, C with C closing
    // become C, B, A with A closing.
    if (last->Has(kNodeClosing)) {
        last->flags &= ~kNodeClosing;
        first->flags |= kNodeClosing;
    }
    first->figureStart = 0;
    last->figureStart = 1;
    std::reverse(GetItems() + start, GetItems() + end + 1);
    for (int32_t i = start; i <= end; ++i)
        SwapHandles(GetAt(i));
}

void CVectorPath::ReversePath()
{
    std::reverse(GetItems(), GetItems() + GetCount());
    for (int32_t i = 0; i < GetCount(); ++i) {
        PathNode* node = GetAt(i);
        if (node == nullptr)
            continue;
        SwapHandles(node);
        node->figureStart = i == 0 ? 1 : 0;
    }
}

// Judges the figure of the first node by its anchors alone, at the one with the greatest y. For
// (0,0), (10,0), (10,10), (0,10) that is (10,10): the next anchor has a unit x of -1, the previous
// one 0, so the answer is true, with y growing downwards. An empty path answers true, one or two
// nodes false.
bool CVectorPath::IsFigureClockwise() const
{
    if (GetCount() == 0)
        return true;
    const CPathNodeView figure = CopyFigure(GetAt(0));
    const size_t n = figure.size();
    if (n < 3)
        return false;
    size_t lowest = 0;
    for (size_t i = 1; i < n; ++i) {
        if (figure[i]->anchor.y > figure[lowest]->anchor.y)
            lowest = i;
    }
    const PathPoint m = figure[lowest]->anchor;
    const PathPoint a = figure[(lowest + n - 1) % n]->anchor;
    const PathPoint b = figure[(lowest + 1) % n]->anchor;
    auto unitX = [&](const PathPoint& p) {
        const double length = std::hypot(p.x - m.x, p.y - m.y);
        return length > 0.0 ? (p.x - m.x) / length : 0.0;
    };
    return unitX(b) < unitX(a);
}

// All copies are made before the first is appended, so running out of memory for a node midway
// leaves no half path in the target. Null slots are passed over.
VeloqErrorCode CVectorPath::CopyNodesTo(CPathNodeArray* target) const
{
    if (target == nullptr)
        return VE_INVALID_PARAMETER;
    if (target->ReserveMore(GetCount()) != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    std::vector<PathNode*> copies;
    copies.reserve(GetCount());
    for (int32_t i = 0; i < GetCount(); ++i) {
        const PathNode* node = GetAt(i);
        if (node == nullptr)
            continue;
        PathNode* copy = new PathNode(*node);
        if (copy == nullptr) {
            for (PathNode* made : copies)
                delete made;
            return VE_OUT_OF_MEMORY;
        }
        copies.push_back(copy);
    }
    // Without the mark, the first copy could run on from a figure the target already holds.
    if (!copies.empty())
        copies.front()->figureStart = 1;
    for (PathNode* copy : copies)
        target->Append(copy);
    return VE_SUCCESS;
}

CPathNodeView CVectorPath::CopySelectedNodes() const
{
    CPathNodeView view;
    for (int32_t i = 0; i < GetCount(); ++i) {
        PathNode* node = GetAt(i);
        if (node != nullptr && node->Has(kNodeSelected))
            view.push_back(node);
    }
    return view;
}

void CVectorPath::TranslateNodes(double dx, double dy)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        TranslateNode(GetAt(i), dx, dy);
}

void CVectorPath::TranslateNode(PathNode* node, double dx, double dy)
{
    if (node == nullptr)
        return;
    for (PathPoint* point : {&node->anchor, &node->inHandle, &node->outHandle}) {
        point->x += dx;
        point->y += dy;
    }
}

void CVectorPath::UntranslateNode(PathNode* node, double dx, double dy)
{
    TranslateNode(node, -dx, -dy);
}

void CVectorPath::ScaleNode(PathNode* node, double sx, double sy)
{
    if (node == nullptr)
        return;
    ScalePoint(&node->anchor, sx, sy);
    ScalePoint(&node->inHandle, sx, sy);
    ScalePoint(&node->outHandle, sx, sy);
}

void CVectorPath::ScaleNodes(double sx, double sy)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        ScaleNode(GetAt(i), sx, sy);
}

// Stretches the selection sideways about the mean x of its anchors and leaves y as it is. Anchors
// at 0, 10 and 20 have the centre 10; factor 2 takes them to -10, 10 and 30, factor -2 to 5, 10
// and 15.
void CVectorPath::ScaleSelectedNodes(double factor)
{
    const CPathNodeView selected = CopySelectedNodes();
    if (selected.empty())
        return;
    double sumX = 0.0;
    for (const PathNode* node : selected)
        sumX += node->anchor.x;
    const double centreX = sumX / double(selected.size());
    for (PathNode* node : selected) {
        TranslateNode(node, -centreX, 0.0);
        ScaleNode(node, factor, 1.0);
        TranslateNode(node, centreX, 0.0);
    }
}

void CVectorPath::SetPenPoint(double x, double y)
{
    m_startPoint = {x, y};
    m_currentPoint = {x, y};
}

double PointDistance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

PathPoint PointAlong(const PathPoint& p, const PathPoint& q, double distance)
{
    const double length = PointDistance(p, q);
    if (length == 0.0 || !std::isfinite(length))
        return p;
    return {p.x + (q.x - p.x) * distance / length, p.y + (q.y - p.y) * distance / length};
}

// Coordinates read from a file can be anything: those past the int range stop at its ends, and a
// value that is no number becomes 0.
int RoundCoordX(double x)
{
    if (std::isnan(x))
        return 0;
    const double rounded = x > 0.0 ? x + 0.5 : x - 0.5;
    // The limits are tested as doubles, because casting a value outside the int range is
    // undefined.
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

int RoundCoordY(double y)
{
    return RoundCoordX(y);
}

bool IsWithinDistance(const PathPoint& point, const PathPoint& other, double distance)
{
    const double dx = point.x - other.x;
    const double dy = point.y - other.y;
    return dx * dx + dy * dy < distance * distance;
}

void MinPoint(PathPoint* accumulator, const PathPoint& point)
{
    accumulator->x = std::min(accumulator->x, point.x);
    accumulator->y = std::min(accumulator->y, point.y);
}

void MaxPoint(PathPoint* accumulator, const PathPoint& point)
{
    accumulator->x = std::max(accumulator->x, point.x);
    accumulator->y = std::max(accumulator->y, point.y);
}

// Turns first and scales afterwards along the fixed axes, so a turned circle point lands on an
// upright ellipse: (1,0) at 90 degrees with scales 20 and 10 gives (0,10).
PathPoint TransformPoint(const PathPoint& point, double angle, double scaleX, double scaleY)
{
    const double r = angle * kPi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    return {(point.x * c - point.y * s) * scaleX, (point.x * s + point.y * c) * scaleY};
}

// Appends one node more than the arc has parts and returns the number appended. A failure midway
// keeps the nodes added so far in the target, so a caller has to compare the count with the one it
// expects: 5 for a full circle, 4 for 200 degrees (parts of 90, 90 and 20).
int AppendArc(const PathPoint& centre, double radius, double startAngle, double endAngle,
              CPathNodeArray* target, double scaleX, double scaleY)
{
    if (target == nullptr)
        return 0;
    double sweep;
    if (std::fabs(startAngle) == kFullCircleStart && endAngle == -startAngle) {
        sweep = kFullTurn;
    } else {
        auto normalise = [](double a) {
            while (a < 0.0)
                a += kFullTurn;
            while (a >= kFullTurn)
                a -= kFullTurn;
            return a;
        };
        startAngle = normalise(startAngle);
        endAngle = normalise(endAngle);
        // An arc across zero comes out negative here and gains a turn: 350 to 10 gives -340, then
        // 20. Equal angles give 0 and append nothing, which is why a full circle needs its own
        // pair.
        sweep = endAngle - startAngle;
        if (sweep < 0.0)
            sweep += kFullTurn;
    }
    if (!(sweep > 0.0) || !std::isfinite(radius))
        return 0;
    auto place = [&](const PathPoint& local, double turn) {
        const PathPoint p = TransformPoint(local, turn, scaleX, scaleY);
        return PathPoint{centre.x + p.x, centre.y + p.y};
    };
    int appended = 0;
    PathNode* previous = nullptr;
    double at = startAngle;
    double left = sweep;
    while (left > 1e-9) {
        const double part = std::min(left, kLargestArcPart);
        const double r = part * kPi / 180.0;
        // The tangent length of the usual cubic arc: 4/3 tan(angle / 4).
        const double k = 4.0 / 3.0 * std::tan(r / 4.0) * radius;
        const PathPoint p0 = place({radius, 0.0}, at);
        // For a quarter turn k is about 0.5523 times the radius; both handles lie that far along
        // the tangent at their own end of the part.
        const PathPoint c0 = place({radius, k}, at);
        const PathPoint p3 = place({radius * std::cos(r), radius * std::sin(r)}, at);
        const PathPoint c1 = place(
            {radius * std::cos(r) + k * std::sin(r), radius * std::sin(r) - k * std::cos(r)}, at);
        if (previous == nullptr) {
            previous = new PathNode(p0);
            if (previous == nullptr || target->AppendPathNode(previous) != VE_SUCCESS) {
                delete previous;
                return appended;
            }
            ++appended;
        }
        previous->outHandle = c0;
        PathNode* end = new PathNode(p3, c1, p3);
        if (end == nullptr || target->AppendPathNode(end) != VE_SUCCESS) {
            delete end;
            // This node now ends the arc, so its handle returns to the anchor instead of serving a
            // segment that was not added.
            previous->outHandle = previous->anchor;
            return appended;
        }
        ++appended;
        previous = end;
        at += part;
        left -= part;
    }
    return appended;
}

// Takes the corners in any order. Only mode 2 gets an origin of its own, the region's top left
// corner.
void CRectRegion::SetRegion(int left, int top, int right, int bottom, int mode)
{
    m_region = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
    m_nMode = mode;
    if (mode == 2)
        m_origin = {m_region.left, m_region.top};
    else
        m_origin = {0, 0};
}

bool CRectRegion::MapPoint(POINT* point) const
{
    if (point == nullptr)
        return false;
    const bool inside = point->x >= m_region.left && point->x <= m_region.right &&
                        point->y >= m_region.top && point->y <= m_region.bottom;
    if (m_nMode == 2) {
        point->x -= m_origin.x;
        point->y -= m_origin.y;
    }
    return inside;
}

void CRectRegion::ClampPoint(POINT* point) const
{
    if (point == nullptr)
        return;
    MapPoint(point);
    point->x = std::clamp<LONG>(point->x, m_region.left, m_region.right);
    point->y = std::clamp<LONG>(point->y, m_region.top, m_region.bottom);
}

// In mode 2 the rectangle is taken relative to the region's corner, so a region from 100 to 300
// meets it as 0 to 200. Rectangles that merely touch do not meet, and the caller's is then set to
// zeros.
bool CRectRegion::IntersectRegion(RECT* rect)
{
    if (rect == nullptr)
        return false;
    RECT region = m_region;
    if (m_nMode == 2) {
        region.left -= m_origin.x;
        region.right -= m_origin.x;
        region.top -= m_origin.y;
        region.bottom -= m_origin.y;
    }
    m_work = {std::max(rect->left, region.left), std::max(rect->top, region.top),
              std::min(rect->right, region.right), std::min(rect->bottom, region.bottom)};
    const bool meet = m_work.left < m_work.right && m_work.top < m_work.bottom;
    *rect = meet ? m_work : RECT{0, 0, 0, 0};
    return meet;
}

// An axis whose clamped coordinate is positive gets no offset. Otherwise the clamping distance is
// cut to less than one step: with a region beginning at 0 outside mode 2, x = -7 and step 5 give 7
// % 5 = 2. Steps below 2 return early, which also keeps zero out of the division.
POINT CRectRegion::GridOffset(int step, int x, int y) const
{
    if (step < 2)
        return {0, 0};
    POINT clamped = {x, y};
    ClampPoint(&clamped);
    POINT offset = {0, 0};
    if (clamped.x <= 0)
        offset.x = (clamped.x - x) % step;
    if (clamped.y <= 0)
        offset.y = (clamped.y - y) % step;
    return offset;
}
