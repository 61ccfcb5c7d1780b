#pragma once
// The current time in seconds, for the effects that seed the generator with it. Tests replace
// it: through SetEffectTimeForTesting when they link the library's code, or through the
// environment variable KINEMO_EFFECT_TIME (decimal seconds) when they load the built module.

#include <cstdint>

namespace effect_frame {

int64_t EffectTimeNow();

// A fixed answer for EffectTimeNow while non-negative; a negative value restores the clock.
void SetEffectTimeForTesting(int64_t seconds);

} // namespace effect_frame
