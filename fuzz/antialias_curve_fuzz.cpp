// libFuzzer target: cubic curves of any points and widths drawn into a small coverage mask and
// bounded. The first bytes choose the mask's size and the width (any double); then every 8
// bytes are a point (x, y as 32-bit integers, any value). The drawing must end, answer one of
// its codes and change nothing outside the mask's pixels; the bounds must hold every point of
// the curve's end points.
// Links: kinemo_controls common_ui Palisk platform
#include <controls/antialias_shapes.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_coverage_mask.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PLK_Initialize(0, 1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At most 25 segments: each may split down to the depth bound.
    if (size < 10 || size > 10 + 8 * 76)
        return 0;
    const int width = 1 + data[0] % 48;
    const int height = 1 + data[1] % 48;
    double stroke = 0;
    std::memcpy(&stroke, data + 2, sizeof stroke);
    data += 10;
    size -= 10;
    std::vector<POINT> points;
    for (size_t at = 0; at + 8 <= size; at += 8) {
        int32_t x = 0, y = 0;
        std::memcpy(&x, data + at, 4);
        std::memcpy(&y, data + at + 4, 4);
        points.push_back(POINT{x, y});
    }
    const auto count = static_cast<unsigned>(points.size());

    fuzz_support::GuardedMask mask(width, height);
    if (mask.handle() == nullptr)
        return 0;
    const int result = DrawAntialiasBezier(mask.handle(), points.data(), count, stroke, 0, 0);
    if (result != 0 && result != 101 && result != 102)
        std::abort();
    if (count < 4 && result != 101)
        std::abort();
    mask.Check();

    RECT bounds{};
    GetBezierBounds(&bounds, points.data(), count);
    if (count < 4) {
        if (bounds.left != 0 || bounds.top != 0 || bounds.right != 0 || bounds.bottom != 0)
            std::abort();
        return 0;
    }
    // The curve passes through its segments' end points, so the box holds them (up to the
    // float rounding of large coordinates).
    for (unsigned i = 0; i + 3 < count; i += 3)
        for (unsigned k : {i, i + 3}) {
            const double slack =
                1 + std::max(std::abs(double(points[k].x)), std::abs(double(points[k].y))) * 1e-6;
            if (points[k].x < bounds.left - slack || points[k].x > bounds.right + slack ||
                points[k].y < bounds.top - slack || points[k].y > bounds.bottom + slack)
                std::abort();
        }
    return 0;
}
