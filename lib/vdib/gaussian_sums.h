#pragma once
// The folded row sums byte by byte: the plain form, and the tail of the lane forms.

#include <vdib/gaussian_blur_forms.h>

#include <cstdint>

namespace vdib_gaussian {

inline void FoldedSumsBytes(const GaussianFoldedKernel& kernel, const BYTE* centre,
                            const BYTE* const* pairs, const uint32_t* base, uint64_t begin,
                            uint64_t end, BYTE* out)
{
    const auto centreWeight = static_cast<uint32_t>(kernel.weights[0]);
    for (uint64_t i = begin; i < end; ++i) {
        uint32_t sum = (base != nullptr ? base[i] : 0) + centreWeight * centre[i];
        for (int32_t t = 1; t <= kernel.taps; ++t)
            sum += static_cast<uint32_t>(kernel.weights[t]) *
                   (static_cast<uint32_t>(pairs[2 * t - 2][i]) + pairs[2 * t - 1][i]);
        out[i] = static_cast<BYTE>(sum >> kernel.shift);
    }
}

// The lane forms of this processor, null where it has none (gaussian_blur_sse2.cpp,
// gaussian_blur_avx2.cpp).
GaussianFoldedSums Sse2FoldedSums();
GaussianFoldedSums Avx2FoldedSums();

} // namespace vdib_gaussian
