#pragma once
// Moving rectangles of pixels between the effects' frames and masks (24-bit frames, grey 8-bit
// masks). CopyDibRect counts rows in stored order (row 0 is the bottom row); the others count
// rows from the top. Columns count from the left.

#include <palisk.h>
#include <veloq_error.h>

namespace effect_frame {

// Copies rows x width pixels between two locked DIBs of one width and depth, from (sourceX,
// sourceRow) to (destinationX, destinationRow). Both pointers must be the first bytes of locked
// Palisk blocks; a rectangle that leaves either image, or two images of different width or
// depth, copies nothing and answers false, in every build.
bool CopyDibRect(const void* source, void* destination, int sourceX, int sourceRow, int width,
                 int rows, int destinationX, int destinationRow);

// Copies the rectangle with corners (left, top) and (right, bottom), both included, to the
// destination with its top-left pixel at (destinationX, destinationY). Both images 24-bit, or
// both grey 8-bit. 101 for any refused argument, nothing copied.
VeloqErrorCode PutDibRect(MemoryHandle source, MemoryHandle destination, int left, int top,
                          int right, int bottom, int destinationX, int destinationY);

// A new image of the rectangle from (left, top) included to (right, bottom) excluded, scaled
// to newWidth x newHeight by nearest pixel, in *result (null on failure).
VeloqErrorCode TakeSubDib(MemoryHandle source, MemoryHandle* result, int left, int top, int right,
                          int bottom, int newWidth, int newHeight);

// TakeSubDib without scaling.
VeloqErrorCode TakeSubDibRect(MemoryHandle source, MemoryHandle* result, int left, int top,
                              int right, int bottom);

} // namespace effect_frame
