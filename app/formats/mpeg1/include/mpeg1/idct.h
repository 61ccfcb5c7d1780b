#pragma once
// The 8 x 8 inverse DCT of MPEG-1 video, accurate to IEEE 1180-1990, and the double-precision
// reference it is held against.

#include <cstdint>

namespace mpeg1 {

// In place: coefficients in raster order in, samples (rounded, clamped to [-256, 255]) out.
void InverseDct(int16_t block[64]);

// The defining formula in double precision, rounded to the nearest integer and clamped to
// [-256, 255] as IEEE 1180 compares.
void ReferenceInverseDct(const int16_t in[64], int16_t out[64]);

} // namespace mpeg1
