// The SSE2 form of the Gaussian blur's folded row sums: sixteen bytes at a time, each term (the
// centre, or the sum of a tap's two samples) widened to 16 bits, two terms interleaved so that
// one multiply-add gives both weighted in 32 bits. Exact: the products and sums are integers that
// fit their lanes, so the bytes are the plain form's.
#include "gaussian_sums.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vdib_gaussian {

#if defined(__SSE2__)

namespace {

// Term k of the sixteen bytes at i in 16-bit lanes: bytes 0..7 in low, 8..15 in high.
inline void Term(const BYTE* centre, const BYTE* const* pairs, int32_t k, uint64_t i, __m128i* low,
                 __m128i* high)
{
    const __m128i zero = _mm_setzero_si128();
    if (k == 0) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + i));
        *low = _mm_unpacklo_epi8(c, zero);
        *high = _mm_unpackhi_epi8(c, zero);
        return;
    }
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs[2 * k - 2] + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs[2 * k - 1] + i));
    *low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    *high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
}

void Sums(const GaussianFoldedKernel& kernel, const BYTE* centre, const BYTE* const* pairs,
          const uint32_t* base, uint64_t bytes, BYTE* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_cvtsi32_si128(kernel.shift);
    const int32_t terms = kernel.taps + 1;
    uint64_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i sum[4] = {zero, zero, zero, zero};
        if (base != nullptr) {
            for (int j = 0; j < 4; ++j)
                sum[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + 4 * j));
        }
        for (int32_t k = 0; k < terms; k += 2) {
            __m128i low0, high0, low1 = zero, high1 = zero;
            Term(centre, pairs, k, i, &low0, &high0);
            if (k + 1 < terms)
                Term(centre, pairs, k + 1, i, &low1, &high1);
            const __m128i weights = _mm_set1_epi32(static_cast<int>(kernel.packed[k / 2]));
            sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(_mm_unpacklo_epi16(low0, low1), weights));
            sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(_mm_unpackhi_epi16(low0, low1), weights));
            sum[2] =
                _mm_add_epi32(sum[2], _mm_madd_epi16(_mm_unpacklo_epi16(high0, high1), weights));
            sum[3] =
                _mm_add_epi32(sum[3], _mm_madd_epi16(_mm_unpackhi_epi16(high0, high1), weights));
        }
        // Shifted down every sum is a byte, so the signed packs cannot saturate.
        const __m128i low =
            _mm_packs_epi32(_mm_srl_epi32(sum[0], shift), _mm_srl_epi32(sum[1], shift));
        const __m128i high =
            _mm_packs_epi32(_mm_srl_epi32(sum[2], shift), _mm_srl_epi32(sum[3], shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    FoldedSumsBytes(kernel, centre, pairs, base, i, bytes, out);
}

} // namespace

GaussianFoldedSums Sse2FoldedSums()
{
    return Sums;
}

#else

GaussianFoldedSums Sse2FoldedSums()
{
    return nullptr;
}

#endif

} // namespace vdib_gaussian
