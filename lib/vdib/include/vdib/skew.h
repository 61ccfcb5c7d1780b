#pragma once
// Shearing of 8- and 24-bit images by a whole number of degrees into a wider or taller image:
// every output row (or column) is its source row (or column) shifted, the uncovered wedges
// filled. Pixels are copied, never interpolated.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// Shears rows sideways by the horizontal angle when it is not 0 (positive: the higher rows
// further right; negative: the lower rows further right), else columns by the vertical angle
// (positive: the columns further right higher up). The image grows by the shift,
// trunc(tan(angle) x the other side), at least 1 pixel. The fill is red as the palette index for
// 8-bit images, else blue, green, red.
// Answers VE_SUCCESS with a new image in *result (owned by the caller), else null there and:
// VE_INVALID_PARAMETER for a null argument, both angles 0, an angle of 90 degrees or more either
// way, a depth other than 8 or 24, a side below 5 pixels, or a compressed or unreadable image;
// VE_OUT_OF_MEMORY when memory runs out; VE_CANCELLED when stopped. Progress: a start report, one
// report per output row (horizontal) or column (vertical), an end report.
VeloqErrorCode SkewDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                       SHORT horizontalAngle, SHORT verticalAngle, BYTE red, BYTE green, BYTE blue);
