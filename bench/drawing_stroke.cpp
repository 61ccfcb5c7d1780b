// Outline and fill of a 10,000-node curved path on a 1920 x 1080 frame: the drawing room's
// stroker and coverage fill, the GDI room's WidenPath + FillPath, and cairo's stroke.
#include <drawing/path_fill.h>
#include <drawing/path_stroker.h>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Strokes one long curved path in three ways and reports nodes per second for each of eight pen
// variants. The path is built on first use and then shared, so the three benchmarks work from the
// same geometry. Each benchmark takes its variant from a table by the range argument and sets its
// label and item count after the timed loop, when the iteration count is final.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kNodes = 10000;

// A smooth random walk of cubic segments across the frame.
const CVectorPath& CurvedPath()
{
    static std::unique_ptr<CVectorPath> path = [] {
        auto made = std::make_unique<CVectorPath>();
        // The fixed seed makes every run of the same build walk the same path.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> step(-40.0, 40.0);
        PathPoint at = {kWidth / 2.0, kHeight / 2.0};
        PathPoint direction = {20, 0};
        for (int i = 0; i < kNodes; ++i) {
            PathNode* node = new PathNode(at);
            // The handles lie opposite each other at equal distance from the anchor, so the curve
            // has no corner at a node. The first node, at (960, 540) with direction (20, 0), gets
            // handles at (940, 540) and (980, 540).
            node->inHandle = {at.x - direction.x, at.y - direction.y};
            node->outHandle = {at.x + direction.x, at.y + direction.y};
            // Only the first node starts a figure, so all the nodes form one continuous stroke.
            node->figureStart = i == 0 ? 1 : 0;
            made->AppendPathNode(node);
            // Each axis changes by at most 12 per node and stays within 25. The braces also fix
            // the order of the two random draws, x before y.
            direction = {std::clamp(direction.x + step(random) * 0.3, -25.0, 25.0),
                         std::clamp(direction.y + step(random) * 0.3, -25.0, 25.0)};
            // The next anchor lies three handle lengths on: direction (10, -5) leads from (960,
            // 540) to (990, 525). Anchors stay 50 pixels inside the frame and handles reach at
            // most 25 further, so the centre line never leaves it.
            at = {std::clamp(at.x + 3 * direction.x, 50.0, kWidth - 50.0),
                  std::clamp(at.y + 3 * direction.y, 50.0, kHeight - 50.0)};
        }
        return made;
    }();
    return *path;
}

struct Variant
{
    double width;
    int join;
    bool dashed;
};

// The DenseRange(0, 7) registrations at the end index this table, so adding or removing a row
// means changing them as well.
const Variant kVariants[] = {
    {1.5, kJoinRound, false}, {1.5, kJoinMiter, true}, {8, kJoinRound, false},
    {8, kJoinMiter, false},   {8, kJoinRound, true},   {40, kJoinRound, false},
    {40, kJoinMiter, false},  {40, kJoinMiter, true},
};

// Call this after the timed loop, because the item count is taken from the finished iterations.
// Variant 1 is labelled "width 1.500000 miter dashed".
void Label(benchmark::State& state, const Variant& v)
{
    state.SetLabel(std::string("width ") + std::to_string(v.width) +
                   (v.join == kJoinRound ? " round" : " miter") + (v.dashed ? " dashed" : ""));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void DrawingStroke(benchmark::State& state)
{
    const Variant& v = kVariants[state.range(0)];
    CLineStyle style;
    // Round joins go with round caps and miter joins with none, the same pairing CairoStroke
    // makes.
    style.startCap = style.endCap = v.join == kJoinRound ? kCapRound : kCapNone;
    style.joinType = v.join;
    if (v.dashed)
        style.dashes = {24, 12};
    // The stroker, outline and coverage are made anew in every pass, so their setup and release
    // are part of the time.
    for (auto _ : state) {
        CPathStroker stroker(v.width, 0, &style);
        std::unique_ptr<CVectorPath> outline(stroker.BuildOutline(&CurvedPath(), false));
        CCoverage coverage;
        RenderPathCoverage(*outline, kWidth, kHeight, 0, 0, &coverage);
        benchmark::DoNotOptimize(coverage.values.data());
    }
    Label(state, v);
}

void GdiWidenAndFill(benchmark::State& state)
{
    const Variant& v = kVariants[state.range(0)];
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the bitmap top-down, with row 0 at the top of the frame.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // CreatePen takes whole widths, so the 1.5 variants are stroked 2 wide.
    HPEN pen = CreatePen(v.dashed ? PS_DASH : PS_SOLID, int(std::lround(v.width)), RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const CVectorPath& path = CurvedPath();
    std::vector<POINT> controls;
    // Every pair of neighbouring nodes gives one cubic segment of three points, 29,997 in all.
    // Coordinates are cut to whole pixels, and this conversion stays outside the timed loop.
    for (int32_t i = 1; i < path.GetCount(); ++i) {
        const PathNode* a = path.GetPathNode(i - 1);
        const PathNode* b = path.GetPathNode(i);
        controls.push_back({LONG(a->outHandle.x), LONG(a->outHandle.y)});
        controls.push_back({LONG(b->inHandle.x), LONG(b->inHandle.y)});
        controls.push_back({LONG(b->anchor.x), LONG(b->anchor.y)});
    }
    const PathNode* first = path.GetPathNode(0);
    for (auto _ : state) {
        // The whole bracket has to be repeated in each pass: WidenPath replaces the path with its
        // outline and FillPath uses it up. MoveToEx is needed too, since PolyBezierTo starts at
        // the current position and leaves it at the last anchor.
        BeginPath(dc);
        MoveToEx(dc, int(first->anchor.x), int(first->anchor.y), nullptr);
        PolyBezierTo(dc, controls.data(), DWORD(controls.size()));
        EndPath(dc);
        WidenPath(dc);
        FillPath(dc);
        benchmark::DoNotOptimize(bits);
    }
    // The old objects go back first, because a pen, brush or bitmap must not be deleted while it
    // is selected into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBitmap);
    DeleteObject(brush);
    DeleteObject(pen);
    DeleteObject(bitmap);
    DeleteDC(dc);
    Label(state, v);
}

void CairoStroke(benchmark::State& state)
{
    const Variant& v = kVariants[state.range(0)];
    // An A8 surface keeps one alpha byte per pixel and no colour, which is enough for coverage. It
    // is made once and not cleared between passes.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    const CVectorPath& path = CurvedPath();
    const double dashes[2] = {24, 12};
    for (auto _ : state) {
        // A new context starts with an empty path and default settings, so width, joins, caps and
        // dashes are set in every pass. Walking the nodes is timed here, unlike in
        // GdiWidenAndFill.
        cairo_t* cr = cairo_create(surface);
        const PathNode* first = path.GetPathNode(0);
        cairo_move_to(cr, first->anchor.x, first->anchor.y);
        for (int32_t i = 1; i < path.GetCount(); ++i) {
            const PathNode* a = path.GetPathNode(i - 1);
            const PathNode* b = path.GetPathNode(i);
            cairo_curve_to(cr, a->outHandle.x, a->outHandle.y, b->inHandle.x, b->inHandle.y,
                           b->anchor.x, b->anchor.y);
        }
        cairo_set_line_width(cr, v.width);
        cairo_set_line_join(cr,
                            v.join == kJoinRound ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, v.join == kJoinRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        if (v.dashed)
            cairo_set_dash(cr, dashes, 2, 0);
        cairo_stroke(cr);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
    Label(state, v);
}

} // namespace

BENCHMARK(DrawingStroke)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(GdiWidenAndFill)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoStroke)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
