/*
 * Pins down the behaviour of CVectorPath, the free point and arc functions beside it, and
 * CRectRegion. The path tests build small node lists, run an operation and compare anchors, figure
 * starts or full node snapshots with values worked out by hand. Steps within a test build on each
 * other, since later expectations use the path as the earlier calls left it. Much of the checking
 * concerns who holds a node after an insert, move, copy or refusal, because paths keep raw node
 * pointers.
 */
#include "path_fixture.h"

#include <drawing/vector_path.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace drawing_test;

namespace {

// Two figures with handles of their own, the second closed.
std::unique_ptr<CVectorPath> TwoFigures()
{
    // Each row gives anchor, figure start, flags, in handle and out handle. Most nodes have two
    // different handles, so a reversal that forgot to swap them would show up.
    return MakePath({
        {{0, 0}, true, 0, {0, 0}, {3, 1}},
        {{10, 0}, false, kNodeSmooth, {7, 1}, {12, 2}},
        {{10, 10}, false, 0, {11, 8}, {10, 10}},
        {{20, 20}, true, 0, {20, 20}, {22, 20}},
        {{30, 20}, false, 0, {28, 21}, {30, 22}},
        {{30, 30}, false, kNodeClosing, {31, 29}, {29, 31}},
    });
}

// A snapshot of one node by value. It leaves figureStart out, so tests that care about figure
// boundaries must check FigureStarts as well.
struct NodeState
{
    PathPoint anchor, in, out;
    uint32_t flags;
    // The comparison is exact, with no tolerance. That works here because reversing only moves and
    // swaps coordinates, and the scaling test uses halves, which doubles hold exactly.
    bool operator==(const NodeState&) const = default;
};

// Copies values rather than pointers, so a snapshot taken before an operation stays unchanged when
// the nodes are altered. It dereferences each entry, so the path must not hold nulled slots.
std::vector<NodeState> States(const CVectorPath& path)
{
    std::vector<NodeState> states;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        const PathNode* n = path.GetPathNode(i);
        states.push_back({n->anchor, n->inHandle, n->outHandle, n->flags});
    }
    return states;
}

} // namespace

// Reversal runs over the whole array, not figure by figure, so the last node comes first and each
// node's handles trade places. Two reversals restore the order and handles but not the second
// figure's start.
TEST(DrawingPath, ReversingTwiceRestoresOrderAndHandlesWithOneFigureStart)
{
    auto path = TwoFigures();
    const auto before = States(*path);
    path->ReversePath();
    EXPECT_EQ(path->GetPathNode(0)->anchor, (PathPoint{30, 30}));
    // (29, 31) was this node's out handle; travelling the other way, it becomes the in handle.
    EXPECT_EQ(path->GetPathNode(0)->inHandle, (PathPoint{29, 31}));
    path->ReversePath();
    // This holds although the two figures have merged, because the snapshot does not include
    // figureStart. The next check shows the merge.
    EXPECT_EQ(States(*path), before);
    EXPECT_EQ(FigureStarts(*path), (std::vector<int>{1, 0, 0, 0, 0, 0}));
}

// Unlike ReversePath, this reverses entries 3 to 5 in place and keeps the start mark at index 3,
// so doing it twice gives back the figures too.
TEST(DrawingPath, ReverseFigureMovesTheClosingFlagAndLeavesOtherFiguresAlone)
{
    auto path = TwoFigures();
    const auto before = States(*path);
    // Index 4 is the middle of the second figure: any of its nodes can name the figure, not just
    // its start.
    path->ReverseFigure(path->GetPathNode(4));
    EXPECT_EQ(Anchors(*path),
              (std::vector<PathPoint>{{0, 0}, {10, 0}, {10, 10}, {30, 30}, {30, 20}, {20, 20}}));
    EXPECT_EQ(FigureStarts(*path), (std::vector<int>{1, 0, 0, 1, 0, 0}));
    // The closing flag belongs to the last position of a figure, not to a particular node. It
    // leaves (30, 30), now first, and goes to (20, 20), now last.
    EXPECT_FALSE(path->GetPathNode(3)->Has(kNodeClosing));
    EXPECT_TRUE(path->GetPathNode(5)->Has(kNodeClosing));
    EXPECT_EQ(path->GetPathNode(3)->outHandle, (PathPoint{31, 29}));
    EXPECT_EQ(path->GetPathNode(3)->inHandle, (PathPoint{29, 31}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(States(*path)[i], before[i]) << i;
    EXPECT_TRUE(path->IsFigureClosed(3));
    // Back again.
    path->ReverseFigure(path->GetPathNode(3));
    EXPECT_EQ(States(*path), before);
    EXPECT_EQ(FigureStarts(*path), (std::vector<int>{1, 0, 0, 1, 0, 0}));
}

// Figures are contiguous runs: one begins at a node marked as a start and ends before the next
// start or at the end of the array. Lookups accept an index inside the run, so 1 gives the end 2
// and 5 gives the start 3.
TEST(DrawingPath, FiguresAreFoundByTheirStartsAndClosingFlags)
{
    auto path = TwoFigures();
    EXPECT_EQ(path->FigureCount(), 2);
    EXPECT_EQ(path->FigureStartOf(2), 0);
    EXPECT_EQ(path->FigureEndOf(1), 2);
    EXPECT_EQ(path->FigureStartOf(5), 3);
    EXPECT_EQ(path->FigureEndOf(3), 5);
    EXPECT_FALSE(path->IsFigureClosed(1));
    EXPECT_TRUE(path->IsFigureClosed(path->GetPathNode(4)));
    // Figure numbers count from 1 here, while node indexes count from 0. Number 2 is the last
    // figure, so 3 yields null.
    EXPECT_EQ(path->FigureStartNode(2), path->GetPathNode(3));
    EXPECT_EQ(path->FigureStartNode(3), nullptr);

    // The copy shares the nodes and never deletes them.
    const CPathNodeView figure = path->CopyFigure(path->GetPathNode(4));
    // Stops the test on a wrong size, so that figure[0] below is not read from an empty view.
    ASSERT_EQ(figure.size(), 3u);
    EXPECT_EQ(figure[0], path->GetPathNode(3));

    int32_t start = -1;
    // Extraction takes the nodes out of the path and hands the caller a new path to own. The true
    // argument reverses the figure, and start receives the index it occupied before removal.
    std::unique_ptr<CVectorPath> extracted(path->ExtractFigure(path->GetPathNode(1), true, &start));
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(Anchors(*extracted), (std::vector<PathPoint>{{10, 10}, {10, 0}, {0, 0}}));
    // The second figure has moved down to fill the gap, so its old index 3 is now 0.
    EXPECT_EQ(path->GetCount(), 3);
    EXPECT_EQ(path->GetPathNode(0)->anchor, (PathPoint{20, 20}));
}

// Compaction squeezes out null entries and must keep the current index meaningful. For example,
// with entries 0, 2 and 3 kept and current 2, the node moves to index 1 and current follows.
TEST(DrawingPath, CompactionCarriesTheCurrentIndex)
{
    struct Case
    {
        std::vector<bool> kept;
        int32_t current;
        int32_t expected;
    };
    const Case cases[] = {
        {{true, false, true, true}, 2, 1},  // on a kept entry: follows it
        {{true, false, false, true}, 1, 1}, // on a gap: the next kept entry's index
        {{true, true, false, false}, 3, 1}, // on a trailing gap: count - 1
        {{true, true, true}, 7, 2},         // past the end
        {{false, false}, 0, -1},            // emptied
        {{true, false, true}, -1, -1},      // none stays none
    };
    for (const Case& c : cases) {
        CVectorPath path;
        for (size_t i = 0; i < c.kept.size(); ++i)
            path.AppendPathNode(new PathNode(PathPoint{double(i), 0}));
        // Null the dropped entries by hand, then compact.
        std::vector<PathNode*> dropped;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            if (!c.kept[i]) {
                // The pointer has to be saved before the clear, which nulls the slot without
                // deleting the node. The test then owns the dropped node and deletes it at the end
                // of the case.
                dropped.push_back(path.GetPathNode(int32_t(i)));
                ASSERT_EQ(path.ClearPathNodeRange(int32_t(i), 1), VE_SUCCESS);
            }
        }
        // Set after the slots are nulled, so that current can point at a gap when compaction
        // starts.
        path.SetCurrent(c.current);
        path.CompactNodeArray();
        EXPECT_EQ(path.GetCurrent(), c.expected) << "current " << c.current;
        int32_t keptCount = 0;
        for (bool k : c.kept)
            keptCount += k ? 1 : 0;
        EXPECT_EQ(path.GetCount(), keptCount);
        for (PathNode* node : dropped)
            delete node;
    }
    CVectorPath empty;
    empty.CompactNodeArray();
    EXPECT_EQ(empty.GetCurrent(), -1);
}

// Bad ranges are refused with an error code and leave the path as it was, which the final anchor
// list confirms. The arguments are a first index and a count: 5 and 2 would reach past the six
// nodes, while 1 and 2 remove indexes 1 and 2.
TEST(DrawingPath, RangeOperationsCheckTheirIndexes)
{
    auto path = TwoFigures();
    EXPECT_EQ(path->DeleteNodeRange(5, 2), VE_INVALID_PARAMETER);
    EXPECT_EQ(path->ClearPathNodeRange(-1, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(path->InsertPathNode(7, new PathNode), VE_INVALID_PARAMETER);
    // Index 6 equals the count, one past the last node, and gives null rather than an error.
    EXPECT_EQ(path->GetPathNode(6), nullptr);
    EXPECT_EQ(path->DeleteNodeRange(1, 2), VE_SUCCESS);
    EXPECT_EQ(Anchors(*path), (std::vector<PathPoint>{{0, 0}, {20, 20}, {30, 20}, {30, 30}}));
}

TEST(DrawingPath, ArraysGrowByTheRuleAndRefuseBeyondTheLimit)
{
    // Append: 32 more entries when full, up to the limit.
    CVectorPath path;
    EXPECT_EQ(path.GetCapacity(), 32);
    EXPECT_EQ(path.GetLimit(), 0x7FFFFFFF);
    EXPECT_EQ(path.GetCurrent(), -1);
    // The first 32 nodes fill the initial capacity; the 33rd forces one growth step to 64.
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ(path.AppendPathNode(new PathNode), VE_SUCCESS);
    EXPECT_EQ(path.GetCapacity(), 64);

    // Moving 40 nodes in: 64 + 32 x ((64 - 33 + 40) / 32 + 1) = 160.
    CVectorPath source;
    for (int i = 0; i < 40; ++i)
        source.AppendPathNode(new PathNode);
    // AppendNodeArray moves the pointers and empties the source, so no node ends up held by two
    // paths.
    ASSERT_EQ(path.AppendNodeArray(&source), VE_SUCCESS);
    EXPECT_EQ(path.GetCount(), 73);
    EXPECT_EQ(path.GetCapacity(), 160);
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(source.GetCurrent(), -1);

    // A small limit: nothing moves, 102.
    CVectorPath small;
    small.SetLimit(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(small.AppendPathNode(new PathNode), VE_SUCCESS);
    // A refused append or insert leaves the node with the caller. That is why the same node can be
    // offered twice and must then be deleted here.
    PathNode* extra = new PathNode;
    EXPECT_EQ(small.AppendPathNode(extra), VE_OUT_OF_MEMORY);
    EXPECT_EQ(small.InsertPathNode(0, extra), VE_OUT_OF_MEMORY);
    delete extra;
    CVectorPath two;
    two.AppendPathNode(new PathNode);
    // Three nodes plus one exceeds the limit of 3. The move is all or nothing, so the source still
    // has its node.
    EXPECT_EQ(small.AppendNodeArray(&two), VE_OUT_OF_MEMORY);
    EXPECT_EQ(two.GetCount(), 1);
    EXPECT_EQ(small.InsertNodeArray(1, two), VE_OUT_OF_MEMORY);
    EXPECT_EQ(small.GetCount(), 3);
    // Copying a path onto itself would double it to six nodes, so the limit refuses it before the
    // count changes.
    EXPECT_EQ(small.CopyNodesTo(&small), VE_OUT_OF_MEMORY);
    EXPECT_EQ(small.GetCount(), 3);
}

// Inserting before the current node shifts the index by the number of nodes inserted: 2 + 2 = 4,
// still the node at (2, 0).
TEST(DrawingPath, InsertNodeArrayOpensTheArrayAndMovesTheCurrentIndex)
{
    CVectorPath path;
    AddFigure(&path, {{0, 0}, {1, 0}, {2, 0}}, false);
    path.SetCurrent(2);
    CVectorPath source;
    AddFigure(&source, {{9, 9}, {8, 8}}, false);
    ASSERT_EQ(path.InsertNodeArray(1, source), VE_SUCCESS);
    EXPECT_EQ(Anchors(path), (std::vector<PathPoint>{{0, 0}, {9, 9}, {8, 8}, {1, 0}, {2, 0}}));
    EXPECT_EQ(path.GetCurrent(), 4);
    // InsertNodeArray, unlike AppendNodeArray, leaves the pointers in the source too. They must be
    // detached before the source is destroyed, or both paths would delete the same nodes.
    source.DetachAllNodes();

    CVectorPath copy;
    ASSERT_EQ(path.CopyNodesTo(&copy), VE_SUCCESS);
    EXPECT_EQ(Anchors(copy), Anchors(path));
    // CopyNodesTo creates new nodes, so the copy can be changed or destroyed independently; the
    // figure start mark is carried over.
    EXPECT_NE(copy.GetPathNode(0), path.GetPathNode(0));
    EXPECT_EQ(copy.GetPathNode(0)->figureStart, 1);
}

TEST(DrawingPath, BoundsFollowTheCurvedClosingSegment)
{
    // A triangle whose closing segment from (20, 0) back to (0, 0) bulges up to y = -15.
    auto path = MakePath({
        {{0, 0}, true, 0, {0, -20}, {0, 0}},
        {{10, 10}},
        {{20, 0}, false, kNodeClosing, {20, 0}, {20, -20}},
    });
    // Starts with values outside the expected result, so an edge that was not written is noticed.
    RECT rect = {-99, -99, -99, -99};
    path->GetPathBounds(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 20);
    EXPECT_EQ(rect.bottom, 10);
    // At the middle of the closing curve, y = (0 + 3 * -20 + 3 * -20 + 0) / 8 = -15. The control
    // points reach -20, so bounds taken from the handles would fail; the tolerance of 1 allows for
    // approximation and rounding.
    EXPECT_NEAR(rect.top, -15, 1);

    CVectorPath empty;
    // An empty path leaves the rectangle untouched, so the previous bottom of 10 is still there.
    empty.GetPathBounds(&rect);
    EXPECT_EQ(rect.bottom, 10);
}

// Screen y grows downwards, so a positive shoelace sum means clockwise. The first square gives 0 +
// 100 + 100 + 0 = 200. Two points enclose no area and count as not clockwise, yet an empty path
// counts as clockwise.
TEST(DrawingPath, ClockwiseOnScreen)
{
    struct Case
    {
        std::vector<PathPoint> points;
        bool clockwise;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, false},
        {{{0, 0}, {10, 5}}, false},
        {{{5, 0}, {10, 10}, {0, 10}}, true},
    };
    for (const Case& c : cases) {
        CVectorPath path;
        bool first = true;
        for (const PathPoint& p : c.points) {
            path.AppendPathNode(MakeNode({p, first}));
            first = false;
        }
        EXPECT_EQ(path.IsFigureClockwise(), c.clockwise) << c.points.size();
    }
    CVectorPath empty;
    EXPECT_TRUE(empty.IsFigureClockwise());
}

// A factor of -2 means divide by 2, so it must match 0.5 exactly: x goes from 8 to 4 and y from 4
// to 2 on both paths.
TEST(DrawingPath, ScalingDividesForNegativeFactorsAndIgnoresZero)
{
    auto path = MakePath({{{8, 4}, true, 0, {6, 2}, {10, 12}}});
    auto halved = MakePath({{{8, 4}, true, 0, {6, 2}, {10, 12}}});
    path->ScaleNodes(-2, 0.5);
    halved->ScaleNodes(0.5, -2);
    EXPECT_EQ(States(*path), States(*halved));
    EXPECT_EQ(path->GetPathNode(0)->outHandle, (PathPoint{5, 6}));
    // Zero is ignored per axis: x stays 4 while y is still tripled from 2 to 6.
    path->ScaleNodes(0, 3);
    EXPECT_EQ(path->GetPathNode(0)->anchor, (PathPoint{4, 6}));
    for (const PathPoint& p : {path->GetPathNode(0)->anchor, path->GetPathNode(0)->inHandle})
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    // Selected nodes widen about their mean x; y stays.
    auto glyph =
        MakePath({{{0, 0}, true, kNodeSelected}, {{10, 5}, false, kNodeSelected}, {{50, 50}}});
    // The mean x of the selected nodes is 5, so 0 becomes 5 - 5 * 2 = -5 and 10 becomes 15. The
    // unselected node neither moves nor counts towards the mean.
    glyph->ScaleSelectedNodes(2.0);
    EXPECT_EQ(Anchors(*glyph), (std::vector<PathPoint>{{-5, 0}, {15, 5}, {50, 50}}));
    glyph->ScaleSelectedNodes(0.0);
    EXPECT_EQ(glyph->GetPathNode(0)->anchor, (PathPoint{-5, 0}));
}

TEST(DrawingPath, PointFunctions)
{
    const PathPoint p = {3, 4};
    // Two equal points give no direction, so the start point comes back instead of a division by
    // zero length.
    EXPECT_EQ(PointAlong(p, p, 5), p);
    // The distance is measured from the first point and may pass the second: (3, 4) is 5 away, so
    // 10 gives (6, 8).
    const PathPoint q = PointAlong({0, 0}, p, 10);
    EXPECT_DOUBLE_EQ(q.x, 6);
    EXPECT_DOUBLE_EQ(q.y, 8);
    // Halves round away from zero, values beyond the int range are clamped to its ends, and NaN
    // becomes 0.
    EXPECT_EQ(RoundCoord(2.5), 3);
    EXPECT_EQ(RoundCoord(-2.5), -3);
    EXPECT_EQ(RoundCoordY(-0.4), 0);
    EXPECT_EQ(RoundCoord(1e300), INT_MAX);
    EXPECT_EQ(RoundCoordY(-1e300), INT_MIN);
    EXPECT_EQ(RoundCoord(std::nan("")), 0);
    EXPECT_TRUE(IsWithinDistance({0, 0}, {3, 3.99}, 5));
    // The limit itself is excluded: (3, 4) lies exactly 5 away.
    EXPECT_FALSE(IsWithinDistance({0, 0}, {3, 4}, 5));
    // Rotation comes before scaling: (1, 0) turns to (0, 1) and y is then multiplied by 3. The
    // other order would give (0, 2).
    const PathPoint turned = TransformPoint({1, 0}, 90, 2, 3);
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 3, 1e-12);
}

TEST(DrawingPath, ArcsLieOnTheCircleOrEllipse)
{
    struct Case
    {
        double start, end;
        int nodes;
        double sx, sy;
    };
    // An arc is split into parts of at most 90 degrees, with one more node than parts: 135 degrees
    // needs two parts and three nodes. Angles run upwards and wrap, so 350 to 10 is a 20 degree
    // arc, and 180 to -180 is a full turn.
    const Case cases[] = {
        {180, -180, 5, 1, 1}, {-180, 180, 5, 1, 1}, {0, 90, 2, 1, 1},     {0, 135, 3, 1, 1},
        {350, 10, 2, 1, 1},   {-90, 0, 2, 1, 1},    {180, -180, 5, 2, 1}, {30, 300, 4, 1, 0.5},
    };
    const PathPoint centre = {50, 40};
    const double radius = 20;
    for (const Case& c : cases) {
        CVectorPath arc;
        EXPECT_EQ(AppendArc(centre, radius, c.start, c.end, &arc, c.sx, c.sy), c.nodes);
        ASSERT_EQ(arc.GetCount(), c.nodes) << c.start << " " << c.end;
        // Distance from the centre after undoing radius and scale, so 1 means on the curve for
        // circles and ellipses alike.
        auto ellipse = [&](const PathPoint& p) {
            const double u = (p.x - centre.x) / (radius * c.sx);
            const double v = (p.y - centre.y) / (radius * c.sy);
            return std::sqrt(u * u + v * v);
        };
        for (int i = 0; i < arc.GetCount(); ++i)
            EXPECT_NEAR(ellipse(arc.GetPathNode(i)->anchor), 1.0, 1e-9);
        // The middle of every part stays on the curve within the usual arc error.
        for (int i = 0; i + 1 < arc.GetCount(); ++i) {
            const PathNode* a = arc.GetPathNode(i);
            const PathNode* b = arc.GetPathNode(i + 1);
            // The point of a cubic Bezier at parameter one half, where the weights are 1, 3, 3 and
            // 1 over 8.
            const PathPoint mid = {
                (a->anchor.x + 3 * a->outHandle.x + 3 * b->inHandle.x + b->anchor.x) / 8,
                (a->anchor.y + 3 * a->outHandle.y + 3 * b->inHandle.y + b->anchor.y) / 8};
            EXPECT_NEAR(ellipse(mid), 1.0, 3e-4);
        }
    }
    // The full circle starts at 180 degrees and runs through 270, 0 and 90 back.
    CVectorPath circle;
    AppendArc(centre, radius, 180, -180, &circle);
    EXPECT_NEAR(circle.GetPathNode(0)->anchor.x, 30, 1e-9);
    // Node 1 lies at 270 degrees, where y = 40 - 20 = 20, the top of the circle on screen.
    EXPECT_NEAR(circle.GetPathNode(1)->anchor.y, 20, 1e-9);
    EXPECT_NEAR(circle.GetPathNode(4)->anchor.x, 30, 1e-9);
    // Without a target path nothing is built and the node count is 0.
    EXPECT_EQ(AppendArc(centre, radius, 0, 90, nullptr), 0);
}

TEST(DrawingPath, RectRegionMapsClampsAndOffsetsTheGrid)
{
    CRectRegion region;
    // The corners arrive in reverse order and are sorted, giving left 10 and bottom 40.
    region.SetRegion(30, 40, 10, 20, 2);
    EXPECT_EQ(region.m_region.left, 10);
    EXPECT_EQ(region.m_region.bottom, 40);
    EXPECT_EQ(region.m_origin.x, 10);
    POINT point = {15, 25};
    // Mapping subtracts the region's origin: (15, 25) less (10, 20) is (5, 5).
    EXPECT_TRUE(region.MapPoint(&point));
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 5);
    // Rectangles are taken relative to the origin as well. The region is 20 wide and high, so 0 to
    // 15 passes unchanged, while 25 to 30 lies outside.
    RECT rect = {0, 0, 15, 15};
    EXPECT_TRUE(region.IntersectRegion(&rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 15);
    rect = {25, 25, 30, 30};
    EXPECT_FALSE(region.IntersectRegion(&rect));

    struct Case
    {
        int step, x, y;
        LONG ox, oy;
    };
    CRectRegion grid;
    // The region spans zero, so the cases can be clamped to a negative edge at -20 or a positive
    // one at 100.
    grid.SetRegion(-20, -20, 100, 100, 0);
    const Case cases[] = {
        {1, -50, -50, 0, 0}, // steps below 2: nothing
        {8, -50, 10, 6, 0},  // x clamped to -20: (-20 - -50) % 8
        {8, 10, -33, 0, 5},  // y clamped to -20: 13 % 8
        {8, -5, -5, 0, 0},   // inside, not clamped
        {8, 150, 150, 0, 0}, // clamped to a positive coordinate
    };
    for (const Case& c : cases) {
        const POINT offset = grid.GridOffset(c.step, c.x, c.y);
        EXPECT_EQ(offset.x, c.ox) << c.step << " " << c.x;
        EXPECT_EQ(offset.y, c.oy) << c.step << " " << c.y;
    }
}
