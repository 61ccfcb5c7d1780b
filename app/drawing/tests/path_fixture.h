/*
 * Builds small vector paths from literal lists and reads them back as plain vectors that a test
 * can compare. MakePath sets nodes in full through NodeSpec, while AddFigure makes straight-sided
 * figures from corners alone; both get their nodes from MakeNode and append them to the path.
 */
#pragma once
// Small paths for the drawing tests.

#include <drawing/vector_path.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace drawing_test {

// One node of a fixture: anchor, handles (default: on the anchor), figure start, flags.
struct NodeSpec
{
    PathPoint anchor;
    bool figureStart = false;
    uint32_t flags = 0;
    // NAN stands for a handle not given, since 0 is a valid coordinate; MakeNode looks at x alone.
    PathPoint inHandle = {NAN, NAN};
    PathPoint outHandle = {NAN, NAN};
};

inline PathNode* MakeNode(const NodeSpec& spec)
{
    PathNode* node = new PathNode(spec.anchor);
    if (!std::isnan(spec.inHandle.x))
        node->inHandle = spec.inHandle;
    if (!std::isnan(spec.outHandle.x))
        node->outHandle = spec.outHandle;
    node->figureStart = spec.figureStart ? 1 : 0;
    node->flags = spec.flags;
    return node;
}

inline std::unique_ptr<CVectorPath> MakePath(std::initializer_list<NodeSpec> specs)
{
    auto path = std::make_unique<CVectorPath>();
    for (const NodeSpec& spec : specs)
        EXPECT_EQ(path->AppendPathNode(MakeNode(spec)), VE_SUCCESS);
    return path;
}

// A polyline figure of corners; closed puts 0x80 on its last node.
inline void AddFigure(CVectorPath* path, std::initializer_list<PathPoint> points, bool closed)
{
    bool first = true;
    PathNode* last = nullptr;
    for (const PathPoint& point : points) {
        last = MakeNode({point, first});
        first = false;
        EXPECT_EQ(path->AppendPathNode(last), VE_SUCCESS);
    }
    // The flag is set through the pointer after the append, which works because the path keeps the
    // node itself.
    if (closed && last != nullptr)
        last->flags |= kNodeClosing;
}

inline std::vector<PathPoint> Anchors(const CVectorPath& path)
{
    std::vector<PathPoint> anchors;
    for (int32_t i = 0; i < path.GetCount(); ++i)
        anchors.push_back(path.GetPathNode(i)->anchor);
    return anchors;
}

inline std::vector<int> FigureStarts(const CVectorPath& path)
{
    std::vector<int> starts;
    for (int32_t i = 0; i < path.GetCount(); ++i)
        starts.push_back(path.GetPathNode(i)->figureStart);
    return starts;
}

} // namespace drawing_test

// Outside drawing_test so that gtest finds it by argument-dependent lookup on PathPoint when it
// prints a failed comparison.
inline std::ostream& operator<<(std::ostream& out, const PathPoint& point)
{
    return out << "(" << point.x << ", " << point.y << ")";
}
