// Coverage masks of the controls library against FreeType's smooth rasteriser on the same
// outlines in the same run: the picker's 400-pixel ring, a filled 1000-point polygon and its
// one-pixel outline on 1920 x 1080. Each FreeType run also reports the mean absolute difference
// of the two masks in coverage levels (0 .. 255); the mask's sample point is the pixel's corner,
// so FreeType's outline is moved by half a pixel to sample the same places.
#include <common_ui/antialias_draw.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "coverage_bench_support.h"

namespace {

using coverage_bench::FreeTypeOutline;
using coverage_bench::Mask;
using coverage_bench::MeanDifference;
using coverage_bench::RenderFreeType;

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
