#pragma once
// The resampler of palette images: nearest neighbour, so that every pixel keeps an index of the
// image's own colour table (the area resampler would average indexes as grey levels).

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// A new 1-, 4- or 8-bit image of width x height with the source's colour table. Answers VE_SUCCESS
// with the image in *result, else null there and: VE_INVALID_PARAMETER for a null argument, a zero
// size, an unreadable image or another depth; VE_OUT_OF_MEMORY for memory. It reports no progress:
// its callers pass no block.
VeloqErrorCode ResamplePaletteDib(StatusControlBlock* status, MemoryHandle image,
                                  MemoryHandle* result, WORD width, WORD height);
