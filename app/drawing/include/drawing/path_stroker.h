#pragma once
// The second stage of stroking: the centre line of a (dashed) path widened into closed figures
// that, filled together with the non-zero rule, cover the stroke. Every figure is a body
// (a quadrilateral per straight segment, a band per curved one), a join or a cap; all wind the
// same way, so that their overlaps never cut holes.

#include <drawing/vector_path.h>

#include <model/line_style.h>

#include <cstdint>
#include <vector>

// The points of the cubic from a to b: one chord when it is flat within a pixel, else halved
// up to nine times by its flatness.
std::vector<PathPoint> FlattenSegment(const PathNode& a, const PathNode& b);

class CPathStroker
{
  public:
    // Copies the caps, join, miter limit, overrides and dashes of the style (defaults without
    // one). The value is kept for the owner.
    CPathStroker(double width, int value, const CLineStyle* style);

    // A new path (the caller's) holding the outline; with dashOnly the dashed centre line
    // instead (a copy of the path when there is nothing to dash). Null for a null or empty
    // path, a coordinate that is not finite or lies beyond 2^24 pixels, or no memory.
    CVectorPath* BuildOutline(const CVectorPath* path, bool dashOnly);

    // The pieces, public for the tests.
    void SegmentBody(CVectorPath* out, const PathPoint& a, const PathPoint& b);
    void Join(CVectorPath* out, const PathPoint& a, const PathPoint& b, const PathPoint& c);
    // The nodes of a cap at end, the line running toward toward, listed from the side at
    // +across to the side at -across of the end's own frame (along points back into the line).
    std::vector<PathNode> CapNodes(const PathPoint& end, const PathPoint& toward, int type,
                                   bool isStart, bool atGap);
    // The cap as a figure of its own.
    void Cap(CVectorPath* out, const PathPoint& end, const PathPoint& toward, int type,
             bool isStart, bool atGap);
    // The points of the cubic from a to b, halved as deep as its flatness asks.
    std::vector<PathPoint> FlattenCurve(const PathNode& a, const PathNode& b) const;
    double DirectionOf(const PathPoint& a, const PathPoint& b) const;
    static PathPoint OffsetPoint(const PathPoint& centre, double along, double across,
                                 double degrees);
    // The crossing of segment p1-p2 with p3-p4 to the nearest pixel; (0, 0) when none.
    static PathPoint IntersectSegments(const PathPoint& p1, const PathPoint& p2,
                                       const PathPoint& p3, const PathPoint& p4);
    // The factors of the round caps' and joins' arcs (an object's second scale pair): above 0
    // they multiply, below 0 they divide by the magnitude, 0 (or not finite) keeps the axis.
    void SetArcScale(double x, double y);
    // Appends the arc with this stroker's scale factors.
    int AppendArc(const PathPoint& centre, double radius, double startAngle, double endAngle,
                  CPathNodeArray* target) const
    {
        return ::AppendArc(centre, radius, startAngle, endAngle, target, m_scaleX, m_scaleY);
    }

    double epsilon = 1e-7;
    double width;
    double halfWidth;
    double angle = 0.0;
    double previousAngle = 0.0;
    int startCap = kCapNone;
    int endCap = kCapNone;
    double miterLimit = 10.0;
    int joinType = kJoinMiter;
    double capLength = 1.0;
    double capWidth = 1.0;
    uint8_t reducedCaps = 0;
    int lineStartCap = kCapNone;
    int lineEndCap = kCapNone;
    uint8_t dashed = 0;
    int dashStartCap = kCapNone;
    int dashEndCap = kCapNone;
    uint8_t capsOnDashEnds = 0;
    CapOverride overrides[4];
    std::vector<int32_t> dashPattern;
    uint8_t capsOnly = 0;
    uint8_t dotsOnly = 0;
    int value;

  private:
    // One segment as a polyline (two points when straight).
    using Polyline = std::vector<PathPoint>;

    void StrokeFigure(const CVectorPath& path, int32_t first, int32_t last, bool pathDashed,
                      CVectorPath* out);
    // The body ring of a polyline: the -across side forward, then the +across side back.
    void BodyRing(const Polyline& line, std::vector<PathNode>* ring) const;
    void AppendFigure(CVectorPath* out, const std::vector<PathNode>& nodes) const;

    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
};
