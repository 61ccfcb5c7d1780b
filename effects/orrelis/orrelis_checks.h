#pragma once
// The record checks of the library's exports, on the frame's: which fields each export needs
// before it reads anything, and the views a passing Step check hands to its renderer.

#include <effect_frame/record_checks.h>

namespace orrelis {

// Customize: stamp 69 (unless stamp is None) and frame A; the transitions also frame B.
bool CheckCustomize(const HostEffectRecord* record, effect_frame::StampRule stamp, bool twoFrames);
// The transitions: both frames with their masks, of one size.
bool CheckTransitionPrep(const HostEffectRecord* record);
bool CheckTransitionStep(const HostEffectRecord* record, effect_frame::StepFrames* frames);
bool CheckImagePrep(const HostEffectRecord* record, effect_frame::StampRule stamp);
bool CheckImageStep(const HostEffectRecord* record, effect_frame::StepFrames* frames);

} // namespace orrelis
