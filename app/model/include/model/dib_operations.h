#pragma once
// The main program's own operations on packed DIBs in memory-handle blocks: copying one image
// into another at a position (plain or through a mask), cutting out a rectangle, measuring,
// scaling, raising the depth and box-filtering a large 1- or 8-bit rendering down to 8-bit grey.
// Coordinates count rows from the top. Every header and colour table is read by the one reading
// rule and checked against the block's real size; new images come back unlocked and owned by the
// caller, and on a failure nothing made is left behind.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// Copies the source into the destination with the source's top-left corner at (x, y), clipped
// to both; the destination's colour table takes the source's (as much as both hold). Both are 4,
// 8 or 24 bits deep; with skipZero an 8-bit source byte 0 leaves the destination pixel.
// VE_INVALID_PARAMETER for a missing or unreadable image or two depths; other depths copy nothing.
VeloqErrorCode CopyDibAt(MemoryHandle destination, MemoryHandle source, int x, int y,
                         BOOL skipZero);

// As CopyDibAt for 24-bit images, a source pixel copied only where the 8-bit mask (of the
// source's size) is not 0.
VeloqErrorCode CopyDibMasked(MemoryHandle destination, MemoryHandle source, MemoryHandle mask,
                             int x, int y);

// A new image of the rectangle (x, y, width, height) of the source, which must lie inside it.
// VE_INVALID_PARAMETER for missing arguments (*result cleared first), an empty or outside rectangle
// or an unreadable source; VE_OUT_OF_MEMORY for memory.
VeloqErrorCode ExtractSubDib(MemoryHandle source, MemoryHandle* result, int x, int y, int width,
                             int height);
VeloqErrorCode ExtractSubDibRect(MemoryHandle source, MemoryHandle* result, const RECT& rect);

// Width and height; (0, 0) when the block cannot be locked or holds no header.
SIZE GetDibSizeFromHandle(MemoryHandle image);
// biBitCount; 0 when the block cannot be locked or holds no header.
WORD GetDibBitCount(MemoryHandle image);

// A new image of width x height (each at least 1), or with keepAspect the largest of the
// image's proportions within it. The requested size of the image itself makes nothing and
// answers VE_SUCCESS. 24-bit images are resampled by area, palette images by nearest neighbour; a
// resampler's failure is shown (ShowModelError) and answered.
VeloqErrorCode ScaleDib(MemoryHandle image, int width, int height, MemoryHandle* result,
                        BOOL keepAspect);

// Nothing when the image fits within maxWidth x maxHeight (answers VE_SUCCESS, *result null); else
// ScaleDib with keepAspect.
VeloqErrorCode FitDibWithin(MemoryHandle image, MemoryHandle* result, int maxWidth, int maxHeight);

// A 24-bit copy of an image of fewer bits; nothing (0, *result null) for 24 bits or more.
VeloqErrorCode EnsureDib24(MemoryHandle image, MemoryHandle* result, StatusControlBlock* status);

// An image of the requested depth when the image's is lower, else a duplicate of it.
VeloqErrorCode ConvertDibDepth(MemoryHandle image, int depth, MemoryHandle* result,
                               StatusControlBlock* status);

// An 8-bit grey image a factor (2, 3 or 4) smaller of a 1- or 8-bit source, each pixel the
// weighted mean of its factor x factor block; leftover rows and columns are ignored.
// VE_INVALID_PARAMETER for another factor or depth or a result without pixels, VE_OUT_OF_MEMORY for
// memory.
VeloqErrorCode ReduceDibToGrey(MemoryHandle source, MemoryHandle* result, int factor);

// count pixels of a 1-bit row (most significant bit first) as bytes 0 or 255.
void ExpandBitsToBytes(BYTE* output, const BYTE* row, int count);

// Every pixel of value oldValue becomes newValue (24 bits: blue + 256 x green + 65536 x red); a
// 1-bit image holds only two values, so all of it becomes newValue. VE_INVALID_PARAMETER for a
// missing or unreadable image.
VeloqErrorCode ReplacePixelValue(MemoryHandle image, DWORD oldValue, DWORD newValue);

// The colour at point (from the top) of a 24-bit image, red in the low byte, with the mask's
// value there (255 without a mask) in the top byte. 0 for a point outside the image or mask or an
// unreadable image, which callers take as no colour.
DWORD GetDibPixelColour(POINT point, MemoryHandle image, MemoryHandle mask);
