#pragma once
// Gaussian blur of a rectangle of an 8-bit grey or 24-bit image by a separable integer kernel
// whose weights add up to a power of two, so that normalising is a shift. Samples beyond the
// rectangle repeat its edge.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <vector>

class StatusControlBlock;

// Larger standard deviations are taken as this one. The kernel then has fewer than 600,000 taps
// whose weights add up to at most 2^24, so that its tables stay a few megabytes and every sum
// of weight x sample (at most 255 x 2^24) fits the accumulators with room to spare.
inline constexpr double kLargestGaussianSigma = 100000.0;

struct GaussianKernel
{
    int32_t radius = 0;
    // log2 of the sum of the weights.
    int32_t shift = 0;
    // Taps -radius..radius: weights[radius + i] is tap i; symmetric, every weight positive.
    std::vector<int32_t> weights;
};

// The kernel of a standard deviation: taps whose weight falls below 1/63 of the centre dropped,
// the rest scaled to a power-of-two sum with the rounding remainder spread from the centre out.
// False for a deviation that is not above 0 (NaN included).
bool BuildGaussianKernel(double sigma, GaussianKernel* kernel);

// Whether the kernel's sums of weight x sample fit 16-bit lanes: the largest weight is below 256
// and 255 x the sum below 65536. (The lane path folds the taps and sums in 32 bits for all.)
bool GaussianKernelFitsLanes(const GaussianKernel& kernel);

// Blurs the rectangle [left, right) x [top, bottom) of the image (display coordinates, rows from
// the top; a right of 0 means the width and a bottom of 0 the height) into a new image of the
// whole image's size and depth; pixels outside the rectangle are copied. A rectangle reaching
// past the image is clipped to it. 8-bit images are read as grey levels and come back with a
// grey ramp. With mmx, 24-bit images take the lane path, which gives the plain path's pictures
// through the fastest form the processor runs (vdib/gaussian_blur_forms.h).
// Answers VE_SUCCESS with a new image in *result (owned by the caller), else null there and:
// VE_INVALID_PARAMETER for a null argument, a deviation that is not above 0, a rectangle that is
// empty or wholly outside the image, or an unreadable image; VE_NOT_BMP for a compressed image or
// one of neither 8 nor 24 bits; VE_OUT_OF_MEMORY when memory runs out; VE_CANCELLED when stopped.
// Progress: a start report, then one report after each rectangle row with the rows done (total =
// the rectangle's rows); no end report.
VeloqErrorCode GaussianBlurDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                               LONG left, LONG top, LONG right, LONG bottom, double sigma,
                               BOOL mmx);

// The whole image, without progress; radius is the deviation.
VeloqErrorCode GaussianBlurDib(MemoryHandle image, MemoryHandle* result, double radius, BOOL mmx);
