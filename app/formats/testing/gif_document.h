#pragma once
// A GIF file as plain values: the logical screen and every image block read by gif::ReadFile,
// with the reader's rules for the animation (play count, size grown to the largest image, the
// trailer's first-frame delay and info text). ComposeFrames turns its partial images into
// full-size pictures by their disposal methods, the way the frame set composes frames read as
// partial pictures. For the tests, fuzz targets and benchmarks that need a GIF without a frame
// set (target formats_testing); the program itself never reads one so.

#include <formats/gif_blocks.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gif {

class Document : public ReadSink
{
  public:
    struct Frame
    {
        Image image;                          // its dib owned by the document
        std::vector<uint8_t> Indices() const; // width x height, top row first
    };

    Document() = default;
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    VeloqErrorCode Read(const char* fileName, ReadScope scope = ReadScope::Everything,
                        StatusControlBlock* progress = nullptr);

    Screen screen;
    uint32_t width = 0; // the screen, grown to the largest image
    uint32_t height = 0;
    uint16_t playCount = 1;
    bool transparentBackground = false;
    bool trailerSeen = false;
    std::string infoText;
    int32_t animated = 0;
    uint16_t depth = 0;
    std::vector<Frame> frames;

    // Red, green, blue of the background index of the global table (0 without one).
    uint32_t BackgroundRgb() const;

    VeloqErrorCode OnScreen(const Screen& screen) override;
    VeloqErrorCode OnImage(Image& image) override;
    void OnPlayCount(uint16_t count) override { playCount = count; }
    void OnTransparentBackground() override { transparentBackground = true; }
    VeloqErrorCode OnTrailer(const std::string& comment, bool animated) override;
};

// One full-size picture: red, green, blue, alpha per pixel, top row first; alpha 0 where no
// image covered the pixel (the background colour shows there) and 255 elsewhere.
struct Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Every frame drawn over what the frames before it left, after their disposal: 2 clears the
// previous image's rectangle to the background, 3 restores what was there before it; other
// methods leave it. Transparent pixels leave the picture below them.
std::vector<Picture> ComposeFrames(const Document& document);

// The same pictures on one canvas, handed to visit one after another (the picture is reused
// for the next frame): a frame's rectangle drawn row by row through one 256-entry table of
// colour and coverage, and only that rectangle saved for disposal 3.
void VisitComposedFrames(const Document& document,
                         const std::function<void(const Picture&)>& visit);

// The plain form the two above are held against: every frame composed pixel by pixel on a
// full copy.
std::vector<Picture> ComposeFramesReference(const Document& document);

} // namespace gif
