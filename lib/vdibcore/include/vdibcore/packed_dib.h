#pragma once
// Whole-image operations on packed DIBs held in Palisk blocks: create, duplicate, convert to
// grey, test and normalise grey palettes, measure, make a compatible blank image and copy a
// rectangle with nearest-neighbour scaling. New images are returned unlocked and owned by the
// caller; on every failure the out-parameter is left null and nothing made is left behind.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// A width x height image of 1, 4, 8 or 24 bits whose every pixel is (red, green, blue): 24 bits
// store the colour, the others the nearest entry of the colour table. The table is the caller's
// palette (2^bits entries) or the default one; the grey flag (8 bits only) takes the grey ramp.
VeloqErrorCode NewDib(MemoryHandle* result, WORD width, WORD height, int bits, BOOL grey, BYTE red,
                      BYTE green, BYTE blue, const RGBQUAD* palette);

// A byte copy of the whole block.
VeloqErrorCode CopyDib(MemoryHandle source, MemoryHandle* result);

// An 8-bit grey image of a 24-bit source, or a copy of a palette image whose table is turned
// grey; either way normalised so that each index is its grey level. Progress steps are rows or
// colour-table entries.
VeloqErrorCode GreyscaleDib(StatusControlBlock* status, MemoryHandle source, MemoryHandle* result);

// True for an 8-bit image whose 256 colour-table entries are the grey ramp.
bool IsGreyDib(MemoryHandle image);

// Makes an 8-bit image with a grey table of 256 entries index its own grey levels (the table
// becomes the ramp and the pixels are remapped; the picture does not change). False for other
// depths and for a 16- or 256-entry table that is not grey.
bool NormaliseGreyPalette(MemoryHandle image);

// Width, height and depth as 16-bit values (read them as WORD: the core's sizes reach 65535);
// VE_INVALID_PARAMETER for sizes that do not fit. Each out-parameter may be null.
VeloqErrorCode DibStats(MemoryHandle image, short* width, short* height, short* bits, int* grey);

// A blank image of the source's depth and colour table with the given size; null on failure.
MemoryHandle CreateCompatibleDib(MemoryHandle source, LONG width, LONG height);

// Copies the rectangle (x, y, width, height) of the source, rows counted from the top, onto the
// whole destination by nearest neighbour. Both images have the same depth; the destination's
// colour table is not touched.
VeloqErrorCode StretchSubDib(MemoryHandle source, MemoryHandle destination, LONG x, LONG y,
                             LONG width, LONG height);

// StretchSubDib into *destination, or into a new compatible image of destinationWidth x
// destinationHeight when *destination is null (stored there on success).
VeloqErrorCode SubDib(MemoryHandle source, MemoryHandle* destination, LONG x, LONG y, LONG width,
                      LONG height, LONG destinationWidth, LONG destinationHeight);
