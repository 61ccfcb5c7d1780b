#pragma once
// A set of pixels kept as y-x banded rectangles: bands sorted top to bottom, each band's
// rectangles sorted left to right, no overlaps, vertically adjacent equal bands merged. All
// set operations go through one boolean sweep, so union, intersection, difference and xor
// share their code.

#include <cstdint>
#include <vector>

#include "windef.h"

namespace kinemo::gdi {

struct PointF
{
    double x;
    double y;
};

class Region
{
  public:
    enum class Op
    {
        And,
        Or,
        Xor,
        Diff
    };

    Region() = default;
    explicit Region(const RECT& rect);

    static Region from_rect(int left, int top, int right, int bottom);
    // Builds a region from rows of inclusive pixel spans; rows[i] holds spans of row top + i.
    static Region from_rows(int top, const std::vector<std::vector<std::pair<int, int>>>& rows);
    // Builds the region covered by single pixels (any order, duplicates allowed).
    static Region from_points(std::vector<POINT> points);
    // Fills polygons by sampling pixel (x, y) at the point (x, y): left and top edges are
    // inside, right and bottom edges outside. fillMode is ALTERNATE (1) or WINDING (2).
    // Only rows and columns inside limit are produced, so that a huge polygon costs no more
    // than the part of it that can be seen; a null limit produces them all.
    static Region from_polygons(const std::vector<std::vector<PointF>>& polygons, int fillMode,
                                const RECT* limit = &kPolygonLimit);
    // The limit of regions made from polygons and paths that no surface bounds: one row per
    // scan line is kept, so coordinates from outside input must not reach millions of rows.
    static constexpr RECT kPolygonLimit{-32768, -32768, 32768, 32768};

    static Region combine(const Region& a, const Region& b, Op op);

    bool empty() const { return rects_.empty(); }
    const std::vector<RECT>& rects() const { return rects_; }
    RECT bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int type() const;
    bool contains(int x, int y) const;
    bool intersects(const RECT& rect) const;
    void offset(int dx, int dy);
    bool operator==(const Region& other) const;

    // Calls fn(y, x0, x1) for every row span [x0, x1) of the region, band by band.
    template <class Fn> void for_each_span(Fn&& fn) const
    {
        for (const RECT& r : rects_)
            for (int y = r.top; y < r.bottom; ++y)
                fn(y, r.left, r.right);
    }

    // Appends a rectangle that lies below or right of every rectangle added so far in the
    // same band; used by builders that already produce banded output.
    void append_banded(int left, int top, int right, int bottom);

  private:
    std::vector<RECT> rects_;
};

} // namespace kinemo::gdi
