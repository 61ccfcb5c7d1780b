#pragma once
// Reduces every colour channel to a number of evenly spaced levels through one level table:
// band k of the 256 values (k = trunc(i x levels / 256)) becomes trunc(k x 255 / (levels - 1)).

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// A posterized copy of the image in *result (owned by the caller). 24-bit and 8-bit grey-ramp
// images have their pixels mapped; every other image has its colour-table entries mapped (the
// fourth byte set to 0) and keeps its pixels. Answers VE_SUCCESS, else null there and:
// VE_INVALID_PARAMETER for a null argument, fewer than 2 levels or an unreadable image; CopyDib's
// code when the copy cannot be made; VE_CANCELLED when stopped. Progress: a start report, one
// report per row (pixels) or per entry (colour table), an end report.
VeloqErrorCode PosterizeDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                            short levels);
