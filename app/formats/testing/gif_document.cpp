/*
 * Collects a GIF as it is read and turns its partial images into full pictures. Read hands the
 * document itself to ReadFile as the sink, so the On... callbacks fill in the screen, the frames
 * and the trailer values that the composers later use. Pixels stay in the 8-bit DIB blocks the
 * document took over and are reached through a fixed offset and a bottom-up row order. Two
 * composers, one plain and one working on clipped rectangles, must give the same pictures from the
 * same document, so a change to disposal, transparency or colour lookup belongs in both.
 */
#include "gif_document.h"

#include <palisk_guards.h>

#include <windef.h>

#include <algorithm>
#include <cstring>

namespace gif {

namespace {

constexpr const char* kUnit = "formats/gif_document";
// A 40-byte bitmap header and 256 colour entries of 4 bytes, 1064 bytes in all, come before the
// pixels. The offset holds for 8-bit blocks with a full table, whatever size the GIF's own table
// had.
constexpr uint32_t kPixelOffset = 40 + 256 * 4;

} // namespace

// Flips the bottom-up DIB rows into top-first order and drops their padding. If the block cannot
// be locked the vector keeps its full size with zeros, so callers can index it without checking.
std::vector<uint8_t> Document::Frame::Indices() const
{
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    std::vector<uint8_t> indices(size_t(w) * h);
    palisk::LockedBlock dib(image.dib, kUnit);
    if (!dib)
        return indices;
    // DIB rows are padded to 4 bytes: a width of 5 gives (40 + 31) / 32 * 4 = 8.
    const uint64_t stride = (uint64_t(w) * 8 + 31) / 32 * 4;
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&indices[size_t(y) * w], dib.data() + kPixelOffset + stride * (h - 1 - y), w);
    return indices;
}

// Frees the blocks that OnImage took over. Copying the class is deleted, as two documents would
// free the same blocks.
Document::~Document()
{
    for (Frame& frame : frames)
        palisk::Free(&frame.image.dib, kUnit);
}

VeloqErrorCode Document::Read(const char* fileName, ReadScope scope, StatusControlBlock* progress)
{
    return ReadFile(fileName, progress, *this, scope, &animated, &depth);
}

// Packs the colour as 0xRRGGBB, which both composers unpack again with the same shifts.
uint32_t Document::BackgroundRgb() const
{
    if (screen.global.bytes == 0)
        return 0;
    const uint8_t* rgb = &screen.global.rgb[screen.backgroundIndex * 3];
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

VeloqErrorCode Document::OnScreen(const Screen& value)
{
    screen = value;
    width = value.width;
    height = value.height;
    return VE_SUCCESS;
}

// Takes over the image's block. At the frame limit it returns before touching the image, so the
// block is still the caller's; after the copy the caller's handle is cleared, which leaves the
// document as the one to free it.
VeloqErrorCode Document::OnImage(Image& image)
{
    if (frames.size() >= kMaxFrames)
        return VE_OUT_OF_MEMORY;
    frames.push_back(Frame{image});
    image.dib = nullptr;
    image.comment.clear();
    // Grows by the image's size without its position: a 12 x 8 image on a 10 x 10 screen gives 12
    // x 10. An image whose offset carries it past that edge is clipped when composed.
    width = std::max(width, frames.back().image.width);
    height = std::max(height, frames.back().image.height);
    return VE_SUCCESS;
}

VeloqErrorCode Document::OnTrailer(const std::string& comment, bool isAnimated)
{
    trailerSeen = true;
    infoText = comment;
    if (!isAnimated && !frames.empty())
        frames.front().image.delay = 10;
    return VE_SUCCESS;
}

std::vector<Picture> ComposeFramesReference(const Document& document)
{
    const uint32_t w = document.width;
    const uint32_t h = document.height;
    const uint32_t background = document.BackgroundRgb();
    Picture working;
    working.width = w;
    working.height = h;
    working.rgba.resize(size_t(w) * h * 4);
    // The ends are added in 64 bits so that a large offset plus size cannot wrap round and pass
    // the canvas check.
    auto clear = [&](Picture& picture, uint32_t left, uint32_t top, uint32_t rw, uint32_t rh) {
        for (uint32_t y = top; y < std::min<uint64_t>(h, uint64_t(top) + rh); ++y) {
            for (uint32_t x = left; x < std::min<uint64_t>(w, uint64_t(left) + rw); ++x) {
                uint8_t* p = &picture.rgba[(size_t(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(background >> 16);
                p[1] = static_cast<uint8_t>(background >> 8);
                p[2] = static_cast<uint8_t>(background);
                p[3] = 0;
            }
        }
    };
    clear(working, 0, 0, w, h);

    std::vector<Picture> pictures;
    Picture saved = working;
    const Image* previous = nullptr;
    for (const Document::Frame& frame : document.frames) {
        const Image& image = frame.image;
        // A frame's disposal is carried out when the next one starts, so the picture stored for a
        // frame still shows it undisposed, and the last frame's disposal has no effect.
        if (previous && previous->disposal == 3)
            working = saved;
        else if (previous && previous->disposal == 2)
            clear(working, previous->left, previous->top, previous->width, previous->height);
        // Taken after the previous frame's disposal and before this frame is drawn, as this is the
        // state to go back to.
        if (image.disposal == 3)
            saved = working;

        const ColourTable& table = image.local.bytes ? image.local : document.screen.global;
        const std::vector<uint8_t> indices = frame.Indices();
        for (uint32_t y = 0; y < image.height && uint64_t(image.top) + y < h; ++y) {
            for (uint32_t x = 0; x < image.width && uint64_t(image.left) + x < w; ++x) {
                const uint8_t index = indices[size_t(y) * image.width + x];
                if (int(index) == image.transparentIndex)
                    continue;
                uint8_t* p = &working.rgba[(size_t(image.top + y) * w + image.left + x) * 4];
                // Entries past the table are black, as in the image's 256-entry table.
                const bool inTable = uint32_t(index) * 3 < table.bytes;
                p[0] = inTable ? table.rgb[index * 3] : 0;
                p[1] = inTable ? table.rgb[index * 3 + 1] : 0;
                p[2] = inTable ? table.rgb[index * 3 + 2] : 0;
                p[3] = 255;
            }
        }
        pictures.push_back(working);
        previous = &image;
    }
    return pictures;
}

// Keeps one canvas and touches just the rectangles that change. Rectangles are clipped once up
// front, so the inner loops need no bounds checks.
void VisitComposedFrames(const Document& document, const std::function<void(const Picture&)>& visit)
{
    const uint32_t w = document.width;
    const uint32_t h = document.height;
    const uint32_t background = document.BackgroundRgb();
    const uint8_t empty[4] = {static_cast<uint8_t>(background >> 16),
                              static_cast<uint8_t>(background >> 8),
                              static_cast<uint8_t>(background), 0};
    // Pixels are handled as 4-byte units copied with memcpy, which keeps the red, green, blue,
    // alpha byte order on either endianness and needs no aligned pointer.
    uint32_t emptyPixel = 0;
    std::memcpy(&emptyPixel, empty, 4);
    Picture working;
    working.width = w;
    working.height = h;
    working.rgba.resize(size_t(w) * h * 4);
    // The part of a rectangle inside the canvas, as columns [x0, x1) and rows [y0, y1).
    struct Span
    {
        uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    // Results satisfy x0 <= x1 <= w and y0 <= y1 <= h, so the unsigned differences taken later
    // cannot wrap. On a canvas 10 wide, left 8 and width 5 give columns 8 to 10; left 12 gives the
    // empty 10 to 10.
    auto clip = [&](uint32_t left, uint32_t top, uint32_t rw, uint32_t rh) {
        Span span;
        span.x0 = std::min(left, w);
        span.x1 = uint32_t(std::min<uint64_t>(w, uint64_t(left) + rw));
        span.y0 = std::min(top, h);
        span.y1 = uint32_t(std::min<uint64_t>(h, uint64_t(top) + rh));
        span.x1 = std::max(span.x1, span.x0);
        span.y1 = std::max(span.y1, span.y0);
        return span;
    };
    auto row = [&](uint32_t y, uint32_t x) {
        return working.rgba.data() + (size_t(y) * w + x) * 4;
    };
    auto fill = [&](const Span& span) {
        for (uint32_t y = span.y0; y < span.y1; ++y) {
            uint8_t* p = row(y, span.x0);
            for (uint32_t x = span.x0; x < span.x1; ++x, p += 4)
                std::memcpy(p, &emptyPixel, 4);
        }
    };
    fill(clip(0, 0, w, h));

    // What a disposal-3 frame covered, kept to put back after it.
    std::vector<uint8_t> saved;
    Span savedSpan;
    Span previousSpan;
    const Image* previous = nullptr;
    uint32_t lookup[256];
    for (const Document::Frame& frame : document.frames) {
        const Image& image = frame.image;
        if (previous && previous->disposal == 3) {
            // The saved rows are packed without gaps, so one row's byte count is also the step
            // between them. An empty span has zero bytes and skips the copy, as saved may then
            // have no storage.
            const size_t bytes = size_t(savedSpan.x1 - savedSpan.x0) * 4;
            for (uint32_t y = savedSpan.y0; bytes != 0 && y < savedSpan.y1; ++y)
                std::memcpy(row(y, savedSpan.x0), saved.data() + (y - savedSpan.y0) * bytes, bytes);
        } else if (previous && previous->disposal == 2) {
            fill(previousSpan);
        }
        const Span span = clip(image.left, image.top, image.width, image.height);
        if (image.disposal == 3) {
            savedSpan = span;
            const size_t bytes = size_t(span.x1 - span.x0) * 4;
            saved.resize(bytes * (span.y1 - span.y0));
            for (uint32_t y = span.y0; bytes != 0 && y < span.y1; ++y)
                std::memcpy(saved.data() + (y - span.y0) * bytes, row(y, span.x0), bytes);
        }

        // Covered pixels have alpha 255, so 0 marks the transparent index.
        const ColourTable& table = image.local.bytes ? image.local : document.screen.global;
        for (uint32_t index = 0; index < 256; ++index) {
            uint8_t colour[4] = {0, 0, 0, 255};
            if (index * 3 < table.bytes)
                std::memcpy(colour, &table.rgb[index * 3], 3);
            std::memcpy(&lookup[index], colour, 4);
        }
        // The range check protects the lookup array; a transparent index outside it leaves the
        // whole table opaque.
        if (image.transparentIndex >= 0 && image.transparentIndex < 256)
            lookup[image.transparentIndex] = 0;

        palisk::LockedBlock dib(image.dib, kUnit);
        const uint64_t stride = (uint64_t(image.width) * 8 + 31) / 32 * 4;
        for (uint32_t y = span.y0; y < span.y1; ++y) {
            // Cannot go below zero: rows are visited just when the span is not empty, and it then
            // starts at image.top. With top 2 and height 5, canvas row 2 is image row 0, stored as
            // row 4 of the block.
            const uint32_t imageRow = y - image.top;
            // An image whose block cannot be read is all index 0, as its indices would be.
            const uint8_t* indices =
                dib ? dib.data() + kPixelOffset + stride * (image.height - 1 - imageRow) : nullptr;
            uint8_t* p = row(y, span.x0);
            for (uint32_t x = span.x0; x < span.x1; ++x, p += 4) {
                const uint32_t colour = lookup[indices ? indices[x - image.left] : 0];
                if (colour != 0)
                    std::memcpy(p, &colour, 4);
            }
        }
        visit(working);
        previous = &image;
        previousSpan = clip(image.left, image.top, image.width, image.height);
    }
}

std::vector<Picture> ComposeFrames(const Document& document)
{
    std::vector<Picture> pictures;
    pictures.reserve(document.frames.size());
    // The push copies the picture, which is needed because the visitor is given the same canvas
    // for the next frame.
    VisitComposedFrames(document, [&](const Picture& picture) { pictures.push_back(picture); });
    return pictures;
}

} // namespace gif
