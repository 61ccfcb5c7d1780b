#pragma once
// The block layer of GIF (Graphics Interchange Format 89a, CompuServe 1990): the header and
// logical screen, colour tables, graphic control, comment, application and plain-text
// extensions, image descriptors with their LZW data, and the trailer. The reader walks a file
// and hands every image, with what the blocks in front of it said, to a sink; the writer writes
// an animation described by a GifWriteSource as GIF89a. Neither knows the frame set: the GIF
// format object binds both to it.

#include <palisk.h>
#include <veloq_error.h>

#include <cstdint>
#include <string>
#include <vector>

class CDiskFile;
class StatusControlBlock;

namespace gif {

// Limits of what the reader builds, those of the animation model: frames per animation, and
// pixels of an image or of the logical screen.
inline constexpr uint32_t kMaxFrames = 5000;
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
// A comment keeps at most this many characters, in whole sub-blocks.
inline constexpr uint32_t kMaxCommentLength = 4096;

// A colour table in file order (red, green, blue); bytes is 3 x 2^bits, 0 when there is none.
struct ColourTable
{
    int bits = 0;
    uint32_t bytes = 0;
    uint8_t rgb[768] = {};
};

struct Screen
{
    uint32_t width = 0;
    uint32_t height = 0;
    int colourResolution = 0; // bits 4-6 of the flags, plus 1
    int tableBits = 0;        // bits 0-2 of the flags, plus 1, also without a table
    uint8_t backgroundIndex = 0;
    ColourTable global; // bytes 0 without a global table
    int depth = 0;      // max(colourResolution, tableBits)
};

// One image block and the pending frame values the blocks in front of it set.
struct Image
{
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0; // a zero in the descriptor keeps the size of the image before
    uint32_t height = 0;
    bool interlaced = false;
    ColourTable local; // bytes 0: the global table is used
    uint16_t delay = 0;
    int disposal = 0;
    int transparentIndex = -1;
    bool backgroundFlag = false; // the transparent index is the background index
    bool hasControl = false;     // a graphic control extension came before the image
    std::string comment;
    // An 8-bit packed DIB of width x height with the table in use; a sink that keeps it sets
    // this to null, else the reader frees it.
    MemoryHandle dib = nullptr;
};

// What the reader reports, in file order. A sink's non-zero answer ends the read with it.
class ReadSink
{
  public:
    virtual ~ReadSink() = default;
    virtual VeloqErrorCode OnScreen(const Screen& screen) = 0;
    // Before the reader makes anything for an image of width x height; a non-zero answer (the
    // read budget's refusal) ends the read with it.
    virtual VeloqErrorCode OnImageSize(uint32_t width, uint32_t height)
    {
        (void)width;
        (void)height;
        return VE_SUCCESS;
    }
    virtual VeloqErrorCode OnImage(Image& image) = 0;
    // 0 for ever, 1 once, n times: from the looping extension (none seen: 1).
    virtual void OnPlayCount(uint16_t playCount) = 0;
    // A graphic control extension named the background index as transparent.
    virtual void OnTransparentBackground() = 0;
    // The trailer, with the comment that followed the last image.
    virtual VeloqErrorCode OnTrailer(const std::string& comment, bool animated) = 0;
};

enum class ReadScope
{
    Everything,
    HeaderOnly,     // the logical screen only
    FirstFrameOnly, // stops after the first image, without the trailer's steps
};

// Reads fileName into the sink. *animated becomes 1 at a graphic control extension or a second
// image. VE_INVALID_PARAMETER empty name; VE_OUT_OF_MEMORY no memory or a limit passed;
// VE_FILE_OPEN cannot open; VE_FILE_READ short read or end before the trailer; VE_NOT_GIF not a
// GIF, an empty image or undecodable image data; VE_CANCELLED cancelled through the progress block
// (position = file offset after each image).
VeloqErrorCode ReadFile(const char* fileName, StatusControlBlock* progress, ReadSink& sink,
                        ReadScope scope, int32_t* animated, uint16_t* depth);

// One frame to write.
struct WriteFrame
{
    // A 1-, 4- or 8-bit packed DIB; its size is the image block's size.
    MemoryHandle image = nullptr;
    uint32_t left = 0;
    uint32_t top = 0;
    ColourTable local; // bytes 0: the frame uses the global table
    uint16_t delay = 0;
    int disposal = 0;
    int transparentIndex = -1;
    bool backgroundFlag = false;
    std::string comment;
    bool commentFlag = true; // the frame palette's comment flag
};

struct WriteSource
{
    uint32_t width = 0;
    uint32_t height = 0;
    ColourTable global;
    uint8_t backgroundIndex = 0;
    bool commentFlag = true; // the global palette's comment flag
    uint16_t playCount = 1;
    std::string infoText; // written as a comment after the last frame
    std::vector<WriteFrame> frames;
};

// Writes the animation as GIF89a through file, which the caller opened and closes. On failure
// or cancel the file's two clean-ups (Close, then Abort) are called here. VE_SUCCESS,
// VE_CANCELLED cancelled at the end of a row, VE_INVALID_PARAMETER a frame that is not a 1-, 4- or
// 8-bit DIB, VE_OUT_OF_MEMORY no memory, or the code of a failing write.
VeloqErrorCode WriteFile(CDiskFile& file, StatusControlBlock* progress, const WriteSource& source);

// The smallest b >= 1 with 2^b >= colours (at most 8).
int TableBitsFor(uint32_t colours);

} // namespace gif
