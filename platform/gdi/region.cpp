/*
 * Builds, combines and queries pixel regions stored as sorted bands of rectangles. The builders
 * for rows, points and polygons reduce their input to sorted, disjoint spans for one pixel row at
 * a time and pass these from top to bottom to Builder, which merges equal neighbouring bands.
 * Region::combine cuts two regions into horizontal slabs, lets combine_spans work out each slab,
 * and feeds the same Builder. The queries and the equality test lean on the resulting order and
 * merging, so code that fills rects_ by another route has to keep both.
 */
#include "gdi/region.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "wingdi.h"

namespace kinemo::gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>; // half-open [x0, x1)

// Each operation gives false when both inputs are false. combine_spans depends on this to have
// closed its last span once both lists are used up.
bool apply(Region::Op op, bool a, bool b)
{
    switch (op) {
    case Region::Op::And:
        return a && b;
    case Region::Op::Or:
        return a || b;
    case Region::Op::Xor:
        return a != b;
    case Region::Op::Diff:
        return a && !b;
    }
    return false;
}

// One boolean sweep over the breakpoints of two sorted, disjoint span lists.
void combine_spans(const RECT* a, size_t na, const RECT* b, size_t nb, Region::Op op, Spans& out)
{
    out.clear();
    size_t ia = 0, ib = 0; // index of the next breakpoint: span i/2, left if even
    auto point = [](const RECT* r, size_t i) { return (i & 1) ? r[i / 2].right : r[i / 2].left; };
    bool inA = false, inB = false, inside = false;
    int start = 0;
    while (ia < 2 * na || ib < 2 * nb) {
        int x = INT_MAX;
        if (ia < 2 * na)
            x = std::min(x, point(a, ia));
        if (ib < 2 * nb)
            x = std::min(x, point(b, ib));
        // Breakpoints at x are consumed from both lists before the operation is evaluated. Spans
        // that touch, such as [0,5) and [5,9) under Or, therefore join into [0,9) instead of being
        // cut at 5.
        while (ia < 2 * na && point(a, ia) == x) {
            inA = !(ia & 1);
            ++ia;
        }
        while (ib < 2 * nb && point(b, ib) == x) {
            inB = !(ib & 1);
            ++ib;
        }
        bool now = apply(op, inA, inB);
        if (now && !inside)
            start = x;
        else if (!now && inside && x > start)
            out.emplace_back(start, x);
        inside = now;
    }
}

// A run of consecutive rectangles in a region's list that share top and bottom, held as an index
// range, so it is valid only while that list is unchanged.
struct BandRef
{
    size_t first;
    size_t count;
    int top;
    int bottom;
};

// Rectangles of one band are adjacent in the list and have equal heights, so the first one
// supplies the bottom for the whole band.
std::vector<BandRef> bands_of(const std::vector<RECT>& rects)
{
    std::vector<BandRef> bands;
    for (size_t i = 0; i < rects.size();) {
        size_t j = i;
        while (j < rects.size() && rects[j].top == rects[i].top)
            ++j;
        bands.push_back({i, j - i, rects[i].top, rects[i].bottom});
        i = j;
    }
    return bands;
}

} // namespace

// A rectangle with swapped or equal edges gives an empty region; from_rect is the variant that
// puts the edges in order first.
Region::Region(const RECT& rect)
{
    if (rect.right > rect.left && rect.bottom > rect.top)
        rects_.push_back(rect);
}

Region Region::from_rect(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return Region(RECT{left, top, right, bottom});
}

// Neither the order nor a possible merge with the band above is checked here, so the caller has to
// supply rectangles that already satisfy both. Empty ones are dropped.
void Region::append_banded(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    rects_.push_back(RECT{left, top, right, bottom});
}

namespace {

// Appends one band of spans to a region under construction, merging it with the band above
// when they are equal and touch.
class Builder
{
  public:
    // Bands must arrive from top to bottom with sorted, disjoint spans. The new rectangles are
    // appended first and removed again if the band above can simply be extended: [2,5) at row 0
    // and again at row 1 ends as one rectangle {2,0,5,2}.
    void band(int top, int bottom, const Spans& spans)
    {
        if (spans.empty() || bottom <= top)
            return;
        size_t start = rects_.size();
        for (auto [x0, x1] : spans)
            rects_.push_back(RECT{x0, top, x1, bottom});
        if (lastStart_ != SIZE_MAX && start > 0) {
            size_t previousCount = start - lastStart_;
            // Without the test that the bands touch, equal spans on rows 0 and 2 would merge and
            // wrongly fill row 1.
            bool same = previousCount == spans.size() && rects_[lastStart_].bottom == top;
            for (size_t i = 0; same && i < previousCount; ++i)
                same = rects_[lastStart_ + i].left == spans[i].first &&
                       rects_[lastStart_ + i].right == spans[i].second;
            if (same) {
                for (size_t i = lastStart_; i < start; ++i)
                    rects_[i].bottom = bottom;
                rects_.resize(start);
                return;
            }
        }
        // Reached only when the band was kept. After a merge the index still marks the extended
        // band, so a third equal row is compared with that one.
        lastStart_ = start;
    }
    // Moves the list out, so call it once, after the last band.
    std::vector<RECT> take() { return std::move(rects_); }

  private:
    std::vector<RECT> rects_;
    size_t lastStart_ = SIZE_MAX;
};

} // namespace

Region Region::from_rows(int top, const std::vector<std::vector<std::pair<int, int>>>& rows)
{
    Builder builder;
    Spans spans;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Sorted in a copy, since the caller's rows are const and their spans may come in any
        // order.
        auto row = rows[i];
        std::sort(row.begin(), row.end());
        spans.clear();
        for (auto [a, b] : row) {
            if (b < a)
                continue;
            // The stored end is exclusive while a and b are inclusive, so neighbours join as well:
            // 1..3 is stored as [1,4), and 4..6 then extends it to [1,7).
            if (!spans.empty() && a <= spans.back().second)
                spans.back().second = std::max(spans.back().second, b + 1);
            else
                spans.emplace_back(a, b + 1);
        }
        // The row number comes from the index, so a row without pixels still needs its place in
        // the list. Builder ignores it, and the gap keeps the bands on either side apart.
        int y = top + static_cast<int>(i);
        builder.band(y, y + 1, spans);
    }
    Region region;
    region.rects_ = builder.take();
    return region;
}

Region Region::from_points(std::vector<POINT> points)
{
    // Sorting by y and then x puts each row's pixels in one run from left to right. A duplicate
    // falls inside the span it already made and changes nothing.
    std::sort(points.begin(), points.end(),
              [](const POINT& a, const POINT& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    Builder builder;
    Spans spans;
    size_t i = 0;
    while (i < points.size()) {
        int y = points[i].y;
        spans.clear();
        for (; i < points.size() && points[i].y == y; ++i) {
            int x = points[i].x;
            if (!spans.empty() && x <= spans.back().second)
                spans.back().second = std::max(spans.back().second, x + 1);
            else
                spans.emplace_back(x, x + 1);
        }
        builder.band(y, y + 1, spans);
    }
    Region region;
    region.rects_ = builder.take();
    return region;
}

// A scanline fill: edges are sorted by their upper end, each sampled row collects the x positions
// where active edges cross it, and the fill rule turns those crossings into spans. Polygons are
// closed implicitly by an edge from the last point to the first.
Region Region::from_polygons(const std::vector<std::vector<PointF>>& polygons, int fillMode,
                             const RECT* limit)
{
    struct Edge
    {
        double x0, y0, x1, y1;
        int direction;
    };
    std::vector<Edge> edges;
    double minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (const auto& polygon : polygons) {
        size_t n = polygon.size();
        if (n < 2)
            continue;
        for (size_t i = 0; i < n; ++i) {
            PointF a = polygon[i];
            PointF b = polygon[(i + 1) % n];
            // A horizontal edge has no single crossing with a row and would divide by zero in the
            // interpolation; its neighbours already bound the area.
            if (a.y == b.y)
                continue;
            int direction = 1;
            // Edges are stored pointing down, with the original direction kept for the winding
            // count.
            if (a.y > b.y) {
                std::swap(a, b);
                direction = -1;
            }
            edges.push_back({a.x, a.y, b.x, b.y, direction});
            minY = std::min(minY, a.y);
            maxY = std::max(maxY, b.y);
        }
    }
    Region region;
    if (edges.empty())
        return region;
    // Rows sampled: every integer y with minY <= y < maxY.
    double firstRow = std::ceil(minY);
    // For integer y, y < ceil(maxY) is the same as y < maxY. With minY 0.5 and maxY 3 the rows are
    // 1 and 2.
    double endRow = std::ceil(maxY);
    double leftLimit = -HUGE_VAL, rightLimit = HUGE_VAL;
    if (limit) {
        firstRow = std::max(firstRow, static_cast<double>(limit->top));
        endRow = std::min(endRow, static_cast<double>(limit->bottom));
        leftLimit = limit->left;
        rightLimit = limit->right;
    }
    // Keeps the row number and row + 1 within int when no limit was given.
    firstRow = std::max(firstRow, static_cast<double>(INT_MIN / 2));
    endRow = std::min(endRow, static_cast<double>(INT_MAX / 2));
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

    Builder builder;
    std::vector<std::pair<double, int>> crossings;
    std::vector<size_t> active;
    size_t nextEdge = 0;
    Spans spans;
    constexpr double epsilon = 1e-9;
    for (double y = firstRow; y < endRow; y += 1.0) {
        while (nextEdge < edges.size() && edges[nextEdge].y0 <= y)
            active.push_back(nextEdge++);
        crossings.clear();
        size_t kept = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const Edge& e = edges[active[k]];
            // An edge covers y0 <= y < y1, so a vertex lying exactly on a row where one edge ends
            // and the next begins counts once, not twice. Finished edges are dropped as the list
            // is compacted in place.
            if (e.y1 <= y)
                continue;
            active[kept++] = active[k];
            if (e.y0 <= y) {
                double x = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
                crossings.emplace_back(x, e.direction);
            }
        }
        active.resize(kept);
        if (crossings.empty()) {
            // A row without crossings may be just a gap between polygons, so the loop ends early
            // only when no edge is left to come.
            if (nextEdge >= edges.size() && active.empty())
                break;
            continue;
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        spans.clear();
        auto emit = [&](double from, double to) {
            from = std::max(from, leftLimit);
            to = std::min(to, rightLimit);
            // Rounding both ends up includes a pixel on the left edge and excludes one on the
            // right: 2.0 to 5.0 covers columns 2, 3 and 4, while 2.2 to 2.8 covers none. The
            // epsilon stops a crossing computed as 3.0000000001 from being pushed on to column 4.
            double a = std::ceil(from - epsilon);
            double b = std::ceil(to - epsilon);
            if (b <= a)
                return;
            int ia = static_cast<int>(std::max(a, static_cast<double>(INT_MIN / 2)));
            int ib = static_cast<int>(std::min(b, static_cast<double>(INT_MAX / 2)));
            // Crossings at the same x can bring the winding count to zero for a moment and split a
            // filled run; joining touching spans repairs that.
            if (!spans.empty() && ia <= spans.back().second)
                spans.back().second = std::max(spans.back().second, ib);
            else
                spans.emplace_back(ia, ib);
        };
        // Crossings at 0, 4, 10 and 14 with directions +1, +1, -1, -1 count 1, 2, 1, 0 and fill
        // [0,14). The alternate rule pairs the same crossings into [0,4) and [10,14).
        if (fillMode == WINDING) {
            int winding = 0;
            double start = 0;
            for (auto [x, direction] : crossings) {
                int before = winding;
                winding += direction;
                if (before == 0 && winding != 0)
                    start = x;
                else if (before != 0 && winding == 0)
                    emit(start, x);
            }
        } else {
            for (size_t k = 0; k + 1 < crossings.size(); k += 2)
                emit(crossings[k].first, crossings[k + 1].first);
        }
        int row = static_cast<int>(y);
        builder.band(row, row + 1, spans);
    }
    region.rects_ = builder.take();
    return region;
}

Region Region::combine(const Region& a, const Region& b, Op op)
{
    Region result;
    if (op == Op::And && (a.empty() || b.empty()))
        return result;
    if (b.empty() && (op == Op::Or || op == Op::Xor || op == Op::Diff))
        return a;
    if (a.empty() && (op == Op::Or || op == Op::Xor))
        return b;
    // Only Diff with an empty a gets this far, and nothing minus b is nothing. Below this point
    // both regions have at least one band.
    if (a.empty())
        return result;

    std::vector<BandRef> bandsA = bands_of(a.rects_);
    std::vector<BandRef> bandsB = bands_of(b.rects_);
    size_t ia = 0, ib = 0;
    int y = std::min(bandsA.empty() ? INT_MAX : bandsA[0].top,
                     bandsB.empty() ? INT_MAX : bandsB[0].top);
    Builder builder;
    Spans spans;
    // Each pass handles the slab from y to the nearest band edge in either region, inside which
    // neither changes. For a on rows 0..10 and b on 4..6 the slabs are 0..4, 4..6 and 6..10;
    // Builder rejoins them where the result is equal.
    while (ia < bandsA.size() || ib < bandsB.size()) {
        while (ia < bandsA.size() && bandsA[ia].bottom <= y)
            ++ia;
        while (ib < bandsB.size() && bandsB[ib].bottom <= y)
            ++ib;
        if (ia >= bandsA.size() && ib >= bandsB.size())
            break;
        int next = INT_MAX;
        bool inA = false, inB = false;
        if (ia < bandsA.size()) {
            if (bandsA[ia].top <= y) {
                inA = true;
                next = std::min(next, bandsA[ia].bottom);
            } else {
                next = std::min(next, bandsA[ia].top);
            }
        }
        if (ib < bandsB.size()) {
            if (bandsB[ib].top <= y) {
                inB = true;
                next = std::min(next, bandsB[ib].bottom);
            } else {
                next = std::min(next, bandsB[ib].top);
            }
        }
        // If y lies in a gap of both regions, nothing is emitted and y jumps to the next band's
        // top.
        if (inA || inB) {
            const RECT* ra = inA ? &a.rects_[bandsA[ia].first] : nullptr;
            const RECT* rb = inB ? &b.rects_[bandsB[ib].first] : nullptr;
            combine_spans(ra, inA ? bandsA[ia].count : 0, rb, inB ? bandsB[ib].count : 0, op,
                          spans);
            builder.band(y, next, spans);
        }
        y = next;
    }
    result.rects_ = builder.take();
    return result;
}

RECT Region::bounds() const
{
    if (rects_.empty())
        return RECT{0, 0, 0, 0};
    // Band order gives top and bottom directly from the first and last rectangle, but the left and
    // right extremes can be in any band.
    RECT box{INT_MAX, rects_.front().top, INT_MIN, rects_.back().bottom};
    for (const RECT& r : rects_) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
    }
    return box;
}

// Counts stored rectangles, so it relies on merging: one rectangle kept as two stacked pieces
// would be reported as COMPLEXREGION.
int Region::type() const
{
    if (rects_.empty())
        return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::contains(int x, int y) const
{
    // Bands are sorted by top; find the first rectangle whose bottom is beyond y.
    auto it = std::partition_point(rects_.begin(), rects_.end(),
                                   [y](const RECT& r) { return r.bottom <= y; });
    // The scan stays within the band holding y, because the next band starts below it. Rectangles
    // run left to right, so once x is left of one, the rest of the band cannot contain it.
    for (; it != rects_.end() && it->top <= y; ++it) {
        if (x < it->left)
            return false;
        if (x < it->right)
            return true;
    }
    return false;
}

bool Region::intersects(const RECT& rect) const
{
    for (const RECT& r : rects_) {
        if (r.top >= rect.bottom)
            break;
        if (r.bottom > rect.top && r.left < rect.right && r.right > rect.left)
            return true;
    }
    return false;
}

void Region::offset(int dx, int dy)
{
    // Saturate rather than overflow: a region pushed past the coordinate space stays empty-ish
    // at its edge instead of wrapping around.
    auto add = [](LONG v, int d) {
        int64_t r = static_cast<int64_t>(v) + d;
        return static_cast<LONG>(std::clamp<int64_t>(r, INT_MIN / 2, INT_MAX / 2));
    };
    for (RECT& r : rects_) {
        r.left = add(r.left, dx);
        r.right = add(r.right, dx);
        r.top = add(r.top, dy);
        r.bottom = add(r.bottom, dy);
    }
    // Saturation can flatten a rectangle: {0,0,10,10} moved right by 2000000000 has both sides
    // stopped at 1073741823. Such zero-width pieces must go, since the rest of the class expects
    // non-empty rectangles.
    std::erase_if(rects_, [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; });
}

// Comparing lists is enough because sorting and merging give equal pixel sets the same list of
// rectangles.
bool Region::operator==(const Region& other) const
{
    if (rects_.size() != other.rects_.size())
        return false;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const RECT& a = rects_[i];
        const RECT& b = other.rects_[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}

} // namespace kinemo::gdi
