// Marquee slides the text from the right edge to the left; Flag waves it along a travelling
// sine, sampled at twice the frame's resolution and halved, which smooths its edges.
#include <text/text_effect_settings.h>
#include <text/text_effect_support.h>
#include <text/text_effects.h>

#include <palisk_guards.h>
#include <vdib/resample.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <cmath>

namespace tessary {

namespace {

constexpr const char* kUnit = "text_effect_marquee_flag.cpp";

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kFullTurn = 6.283185307179586;
// Bitmap sides are passed on as WORDs, so this is the greatest side that survives the casts in
// FlagStep.
constexpr int32_t kLargestSide = 0xFFFF;

} // namespace

WORD MarqueeTextPrep(const TextEffectRecord* record, CWinApp* host)
{
    if (!CheckTextPrep(record, TextStamp::Required))
        return kEffectRefused;
    FrameView imageA;
    ReadFrame(record->host.imageA, &imageA);
    // The load follows the check because it needs imageA's height and a text height from an
    // accepted record.
    LoadMarquee(host, imageA.height(), record->textHeight);
    // A Step refuses while the quotient table is missing, so this has to succeed before the run's
    // first Step.
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD MarqueeTextStep(const TextEffectRecord* record)
{
    TextFrames text;
    if (!CheckTextStep(record, TextStamp::Required, &text) || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    const int64_t n = record->host.stepCount, i = record->host.stepIndex;
    // The path is the frame's width plus the text's, cut into n + 1 parts: step 0 is already one
    // part along and the last step is one part short of the end. With width 640, text width 200
    // and n = 20, step 0 gives 840 * 1 / 21 = 40 and x = 600; step 19 gives 800 and x = -160, with
    // 40 columns still showing.
    const int64_t travel = (int64_t{text.textWidth} + text.width) * (i + 1) / (n + 1);
    // A centred text is placed anew from this record's sizes; g_marquee.top is read only when
    // centring is off.
    const Point origin{static_cast<int32_t>(text.width - travel),
                       g_marquee.center != 0 ? (text.height - text.textHeight) / 2 : g_marquee.top};
    // The background goes first, so that the early return for an invisible text still leaves a
    // complete frame.
    BaseCopy(text);
    palisk::OwnedBlock mask(kUnit);
    const VeloqErrorCode code = CopiedTextMask(text, origin, &mask);
    // A step before the text has entered shows the background alone.
    if (code == kNothingVisible)
        return kEffectDone;
    if (code != VE_SUCCESS)
        return kEffectRefused;
    return PaintThroughMask(text, text.frames.imageB.handle, mask.get()) ? kEffectDone
                                                                         : kEffectRefused;
}

WORD FlagPrep(const TextEffectRecord* record, CWinApp* host)
{
    if (!CheckTextPrep(record, TextStamp::Required))
        return kEffectRefused;
    LoadFlag(host);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD FlagStep(const TextEffectRecord* record)
{
    TextFrames text;
    if (!CheckTextStep(record, TextStamp::Required, &text) || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    const FlagSettings& s = g_flag;
    const int32_t w = text.width, h = text.height, tw = text.textWidth, th = text.textHeight;
    // A width of 32767 doubles to 65534 and fits a WORD; 32768 would wrap to 0.
    if (int64_t{w} * 2 > kLargestSide || int64_t{h} * 2 > kLargestSide)
        return kEffectRefused;
    // Columns from the left edge, stored rows from the bottom edge.
    const int64_t tx = s.centerText != 0 ? (w - tw) / 2 : s.textLeft;
    const int64_t ty = s.centerText != 0 ? (h - th) / 2 : s.textTop;
    const double a1 = s.direction * kRadiansPerDegree, a2 = s.distortion * kRadiansPerDegree;
    const double cos1 = std::cos(a1), sin1 = std::sin(a1);
    const double alongColumns = std::cos(a2) * s.amplitude, alongRows = std::sin(a2) * s.amplitude;
    // Runs from 1/n to exactly 1, so the wave moves on by one full turn over the run; step 4 of 20
    // stands at 0.25. The record check has ruled out a stepCount of 0.
    const double offset =
        (static_cast<double>(record->host.stepIndex) + 1) / record->host.stepCount;

    palisk::OwnedBlock work(kUnit), halved(kUnit), placed(kUnit);
    if (NewDib(work.place(), static_cast<WORD>(2 * w), static_cast<WORD>(2 * h), 8, TRUE, 0, 0, 0,
               nullptr) != VE_SUCCESS)
        return kEffectRefused;
    {
        LockedDib view(work.get(), kUnit);
        if (!view.ok())
            return kEffectRefused;
        for (int64_t row = 0; row < 2 * int64_t{h}; ++row) {
            BYTE* out = view.view().row(static_cast<int32_t>(row));
            for (int64_t column = 0; column < 2 * int64_t{w}; ++column) {
                // The factors of 0.5 bring the doubled coordinates back to frame pixels: at
                // direction 0 and wavelength 50, 100 columns here make one turn.
                const double phase =
                    ((column * cos1 * 0.5 - row * sin1 * 0.5) / s.wavelength + offset) * kFullTurn;
                // The mapping runs from the target back to the text, so no sample is left as a
                // hole. With a column shift of 6, column 400 and tx = 100, the text column is 6 +
                // 200 - 100 = 106.
                const int64_t col =
                    static_cast<int64_t>(std::cos(phase) * alongColumns) + column / 2 - tx;
                const int64_t textRow =
                    static_cast<int64_t>(std::sin(phase) * alongRows) + row / 2 - ty;
                // Samples that fall outside the text keep the 0 the bitmap was created with, which
                // means no coverage.
                if (col >= 0 && col < tw && textRow >= 0 && textRow < th)
                    out[column] = text.text.row(static_cast<int32_t>(textRow))[col];
            }
        }
    }
    if (ResampleDib(nullptr, work.get(), halved.place(), static_cast<WORD>(w),
                    static_cast<WORD>(h)) != VE_SUCCESS)
        return kEffectRefused;
    work.Reset();
    const RECT frame{0, 0, w, h};
    // Without the fill's mask there is nothing to multiply into: the step is refused.
    if (PlaceDib(text.frames.maskB.handle, halved.get(), placed.place(), frame, frame, FALSE,
                 FALSE) != VE_SUCCESS)
        return kEffectRefused;
    halved.Reset();
    // The output is first touched here, so each refusal above leaves it as it was.
    BaseCopy(text);
    PaintThroughMask(text, text.frames.imageB.handle, placed.get());
    return kEffectDone;
}

} // namespace tessary
