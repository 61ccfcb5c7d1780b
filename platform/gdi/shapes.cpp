/*
 * Turns ellipses, rounded rectangles, region outlines, lines and Bézier curves into regions,
 * pixels or points. Ellipses are computed row by row and handed to Region::from_rows, and rounded
 * rectangles and outlines are composed from such regions with Region::combine. Lines and ellipses
 * use integer arithmetic for the final decision on each pixel, while curves are halved in floating
 * point until nearly straight. A limit rectangle is applied early where possible, so large shapes
 * mostly cost what their part inside it costs.
 */
#include "gdi/shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kinemo::gdi {

namespace {

RECT normalised(const RECT& box)
{
    RECT r = box;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Plain division truncates toward zero, which would round negative values up: -3 has to give -2,
// not -1.
int64_t floor_div2(int64_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

} // namespace

// In a 4×4 box at the origin, row 0 has Y = -3 and rest = 16·(16 - 9) = 112. The largest X with
// X²·16 <= 112 is 2, which gives columns 1..2; row 1 gives 0..3.
Region ellipse_region(const RECT& box, const RECT* limit)
{
    RECT r = normalised(box);
    int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0)
        return Region();
    int top = r.top, bottom = r.bottom;
    if (limit) {
        top = std::max<int>(top, limit->top);
        bottom = std::min<int>(bottom, limit->bottom);
    }
    // In doubled coordinates X = 2x − (l + r − 1), Y = 2y − (t + b − 1) a pixel centre is
    // inside when X²·H² + Y²·W² ≤ W²·H².
    int64_t sumX = int64_t(r.left) + r.right - 1, sumY = int64_t(r.top) + r.bottom - 1;
    std::vector<std::vector<std::pair<int, int>>> rows;
    int firstRow = top;
    for (int y = top; y < bottom; ++y) {
        int64_t Y = 2 * int64_t(y) - sumY;
        __int128 rest = (__int128)w * w * ((__int128)h * h - (__int128)Y * Y);
        std::vector<std::pair<int, int>> spans;
        if (rest >= 0) {
            // The floating-point root is only a first guess. The two loops move it to the exact
            // largest X with X²·H² <= rest, so rounding cannot shift the outline by a pixel.
            long double approx = std::sqrt((long double)rest) / (long double)h;
            int64_t X = static_cast<int64_t>(approx);
            while ((__int128)(X + 1) * (X + 1) * h * h <= rest)
                ++X;
            while (X > 0 && (__int128)X * X * h * h > rest)
                --X;
            // x from ceil((sumX − X) / 2) to floor((sumX + X) / 2).
            int64_t x0 = -floor_div2(-(sumX - X));
            int64_t x1 = floor_div2(sumX + X);
            if (limit) {
                x0 = std::max<int64_t>(x0, limit->left);
                x1 = std::min<int64_t>(x1, int64_t(limit->right) - 1);
            }
            if (x0 <= x1)
                spans.emplace_back(static_cast<int>(x0), static_cast<int>(x1));
        }
        // Pushed even when empty, because from_rows derives y from the position in the list.
        rows.push_back(std::move(spans));
    }
    return Region::from_rows(firstRow, rows);
}

Region round_rect_region(const RECT& box, int cornerWidth, int cornerHeight, const RECT* limit)
{
    RECT r = normalised(box);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return Region();
    // The corner sizes are full ellipse diameters. Clamping them to the box keeps cw / 2 and ch /
    // 2 within half of it, so the two bars below cannot turn inside out.
    int cw = std::clamp(std::abs(cornerWidth), 0, w);
    int ch = std::clamp(std::abs(cornerHeight), 0, h);
    Region result = Region::from_rect(r.left + cw / 2, r.top, r.right - cw / 2, r.bottom);
    result = Region::combine(result,
                             Region::from_rect(r.left, r.top + ch / 2, r.right, r.bottom - ch / 2),
                             Region::Op::Or);
    if (cw > 0 && ch > 0) {
        RECT corners[4] = {{r.left, r.top, r.left + cw, r.top + ch},
                           {r.right - cw, r.top, r.right, r.top + ch},
                           {r.left, r.bottom - ch, r.left + cw, r.bottom},
                           {r.right - cw, r.bottom - ch, r.right, r.bottom}};
        for (const RECT& c : corners)
            result = Region::combine(result, ellipse_region(c, limit), Region::Op::Or);
    }
    // The limit has only trimmed the corner ellipses so far; the two bars still extend past it.
    if (limit)
        result = Region::combine(result, Region(*limit), Region::Op::And);
    return result;
}

// A pixel survives all four shifted intersections only if its left, right, upper and lower
// neighbours are in the region too. Removing the survivors leaves the edge pixels: a 5×5 square
// loses its 3×3 core and keeps 16.
Region inner_boundary(const Region& region)
{
    Region eroded = region;
    const int shifts[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : shifts) {
        Region moved = region;
        moved.offset(s[0], s[1]);
        eroded = Region::combine(eroded, moved, Region::Op::And);
    }
    return Region::combine(region, eroded, Region::Op::Diff);
}

// The number of steps along the longer axis, which is also the pixel count when the end point is
// left out: (0,0) to (5,3) gives 5.
int64_t line_length(POINT a, POINT b)
{
    return std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
}

// Appends the pixels from a up to but not including b, so joined lines do not repeat their shared
// point and a zero-length line adds nothing. If steps is given, it receives each pixel's index
// along the unclipped line.
void line_points(POINT a, POINT b, const RECT& limit, std::vector<POINT>& out,
                 std::vector<int64_t>* steps)
{
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    bool xMajor = adx >= ady;
    int64_t n = xMajor ? adx : ady;
    if (n == 0)
        return;
    int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    // Steps along the major axis that can be inside the limit.
    int64_t lo = 0, hi = n;
    // Narrows the half-open step range lo..hi. Starting at x = -100 and moving right into columns
    // 0..49 gives k0 = 100 and k1 = 149, so the first 100 steps are skipped.
    auto restrict = [&](int64_t start, int sign, int64_t minValue, int64_t maxValue) {
        // start + sign·k within [minValue, maxValue].
        int64_t k0, k1;
        if (sign > 0) {
            k0 = minValue - start;
            k1 = maxValue - start;
        } else {
            k0 = start - maxValue;
            k1 = start - minValue;
        }
        lo = std::max(lo, k0);
        hi = std::min(hi, k1 + 1);
    };
    if (xMajor)
        restrict(a.x, sx, limit.left, int64_t(limit.right) - 1);
    else
        restrict(a.y, sy, limit.top, int64_t(limit.bottom) - 1);
    // The minor axis moves at most minor/major per step: widen its bound by one step.
    if (minor > 0) {
        int64_t start = xMajor ? a.y : a.x;
        int sign = xMajor ? sy : sx;
        int64_t minValue = xMajor ? limit.top : limit.left;
        int64_t maxValue = (xMajor ? int64_t(limit.bottom) : int64_t(limit.right)) - 1;
        int64_t first = sign > 0 ? minValue - start : start - maxValue;
        int64_t last = sign > 0 ? maxValue - start : start - minValue;
        // minor offset m(k) = floor((2·k·minor + major) / (2·major)) is within [first, last].
        int64_t kFirst = first <= 0 ? 0 : ((2 * first - 1) * major) / (2 * minor) - 1;
        int64_t kLast = last < 0 ? -1 : ((2 * last + 1) * major) / (2 * minor) + 1;
        lo = std::max(lo, kFirst);
        hi = std::min(hi, kLast + 1);
    }
    for (int64_t k = std::max<int64_t>(lo, 0); k < hi; ++k) {
        // Computed from k directly rather than accumulated, so a clipped line hits the same pixels
        // as a whole one. (0,0) to (4,2) gives (0,0), (1,1), (2,1), (3,2).
        int64_t m = (2 * k * minor + major) / (2 * major);
        int64_t x = xMajor ? a.x + sx * k : a.x + sx * m;
        int64_t y = xMajor ? a.y + sy * m : a.y + sy * k;
        if (x >= limit.left && x < limit.right && y >= limit.top && y < limit.bottom) {
            out.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
            if (steps)
                steps->push_back(k);
        }
    }
}

namespace {

// Halves the curve until both control points lie within a quarter unit of the chord's line. The
// depth cap bounds the output at 65536 points. Each flat piece adds only its end point, and the
// left half goes first, so the points come out in curve order.
void subdivide(PointF p0, PointF p1, PointF p2, PointF p3, int depth, std::vector<PointF>& out)
{
    auto distance = [&](PointF p) {
        double vx = p3.x - p0.x, vy = p3.y - p0.y;
        double length = std::hypot(vx, vy);
        // When the end points coincide the chord has no direction, so the distance to the point
        // itself is used and a closed loop is still split.
        if (length < 1e-9)
            return std::hypot(p.x - p0.x, p.y - p0.y);
        return std::fabs((p.x - p0.x) * vy - (p.y - p0.y) * vx) / length;
    };
    if (depth >= 16 || (distance(p1) <= 0.25 && distance(p2) <= 0.25)) {
        out.push_back(p3);
        return;
    }
    auto mid = [](PointF a, PointF b) { return PointF{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    PointF a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    PointF d = mid(a, b), e = mid(b, c), m = mid(d, e);
    subdivide(p0, a, d, m, depth + 1, out);
    subdivide(m, e, c, p3, depth + 1, out);
}

} // namespace

// Appends to out without adding p0, so the caller must have placed the start point already; this
// lets consecutive curves be chained without duplicates.
void flatten_bezier(PointF p0, PointF p1, PointF p2, PointF p3, std::vector<PointF>& out)
{
    subdivide(p0, p1, p2, p3, 0, out);
}

} // namespace kinemo::gdi
