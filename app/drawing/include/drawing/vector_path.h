#pragma once
// Vector paths: an ordered list of pooled nodes, each an anchor with an incoming and an outgoing
// Bezier handle, cut into figures by a figure-start byte and closed by a flag on a figure's
// last node. Coordinates are doubles in frame pixels, y growing downwards. The node editing of
// the tools (hit test, placing and deleting nodes, smooth and symmetric handles) lives in
// node_editing.cpp.

#include <model/fixed_block_pool.h>
#include <model/ptr_grow_array.h>

#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <vector>

struct PathPoint
{
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const PathPoint& a, const PathPoint& b)
    {
        return a.x == b.x && a.y == b.y;
    }
};

// Node flags.
inline constexpr uint32_t kNodeSmooth = 0x01;
inline constexpr uint32_t kNodeSymmetric = 0x02;
inline constexpr uint32_t kNodeSecondMark = 0x08;
inline constexpr uint32_t kNodeUpdating = 0x10;
inline constexpr uint32_t kNodeSelected = 0x20;
inline constexpr uint32_t kNodeNew = 0x40;
inline constexpr uint32_t kNodeClosing = 0x80;

inline constexpr uint32_t kPathNodesPerBlock = 256;

struct PathNode
{
    PathNode() = default;
    PathNode(PathPoint anchor, PathPoint inHandle, PathPoint outHandle)
        : anchor(anchor), inHandle(inHandle), outHandle(outHandle)
    {
    }
    // A corner: both handles on the anchor.
    explicit PathNode(PathPoint at) : anchor(at), inHandle(at), outHandle(at) {}
    PathNode(const PathNode&) = default;
    PathNode& operator=(const PathNode&) = default;

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    // Sets 0x02, and 0x01 with it.
    void MarkSmoothSymmetric() { flags |= kNodeSmooth | kNodeSymmetric; }

    PathPoint anchor;
    uint32_t flags = 0;
    PathPoint inHandle;
    PathPoint outHandle;
    BYTE figureStart = 0;
    BYTE dashStart = 0;
    BYTE lineEnd = 0;

    KINEMO_DECLARE_POOLED(PathNode)
};

// Shares nodes with the path it was taken from and never deletes them.
using CPathNodeView = std::vector<PathNode*>;

// Start values of a path's node array.
inline constexpr int32_t kPathNodeLimit = 0x7FFFFFFF;
inline constexpr int32_t kPathNodeCapacity = 32;
inline constexpr int32_t kPathNodeGrowth = 32;

// The owning node array; the constructor throws VE_OUT_OF_MEMORY.
class CPathNodeArray : public CPtrGrowArray<PathNode>
{
  public:
    CPathNodeArray() : CPtrGrowArray(kPathNodeLimit, kPathNodeCapacity, kPathNodeGrowth) {}
    virtual ~CPathNodeArray() = default;

    PathNode* GetPathNode(int32_t index) const { return GetAt(index); }
    VeloqErrorCode AppendPathNode(PathNode* node) { return Append(node); }
    VeloqErrorCode InsertPathNode(int32_t index, PathNode* node) { return InsertAt(index, node); }
    VeloqErrorCode DeleteNodeRange(int32_t start, int32_t n) { return DeleteRange(start, n); }
    VeloqErrorCode ClearPathNodeRange(int32_t start, int32_t n) { return ClearRange(start, n); }
    void CompactNodeArray() { Compact(); }
    void RemoveAllNodes() { DeleteAll(); }
    void DetachAllNodes() { DetachAll(); }
    void SortNodes(int (*compare)(const PathNode*, const PathNode*)) { Sort(compare); }
    // The integer rectangle around every segment (closing segments included); an empty path
    // leaves rect untouched.
    void GetPathBounds(RECT* rect) const;
    int32_t IndexOf(const PathNode* node) const;
};

// Hit-test codes.
enum EPathHit : int
{
    kHitInnerAnchor = 0,
    kHitInHandle = 1,
    kHitOutHandle = 2,
    kHitFirstAnchor = 8,
    kHitClosingAnchor = 16,
    kHitLastAnchor = 32,
    kHitNothing = 64,
};

class CVectorPath : public CPathNodeArray
{
  public:
    CVectorPath() = default;
    ~CVectorPath() override = default;

    // Figures.
    int32_t FigureStartOf(int32_t index) const;
    int32_t FigureEndOf(int32_t index) const;
    // The last node of the figure that starts at first, walking forward only: its closing
    // node, or the node before the next figure start.
    int32_t FigureLastFrom(int32_t first) const;
    bool IsFigureClosed(int32_t index) const;
    bool IsFigureClosed(const PathNode* node) const { return IsFigureClosed(IndexOf(node)); }
    int32_t FigureCount() const;
    // 1-based; null when there are fewer figures.
    PathNode* FigureStartNode(int32_t n) const;
    CPathNodeView CopyFigure(const PathNode* node) const;
    // A new path owning the figure's nodes (they leave this one), reversed when asked; null
    // for a node that is not here or without memory (nothing changed).
    CVectorPath* ExtractFigure(const PathNode* node, bool reverse, int32_t* startIndex);
    VeloqErrorCode MoveNodes(int32_t start, int32_t n, CVectorPath* target);
    VeloqErrorCode AppendNodeArray(CPathNodeArray* source) { return AppendArray(*source); }
    VeloqErrorCode InsertNodeArray(int32_t index, const CPathNodeArray& source)
    {
        return InsertArray(index, source);
    }
    void ReverseFigure(const PathNode* node);
    // Reverses the whole path into one figure: for single figures only.
    void ReversePath();
    bool IsFigureClockwise() const;
    VeloqErrorCode CopyNodesTo(CPathNodeArray* target) const;
    CPathNodeView CopySelectedNodes() const;

    // Moving and scaling. A scale factor above 0 multiplies, one below 0 divides by its
    // magnitude (-2 halves), and 0 leaves the axis as it is.
    void TranslateNodes(int dx, int dy) { TranslateNodes(double(dx), double(dy)); }
    void TranslateNodes(double dx, double dy);
    static void TranslateNode(PathNode* node, double dx, double dy);
    static void UntranslateNode(PathNode* node, double dx, double dy);
    static void ScaleNode(PathNode* node, double sx, double sy);
    void ScaleNodes(double sx, double sy);
    void ScaleSelectedNodes(double factor);
    void SetPenPoint(double x, double y);

    // Node editing.
    int HitTestPath(double x, double y) const;
    // 1 when the node went in before the selected figure start, 2 when it was appended or
    // extends a figure, VE_OUT_OF_MEMORY when it could not be stored (path and selection
    // unchanged, the node still the caller's).
    int AddNodeAtSelection(PathNode* node);
    void DeletePathNode(PathNode* node);
    void DeselectAllNodes();
    void ClassifyNodes();
    void MakeNodeSmooth(PathNode* node);
    void MakeNodeSymmetric(PathNode* node);
    void UpdateNodeHandles(PathNode* node);
    void SetNodeSmooth(PathNode* node);
    void RetractInHandle(PathNode* node);
    void AlignOppositeHandle(int32_t index, int outSide);
    void DefaultInHandle(int32_t index);
    void DefaultOutHandle(int32_t index);
    void DefaultInHandle(PathNode* node) { DefaultInHandle(IndexOf(node)); }
    void DefaultOutHandle(PathNode* node) { DefaultOutHandle(IndexOf(node)); }
    void ApplyToSelectedNodes(int mode);

    int m_nEditing = 0;
    int m_nAnchorHitRadius = 4;
    int m_nHandleHitRadius = 4;
    COLORREF m_crColor1 = 0x1F1F1F;
    COLORREF m_crColor2 = 0x1F1F1F;
    PathPoint m_startPoint;
    PathPoint m_currentPoint;

  private:
    int AnchorCode(int32_t index) const;
};

// The point functions every path routine shares.
inline void CopyPoint(PathPoint* to, const PathPoint& from)
{
    *to = from;
}
double PointDistance(double x1, double y1, double x2, double y2);
inline double PointDistance(const PathPoint& a, const PathPoint& b)
{
    return PointDistance(a.x, a.y, b.x, b.y);
}
// The point at the distance from p toward q; p itself when q is p.
PathPoint PointAlong(const PathPoint& p, const PathPoint& q, double distance);
// To the nearest integer, halves away from zero.
int RoundCoordX(double x);
int RoundCoordY(double y);
inline int RoundCoord(double v)
{
    return RoundCoordX(v);
}
inline PathPoint AddPoints(const PathPoint& a, const PathPoint& b)
{
    return {a.x + b.x, a.y + b.y};
}
inline PathPoint SubtractPoints(const PathPoint& a, const PathPoint& b)
{
    return {a.x - b.x, a.y - b.y};
}
bool IsWithinDistance(const PathPoint& point, const PathPoint& other, double distance);
inline bool PointsDiffer(const PathPoint& point, double x, double y)
{
    return point.x != x || point.y != y;
}
inline void SetInHandle(PathNode* node, const PathPoint& at)
{
    node->inHandle = at;
}
inline void SetOutHandle(PathNode* node, const PathPoint& at)
{
    node->outHandle = at;
}
inline bool IsInHandleAtAnchor(const PathNode& node)
{
    return node.inHandle == node.anchor;
}
inline bool IsOutHandleAtAnchor(const PathNode& node)
{
    return node.outHandle == node.anchor;
}
void MinPoint(PathPoint* accumulator, const PathPoint& point);
void MaxPoint(PathPoint* accumulator, const PathPoint& point);
// Turned by the angle (degrees), then x and y multiplied by the two scale factors.
PathPoint TransformPoint(const PathPoint& point, double angle, double scaleX = 1.0,
                         double scaleY = 1.0);
// Appends the cubic approximation of the circular arc from start to end angle (degrees) about
// the centre, each point through TransformPoint; 180 to -180 (or back) is a full circle.
// Answers the nodes appended (their memory or the target's room may run out).
int AppendArc(const PathPoint& centre, double radius, double startAngle, double endAngle,
              CPathNodeArray* target, double scaleX = 1.0, double scaleY = 1.0);
// The parameter step of the bounds walk over a curved segment.
inline constexpr double kBoundsStep = 1.0 / 256.0;

// A rectangle with a mapping mode: in mode 2 points are measured from its top-left corner.
class CRectRegion
{
  public:
    void SetRegion(int left, int top, int right, int bottom, int mode);
    // Whether the point lies in the region; in mode 2 the origin is subtracted.
    bool MapPoint(POINT* point) const;
    void ClampPoint(POINT* point) const;
    bool IntersectRegion(RECT* rect);
    POINT GridOffset(int step, int x, int y) const;

    RECT m_work = {0, 0, 0, 0};
    RECT m_region = {0, 0, 0, 0};
    int m_nMode = 0;
    POINT m_origin = {0, 0};
};
