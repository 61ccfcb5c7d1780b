// Spiral and Rotate turn the frame by a growing angle: Spiral swirls it (most at the centre,
// not at all at the corners), Rotate turns it rigidly about its centre.
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>

#include <palisk_guards.h>
#include <vdib/rotate.h>
#include <vdib/swirl.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <algorithm>

namespace tessary {

namespace {

constexpr const char* kUnit = "image_effect_turn.cpp";

} // namespace

WORD SpiralPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    // The step count goes in with the settings because the Step multiplies a per-step increment
    // instead of dividing a total angle.
    LoadSpiral(host, record->stepCount);
    return kEffectDone;
}

WORD SpiralStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const SpiralSettings& s = g_spiral;
    // Step 0 is already swirled: with an increment of 10, step 0 gives 10 and step 4 gives 50.
    const double angle = (static_cast<double>(record->stepIndex) + 1) * s.increment;
    // Only the pixel rows of each result go over the output, within both images.
    palisk::OwnedBlock image(kUnit);
    if (SwirlDib(frames.imageA.handle, image.place(), angle, s.fill.red, s.fill.green,
                 s.fill.blue) != VE_SUCCESS)
        return kEffectRefused;
    {
        // The inner scope ends this lock before the mask is worked on.
        LockedDib swirled(image.get(), kUnit);
        if (!CopyPixelRows(swirled.view(), frames.output))
            return kEffectRefused;
    }
    if (!frames.masks)
        return kEffectDone;
    palisk::OwnedBlock mask(kUnit);
    // The mask swirls by the same angle as the image so that the two stay aligned; the fill's
    // opacity stands in for its colour in all three channels.
    if (SwirlDib(frames.maskA.handle, mask.place(), angle, s.fill.opacity, s.fill.opacity,
                 s.fill.opacity) != VE_SUCCESS)
        return kEffectRefused;
    LockedDib swirledMask(mask.get(), kUnit);
    return CopyPixelRows(swirledMask.view(), frames.outputMask) ? kEffectDone : kEffectRefused;
}

WORD RotatePrep(const HostEffectRecord* record, CWinApp* host)
{
    // RotateStep refuses to run without these tables, and RotateTransitionEnd frees them.
    if (!CheckOneImagePrep(record, StampRule::None) || InitDivisionTables(0) != VE_SUCCESS)
        return kEffectRefused;
    LoadRotate(host);
    return kEffectDone;
}

WORD RotateStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames) ||
        DivisionTables.quotients == nullptr)
        return kEffectRefused;
    const RotateSettings& s = g_rotate;
    // Dividing by stepCount + 1 keeps the run short of the full angle: for 90 degrees in 9 steps,
    // step 0 gives 9 and step 8 gives 81.
    double angle = (static_cast<double>(record->stepIndex) + 1) * s.angle /
                   (static_cast<double>(record->stepCount) + 1);
    // Brings the angle into 0 up to but not including 360: 450 becomes 90 and -30 becomes 330.
    while (angle >= 360)
        angle -= 360;
    while (angle < 0)
        angle += 360;
    // A turn of nothing, or of whole turns, is a plain copy, with no resampling and no fill.
    if (angle >= -0.01 && angle <= 0.01) {
        CopyPixelRows(frames.imageA, frames.output);
        if (frames.masks)
            CopyPixelRows(frames.maskA, frames.outputMask);
        return kEffectDone;
    }
    const int width = frames.imageA.width(), height = frames.imageA.height();
    // Without masks the frame turns through an opaque one of its own.
    palisk::OwnedBlock opaque(kUnit);
    MemoryHandle sourceMask = frames.maskA.handle;
    if (!frames.masks) {
        if (NewDib(opaque.place(), static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE,
                   255, 255, 255, nullptr) != VE_SUCCESS)
            return kEffectRefused;
        // Only the handle is borrowed, so opaque has to outlive both uses of sourceMask below.
        sourceMask = opaque.get();
    }
    const FillColour& fill = s.fill;
    const bool filled = fill.opacity != 0;
    palisk::OwnedBlock weighted(kUnit), turned(kUnit), turnedMask(kUnit);
    // The colours are weighted by the mask in a copy, which leaves imageA unchanged. Image and
    // mask then turn by the same angle, and UnpremultiplyDibMask takes the weighting out again
    // using the turned mask, so the order of these calls matters.
    if (CopyDib(frames.imageA.handle, weighted.place()) != VE_SUCCESS ||
        PremultiplyDibMask(weighted.get(), sourceMask, 0) != VE_SUCCESS ||
        RotateDib(nullptr, weighted.get(), turned.place(), angle, 1, filled ? fill.red : 0,
                  filled ? fill.green : 0, filled ? fill.blue : 0,
                  filled ? TRUE : FALSE) != VE_SUCCESS)
        return kEffectRefused;
    // The weighted copy has served its purpose once turned, so it goes before the mask's turn
    // makes another image.
    weighted.Reset();
    if (RotateDib(nullptr, sourceMask, turnedMask.place(), angle, 1, fill.opacity, fill.opacity,
                  fill.opacity, FALSE) != VE_SUCCESS ||
        UnpremultiplyDibMask(turned.get(), turnedMask.get(), 0) != VE_SUCCESS)
        return kEffectRefused;
    // The turned image can differ in size from the frame, so its size is read from the result and
    // kept after the lock ends.
    int w = 0, h = 0;
    {
        LockedDib box(turned.get(), kUnit);
        if (!box.ok())
            return kEffectRefused;
        w = box.view().width();
        h = box.view().height();
    }
    // Centres the box on the frame: in a frame 100 wide, a box 60 wide starts at 20 and one 140
    // wide at -20, sticking out on both sides.
    const int left = (width - w) / 2, top = (height - h) / 2;

    // The parts of the frame the turned box leaves free; rows here count from the top.
    auto freeAt = [&](int x, int fromTop) {
        // A negative top means the box is taller than the frame and leaves no rows free. With
        // height 100 and h 60, top is 20 and rows 0 to 19 and 80 to 99 are free.
        const bool aboveOrBelow = top >= 0 && (fromTop < top || fromTop >= top + h);
        const bool beside = left >= 0 && (x < left || x >= left + w);
        return aboveOrBelow || beside;
    };
    for (int row = 0; row < height; ++row) {
        // Stored rows run from the bottom up: in a frame 100 high, stored row 0 is 99 from the
        // top.
        const int fromTop = height - 1 - row;
        BYTE* out = frames.output.row(row);
        BYTE* outMask = frames.masks ? frames.outputMask.row(row) : nullptr;
        for (int x = 0; x < width; ++x) {
            if (!freeAt(x, fromTop))
                continue;
            // The mask is written even when the opacity is 0, which makes the free area
            // transparent; the output then keeps the colour it had.
            if (outMask)
                outMask[x] = fill.opacity;
            if (filled) {
                out[3 * x] = fill.blue;
                out[3 * x + 1] = fill.green;
                out[3 * x + 2] = fill.red;
            }
        }
    }
    // The merge covers only the box, which is why the area around it is filled separately above.
    return MergeDib(frames.output.handle, frames.masks ? frames.outputMask.handle : nullptr,
                    turned.get(), turnedMask.get(), 255, 0, left, top, left + w,
                    top + h) == VE_SUCCESS
               ? kEffectDone
               : kEffectRefused;
}

} // namespace tessary
