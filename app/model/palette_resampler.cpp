/*
 * Scales an image of at most 8 bits per pixel by having SubDib map its whole area to the new width
 * and height. When scaling fails, the caller's result stays null.
 */
#include <model/palette_resampler.h>

#include <vdibcore/packed_dib.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

VeloqErrorCode ResamplePaletteDib(StatusControlBlock*, MemoryHandle image, MemoryHandle* result,
                                  WORD width, WORD height)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (image == nullptr || width == 0 || height == 0)
        return VE_INVALID_PARAMETER;
    LONG sourceWidth;
    LONG sourceHeight;
    {
        // The view ends with this block, before SubDib works on the same image; only the size is
        // carried out.
        vdibcore::DibView from(image, "palette_resampler");
        if (!from || from.bits() > 8)
            return VE_INVALID_PARAMETER;
        sourceWidth = static_cast<LONG>(from.width());
        sourceHeight = static_cast<LONG>(from.height());
    }
    MemoryHandle made = nullptr;
    VeloqErrorCode code = SubDib(image, &made, 0, 0, sourceWidth, sourceHeight, width, height);
    if (code != VE_SUCCESS)
        return code;
    *result = made;
    return VE_SUCCESS;
}
