// The Prep and Step exports of the one-image effects: the entry ritual around the effects'
// own functions, and no exception ever leaving an export.
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <image/image_effects.h>
#include <tessary_library.h>

using namespace tessary;

// Defines the two exported functions of one effect; the pasted stem is part of the exported name,
// so changing it renames the export. The calls are inserted as text into the lambdas, so they must
// use the names record and host exactly as spelled here. The Step lambda leaves its application
// parameter unnamed, so a stepCall cannot use host.
#define TESSARY_IMAGE_EFFECT(stem, prepCall, stepCall)                                             \
    EFFECT_EXPORT WORD stem##Prep(HostEffectRecord* record)                                        \
    {                                                                                              \
        return EnterEffect(record, [&](CWinApp* host) { return prepCall; });                       \
    }                                                                                              \
    EFFECT_EXPORT WORD stem##Step(HostEffectRecord* record)                                        \
    {                                                                                              \
        return EnterEffect(record, [&](CWinApp*) { return stepCall; });                            \
    }

// RotateColorsPrep and StreamPrep take no host, so their entries wrap the call in a comma
// expression: (void)host marks the parameter as used, and the value is that of the call on the
// right. The outer parentheses are needed, as without them the preprocessor would split the entry
// at that comma and see four arguments instead of three.
TESSARY_IMAGE_EFFECT(PosterizeTransition, PosterizePrep(record, host), PosterizeStep(record))
TESSARY_IMAGE_EFFECT(RotateColorsTransition, ((void)host, RotateColorsPrep(record)),
                     RotateColorsStep(record))
TESSARY_IMAGE_EFFECT(StreamTransition, ((void)host, StreamPrep(record)), StreamStep(record))
TESSARY_IMAGE_EFFECT(ExplodeTransition, ExplodePrep(record, host), ExplodeStep(record))
TESSARY_IMAGE_EFFECT(StainedGlassTransition, StainedGlassPrep(record, host),
                     StainedGlassStep(record))
TESSARY_IMAGE_EFFECT(GaussianBlurTransition, GaussianBlurPrep(record, host),
                     GaussianBlurStep(record))
TESSARY_IMAGE_EFFECT(MotionBlurTransition, MotionBlurPrep(record, host), MotionBlurStep(record))
TESSARY_IMAGE_EFFECT(ShakyCamTransition, ShakyCamPrep(record, host), ShakyCamStep(record))
TESSARY_IMAGE_EFFECT(PinchTransition, PinchPrep(record, host), PinchStep(record))
TESSARY_IMAGE_EFFECT(CompressTransition, CompressPrep(record, host), CompressStep(record))
TESSARY_IMAGE_EFFECT(ShearTransition, ShearPrep(record, host), ShearStep(record))
TESSARY_IMAGE_EFFECT(StretchTransition, StretchPrep(record, host), StretchStep(record))
TESSARY_IMAGE_EFFECT(SpiralTransition, SpiralPrep(record, host), SpiralStep(record))
TESSARY_IMAGE_EFFECT(RotateTransition, RotatePrep(record, host), RotateStep(record))
TESSARY_IMAGE_EFFECT(WaveTransition, WavePrep(record, host), WaveStep(record))
