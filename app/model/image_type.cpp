/*
 * Maps bit depths to image types and back, and derives row sizes from the type.
 */
#include <model/image_type.h>

EImageType ImageTypeFromBits(int bits, bool grey)
{
    switch (bits) {
    case 1:
        return IMAGE_1BIT;
    case 4:
        return IMAGE_4BIT;
    case 8:
        // The grey flag matters at this depth alone; the way back gives 8 for both.
        return grey ? IMAGE_8BIT_GREY : IMAGE_8BIT_PALETTE;
    case 24:
        return IMAGE_24BIT;
    default:
        return IMAGE_UNSUPPORTED;
    }
}

int BitsFromImageType(EImageType type)
{
    switch (type) {
    case IMAGE_1BIT:
        return 1;
    case IMAGE_4BIT:
        return 4;
    case IMAGE_8BIT_GREY:
    case IMAGE_8BIT_PALETTE:
        return 8;
    case IMAGE_24BIT:
        return 24;
    default:
        return 0;
    }
}

int64_t RowStride(int32_t width, EImageType type)
{
    int bits = BitsFromImageType(type);
    if (bits == 0 || width < 0)
        return 0;
    // Rounds up to whole 32-bit words, in 64 bits against overflow: 5 pixels of 24 bits need 120
    // bits, so 16 bytes.
    return (int64_t{bits} * width + 31) / 32 * 4;
}
