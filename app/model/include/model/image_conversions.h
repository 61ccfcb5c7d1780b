#pragma once
// The conversions the save preparation of the file formats runs on an image before writing it.
// Each takes the source image (it stays the caller's) and answers a new image, unlocked and the
// caller's; on an error the out-parameter is null.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// An image as a writer asks for it.
struct ImageDescription
{
    int bits = 24; // 1, 4, 8 or 24
    int width = 0; // pixels, above 0
    int height = 0;
    // The table palette images take (nearest entry); null: the imaging core's default table.
    const RGBQUAD* palette = nullptr;
    int paletteSize = 0;
};

// A 24-bit image at 8 bits with at most 256 colours: its own colours when it holds no more than
// 256, else error diffusion onto the default 6 x 6 x 6 cube. The three texts are shown through
// the status block before counting, choosing the palette and mapping the pixels, and a null text
// at the end. VE_INVALID_PARAMETER for an image that is not 24 bits; VE_CANCELLED when stopped.
VeloqErrorCode ReduceTo256Colours(MemoryHandle image, MemoryHandle* result,
                                  StatusControlBlock* status, const char* const texts[3]);

// The image at the description's size (scaled) and depth (palette images through the
// description's table). VE_INVALID_PARAMETER for a description outside the depths or without a
// size.
VeloqErrorCode ConvertToDescription(MemoryHandle image, const ImageDescription& description,
                                    MemoryHandle* result);

// The finishing step of an 8-bit grey image: its table fields say 256 entries. VE_INVALID_PARAMETER
// for another image (nothing changed).
VeloqErrorCode FinishGreyImage(MemoryHandle image);

// The page a type-20 writer needs: a 720 x 576 image of the image's depth and table with the
// image centred and the rest white (the entry nearest to white). VE_INVALID_PARAMETER for an image
// larger than the page.
inline constexpr int kPageWidth = 720;
inline constexpr int kPageHeight = 576;
VeloqErrorCode MakePageImage(MemoryHandle image, MemoryHandle* result);
