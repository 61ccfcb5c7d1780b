/*
 * Tests the turning of a path into the outline of its stroke. Most tests build a line style and a
 * source path, let BuildOutline make a new path, and split that into closed figures: a body for
 * each segment, then joins, with caps merged into the body or, with capsOnly, on their own. They
 * judge the figures by node count, position and winding. The rest cover dashing, refused input,
 * the geometry helpers and the fill of a finished outline.
 */
#include "path_fixture.h"

#include <drawing/path_fill.h>
#include <drawing/path_stroker.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace drawing_test;

namespace {

struct Figure
{
    std::vector<const PathNode*> nodes;
};

// The figures hold pointers to the path's own nodes, so the path must outlive them. A node without
// figureStart at the very front still opens a figure.
std::vector<Figure> Figures(const CVectorPath& path)
{
    std::vector<Figure> figures;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        if (path.GetPathNode(i)->figureStart || figures.empty())
            figures.emplace_back();
        figures.back().nodes.push_back(path.GetPathNode(i));
    }
    return figures;
}

// Signed area by the shoelace formula; the sign gives the winding. It uses anchors alone, so the
// bulge of a curved side is left out. The modulo joins the last node to the first.
double Area(const Figure& figure)
{
    double sum = 0;
    for (size_t i = 0; i < figure.nodes.size(); ++i) {
        const PathPoint& p = figure.nodes[i]->anchor;
        const PathPoint& q = figure.nodes[(i + 1) % figure.nodes.size()]->anchor;
        sum += p.x * q.y - q.x * p.y;
    }
    return sum / 2;
}

// Sets the caps of the line's own ends; dashStartCap and dashEndCap keep their defaults, so a
// dashing test sets them itself.
CLineStyle Style(int cap, int join, double miterLimit = 10.0)
{
    CLineStyle style;
    style.startCap = cap;
    style.endCap = cap;
    style.joinType = join;
    style.miterLimit = miterLimit;
    return style;
}

std::unique_ptr<CVectorPath> Polyline(std::initializer_list<PathPoint> points, bool closed = false)
{
    auto path = std::make_unique<CVectorPath>();
    AddFigure(path.get(), points, closed);
    return path;
}

std::unique_ptr<CVectorPath> Stroke(const CVectorPath& path, double width, const CLineStyle& style,
                                    bool capsOnly = false)
{
    CPathStroker stroker(width, 0, &style);
    stroker.capsOnly = capsOnly ? 1 : 0;
    // BuildOutline hands over a new path or null, and the caller frees it, hence the owning
    // pointer around the raw result.
    return std::unique_ptr<CVectorPath>(stroker.BuildOutline(&path, false));
}

// Every figure closed and wound the same way.
void ExpectWellFormed(const CVectorPath& outline)
{
    for (const Figure& figure : Figures(outline)) {
        ASSERT_FALSE(figure.nodes.empty());
        EXPECT_EQ(figure.nodes.front()->figureStart, 1);
        EXPECT_TRUE(figure.nodes.back()->Has(kNodeClosing));
        EXPECT_GE(Area(figure), 0.0);
    }
}

} // namespace

TEST(DrawingStroker, AStraightSegmentIsOneQuadrilateralAcrossItsWidth)
{
    auto line = Polyline({{10, 10}, {30, 10}});
    auto outline = Stroke(*line, 4, Style(kCapNone, kJoinMiter));
    ASSERT_NE(outline, nullptr);
    const auto figures = Figures(*outline);
    ASSERT_EQ(figures.size(), 1u);
    ASSERT_EQ(figures[0].nodes.size(), 4u);
    for (const PathNode* node : figures[0].nodes) {
        EXPECT_NEAR(std::fabs(node->anchor.y - 10), 2, 1e-9);
        EXPECT_TRUE(std::fabs(node->anchor.x - 10) < 1e-9 || std::fabs(node->anchor.x - 30) < 1e-9);
    }
    ExpectWellFormed(*outline);

    // A cubic with its controls on the anchors is the same straight segment.
    auto cubic = MakePath({{{10, 10}, true, 0, {10, 10}, {10, 10}}, {{30, 10}}});
    auto same = Stroke(*cubic, 4, Style(kCapNone, kJoinMiter));
    EXPECT_EQ(same->GetCount(), 4);
}

TEST(DrawingStroker, JoinsByWidthTurnAndClosure)
{
    struct Case
    {
        const char* name;
        double width;
        bool closed;
        std::vector<PathPoint> points;
        size_t figures;
        size_t joinNodes; // nodes of the last figure (a join) when there is one, else 0
    };
    // Two segments give two bodies plus one join where there is one. The closed square has four
    // bodies and four joins, hence 8. A bevel join has 3 nodes and a miter join 4, the extra one
    // being the tip.
    const Case cases[] = {
        {"thin: bevel", 0.5, false, {{0, 0}, {20, 0}, {20, 20}}, 3, 3},
        {"width 1: none", 1.0, false, {{0, 0}, {20, 0}, {20, 20}}, 2, 0},
        {"reversal: none", 4.0, false, {{0, 0}, {20, 0}, {5, 0}}, 2, 0},
        {"miter", 4.0, false, {{0, 0}, {20, 0}, {20, 20}}, 3, 4},
        {"closed square", 4.0, true, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, 8, 4},
    };
    for (const Case& c : cases) {
        CVectorPath path;
        bool first = true;
        for (const PathPoint& p : c.points) {
            path.AppendPathNode(MakeNode({p, first}));
            first = false;
        }
        if (c.closed)
            path.GetPathNode(path.GetCount() - 1)->flags |= kNodeClosing;
        // Caps on the style: a closed figure still gets none.
        auto outline = Stroke(path, c.width, Style(c.closed ? kCapRound : kCapNone, kJoinMiter));
        ASSERT_NE(outline, nullptr) << c.name;
        const auto figures = Figures(*outline);
        EXPECT_EQ(figures.size(), c.figures) << c.name;
        // Joins follow the bodies in the outline, so the last figure is a join.
        if (c.joinNodes != 0) {
            EXPECT_EQ(figures.back().nodes.size(), c.joinNodes) << c.name;
        }
        ExpectWellFormed(*outline);
    }
}

TEST(DrawingStroker, MiterLimitTable)
{
    struct Case
    {
        double interior; // degrees between the two segments
        double limit;
        bool miter;
    };
    // The ratio is 1 / sin(interior / 2), rounded before it is compared with the limit. For 10
    // degrees it is 11.47, so 10 refuses and 12 accepts; for 150 degrees it is 1.04, within 1.5.
    const Case cases[] = {
        {90, 2, true},  // ratio 1.41 rounds to 1
        {90, 1, false}, // a limit of 1 never mitres
        {30, 3, false}, // ratio 3.86 rounds to 4
        {30, 4, true},  {10, 10, false}, {10, 12, true}, {150, 1.5, true},
    };
    for (const Case& c : cases) {
        // The first segment runs along x, so the turn is also the direction of the second: an
        // interior angle of 90 puts its end at (40, 90).
        const double turn = (180.0 - c.interior) * 3.14159265358979323846 / 180.0;
        auto path =
            Polyline({{0, 50}, {40, 50}, {40 + 40 * std::cos(turn), 50 + 40 * std::sin(turn)}});
        auto outline = Stroke(*path, 6, Style(kCapNone, kJoinMiter, c.limit));
        const auto figures = Figures(*outline);
        ASSERT_EQ(figures.size(), 3u);
        EXPECT_EQ(figures.back().nodes.size(), c.miter ? 4u : 3u)
            << c.interior << " degrees, limit " << c.limit;
        if (c.miter) {
            // The miter point lies halfWidth / sin(theta / 2) from the vertex.
            const double expected = 3.0 / std::sin(c.interior * 3.14159265358979323846 / 360.0);
            // Node 2 of the join is its tip. For 90 degrees it lies 3 / 0.7071, about 4.24, from
            // the vertex.
            EXPECT_NEAR(PointDistance(figures.back().nodes[2]->anchor, {40, 50}), expected, 1e-6);
        }
    }
    // Round joins: an arc about the vertex and the vertex itself.
    auto path = Polyline({{0, 50}, {40, 50}, {40, 90}});
    auto round = Stroke(*path, 6, Style(kCapNone, kJoinRound));
    const auto figures = Figures(*round);
    ASSERT_EQ(figures.size(), 3u);
    // The loop leaves out the last node, which is the vertex itself and lies at distance 0.
    for (size_t i = 0; i + 1 < figures.back().nodes.size(); ++i)
        EXPECT_NEAR(PointDistance(figures.back().nodes[i]->anchor, {40, 50}), 3, 1e-9);
}

TEST(DrawingStroker, CapNodeCountsInBothVariants)
{
    // Nodes per cap, indexed by cap type; the loop below starts at 1, so entry 0 is not read.
    const int counts[] = {0, 3, 6, 3, 5, 3, 7, 7, 3, 3, 9, 7, 7, 7};
    auto line = Polyline({{20, 20}, {60, 20}});
    for (int type = 1; type <= 13; ++type) {
        auto separate = Stroke(*line, 6, Style(type, kJoinMiter), true);
        ASSERT_NE(separate, nullptr) << type;
        const auto caps = Figures(*separate);
        ASSERT_EQ(caps.size(), 2u) << type;
        for (const Figure& cap : caps)
            EXPECT_EQ(cap.nodes.size(), size_t(counts[type])) << "cap type " << type;
        ExpectWellFormed(*separate);

        auto merged = Stroke(*line, 6, Style(type, kJoinMiter));
        const auto figures = Figures(*merged);
        ASSERT_EQ(figures.size(), 1u) << type;
        // One figure holds the 4 corners of the body and a cap at either end: type 2 gives 4 + 2 *
        // 6 = 16.
        EXPECT_EQ(figures[0].nodes.size(), 4u + 2u * counts[type]) << "cap type " << type;
        // Every cap lies beyond its end or across it, never far along the line.
        for (const PathNode* node : figures[0].nodes)
            EXPECT_TRUE(node->anchor.x < 20.5 + 6 || node->anchor.x > 59.5 - 6 ||
                        std::fabs(node->anchor.y - 20) <= 3 + 1e-9)
                << type;
    }
    // The triangle: a point one width beyond the end, a base of two widths.
    CPathStroker stroker(6, 0, nullptr);
    // The cap sits at the first point and faces away from the second, here towards larger x.
    const auto triangle = stroker.CapNodes({60, 20}, {20, 20}, kCapTriangle, false, false);
    ASSERT_EQ(triangle.size(), 3u);
    EXPECT_NEAR(triangle[1].anchor.x, 66, 1e-9);
    EXPECT_NEAR(PointDistance(triangle[0].anchor, triangle[2].anchor), 12, 1e-9);
    // Overrides and reduced caps scale it.
    stroker.overrides[kLineEnd] = {1, 2.0, 1.0};
    stroker.reducedCaps = 1;
    const auto scaled = stroker.CapNodes({60, 20}, {20, 20}, kCapTriangle, false, false);
    // The override doubles the length and the reduced cap takes two thirds of it: 6 * 2 * 2 / 3 =
    // 8, so the tip is at 68.
    EXPECT_NEAR(scaled[1].anchor.x, 60 + 6 * 2.0 * 2 / 3, 1e-9);
}

TEST(DrawingStroker, TheArcScaleShapesRoundCaps)
{
    // A round cap of a 6-pixel line reaches 3 beyond the end; scaled by 2 across x, 6.
    struct Case
    {
        double x, y;
        double reach;
    };
    // A negative scale divides, so -2 halves the reach of 3 to 1.5. A scale of 0 counts as 1. The
    // y scale of 3 leaves the reach alone.
    const Case cases[] = {{1, 1, 3}, {2, 1, 6}, {-2, 1, 1.5}, {0, 1, 3}, {1, 3, 3}};
    for (const Case& c : cases) {
        CPathStroker stroker(6, 0, nullptr);
        stroker.startCap = kCapRound;
        stroker.endCap = kCapRound;
        stroker.SetArcScale(c.x, c.y);
        const auto cap = stroker.CapNodes({60, 20}, {20, 20}, kCapRound, false, false);
        ASSERT_EQ(cap.size(), 3u);
        double farthest = 0;
        for (const PathNode& node : cap)
            farthest = std::max(farthest, node.anchor.x - 60);
        EXPECT_NEAR(farthest, c.reach, 1e-6) << c.x << "," << c.y;
    }
}

TEST(DrawingStroker, DotsOnlyPatternsDrawCapsWithoutBodies)
{
    auto line = Polyline({{10, 10}, {60, 10}});
    CLineStyle style = Style(kCapRound, kJoinMiter);
    style.dashStartCap = kCapRound;
    style.dashEndCap = kCapRound;
    style.dashes = {1, 5};
    CPathStroker stroker(4, 0, &style);
    std::unique_ptr<CVectorPath> outline(stroker.BuildOutline(line.get(), false));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(stroker.dotsOnly, 1);
    const auto figures = Figures(*outline);
    ASSERT_GT(figures.size(), 10u);
    // A round cap has 3 nodes and a body 4, so 3 throughout means that no body was drawn.
    for (const Figure& figure : figures)
        EXPECT_EQ(figure.nodes.size(), 3u);

    // Without a cap the dots keep their bodies.
    CLineStyle bare = style;
    bare.startCap = bare.endCap = bare.dashStartCap = bare.dashEndCap = kCapNone;
    CPathStroker plain(4, 0, &bare);
    std::unique_ptr<CVectorPath> bodies(plain.BuildOutline(line.get(), false));
    for (const Figure& figure : Figures(*bodies))
        EXPECT_EQ(figure.nodes.size(), 4u);

    // A single entry does not dash.
    CLineStyle single = bare;
    single.dashes = {3};
    CPathStroker undashed(4, 0, &single);
    std::unique_ptr<CVectorPath> whole(undashed.BuildOutline(line.get(), false));
    EXPECT_EQ(whole->GetCount(), 4);
}

TEST(DrawingStroker, DashOnlyAnswersANewPath)
{
    auto line = Polyline({{0, 0}, {100, 0}});
    CLineStyle style;
    CPathStroker undashed(2, 0, &style);
    std::unique_ptr<CVectorPath> copy(undashed.BuildOutline(line.get(), true));
    ASSERT_NE(copy, nullptr);
    // Without dashes the answer is still a copy; were it the source itself, both owners would free
    // the same path.
    EXPECT_NE(copy.get(), line.get());
    EXPECT_EQ(Anchors(*copy), Anchors(*line));
    style.dashes = {10, 10};
    CPathStroker dashed(2, 0, &style);
    std::unique_ptr<CVectorPath> runs(dashed.BuildOutline(line.get(), true));
    EXPECT_EQ(runs->FigureCount(), 5);
}

TEST(DrawingStroker, CurvesBecomeBandsWithinAPixel)
{
    auto curve =
        MakePath({{{10, 90}, true, 0, {10, 90}, {10, 10}}, {{90, 90}, false, 0, {90, 10}}});
    auto outline = Stroke(*curve, 8, Style(kCapNone, kJoinMiter));
    const auto figures = Figures(*outline);
    ASSERT_EQ(figures.size(), 1u);
    // One figure carries both edges of the band, so more than 8 points on each side give more than
    // 16 nodes.
    EXPECT_GT(figures[0].nodes.size(), 16u);
    ExpectWellFormed(*outline);
    const std::vector<PathPoint> flat =
        FlattenSegment(*curve->GetPathNode(0), *curve->GetPathNode(1));
    ASSERT_GT(flat.size(), 8u);
    // Every chord's middle stays within a pixel of the curve.
    for (size_t i = 0; i + 1 < flat.size(); ++i) {
        const PathPoint mid = {(flat[i].x + flat[i + 1].x) / 2, (flat[i].y + flat[i + 1].y) / 2};
        double best = 1e9;
        for (int k = 0; k <= 4000; ++k) {
            const double t = k / 4000.0, u = 1 - t;
            const double x =
                u * u * u * 10 + 3 * t * u * u * 10 + 3 * t * t * u * 90 + t * t * t * 90;
            const double y =
                u * u * u * 90 + 3 * t * u * u * 10 + 3 * t * t * u * 10 + t * t * t * 90;
            best = std::min(best, std::hypot(mid.x - x, mid.y - y));
        }
        EXPECT_LT(best, 1.0) << i;
    }
}

TEST(DrawingStroker, RefusesUnboundedInput)
{
    CPathStroker stroker(2, 0, nullptr);
    EXPECT_EQ(stroker.BuildOutline(nullptr, false), nullptr);
    CVectorPath empty;
    EXPECT_EQ(stroker.BuildOutline(&empty, false), nullptr);
    // A coordinate that is not finite or too large refuses the whole path with null instead of an
    // outline.
    for (double bad : {double(NAN), double(INFINITY), 3.4e7}) {
        auto path = Polyline({{0, 0}, {bad, 5}});
        EXPECT_EQ(stroker.BuildOutline(path.get(), false), nullptr) << bad;
    }
    // Parallel segments have no crossing; the answer then has an x of 0.
    EXPECT_EQ(CPathStroker::IntersectSegments({0, 0}, {10, 0}, {0, 5}, {10, 5}).x, 0);
    const PathPoint crossing = CPathStroker::IntersectSegments({0, 0}, {10, 10}, {0, 10}, {10, 0});
    EXPECT_EQ(crossing.x, 5);
    EXPECT_EQ(crossing.y, 5);
    // Equal points have no direction and give a fixed 45 degrees. Otherwise the angle runs from
    // the first point to the second and is kept positive: straight towards smaller y is 270, not
    // -90.
    EXPECT_DOUBLE_EQ(stroker.DirectionOf({0, 0}, {0, 0}), 45.0);
    EXPECT_NEAR(stroker.DirectionOf({0, 0}, {0, -5}), 270.0, 1e-6);
}

TEST(DrawingStroker, FilledOutlineCoversTheStroke)
{
    // A closed square ring of width 4: inside the band full, the hole and the outside empty.
    auto square = Polyline({{10, 10}, {50, 10}, {50, 50}, {10, 50}}, true);
    auto outline = Stroke(*square, 4, Style(kCapNone, kJoinMiter));
    CCoverage coverage;
    // 0 is success. The band reaches 2 to each side of the square's line, from 8 to 12 at the
    // corner, so (9, 9) is filled by the miter join, while (5, 5) and (30, 4) lie outside.
    ASSERT_EQ(RenderPathCoverage(*outline, 64, 64, 0, 0, &coverage), 0);
    EXPECT_EQ(coverage.At(30, 10), 255);
    EXPECT_EQ(coverage.At(10, 10), 255); // the miter corner
    EXPECT_EQ(coverage.At(9, 9), 255);
    EXPECT_EQ(coverage.At(30, 30), 0);
    EXPECT_EQ(coverage.At(30, 4), 0);
    EXPECT_EQ(coverage.At(5, 5), 0);
    CCoverage none;
    // A width of 0 is refused with code 101.
    EXPECT_EQ(RenderPathCoverage(*outline, 0, 64, 0, 0, &none), 101);
}
