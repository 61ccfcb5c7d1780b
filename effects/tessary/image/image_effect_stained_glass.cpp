// Stained Glass: light through the frame. Each step lays up to NumSamples copies of the frame,
// each enlarged about the light point a little more than the last and each fainter, through
// their masks in the chosen blend mode, so that streaks radiate from the light.
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>

#include <palisk_guards.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tessary {

namespace {

constexpr const char* kUnit = "image_effect_stained_glass.cpp";

// Runs of very many steps and samples report a total the callback's 32 bits can hold.
int32_t ProgressValue(int64_t value)
{
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

} // namespace

WORD StainedGlassPrep(const HostEffectRecord* record, CWinApp* host)
{
    // The Prep looks at the first frame only; the Step refuses a second one.
    if (record == nullptr)
        return kEffectRefused;
    HostEffectRecord firstFrame = *record;
    firstFrame.imageB = nullptr;
    if (!CheckOneImagePrep(&firstFrame, StampRule::HostRecord))
        return kEffectRefused;
    FrameView imageA;
    if (!ReadFrame(record->imageA, &imageA))
        return kEffectRefused;
    LoadStainedGlass(host, imageA.width(), imageA.height());
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD StainedGlassStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::HostRecord, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const StainedGlassSettings& s = g_stainedGlass;
    const int64_t n = record->stepCount, i = record->stepIndex;
    const int64_t width = frames.imageA.width(), height = frames.imageA.height();
    const int64_t lightX = (int64_t{s.endX} - s.startX) * i / n + s.startX;
    const int64_t lightY = (int64_t{s.endY} - s.startY) * i / n + s.startY;

    CopyPixelRows(frames.imageA, frames.output);
    if (!frames.masks)
        return kStainedGlassNoMasks;
    CopyPixelRows(frames.maskA, frames.outputMask);
    // The merges read the division tables, which only the Prep builds.
    if (DivisionTables.quotients == nullptr)
        return kEffectRefused;

    const int64_t samples = std::max(s.numSamples, 0);
    const double keep = (1000 - s.absorptivity) * 0.001;
    for (int64_t k = 0; k < samples; ++k) {
        if (record->progressCallback != nullptr &&
            record->progressCallback(ProgressValue(n * samples), ProgressValue(i * samples + k),
                                     0) == 0)
            return kEffectStopped;
        const double f = 1 / (1 - static_cast<double>(k + 1) / static_cast<double>(samples + 1));
        const auto x0 = static_cast<int64_t>(lightX - lightX / f);
        const auto x1 = static_cast<int64_t>(lightX + (width - lightX - 1) / f);
        const auto y0 = static_cast<int64_t>(lightY - lightY / f);
        const auto y1 = static_cast<int64_t>(lightY + (height - lightY - 1) / f);
        const int64_t left = std::max<int64_t>(std::min(x0, x1), 0);
        const int64_t top = std::max<int64_t>(std::min(y0, y1), 0);
        int64_t rectWidth = std::max<int64_t>(std::llabs(x1 - x0), 1);
        int64_t rectHeight = std::max<int64_t>(std::llabs(y1 - y0), 1);
        rectWidth = std::min(rectWidth, width - left);
        rectHeight = std::min(rectHeight, height - top);
        // A light far outside the frame leaves nothing of it to stretch.
        if (rectWidth <= 0 || rectHeight <= 0 || left >= width || top >= height)
            continue;
        palisk::OwnedBlock copy(kUnit), copyMask(kUnit);
        if (SubDib(frames.imageA.handle, copy.place(), static_cast<LONG>(left),
                   static_cast<LONG>(top), static_cast<LONG>(rectWidth),
                   static_cast<LONG>(rectHeight), static_cast<LONG>(width),
                   static_cast<LONG>(height)) != VE_SUCCESS)
            return kEffectRefused;
        if (SubDib(frames.maskA.handle, copyMask.place(), static_cast<LONG>(left),
                   static_cast<LONG>(top), static_cast<LONG>(rectWidth),
                   static_cast<LONG>(rectHeight), static_cast<LONG>(width),
                   static_cast<LONG>(height)) != VE_SUCCESS)
            return kEffectRefused;
        // Saturated at 255 rather than wrapped to its low byte.
        const double strength = std::pow(keep, static_cast<double>(k)) * s.intensity /
                                static_cast<double>(samples * 100) * 255;
        const int64_t opacity = std::min<int64_t>(static_cast<int64_t>(strength), 255);
        if (opacity <= 0)
            break;
        // A failing merge only drops its sample.
        MergeDib(frames.output.handle, frames.outputMask.handle, copy.get(), copyMask.get(),
                 static_cast<int32_t>(opacity), s.blendMode, 0, 0, static_cast<LONG>(width),
                 static_cast<LONG>(height));
    }
    return kEffectDone;
}

} // namespace tessary
