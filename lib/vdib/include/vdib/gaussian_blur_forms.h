#pragma once
// The forms of the Gaussian blur's lane path. Both passes reduce to one row routine over a folded
// kernel: out[i] = (base[i] + w[0] x centre[i] + sum over t = 1..taps of
// w[t] x (pairs[2t - 2][i] + pairs[2t - 1][i])) >> shift. The plain form is portable C++; the
// SSE2 and AVX2 forms give the same bytes and are chosen once, by what the processor runs.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class StatusControlBlock;

enum class GaussianSumForm
{
    Plain,
    Sse2,
    Avx2,
};

// A folded kernel of taps + 1 weights (the centre, then taps 1..taps of one side) and the same
// weights two to a word for the lane forms: packed[k] = weights[2k] | weights[2k + 1] << 16, the
// missing weight past the last one 0.
struct GaussianFoldedKernel
{
    const int32_t* weights = nullptr;
    const uint32_t* packed = nullptr;
    int32_t taps = 0;
    int32_t shift = 0;
};

// The row routine of one form over bytes bytes. base may be null (no base); every sum must fit
// 32 bits, which holds for every kernel of BuildGaussianKernel (at most 255 x 2^24).
using GaussianFoldedSums = void (*)(const GaussianFoldedKernel& kernel, const BYTE* centre,
                                    const BYTE* const* pairs, const uint32_t* base, uint64_t bytes,
                                    BYTE* out);

// Whether this processor runs the form (the plain form runs everywhere).
bool GaussianSumFormRuns(GaussianSumForm form);

// The fastest form this processor runs: the one dispatch of the lane path.
GaussianSumForm ChosenGaussianSumForm();

// The form's row routine, null when the processor does not run it. The SSE2 and AVX2 forms take
// weights below 32768 only (every kernel of BuildGaussianKernel has them); the plain form any.
GaussianFoldedSums GaussianFoldedSumsOf(GaussianSumForm form);

// GaussianBlurDib's lane path through the given form, for comparing the forms: a form the
// processor does not run, or a kernel whose weights it cannot take, falls back to the plain form.
// 8-bit images take the plain path, as in GaussianBlurDib.
VeloqErrorCode GaussianBlurDibUsing(GaussianSumForm form, StatusControlBlock* status,
                                    MemoryHandle image, MemoryHandle* result, LONG left, LONG top,
                                    LONG right, LONG bottom, double sigma);
