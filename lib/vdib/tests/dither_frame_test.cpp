// DitherDib belongs to VDibCore, whose test program instantiates the calling-frame harness for
// its own routines in one file; it joins the harness here, through the case list of vdib.
#include "routine_cases.h"
#include "vdib_fixture.h"

#include <vdibcore/dither.h>

#include <algorithm>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

const FrameCases kDitherFrameCases([] {
    auto image = [](int bits) {
        return [bits] {
            DibSpec spec;
            spec.width = 9;
            spec.height = 5;
            spec.bits = static_cast<uint16_t>(bits);
            if (bits <= 8)
                spec.colours = NoisePalette(size_t{1} << bits, 3);
            spec.pixel = NoisePixels(bits == 24 ? 0xFFFFFF : (1u << bits) - 1, 4);
            return BlockOf(DibBytes(spec));
        };
    };
    auto dither = [](int targetBits, int precision, int method) {
        return [=](StatusControlBlock* status, MemoryHandle source, MemoryHandle* result) {
            return DitherDib(status, source, result, targetBits, precision, nullptr, method, FALSE,
                             1 << std::min(targetBits, 8), 100);
        };
    };
    // Units are rows.
    return std::vector<FrameCase>{
        {"DitherDibOrdered8", image(24), dither(8, 0, kDitherOrdered), 5},
        {"DitherDibDiffusion4", image(8), dither(4, 0, kDitherDiffusion), 5},
        {"DitherDibNearest8From4", image(4), dither(8, 0, kDitherNearest), 5},
        {"DitherDibDiffusion24", image(24), dither(24, 16, kDitherDiffusion), 5},
    };
});

} // namespace
