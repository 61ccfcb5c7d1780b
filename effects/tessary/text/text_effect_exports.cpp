// The Prep and Step exports of the text effects: the entry ritual around the effects' own
// functions, and no exception ever leaving an export.
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <tessary_library.h>
#include <text/text_effects.h>

using namespace tessary;

namespace {

// Runs one export's body inside Guarded, with kEffectRefused as the answer for failure. The null
// test comes before the entry object, which reads the record's resource handle.
template <typename Body> WORD Enter(TextEffectRecord* record, Body&& body)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        // A named local, so it lives until the body has returned; a temporary would be gone before
        // the effect runs.
        EffectEntry entry(record->host.hResource);
        return body(entry.hostApp());
    });
}

} // namespace

// Only Prep is handed the host application. Step gets the record alone and must work from what
// Prep left in the globals.
#define TESSARY_TEXT_EFFECT(stem, prep, step)                                                      \
    EFFECT_EXPORT WORD stem##Prep(TextEffectRecord* record)                                        \
    {                                                                                              \
        return Enter(record, [&](CWinApp* host) { return tessary::prep(record, host); });          \
    }                                                                                              \
    EFFECT_EXPORT WORD stem##Step(TextEffectRecord* record)                                        \
    {                                                                                              \
        return Enter(record, [&](CWinApp*) { return tessary::step(record); });                     \
    }

// The first name forms the exported pair, the other two name the functions run: DropShadow gives
// DropShadowPrep and DropShadowStep, which call ShadowPrep and ShadowStep.
TESSARY_TEXT_EFFECT(BacklightTransition, BacklightPrep, BacklightStep)
TESSARY_TEXT_EFFECT(BounceText, BouncePrep, BounceStep)
TESSARY_TEXT_EFFECT(DropShadow, ShadowPrep, ShadowStep)
TESSARY_TEXT_EFFECT(HighlightText, HighlightPrep, HighlightStep)
TESSARY_TEXT_EFFECT(Marquee, MarqueeTextPrep, MarqueeTextStep)
TESSARY_TEXT_EFFECT(TextFlagWaving, FlagPrep, FlagStep)
TESSARY_TEXT_EFFECT(TextWheel, WheelPrep, WheelStep)
