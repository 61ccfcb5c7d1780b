#pragma once
// Small packed DIBs for the merge tests, and a slow oracle of a layout (a) merge: the clipped
// placement walked row by row through the reference row functions.

#include "vlayer_fixture.h"

#include <vdibcore/packed_dib.h>

#include <algorithm>
#include <functional>

namespace vlayer_test {

using Bytes = std::vector<uint8_t>;
using PixelFunction = std::function<uint32_t(int64_t, int64_t)>;

inline Bytes GreyImage(int32_t width, int32_t height, PixelFunction pixel)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = std::move(pixel);
    return test_dibs::DibBytes(spec);
}

// Masks are grey images: what the core's NewDib makes for them.
inline Bytes MaskImage(int32_t width, int32_t height, PixelFunction pixel)
{
    return GreyImage(width, height, std::move(pixel));
}

inline Bytes ColourImage(int32_t width, int32_t height, PixelFunction pixel)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = std::move(pixel);
    return test_dibs::DibBytes(spec);
}

inline Bytes PaletteImage(int32_t width, int32_t height, uint16_t bits, PixelFunction pixel)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    // Not a grey ramp: an 8-bit image of it is a palette image.
    spec.colours.resize(size_t{1} << bits);
    for (size_t i = 0; i < spec.colours.size(); ++i)
        spec.colours[i] = {static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), 3, 0};
    spec.pixel = std::move(pixel);
    return test_dibs::DibBytes(spec);
}

inline PixelFunction NoisePixels(uint32_t salt, uint32_t mask = 0xFFFFFF)
{
    return [salt, mask](int64_t x, int64_t y) { return test_dibs::Noise(x, y, salt) & mask; };
}

inline int32_t WidthOf(const Bytes& dib)
{
    return test_dibs::HeaderOf(dib).biWidth;
}

inline int32_t HeightOf(const Bytes& dib)
{
    return test_dibs::HeaderOf(dib).biHeight;
}

// Row y from the top.
inline uint8_t* RowOf(Bytes& dib, int64_t y)
{
    BITMAPINFOHEADER header = test_dibs::HeaderOf(dib);
    return dib.data() + test_dibs::PixelOffsetOf(header) +
           (header.biHeight - 1 - y) * test_dibs::StrideOf(header.biWidth, header.biBitCount);
}

// Handles made from byte vectors, freed at the end of the scope.
class Handles
{
  public:
    ~Handles()
    {
        for (MemoryHandle handle : m_handles)
            test_dibs::FreeBlock(handle);
    }
    MemoryHandle Of(const Bytes& bytes)
    {
        MemoryHandle handle = test_dibs::BlockOf(bytes);
        m_handles.push_back(handle);
        return handle;
    }

  private:
    std::vector<MemoryHandle> m_handles;
};

struct Merge
{
    int32_t mode = kBlendNormal;
    int32_t opacity = 255;
    LONG left = 0;
    LONG top = 0;
    BOOL keep = FALSE;
    const BlendRanges* ranges = nullptr;
};

// The whole source (with a mask of the source's size, or none) laid at (left, top) by the
// reference rows, clipped to the destination.
inline void OracleMerge(Bytes& destination, Bytes* destinationMask, Bytes& source,
                        Bytes* sourceMask, const Merge& merge)
{
    const int pixelSize = test_dibs::HeaderOf(destination).biBitCount == 24 ? 3 : 1;
    const int64_t x0 = std::max<int64_t>(merge.left, 0);
    const int64_t y0 = std::max<int64_t>(merge.top, 0);
    const int64_t x1 = std::min<int64_t>(merge.left + WidthOf(source), WidthOf(destination));
    const int64_t y1 = std::min<int64_t>(merge.top + HeightOf(source), HeightOf(destination));
    BlendRowFunction row = SelectBlendRow(merge.mode, pixelSize, BlendPath::Reference);
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t sy = y - merge.top;
        const int64_t sx = x0 - merge.left;
        BlendRowParams block{};
        FillBlendBlock(
            &block, RowOf(destination, y) + x0 * pixelSize,
            destinationMask ? RowOf(*destinationMask, y) + x0 : nullptr,
            RowOf(source, sy) + sx * pixelSize, sourceMask ? RowOf(*sourceMask, sy) + sx : nullptr,
            static_cast<int32_t>(x1 - x0), merge.opacity, merge.ranges, static_cast<int32_t>(sx),
            static_cast<int32_t>(sy), merge.keep ? 1 : 0, merge.mode, nullptr, 1);
        row(&block);
    }
}

} // namespace vlayer_test
