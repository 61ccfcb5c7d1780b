#pragma once
// The effects without settings: Fade (two frames, weighted by their masks), Fade To Grey and
// Pixelate (one image). Each renders one step of a run from frames that passed the Step checks;
// a record without masks reads as fully opaque masks and leaves the output mask alone.

#include <effect_frame/record_checks.h>
#include <tessary_library.h>

namespace tessary {

void RenderFadeStep(const StepFrames& frames, int32_t stepCount, int32_t stepIndex);
void RenderFadeToGreyStep(const StepFrames& frames, int32_t stepCount, int32_t stepIndex);
void RenderPixelateStep(const StepFrames& frames, int32_t stepIndex);

} // namespace tessary
