// Dissolve and Mosaic: every pixel (Dissolve) or tile (Mosaic) gets a random step number at
// Prep and switches to the end frame when the run reaches it.
#include <effect_frame/effect_settings.h>
#include <effect_frame/effect_time.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>

#include <winbase.h>

#include <cstdint>

namespace tessary {

namespace {

constexpr int kDissolveSide = 64;

struct DissolveTable
{
    int16_t steps[kDissolveSide][kDissolveSide] = {};
    int32_t parts = 1;
    int32_t rowsPerPart = 1;
};

DissolveTable g_dissolve;

bool CheckStep(const HostEffectRecord* record, StepFrames* frames)
{
    return CheckTwoFrameStep(record, StampRule::None, ContextRule::NotNeeded, frames);
}

} // namespace

WORD DissolvePrep(const HostEffectRecord* record, CWinApp*)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    // The record's address seeds the pattern, so a host replaying a run from one record sees
    // the same dissolve.
    srand(static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)));
    const int32_t n = record->stepCount;
    for (auto& row : g_dissolve.steps) {
        for (int16_t& entry : row)
            entry = static_cast<int16_t>(rand() % (int64_t{n} + 1));
    }
    const int32_t height = SizeOf(record->imageA).height;
    int32_t parts = height / 50;
    parts = parts < 1 ? 1 : parts > 2 ? 2 : parts;
    g_dissolve.parts = parts;
    g_dissolve.rowsPerPart = height / parts > 0 ? height / parts : 1;
    return kEffectDone;
}

WORD DissolveStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const int32_t s = record->stepIndex;
    int32_t reports = 0;
    for (int32_t row = 0; row < frames.output.height(); ++row) {
        const int16_t* steps = g_dissolve.steps[row % kDissolveSide];
        for (int32_t x = 0; x < frames.output.width(); ++x) {
            if (steps[x % kDissolveSide] == s)
                CopyPixel(frames, Source::End, x, row);
        }
        if (row % g_dissolve.rowsPerPart == g_dissolve.rowsPerPart - 1 &&
            record->progressCallback != nullptr && reports < g_dissolve.parts) {
            ++reports;
            record->progressCallback(reports, g_dissolve.parts, 0);
        }
    }
    return kEffectDone;
}

WORD MosaicPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    ReadMosaic(host, SizeOf(record->imageA));
    srand(static_cast<unsigned>(EffectTimeNow()));
    const int64_t n = record->stepCount;
    for (int j = 0; j < kMosaicSide; ++j) {
        for (int i = 0; i < kMosaicSide; ++i)
            g_mosaic.steps[i][j] = static_cast<int32_t>(rand() % (n + 1));
    }
    return kEffectDone;
}

WORD MosaicStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const int32_t width = frames.output.width();
    const int32_t height = frames.output.height();
    // Tiles still showing the start frame take its mask too, not what the output held.
    CopyFrameRect(frames, Source::Start, 0, 0, width, height, 0, 0);
    // Counts from before any Prep may exceed this frame; a tile never leaves it.
    const int32_t across = g_mosaic.across < 1       ? 1
                           : g_mosaic.across > width ? width
                                                     : g_mosaic.across;
    const int32_t down = g_mosaic.down < 1 ? 1 : g_mosaic.down > height ? height : g_mosaic.down;
    for (int32_t j = 0; j < down; ++j) {
        for (int32_t i = 0; i < across; ++i) {
            if (g_mosaic.steps[i % kMosaicSide][j % kMosaicSide] > record->stepIndex)
                continue;
            const auto x0 = static_cast<int32_t>(double(width) * i / across + 0.5);
            const auto y0 = static_cast<int32_t>(double(height) * j / down + 0.5);
            const auto x1 = static_cast<int32_t>(double(width) * (i + 1) / across + 0.5);
            const auto y1 = static_cast<int32_t>(double(height) * (j + 1) / down + 0.5);
            CopyFrameRect(frames, Source::End, x0, y0, x1 - x0, y1 - y0, x0, y0);
        }
    }
    return kEffectDone;
}

} // namespace tessary
