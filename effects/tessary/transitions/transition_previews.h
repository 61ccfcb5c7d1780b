#pragma once
// The pictures the transitions' dialogs draw in their preview items, as plain geometry: the
// dialogs paint what these give, and tests check them without a window.

#include <transitions/transition_settings.h>

#include <windef.h>

#include <vector>

namespace tessary {

// Blinds: one rectangle per band inside area (each one pixel longer so neighbours share an
// edge); none for a count below 1 or an empty area.
std::vector<RECT> BlindsPreviewBands(const RECT& area, int bands, bool vertical);

// The corners of an Iris polygon (N points) or a Star (2N points, every second one on the inner
// circle) about (cx, cy) with the outer radius given, rotation in degrees.
std::vector<POINT> ShapeCorners(int corners, double rotationDegrees, double radius,
                                int innerPercent, bool star, int cx, int cy);

enum class PreviewKind
{
    Nothing, // nothing painted
    Crossed, // the rectangle outlined and crossed by its diagonals
    Drawn,   // the picture
};

struct ShapePreview
{
    PreviewKind kind = PreviewKind::Nothing;
    std::vector<POINT> corners;
};

// Iris and Star: the shape at its initial rotation, centred in area with the outer radius half
// the area's smaller side.
ShapePreview ShapePreviewOf(const RECT& area, const ShapeSettings& settings, bool star);

struct CheckerPreview
{
    PreviewKind kind = PreviewKind::Nothing;
    // The box of the frame's aspect ratio and the lines across it.
    RECT box{};
    std::vector<int> columns;
    std::vector<int> rows;
};

// Checker Wipe: the frame's box fitted in area with its cells' lines; crossed for counts outside
// 2 .. the frame's sides or a frame without pixels.
CheckerPreview CheckerPreviewOf(const RECT& area, FrameSize frame, int across, int down);

} // namespace tessary
