// The editor's curves and lines on a 1920 x 1080 mask against FreeType in the same run: a chain
// of ten cubic segments across the screen stroked 1 and 5 pixels wide, and a long line 5 pixels
// wide, each also stroked with FT_Stroker (square caps, round joins) and rendered with
// FT_Outline_Render. Each FreeType run reports the mean absolute difference of the two masks in
// coverage levels.
#include <controls/antialias_shapes.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "coverage_bench_support.h"

#include FT_STROKER_H

namespace {

using coverage_bench::Mask;
using coverage_bench::MeanDifference;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Ten cubic segments waving across the screen, 31 points.
std::vector<POINT> Wave()
{
    std::vector<POINT> points;
    for (int i = 0; i <= 30; ++i) {
        const int segment = i / 3, within = i % 3;
        const double x = 60 + segment * 180.0 + within * 60.0;
        const double swing = (segment % 2 ? -1 : 1) * (within == 0 ? 0 : 420.0);
        points.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(540 + swing)});
    }
    return points;
}

const POINT kLine[2] = {{80, 100}, {1840, 980}};

// The shape as an open FreeType outline: the curve's points with cubic tags, or the line.
struct Centre
{
    explicit Centre(bool curve)
    {
        const std::vector<POINT> wave = Wave();
        const POINT* source = curve ? wave.data() : kLine;
        const size_t count = curve ? wave.size() : 2;
        for (size_t i = 0; i < count; ++i) {
            // y up, half a pixel on: FreeType samples pixel centres, the mask pixel corners.
            points.push_back(
                FT_Vector{static_cast<FT_Pos>(std::lround((source[i].x + 0.5) * 64)),
                          static_cast<FT_Pos>(std::lround((kHeight - source[i].y - 0.5) * 64))});
            tags.push_back(curve && i % 3 != 0 ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON);
        }
        end = static_cast<short>(points.size() - 1);
        outline.n_points = static_cast<int>(points.size());
        outline.n_contours = 1;
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = &end;
    }
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    short end = 0;
    FT_Outline outline{};
};

// FreeType's stroke of the centre line, rendered into pixels (top row first).
void StrokeAndRender(FT_Stroker stroker, const Centre& centre, std::vector<unsigned char>& pixels)
{
    FT_Outline source = centre.outline;
    FT_Stroker_ParseOutline(stroker, &source, 1);
    FT_UInt points = 0, contours = 0;
    FT_Stroker_GetCounts(stroker, &points, &contours);
    FT_Outline band{};
    FT_Outline_New(coverage_bench::Library(), points, static_cast<FT_Int>(contours), &band);
    band.n_points = 0;
    band.n_contours = 0;
    FT_Stroker_Export(stroker, &band);
    coverage_bench::RenderFreeType(band, pixels, kWidth, kHeight);
    FT_Outline_Done(coverage_bench::Library(), &band);
}

int Draw(MemoryHandle mask, bool curve, double width)
{
    if (!curve)
        return DrawAntialiasLine(mask, kLine[0].x, kLine[0].y, kLine[1].x, kLine[1].y, width, 0, 0);
    const std::vector<POINT> wave = Wave();
    return DrawAntialiasBezier(mask, wave.data(), static_cast<unsigned>(wave.size()), width, 0, 0);
}

// Arguments: 1 for the curve, 0 for the line; the width.
void BM_Editor(benchmark::State& state)
{
    const bool curve = state.range(0) != 0;
    const double width = static_cast<double>(state.range(1));
    Mask mask(kWidth, kHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(Draw(mask.block, curve, width));
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_FreeTypeStroker(benchmark::State& state)
{
    const bool curve = state.range(0) != 0;
    const double width = static_cast<double>(state.range(1));
    const Centre centre(curve);
    FT_Stroker stroker = nullptr;
    FT_Stroker_New(coverage_bench::Library(), &stroker);
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(width * 32), FT_STROKER_LINECAP_SQUARE,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        StrokeAndRender(stroker, centre, pixels);
        benchmark::ClobberMemory();
    }
    FT_Stroker_Done(stroker);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    Mask mask(kWidth, kHeight);
    Draw(mask.block, curve, width);
    state.counters["mean_difference"] = MeanDifference(mask, pixels);
}

} // namespace

BENCHMARK(BM_Editor)
    ->ArgNames({"curve", "width"})
    ->Args({1, 1})
    ->Args({1, 5})
    ->Args({0, 5})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeStroker)
    ->ArgNames({"curve", "width"})
    ->Args({1, 1})
    ->Args({1, 5})
    ->Args({0, 5})
    ->Unit(benchmark::kMillisecond);
