#pragma once
// What the coverage-mask benchmarks share: an 8-bit mask in a Palisk block, the same outline
// for FreeType's smooth rasteriser (y up, 26.6 fixed point, half a pixel on, since the mask's
// sample point is the pixel's corner), FreeType's rendering and the mean absolute difference
// of the two masks in coverage levels.
#include <common_ui/antialias_draw.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace coverage_bench {

struct Mask
{
    Mask(int w, int h) : width(w), height(h), stride((w + 3) / 4 * 4)
    {
        unsigned long capacity = 0;
        PLK_GetTableState(&capacity, nullptr);
        if (capacity == 0)
            PLK_Initialize(0, 1, 0);
        block = PLK_GlobalAlloc(0x42, static_cast<unsigned long>(1064 + stride * h), "bench", 0);
        auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(block, "bench", 0));
        BITMAPINFOHEADER header{40, w, h, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
        std::memcpy(bytes, &header, sizeof header);
        PLK_GlobalUnlock(block, "bench", 0);
    }
    ~Mask() { PLK_GlobalFree(block, "bench", 0); }
    // Row y from the top.
    const BYTE* Row(int y) const
    {
        auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(block, "bench", 0));
        PLK_GlobalUnlock(block, "bench", 0);
        return bytes + 1064 + static_cast<size_t>(height - 1 - y) * stride;
    }
    int width, height, stride;
    MemoryHandle block = nullptr;
};

// The same contours for FreeType: y up, 26.6 fixed point, half a pixel on.
struct FreeTypeOutline
{
    explicit FreeTypeOutline(const AntialiasPath& path, int height)
    {
        for (POSITION p = path.GetHeadPosition(); p != nullptr;) {
            const AntialiasPoint& point = path.GetNext(p);
            if (!(point.flags & kAntialiasJoined) && !points.empty())
                ends.push_back(static_cast<short>(points.size() - 1));
            points.push_back(
                FT_Vector{static_cast<FT_Pos>(std::lround((point.x + 0.5) * 64)),
                          static_cast<FT_Pos>(std::lround((height - point.y - 0.5) * 64))});
        }
        if (!points.empty())
            ends.push_back(static_cast<short>(points.size() - 1));
        tags.assign(points.size(), FT_CURVE_TAG_ON);
        outline.n_points = static_cast<int>(points.size());
        outline.n_contours = static_cast<int>(ends.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = ends.data();
        outline.flags = FT_OUTLINE_NONE;
    }
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    FT_Outline outline{};
};

inline FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return library;
}

// Renders an outline whose y was turned up into pixels (top row first).
inline void RenderFreeType(FT_Outline outline, std::vector<unsigned char>& pixels, int width,
                           int height)
{
    std::fill(pixels.begin(), pixels.end(), 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    bitmap.pitch = width;
    bitmap.buffer = pixels.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &bitmap;
    params.flags = FT_RASTER_FLAG_AA;
    FT_Outline_Render(Library(), &outline, &params);
}

inline void RenderFreeType(const FreeTypeOutline& shape, std::vector<unsigned char>& pixels,
                           int width, int height)
{
    RenderFreeType(shape.outline, pixels, width, height);
}

inline double MeanDifference(const Mask& mask, const std::vector<unsigned char>& pixels)
{
    double total = 0;
    for (int y = 0; y < mask.height; ++y) {
        const BYTE* row = mask.Row(y);
        for (int x = 0; x < mask.width; ++x)
            total += std::abs(int(row[x]) - int(pixels[static_cast<size_t>(y) * mask.width + x]));
    }
    return total / (double(mask.width) * mask.height);
}

} // namespace coverage_bench
