#pragma once
// The geometry of turning a point or a rectangle by an angle in degrees. Positive degrees turn
// clockwise on the screen (y grows downwards); the rotate dialog uses the same convention.

#include <windef.h>

struct RotatedPoint
{
    double x = 0;
    double y = 0;
};

// out = (cx + cos a dx - sin a dy, cy + sin a dx + cos a dy), a = degrees x pi / 180.
void RotatePointAbout(RotatedPoint* out, double cx, double cy, double dx, double dy,
                      double degrees);

// The size of the box around the rectangle's four corners turned about its centre, each side
// at least the given one, rounded up to whole pixels after 1e-9 of rounding dust is dropped.
SIZE RotatedBoundingSize(double width, double height, double degrees);
