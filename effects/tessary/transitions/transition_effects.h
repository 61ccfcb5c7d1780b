#pragma once
// The two-frame transitions: each effect's Prep (checks, settings from the host's profile
// clamped to what its dialog allows, derived values, tables) and Step (one output frame). They
// run inside the entry ritual; the exports wrap them.

#include <transitions/transition_common.h>

namespace tessary {

#define TESSARY_TRANSITION(stem)                                                                   \
    WORD stem##Prep(const HostEffectRecord* record, CWinApp* host);                                \
    WORD stem##Step(const HostEffectRecord* record);

TESSARY_TRANSITION(Blinds)
TESSARY_TRANSITION(BrightnessWipe)
TESSARY_TRANSITION(HueWipe)
TESSARY_TRANSITION(SaturationWipe)
TESSARY_TRANSITION(Wipe)
TESSARY_TRANSITION(Clock)
TESSARY_TRANSITION(Wedge)
TESSARY_TRANSITION(Pinwheel)
TESSARY_TRANSITION(IrisWipe)
TESSARY_TRANSITION(StarWipe)
TESSARY_TRANSITION(CheckerWipe)
TESSARY_TRANSITION(Split)
TESSARY_TRANSITION(DoubleSplit)
TESSARY_TRANSITION(SlashWipe)
TESSARY_TRANSITION(Dissolve)
TESSARY_TRANSITION(Mosaic)
TESSARY_TRANSITION(Slats)
TESSARY_TRANSITION(SlatSpin)
TESSARY_TRANSITION(Curtains)
TESSARY_TRANSITION(SlidingBoxes)
TESSARY_TRANSITION(Zoom)
TESSARY_TRANSITION(Twist)

#undef TESSARY_TRANSITION

// Spin's Prep is the plain two-frame check (Fade's).
WORD SpinStep(const HostEffectRecord* record);

// Slash Wipe's End: frees the schedule. Answers 0.
DWORD SlashWipeEnd();

} // namespace tessary
