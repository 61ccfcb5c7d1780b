#pragma once
// The layer library: the picture routines the layer classes and the canvas call by role —
// content search, margin resize (which also crops and pastes), handle duplication, the
// blend-range builder, the mask routines of flattening and the DIB point reader. Coordinates
// count rows from the top; every header is read by the one reading rule and checked against the
// block's real size.

#include <model/layer.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

// The largest side a layer picture may take; rectangles from files are clamped against it.
inline constexpr LONG kLargestLayerSide = 65535;

// The bounding box of the bytes of an 8-bit image that differ from background, in image
// coordinates; empty when every byte is background. VE_INVALID_PARAMETER for a missing or
// unreadable image or another depth.
VeloqErrorCode FindContentRect(MemoryHandle image, BYTE background, RECT* content);

// A new image of the source's depth and colour table whose edges moved out by the margins
// (positive extends, negative cuts): (width + left + right) x (height + top + bottom), the
// source laid in at (left, top) and the new area filled with fill (blue + 256 x green + 65536 x
// red for 24 bits, an index or grey level otherwise). VE_INVALID_PARAMETER for a missing or
// unreadable source or a result without pixels or wider or taller than kLargestLayerSide;
// VE_OUT_OF_MEMORY for memory.
VeloqErrorCode ResizeDibMargins(MemoryHandle source, MemoryHandle* result, LONG left, LONG top,
                                LONG right, LONG bottom, DWORD fill);

// A new image of width x height with the source's depth and colour table, filled with fill and
// the source laid in with its top-left at (x, y) (ResizeDibMargins).
VeloqErrorCode PasteIntoNewDib(MemoryHandle source, MemoryHandle* result, LONG width, LONG height,
                               LONG x, LONG y, DWORD fill);

// A byte copy of a block into *result (null for a null source); VE_OUT_OF_MEMORY for memory.
VeloqErrorCode DuplicateHandle(MemoryHandle source, MemoryHandle* result);

// An 8-bit grey image of one level.
VeloqErrorCode CreateMaskOfLevel(MemoryHandle* result, LONG width, LONG height, BYTE value);

// The weight table of one range: 0 below low start, a linear ramp up to 255 at low end, 255 to
// high start, a linear ramp down to 0 at high end, 0 above it.
void BuildRangeTable(const BYTE range[4], BYTE table[256]);
// Compiles the five settings into the record the blend engine reads.
void BuildBlendRanges(const BlendRangeSetting settings[kBlendRangeSettings],
                      CompiledBlendRanges* compiled);

// One row of a solid colour through a mask: for each of count pixels the mask out is
// t(source x value) (255 for a null source) and the colour out the three bytes in the order
// given, or with pixelSize 1 the first byte alone. Answers VE_SUCCESS.
VeloqErrorCode FillSolidRow(const BYTE* sourceMask, BYTE* colourRow, BYTE* maskRow, int count,
                            BYTE value, BYTE first, BYTE second, BYTE third, int pixelSize = 3);

// Finishes a 24-bit or 8-bit grey image against its mask (same size): with flags 0 every pixel is
// laid over white by its coverage, t(c x m + 255 x (255 - m)). VE_INVALID_PARAMETER for images that
// do not fit.
VeloqErrorCode FinishImageAgainstMask(MemoryHandle image, MemoryHandle mask, int flags);
// Finishes a palette image: every pixel whose mask byte is 0 takes index.
VeloqErrorCode FinishPaletteImageAgainstMask(MemoryHandle image, MemoryHandle mask, int index);

// The colour of a DIB at a point (red in the low byte): 24 bits as stored, 8-bit grey images the
// level in all three bytes (so the low byte is a mask's value), palette images the entry's colour
// with the index stored in *outIndex when given. 0 outside or for an unreadable image.
COLORREF ReadDibPoint(MemoryHandle image, int x, int y, WORD* outIndex);
