#pragma once
// Blur along one straight line: every result pixel is the mean of the source pixels met by
// walking length samples from it, about half of them each way. Walks end at the image's border
// rather than clamping to it, and samples where a given mask is 0 are skipped.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class StatusControlBlock;

namespace tessary {

// The line's step in 256ths of a pixel along the columns and the stored rows, for an angle in
// degrees as the callers pass it (the line lies at 90 - angle degrees from the x axis).
struct BlurStep
{
    int32_t dx;
    int32_t dy;
};
BlurStep DirectionalBlurStep(int angle);

// Blurs a 24- or 8-bit image (8-bit images as raw byte values) into a new image in
// *resultImage. With a mask (8-bit, the image's size), only its non-zero samples count, and
// *resultMask receives the mask itself (maskMode non-zero) or the mask blurred along the same
// line (maskMode 0). A pixel for which no sample counts keeps its source value. Answers 0; 101
// for a null image or result place, an unreadable image, another depth or a mask that does not
// fit; 102 when memory runs out; 100 when the status callback asks to stop (nothing is then
// stored). Progress: (0 of 100), then each row, then a last report.
VeloqErrorCode DirectionalBlurDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle mask,
                                  MemoryHandle* resultImage, MemoryHandle* resultMask, int maskMode,
                                  int16_t length, int angle);

} // namespace tessary
