// The AVX2 form of the Gaussian blur's folded row sums: the SSE2 form's arithmetic on 32 bytes
// at a time. Built for the baseline processor with the routines marked for AVX2, so that the
// library still loads where AVX2 is missing; the dispatch takes this form only where the
// processor reports it. The 256-bit unpacks and packs work within each 128-bit half, so the
// bytes come out in their order.
#include "gaussian_sums.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KINEMO_GAUSSIAN_AVX2 1
#endif

namespace vdib_gaussian {

#if defined(KINEMO_GAUSSIAN_AVX2)

namespace {

__attribute__((target("avx2"), always_inline)) inline void Term(const BYTE* centre,
                                                                const BYTE* const* pairs, int32_t k,
                                                                uint64_t i, __m256i* low,
                                                                __m256i* high)
{
    const __m256i zero = _mm256_setzero_si256();
    if (k == 0) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + i));
        *low = _mm256_unpacklo_epi8(c, zero);
        *high = _mm256_unpackhi_epi8(c, zero);
        return;
    }
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs[2 * k - 2] + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs[2 * k - 1] + i));
    *low = _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
    *high = _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
}

// The base of bytes i..i+31 in the lanes' order: bytes 0..3, 4..7, 8..11, 12..15 of each half.
__attribute__((target("avx2"), always_inline)) inline __m256i Base(const uint32_t* base, uint64_t i,
                                                                   int quarter)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + 4 * quarter));
    const __m128i second =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + 16 + 4 * quarter));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

__attribute__((target("avx2"))) void Sums(const GaussianFoldedKernel& kernel, const BYTE* centre,
                                          const BYTE* const* pairs, const uint32_t* base,
                                          uint64_t bytes, BYTE* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m128i shift = _mm_cvtsi32_si128(kernel.shift);
    const int32_t terms = kernel.taps + 1;
    uint64_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i sum[4] = {zero, zero, zero, zero};
        if (base != nullptr) {
            for (int j = 0; j < 4; ++j)
                sum[j] = Base(base, i, j);
        }
        for (int32_t k = 0; k < terms; k += 2) {
            __m256i low0, high0, low1 = zero, high1 = zero;
            Term(centre, pairs, k, i, &low0, &high0);
            if (k + 1 < terms)
                Term(centre, pairs, k + 1, i, &low1, &high1);
            const __m256i weights = _mm256_set1_epi32(static_cast<int>(kernel.packed[k / 2]));
            sum[0] = _mm256_add_epi32(
                sum[0], _mm256_madd_epi16(_mm256_unpacklo_epi16(low0, low1), weights));
            sum[1] = _mm256_add_epi32(
                sum[1], _mm256_madd_epi16(_mm256_unpackhi_epi16(low0, low1), weights));
            sum[2] = _mm256_add_epi32(
                sum[2], _mm256_madd_epi16(_mm256_unpacklo_epi16(high0, high1), weights));
            sum[3] = _mm256_add_epi32(
                sum[3], _mm256_madd_epi16(_mm256_unpackhi_epi16(high0, high1), weights));
        }
        const __m256i low =
            _mm256_packs_epi32(_mm256_srl_epi32(sum[0], shift), _mm256_srl_epi32(sum[1], shift));
        const __m256i high =
            _mm256_packs_epi32(_mm256_srl_epi32(sum[2], shift), _mm256_srl_epi32(sum[3], shift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    FoldedSumsBytes(kernel, centre, pairs, base, i, bytes, out);
}

} // namespace

GaussianFoldedSums Avx2FoldedSums()
{
    return Sums;
}

#else

GaussianFoldedSums Avx2FoldedSums()
{
    return nullptr;
}

#endif

} // namespace vdib_gaussian
