#pragma once
// Colour reduction: a 4-, 8- or 24-bit image becomes a 4- or 8-bit palette image, or a 24-bit
// image whose channels keep 5 or 6 bits, by nearest colour, ordered dithering with a 16 x 16
// threshold matrix, or error diffusion (four portions: right, below-left, below, below-right).

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class StatusControlBlock;

inline constexpr int kDitherNearest = 0;
inline constexpr int kDitherOrdered = 1;
inline constexpr int kDitherDiffusion = 2;

// A new image of targetBits (4, 8 or 24) in *result (owned by the caller). Palette targets take
// the given palette's 2^bits entries, or the default table: the 16 colours of NewDib for 4 bits,
// for 8 bits a 6 x 6 x 6 cube numbered 36 x blue + 6 x green + red (NewDib numbers its cube
// 36 x green + 6 x red + blue), entries 216..255 black. The nearest-colour search considers the
// first paletteSize entries (clamped to 1..2^bits), which is also biClrImportant.
// 24-bit targets keep 6 bits of green and 5 of blue and red (precision 16) or 5 of each
// (precision 15), the top bits repeated below; any other precision keeps all 8.
// Methods: nearest colour; ordered (palette targets with the default table; a 24-bit target is
// quantised as by the nearest method); error diffusion, whose error for palette targets is scaled
// by strength percent (times 3/4 with reduce) and for 24-bit targets halved.
// Answers VE_SUCCESS, else null there and: VE_INVALID_PARAMETER for a null argument, a target other
// than 4, 8 or 24 bits, a method other than 0, 1 or 2, ordered dithering with a given palette, or a
// source that is compressed, unreadable or not of 4, 8 or 24 bits; VE_OUT_OF_MEMORY when memory
// runs out; VE_CANCELLED when stopped. Progress: a start report, one report before each row (from
// the top), an end report.
VeloqErrorCode DitherDib(StatusControlBlock* status, MemoryHandle source, MemoryHandle* result,
                         int targetBits, int precision, const RGBQUAD* palette, int method,
                         BOOL reduce, int paletteSize, int strength);

// The ordered-dither threshold of column phase p and row phase q (0..15): 0..50 for 8-bit
// targets, 0..253 for 4-bit ones. The row phase of display row y is (height - 1 - y) mod 16.
int DitherThreshold(int targetBits, int p, int q);

// The portions of an error e in -255..255, each truncated toward zero; they add up to e.
struct DitherPortions
{
    int right;
    int belowLeft;
    int below;
    int belowRight;
};
DitherPortions DitherErrorPortions(int error);

// The factor, in 256ths, that scales a palette target's diffused error.
int64_t DitherStrengthFactor(int strength, BOOL reduce);
