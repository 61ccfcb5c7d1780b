#pragma once
// The GIF format object: GIF87a and GIF89a read into an animation, GIF89a written from one.
// Every image block becomes one frame, with its delay, transparency, disposal, position and
// comment; the frame keeps the 8-bit image as read in its palette image and gets one raster
// layer with the 24-bit picture and the mask of its transparent index.

#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

#include <palisk.h>

class CDiskFile;
class CFrameSet;
class StatusControlBlock;

class CGifFormat
{
  public:
    CGifFormat() = default;

    // Reads the file into an empty frame set. *depth (may be null) becomes the larger of the
    // colour resolution and the global table bits; *animated (required) 1 at a graphic control
    // extension or a second frame. With headerOnly only the screen's size is stored; with
    // firstFrameOnly the read stops after the first frame. Frames read before a failure stay
    // in the set.
    VeloqErrorCode Read(const char* fileName, StatusControlBlock* progress, CFrameSet* frames,
                        WORD* depth, int32_t* animated, BOOL headerOnly, BOOL firstFrameOnly);

    // Writes every frame's palette image (1, 4 or 8 bits) as GIF89a through the open file; on
    // failure or cancel the file's two clean-ups are called here. VE_SUCCESS, VE_CANCELLED,
    // VE_INVALID_PARAMETER or VE_OUT_OF_MEMORY.
    VeloqErrorCode Write(CDiskFile* file, StatusControlBlock* progress, CFrameSet* frames);
    // Write into a temporary file beside fileName that replaces it only after a complete write: a
    // failed or cancelled save leaves the old file as it was. Write's codes, or a file error's.
    VeloqErrorCode SaveFile(const char* fileName, StatusControlBlock* progress, CFrameSet* frames);
};

namespace gif {

// A read frame's layer blocks from its 8-bit image in one pass through the image's table: the
// 24-bit picture and the mask (0 at the transparent index, 255 elsewhere), the bytes
// MakeLayerImage and MakeTransparencyMask give. VE_INVALID_PARAMETER for another depth.
VeloqErrorCode MakeLayerBlocks(MemoryHandle image, int transparentIndex, MemoryHandle* picture,
                               MemoryHandle* mask);

} // namespace gif
