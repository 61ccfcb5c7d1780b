// The effects' exports: the checks, the entry ritual around the effects' own functions, and no
// exception ever leaving an export. The two transitions share one End, the four one-image
// effects another.
#include <effect_dialogs.h>
#include <effect_frame/effect_time.h>
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <image_effects.h>
#include <morph_dialog.h>
#include <orrelis_checks.h>
#include <orrelis_library.h>
#include <orrelis_settings.h>

#include <memory>

using namespace orrelis;

namespace {

// Turns a renderer's success into the export's answer, so a failed render is reported to the host
// like a failed check.
WORD Answer(bool done)
{
    return done ? kEffectDone : kEffectRefused;
}

// Gives 0 for an image that cannot be read, so callers need no test of their own. The settings
// loaders keep a lower bound for that case: a width of 0 still leaves the radius range at 10..10.
int WidthOf(const void* image)
{
    FrameView view;
    return ReadFrame(image, &view) ? view.width() : 0;
}

int HeightOf(const void* image)
{
    FrameView view;
    return ReadFrame(image, &view) ? view.height() : 0;
}

} // namespace

extern "C" WORD OrrelisTransitionEnd(HostEffectRecord* record)
{
    return Guarded(kEffectDone, [&] {
        // The entry object is the whole work: it is constructed and destroyed around nothing else.
        // A null record is accepted and enters with a null resource handle, and kEffectDone is the
        // answer on both paths, so End reports no failure.
        EffectEntry entry(record != nullptr ? record->hResource : nullptr);
        return kEffectDone;
    });
}

extern "C" WORD OrrelisImageEnd(HostEffectRecord* record)
{
    return Guarded(kEffectDone, [&] {
        EffectEntry entry(record != nullptr ? record->hResource : nullptr);
        return kEffectDone;
    });
}

EFFECT_ALIAS(WORD, MorphTransitionEnd, OrrelisTransitionEnd, HostEffectRecord*);
EFFECT_ALIAS(WORD, PageTurnTransitionEnd, OrrelisTransitionEnd, HostEffectRecord*);
EFFECT_ALIAS(WORD, NoiseEffectEnd, OrrelisImageEnd, HostEffectRecord*);
EFFECT_ALIAS(WORD, ScratchesEnd, OrrelisImageEnd, HostEffectRecord*);
EFFECT_ALIAS(WORD, TvScanlinesEnd, OrrelisImageEnd, HostEffectRecord*);
EFFECT_ALIAS(WORD, UnderwaterEnd, OrrelisImageEnd, HostEffectRecord*);

// ---- Morph ------------------------------------------------------------------------------

EFFECT_EXPORT WORD MorphTransitionCustomize(HostEffectRecord* record)
{
    // The check runs as an argument, before RunCustomize itself is entered. The lambdas read the
    // record without a null test, so they depend on its answer.
    return RunCustomize(
        record, CheckCustomize(record, StampRule::HostRecord, true),
        [&](CWinApp*) {
            // CheckCustomize looks at the frames but not at the masks, so a mask may be absent
            // here. The dialog then gets a null handle for it and has to cope with that.
            auto handle = [](const void* image) {
                FrameView view;
                return ReadFrame(image, &view) ? view.handle : nullptr;
            };
            return std::make_unique<CMorphDlg>(record->hwndParent, g_morph.start, g_morph.end,
                                               handle(record->imageA), handle(record->maskA),
                                               handle(record->imageB), handle(record->maskB));
        },
        [](CMorphDlg& dialog, CWinApp* host) {
            // Both grids are stored before WriteMorph, which saves the library-wide grids and not
            // the dialog's.
            g_morph.start = dialog.m_start;
            g_morph.end = dialog.m_end;
            WriteMorph(host);
        });
}

EFFECT_EXPORT WORD MorphTransitionPrep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp* host) {
        if (!CheckTransitionPrep(record))
            return kEffectRefused;
        // Loading follows the check, so a refused record leaves the current grids alone. The Steps
        // read g_morph and not the profile, which makes this the point where saved grids take
        // effect.
        LoadMorph(host);
        return kEffectDone;
    });
}

EFFECT_EXPORT WORD MorphTransitionStep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp*) {
        StepFrames frames;
        if (!CheckTransitionStep(record, &frames))
            return kEffectRefused;
        // The ends are left out because they would only repeat a source frame: with a stepCount of
        // 4, index 0 gives 1/5 = 0.2 and index 3 gives 4/5 = 0.8. The 1.0 terms also make the
        // division a floating-point one.
        const double t = (record->stepIndex + 1.0) / (record->stepCount + 1.0);
        const int n = g_morph.size();
        // RenderMeshWarp reports success as 0. Picture and mask go through the same grids at the
        // same t, which keeps the mask's outline on the warped picture; the mask is warped even
        // when the picture failed, and either failure refuses the step.
        const bool image = RenderMeshWarp(n, &g_morph.start, &g_morph.end, &frames.imageA,
                                          &frames.output, &frames.imageB, t, t) == 0;
        const bool mask = RenderMeshWarp(n, &g_morph.start, &g_morph.end, &frames.maskA,
                                         &frames.outputMask, &frames.maskB, t, t) == 0;
        return Answer(image && mask);
    });
}

// ---- Page Turn --------------------------------------------------------------------------

EFFECT_EXPORT WORD PageTurnTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, CheckCustomize(record, StampRule::HostRecord, false),
        [&](CWinApp*) {
            // The dialog starts from the values in memory, not from the profile, and needs the
            // width to limit the radius: the default 255 opens as 40 on a frame 40 pixels wide.
            return std::make_unique<CPageTurnDlg>(record->hwndParent, g_pageTurn,
                                                  WidthOf(record->imageA));
        },
        [](CPageTurnDlg& dialog, CWinApp* host) {
            g_pageTurn = dialog.m_values;
            WritePageTurn(host);
        });
}

EFFECT_EXPORT WORD PageTurnTransitionPrep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp* host) {
        if (!CheckTransitionPrep(record))
            return kEffectRefused;
        // The radius limit comes from this frame's width, so the settings are loaded again at each
        // Prep and not once per process.
        LoadPageTurn(host, WidthOf(record->imageA));
        return kEffectDone;
    });
}

EFFECT_EXPORT WORD PageTurnTransitionStep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp*) {
        StepFrames frames;
        if (!CheckTransitionStep(record, &frames))
            return kEffectRefused;
        return Answer(RenderPageTurn(frames, record->stepIndex, record->stepCount, g_pageTurn));
    });
}

// ---- Noise ------------------------------------------------------------------------------

EFFECT_EXPORT WORD NoiseEffectCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, CheckCustomize(record, StampRule::HostRecord, false),
        [&](CWinApp*) { return std::make_unique<CNoiseDlg>(record->hwndParent, g_noise); },
        [](CNoiseDlg& dialog, CWinApp* host) {
            // The assignment must precede WriteNoise, which takes its values from g_noise. It also
            // makes the next Customize open with them, as the dialog is filled from memory.
            g_noise = dialog.m_values;
            WriteNoise(host);
        });
}

EFFECT_EXPORT WORD NoiseEffectPrep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp* host) {
        if (!CheckImagePrep(record, StampRule::HostRecord))
            return kEffectRefused;
        LoadNoise(host);
        // Seeding belongs to Prep: done in Step, frames rendered within one tick of the clock
        // would restart the same random sequence.
        srand(static_cast<unsigned>(EffectTimeNow()));
        return kEffectDone;
    });
}

EFFECT_EXPORT WORD NoiseEffectStep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp*) {
        StepFrames frames;
        if (!CheckImageStep(record, &frames))
            return kEffectRefused;
        // The step's answer depends on the check alone; no result of the renderer is looked at.
        RenderNoise(frames, g_noise);
        return kEffectDone;
    });
}

// ---- Scratches --------------------------------------------------------------------------

EFFECT_EXPORT WORD ScratchesPrep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp*) {
        if (!CheckImagePrep(record, StampRule::HostRecord))
            return kEffectRefused;
        // This effect has no profile values. Only the width is handed over here and
        // RenderScratches gets nothing but the frames, so Prep has to come before the Steps.
        PrepareScratches(WidthOf(record->imageA));
        return kEffectDone;
    });
}

EFFECT_EXPORT WORD ScratchesStep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp*) {
        StepFrames frames;
        if (!CheckImageStep(record, &frames))
            return kEffectRefused;
        RenderScratches(frames);
        return kEffectDone;
    });
}

// ---- TV Scanlines -----------------------------------------------------------------------

EFFECT_EXPORT WORD TvScanlinesCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, CheckCustomize(record, StampRule::HostRecord, false),
        [&](CWinApp* host) {
            // One height serves both as the limit for the values read and as the dialog's own
            // limit, so the two cannot disagree. The values come from the profile and go straight
            // to the dialog; g_scanlines changes only on OK.
            const int height = HeightOf(record->imageA);
            return std::make_unique<CScanlinesDlg>(record->hwndParent, ReadScanlines(host, height),
                                                   height);
        },
        [](CScanlinesDlg& dialog, CWinApp* host) {
            g_scanlines = dialog.m_values;
            WriteScanlines(host);
        });
}

EFFECT_EXPORT WORD TvScanlinesPrep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp* host) {
        if (!CheckImagePrep(record, StampRule::HostRecord))
            return kEffectRefused;
        // The whole struct is replaced, so nothing of an earlier frame height's limits survives
        // into the Steps.
        g_scanlines = ReadScanlines(host, HeightOf(record->imageA));
        return kEffectDone;
    });
}

EFFECT_EXPORT WORD TvScanlinesStep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp*) {
        StepFrames frames;
        if (!CheckImageStep(record, &frames))
            return kEffectRefused;
        RenderScanlines(frames, g_scanlines);
        return kEffectDone;
    });
}

// ---- Underwater -------------------------------------------------------------------------

EFFECT_EXPORT WORD UnderwaterCustomize(HostEffectRecord* record)
{
    // StampRule::None leaves the record's cbSize uncompared here and in this effect's Prep; a null
    // record or an unreadable frame A is still refused.
    return RunCustomize(
        record, CheckCustomize(record, StampRule::None, false),
        [&](CWinApp* host) {
            // Works on a copy, so that Cancel leaves the library-wide values as they were. The
            // waves are refreshed from the profile, while the switches, depth and intensity are
            // those in memory.
            UnderwaterSettings values = g_underwater;
            ReadWaves(host, &values.waveX, &values.waveY);
            return std::make_unique<CUnderwaterDlg>(record->hwndParent, values);
        },
        [&](CUnderwaterDlg& dialog, CWinApp* host) {
            g_underwater = dialog.m_values;
            WriteUnderwater(host);
            // Has to follow the assignment, because it derives the pixel arrays from
            // g_underwater's fractions. Without it a Step could render with pixel lengths of the
            // old waves.
            WavesToPixels(WidthOf(record->imageA), HeightOf(record->imageA));
        });
}

EFFECT_EXPORT WORD UnderwaterPrep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp* host) {
        if (!CheckImagePrep(record, StampRule::None))
            return kEffectRefused;
        // Both sizes are needed to turn the saved fractions into pixels, so a Prep for a frame of
        // another size must load again.
        LoadUnderwater(host, WidthOf(record->imageA), HeightOf(record->imageA));
        return kEffectDone;
    });
}

EFFECT_EXPORT WORD UnderwaterStep(HostEffectRecord* record)
{
    return EnterEffect(record, [&](CWinApp*) {
        StepFrames frames;
        if (!CheckImageStep(record, &frames))
            return kEffectRefused;
        // The step number and count go along because the picture depends on the moment as well as
        // on the settings. Any nonzero useMmx counts as true.
        return Answer(RenderUnderwater(frames, record->stepIndex, record->stepCount,
                                       record->useMmx != 0, g_underwater));
    });
}
