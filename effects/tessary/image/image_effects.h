#pragma once
// The one-image effects' Preps and Steps. A Prep checks the record, loads the effect's settings
// from the host's profile (host: the application noted on entry, or null) and builds what the
// run needs; a Step checks the record and renders step stepIndex of stepCount into the output
// image and mask in place. Each answers kEffectDone, kEffectRefused or, where the effect reports
// progress, kEffectStopped; nothing is written when a check fails.
//
// For every effect: a record without masks renders as if its masks were opaque and leaves the
// output mask alone, and an effect's settings hold their clamped values.

#include <effects/effect_records.h>

class CWinApp;

namespace tessary {

WORD PosterizePrep(const HostEffectRecord* record, CWinApp* host);
WORD PosterizeStep(const HostEffectRecord* record);
WORD RotateColorsPrep(const HostEffectRecord* record);
WORD RotateColorsStep(const HostEffectRecord* record);

WORD StreamPrep(const HostEffectRecord* record);
WORD StreamStep(const HostEffectRecord* record);
// Seeds the generator with the time and draws the displacement tables.
WORD ExplodePrep(const HostEffectRecord* record, CWinApp* host);
WORD ExplodeStep(const HostEffectRecord* record);

// Frames without masks get the plain copy and the answer 101 (the one Step answer outside
// 0, 1 and 2); the progress callback can stop the Step between samples.
inline constexpr WORD kStainedGlassNoMasks = 101;
WORD StainedGlassPrep(const HostEffectRecord* record, CWinApp* host);
WORD StainedGlassStep(const HostEffectRecord* record);

WORD GaussianBlurPrep(const HostEffectRecord* record, CWinApp* host);
WORD GaussianBlurStep(const HostEffectRecord* record);
WORD MotionBlurPrep(const HostEffectRecord* record, CWinApp* host);
WORD MotionBlurStep(const HostEffectRecord* record);
WORD ShakyCamPrep(const HostEffectRecord* record, CWinApp* host);
WORD ShakyCamStep(const HostEffectRecord* record);

WORD PinchPrep(const HostEffectRecord* record, CWinApp* host);
WORD PinchStep(const HostEffectRecord* record);
WORD CompressPrep(const HostEffectRecord* record, CWinApp* host);
WORD CompressStep(const HostEffectRecord* record);

WORD ShearPrep(const HostEffectRecord* record, CWinApp* host);
WORD ShearStep(const HostEffectRecord* record);
WORD StretchPrep(const HostEffectRecord* record, CWinApp* host);
WORD StretchStep(const HostEffectRecord* record);

WORD SpiralPrep(const HostEffectRecord* record, CWinApp* host);
WORD SpiralStep(const HostEffectRecord* record);
WORD RotatePrep(const HostEffectRecord* record, CWinApp* host);
WORD RotateStep(const HostEffectRecord* record);

WORD WavePrep(const HostEffectRecord* record, CWinApp* host);
WORD WaveStep(const HostEffectRecord* record);

} // namespace tessary
