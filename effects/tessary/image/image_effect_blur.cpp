// Gaussian Blur, Motion Blur and ShakyCam. Each weights a copy of the frame by its mask toward
// black, blurs it and the mask alike, and divides the blurred mask out again, so that hidden
// pixels lend no colour to visible ones.
#include <effect_frame/dib_helper.h>
#include <effect_frame/effect_lib_app.h>
#include <effect_frame/effect_time.h>
#include <image/image_effect_directional_blur.h>
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>
#include <tessary_library.h>

#include <palisk_guards.h>
#include <vdib/cpu_features.h>
#include <vdib/gaussian_blur.h>
#include <vdib/kernel_filter.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <windows.h>

namespace tessary {

namespace {

constexpr const char* kUnit = "image_effect_blur.cpp";

constexpr int kSharpenFilter = 21;

// The Preps build the division tables; the Steps ask here first and refuse to run when no
// successful Prep has left them in place.
bool TablesReady()
{
    return DivisionTables.quotients != nullptr;
}

// The frame weighted by its mask (a copy of the frame when there is none).
bool WeightedCopy(const StepFrames& frames, palisk::OwnedBlock* copy)
{
    if (CopyDib(frames.imageA.handle, copy->place()) != VE_SUCCESS)
        return false;
    // The weighting is done on the copy, so the input frame keeps its colours. Without masks the
    // plain copy is already the result.
    return !frames.masks || PremultiplyDibMask(copy->get(), frames.maskA.handle, 0) == VE_SUCCESS;
}

// Copies a whole result over the output with PutDibRect, the image before the mask.
bool PutWhole(const StepFrames& frames, MemoryHandle image, MemoryHandle mask)
{
    // The rectangle is given by its last column and row, not by its size: 640 by 480 pixels give
    // 639 and 479.
    const int right = frames.imageA.width() - 1, bottom = frames.imageA.height() - 1;
    if (PutDibRect(image, frames.output.handle, 0, 0, right, bottom, 0, 0) != VE_SUCCESS)
        return false;
    return !frames.masks ||
           PutDibRect(mask, frames.outputMask.handle, 0, 0, right, bottom, 0, 0) == VE_SUCCESS;
}

// The blurred image and mask divided, then copied over the output.
bool FinishBlur(const StepFrames& frames, MemoryHandle image, MemoryHandle mask)
{
    // The division works on the image itself and has to come before the copy, or the output would
    // show colours still darkened toward black.
    if (frames.masks && UnpremultiplyDibMask(image, mask, 0) != VE_SUCCESS)
        return false;
    return PutWhole(frames, image, mask);
}

// Blurs the weighted frame and its mask along a line; the caller finishes.
bool LineBlur(const StepFrames& frames, int16_t length, int direction, palisk::OwnedBlock* image,
              palisk::OwnedBlock* mask)
{
    // The image and the mask go through the same length and direction, so that dividing one by the
    // other afterwards undoes the weighting.
    palisk::OwnedBlock weighted(kUnit);
    if (!WeightedCopy(frames, &weighted))
        return false;
    if (DirectionalBlurDib(nullptr, weighted.get(), nullptr, image->place(), nullptr, 1, length,
                           direction) != VE_SUCCESS)
        return false;
    // The weighted copy is no longer needed and is given up before the mask is blurred, so fewer
    // frame-sized blocks are held at once.
    weighted.Reset();
    // Without masks the mask block stays empty, and the callers touch it only when the frames have
    // masks.
    return !frames.masks || DirectionalBlurDib(nullptr, frames.maskA.handle, nullptr, mask->place(),
                                               nullptr, 1, length, direction) == VE_SUCCESS;
}

// The library's application object decides when there is one; otherwise the processor is asked
// directly.
BOOL LibraryMmx()
{
    CEffectLibApp* app = LibraryApp();
    return app != nullptr ? app->IsMmxEnabled() : IsMmxAvailable();
}

} // namespace

WORD GaussianBlurPrep(const HostEffectRecord* record, CWinApp* host)
{
    // The settings are loaded only after the record has passed and the tables exist, so a refused
    // Prep leaves them as they were.
    if (!CheckOneImagePrep(record, StampRule::None) || InitDivisionTables(0) != VE_SUCCESS)
        return kEffectRefused;
    LoadGaussianBlur(host);
    return kEffectDone;
}

WORD GaussianBlurStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames) ||
        !TablesReady())
        return kEffectRefused;
    // The radius moves evenly from the start radius toward the final one but stops a step short.
    // From 2 to 12 in 4 steps it is 4, 6, 8 and 10, because the divisor is the step count plus
    // one. The product is taken in 64 bits.
    const int64_t steps = int64_t{g_blur.radius - g_blur.startRadius} * (record->stepIndex + 1);
    const double radius =
        static_cast<double>(steps) / (static_cast<double>(record->stepCount) + 1) +
        g_blur.startRadius;
    // Asked once, so the image and its mask are blurred with the same setting.
    const BOOL mmx = LibraryMmx();
    palisk::OwnedBlock weighted(kUnit), image(kUnit), mask(kUnit);
    if (!WeightedCopy(frames, &weighted) || GaussianBlurDib(nullptr, weighted.get(), image.place(),
                                                            0, 0, 0, 0, radius, mmx) != VE_SUCCESS)
        return kEffectRefused;
    weighted.Reset();
    if (frames.masks && GaussianBlurDib(nullptr, frames.maskA.handle, mask.place(), 0, 0, 0, 0,
                                        radius, mmx) != VE_SUCCESS)
        return kEffectRefused;
    // All the blurring and dividing is done in separate blocks, so a refusal up to this point
    // leaves the output untouched.
    if (frames.masks && UnpremultiplyDibMask(image.get(), mask.get(), 0) != VE_SUCCESS)
        return kEffectRefused;
    // Only the pixel rows go over the output, bounded by both images.
    LockedDib blurred(image.get(), kUnit), blurredMask(mask.get(), kUnit);
    if (!CopyPixelRows(blurred.view(), frames.output))
        return kEffectRefused;
    if (frames.masks && !CopyPixelRows(blurredMask.view(), frames.outputMask))
        return kEffectRefused;
    return kEffectDone;
}

WORD MotionBlurPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadMotionBlur(host);
    // Here the settings are loaded before the tables are built, so they may have changed even when
    // this Prep refuses.
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD MotionBlurStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames) ||
        !TablesReady())
        return kEffectRefused;
    // Unlike Gaussian Blur this reaches the full radius at the last step: radius 20 in 8 steps
    // gives 2 at first and 20 at the end. The division truncates, so a small radius can give 0 in
    // early steps, such as 1 x 3 / 8.
    const auto length =
        static_cast<int16_t>((int64_t{record->stepIndex} + 1) * g_blur.radius / record->stepCount);
    palisk::OwnedBlock image(kUnit), mask(kUnit);
    // The setting is turned around and shifted by a quarter turn before it reaches the blur: 0
    // becomes 90, 90 becomes 0 and 180 becomes -90.
    if (!LineBlur(frames, length, 90 - g_blur.angle, &image, &mask) ||
        !FinishBlur(frames, image.get(), mask.get()))
        return kEffectRefused;
    return kEffectDone;
}

WORD ShakyCamPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadShakyCam(host);
    if (InitDivisionTables(0) != VE_SUCCESS)
        return kEffectRefused;
    // After the tables, whose own draws start from a fixed seed.
    srand(static_cast<unsigned>(EffectTimeNow()));
    return kEffectDone;
}

WORD ShakyCamStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames) ||
        !TablesReady())
        return kEffectRefused;
    // Each step draws a new direction and then a new length, without regard to the step index, so
    // the order of these two draws fixes the sequence that a given seed produces.
    const int angle = rand() % 360;
    // Keeps the remainder below from dividing by zero. With a shakiness of 5 the length is 1 to 5,
    // never 0.
    const int shakiness = g_shakyCam.shakiness > 0 ? g_shakyCam.shakiness : 1;
    const auto length = static_cast<int16_t>(rand() % shakiness + 1);
    palisk::OwnedBlock blurred(kUnit), blurredMask(kUnit), image(kUnit), mask(kUnit);
    if (!LineBlur(frames, length, angle, &blurred, &blurredMask))
        return kEffectRefused;
    // The sharpening is applied while the colours are still weighted, and the mask gets the same
    // filter below, so the division in FinishBlur still matches the two. The image is filtered
    // with 24 and the mask with 8.
    if (ApplyKernelFilter(nullptr, blurred.get(), image.place(), 24, kSharpenFilter) != VE_SUCCESS)
        return kEffectRefused;
    blurred.Reset();
    if (frames.masks && ApplyKernelFilter(nullptr, blurredMask.get(), mask.place(), 8,
                                          kSharpenFilter) != VE_SUCCESS)
        return kEffectRefused;
    blurredMask.Reset();
    // The sharpened pair is used here, not the blurred one; the output is first written in this
    // call, after every filter has succeeded.
    return FinishBlur(frames, image.get(), mask.get()) ? kEffectDone : kEffectRefused;
}

} // namespace tessary
