/*
 * Turns a path into the outline of its stroked line, as closed figures ready to be filled.
 * BuildOutline checks the nodes, has the path dashed when a pattern asks for it, and hands the
 * result figure by figure to StrokeFigure. That picks the caps, turns the segments into polylines
 * and builds their rings with the caps spliced in; Join then fills the bends between neighbouring
 * segments. Figures reach the output through AppendFigure, which gives them one direction. The
 * working caps, the angles and dotsOnly are members rewritten as the work goes on, so one stroker
 * serves one call at a time.
 */
#include <drawing/path_stroker.h>

#include <drawing/path_dasher.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;
// A capped straight segment shorter than this gets no body: its caps cover it.
constexpr double kMinimumCappedLength = 0.5;
// Flatness bounds of the halving depths 1 .. 8; each halving divides the flatness by about
// four, so every chord stays within about a pixel of the curve.
constexpr double kFlatnessThresholds[8] = {4, 16, 64, 256, 1024, 4096, 16384, 65536};
// Coordinates beyond this are refused.
constexpr double kLargestCoordinate = 16777216.0;

double Normalise360(double degrees)
{
    // fmod keeps the sign of its argument, so -450 gives -90 here and 270 after the step below.
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0)
        a += 360.0;
    // A tiny negative remainder plus 360 rounds to exactly 360, which this brings back to 0 so
    // that the result stays below 360.
    if (a >= 360.0)
        a -= 360.0;
    return a;
}

bool IsStraight(const PathNode& a, const PathNode& b)
{
    // The comparison is exact. A segment whose handles lie on the chord but off the anchors counts
    // as a curve and goes through FlattenSegment.
    return a.outHandle == a.anchor && b.inHandle == b.anchor;
}

// A node of a cap in the end's own frame: along toward the line, across to its side.
struct LocalNode
{
    double along;
    double across;
    // NAN means that no handle was given; CapNodes then leaves the handle that the PathNode
    // constructor set. It tests the along part only, so both parts of a handle must be given
    // together.
    double inAlong = NAN, inAcross = NAN;
    double outAlong = NAN, outAcross = NAN;
};

// Handles of a smooth run of local nodes, a sixth of the neighbours' distance each way; the
// run's first node keeps its in-handle and its last node its out-handle on the anchor.
void SmoothHandles(std::vector<LocalNode>* nodes, size_t first, size_t last)
{
    for (size_t i = first; i <= last; ++i) {
        LocalNode& n = (*nodes)[i];
        const LocalNode& p = (*nodes)[i > 0 ? i - 1 : i];
        // The neighbours come from the whole list, not just from the run, so a run's first node
        // still leans on the node before it. At the ends of the list a node stands in for its
        // missing neighbour. For the bulb with u = v = 10, the node at (-3, 9) lies between (0, 5)
        // and (-9, 7): da is -1.5 and dc about 0.33, so its out-handle is at about (-4.5, 9.33).
        const LocalNode& q = (*nodes)[i + 1 < nodes->size() ? i + 1 : i];
        const double da = (q.along - p.along) / 6.0;
        const double dc = (q.across - p.across) / 6.0;
        if (i > first) {
            n.inAlong = n.along - da;
            n.inAcross = n.across - dc;
        }
        if (i < last) {
            n.outAlong = n.along + da;
            n.outAcross = n.across + dc;
        }
    }
}

// Shoelace sum over the anchors, with the last node joined to the first; handles are ignored. The
// sign tells the direction: (0,0), (1,0), (1,1), (0,1) gives +1, and the same nodes backwards give
// -1.
double SignedArea(const std::vector<PathNode>& nodes)
{
    double sum = 0.0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const PathPoint& p = nodes[i].anchor;
        const PathPoint& q = nodes[(i + 1) % nodes.size()].anchor;
        sum += p.x * q.y - q.x * p.y;
    }
    return sum * 0.5;
}

bool IsUsable(const PathPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kLargestCoordinate &&
           std::fabs(p.y) <= kLargestCoordinate;
}

} // namespace

// A null style means the defaults of CLineStyle. The caps are stored twice on purpose: startCap
// and endCap are working values that StrokeFigure overwrites for the figure at hand, while the
// line and dash caps keep what the style asked for.
CPathStroker::CPathStroker(double width, int value, const CLineStyle* style)
    : width(width), halfWidth(width * 0.5), value(value)
{
    const CLineStyle defaults;
    const CLineStyle& s = style != nullptr ? *style : defaults;
    startCap = s.startCap;
    endCap = s.endCap;
    joinType = s.joinType;
    miterLimit = s.miterLimit;
    lineStartCap = s.startCap;
    lineEndCap = s.endCap;
    dashStartCap = s.dashStartCap;
    dashEndCap = s.dashEndCap;
    capsOnDashEnds = s.capsOnDashEnds;
    reducedCaps = s.reducedCaps;
    std::copy(std::begin(s.overrides), std::end(s.overrides), std::begin(overrides));
    dashPattern = s.dashes;
    // A pattern needs at least one dash and one gap, so a single entry leaves the line undashed.
    dashed = s.dashes.size() > 1 ? 1 : 0;
}

double CPathStroker::DirectionOf(const PathPoint& a, const PathPoint& b) const
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    // Only a vector too short to have a direction gets the substitute components: applied to
    // one component alone they would tilt axis-parallel segments and hide reversals.
    if (std::fabs(dx) < epsilon && std::fabs(dy) < epsilon) {
        // Two equal points get +epsilon in both components and so a direction of 45 degrees, which
        // keeps the offsets and caps of a zero-length segment defined.
        dx = dx < 0.0 ? -epsilon : epsilon;
        dy = dy < 0.0 ? -epsilon : epsilon;
    }
    double degrees = std::atan2(dy, dx) / kPi * 180.0;
    // atan2 answers within -180 to 180; the two steps bring that to 0 up to but not including 360,
    // and the second catches a sum rounded up to 360.
    if (degrees < 0.0)
        degrees += 360.0;
    if (degrees >= 360.0)
        degrees -= 360.0;
    return degrees;
}

// Turns a local offset by the given direction and adds it to the centre. At 0 degrees an across of
// h moves the point by +h in y; at 90 degrees it moves it by -h in x. Bodies, caps and joins share
// this sign rule, which is why their edges meet.
PathPoint CPathStroker::OffsetPoint(const PathPoint& centre, double along, double across,
                                    double degrees)
{
    const double r = degrees * kPi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    return {centre.x + along * c - across * s, centre.y + along * s + across * c};
}

// Puts each segment's line in the form ax + by + c = 0 and checks on which side of it the other
// segment's ends lie. {0, 0} is the answer for no crossing and for parallel lines, and Join takes
// it as a sign to fall back on the corner point.
PathPoint CPathStroker::IntersectSegments(const PathPoint& p1, const PathPoint& p2,
                                          const PathPoint& p3, const PathPoint& p4)
{
    const double a1 = p2.y - p1.y;
    const double b1 = p1.x - p2.x;
    const double c1 = p2.x * p1.y - p1.x * p2.y;
    const double r3 = a1 * p3.x + b1 * p3.y + c1;
    const double r4 = a1 * p4.x + b1 * p4.y + c1;
    // Both ends strictly on one side means no crossing. An end exactly on the line gives 0 and
    // counts as touching, so it goes on.
    if (r3 != 0.0 && r4 != 0.0 && (r3 > 0.0) == (r4 > 0.0))
        return {0, 0};
    const double a2 = p4.y - p3.y;
    const double b2 = p3.x - p4.x;
    const double c2 = p4.x * p3.y - p3.x * p4.y;
    const double r1 = a2 * p1.x + b2 * p1.y + c2;
    const double r2 = a2 * p2.x + b2 * p2.y + c2;
    if (r1 != 0.0 && r2 != 0.0 && (r1 > 0.0) == (r2 > 0.0))
        return {0, 0};
    const double denominator = a1 * b2 - a2 * b1;
    if (denominator == 0.0)
        return {0, 0};
    // Adding half the denominator with the numerator's sign before truncating rounds to the
    // nearest whole coordinate, halves away from zero: 7 over 2 becomes (7 + 1) / 2 = 4.
    const double offset = std::fabs(denominator) / 2.0;
    const double numX = b1 * c2 - b2 * c1;
    const double numY = a2 * c1 - a1 * c2;
    return {std::trunc((numX < 0 ? numX - offset : numX + offset) / denominator),
            std::trunc((numY < 0 ? numY - offset : numY + offset) / denominator)};
}

std::vector<PathPoint> FlattenSegment(const PathNode& a, const PathNode& b)
{
    const PathPoint p0 = a.anchor, c0 = a.outHandle, c1 = b.inHandle, p1 = b.anchor;
    // Measures how far the handles pull the curve from an evenly run chord; with both handles on
    // their anchors it is 0.
    const double m =
        std::max(std::fabs(c1.x + c0.x - p0.x - p1.x) + std::fabs(c1.y + c0.y - p0.y - p1.y),
                 std::fabs(c1.x + p0.x - c0.x - p1.x) + std::fabs(c1.y + p0.y - c0.y - p1.y));
    std::vector<PathPoint> points = {p0};
    // The negated test also sends a NaN this way. The result holds at least two points, and
    // callers rely on that when they read the second or the last but one.
    if (!(m > 1.0)) {
        points.push_back(p1);
        return points;
    }
    // The depth left for anything above the last threshold, which caps a curve at 512 chords. An m
    // of 10 is above 4 but within 16, so the depth is 2 and the curve becomes four chords.
    int depth = 9;
    for (int i = 0; i < 8; ++i) {
        if (m <= kFlatnessThresholds[i]) {
            depth = i + 1;
            break;
        }
    }
    struct Piece
    {
        PathPoint p0, c0, c1, p1;
        int depth;
    };
    // An explicit stack in place of recursion; it holds few pieces at once because only one half
    // is taken further at a time.
    std::vector<Piece> stack = {{p0, c0, c1, p1, depth}};
    auto mid = [](const PathPoint& u, const PathPoint& v) {
        return PathPoint{(u.x + v.x) / 2, (u.y + v.y) / 2};
    };
    while (!stack.empty()) {
        const Piece piece = stack.back();
        stack.pop_back();
        if (piece.depth == 0) {
            points.push_back(piece.p1);
            continue;
        }
        // De Casteljau at one half; the second half goes on the stack first.
        const PathPoint ab = mid(piece.p0, piece.c0), bc = mid(piece.c0, piece.c1),
                        cd = mid(piece.c1, piece.p1);
        const PathPoint abc = mid(ab, bc), bcd = mid(bc, cd);
        const PathPoint centre = mid(abc, bcd);
        // The piece pushed last is popped first, so the half nearer the start is finished before
        // this one and the end points are appended in order along the curve.
        stack.push_back({centre, bcd, cd, piece.p1, piece.depth - 1});
        stack.push_back({piece.p0, ab, abc, centre, piece.depth - 1});
    }
    return points;
}

std::vector<PathPoint> CPathStroker::FlattenCurve(const PathNode& a, const PathNode& b) const
{
    return FlattenSegment(a, b);
}

// Copies the nodes to the end of the output as one closed figure. Fewer than two nodes add
// nothing, so callers may pass the empty list of an absent cap.
void CPathStroker::AppendFigure(CVectorPath* out, const std::vector<PathNode>& nodes) const
{
    if (nodes.size() < 2)
        return;
    // Figures of one outline overlap, joins over bodies for instance. With one direction for them
    // all, a fill by winding number adds the overlaps up; opposite directions would cancel and
    // leave holes.
    const bool reverse = SignedArea(nodes) < 0.0;
    const size_t n = nodes.size();
    // Outlines run to many thousands of nodes: the output grows by doubling, not by steps.
    if (out->GetCount() + int64_t(n) > out->GetCapacity())
        out->SetGrowth(std::max(out->GetCapacity(), kPathNodeGrowth));
    // The room is reserved before the first node is added, so a failure here drops the figure
    // whole and leaves the output as it was.
    if (out->ReserveMore(int32_t(n)) != VE_SUCCESS)
        return;
    for (size_t i = 0; i < n; ++i) {
        const PathNode& source = nodes[reverse ? n - 1 - i : i];
        PathNode* node = new PathNode(source.anchor, source.inHandle, source.outHandle);
        if (node == nullptr)
            continue;
        // Walking the nodes backwards swaps the roles of the handles: the one that led out of a
        // node now leads into it.
        if (reverse)
            std::swap(node->inHandle, node->outHandle);
        out->Append(node);
    }
    // The figure is whatever of it could be had.
    const int32_t last = out->GetCount() - 1;
    int32_t first = last - int32_t(n) + 1;
    first = std::max(first, 0);
    PathNode* head = out->GetPathNode(first);
    if (head != nullptr)
        head->figureStart = 1;
    if (out->GetPathNode(last) != nullptr)
        out->GetPathNode(last)->flags |= kNodeClosing;
}

// The body of one straight segment without caps. From (0,0) to (10,0) at width 4 it gives the
// corners (0,-2), (10,-2), (10,2), (0,2).
void CPathStroker::SegmentBody(CVectorPath* out, const PathPoint& a, const PathPoint& b)
{
    if (capsOnly)
        return;
    // The body may be left out only when there are caps to cover the spot; without them even a
    // very short segment keeps its rectangle.
    const bool capped = startCap != kCapNone || endCap != kCapNone;
    if (capped && (dotsOnly || PointDistance(a, b) < kMinimumCappedLength))
        return;
    angle = DirectionOf(a, b);
    AppendFigure(out, {PathNode(OffsetPoint(a, 0, -halfWidth, angle)),
                       PathNode(OffsetPoint(b, 0, -halfWidth, angle)),
                       PathNode(OffsetPoint(b, 0, halfWidth, angle)),
                       PathNode(OffsetPoint(a, 0, halfWidth, angle))});
}

// Builds the ring as the minus side from start to end, then the plus side back. The line needs at
// least two points. Both sides get the same number of nodes, and StrokeFigure depends on that to
// find the line's end at half the ring.
void CPathStroker::BodyRing(const Polyline& line, std::vector<PathNode>* ring) const
{
    std::vector<PathPoint> minus, plus;
    const size_t chords = line.size() - 1;
    for (size_t i = 0; i < chords; ++i) {
        const double d = DirectionOf(line[i], line[i + 1]);
        const PathPoint m0 = OffsetPoint(line[i], 0, -halfWidth, d);
        const PathPoint m1 = OffsetPoint(line[i + 1], 0, -halfWidth, d);
        const PathPoint p0 = OffsetPoint(line[i], 0, halfWidth, d);
        const PathPoint p1 = OffsetPoint(line[i + 1], 0, halfWidth, d);
        // The outer chords keep both offset corners, so the ring ends square to the line where
        // caps and joins attach. Inner chords give only their midpoint, which bridges the small
        // step between neighbouring offsets. Five points make four chords and 2 + 1 + 1 + 2 = 6
        // nodes a side.
        if (i == 0 || i + 1 == chords) {
            minus.push_back(m0);
            minus.push_back(m1);
            plus.push_back(p0);
            plus.push_back(p1);
        } else {
            minus.push_back({(m0.x + m1.x) / 2, (m0.y + m1.y) / 2});
            plus.push_back({(p0.x + p1.x) / 2, (p0.y + p1.y) / 2});
        }
    }
    for (const PathPoint& p : minus)
        ring->push_back(PathNode(p));
    for (auto p = plus.rbegin(); p != plus.rend(); ++p)
        ring->push_back(PathNode(*p));
}

// Lists the cap's nodes from its positive across side round to the negative one, with negative
// along lying beyond the line's end. At the line's end the direction points back, so positive
// across falls on the body's minus side; at the start it falls on the plus side. That is why the
// nodes fit into the ring at either place without being reversed.
std::vector<PathNode> CPathStroker::CapNodes(const PathPoint& end, const PathPoint& toward,
                                             int type, bool isStart, bool atGap)
{
    std::vector<PathNode> nodes;
    if (type <= kCapNone || type > kLastCapType)
        return nodes;
    capLength = 1.0;
    capWidth = 1.0;
    // There are four override slots: start or end, each at a gap or at the line's own end.
    const CapOverride& o =
        overrides[isStart ? (atGap ? kDashStart : kLineStart) : (atGap ? kDashEnd : kLineEnd)];
    if (o.enabled) {
        capLength = o.length;
        capWidth = o.width;
    }
    // The reduction comes after the override and shrinks it too: an override length of 3 ends as
    // 2.
    if (reducedCaps) {
        capLength *= 2.0 / 3.0;
        capWidth *= 2.0 / 3.0;
    }
    const double d = DirectionOf(end, toward);
    // The shapes below are given in units of u along and v across. With a width factor of 1, v is
    // the line width, so nodes at .5 * v meet the body's corners.
    const double u = width * capLength;
    const double v = width * capWidth;
    auto world = [&](double along, double across) { return OffsetPoint(end, along, across, d); };

    if (type == kCapRound) {
        CVectorPath arc;
        // The half circle runs from 90 to 270 degrees off the line's direction, round the side
        // away from it. Only capLength sets the radius; capWidth plays no part. At a factor of 1
        // the radius is half the width and the arc meets the body's corners.
        AppendArc(end, width * capLength / 2.0, d + 90.0, d + 270.0, &arc);
        for (int32_t i = 0; i < arc.GetCount(); ++i)
            nodes.push_back(*arc.GetPathNode(i));
        return nodes;
    }
    std::vector<LocalNode> local;
    switch (type) {
    case 2: // forked tail
        local = {{0, .5 * v},        {-u, .5 * v},  {-.5 * u, .1 * v},
                 {-.5 * u, -.1 * v}, {-u, -.5 * v}, {0, -.5 * v}};
        break;
    case 3: // triangle
        // At width 4 and factors of 1 the base reaches from 4 to -4 across, twice the line's
        // width, and the tip lies 4 beyond the end.
        local = {{0, v}, {-u, 0}, {0, -v}};
        break;
    case 4: // pointed square
        local = {{0, .5 * v}, {-.5 * u, .5 * v}, {-u, 0}, {-.5 * u, -.5 * v}, {0, -.5 * v}};
        break;
    case 5: // pointed arch
        // Only the two base nodes carry handles, so the sides curve but the tip stays a corner.
        local = {{0, .5 * v, NAN, NAN, -.55 * u, .5 * v},
                 {-u, 0},
                 {0, -.5 * v, -.55 * u, -.5 * v, NAN, NAN}};
        break;
    case 6: // barbed arrow
        local = {{0, .5 * v}, {.5 * u, v}, {0, v}, {-u, 0}, {0, -v}, {.5 * u, -v}, {0, -.5 * v}};
        break;
    case 7: // rounded bulb
        local = {{0, .5 * v},        {-.3 * u, .9 * v},  {-.9 * u, .7 * v}, {-1.2 * u, 0},
                 {-.9 * u, -.7 * v}, {-.3 * u, -.9 * v}, {0, -.5 * v}};
        SmoothHandles(&local, 0, local.size() - 1);
        break;
    case 8: // round bulb of three curved nodes
        local = {{0, .5 * v, .2 * u, .5 * v, -.55 * u, .5 * v},
                 {-u, 0, -u, .275 * v, -u, -.275 * v},
                 {0, -.5 * v, -.55 * u, -.5 * v, .2 * u, -.5 * v}};
        break;
    case 9: // short point within the line
        local = {{0, .5 * v}, {-.5 * u, 0}, {0, -.5 * v}};
        break;
    case 10: // ball on a stem
        local = {{0, .3 * v},        {-.4 * u, .3 * v},  {-.5 * u, .6 * v},
                 {-1.0 * u, .6 * v}, {-1.2 * u, 0},      {-1.0 * u, -.6 * v},
                 {-.5 * u, -.6 * v}, {-.4 * u, -.3 * v}, {0, -.3 * v}};
        // Nodes 2 to 6 are the ball. The stem's nodes stay outside the run and keep straight
        // edges.
        SmoothHandles(&local, 2, 6);
        break;
    case 11: // arrow on a shaft
        local = {{0, .5 * v},   {-.3 * u, .5 * v},  {-.3 * u, v}, {-u, 0},
                 {-.3 * u, -v}, {-.3 * u, -.5 * v}, {0, -.5 * v}};
        break;
    case 12: { // circle on a stem: the stem's corners, then the whole circle from the stem
        // With u = 10 the radius is 5 and the centre lies at -9, so the circle touches the stem's
        // end at -4 and reaches out to -14.
        const double r = .5 * u;
        const PathPoint centre = {-.4 * u - r, 0};
        CVectorPath circle;
        ::AppendArc(centre, r, 180.0, -180.0, &circle);
        local.push_back({0, .3 * v});
        for (int32_t i = 0; i < circle.GetCount(); ++i) {
            // Turned half a circle about the centre so that it starts and ends at the stem.
            auto turn = [&](const PathPoint& p) {
                return PathPoint{2 * centre.x - p.x, 2 * centre.y - p.y};
            };
            const PathNode* n = circle.GetPathNode(i);
            const PathPoint a = turn(n->anchor), in = turn(n->inHandle), out = turn(n->outHandle);
            local.push_back({a.x, a.y, in.x, in.y, out.x, out.y});
        }
        local.push_back({0, -.3 * v});
        break;
    }
    case 13: // bow tie
        local = {{0, .5 * v},   {0, v},  {-.4 * u, v}, {-.2 * u, 0},
                 {-.4 * u, -v}, {0, -v}, {0, -.5 * v}};
        break;
    default:
        return nodes;
    }
    for (const LocalNode& n : local) {
        PathNode node(world(n.along, n.across));
        if (!std::isnan(n.inAlong))
            node.inHandle = world(n.inAlong, n.inAcross);
        if (!std::isnan(n.outAlong))
            node.outHandle = world(n.outAlong, n.outAcross);
        nodes.push_back(node);
    }
    return nodes;
}

void CPathStroker::Cap(CVectorPath* out, const PathPoint& end, const PathPoint& toward, int type,
                       bool isStart, bool atGap)
{
    AppendFigure(out, CapNodes(end, toward, type, isStart, atGap));
}

// Fills the gap on the outer side of the bend at b. The inner side needs nothing, since the two
// bodies overlap there.
void CPathStroker::Join(CVectorPath* out, const PathPoint& a, const PathPoint& b,
                        const PathPoint& c)
{
    if (width == 1.0)
        return;
    previousAngle = DirectionOf(a, b);
    angle = DirectionOf(b, c);
    const double turn = Normalise360(angle - previousAngle);
    // A line that turns straight back on itself has no outer side to choose, so it gets no join.
    if (std::fabs(180.0 - turn) <= epsilon)
        return;
    // The outer side is the one whose corners lie farther from a and c.
    auto corners = [&](double side, PathPoint* in, PathPoint* outCorner) {
        *in = OffsetPoint(b, 0, side * halfWidth, previousAngle);
        *outCorner = OffsetPoint(b, 0, side * halfWidth, angle);
        // For a = (0,0), b = (10,0), c = (10,10) at width 2, the plus corners (10,1) and (9,0) sum
        // to about 38.1 and the minus corners (10,-1) and (11,0) to about 42.1, so minus is the
        // outer side.
        return PointDistance(*in, a) + PointDistance(*in, c) + PointDistance(*outCorner, a) +
               PointDistance(*outCorner, c);
    };
    PathPoint inPlus, outPlus, inMinus, outMinus;
    const double plus = corners(1.0, &inPlus, &outPlus);
    const double minus = corners(-1.0, &inMinus, &outMinus);
    const double side = plus >= minus ? 1.0 : -1.0;
    const PathPoint cornerIn = side > 0 ? inPlus : inMinus;
    const PathPoint cornerOut = side > 0 ? outPlus : outMinus;

    if (joinType == kJoinRound) {
        const double from = previousAngle + side * 90.0;
        const double to = angle + side * 90.0;
        double sweep = Normalise360(to - from);
        // Directions that agree leave no gap; the sweep may then come out near 0 or near 360.
        if (sweep <= epsilon || 360.0 - sweep <= epsilon)
            return;
        CVectorPath arc;
        // Swapping the ends when the sweep exceeds 180 makes the arc take the short way: 270 one
        // way is 90 the other. AppendFigure evens out the direction afterwards.
        if (sweep <= 180.0)
            AppendArc(b, halfWidth, from, to, &arc);
        else
            AppendArc(b, halfWidth, to, from, &arc);
        std::vector<PathNode> figure;
        for (int32_t i = 0; i < arc.GetCount(); ++i)
            figure.push_back(*arc.GetPathNode(i));
        // The centre closes the arc into a pie slice that reaches into both bodies.
        figure.push_back(PathNode(b));
        AppendFigure(out, figure);
        return;
    }

    const PathPoint innerIn = side > 0 ? inMinus : inPlus;
    const PathPoint innerOut = side > 0 ? outMinus : outPlus;
    const double innerAcross = -side * halfWidth;
    // Where the inner edges of the two bodies cross, (9,1) in the example above. Short segments
    // may not cross at all, and the wedge then starts from b.
    PathPoint inner = IntersectSegments(OffsetPoint(a, 0, innerAcross, previousAngle), innerIn,
                                        innerOut, OffsetPoint(c, 0, innerAcross, angle));
    if (inner.x == 0.0 && inner.y == 0.0)
        inner = b;
    std::vector<PathNode> wedge = {PathNode(inner), PathNode(cornerIn)};
    if (joinType == kJoinMiter && miterLimit > 1.0) {
        // The angle between the two segments as seen from b, folded into 0 to 180: directions 0
        // and 90 give 270 and then 90.
        double theta = std::fmod(std::fabs(180.0 - previousAngle + angle), 360.0);
        if (theta > 180.0)
            theta = 360.0 - theta;
        const double lengthIn = PointDistance(a, b);
        const double lengthOut = PointDistance(b, c);
        // A near-zero angle would make the sine below vanish and the tip run off to infinity, and
        // segments of almost no length have no dependable direction.
        if (theta > epsilon && lengthIn > 2 * epsilon && lengthOut > 2 * epsilon &&
            std::fabs(std::fabs(angle - previousAngle) - 180.0) > 0.0) {
            const double miter = halfWidth / std::sin(theta * kPi / 360.0);
            // The ratio is rounded before the test, so a limit of 2 still admits 2.49 but not 2.5.
            // Past the limit the wedge stays a plain bevel.
            const double ratio = std::round(2.0 * miter / width);
            if (ratio <= miterLimit + 2 * epsilon) {
                // The sum of both corner offsets points from b out through the bend. With corners
                // (10,-1) and (11,0) it is (1,-1), and a miter of about 1.414 puts the tip at
                // (11,-1).
                const PathPoint bisector = {cornerIn.x + cornerOut.x - 2 * b.x,
                                            cornerIn.y + cornerOut.y - 2 * b.y};
                const double length = std::hypot(bisector.x, bisector.y);
                if (length > epsilon)
                    wedge.push_back(PathNode(PathPoint{b.x + bisector.x / length * miter,
                                                       b.y + bisector.y / length * miter}));
            }
        }
    }
    wedge.push_back(PathNode(cornerOut));
    AppendFigure(out, wedge);
}

void CPathStroker::StrokeFigure(const CVectorPath& path, int32_t first, int32_t last,
                                bool pathDashed, CVectorPath* out)
{
    const PathNode* head = path.GetPathNode(first);
    const PathNode* tail = path.GetPathNode(last);
    const bool closed = tail->Has(kNodeClosing);
    // A figure that begins at a dash takes the dash caps at both ends. Otherwise it begins the
    // line itself: the line's start cap applies, and the end is a dash end only if the path was
    // dashed. With capsOnDashEnds off, dashes get the line's caps throughout.
    if (head->dashStart && capsOnDashEnds) {
        startCap = dashStartCap;
        endCap = dashEndCap;
    } else {
        startCap = lineStartCap;
        endCap = pathDashed && capsOnDashEnds ? dashEndCap : lineEndCap;
    }
    // The last dash ends where the line ends, so the line's own cap overrides the dash cap chosen
    // above.
    if (tail->lineEnd)
        endCap = lineEndCap;
    if (closed) {
        startCap = kCapNone;
        endCap = kCapNone;
    }
    // These two only select the override slot in CapNodes; the cap type is already settled.
    const bool startAtGap = head->dashStart != 0;
    const bool endAtGap = pathDashed && !tail->lineEnd;

    std::vector<Polyline> lines;
    auto addSegment = [&](const PathNode& a, const PathNode& b) {
        if (IsStraight(a, b))
            lines.push_back({a.anchor, b.anchor});
        else
            lines.push_back(FlattenCurve(a, b));
    };
    for (int32_t i = first; i < last; ++i)
        addSegment(*path.GetPathNode(i), *path.GetPathNode(i + 1));
    if (closed && last > first)
        addSegment(*tail, *head);
    // A figure of a single node has no segment and so no direction for a cap; it leaves nothing in
    // the output.
    if (lines.empty())
        return;

    const bool capped = startCap != kCapNone || endCap != kCapNone;
    const Polyline& firstLine = lines.front();
    const Polyline& lastLine = lines.back();
    std::vector<PathNode> startNodes =
        CapNodes(firstLine[0], firstLine[1], startCap, true, startAtGap);
    std::vector<PathNode> endNodes =
        CapNodes(lastLine.back(), lastLine[lastLine.size() - 2], endCap, false, endAtGap);
    bool startMerged = false;
    bool endMerged = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        const Polyline& line = lines[k];
        if (capsOnly)
            break;
        // A skipped first or last segment leaves its cap unmerged, and the cap is then added below
        // as a figure of its own.
        if (line.size() == 2 &&
            (capped && (dotsOnly || PointDistance(line[0], line[1]) < kMinimumCappedLength)))
            continue;
        std::vector<PathNode> ring;
        BodyRing(line, &ring);
        const size_t sideLength = ring.size() / 2;
        // Caps join their body: the end cap between the two sides at the end, the start cap
        // after the side that comes back to the start.
        if (k + 1 == lines.size() && !endNodes.empty()) {
            ring.insert(ring.begin() + sideLength, endNodes.begin(), endNodes.end());
            endMerged = true;
        }
        if (k == 0 && !startNodes.empty()) {
            ring.insert(ring.end(), startNodes.begin(), startNodes.end());
            startMerged = true;
        }
        if (line.size() == 2)
            angle = DirectionOf(line[0], line[1]);
        AppendFigure(out, ring);
    }
    if (!startMerged)
        AppendFigure(out, startNodes);
    if (!endMerged)
        AppendFigure(out, endNodes);
    if (capsOnly)
        return;
    // The neighbours passed are the last but one point before the bend and the second point after
    // it, so a flattened curve joins along its end chord and not along its whole span.
    for (size_t k = 0; k + 1 < lines.size(); ++k)
        Join(out, lines[k][lines[k].size() - 2], lines[k].back(), lines[k + 1][1]);
    if (closed && lines.size() > 1)
        Join(out, lastLine[lastLine.size() - 2], lastLine.back(), firstLine[1]);
}

// Returns a new path that the caller owns, or nullptr for a missing or refused path, for nothing
// to stroke and for a failure. With dashOnly the answer is the dashed line itself, or a plain copy
// when there is no pattern, and no outline is made.
CVectorPath* CPathStroker::BuildOutline(const CVectorPath* path, bool dashOnly)
{
    if (path == nullptr)
        return nullptr;
    for (int32_t i = 0; i < path->GetCount(); ++i) {
        const PathNode* node = path->GetPathNode(i);
        if (node == nullptr || !IsUsable(node->anchor) || !IsUsable(node->inHandle) ||
            !IsUsable(node->outHandle))
            return nullptr;
    }
    std::unique_ptr<CVectorPath> dashedPath;
    // A thrown VeloqErrorCode or a failed allocation ends in nullptr, and the unique_ptrs free
    // whatever was half built.
    try {
        // Negative entries count as 0 and the sum is 64 bits wide, so large entries can't overflow
        // it. A pattern with no length at all is treated as undashed.
        int64_t patternLength = 0;
        for (int32_t entry : dashPattern)
            patternLength += std::max(entry, 0);
        if (dashed && dashPattern.size() > 1 && patternLength > 0) {
            dotsOnly = 1;
            // The even entries are the dashes: {1, 3, 1, 5} is dots only, {1, 3, 2, 5} is not. For
            // dots with caps, StrokeFigure leaves out the straight bodies.
            for (size_t i = 0; i < dashPattern.size(); i += 2)
                dotsOnly = dotsOnly && dashPattern[i] == 1;
            // The dasher's sample table is large: it lives on the heap for the call.
            auto dasher = std::make_unique<CPathDasher>();
            dasher->SetDashPattern(dashPattern);
            dashedPath = std::make_unique<CVectorPath>();
            dasher->DashPath(path, dashedPath.get());
        } else {
            dotsOnly = 0;
        }
        if (dashOnly) {
            if (dashedPath)
                return dashedPath.release();
            auto copy = std::make_unique<CVectorPath>();
            if (path->CopyNodesTo(copy.get()) != VE_SUCCESS)
                return nullptr;
            return copy.release();
        }
        const CVectorPath* source = dashedPath ? dashedPath.get() : path;
        if (source->GetCount() == 0)
            return nullptr;
        // Lines thinner than 1 get bevels whatever join the style asks for.
        if (width < 1.0)
            joinType = kJoinBevel;
        auto out = std::make_unique<CVectorPath>();
        for (int32_t first = 0; first < source->GetCount();) {
            const int32_t last = source->FigureLastFrom(first);
            StrokeFigure(*source, first, last, dashedPath != nullptr, out.get());
            first = last + 1;
        }
        return out.release();
    } catch (VeloqErrorCode) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CPathStroker::SetArcScale(double x, double y)
{
    auto factor = [](double f) {
        if (!std::isfinite(f) || f == 0.0)
            return 1.0;
        // A negative factor means a division: -4 gives 0.25. Zero and non-finite values become 1,
        // so the stored scales are positive.
        return f > 0.0 ? f : 1.0 / -f;
    };
    m_scaleX = factor(x);
    m_scaleY = factor(y);
}
