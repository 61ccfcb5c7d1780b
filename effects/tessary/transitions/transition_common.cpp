/*
 * Reads stored flags and moves rectangles of the two frames, with their masks, into the output. A
 * Source value picks the frame and the mask that belongs to it, and frames.masks decides whether
 * masks are touched. A piece either goes straight into the output, or is cut out and scaled into a
 * SubFrame, which owns it until it has been merged and goes out of scope.
 */
#include <transitions/transition_common.h>

#include <effect_frame/dib_helper.h>
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>

#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <climits>

namespace tessary {

bool ReadFlag(const EffectProfile& profile, const char* key, int defaultValue)
{
    // The range is the whole of int, so that no stored number is out of bounds before it is
    // compared with 0.
    return profile.ReadInt(key, defaultValue, INT_MIN, INT_MAX) != 0;
}

void CopyFrameRect(const StepFrames& frames, Source source, int32_t sourceX, int32_t sourceRow,
                   int32_t width, int32_t rows, int32_t destinationX, int32_t destinationRow)
{
    // Negative sizes count as empty too, so the copies below see only positive ones.
    if (width <= 0 || rows <= 0)
        return;
    const FrameView& image = source == Source::End ? frames.imageB : frames.imageA;
    CopyDibRect(image.bytes, frames.output.bytes, sourceX, sourceRow, width, rows, destinationX,
                destinationRow);
    if (frames.masks) {
        const FrameView& mask = source == Source::End ? frames.maskB : frames.maskA;
        CopyDibRect(mask.bytes, frames.outputMask.bytes, sourceX, sourceRow, width, rows,
                    destinationX, destinationRow);
    }
}

namespace {

constexpr const char* kUnit = "transition_common.cpp";

const FrameView& ImageOf(const StepFrames& frames, Source source)
{
    return source == Source::End ? frames.imageB : frames.imageA;
}

const FrameView& MaskOf(const StepFrames& frames, Source source)
{
    return source == Source::End ? frames.maskB : frames.maskA;
}

} // namespace

SubFrame::~SubFrame()
{
    // Frees only what is set, which is why TakeFrameRect nulls a handle it has freed itself.
    if (image != nullptr)
        PLK_GlobalFree(image, kUnit, __LINE__);
    if (mask != nullptr)
        PLK_GlobalFree(mask, kUnit, __LINE__);
}

bool PutFrameRect(const StepFrames& frames, Source source, int32_t left, int32_t top, int32_t right,
                  int32_t bottom, int32_t x, int32_t y)
{
    if (PutDibRect(ImageOf(frames, source).handle, frames.output.handle, left, top, right, bottom,
                   x, y) != VE_SUCCESS)
        return false;
    // When the mask is refused, the image is already in the output and stays there.
    return !frames.masks || PutDibRect(MaskOf(frames, source).handle, frames.outputMask.handle,
                                       left, top, right, bottom, x, y) == VE_SUCCESS;
}

bool TakeFrameRect(const StepFrames& frames, Source source, int32_t left, int32_t top,
                   int32_t right, int32_t bottom, int32_t width, int32_t height, SubFrame* piece)
{
    // The piece must come in empty: its handles are overwritten without being freed first.
    if (TakeSubDib(ImageOf(frames, source).handle, &piece->image, left, top, right, bottom, width,
                   height) != VE_SUCCESS) {
        // Drops whatever the failed take may have written, so that the destructor does not free
        // it.
        piece->image = nullptr;
        return false;
    }
    if (frames.masks && TakeSubDib(MaskOf(frames, source).handle, &piece->mask, left, top, right,
                                   bottom, width, height) != VE_SUCCESS) {
        piece->mask = nullptr;
        // The image was taken successfully, so it is freed here and then nulled; otherwise the
        // destructor would free it a second time.
        PLK_GlobalFree(piece->image, kUnit, __LINE__);
        piece->image = nullptr;
        return false;
    }
    return true;
}

bool MergeIntoOutput(const StepFrames& frames, MemoryHandle image, MemoryHandle mask, int32_t x,
                     int32_t y)
{
    MemoryHandle outputMask = frames.masks ? frames.outputMask.handle : nullptr;
    // The piece's mask is passed on as it is; a piece that TakeFrameRect cut from a record without
    // masks has a null one.
    return MergeDib(frames.output.handle, outputMask, image, mask, 255, 0, x, y, 0, 0) ==
           VE_SUCCESS;
}

FrameSize SizeOf(const void* image)
{
    FrameView view;
    // An image that cannot be read counts as 0 x 0, and callers must cope with that size.
    if (!ReadFrame(image, &view))
        return {};
    return {view.width(), view.height()};
}

} // namespace tessary
