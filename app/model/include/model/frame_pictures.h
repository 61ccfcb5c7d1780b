#pragma once
// Picture operations of the frame model besides compositing: painting the pixels a mask hides
// and the difference mask of two pictures of one size and depth (0xFF where they differ). The
// holder operations (CDibHandle::CreateFilled, ComposeOverColour, ConvertInPlace and
// CMaskHandle::CreateEmpty) are declared with the holders and built beside these.

#include <model/global_handle.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

// Every pixel whose mask value is below the threshold takes the value: 1-bit images set or
// clear the bit, 4-bit images store the nibble, 8-bit images the byte; other depths are left
// alone. Only the area both pictures cover is painted. False when a handle is 0 or cannot be
// read.
bool PaintUnderMask(MemoryHandle image, MemoryHandle mask, int threshold, int value);

// Writes into the output mask (8 bits, already of the images' size) 0xFF where images A and B
// differ and 0 where they agree. 24-bit images are compared through their masks (a missing mask
// counts as opaque everywhere): different coverage differs, coverage 0 on both agrees, else the
// colours decide. 1-, 4- and 8-bit images of one depth compare indices when both colour tables
// are the same, else the colours the indices select; an index past its table only agrees with
// the same index. VE_OUT_OF_MEMORY when a lock fails (every lock released), VE_INVALID_PARAMETER
// for sizes or depths that do not match or pictures that cannot be read.
VeloqErrorCode MakeDifferenceMask(CHandleHolder* output, CHandleHolder* imageA,
                                  CHandleHolder* imageB, CHandleHolder* maskA,
                                  CHandleHolder* maskB);
