#pragma once
// The small picture services the formats, the dialogs and the drawing code call on packed DIBs
// in memory-handle blocks. New images come back unlocked and owned by the caller; on an error
// the out-parameter is null.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class StatusControlBlock;

// A new image of 1, 4, 8 or 24 bits with every pixel (red, green, blue) (the nearest entry below
// 24 bits); with grey an 8-bit image gets the grey ramp. The last argument is not used.
VeloqErrorCode CreateDibFilled(MemoryHandle* result, int width, int height, int bits, BOOL grey,
                               BYTE red, BYTE green, BYTE blue, int unused = 0);

// Fills a 24-bit image of that size with the colour; VE_INVALID_PARAMETER for another size or
// depth.
VeloqErrorCode FillDib(MemoryHandle image, int width, int height, COLORREF colour);

// A new image of 8 or 24 bits with the image's pixels: 24 bits by raising (a copy when the image
// has 24 already), 8 bits by the nearest entry of the 256-entry palette (the default cube when
// null). The image stays the caller's.
VeloqErrorCode ConvertImageDepth(const RGBQUAD* palette, MemoryHandle image, MemoryHandle* result,
                                 int bits);
// An image of the requested depth when the image's is lower, else a duplicate (the clipboard
// readers ask for 24).
VeloqErrorCode ConvertDibToDepth(MemoryHandle image, int bits, MemoryHandle* result,
                                 StatusControlBlock* status = nullptr);

// The conversions of the save preparation: a new image of 1, 4, 8 or 24 bits. 24 raises; 8 and
// 4 take the nearest entry of the imaging core's default table; 1 bit is black and white by
// grey level (128 and up white). The image stays the caller's.
VeloqErrorCode ConvertImageToBits(MemoryHandle image, MemoryHandle* result, int bits);

// An 8-bit mask of a 24-bit image's size: 0 where the pixel is the colour, 255 elsewhere.
VeloqErrorCode MakeMaskFromColour(MemoryHandle image, MemoryHandle* result, COLORREF colour);

// Width, height, bits per pixel and whether the image is an 8-bit grey ramp; each out may be
// null. VE_INVALID_PARAMETER for an unreadable image.
VeloqErrorCode ImageInfo(MemoryHandle image, int* width, int* height, WORD* bits, BOOL* grey);

// A 24-bit image of at least width x height from an image of fewer bits: the image at the
// top-left, the rest black. The last argument is not used.
VeloqErrorCode MakeLayerImage(MemoryHandle image, MemoryHandle* result, int width, int height,
                              int unused = 0);

// An 8-bit mask of the image's size: 0 where a palette image holds the transparent index, 255
// elsewhere (everywhere for -1 or a 24-bit image).
VeloqErrorCode MakeTransparencyMask(MemoryHandle image, MemoryHandle* result, int transparentIndex);

// A new block with the same bytes.
VeloqErrorCode CopyBlock(MemoryHandle handle, MemoryHandle* result);

// Lays a 24-bit source through its 8-bit mask (0: opaque everywhere) over a 24-bit target with
// its top-left at (x, y), clipped to the target; the target's own mask, when given, takes the
// union coverage. VE_INVALID_PARAMETER for pictures of other depths or sizes.
VeloqErrorCode MergeThroughMask(MemoryHandle target, MemoryHandle targetMask, MemoryHandle source,
                                MemoryHandle sourceMask, int x, int y);

// Called for every row of a locked DIB from the top with the row's pixels; a non-zero answer
// stops the walk and is answered.
typedef int (*DibRowVisitor)(void* context, int y, const BYTE* row, int width, int bits);
int ScanDibRows(MemoryHandle image, DibRowVisitor visitor, void* context);
