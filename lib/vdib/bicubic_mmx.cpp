#include "bicubic_frame.h"

namespace {

// The lane form of the kernel: the fraction enters halved (15 bits) and each difference doubled,
// so that every step is the high half of a signed 16 x 16 product, as packed multiplies give it.
// The lanes are emulated, which makes the results the same on every processor. They are kept
// 32 bits wide: doubled differences of the second pass reach about 36700 on 0/255 patterns and
// would wrap in 16 bits; every product stays below 2^31 (2 x 18360 x 32767).
struct LaneKernel
{
    static int32_t MultiplyHigh(int32_t difference, int32_t halfFraction)
    {
        return (2 * difference * halfFraction) >> 16;
    }

    static int32_t Interpolate(int32_t p0, int32_t p1, int32_t p2, int32_t p3, uint32_t fraction)
    {
        const int32_t h = static_cast<int32_t>(fraction >> 1);
        const int32_t a3 = p3 + p1 - p2 - p0;
        const int32_t a2 = 2 * (p0 - p1) + p2 - p3;
        const int32_t a1 = p2 - p0;
        int32_t s = MultiplyHigh(a3, h);
        s = MultiplyHigh(s + a2, h);
        s = MultiplyHigh(s + a1, h);
        return p1 + s;
    }
};

} // namespace

VeloqErrorCode BicubicResizeMmx(StatusControlBlock* status, MemoryHandle image,
                                MemoryHandle* result, WORD width, WORD height)
{
    return vdib::bicubic::Resize<LaneKernel>(status, image, result, width, height, "bicummx");
}
