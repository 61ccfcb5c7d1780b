#include "gif_document.h"

#include <palisk_guards.h>

#include <windef.h>

#include <algorithm>
#include <cstring>

namespace gif {

namespace {

constexpr const char* kUnit = "formats/gif_document";
constexpr uint32_t kPixelOffset = 40 + 256 * 4;

} // namespace

std::vector<uint8_t> Document::Frame::Indices() const
{
    const uint32_t w = image.width;
    const uint32_t h = image.height;
    std::vector<uint8_t> indices(size_t(w) * h);
    palisk::LockedBlock dib(image.dib, kUnit);
    if (!dib)
        return indices;
    const uint64_t stride = (uint64_t(w) * 8 + 31) / 32 * 4;
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&indices[size_t(y) * w], dib.data() + kPixelOffset + stride * (h - 1 - y), w);
    return indices;
}

Document::~Document()
{
    for (Frame& frame : frames)
        palisk::Free(&frame.image.dib, kUnit);
}

VeloqErrorCode Document::Read(const char* fileName, ReadScope scope, StatusControlBlock* progress)
{
    return ReadFile(fileName, progress, *this, scope, &animated, &depth);
}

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

VeloqErrorCode Document::OnImage(Image& image)
{
    if (frames.size() >= kMaxFrames)
        return VE_OUT_OF_MEMORY;
    frames.push_back(Frame{image});
    image.dib = nullptr;
    image.comment.clear();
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

std::vector<Picture> ComposeFrames(const Document& document)
{
    const uint32_t w = document.width;
    const uint32_t h = document.height;
    const uint32_t background = document.BackgroundRgb();
    Picture working;
    working.width = w;
    working.height = h;
    working.rgba.resize(size_t(w) * h * 4);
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
        if (previous && previous->disposal == 3)
            working = saved;
        else if (previous && previous->disposal == 2)
            clear(working, previous->left, previous->top, previous->width, previous->height);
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

} // namespace gif
