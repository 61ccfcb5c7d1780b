// The exports of the effects still to come: each answers 1 (refused) until its effect arrives
// and replaces its lines here with its own functions.
#include <effect_frame/exports.h>
#include <tessary_library.h>

#include <effects/effect_records.h>

#define TESSARY_LATER(name, record)                                                                \
    EFFECT_EXPORT WORD name(record*)                                                               \
    {                                                                                              \
        return kEffectRefused;                                                                     \
    }

TESSARY_LATER(BacklightTransitionCustomize, TextEffectRecord)
TESSARY_LATER(BlindsTransitionCustomize, HostEffectRecord)
TESSARY_LATER(BounceTextCustomize, TextEffectRecord)
TESSARY_LATER(BrightnessWipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(CheckerWipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(ClockTransitionCustomize, HostEffectRecord)
TESSARY_LATER(CompressTransitionCustomize, HostEffectRecord)
TESSARY_LATER(CurtainsTransitionCustomize, HostEffectRecord)
TESSARY_LATER(DropShadowCustomize, TextEffectRecord)
TESSARY_LATER(ExplodeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(GaussianBlurTransitionCustomize, HostEffectRecord)
TESSARY_LATER(HighlightTextCustomize, TextEffectRecord)
TESSARY_LATER(HueWipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(IrisWipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(MarqueeCustomize, TextEffectRecord)
TESSARY_LATER(MosaicTransitionCustomize, HostEffectRecord)
TESSARY_LATER(MotionBlurTransitionCustomize, HostEffectRecord)
TESSARY_LATER(PinchTransitionCustomize, HostEffectRecord)
TESSARY_LATER(PinwheelTransitionCustomize, HostEffectRecord)
TESSARY_LATER(PosterizeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(RotateTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SaturationWipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(ShakyCamTransitionCustomize, HostEffectRecord)
TESSARY_LATER(ShearTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SlashWipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SlatsTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SlidingBoxesTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SpinTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SpiralTransitionCustomize, HostEffectRecord)
TESSARY_LATER(SplitTransitionCustomize, HostEffectRecord)
TESSARY_LATER(StainedGlassTransitionCustomize, HostEffectRecord)
TESSARY_LATER(StarWipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(StretchTransitionCustomize, HostEffectRecord)
TESSARY_LATER(TextFlagWavingCustomize, TextEffectRecord)
TESSARY_LATER(TextWheelCustomize, TextEffectRecord)
TESSARY_LATER(TwistTransitionCustomize, HostEffectRecord)
TESSARY_LATER(WaveTransitionCustomize, HostEffectRecord)
TESSARY_LATER(WipeTransitionCustomize, HostEffectRecord)
TESSARY_LATER(ZoomTransitionCustomize, HostEffectRecord)
