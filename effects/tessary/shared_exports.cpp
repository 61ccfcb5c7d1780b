// The shared End functions and the Underwater stubs (the library-wide exports are the frame's,
// library_exports.cpp). Each shared function is published under all of its names at one address.
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <tessary_library.h>

#include <effects/effect_records.h>

#include <vdibcore/division_tables.h>

using namespace tessary;

// Neither End enters the library's module state.
extern "C" DWORD TessaryReleaseTablesEnd(void* record)
{
    // The tables are freed before the record is looked at, so a null record still releases them
    // although the answer is 1.
    FreeDivisionTables(0);
    // The record is only compared with null and never read through, which lets one function serve
    // effects with different record types.
    return record != nullptr ? 0 : 1;
}

extern "C" DWORD TessaryPlainEnd(void* record)
{
    // Gives the same answers as TessaryReleaseTablesEnd, 0 for a record and 1 for null, but
    // releases nothing.
    return record != nullptr ? 0 : 1;
}

// Underwater is listed nowhere; its four names answer 1 without reading their argument.
extern "C" DWORD TessaryUnderwaterStub(void*)
{
    return 1;
}

// The Ends of the effects whose Prep builds the division tables.
EFFECT_ALIAS(DWORD, BacklightTransitionEnd, TessaryReleaseTablesEnd, void*);
// An effect whose Prep calls InitDivisionTables belongs in this list; under TessaryPlainEnd its
// End would leave the tables allocated after the run.
EFFECT_ALIAS(DWORD, BlindsTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, BounceTextEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, CheckerWipeTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, CompressTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, DropShadowEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, GaussianBlurTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, HighlightTextEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, MarqueeEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, MotionBlurTransitionEnd, TessaryReleaseTablesEnd, void*);
// RotatePrep builds the tables that RotateStep needs for weighting the colours and merging the
// turned box.
EFFECT_ALIAS(DWORD, RotateTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, ShakyCamTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, SlatSpinTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, SlidingBoxesTransitionEnd, TessaryReleaseTablesEnd, void*);
// StainedGlassPrep builds the tables for the merges of its samples; frames without masks are
// answered before the Step looks at them.
EFFECT_ALIAS(DWORD, StainedGlassTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, TextFlagWavingEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, TextWheelEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, WipeTransitionEnd, TessaryReleaseTablesEnd, void*);
EFFECT_ALIAS(DWORD, ZoomTransitionEnd, TessaryReleaseTablesEnd, void*);

// The Ends of the effects that hold nothing between steps.
EFFECT_ALIAS(DWORD, BrightnessWipeTransitionEnd, TessaryPlainEnd, void*);
// If the Prep of an effect in this list starts to build the division tables, its line has to move
// to the list above.
EFFECT_ALIAS(DWORD, ClockTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, CurtainsTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, DissolveTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, DoubleSplitTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, ExplodeTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, FadeToGreyTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, FadeTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, HueWipeTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, IrisWipeTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, MosaicTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, PinchTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, PinwheelTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, PixelateTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, PosterizeTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, RotateColorsTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, SaturationWipeTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, ShearTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, SlatsTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, SpinTransitionEnd, TessaryPlainEnd, void*);
// SpiralPrep only loads settings, and SpiralStep's images are held by blocks local to the step, so
// nothing is left to release here.
EFFECT_ALIAS(DWORD, SpiralTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, SplitTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, StarWipeTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, StreamTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, StretchTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, TwistTransitionEnd, TessaryPlainEnd, void*);
// WavePrep too only loads settings, and WaveStep writes straight from the input to the output
// without images of its own.
EFFECT_ALIAS(DWORD, WaveTransitionEnd, TessaryPlainEnd, void*);
EFFECT_ALIAS(DWORD, WedgeTransitionEnd, TessaryPlainEnd, void*);

// All four names share one function, so a host that calls the Prep is refused there, before any
// Step.
EFFECT_ALIAS(DWORD, UnderwaterTransitionCustomize, TessaryUnderwaterStub, void*);
EFFECT_ALIAS(DWORD, UnderwaterTransitionPrep, TessaryUnderwaterStub, void*);
EFFECT_ALIAS(DWORD, UnderwaterTransitionStep, TessaryUnderwaterStub, void*);
// Unlike the other Ends, this one answers 1 even for a valid record.
EFFECT_ALIAS(DWORD, UnderwaterTransitionEnd, TessaryUnderwaterStub, void*);
