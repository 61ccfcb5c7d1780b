#pragma once
// The main program's depth converter: a copy of an image at a higher depth, the picture
// unchanged. Palette depths keep the indexes and widen the colour table; 24 bits take each
// pixel's colour from the table (an index past the table is black).

#include <palisk.h>
#include <veloq_error.h>

class StatusControlBlock;

// A new image of depth 4, 8 or 24 from an uncompressed image of 1, 4, 8 or 16 bits (5-5-5) below
// that depth. Answers VE_SUCCESS with the image in *result (owned by the caller), else null there
// and: VE_INVALID_PARAMETER for a null argument, an unreadable image or a depth that is not higher;
// VE_OUT_OF_MEMORY for memory; VE_CANCELLED when stopped. Progress: a start report, one report
// before each row, an end report.
VeloqErrorCode RaiseDibDepth(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                             int depth);
