#pragma once
// Area resampling: every output pixel is the area-weighted mean, floored, of the source pixels
// its footprint covers, measured in 256ths of a source pixel and summed in 64 bits. Past the last
// column or row the last one is read again.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// A 4-, 8- or 24-bit image resampled to width x height. 24 bits stay 24; 4- and 8-bit images
// become 8-bit grey with a grey ramp (4-bit pixels take the blue byte of their entry, 8-bit
// pixels are read as grey levels). Answers VE_SUCCESS with a new image in *result (owned by the
// caller), else null there and: VE_INVALID_PARAMETER for a null argument, a zero width or height, a
// compressed or unreadable image or another depth; VE_OUT_OF_MEMORY when memory runs out;
// VE_CANCELLED when stopped. Progress: a start report, one report before each output row, an end
// report.
VeloqErrorCode ResampleDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                           WORD width, WORD height);

// The core on bottom-up rows padded to four bytes: bits is 8 or 24 for both sides. Reports
// before each output row (total = newHeight) but makes no start or end report. Answers VE_SUCCESS,
// VE_CANCELLED, VE_OUT_OF_MEMORY, or VE_INVALID_PARAMETER for null pointers, non-positive sizes or
// another depth.
VeloqErrorCode ResampleBits(StatusControlBlock* status, const BYTE* source, LONG sourceWidth,
                            LONG sourceHeight, int bits, BYTE* destination, WORD newWidth,
                            WORD newHeight);
