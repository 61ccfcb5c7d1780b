#pragma once
// Filling vector paths: every figure closed, curves flattened, scan-converted with the
// non-zero rule into 8-bit coverage (0 outside, 255 inside) by the controls library's
// anti-aliased converter, whose pixel centres lie on whole coordinates.

#include <drawing/vector_path.h>

#include <cstdint>
#include <vector>

// Coverage rows of a width x height area, row 0 at the top.
struct CCoverage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> values;

    uint8_t At(int32_t x, int32_t y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

// Sub-samples per pixel along each axis: 2^kCoverageShift.
inline constexpr int kCoverageShift = 2;

// The path's coverage, the path moved by minus the origin first. 0; 101 for a size outside
// 1 .. 16384 or a coordinate that is not finite; 102 when memory is short.
int RenderPathCoverage(const CVectorPath& path, int32_t width, int32_t height, double originX,
                       double originY, CCoverage* coverage);
