#pragma once
// The renderers of the one-image effects and of Page Turn, on frames a passing check handed on.
// Each one-image Step copies the input (and its mask) to the output first; the random draws are
// the platform's 15-bit rand of the calling thread.

#include <effect_frame/record_checks.h>
#include <orrelis_settings.h>

#include <vector>

namespace orrelis {

void CopyInput(const effect_frame::StepFrames& frames);

void RenderNoise(const effect_frame::StepFrames& frames, const NoiseSettings& settings);

inline constexpr int kScratchSlots = 16;
inline constexpr int kScratchesDrawn = 3;
struct Scratch
{
    double position = 0;
    double strength = 0;
};
extern Scratch g_scratches[kScratchSlots];
// Seeds the generator with the time and fills the slots for a picture of that width.
void PrepareScratches(int width);
void RenderScratches(const effect_frame::StepFrames& frames);

void RenderScanlines(const effect_frame::StepFrames& frames, const ScanlineSettings& settings);

// The cells of the waves' height field, (width + 121) x (height + 121), counted in 64 bits; 0 for
// an empty picture.
uint64_t HeightFieldCells(int width, int height);
// The heights at this step, stored row by stored row.
void FillHeightField(double* field, int width, int height, int stepIndex, int stepCount,
                     const UnderwaterSettings& settings);
// The light map before its blur: one byte per pixel, rows in stored order, saturated at 255;
// nothing lands in row 0 or column 0.
std::vector<BYTE> LightMap(const double* field, int width, int height, int depth, int intensity);
// False when memory for the field or the blur runs out.
bool RenderUnderwater(const effect_frame::StepFrames& frames, int stepIndex, int stepCount,
                      bool mmx, const UnderwaterSettings& settings);

// One diagonal's target for Page Turn: the first frame's pixel (x, L - x) lands at (x + O, T - x).
struct CurlTarget
{
    int t;
    int o;
};
int FoldPosition(int radius, int width, int height, int stepIndex, int stepCount);
CurlTarget CurlTargetOf(int diagonal, int fold, int radius);
// A first-frame byte drawn from diagonal L with fold G.
BYTE ShadeByte(BYTE value, int diagonal, int fold, int radius);
// False when a rotation fails (memory, or an image the rotation refuses).
bool RenderPageTurn(const effect_frame::StepFrames& frames, int stepIndex, int stepCount,
                    const PageTurnSettings& settings);

} // namespace orrelis
