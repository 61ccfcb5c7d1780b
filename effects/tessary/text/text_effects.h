#pragma once
// The text effects' Preps and Steps. A Prep checks the record, loads the effect's settings from
// the host's profile (host: the application noted on entry, or null) and builds the division
// tables; a Step checks the record and renders step stepIndex of stepCount into the output image
// and mask in place. Each answers kEffectDone, kEffectRefused or kEffectStopped.
//
// For every effect: a text wholly outside the frame is a successful step that leaves the
// background copy, a missing fill mask reads as opaque, and without masks the output mask is
// left alone.

#include <effects/effect_records.h>

#include <palisk.h>
#include <veloq_error.h>

class CWinApp;

namespace tessary {

WORD BacklightPrep(const TextEffectRecord* record, CWinApp* host);
WORD BacklightStep(const TextEffectRecord* record);
// No stamp is required of the record; the Steps must come once each, in order.
WORD BouncePrep(const TextEffectRecord* record, CWinApp* host);
WORD BounceStep(const TextEffectRecord* record);
WORD ShadowPrep(const TextEffectRecord* record, CWinApp* host);
WORD ShadowStep(const TextEffectRecord* record);
WORD HighlightPrep(const TextEffectRecord* record, CWinApp* host);
WORD HighlightStep(const TextEffectRecord* record);
WORD MarqueeTextPrep(const TextEffectRecord* record, CWinApp* host);
WORD MarqueeTextStep(const TextEffectRecord* record);
WORD FlagPrep(const TextEffectRecord* record, CWinApp* host);
WORD FlagStep(const TextEffectRecord* record);
WORD WheelPrep(const TextEffectRecord* record, CWinApp* host);
// Answers kEffectStopped after telling the user that the text does not fit.
WORD WheelStep(const TextEffectRecord* record);

// Reduces an 8-bit or 1-bit image by a whole factor 2..4 into a new grey 8-bit image (101 for
// another factor, depth or an image smaller than the factor, 102 when memory is short).
VeloqErrorCode ShrinkGreyDib(MemoryHandle source, MemoryHandle* result, int factor);
// One byte per pixel of a row of 1-bit pixels, most significant bit first: 255 set, 0 clear.
void ExpandMonoRow(BYTE* destination, const BYTE* source, int count);

} // namespace tessary
