#pragma once
// What the primitives share with paths and text: stroking and filling in device coordinates.

#include <vector>

#include "gdi/gdi_private.h"

namespace kinemo::gdi {

// Strokes connected polylines (device coordinates) with the DC's pen and ROP2; closed adds the
// segment back to the first point. The dash pattern runs on across the figures of one call.
void stroke_polylines(Dc& dc, const std::vector<std::vector<POINT>>& figures,
                      const std::vector<bool>& closed);
// Fills polygons (device coordinates) with the DC's brush, ROP2 and fill mode, leaving out the
// pixels in exclude (the outline about to be drawn over them).
void fill_polygons(Dc& dc, const std::vector<std::vector<PointF>>& polygons, int fillMode,
                   const Region* exclude);
// The device pixels a DC's clip lets drawing touch, as a device-coordinate rectangle.
RECT device_limit(Dc& dc);
// The pen's width in device pixels (at least 1).
int pen_width(const Dc& dc);
// The pixels stroke_polylines would paint with a solid pen (for outlines excluded from fills).
Region stroke_region(Dc& dc, const std::vector<std::vector<POINT>>& figures,
                     const std::vector<bool>& closed);

} // namespace kinemo::gdi
