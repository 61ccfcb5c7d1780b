#pragma once
// The pixels of the primitives, in device coordinates. Boxes include their left and top edges
// and exclude their right and bottom ones; a shape's pixel belongs to it when the pixel's
// centre lies inside the ideal figure.

#include <vector>

#include "gdi/region.h"
#include "windef.h"

namespace kinemo::gdi {

// The ellipse inscribed in the box's pixels; limit (when not null) bounds the rows produced.
Region ellipse_region(const RECT& box, const RECT* limit = &Region::kPolygonLimit);
Region round_rect_region(const RECT& box, int cornerWidth, int cornerHeight,
                         const RECT* limit = &Region::kPolygonLimit);
// Pixels of the region with a 4-neighbour outside it: the one-pixel outline of a filled shape.
Region inner_boundary(const Region& region);

// The pixels of the line from a to b without b itself (a Bresenham line with ties toward b),
// only those inside limit. steps (when given) receives each pixel's step index along the line,
// so that dash patterns stay in phase however the line is clipped.
void line_points(POINT a, POINT b, const RECT& limit, std::vector<POINT>& out,
                 std::vector<int64_t>* steps = nullptr);
// How many pixels line_points yields without a limit.
int64_t line_length(POINT a, POINT b);

// Flattens the cubic Bézier p0 p1 p2 p3 into points after p0 (p3 last), to a quarter pixel.
void flatten_bezier(PointF p0, PointF p1, PointF p2, PointF p3, std::vector<PointF>& out);

} // namespace kinemo::gdi
