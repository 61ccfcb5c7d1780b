/*
 * Tests the cutting of a vector path into dashes: first the pixel chain that a chord becomes, then
 * the split of a pattern into on and off lengths, then the nodes that come out. The path tests
 * build a source with AddFigure or MakePath, run DashPath into a separate result and judge it by
 * its anchors, handles and flags. Runs groups the result by figureStart, because a dash comes out
 * as a figure of its own.
 */
#include "path_fixture.h"

#include <drawing/path_dasher.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace drawing_test;

namespace {

// The runs of a dashed path as lists of node indexes.
std::vector<std::vector<int>> Runs(const CVectorPath& path)
{
    std::vector<std::vector<int>> runs;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        // The empty check opens a run even when the first node has no figureStart, so back() below
        // never meets an empty list.
        if (path.GetPathNode(i)->figureStart || runs.empty())
            runs.emplace_back();
        runs.back().push_back(i);
    }
    return runs;
}

std::unique_ptr<CPathDasher> Dasher(const std::vector<int32_t>& pattern)
{
    auto dasher = std::make_unique<CPathDasher>();
    dasher->SetDashPattern(pattern);
    return dasher;
}

} // namespace

TEST(DrawingDasher, RasterizeLineTakesFourConnectedStepsWithoutTheEndPixel)
{
    struct Case
    {
        PathPoint from, to;
    };
    // The first eight ends cover the eight octants, the next two an axis each. In the last pair
    // both ends round to (2, 3), which gives the case of no steps.
    const Case cases[] = {
        {{0, 0}, {7, 3}},   {{0, 0}, {3, 7}},   {{0, 0}, {-3, 7}},         {{0, 0}, {-7, 3}},
        {{0, 0}, {-7, -3}}, {{0, 0}, {-3, -7}}, {{0, 0}, {3, -7}},         {{0, 0}, {7, -3}},
        {{0, 0}, {9, 0}},   {{0, 0}, {0, -9}},  {{0.4, 0.6}, {5.5, 5.49}}, {{2.2, 3.3}, {1.8, 2.6}},
    };
    CCurveSampler sampler;
    for (const Case& c : cases) {
        CPointChain chain;
        const int x0 = RoundCoord(c.from.x), y0 = RoundCoord(c.from.y);
        const int x1 = RoundCoord(c.to.x), y1 = RoundCoord(c.to.y);
        // A step changes one axis by one pixel, so the count is the sum of both distances: (0, 0)
        // to (7, 3) takes 10 steps.
        const int steps = std::abs(x1 - x0) + std::abs(y1 - y0);
        const int count = sampler.RasterizeLine(c.from, c.to, &chain);
        ASSERT_EQ(count, std::max(steps, 1)) << c.to;
        ASSERT_EQ(chain.GetSize(), count);
        EXPECT_EQ(chain[0], (PathPoint{double(x0), double(y0)}));
        for (int i = 1; i < count; ++i)
            EXPECT_EQ(std::fabs(chain[i].x - chain[i - 1].x) +
                          std::fabs(chain[i].y - chain[i - 1].y),
                      1.0);
        if (steps > 0) {
            // The chain stops one step short of the end pixel, which the next chord supplies as
            // its own first.
            const PathPoint& last = chain[count - 1];
            EXPECT_EQ(std::fabs(last.x - x1) + std::fabs(last.y - y1), 1.0) << c.to;
        }
        // The next chord starting where this one ended does not repeat its first pixel.
        if (steps == 0) {
            EXPECT_EQ(sampler.RasterizeLine(c.to, c.from, &chain), 0);
        }
    }
}

TEST(DrawingDasher, PatternsSplitIntoOnAndOffListsThatCycleOnTheirOwn)
{
    auto dasher = Dasher({5, 2, 9});
    // Entries at even positions are on lengths, those at odd positions off lengths: 5 and 9
    // against 2.
    EXPECT_EQ(dasher->onCount, 2);
    EXPECT_EQ(dasher->offCount, 1);
    std::vector<int> on, off;
    for (int i = 0; i < 4; ++i) {
        on.push_back(dasher->onLengths[dasher->onIndex]);
        off.push_back(dasher->offLengths[dasher->offIndex]);
        dasher->AdvanceDash();
    }
    EXPECT_EQ(on, (std::vector<int>{5, 9, 5, 9}));
    EXPECT_EQ(off, (std::vector<int>{2, 2, 2, 2}));

    std::vector<int32_t> longPattern(130, 3);
    longPattern[99] = 7;
    longPattern[100] = 8;
    dasher->SetDashPattern(longPattern);
    // Only the first 100 of the 130 entries count. Entry 99 becomes off length 49, and the 8 at
    // entry 100 is dropped.
    EXPECT_EQ(dasher->onCount, 50);
    EXPECT_EQ(dasher->offCount, 50);
    EXPECT_EQ(dasher->offLengths[49], 7);

    // One entry: no off list, and advancing never reads one.
    dasher->SetDashPattern({4});
    EXPECT_EQ(dasher->offCount, 0);
    dasher->AdvanceDash();
    EXPECT_EQ(dasher->offIndex, 0);
}

TEST(DrawingDasher, StraightLineDashes)
{
    CVectorPath line;
    AddFigure(&line, {{0, 0}, {100, 0}}, false);
    auto dasher = Dasher({10, 5});
    CVectorPath result;
    dasher->DashPath(&line, &result);
    const auto runs = Runs(result);
    // The period is 15, so dashes start at 0, 15 and so on up to 90, and the seventh ends with the
    // line at 100.
    ASSERT_EQ(runs.size(), 7u);
    for (size_t r = 0; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].size(), 2u);
        const PathNode* a = result.GetPathNode(runs[r][0]);
        const PathNode* b = result.GetPathNode(runs[r][1]);
        EXPECT_NEAR(a->anchor.x, 15.0 * r, 2.0) << r;
        EXPECT_NEAR(b->anchor.x - a->anchor.x, 10.0, 2.0) << r;
        EXPECT_EQ(a->anchor.y, 0.0);
        EXPECT_EQ(a->outHandle, a->anchor);
        EXPECT_EQ(b->inHandle, b->anchor);
        EXPECT_EQ(a->figureStart, 1);
        // The first dash begins where the figure does and not after a gap, so it carries no
        // dashStart.
        EXPECT_EQ(a->dashStart, r == 0 ? 0 : 1) << r;
        EXPECT_EQ(b->lineEnd, r + 1 == runs.size() ? 1 : 0) << r;
    }
    EXPECT_EQ(result.GetPathNode(result.GetCount() - 1)->anchor, (PathPoint{100, 0}));
}

TEST(DrawingDasher, ADashAcrossAJointIsOneRunThroughTheJoint)
{
    CVectorPath path;
    AddFigure(&path, {{0, 0}, {7, 0}, {7, 20}}, false);
    auto dasher = Dasher({10, 100});
    CVectorPath result;
    dasher->DashPath(&path, &result);
    // Seven of the ten pixels are used up at the joint and three go down the second segment, to
    // about (7, 3). The gap of 100 outlasts the 17 left, so no second dash follows.
    ASSERT_EQ(result.GetCount(), 3);
    EXPECT_EQ(result.FigureCount(), 1);
    EXPECT_EQ(result.GetPathNode(1)->anchor, (PathPoint{7, 0}));
    EXPECT_NEAR(result.GetPathNode(2)->anchor.y, 3, 1.5);
    EXPECT_EQ(result.GetPathNode(2)->anchor.x, 7);
}

TEST(DrawingDasher, ClosedFiguresDashTheirClosingSegmentWithoutALineEnd)
{
    CVectorPath square;
    AddFigure(&square, {{0, 0}, {40, 0}, {40, 40}, {0, 40}}, true);
    AddFigure(&square, {{100, 0}, {160, 0}}, false);
    auto dasher = Dasher({10, 10});
    CVectorPath result;
    dasher->DashPath(&square, &result);
    bool closingSide = false;
    int lineEnds = 0;
    for (const auto& run : Runs(result)) {
        const PathNode* a = result.GetPathNode(run.front());
        const PathNode* b = result.GetPathNode(run.back());
        if (a->anchor.x < 50) {
            // In a closed figure even the dash at the figure's first node counts as a dash start,
            // unlike in the open figure checked at the end.
            EXPECT_EQ(a->dashStart, 1);
            // The closing side leads from (0, 40) back to (0, 0), so x stays 0 and y falls.
            if (a->anchor.x == 0 && b->anchor.x == 0 && b->anchor.y < a->anchor.y)
                closingSide = true;
        }
        for (int i : run)
            lineEnds += result.GetPathNode(i)->lineEnd;
    }
    EXPECT_TRUE(closingSide);
    // Only the open figure's last run ends a line.
    EXPECT_EQ(lineEnds, 1);
    EXPECT_EQ(result.GetPathNode(result.GetCount() - 1)->lineEnd, 1);
    // The pattern restarts with the second figure: its first run begins at its start.
    const auto runs = Runs(result);
    int firstOfSecond = -1;
    for (const auto& run : runs) {
        if (result.GetPathNode(run.front())->anchor.x >= 100) {
            firstOfSecond = run.front();
            break;
        }
    }
    ASSERT_GE(firstOfSecond, 0);
    EXPECT_EQ(result.GetPathNode(firstOfSecond)->anchor, (PathPoint{100, 0}));
    EXPECT_EQ(result.GetPathNode(firstOfSecond)->dashStart, 0);
}

TEST(DrawingDasher, CurvedRunsAreCutOutOfTheSourceCurve)
{
    auto path = MakePath(
        {{{0, 0}, true, 0, {0, 0}, {0, 55}}, {{100, 100}, false, 0, {45, 100}, {100, 100}}});
    auto dasher = Dasher({20, 7});
    CVectorPath result;
    dasher->DashPath(path.get(), &result);
    ASSERT_GT(result.GetCount(), 6);
    // Distance to the source curve by brute force over 20001 points. The terms for control
    // coordinates that are 0 are left out of the two polynomials.
    auto distanceToCurve = [](const PathPoint& p) {
        double best = 1e9;
        for (int i = 0; i <= 20000; ++i) {
            const double t = i / 20000.0, u = 1 - t;
            const double x = 3 * t * t * u * 45 + t * t * t * 100;
            const double y = 3 * t * u * u * 55 + 3 * t * t * u * 100 + t * t * t * 100;
            best = std::min(best, std::hypot(p.x - x, p.y - y));
        }
        return best;
    };
    bool curved = false;
    for (int32_t i = 0; i < result.GetCount(); ++i) {
        const PathNode* node = result.GetPathNode(i);
        EXPECT_LT(distanceToCurve(node->anchor), 1.0) << i;
        // One handle off its anchor proves that dashes come out as curves and not just as chords.
        curved = curved || node->outHandle != node->anchor;
    }
    EXPECT_TRUE(curved);
}

TEST(DrawingDasher, HostilePatternsEnd)
{
    CVectorPath line;
    AddFigure(&line, {{0, 0}, {300, 0}, {300, 300}}, true);
    // Lengths that use up no distance could keep a dasher from ever moving on, and two INT32_MAX
    // entries exceed an int32_t when added.
    const std::vector<std::vector<int32_t>> patterns = {
        {0, 0}, {0}, {-5, -5}, {0, 0, 0, 1}, {1, 0}, {0, 1}, {INT32_MAX, INT32_MAX}, {1, -1, 0, 0},
    };
    for (const auto& pattern : patterns) {
        auto dasher = Dasher(pattern);
        CVectorPath result;
        dasher->DashPath(&line, &result);
        // For the other patterns the test asks just that DashPath returns.
        if (dasher->GetPatternLength() == 0) {
            // Nothing to dash: the path comes through undashed.
            EXPECT_EQ(result.GetCount(), line.GetCount());
        }
    }
    CPathDasher dasher;
    CVectorPath result;
    dasher.DashPath(nullptr, &result);
    dasher.DashPath(&line, nullptr);
    EXPECT_EQ(result.GetCount(), 0);
}
