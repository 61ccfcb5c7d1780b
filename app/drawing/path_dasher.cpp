/*
 * Cuts a path into dashes by walking every cubic segment as a chain of pixels and splitting the
 * curve where the pattern switches. DashPath pulls segments from NextSegment and passes them to
 * DashSegment, which fills its own point chain, maps chain positions back to curve parameters and
 * hands the pieces to EmitRun. Lengths count chain steps of one pixel along x or y, so a diagonal
 * costs dx + dy. Pattern indexes and the two carries survive from segment to segment and restart
 * with each figure. FindParameter relies on BuildSamples having run for the same curve.
 */
#include <drawing/path_dasher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A look-up accepts the first sample nearer than this to the chain point.
constexpr double kSampleProximity = 2.0;
// StepToPoint stops within this distance of its target (compared squared).
constexpr double kStepProximity = 1.0;
// Coordinates beyond this are not walked.
constexpr double kLargestCoordinate = 16777216.0;

struct Cubic
{
    PathPoint p0, c0, c1, p1;

    PathPoint At(double t) const
    {
        const double u = 1.0 - t;
        const double w0 = u * u * u;
        const double w1 = 3 * t * u * u;
        const double w2 = 3 * t * t * u;
        const double w3 = t * t * t;
        return {w0 * p0.x + w1 * c0.x + w2 * c1.x + w3 * p1.x,
                w0 * p0.y + w1 * c0.y + w2 * c1.y + w3 * p1.y};
    }
    // The weights are the derivatives of those in At. At t = 0 the result is 3 * (c0 - p0), which
    // is why CutSubCurve divides by three to get back to a handle.
    PathPoint Derivative(double t) const
    {
        const double w0 = -3 + 6 * t - 3 * t * t;
        const double w1 = 3 - 12 * t + 9 * t * t;
        const double w2 = 6 * t - 9 * t * t;
        const double w3 = 3 * t * t;
        return {w0 * p0.x + w1 * c0.x + w2 * c1.x + w3 * p1.x,
                w0 * p0.y + w1 * c0.y + w2 * c1.y + w3 * p1.y};
    }
};

// The comparisons keep later rounding within int range and bound the length of a walk. A cubic
// stays inside the hull of its four points, so checking those covers the points between them too.
bool IsUsable(const PathPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kLargestCoordinate &&
           std::fabs(p.y) <= kLargestCoordinate;
}

// Puts a curve point on the same pixel grid that RasterizeLine uses, so the two can be compared.
PathPoint RoundedPoint(const PathPoint& p)
{
    return {double(RoundCoordX(p.x)), double(RoundCoordY(p.y))};
}

} // namespace

CPointChain::~CPointChain()
{
    delete[] m_pPoints;
}

void CPointChain::Add(const PathPoint& point)
{
    if (m_nSize >= m_nCapacity) {
        // Growth is an eighth of the size, held between 4 and 1024: an empty chain gets 4 slots,
        // one of 800 gets 100 more.
        const int32_t growth = std::max(4, std::min(1024, m_nSize / 8));
        PathPoint* larger = new (std::nothrow) PathPoint[size_t(m_nCapacity) + growth];
        // Thrown before any member changes, so the chain keeps its old points and capacity.
        if (larger == nullptr)
            throw VE_OUT_OF_MEMORY;
        if (m_nSize > 0)
            std::memcpy(larger, m_pPoints, sizeof(PathPoint) * m_nSize);
        delete[] m_pPoints;
        m_pPoints = larger;
        m_nCapacity += growth;
    }
    m_pPoints[m_nSize++] = point;
}

// Appends the pixels from one point towards the other and returns how many were added. The end
// pixel is left out, because the next chord starts there: (0,0) to (3,1) gives (0,0), (1,0),
// (1,1), (2,1). Only when both ends round to one pixel is that pixel itself appended.
int CCurveSampler::RasterizeLine(const PathPoint& from, const PathPoint& to,
                                 CPointChain* chain) const
{
    if (chain == nullptr || !IsUsable(from) || !IsUsable(to))
        return 0;
    int appended = 0;
    auto append = [&](int x, int y) {
        if (chain->IsFull())
            return;
        const int32_t size = chain->GetSize();
        // Chords that meet on a pixel must not count it twice, or dash lengths would shrink.
        if (size > 0 && (*chain)[size - 1].x == x && (*chain)[size - 1].y == y)
            return;
        chain->Add({double(x), double(y)});
        ++appended;
    };
    int x = RoundCoordX(from.x);
    int y = RoundCoordY(from.y);
    const int endX = RoundCoordX(to.x);
    const int endY = RoundCoordY(to.y);
    if (x == endX && y == endY) {
        append(x, y);
        return appended;
    }
    const int stepX = endX >= x ? 1 : -1;
    const int stepY = endY >= y ? 1 : -1;
    const int64_t dx = std::llabs(int64_t(endX) - x);
    const int64_t dy = std::llabs(int64_t(endY) - y);
    // The error equals y steps done times dx minus x steps done times dy. For a vertical line it
    // would stay 0 and keep stepping x past the end, so it starts at -1 and only y moves.
    int64_t error = dx == 0 ? -1 : 0;
    // One axis moves per turn, and the exact integer error makes both axes arrive together after
    // dx + dy steps.
    while ((x != endX || y != endY) && !chain->IsFull()) {
        append(x, y);
        if (error >= 0) {
            x += stepX;
            error -= dy;
        } else {
            y += stepY;
            error += dx;
        }
    }
    return appended;
}

// Compares the chord's direction with that of a control point, both seen from the anchor the
// control belongs to: a, or b when fromEnd is set. This catches a control lying on the chord's
// line but pointing away from the other end, which IsNearChord accepts.
bool CCurveSampler::IsAlignedWithChord(const PathPoint& a, const PathPoint& b, const PathPoint& c,
                                       bool fromEnd) const
{
    const PathPoint& origin = fromEnd ? b : a;
    const PathPoint& along = fromEnd ? a : b;
    // A control point on its anchor does not bend the run.
    if (c.x == origin.x && c.y == origin.y)
        return true;
    auto direction = [&](const PathPoint& to) {
        const double dx = to.x - origin.x;
        const double dy = to.y - origin.y;
        return dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dy, dx) * degreesPerRadian;
    };
    return std::fabs(direction(along) - direction(c)) < angleTolerance;
}

// Measures the distance from c to the infinite line through a and b. With a = (0,0), b = (10,0)
// and c = (4,3), cross is 30 and chord is 100, so the distance is sqrt(900 / 100) = 3.
bool CCurveSampler::IsNearChord(const PathPoint& a, const PathPoint& b, const PathPoint& c,
                                double tolerance) const
{
    const double cx = b.x - a.x;
    const double cy = b.y - a.y;
    const double chord = cx * cx + cy * cy;
    // A chord without length has no line to measure from and would divide by zero.
    if (chord == 0.0)
        return PointDistance(a, c) < tolerance;
    const double cross = cx * (c.y - a.y) - cy * (c.x - a.x);
    return std::sqrt(cross * cross / chord) < tolerance;
}

// Stores the rounded curve position for each multiple of step below 1, so that entry i stands for
// parameter i * step. It also rewinds the cursor, which must happen before a new curve is
// searched.
void CCurveSampler::BuildSamples(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                                 const PathPoint& p1)
{
    sampleCount = 0;
    m_nCursor = 0;
    for (int i = 0; i < kSampleEntries; ++i) {
        const double value = i * step;
        if (value >= 1.0)
            break;
        SetParameter(value);
        const double u = 1.0 - t;
        const double w0 = u * u * u;
        const double w1 = 3 * t * u * u;
        const double w2 = 3 * t2 * u;
        const double w3 = t3;
        samples[i].x = RoundCoordX(w0 * p0.x + w1 * c0.x + w2 * c1.x + w3 * p1.x);
        samples[i].y = RoundCoordY(w0 * p0.y + w1 * c0.y + w2 * c1.y + w3 * p1.y);
        samples[i].consumed = 0;
        ++sampleCount;
    }
}

// Searches forward from the cursor and leaves it on the match, so parameters do not run backwards
// where a curve passes near itself. The matched sample stays available, so two close chain points
// can share one parameter. Without a match the caller's last parameter is returned and the cursor
// stays put.
double CCurveSampler::FindParameter(const PathPoint& point, double last)
{
    for (int i = m_nCursor; i < sampleCount; ++i) {
        if (samples[i].consumed)
            continue;
        if (PointDistance(samples[i].x, samples[i].y, point.x, point.y) < kSampleProximity) {
            for (int j = m_nCursor; j < i; ++j)
                samples[j].consumed = 1;
            m_nCursor = i;
            return i * step;
        }
    }
    return last;
}

// Evaluates the curve itself, so it needs no samples and leaves the cursor alone. Returns 1.0, the
// curve's end, when no step comes close enough.
double CCurveSampler::StepToPoint(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                                  const PathPoint& p1, const PathPoint& target, double tStart)
{
    const Cubic cubic = {p0, c0, c1, p1};
    for (double value = tStart; value < 1.0; value += step) {
        const PathPoint at = RoundedPoint(cubic.At(value));
        const double dx = at.x - target.x;
        const double dy = at.y - target.y;
        if (dx * dx + dy * dy <= kStepProximity * kStepProximity)
            return value;
    }
    return 1.0;
}

// Builds the cubic for the part between t0 and t1 from its end points and tangents. For t0 = 0 and
// t1 = 0.5, third is 1/6 and the first tangent is 3 * (c0 - p0), so q[1] lands halfway between p0
// and c0.
void CCurveSampler::CutSubCurve(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                                const PathPoint& p1, double t0, double t1, PathPoint q[4])
{
    const Cubic cubic = {p0, c0, c1, p1};
    // Taking the anchors themselves at the ends avoids rounding drift, so runs of neighbouring
    // segments meet exactly.
    q[0] = t0 <= 0.0 ? p0 : cubic.At(t0);
    q[3] = t1 >= 1.0 ? p1 : cubic.At(t1);
    const double third = (t1 - t0) / 3.0;
    const PathPoint d0 = cubic.Derivative(t0);
    const PathPoint d1 = cubic.Derivative(t1);
    q[1] = {q[0].x + third * d0.x, q[0].y + third * d0.y};
    q[2] = {q[3].x - third * d1.x, q[3].y - third * d1.y};
}

// Even entries are dashes and odd ones gaps; negative lengths become 0 and entries past
// kDashEntries are ignored. {5, 3, 2} gives dashes 5, 2 and the single gap 3.
void CPathDasher::SetDashPattern(const std::vector<int32_t>& pattern)
{
    onCount = 0;
    offCount = 0;
    const size_t used = std::min<size_t>(pattern.size(), kDashEntries);
    for (size_t i = 0; i < used; ++i) {
        const int32_t length = std::max(pattern[i], 0);
        if (i % 2 == 0)
            onLengths[onCount++] = length;
        else
            offLengths[offCount++] = length;
    }
    onIndex = 0;
    offIndex = 0;
}

// Each list wraps by its own count, so dashes 5, 2 with gap 3 run as 5, 3, 2, 3 and repeat. The
// count checks avoid a modulo by zero.
void CPathDasher::AdvanceDash()
{
    onIndex = onCount > 0 ? (onIndex + 1) % onCount : 0;
    offIndex = offCount > 0 ? (offIndex + 1) % offCount : 0;
}

int64_t CPathDasher::GetPatternLength() const
{
    int64_t total = 0;
    for (int32_t i = 0; i < onCount; ++i)
        total += onLengths[i];
    for (int32_t i = 0; i < offCount; ++i)
        total += offLengths[i];
    return total;
}

// Applies to the figure just finished, so it has to run before NextSegment overwrites the figure
// state.
void CPathDasher::MarkLineEnd(CVectorPath* result)
{
    if (m_bFigureEmitted && !figureClosed && result->GetCount() > 1)
        result->GetPathNode(result->GetCount() - 1)->lineEnd = 1;
}

// Delivers the segment that starts at *index, and returns false when the path has no more. The
// caller moves the index on after each segment; here it moves only to step over the last node of
// an open figure.
bool CPathDasher::NextSegment(const CVectorPath* path, int32_t* index, PathPoint* p0, PathPoint* c0,
                              PathPoint* c1, PathPoint* p1, CVectorPath* result)
{
    if (path == nullptr || index == nullptr)
        return false;
    for (;;) {
        const int32_t i = *index;
        const PathNode* node = path->GetPathNode(i);
        if (node == nullptr)
            return false;
        // Comparing with m_nFigureStart makes the reset happen once per figure, so every figure
        // begins with the first dash.
        if ((node->figureStart || i == 0) && i != m_nFigureStart) {
            gapCarry = 0;
            dashCarry = 0;
            onIndex = 0;
            offIndex = 0;
            if (result != nullptr)
                MarkLineEnd(result);
            m_nFigureStart = i;
            m_bFigureEmitted = false;
            figureClosed = path->IsFigureClosed(i) ? 1 : 0;
            // A closed figure counts as having a run already, so even its first run gets dashStart
            // in EmitRun; in an open figure the first run goes without.
            figureHasRun = figureClosed;
        }
        const PathNode* next = nullptr;
        if (node->Has(kNodeClosing)) {
            next = path->GetPathNode(path->FigureStartOf(i));
        } else {
            next = path->GetPathNode(i + 1);
            if (next == nullptr)
                return false;
            // The next node belongs to another figure, so no segment joins the two.
            if (next->figureStart) {
                ++*index;
                continue;
            }
        }
        *p0 = node->anchor;
        *c0 = node->outHandle;
        *c1 = next->inHandle;
        *p1 = next->anchor;
        return true;
    }
}

// Writes the piece held in the run fields. A continuing run adds only its end node and reuses the
// last node of the result as its start, so a dash crosses an anchor unbroken. Handles are written
// only for pieces that really bend.
void CPathDasher::EmitRun(bool continuing, CVectorPath* result)
{
    const CCurveSampler& s = sampler;
    const bool straight = s.IsNearChord(runStart, runEnd, runControl1, s.chordTolerance) &&
                          s.IsNearChord(runStart, runEnd, runControl2, s.chordTolerance) &&
                          s.IsAlignedWithChord(runStart, runEnd, runControl1, false) &&
                          s.IsAlignedWithChord(runStart, runEnd, runControl2, true);
    PathNode* last = result->GetPathNode(result->GetCount() - 1);
    if (!continuing || last == nullptr) {
        PathNode* start = new PathNode(runStart);
        if (start == nullptr)
            return;
        start->figureStart = 1;
        if (!straight)
            start->outHandle = runControl1;
        if (figureHasRun)
            start->dashStart = 1;
        figureHasRun = 1;
        // The result keeps the node once it is appended; on failure it still belongs to this
        // method.
        if (result->AppendPathNode(start) != VE_SUCCESS) {
            delete start;
            return;
        }
        last = start;
    } else {
        // The old out handle must be replaced, since this node now leads into the new piece.
        last->outHandle = straight ? last->anchor : runControl1;
    }
    PathNode* end = new PathNode(runEnd);
    if (end == nullptr)
        return;
    if (!straight)
        end->inHandle = runControl2;
    if (result->AppendPathNode(end) != VE_SUCCESS) {
        delete end;
        return;
    }
    m_bFigureEmitted = true;
}

// Example with pattern 4, 2 and a chain of 9 steps: dashes cover 0 to 4 and 6 to 10, so one step
// is left in dashCarry and the next segment continues that dash. With 10 steps the dash ends on
// the anchor and gapCarry becomes -2, so the next segment starts at step 2.
void CPathDasher::DashSegment(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                              const PathPoint& p1, CVectorPath* result)
{
    RemoveAll();
    if (!IsUsable(p0) || !IsUsable(c0) || !IsUsable(c1) || !IsUsable(p1))
        return;
    // The pixel chain: the curve walked in the power basis, a chord whenever it moved more
    // than a pixel.
    const PathPoint a = {p1.x - 3 * c1.x + 3 * c0.x - p0.x, p1.y - 3 * c1.y + 3 * c0.y - p0.y};
    const PathPoint b = {3 * (c1.x - 2 * c0.x + p0.x), 3 * (c1.y - 2 * c0.y + p0.y)};
    const PathPoint c = {3 * (c0.x - p0.x), 3 * (c0.y - p0.y)};
    PathPoint last = p0;
    // Stopping short of 1 leaves the last chord to the call after the loop, which aims at p1
    // exactly.
    for (int i = 1; i * sampler.step < 1.0 && !IsFull(); ++i) {
        const double t = i * sampler.step;
        const PathPoint point = {((a.x * t + b.x) * t + c.x) * t + p0.x,
                                 ((a.y * t + b.y) * t + c.y) * t + p0.y};
        if (std::fabs(point.x - last.x) > 1.0 || std::fabs(point.y - last.y) > 1.0) {
            sampler.RasterizeLine(last, point, this);
            last = point;
        }
    }
    sampler.RasterizeLine(last, p1, this);
    // The chain ends on the pixel of p1, so that a segment has exactly its pixel steps.
    sampler.RasterizeLine(p1, p1, this);
    const int64_t lastIndex = int64_t(GetSize()) - 1;
    if (lastIndex <= 0)
        return;
    sampler.BuildSamples(p0, c0, c1, p1);

    int64_t start = 0;
    bool continuing = dashCarry != 0;
    int64_t on = continuing ? dashCarry : CurrentOn();
    int64_t off = CurrentOff();
    dashCarry = 0;
    if (gapCarry != 0) {
        // The unfinished gap is stored as a negative count. If it outlasts this segment, only the
        // remainder is passed on and nothing is drawn.
        const int64_t gap = -int64_t(gapCarry);
        gapCarry = 0;
        if (gap > lastIndex) {
            gapCarry = int32_t(-(gap - lastIndex));
            return;
        }
        start = gap;
    }
    double tLast = 0.0;
    while (start < lastIndex) {
        const int64_t end = start + on;
        // A dash ending exactly on the last step also takes parameter 1, so it reaches p1, but it
        // leaves nothing to carry.
        const bool pastEnd = end >= lastIndex;
        const double t0 = start == 0 ? 0.0 : sampler.FindParameter((*this)[int32_t(start)], tLast);
        const double t1 = pastEnd ? 1.0 : sampler.FindParameter((*this)[int32_t(end)], t0);
        if ((on > 0 || continuing) && t1 >= t0) {
            PathPoint q[4];
            CCurveSampler::CutSubCurve(p0, c0, c1, p1, t0, t1, q);
            runStart = q[0];
            runControl1 = q[1];
            runControl2 = q[2];
            runEnd = q[3];
            EmitRun(continuing && start == 0, result);
        }
        continuing = false;
        tLast = t1;
        if (end > lastIndex) {
            // The pattern is not advanced here, so the gap that follows this dash is still current
            // when the next segment finishes it.
            dashCarry = int32_t(std::min<int64_t>(end - lastIndex, INT32_MAX));
            return;
        }
        int64_t next = end + off;
        AdvanceDash();
        on = CurrentOn();
        off = CurrentOff();
        // The walk always advances, whatever the pattern holds.
        if (next <= start)
            next = start + 1;
        if (next > lastIndex) {
            gapCarry = int32_t(-std::min<int64_t>(next - lastIndex, INT32_MAX));
            return;
        }
        start = next;
    }
}

void CPathDasher::DashPath(const CVectorPath* source, CVectorPath* result)
{
    if (source == nullptr || result == nullptr)
        return;
    // A pattern without length has nothing to cut, so the nodes are copied unchanged.
    if (GetPatternLength() == 0) {
        source->CopyNodesTo(result);
        return;
    }
    // No node has index -1, so the first one is treated as the start of a new figure.
    m_nFigureStart = -1;
    m_bFigureEmitted = false;
    figureClosed = 0;
    figureHasRun = 0;
    int32_t index = 0;
    PathPoint p0, c0, c1, p1;
    while (NextSegment(source, &index, &p0, &c0, &c1, &p1, result)) {
        DashSegment(p0, c0, c1, p1, result);
        ++index;
    }
    // NextSegment marks a figure's end only on meeting the next figure, so the last one is handled
    // here.
    MarkLineEnd(result);
}
