#include "bicubic_frame.h"

namespace {

// Cubic convolution with a = -1 as three multiply-shift steps, in 64 bits: the second pass runs
// on column results outside 0..4080, where 32-bit products have no room to spare.
struct PlainKernel
{
    static int32_t Interpolate(int32_t p0, int32_t p1, int32_t p2, int32_t p3, uint32_t fraction)
    {
        const int64_t f = fraction;
        const int64_t a3 = int64_t{p3} + p1 - p2 - p0;
        const int64_t a2 = 2 * (int64_t{p0} - p1) + p2 - p3;
        const int64_t a1 = int64_t{p2} - p0;
        int64_t s = (f * a3) >> 16;
        s = ((s + a2) * f) >> 16;
        s = ((s + a1) * f) >> 16;
        return static_cast<int32_t>(p1 + s);
    }
};

} // namespace

VeloqErrorCode BicubicResize(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                             WORD width, WORD height)
{
    return vdib::bicubic::Resize<PlainKernel>(status, image, result, width, height, "bicubic");
}

VeloqErrorCode BicubicResizeDib(StatusControlBlock* status, MemoryHandle image,
                                MemoryHandle* result, WORD width, WORD height, BOOL mmx)
{
    if (mmx)
        return BicubicResizeMmx(status, image, result, width, height);
    return BicubicResize(status, image, result, width, height);
}
