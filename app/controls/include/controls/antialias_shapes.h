#pragma once
// The editor's smooth lines, rectangles and cubic curves: each shape becomes a closed outline
// (or a centre line for hairlines) drawn by the controls library's rasteriser into an 8-bit
// coverage mask with 4 x 4 samples per pixel.

#include <common_ui/antialias_draw.h>
#include <palisk.h>
#include <windows.h>

// The flatness bound of FlattenBezier: a squared distance in pixels, so that the polyline stays
// within a quarter of a pixel of its control polygon (and so of the curve).
constexpr double kBezierFlatness = 0.0625;
// Past this many halvings a piece counts as flat, whatever it looks like.
constexpr int kBezierMaxDepth = 12;

// A line from (x1, y1) to (x2, y2). Widths of 1.0 or less are a hairline. 0, 102 when the mask
// cannot be locked or memory runs out, or the rasteriser's code. The two trailing values are
// handed to the rasteriser, which does not use them.
int DrawAntialiasLine(MemoryHandle mask, int x1, int y1, int x2, int y2, double width, double passA,
                      double passB);

// A rectangle: filled, a frame of the width centred on its edges, or (width 1.0 or less, not
// filled) a hairline along them. A rectangle no wider or higher than the width is drawn filled,
// grown by half the width. The value after filled is not used.
int DrawAntialiasRect(MemoryHandle mask, int left, int top, int right, int bottom, bool filled,
                      double unused, double width, double passA, double passB);

// A stroked cubic curve through count points (3k + 1; points past the last whole segment are
// left out). 101 for fewer than 4 points.
int DrawAntialiasBezier(MemoryHandle mask, const POINT* points, unsigned count, double width,
                        double passA, double passB);

// The integer box of the flattened curve (floor of the minima, ceiling of the maxima, each
// saturated to int); (0, 0, 0, 0) for fewer than 4 points. Nothing for a null out.
void GetBezierBounds(RECT* out, const POINT* points, unsigned count);

// Flattens the cubic whose control points are node and its next three nodes in place: the
// pieces within the flatness bound keep their end points only, joined by straight edges.
void FlattenBezier(AntialiasPath& path, POSITION node);

// Halves the cubic at node (and its next three nodes) at t = 0.5: the nodes between its ends
// become M01, M012, M, M123, M23, M on the curve and joined. Answers M's position.
POSITION SplitBezier(AntialiasPath& path, POSITION node);
