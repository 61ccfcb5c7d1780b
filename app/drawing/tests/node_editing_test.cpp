/*
 * Builds small paths, edits them through CVectorPath and reads back node order, flags, handle
 * positions and answers. All figures of a path share one array: figureStart marks where a figure
 * begins and kNodeClosing sits on the last node of a closed one, so adding and deleting nodes has
 * to carry these marks along. A handle lying on its anchor counts as no handle. Selection is a
 * flag on the nodes, and it decides where a new node goes, whether handles can be hit and which
 * nodes a command changes.
 */
#include "path_fixture.h"

#include <drawing/vector_path.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace drawing_test;

namespace {

// Compared for equality, so a node just added carries exactly these flags and not kNodeSecondMark.
constexpr uint32_t kAdded = kNodeSmooth | kNodeSymmetric | kNodeSelected | kNodeNew;

// Open figure 0..2, closed figure 3..5.
std::unique_ptr<CVectorPath> OpenAndClosed()
{
    auto path = std::make_unique<CVectorPath>();
    AddFigure(path.get(), {{0, 0}, {10, 0}, {20, 0}}, false);
    AddFigure(path.get(), {{0, 50}, {10, 50}, {10, 60}}, true);
    return path;
}

// Zero when the three points lie on one line, with a and b on the same side of o or on opposite
// sides. It cannot tell those apart, so a test that cares about the side needs a check of its own.
double Cross(const PathPoint& a, const PathPoint& o, const PathPoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

} // namespace

TEST(DrawingNodeEditing, AddNodeAtSelectionPlacesByTheSelection)
{
    struct Case
    {
        const char* name;
        std::vector<int> selected;
        int answer;
        int index; // where the new node lands
        bool startsFigure;
        // The index counts after the insertion: the second figure's start moves from 3 to 4 when a
        // node goes in at 3.
        int oldStartKeeps; // index of a node whose figureStart is checked afterwards, -1 none
        int oldStartValue;
    };
    // Only a single selected end of an open figure is extended. Before its first node the new one
    // takes over the start mark and the answer is 1; after its last node it joins as an ordinary
    // node. Every other selection here appends it at 6 as a figure of its own.
    const Case cases[] = {
        {"nothing selected", {}, 2, 6, true, -1, 0},
        {"two selected", {1, 4}, 2, 6, true, -1, 0},
        {"first of open figure", {0}, 1, 0, true, 1, 0},
        {"last of open figure", {2}, 2, 3, false, 4, 1},
        {"last of closed figure", {5}, 2, 6, true, -1, 0},
        {"inner node", {1}, 2, 6, true, -1, 0},
        {"first of closed figure", {3}, 2, 6, true, 3, 1},
    };
    for (const Case& c : cases) {
        auto path = OpenAndClosed();
        // Both marks are set so that the last loop can show that both are cleared from the old
        // nodes.
        for (int i : c.selected)
            path->GetPathNode(i)->flags |= kNodeSelected | kNodeSecondMark;
        // A successful add hands the node to the path, so it is not deleted here; the refused one
        // in the next test is.
        PathNode* node = new PathNode(PathPoint{99, 99});
        EXPECT_EQ(path->AddNodeAtSelection(node), c.answer) << c.name;
        ASSERT_EQ(path->GetCount(), 7) << c.name;
        EXPECT_EQ(path->IndexOf(node), c.index) << c.name;
        EXPECT_EQ(node->figureStart != 0, c.startsFigure) << c.name;
        EXPECT_EQ(node->flags, kAdded) << c.name;
        if (c.oldStartKeeps >= 0) {
            EXPECT_EQ(path->GetPathNode(c.oldStartKeeps)->figureStart, c.oldStartValue) << c.name;
        }
        for (int i = 0; i < 7; ++i) {
            if (path->GetPathNode(i) != node) {
                EXPECT_FALSE(path->GetPathNode(i)->flags & (kNodeSelected | kNodeSecondMark))
                    << c.name;
            }
        }
    }
}

TEST(DrawingNodeEditing, AddNodeAtSelectionRefusesWhenTheArrayIsFull)
{
    auto path = OpenAndClosed();
    // Equal to the present count, so there is no room for even one more node.
    path->SetLimit(6);
    path->GetPathNode(2)->flags |= kNodeSelected;
    PathNode* node = new PathNode(PathPoint{99, 99});
    EXPECT_EQ(path->AddNodeAtSelection(node), VE_OUT_OF_MEMORY);
    EXPECT_EQ(path->GetCount(), 6);
    // A refusal changes nothing: the old selection survives and the new node gets no flags.
    EXPECT_TRUE(path->GetPathNode(2)->Has(kNodeSelected));
    EXPECT_EQ(node->flags, 0u);
    delete node;
}

TEST(DrawingNodeEditing, DeletingKeepsFigureStartsAndClosingFlags)
{
    // The closing node of a straight closed figure hands 0x80 back.
    auto path = OpenAndClosed();
    // Node 5 closes the second figure. With it gone, node 4 is the last of that figure and has to
    // close it.
    path->DeletePathNode(path->GetPathNode(5));
    ASSERT_EQ(path->GetCount(), 5);
    EXPECT_TRUE(path->GetPathNode(4)->Has(kNodeClosing));

    // A figure start hands its mark on.
    path->DeletePathNode(path->GetPathNode(3));
    // Old node 4 has moved to index 3 and now starts the second figure, as its only node.
    EXPECT_EQ(FigureStarts(*path), (std::vector<int>{1, 0, 0, 1}));
    path->DeletePathNode(path->GetPathNode(0));
    EXPECT_EQ(FigureStarts(*path), (std::vector<int>{1, 0, 1}));

    // A curved closing node takes the closing flag with it.
    auto curved = std::make_unique<CVectorPath>();
    AddFigure(curved.get(), {{0, 0}, {10, 0}, {10, 10}}, true);
    AddFigure(curved.get(), {{50, 50}}, false);
    // Moves the in-handle off the anchor at (10, 10), which makes the closing node curved. Without
    // this line the flag would pass to node 1, as in the straight case above.
    curved->GetPathNode(2)->inHandle = {12, 5};
    curved->DeletePathNode(curved->GetPathNode(2));
    EXPECT_FALSE(curved->GetPathNode(1)->Has(kNodeClosing));

    CVectorPath single;
    AddFigure(&single, {{1, 1}}, false);
    // The current index points at the node about to go, and has to become -1 instead of naming a
    // slot in an empty array.
    single.SetCurrent(0);
    single.DeletePathNode(single.GetPathNode(0));
    EXPECT_EQ(single.GetCount(), 0);
    EXPECT_EQ(single.GetCurrent(), -1);
}

TEST(DrawingNodeEditing, HitTestPrefersAnchorsAndTestsHandlesOfTheOnlySelectedNode)
{
    auto path = OpenAndClosed();
    path->GetPathNode(1)->inHandle = {10, 20};
    path->GetPathNode(1)->outHandle = {19, 1};
    struct Case
    {
        double x, y;
        int code;
    };
    const Case unselected[] = {{0, 1},  {1, 0},   {10, 0},  {20, 3},
                               {0, 50}, {10, 57}, {10, 20}, {40, 40}};
    // The first node answers 8 in both figures, the last 32 in the open one and 16 in the closed
    // one, an inner anchor 0 and a miss 64. (20, 3) and (10, 57) still hit from three units away.
    // (10, 20) lies right on a handle, but its node is not selected.
    const int unselectedCodes[] = {8, 8, 0, 32, 8, 16, 64, 64};
    for (size_t i = 0; i < std::size(unselected); ++i)
        EXPECT_EQ(path->HitTestPath(unselected[i].x, unselected[i].y), unselectedCodes[i]) << i;
    path->GetPathNode(1)->flags |= kNodeSelected;
    EXPECT_EQ(path->HitTestPath(10, 19), kHitInHandle);
    // Handles are tested with their own node, before the later nodes' anchors.
    EXPECT_EQ(path->HitTestPath(19, 1), kHitOutHandle);
    // A handle within reach of its own anchor loses to it.
    path->GetPathNode(1)->inHandle = {11, 0};
    // The point is exactly on the handle and one unit from the anchor at (10, 0), yet the anchor
    // wins: nearness does not decide, the order of the tests does.
    EXPECT_EQ(path->HitTestPath(11, 0), kHitInnerAnchor);
    path->GetPathNode(1)->outHandle = {15, 10};
    EXPECT_EQ(path->HitTestPath(15, 11), kHitOutHandle);
    path->GetPathNode(4)->flags |= kNodeSelected;
    EXPECT_EQ(path->HitTestPath(10, 19), kHitNothing);
}

TEST(DrawingNodeEditing, SymmetricNodesGetTheMeanLengthOnOneLine)
{
    // The handles are 2 and 6 long and at a right angle, so the mean is 4 and both have to turn to
    // share a line.
    auto path = MakePath({{{-10, 0}, true}, {{0, 0}, false, 0, {-2, 0}, {0, 6}}, {{10, 0}}});
    PathNode* node = path->GetPathNode(1);
    path->MakeNodeSymmetric(node);
    EXPECT_NEAR(PointDistance(node->anchor, node->inHandle), 4, 1e-9);
    EXPECT_NEAR(PointDistance(node->anchor, node->outHandle), 4, 1e-9);
    EXPECT_NEAR(Cross(node->inHandle, node->anchor, node->outHandle), 0, 1e-9);
    EXPECT_TRUE(node->Has(kNodeSmooth) && node->Has(kNodeSymmetric));
    EXPECT_EQ(path->m_nEditing, 0);
}

TEST(DrawingNodeEditing, SmoothOnARightAngleKeepsLengthsAlongTheLineBetweenTheHandles)
{
    auto path =
        MakePath({{{-10, 0}, true}, {{0, 0}, false, kNodeSymmetric, {-3, 0}, {0, 5}}, {{10, 0}}});
    PathNode* node = path->GetPathNode(1);
    path->MakeNodeSmooth(node);
    EXPECT_NEAR(PointDistance(node->anchor, node->inHandle), 3, 1e-9);
    EXPECT_NEAR(PointDistance(node->anchor, node->outHandle), 5, 1e-9);
    // Parallel to out - in = (3, 5), the in-handle on the side of the old one.
    EXPECT_NEAR(Cross(node->outHandle, node->anchor, {3, 5}), 0, 1e-9);
    // Cross would also accept the handles swapped. The in-handle becomes about (-1.54, -2.57), so
    // its sign settles the side.
    EXPECT_LT(node->inHandle.x, 0);
    EXPECT_TRUE(node->Has(kNodeSmooth));
    // The node came in as symmetric, but lengths of 3 and 5 no longer fit that flag.
    EXPECT_FALSE(node->Has(kNodeSymmetric));

    // One handle: the other mirrors it.
    auto one = MakePath({{{-10, 0}, true}, {{0, 0}, false, 0, {0, 0}, {4, 3}}, {{10, 0}}});
    one->MakeNodeSmooth(one->GetPathNode(1));
    EXPECT_NEAR(one->GetPathNode(1)->inHandle.x, -4, 1e-9);
    EXPECT_NEAR(one->GetPathNode(1)->inHandle.y, -3, 1e-9);

    // No handles: defaults toward the neighbours, a third of the way.
    auto none = MakePath({{{-9, 0}, true}, {{0, 0}}, {{0, 9}}});
    none->MakeNodeSmooth(none->GetPathNode(1));
    const PathNode* middle = none->GetPathNode(1);
    EXPECT_NEAR(PointDistance(middle->anchor, middle->inHandle), 3, 1e-9);
    // The neighbours lie at a right angle, so handles aimed straight at them would not share a
    // line: smoothing has to turn the defaults too.
    EXPECT_NEAR(Cross(middle->inHandle, middle->anchor, middle->outHandle), 0, 1e-9);
}

TEST(DrawingNodeEditing, ClassifyNodesByDirectionThenLength)
{
    auto path = MakePath({
        {{0, 0}, true, kNodeSmooth},          // no handles: corner
        {{10, 0}, false, 0, {8, 0}, {12, 0}}, // opposite, equal: symmetric
        {{20, 0}, false, kNodeSmooth | kNodeSymmetric, {18, 0}, {25, 0}}, // unequal
        {{30, 0}, false, kNodeSmooth, {28, 0}, {30, 4}},                  // right angle: corner
        {{40, 0}, false, kNodeSmooth, {40, 0}, {44, 0}},                  // one handle: corner
    });
    // The flags are worked out afresh from the handles and not added to the old ones: the first
    // node loses kNodeSmooth, the second gains both. The third has opposite handles of 2 and 5, so
    // it is smooth without being symmetric.
    path->ClassifyNodes();
    const uint32_t expected[] = {0, kNodeSmooth | kNodeSymmetric, kNodeSmooth, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(path->GetPathNode(i)->flags & (kNodeSmooth | kNodeSymmetric), expected[i]) << i;
}

TEST(DrawingNodeEditing, UpdateAimsAOneHandledSmoothNodeAwayFromItsNeighbour)
{
    auto path = MakePath({
        {{0, 0}, true, 0, {0, 0}, {5, 5}},
        {{10, 0}, false, kNodeSmooth, {10, 0}, {10, 3}},
    });
    // The line from (5, 5) through the anchor (10, 0) runs on along (1, -1), so the handle keeps
    // its length of 3 and ends near (12.12, -2.12).
    path->UpdateNodeHandles(path->GetPathNode(1));
    const PathNode* node = path->GetPathNode(1);
    // Away from (5, 5), length 3.
    EXPECT_NEAR(PointDistance(node->anchor, node->outHandle), 3, 1e-9);
    EXPECT_NEAR(node->outHandle.x, 10 + 3 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(node->outHandle.y, -3 / std::sqrt(2.0), 1e-9);
    EXPECT_FALSE(node->Has(kNodeUpdating));
}

TEST(DrawingNodeEditing, UpdateRunsAlongALongSmoothChainOnce)
{
    // Every node smooth with only an out-handle: an update of the first walks the whole chain
    // forward, far deeper than a call stack would take.
    constexpr int kNodes = 100000;
    for (bool closed : {false, true}) {
        CVectorPath path;
        ASSERT_EQ(path.ReserveMore(kNodes), VE_SUCCESS);
        for (int i = 0; i < kNodes; ++i) {
            PathNode* node = new PathNode(PathPoint{double(i) * 10, 0});
            node->outHandle = {double(i) * 10, 2};
            node->flags = kNodeSmooth;
            node->figureStart = i == 0 ? 1 : 0;
            ASSERT_EQ(path.AppendPathNode(node), VE_SUCCESS);
        }
        if (closed)
            path.GetPathNode(kNodes - 1)->flags |= kNodeClosing;
        path.GetPathNode(0)->figureStart = 1;
        path.UpdateNodeHandles(path.GetPathNode(1));
        // Node 0 is left out, as in the open path it has no previous node to aim away from.
        for (int i = 1; i < kNodes; ++i) {
            const PathNode* node = path.GetPathNode(i);
            ASSERT_FALSE(node->Has(kNodeUpdating)) << i;
            // Aimed away from the previous node's out-handle, length 2.
            ASSERT_NEAR(PointDistance(node->anchor, node->outHandle), 2, 1e-9) << i;
            // The handles start straight above their anchors in x, so this fails for a node the
            // walk did not reach. Node 1 aims away from (0, 2) and ends near (11.96, -0.39).
            ASSERT_GT(node->outHandle.x, node->anchor.x) << i;
        }
    }
}

TEST(DrawingNodeEditing, RetractingAndApplyingToTheSelection)
{
    auto path = MakePath({
        {{0, 0}, true, kNodeSelected, {0, 0}, {3, 0}},
        {{10, 0}, false, kNodeSmooth | kNodeSymmetric | kNodeSelected, {7, 0}, {13, 0}},
        {{20, 0}, false, kNodeSelected, {17, 0}, {20, 0}},
    });
    // An unknown command leaves the nodes as they are.
    path->ApplyToSelectedNodes(9);
    EXPECT_EQ(path->GetPathNode(1)->inHandle, (PathPoint{7, 0}));
    // Retracts the in-handles. A node without one cannot be symmetric but may stay smooth, so only
    // one of the two flags goes.
    path->ApplyToSelectedNodes(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(IsInHandleAtAnchor(*path->GetPathNode(i))) << i;
    EXPECT_FALSE(path->GetPathNode(1)->Has(kNodeSymmetric));
    EXPECT_TRUE(path->GetPathNode(1)->Has(kNodeSmooth));
    // Node 1 aims at node 0's out-handle (3, 0) and gets 10 / 3 of length, which puts its
    // in-handle near (6.67, 0).
    path->ApplyToSelectedNodes(6);
    // Default in-handles aim at the neighbour's out-handle, a third of the anchors' distance.
    EXPECT_NEAR(PointDistance(path->GetPathNode(1)->anchor, path->GetPathNode(1)->inHandle),
                10.0 / 3, 1e-9);
    // The first node of an open figure has no previous node to aim at, so its in-handle stays
    // retracted.
    EXPECT_TRUE(IsInHandleAtAnchor(*path->GetPathNode(0)));
    path->ApplyToSelectedNodes(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(path->GetPathNode(i)->Has(kNodeSmooth)) << i;
    // Retracts both handles of each selected node, including the in-handles just created.
    path->ApplyToSelectedNodes(5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsInHandleAtAnchor(*path->GetPathNode(i))) << i;
        EXPECT_TRUE(IsOutHandleAtAnchor(*path->GetPathNode(i))) << i;
    }
    // A default handle toward a facing control point on the anchor stays defined.
    auto degenerate = MakePath({{{0, 0}, true, 0, {0, 0}, {5, 0}}, {{5, 0}}});
    // The facing out-handle and this anchor are both (5, 0), so there is no direction to scale.
    // The handle stays on the anchor instead of coming from a division by a zero length.
    degenerate->DefaultInHandle(1);
    EXPECT_EQ(degenerate->GetPathNode(1)->inHandle, (PathPoint{5, 0}));
}
