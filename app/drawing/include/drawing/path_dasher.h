#pragma once
// The first stage of stroking: a path cut into the "on" runs of a dash pattern. Dash lengths
// are counted in pixel steps along a rasterised copy of each segment, so a dash looks the same
// whatever the curvature; the runs themselves are cut out of the source curves exactly.

#include <drawing/vector_path.h>

#include <cstdint>
#include <vector>

// The pixel chain of one segment: consecutive points differ by one pixel in x or in y.
class CPointChain
{
  public:
    CPointChain() = default;
    ~CPointChain();
    CPointChain(const CPointChain&) = delete;
    CPointChain& operator=(const CPointChain&) = delete;

    // Grows by max(4, min(1024, size / 8)) zeroed entries when full; throws VE_OUT_OF_MEMORY.
    void Add(const PathPoint& point);
    void RemoveAll() { m_nSize = 0; }
    int32_t GetSize() const { return m_nSize; }
    int32_t GetCapacity() const { return m_nCapacity; }
    const PathPoint& operator[](int32_t index) const { return m_pPoints[index]; }
    bool IsFull() const { return m_nSize >= kMaxChainPoints; }

    // Beyond this many points of one segment the rest of it joins the run it is in.
    static constexpr int32_t kMaxChainPoints = 1 << 22;

  private:
    PathPoint* m_pPoints = nullptr;
    int32_t m_nSize = 0;
    int32_t m_nCapacity = 0;
};

struct CurveSample
{
    double x = 0.0;
    double y = 0.0;
    BYTE consumed = 0;
};

// The sampling constants and the sample table of the current cubic segment.
class CCurveSampler
{
  public:
    static constexpr int kSampleEntries = 4096;

    CCurveSampler() = default;

    void SetParameter(double value)
    {
        t = value;
        t2 = value * value;
        t3 = t2 * value;
    }
    // Appends the 4-connected pixel steps from the rounded from-point up to, not including,
    // the rounded to-point (that one pixel when they coincide; never the chain's last point
    // twice). Answers the number of points appended.
    int RasterizeLine(const PathPoint& from, const PathPoint& to, CPointChain* chain) const;
    // The direction from a to b and from a to c (from b to a and b to c when fromEnd) differ by
    // less than the angle tolerance.
    bool IsAlignedWithChord(const PathPoint& a, const PathPoint& b, const PathPoint& c,
                            bool fromEnd) const;
    // c lies nearer than the tolerance to the line through a and b.
    bool IsNearChord(const PathPoint& a, const PathPoint& b, const PathPoint& c,
                     double tolerance) const;
    // The table of rounded curve points for t = 0, step, ... below 1.
    void BuildSamples(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                      const PathPoint& p1);
    // The parameter of the first unconsumed sample within 2 pixels of the point, the entries
    // passed over becoming consumed; last when there is none.
    double FindParameter(const PathPoint& point, double last);
    // From tStart, the first parameter whose rounded curve point lies within a pixel of the
    // target; 1.0 when none does.
    double StepToPoint(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                       const PathPoint& p1, const PathPoint& target, double tStart);
    // The exact piece of the cubic between two parameters: q[0] .. q[3].
    static void CutSubCurve(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                            const PathPoint& p1, double t0, double t1, PathPoint q[4]);

    double step = 0.0005;
    CurveSample samples[kSampleEntries];
    int sampleCount = 0;
    double angleTolerance = 2.0;
    double chordTolerance = 1.5;
    double t = 0.0;
    double t2 = 0.0;
    double t3 = 0.0;
    double degreesPerRadian = 57.29578;

  private:
    int m_nCursor = 0;
};

inline constexpr int kDashEntries = 100;

class CPathDasher : public CPointChain
{
  public:
    CPathDasher() = default;

    // At most the first 100 entries; even ones are "on" lengths, odd ones "off". Negative
    // entries count as 0.
    void SetDashPattern(const std::vector<int32_t>& pattern);
    void AdvanceDash();
    // The segment that starts at the node index (advancing past single-node figures and onto
    // figure starts); false when there is none.
    bool NextSegment(const CVectorPath* path, int32_t* index, PathPoint* p0, PathPoint* c0,
                     PathPoint* c1, PathPoint* p1, CVectorPath* result);
    // Appends the dash runs of source to result. A pattern without length copies the path
    // undashed.
    void DashPath(const CVectorPath* source, CVectorPath* result);

    // The pattern's total length.
    int64_t GetPatternLength() const;

    CCurveSampler sampler;
    int32_t onLengths[kDashEntries] = {};
    int32_t offLengths[kDashEntries] = {};
    int32_t onCount = 0;
    int32_t offCount = 0;
    int32_t onIndex = 0;
    int32_t offIndex = 0;
    int32_t gapCarry = 0;
    int32_t dashCarry = 0;
    BYTE figureHasRun = 0;
    BYTE figureClosed = 0;
    PathPoint runStart;
    PathPoint runControl1;
    PathPoint runControl2;
    PathPoint runEnd;

  private:
    int32_t CurrentOn() const { return onCount > 0 ? onLengths[onIndex] : 0; }
    int32_t CurrentOff() const { return offCount > 0 ? offLengths[offIndex] : 0; }
    void DashSegment(const PathPoint& p0, const PathPoint& c0, const PathPoint& c1,
                     const PathPoint& p1, CVectorPath* result);
    void EmitRun(bool continuing, CVectorPath* result);
    void MarkLineEnd(CVectorPath* result);

    int32_t m_nFigureStart = -1;
    int32_t m_nFigureFirstNode = -1;
    bool m_bFigureEmitted = false;
};
