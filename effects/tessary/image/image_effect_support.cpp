/*
 * Works on pixel rows alone, through each image's own stride: the copy checks both images before
 * it writes, while the fills rely on the caller for the right depth.
 */
#include <image/image_effect_support.h>

#include <algorithm>
#include <cstring>

namespace tessary {

bool CopyPixelRows(const FrameView& source, const FrameView& destination)
{
    // An empty view fails here, so SpiralStep can pass a LockedDib's view without testing ok()
    // first.
    if (!source.present() || !destination.present() ||
        source.layout.width != destination.layout.width ||
        source.layout.height != destination.layout.height ||
        source.layout.bits != destination.layout.bits)
        return false;
    // The smaller stride keeps each copied row inside both images.
    const uint64_t bytes = std::min(source.layout.stride, destination.layout.stride);
    for (int32_t y = 0; y < source.height(); ++y)
        std::memcpy(destination.row(y), source.row(y), bytes);
    return true;
}

void FillFrame(const FrameView& image, BYTE red, BYTE green, BYTE blue)
{
    for (int32_t y = 0; y < image.height(); ++y) {
        BYTE* row = image.row(y);
        for (int32_t x = 0; x < image.width(); ++x) {
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
}

void FillMaskBytes(const FrameView& mask, BYTE value)
{
    for (int32_t y = 0; y < mask.height(); ++y)
        std::memset(mask.row(y), value, mask.layout.stride);
}

} // namespace tessary
