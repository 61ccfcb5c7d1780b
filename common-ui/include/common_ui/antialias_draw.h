#pragma once
// Smooth-edged coverage masks (0 outside, 255 inside) in 8-bit packed DIBs: paths of points
// with fractional coordinates, scan-converted with sub-pixel samples, the non-zero winding rule
// and a cone filter one pixel in radius around each pixel's top-left corner.

#include <cstdint>
#include <vector>

#include <palisk.h>
#include <windows.h>

#include <afxtempl.h>

// One path point in pixels of the target, y growing downward.
struct AntialiasPoint
{
    int16_t flags = 0;
    float x = 0;
    float y = 0;
};

// Joined to the point before by a straight edge; without it the point starts a contour.
constexpr int16_t kAntialiasJoined = 1;
// Internal: there is no point before.
constexpr int16_t kAntialiasNoPrevious = 2;

using AntialiasPath = CList<AntialiasPoint, const AntialiasPoint&>;

// Closes the band of a stroke at end, the run's point next to it being other.
using AntialiasCap = void (*)(AntialiasPath& out, const AntialiasPoint& end,
                              const AntialiasPoint& other, double width);

// Two points half the width beyond end, half the width to each side: a square end.
void SquareCap(AntialiasPath& out, const AntialiasPoint& end, const AntialiasPoint& other,
               double width);

// Each run of joined points of in becomes a closed band of the given width in out (no mitres:
// the non-zero rule fills the overlaps at the joints).
void StrokePath(const AntialiasPath& in, AntialiasPath& out, double width, AntialiasCap startCap,
                AntialiasCap endCap);

// The ellipse inscribed in the box as a path: filled, a ring of the width, or (width 1 or less,
// not filled) its centre line. Answers whether the path is an area (else it is to be stroked).
bool BuildAntialiasEllipse(AntialiasPath& out, int left, int top, int right, int bottom,
                           bool filled, double width);

// The cone filter for v sub-samples per pixel: (v + 1) x (v + 1) weights for offsets 0 .. v,
// indexed [column offset * (v + 1) + row offset], normalised over the whole disc; table holds
// them x 65535, truncated.
void BuildConeFilterTable(int v, std::vector<double>* weights, std::vector<uint16_t>* table);

// Draws the path into the locked 8-bit DIB (header, colour table, rows) of bytes available
// bytes with 2^shift sub-samples per pixel along each axis. Every row it writes is replaced
// across the whole width; rows it does not reach keep their bytes. Nothing outside the bitmap
// is touched, wherever the path lies. 0; 101 for a DIB it cannot draw into, a shift outside
// 0 .. 8 or a coordinate that is not finite; 102 when memory is short.
int ScanConvertPath(BITMAPINFOHEADER* dib, size_t bytes, const AntialiasPath& path, int shift);

// Locks the DIB (102 when it cannot be locked), strokes the path with width 1.0 and square
// caps unless it is an area, scan-converts it and unlocks. The spare value is not used.
int DrawAntialiasedPath(MemoryHandle dib, const AntialiasPath& path, bool isArea, double spare,
                        int shift);

// The ellipse inscribed in the box, drawn with shift 2; 0 or 102 (101 for a DIB it cannot draw
// into).
int DrawAntialiasedEllipse(MemoryHandle dib, int left, int top, int right, int bottom, int filled,
                           double width, double spare);

// The editor's names for the same drawing.
inline int RenderAntialiasPath(MemoryHandle mask, const AntialiasPath& path, bool isOutline, double,
                               double, int shift)
{
    return DrawAntialiasedPath(mask, path, isOutline, 0.0, shift);
}
inline void StrokeAntialiasPath(const AntialiasPath& in, AntialiasPath& out, double width,
                                AntialiasCap startCap, AntialiasCap endCap)
{
    StrokePath(in, out, width, startCap, endCap);
}
