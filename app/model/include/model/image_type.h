#pragma once
// The image type code that folds bit depth and greyness into one number.

#include <cstdint>

enum EImageType : int32_t
{
    IMAGE_UNSUPPORTED = 0,
    IMAGE_1BIT = 1,
    IMAGE_4BIT = 2,
    // 8 bits with the grey ramp as palette (the grey flag set), as masks are.
    IMAGE_8BIT_GREY = 3,
    IMAGE_8BIT_PALETTE = 4,
    // Blue, green, red.
    IMAGE_24BIT = 5,
};

// 1, 4, 8 (grey or not) and 24 bits; anything else is unsupported.
EImageType ImageTypeFromBits(int bits, bool grey);
// 1, 4, 8, 8, 24; 0 for an unsupported type.
int BitsFromImageType(EImageType type);
// Bytes per row, padded to four: (bits x width + 31) / 32 x 4; 0 for an unsupported type or a
// negative width.
int64_t RowStride(int32_t width, EImageType type);
