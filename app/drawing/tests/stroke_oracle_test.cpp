// The outlines against cairo's stroker: filled with the non-zero rule they cover what cairo
// strokes, everywhere but within a pixel of the edges.

#include "path_fixture.h"

#include <drawing/path_fill.h>
#include <drawing/path_stroker.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace drawing_test;

namespace {

// Strokes open and closed paths in several line styles twice, once through CPathStroker and once
// through cairo, and compares the two coverages pixel by pixel. The test renders the stroker's
// outline, CairoStroke draws the same path as the reference, and CountDisagreements counts the
// pixels that differ away from the reference's edges. Both pictures and the comparison loops share
// this size, so a pixel has the same place in each.
constexpr int kSize = 128;

// Cairo's coverage of the stroked path; its pixel centres lie at half coordinates, ours on
// whole ones, so it draws half a pixel further on.
CCoverage CairoStroke(const CVectorPath& path, double width, int cap, int join, double miterLimit)
{
    // A new A8 surface is fully transparent and cairo's default source is opaque black, so the
    // stroke leaves 255 inside, 0 outside and partial values along its edges.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, 0.5, 0.5);
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        const PathNode* node = path.GetPathNode(i);
        if (node->figureStart) {
            cairo_move_to(cr, node->anchor.x, node->anchor.y);
            continue;
        }
        // A segment takes its control points from both ends: the previous node's out handle and
        // this node's in handle. The path's first node must start a figure, or this would ask for
        // node -1.
        const PathNode* previous = path.GetPathNode(i - 1);
        cairo_curve_to(cr, previous->outHandle.x, previous->outHandle.y, node->inHandle.x,
                       node->inHandle.y, node->anchor.x, node->anchor.y);
        // Closing makes cairo put a join where the figure meets its start; without it the stroke
        // would get two caps there.
        if (node->Has(kNodeClosing))
            cairo_close_path(cr);
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, cap == kCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, join == kJoinRound   ? CAIRO_LINE_JOIN_ROUND
                            : join == kJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                 : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, miterLimit);
    cairo_stroke(cr);
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached them.
    cairo_surface_flush(surface);
    CCoverage coverage;
    coverage.width = kSize;
    coverage.height = kSize;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so a row starts at y * stride and not at y * kSize.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            coverage.values.push_back(data[y * stride + x]);
    // The pixel data belongs to the surface, so it is destroyed only after the values are copied.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return coverage;
}

// Pixels whose 3 x 3 neighbourhood in the oracle is wholly inside or wholly outside.
int CountDisagreements(const CCoverage& ours, const CCoverage& oracle, std::string* where)
{
    int wrong = 0;
    // The border pixels are left out so that the 3 x 3 neighbourhood stays within the picture.
    for (int y = 1; y + 1 < kSize; ++y) {
        for (int x = 1; x + 1 < kSize; ++x) {
            bool allIn = true, allOut = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int v = oracle.At(x + dx, y + dy);
                    allIn = allIn && v == 255;
                    allOut = allOut && v == 0;
                }
            }
            if (!allIn && !allOut)
                continue;
            const int expected = allIn ? 255 : 0;
            // Small rounding differences pass: where 255 is expected, 247 is accepted and 246 is
            // counted.
            if (std::abs(ours.At(x, y) - expected) > 8) {
                // Every disagreement is counted, but only the first five are described, which
                // keeps the failure message short.
                if (wrong++ < 5)
                    *where += " (" + std::to_string(x) + "," + std::to_string(y) +
                              ")=" + std::to_string(ours.At(x, y));
            }
        }
    }
    return wrong;
}

} // namespace

TEST(DrawingStrokeOracle, OutlinesCoverWhatCairoStrokes)
{
    struct Shape
    {
        const char* name;
        std::unique_ptr<CVectorPath> path;
    };
    std::vector<Shape> shapes;
    {
        auto zigzag = std::make_unique<CVectorPath>();
        AddFigure(zigzag.get(), {{15, 100}, {40, 30}, {65, 100}, {90, 40}, {115, 60}}, false);
        shapes.push_back({"zigzag", std::move(zigzag)});
    }
    {
        auto square = std::make_unique<CVectorPath>();
        AddFigure(square.get(), {{20, 20}, {100, 25}, {105, 105}, {25, 100}}, true);
        shapes.push_back({"closed quadrilateral", std::move(square)});
    }
    shapes.push_back({"curve", MakePath({{{15, 110}, true, 0, {15, 110}, {20, 5}},
                                         {{110, 100}, false, 0, {120, 20}, {110, 100}}})});
    {
        // The middle node's handles lie straight above and below its anchor, so the curve passes
        // through it without a corner.
        auto s = MakePath({{{20, 64}, true, 0, {20, 64}, {20, 10}},
                           {{64, 64}, false, kNodeSmooth, {64, 10}, {64, 118}},
                           {{108, 64}, false, 0, {108, 118}, {108, 64}}});
        shapes.push_back({"s-curve", std::move(s)});
    }
    struct Style
    {
        double width;
        int cap;
        int join;
    };
    const Style styles[] = {{4, kCapNone, kJoinMiter},
                            {8, kCapRound, kJoinRound},
                            {6, kCapNone, kJoinBevel},
                            {12, kCapRound, kJoinMiter},
                            {3, kCapRound, kJoinRound}};
    for (const Shape& shape : shapes) {
        for (const Style& s : styles) {
            CLineStyle style;
            style.startCap = style.endCap = s.cap;
            style.joinType = s.join;
            // Cairo gets the same limit. The zigzag's sharpest corner, at (40,30), has a miter
            // ratio of about 3 (74.3 / 25), so its miters are not cut off.
            style.miterLimit = 10;
            CPathStroker stroker(s.width, 0, &style);
            // The test owns the outline that BuildOutline returns.
            std::unique_ptr<CVectorPath> outline(stroker.BuildOutline(shape.path.get(), false));
            ASSERT_NE(outline, nullptr);
            CCoverage ours;
            ASSERT_EQ(RenderPathCoverage(*outline, kSize, kSize, 0, 0, &ours), 0);
            const CCoverage oracle = CairoStroke(*shape.path, s.width, s.cap, s.join, 10);
            std::string where;
            EXPECT_EQ(CountDisagreements(ours, oracle, &where), 0)
                << shape.name << ", width " << s.width << ", cap " << s.cap << ", join " << s.join
                << ":" << where;
        }
    }
}
