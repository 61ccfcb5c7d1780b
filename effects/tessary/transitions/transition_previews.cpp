/*
 * Turns transition settings into band rectangles, corner points and grid lines that a dialog can
 * paint, without drawing anything itself. Where a PreviewKind is returned, the unusable area is
 * ruled out first and leaves the default Nothing, then bad settings give Crossed, and what remains
 * is filled in as Drawn. ShapePreviewOf takes its points from ShapeCorners, which the Iris and
 * Star Steps call too, so a change to the corner formula moves both the preview and the rendered
 * shape.
 */
#include <transitions/transition_previews.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessary {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kOneDegree = 0.017453292519943295;

} // namespace

std::vector<RECT> BlindsPreviewBands(const RECT& area, int bands, bool vertical)
{
    std::vector<RECT> result;
    // Widened before subtracting, so that neither the sides nor the products i * w below overflow
    // 32 bits.
    const int64_t w = int64_t{area.right} - area.left;
    const int64_t h = int64_t{area.bottom} - area.top;
    if (bands < 1 || w <= 0 || h <= 0)
        return result;
    // Edges are computed from the whole side and not by adding up a rounded width, which spreads
    // the remainder: 10 pixels in 3 bands start at 0, 3 and 6 and end at 4, 7 and 11. The extra
    // pixel also keeps a band from being empty when there are more bands than pixels.
    for (int64_t i = 0; i < bands; ++i) {
        if (vertical)
            result.push_back(RECT{static_cast<LONG>(area.left + i * w / bands), area.top,
                                  static_cast<LONG>(area.left + (i + 1) * w / bands + 1),
                                  area.bottom});
        else
            result.push_back(RECT{area.left, static_cast<LONG>(area.top + i * h / bands),
                                  area.right,
                                  static_cast<LONG>(area.top + (i + 1) * h / bands + 1)});
    }
    return result;
}

std::vector<POINT> ShapeCorners(int corners, double rotationDegrees, double radius,
                                int innerPercent, bool star, int cx, int cy)
{
    std::vector<POINT> points;
    if (corners < 1)
        return points;
    const double rotation = rotationDegrees * kOneDegree;
    const double n = corners;
    const double inner = innerPercent * 0.01;
    const int count = star ? 2 * corners : corners;
    const double turn = star ? kPi / n : kTwoPi / n;
    for (int k = 0; k < count; ++k) {
        // Corner 0 points straight up, since y grows downwards. Later corners run anticlockwise on
        // the screen, while a positive rotation turns the shape clockwise. Four corners at
        // rotation 0 come out as top, left, bottom, right.
        const double phi = rotation - (k * turn + kHalfPi);
        if (star && k % 2 == 1)
            points.push_back({cx + static_cast<LONG>(radius * (std::cos(phi) * inner)),
                              cy + static_cast<LONG>(radius * (std::sin(phi) * inner))});
        else
            points.push_back({cx + static_cast<LONG>(radius * std::cos(phi)),
                              cy + static_cast<LONG>(radius * std::sin(phi))});
    }
    return points;
}

ShapePreview ShapePreviewOf(const RECT& area, const ShapeSettings& settings, bool star)
{
    ShapePreview preview;
    const int n = settings.corners;
    // This return must stay ahead of the next test, which divides by n.
    if (n <= 2 || area.right <= area.left || area.bottom <= area.top)
        return preview;
    // The limit is a whole number of degrees: 7 corners allow up to 51, so 52 is crossed.
    if (n > kMostCorners || settings.rotation < 0 || settings.rotation > 360 / n ||
        (star && (settings.innerRadius < 1 || settings.innerRadius > 99))) {
        preview.kind = PreviewKind::Crossed;
        return preview;
    }
    preview.kind = PreviewKind::Drawn;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    preview.corners =
        ShapeCorners(n, settings.rotation, std::min(width, height) / 2, settings.innerRadius, star,
                     (area.left + area.right) / 2, (area.top + area.bottom) / 2);
    return preview;
}

CheckerPreview CheckerPreviewOf(const RECT& area, FrameSize frame, int across, int down)
{
    CheckerPreview preview;
    const int64_t w = int64_t{area.right} - area.left;
    const int64_t h = int64_t{area.bottom} - area.top;
    if (w <= 0 || h <= 0)
        return preview;
    if (frame.width < 1 || frame.height < 1 || across < 2 || across > frame.width || down < 2 ||
        down > frame.height) {
        preview.kind = PreviewKind::Crossed;
        return preview;
    }
    preview.kind = PreviewKind::Drawn;
    RECT box = area;
    // The frame's longer side takes the area's full side and the other is scaled and centred. A
    // 160 x 90 frame in a 100 x 100 area gives a height of 56, from 22 to 78.
    if (frame.height < frame.width) {
        const auto boxHeight = static_cast<int64_t>(double(frame.height) / frame.width * w);
        box.top = static_cast<LONG>((area.top + area.bottom - boxHeight) / 2);
        box.bottom = static_cast<LONG>((area.top + area.bottom + boxHeight) / 2);
    } else {
        const auto boxWidth = static_cast<int64_t>(double(frame.width) / frame.height * h);
        box.left = static_cast<LONG>((area.left + area.right - boxWidth) / 2);
        box.right = static_cast<LONG>((area.left + area.right + boxWidth) / 2);
    }
    preview.box = box;
    const int64_t bw = int64_t{box.right} - box.left;
    const int64_t bh = int64_t{box.bottom} - box.top;
    // Starts at 1 because the box's own edges are not listed: 8 cells give 7 lines, at 12, 25, 37
    // and so on for a box 100 wide from 0.
    for (int64_t k = 1; k < across; ++k)
        preview.columns.push_back(static_cast<int>(box.left + k * bw / across));
    for (int64_t k = 1; k < down; ++k)
        preview.rows.push_back(static_cast<int>(box.top + k * bh / down));
    return preview;
}

} // namespace tessary
