#pragma once
// Composition of packed DIBs held in Palisk blocks: a masked merge of a source onto a
// destination in any blend mode, the product of two masks at a position, and blending an image
// toward a flat level by its mask and back. Coordinates count rows from the top. The division
// tables must be built.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <vlayer/blend_engine.h>

struct AdjustmentRecord;

// Lays source, cut out by sourceMask, onto destination and destinationMask with the source's
// top-left pixel at (left, top), clipped to the destination; right and bottom are not read, nor
// is reserved. Either mask may be null; the source may be null when an adjustment is given, which
// is then applied to the destination itself. 1-, 4- and 8-bit palette destinations take source
// indices where the source mask is non-zero; grey and 24-bit destinations go through the blend
// engine (a grey destination takes a 24-bit source's grey copy). Answers VE_INVALID_PARAMETER
// before reading any pixel for a source of another depth, a mask that is not 8-bit or a destination
// mask of another size than the destination, a mode or adjustment without a row function, an
// opacity outside 0..255 and a source mask that fits neither the source nor a destination-sized
// source; VE_OUT_OF_MEMORY when a working copy cannot be made.
VeloqErrorCode MergeDib(MemoryHandle destination, MemoryHandle destinationMask, MemoryHandle source,
                        MemoryHandle sourceMask, int32_t opacity, int32_t mode, LONG left, LONG top,
                        LONG right, LONG bottom, BOOL keepDestinationMask = FALSE,
                        const BlendRanges* ranges = nullptr, const void* reserved = nullptr,
                        const AdjustmentRecord* adjustment = nullptr);

// MergeDib with the blend rows of the given path.
VeloqErrorCode MergeDibUsing(BlendPath path, MemoryHandle destination, MemoryHandle destinationMask,
                             MemoryHandle source, MemoryHandle sourceMask, int32_t opacity,
                             int32_t mode, LONG left, LONG top, LONG right, LONG bottom,
                             BOOL keepDestinationMask, const BlendRanges* ranges,
                             const void* reserved, const AdjustmentRecord* adjustment);

// Multiplies the source mask into the destination mask where the two rectangles (each where its
// mask lies in one common space, clipped to that mask's own extent) meet: b = b x s / 255. With
// fillOutside the destination outside the source rectangle becomes 255 (fillValue non-zero) or 0.
// With a result place the work is done on a copy handed over there, the destination unchanged.
// An empty intersection changes nothing. VE_INVALID_PARAMETER for a null or non-8-bit mask,
// VE_OUT_OF_MEMORY when the copy cannot be made.
VeloqErrorCode PlaceDib(MemoryHandle destination, MemoryHandle source, MemoryHandle* result,
                        const RECT& destinationRect, const RECT& sourceRect, BOOL fillOutside,
                        BOOL fillValue);

// Blends every pixel of an 8- or 24-bit image toward level by its 8-bit mask of the same size:
// p becomes ((255 - m) x level + p x m) / 255 rounded; m = 255 leaves the pixel.
// VE_INVALID_PARAMETER for null handles, other depths, a size mismatch or a level outside 0..255.
VeloqErrorCode PremultiplyDibMask(MemoryHandle image, MemoryHandle mask, int32_t level);

// The inverse: p becomes level + (p - level) x 255 / m, clamped to 0..255; m = 0 leaves the
// pixel. Refuses as PremultiplyDibMask does.
VeloqErrorCode UnpremultiplyDibMask(MemoryHandle image, MemoryHandle mask, int32_t level);
