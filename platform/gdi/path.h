#pragma once
// Paths: while a path bracket is open, figures go into the DC's path (device coordinates)
// instead of onto pixels.

#include <vector>

#include "gdi/gdi_private.h"

namespace kinemo::gdi {

inline bool path_open(const Dc& dc)
{
    return dc.state.path.state == PathState::Open;
}

void path_move_to(Dc& dc, POINT p);
// Starts a figure at start unless one is open (a LineTo right after BeginPath).
void path_ensure_figure(Dc& dc, POINT start);
void path_line_to(Dc& dc, POINT p);
void path_bezier_to(Dc& dc, POINT c1, POINT c2, POINT end);
void path_close_figure(Dc& dc);
// A closed polygon as its own figure.
void path_add_polygon(Dc& dc, const std::vector<POINT>& points);
// An ellipse inscribed in box as four Bézier arcs, counterclockwise from the right.
void path_add_ellipse(Dc& dc, const RECT& box);

// The path's figures flattened to polygons (device coordinates) and whether each is closed.
void path_figures(const Path& path, std::vector<std::vector<PointF>>& figures,
                  std::vector<bool>& closed);

} // namespace kinemo::gdi
