// Coverage masks of the controls library against FreeType's smooth rasteriser on the same
// outlines in the same run: the picker's 400-pixel ring, a filled 1000-point polygon and its
// one-pixel outline on 1920 x 1080. Each FreeType run also reports the mean absolute difference
// of the two masks in coverage levels (0 .. 255); the mask's sample point is the pixel's corner,
// so FreeType's outline is moved by half a pixel to sample the same places.
#include <common_ui/antialias_draw.h>

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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

// A star-like polygon of n points around the screen's centre, closed.
void Polygon(AntialiasPath& path, int n, double cx, double cy, double r0, double r1)
{
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * (i % n) / n;
        const double r = (i % 2) ? r0 : r1 + 40 * std::sin(7 * a);
        path.AddTail(AntialiasPoint{static_cast<int16_t>(i == 0 ? 0 : kAntialiasJoined),
                                    static_cast<float>(cx + r * std::cos(a)),
                                    static_cast<float>(cy + r * std::sin(a))});
    }
}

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

FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return library;
}

void RenderFreeType(const FreeTypeOutline& shape, std::vector<unsigned char>& pixels, int width,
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
    FT_Outline outline = shape.outline;
    FT_Outline_Render(Library(), &outline, &params);
}

double MeanDifference(const Mask& mask, const std::vector<unsigned char>& pixels)
{
    double total = 0;
    for (int y = 0; y < mask.height; ++y) {
        const BYTE* row = mask.Row(y);
        for (int x = 0; x < mask.width; ++x)
            total += std::abs(int(row[x]) - int(pixels[static_cast<size_t>(y) * mask.width + x]));
    }
    return total / (double(mask.width) * mask.height);
}

enum Shape
{
    kRing,
    kPolygon,
    kHairline
};

struct Case
{
    int width, height;
    AntialiasPath path{10};
    AntialiasPath outline{10}; // what is scan-converted
    bool area;
};

void Build(Shape shape, Case& c)
{
    if (shape == kRing) {
        c.width = c.height = 400;
        c.area = BuildAntialiasEllipse(c.path, 12, 12, 400 - 13, 400 - 13, false, 20.0);
        c.outline.AddTail(&c.path);
        return;
    }
    c.width = 1920;
    c.height = 1080;
    Polygon(c.path, 1000, 960, 540, 300, 500);
    c.area = shape == kPolygon;
    if (c.area)
        c.outline.AddTail(&c.path);
    else
        StrokePath(c.path, c.outline, 1.0, SquareCap, SquareCap);
}

void BM_Mask(benchmark::State& state)
{
    Case c;
    Build(static_cast<Shape>(state.range(0)), c);
    Mask mask(c.width, c.height);
    for (auto _ : state) {
        if (c.area)
            benchmark::DoNotOptimize(DrawAntialiasedPath(mask.block, c.path, true, 1.0, 2));
        else
            benchmark::DoNotOptimize(DrawAntialiasedPath(mask.block, c.path, false, 1.0, 2));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{c.width} * c.height);
}

void BM_FreeType(benchmark::State& state)
{
    Case c;
    Build(static_cast<Shape>(state.range(0)), c);
    const FreeTypeOutline shape(c.outline, c.height);
    std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height);
    for (auto _ : state) {
        RenderFreeType(shape, pixels, c.width, c.height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{c.width} * c.height);
    Mask mask(c.width, c.height);
    DrawAntialiasedPath(mask.block, c.path, c.area, 1.0, 2);
    state.counters["mean_difference"] = MeanDifference(mask, pixels);
}

} // namespace

BENCHMARK(BM_Mask)
    ->ArgName("ring_polygon_hairline")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeType)
    ->ArgName("ring_polygon_hairline")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
