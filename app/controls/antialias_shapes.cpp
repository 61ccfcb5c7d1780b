// Lines, rectangles and cubic curves as outlines for the controls library's rasteriser, which
// always takes 4 x 4 samples per pixel here.

#include "controls/antialias_shapes.h"

#include <afx.h>

#include <cmath>
#include <limits>
#include <new>

namespace {

// Builds lines, rectangles and cubic curves as contours of points and hands them to the
// rasteriser, which fills a mask. The drawing functions make their path inside Guarded; lines and
// curves then pass through Finish, which chooses between a stroked band and a centre line, while
// rectangles lay out their own contours. Curves are first flattened: FlattenAt tests a piece, has
// SplitBezier halve it and recurses, all within the one list of points. GetBezierBounds uses the
// same flattening, so its box matches the polyline that is drawn, without the stroke's width.
constexpr int kShift = 2;

AntialiasPoint Point(double x, double y, int16_t flags)
{
    return AntialiasPoint{flags, static_cast<float>(x), static_cast<float>(y)};
}

// Widths above 1.0 are stroked here and drawn as an area; thinner ones go over as a centre
// line, which the rasteriser strokes 1.0 wide itself.
int Finish(MemoryHandle mask, const AntialiasPath& path, double width, double passA, double passB)
{
    // A NaN width fails this comparison too and is drawn as a hairline.
    if (width > 1.0) {
        AntialiasPath band(10);
        StrokeAntialiasPath(path, band, width, SquareCap, SquareCap);
        return RenderAntialiasPath(mask, band, true, passA, passB, kShift);
    }
    return RenderAntialiasPath(mask, path, false, passA, passB, kShift);
}

// Runs a drawing, turning a shortage of memory into 102.
template <class Draw> int Guarded(Draw draw)
{
    try {
        return draw();
    } catch (const std::bad_alloc&) {
        return 102;
    } catch (CMemoryException* e) {
        // MFC throws its exceptions by pointer, so the handler has to release the object itself.
        e->Delete();
        return 102;
    }
}

// The four control points at node and the positions of the two inner ones.
struct Cubic
{
    AntialiasPoint p0, p1, p2, p3;
    POSITION n1, n2;
};

// Needs three more nodes after node. GetNext answers the point at the position and then advances
// it, so n1 and n2 are noted just before their points are read. The points are copies and stay
// usable after the path changes.
Cubic ReadCubic(const AntialiasPath& path, POSITION node)
{
    Cubic c{};
    POSITION at = node;
    c.p0 = path.GetNext(at);
    c.n1 = at;
    c.p1 = path.GetNext(at);
    c.n2 = at;
    c.p2 = path.GetNext(at);
    c.p3 = path.GetAt(at);
    return c;
}

// Replaces the cubic at node by a polyline: a flat piece loses its two inner nodes, leaving an
// edge between its ends, and any other piece is halved and both halves treated alike.
void FlattenAt(AntialiasPath& path, POSITION node, int depth)
{
    const Cubic c = ReadCubic(path, node);
    const AntialiasPoint &p0 = c.p0, &p1 = c.p1, &p2 = c.p2, &p3 = c.p3;
    const double dx = double{p3.x} - p0.x, dy = double{p3.y} - p0.y;
    double test1, test2, bound;
    // Without a chord both cross products below would be 0 and so would the bound, and 0 < 0 never
    // counts as flat; four equal points would then be split down to the depth limit.
    if (dx == 0 && dy == 0) {
        // A loop: how far the control points stray from the point it starts and ends at.
        test1 = (double{p1.x} - p0.x) * (double{p1.x} - p0.x) +
                (double{p1.y} - p0.y) * (double{p1.y} - p0.y);
        test2 = (double{p2.x} - p0.x) * (double{p2.x} - p0.x) +
                (double{p2.y} - p0.y) * (double{p2.y} - p0.y);
        bound = kBezierFlatness;
    } else {
        // Squared distances from the chord, times the chord's squared length.
        const double c1 = (double{p1.x} - p0.x) * dy - (double{p1.y} - p0.y) * dx;
        const double c2 = (double{p2.x} - p0.x) * dy - (double{p2.y} - p0.y) * dx;
        test1 = c1 * c1;
        test2 = c2 * c2;
        // Scaling the bound saves a division and a root. For a chord from (0, 0) to (10, 0) the
        // bound is 6.25: a control point at height 0.2 gives 4 and passes, one at height 1 gives
        // 100 and forces a split.
        bound = kBezierFlatness * (dx * dx + dy * dy);
    }
    // Depth starts at 0, so the limit of 12 allows at most 4096 pieces for one cubic.
    if ((test1 < bound && test2 < bound) || depth >= kBezierMaxDepth) {
        path.RemoveAt(c.n1);
        path.RemoveAt(c.n2);
        return;
    }
    // Flattening the first half removes only nodes between node and middle, so middle is still
    // valid, and still followed by its own three nodes, when the second half is read.
    POSITION middle = SplitBezier(path, node);
    FlattenAt(path, node, depth + 1);
    FlattenAt(path, middle, depth + 1);
}

// The negated comparisons send NaN to the minimum, so the cast only sees values that fit. A
// coordinate of 2147483647 becomes 2147483648 as a float and comes back as the maximum.
LONG Saturate(double v)
{
    if (!(v > std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    if (!(v < std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(v);
}

} // namespace

// Halves by repeated midpoints. In one coordinate, 0, 0, 8, 8 gives 0, 4, 8, then 2 and 6, then 4,
// so the list reads 0, 0, 2, 4, 6, 8, 8. The old inner nodes are reused for the first half, three
// nodes are added and both ends stay untouched.
POSITION SplitBezier(AntialiasPath& path, POSITION node)
{
    const Cubic c = ReadCubic(path, node);
    auto mid = [](const AntialiasPoint& a, const AntialiasPoint& b, int16_t flags) {
        return AntialiasPoint{flags, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    };
    const AntialiasPoint m01 = mid(c.p0, c.p1, 0), m12 = mid(c.p1, c.p2, 0),
                         m23 = mid(c.p2, c.p3, 0);
    const AntialiasPoint m012 = mid(m01, m12, 0), m123 = mid(m12, m23, 0);
    const AntialiasPoint m = mid(m012, m123, kAntialiasJoined);
    path.SetAt(c.n1, m01);
    path.SetAt(c.n2, m012);
    POSITION middle = path.InsertAfter(c.n2, m);
    POSITION after = path.InsertAfter(middle, m123);
    path.InsertAfter(after, m23);
    return middle;
}

void FlattenBezier(AntialiasPath& path, POSITION node)
{
    FlattenAt(path, node, 0);
}

int DrawAntialiasLine(MemoryHandle mask, int x1, int y1, int x2, int y2, double width, double passA,
                      double passB)
{
    return Guarded([&] {
        AntialiasPath path(10);
        path.AddTail(Point(x1, y1, 0));
        path.AddTail(Point(x2, y2, kAntialiasJoined));
        return Finish(mask, path, width, passA, passB);
    });
}

int DrawAntialiasRect(MemoryHandle mask, int left, int top, int right, int bottom, bool filled,
                      double, double width, double passA, double passB)
{
    return Guarded([&] {
        // Keeps the band at least one pixel wide, also for a NaN width.
        const double w = width < 1.0 || std::isnan(width) ? 1.0 : width;
        const double l = left, t = top, r = right, b = bottom;
        AntialiasPath path(10);
        auto contour = [&](double x0, double y0, double x1, double y1, bool clockwise) {
            path.AddTail(Point(x0, y0, 0));
            if (clockwise) {
                path.AddTail(Point(x1, y0, kAntialiasJoined));
                path.AddTail(Point(x1, y1, kAntialiasJoined));
                path.AddTail(Point(x0, y1, kAntialiasJoined));
            } else {
                path.AddTail(Point(x0, y1, kAntialiasJoined));
                path.AddTail(Point(x1, y1, kAntialiasJoined));
                path.AddTail(Point(x1, y0, kAntialiasJoined));
            }
            path.AddTail(Point(x0, y0, kAntialiasJoined));
        };
        // An empty rectangle comes here as well: left and right both 5 with width 1 fill from 4.5
        // to 5.5.
        if (r - l <= w || b - t <= w) {
            // Too small for a frame of that width: the grown rectangle, filled.
            const double h = w / 2;
            contour(l - h, t - h, r + h, b + h, true);
            return RenderAntialiasPath(mask, path, true, passA, passB, kShift);
        }
        if (!filled && !(width > 1.0)) {
            contour(l, t, r, b, true); // a hairline along the edges
            return RenderAntialiasPath(mask, path, false, passA, passB, kShift);
        }
        const double h = w / 2;
        contour(l - h, t - h, r + h, b + h, true);
        // The inner contour runs the other way round, so the windings cancel inside the hole.
        // Edges at 10 and 20 with width 4 give an outer contour from 8 to 22 and an inner one from
        // 12 to 18; the size test above keeps the inner one from turning inside out.
        if (!filled)
            contour(l + h, t + h, r - h, b - h, false);
        return RenderAntialiasPath(mask, path, true, passA, passB, kShift);
    });
}

int DrawAntialiasBezier(MemoryHandle mask, const POINT* points, unsigned count, double width,
                        double passA, double passB)
{
    if (points == nullptr || count < 4)
        return 101;
    return Guarded([&] {
        AntialiasPath path(10);
        path.AddTail(Point(points[0].x, points[0].y, 0));
        // Nine points give segments at 0 and 3; points 7 and 8 are left out.
        for (unsigned i = 0; i + 3 < count; i += 3) {
            // The tail is the end of the previous segment and becomes the first control point of
            // this one. Each segment is flattened before the next is added, so start is followed
            // by exactly its own three nodes.
            POSITION start = path.GetTailPosition();
            path.AddTail(Point(points[i + 1].x, points[i + 1].y, 0));
            path.AddTail(Point(points[i + 2].x, points[i + 2].y, 0));
            path.AddTail(Point(points[i + 3].x, points[i + 3].y, kAntialiasJoined));
            FlattenBezier(path, start);
        }
        return Finish(mask, path, width, passA, passB);
    });
}

void GetBezierBounds(RECT* out, const POINT* points, unsigned count)
{
    if (out == nullptr)
        return;
    *out = RECT{0, 0, 0, 0};
    if (points == nullptr || count < 4)
        return;
    // Starting from infinities lets the first point set all four limits; the check above ensures
    // at least one segment.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (unsigned i = 0; i + 3 < count; i += 3) {
        AntialiasPath path(10);
        for (unsigned k = 0; k < 4; ++k)
            path.AddTail(Point(points[i + k].x, points[i + k].y, k == 0 ? 0 : kAntialiasJoined));
        // Flattening removes the inner control points, so they don't widen the box unless the
        // curve gets there.
        FlattenBezier(path, path.GetHeadPosition());
        for (POSITION at = path.GetHeadPosition(); at != nullptr;) {
            const AntialiasPoint& p = path.GetNext(at);
            minX = std::min(minX, std::floor(double{p.x}));
            minY = std::min(minY, std::floor(double{p.y}));
            maxX = std::max(maxX, std::ceil(double{p.x}));
            maxY = std::max(maxY, std::ceil(double{p.y}));
        }
    }
    *out = RECT{Saturate(minX), Saturate(minY), Saturate(maxX), Saturate(maxY)};
}
