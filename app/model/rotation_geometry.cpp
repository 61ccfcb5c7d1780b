// Rotation of points and rectangles.

#include <model/rotation_geometry.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// dx and dy are the offset from the centre, not a point of their own. With y pointing down,
// positive degrees turn clockwise: offset (1, 0) at 90 degrees lands at (0, 1) from the centre.
void RotatePointAbout(RotatedPoint* out, double cx, double cy, double dx, double dy, double degrees)
{
    if (out == nullptr)
        return;
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    out->x = cx + c * dx - s * dy;
    out->y = cy + s * dx + c * dy;
}

// The sides of the box round the turned rectangle, each at least as long as the given side: 100 x
// 50 at 90 degrees gives 100 x 100.
SIZE RotatedBoundingSize(double width, double height, double degrees)
{
    const double corners[4][2] = {{-width / 2, -height / 2},
                                  {width / 2, -height / 2},
                                  {width / 2, height / 2},
                                  {-width / 2, height / 2}};
    double left = 0, right = 0, top = 0, bottom = 0;
    for (int i = 0; i < 4; ++i) {
        RotatedPoint p;
        RotatePointAbout(&p, 0, 0, corners[i][0], corners[i][1], degrees);
        // The first corner replaces the zeros, so the extent comes from the corners alone.
        left = i == 0 ? p.x : std::min(left, p.x);
        right = i == 0 ? p.x : std::max(right, p.x);
        top = i == 0 ? p.y : std::min(top, p.y);
        bottom = i == 0 ? p.y : std::max(bottom, p.y);
    }
    // cos 90 degrees is 6e-17, not 0: without dropping the dust a 50 x 100 box would round up
    // to 51 x 101.
    auto whole = [](double measured, double given) {
        const double side = std::max(measured, given);
        if (!std::isfinite(side) || side <= 0)
            return LONG(0);
        // Taking off 1e-9 absorbs rounding noise, while a real fraction still rounds up: 70.2
        // becomes 71.
        const double rounded = std::ceil(side - 1e-9);
        // Limited before the cast, because converting a double that LONG cannot hold is undefined.
        return rounded >= 2147483647.0 ? LONG(2147483647) : static_cast<LONG>(rounded);
    };
    return SIZE{whole(right - left, width), whole(bottom - top, height)};
}
