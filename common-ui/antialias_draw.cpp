/*
 * Draws paths and ellipses with smooth edges as coverage values, 0 to 255, into an 8-bit packed
 * bitmap. An ellipse becomes one or two closed contours; a path that encloses no area is first
 * widened into a closed band. ScanConvertPath then checks the bitmap, scales the points to
 * sub-samples and sorts the edges by upper end, an order Scanner depends on. Scanner sweeps the
 * sub-rows downward, fills by non-zero winding and spreads each sub-sample over nearby pixels with
 * a cone filter. Coverage replaces the pixels of the rows it reaches instead of blending with
 * them. Results are 0, 101 for unusable input and 102 for a failed lock or allocation.
 */
#include "common_ui/antialias_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <afxexcept.h>

namespace {

constexpr const char* kUnit = "antialias_draw.cpp";
constexpr int kMaxShift = 8;

AntialiasPoint MakePoint(int16_t flags, double x, double y)
{
    return AntialiasPoint{flags, static_cast<float>(x), static_cast<float>(y)};
}

// ---- Ellipses ----------------------------------------------------------------------------------

struct Point2
{
    double x;
    double y;
};

// The right half from the bottom point upward, the top point left out; the left half mirrors it.
std::vector<Point2> RightHalf(double cx, double cy, double rx, double ry)
{
    // The walk steps in x near the top and bottom and in y along the side, changing over at 45
    // degrees, whose cosine is 0.7071. That keeps the value under each root at about one half or
    // more.
    const double j = rx * 0.7071067811865;
    const double k = ry * 0.7071067811865;
    // The step is the root of the span, so the number of points grows with the root of the radius:
    // rx 100 gives j 70.7 and sx 8.4, rounded up to 9, with points at 9, 18 and on to 63.
    double sx = std::sqrt(j);
    double sy = std::sqrt(k);
    if (sx > 2)
        sx = std::ceil(sx);
    if (sy > 2)
        sy = std::ceil(sy);
    std::vector<Point2> points;
    points.push_back({cx, cy + ry});
    if (sx > 0) {
        for (double u = sx; u < j; u += sx)
            points.push_back({cx + u, cy + ry * std::sqrt(1 - u * u / (rx * rx))});
    }
    if (sy > 0) {
        for (double t = k; t > 0; t -= sy)
            points.push_back({cx + rx * std::sqrt(1 - t * t / (ry * ry)), cy + t});
        // Starts at 0, the rightmost point, which the loop above leaves out.
        for (double t = 0; t < k; t += sy)
            points.push_back({cx + rx * std::sqrt(1 - t * t / (ry * ry)), cy - t});
    }
    if (sx > 0) {
        for (double u = j; u > 0; u -= sx)
            points.push_back({cx + u, cy - ry * std::sqrt(1 - u * u / (rx * rx))});
    }
    return points;
}

// One closed contour from the top point: clockwise on the screen (down the right side first) or
// counter-clockwise (down the left side first).
void AddEllipseContour(AntialiasPath& out, double cx, double cy, double rx, double ry,
                       bool clockwise)
{
    const std::vector<Point2> half = RightHalf(cx, cy, rx, ry);
    const double mirror = 2 * cx;
    // The top point opens the contour with flags 0 and is added again, joined, to close it.
    // half[0] is the bottom point, so the loops run down one side and up the other.
    out.AddTail(MakePoint(0, cx, cy - ry));
    for (size_t i = half.size(); i-- > 1;)
        out.AddTail(
            MakePoint(kAntialiasJoined, clockwise ? half[i].x : mirror - half[i].x, half[i].y));
    out.AddTail(MakePoint(kAntialiasJoined, half[0].x, half[0].y));
    for (size_t i = 1; i < half.size(); ++i)
        out.AddTail(
            MakePoint(kAntialiasJoined, clockwise ? mirror - half[i].x : half[i].x, half[i].y));
    out.AddTail(MakePoint(kAntialiasJoined, cx, cy - ry));
}

// ---- Scan conversion -------------------------------------------------------------------------

// An edge in sub-sample units, upper point first.
struct Edge
{
    double upperX;
    double upperY;
    double lowerX;
    double lowerY;
    bool up; // the path runs from the lower point to the upper one
};

// The columns, both ends included, that one edge touches on a sub-row, and its change to the
// winding: 1, -1, or 0 on the edge's last row.
struct Crossing
{
    int64_t low;
    int64_t high;
    int direction;
};

// Inserts the edge into the array kept sorted by upper Y.
void AddEdgeSorted(std::vector<Edge>& edges, const Edge& edge)
{
    if (edges.size() == edges.capacity())
        edges.reserve(edges.size() + 256);
    // An edge goes after those of equal upper Y. Run takes edges from the front and relies on this
    // order.
    auto at = std::upper_bound(edges.begin(), edges.end(), edge.upperY,
                               [](double y, const Edge& e) { return y < e.upperY; });
    edges.insert(at, edge);
}

// The columns an edge's midpoint line visits on one sub-row, computed for that row alone so
// that far-away edges cost nothing for the rows outside the bitmap.
struct EdgeStepper
{
    long double startX;
    long double startY;
    long double dx;
    long double dy;
    double lastRow;
    int direction;

    // A steep edge gives one column, the nearest to the line; a shallow one gives the run of
    // columns nearest to this row. Both ends are clamped before the conversion to integers, so
    // coordinates far outside the bitmap cannot overflow it.
    void Columns(int64_t row, long double clampLow, long double clampHigh, int64_t* low,
                 int64_t* high) const
    {
        const long double j = static_cast<long double>(row) - startY;
        long double a, b;
        const long double width = std::fabs(dx);
        if (width <= dy) {
            const long double x = dy > 0 ? startX + j * dx / dy : startX;
            a = b = std::floor(x + 0.5L);
        } else {
            // k counts columns from the upper end. With width 10 and dy 4, rows 0 to 4 get k 0-1,
            // 2-3, 4-6, 7-8 and 9-10: neighbouring rows neither overlap nor leave a gap. A
            // horizontal edge keeps its whole width on its one row.
            long double kLow = 0, kHigh = width;
            if (dy > 0) {
                if (j > 0)
                    kLow = std::ceil((j - 0.5L) * width / dy);
                if (j < dy)
                    kHigh = std::ceil((j + 0.5L) * width / dy) - 1;
                kLow = std::clamp(kLow, 0.0L, width);
                kHigh = std::clamp(kHigh, 0.0L, width);
            }
            // For an edge leaning left the larger k is the lower column, so the ends change
            // places.
            if (dx > 0) {
                a = startX + kLow;
                b = startX + kHigh;
            } else {
                a = startX - kHigh;
                b = startX - kLow;
            }
        }
        *low = static_cast<int64_t>(std::clamp(a, clampLow, clampHigh));
        *high = static_cast<int64_t>(std::clamp(b, clampLow, clampHigh));
    }
};

EdgeStepper MakeEdgeStepper(const Edge& edge)
{
    return EdgeStepper{edge.upperX,
                       edge.upperY,
                       static_cast<long double>(edge.lowerX) - edge.upperX,
                       static_cast<long double>(edge.lowerY) - edge.upperY,
                       edge.lowerY,
                       edge.up ? 1 : -1};
}

// Orders by first column, then last; at equal ranges a crossing that changes the winding goes
// ahead of one that does not.
bool CrossingBefore(const Crossing& a, const Crossing& b)
{
    if (a.low != b.low)
        return a.low < b.low;
    if (a.high != b.high)
        return a.high < b.high;
    return a.direction != 0 && b.direction == 0;
}

// The last pass has gap 1, an insertion sort that completes the order whatever the wider gaps
// left. Fewer than two crossings need no pass.
void ShellSort(std::vector<Crossing>& crossings)
{
    const size_t n = crossings.size();
    for (size_t gap = n / 2; gap > 0; gap /= 2) {
        for (size_t i = gap; i < n; ++i) {
            Crossing item = crossings[i];
            size_t j = i;
            for (; j >= gap && CrossingBefore(item, crossings[j - gap]); j -= gap)
                crossings[j] = crossings[j - gap];
            crossings[j] = item;
        }
    }
}

// Sub-sample -1 at shift 2 belongs to pixel -1; the division -1 / 4 would give 0 and fold the
// margin into the first pixel.
int64_t FloorDiv(int64_t a, int shift)
{
    return a >> shift; // arithmetic: toward minus infinity
}

// Sweeps sorted edges down the bitmap one sub-row at a time. A sub-sample weighs on the pixel row
// it lies in and on the next, so two rows of sums are kept, and a row is written once the sweep
// has left it.
class Scanner
{
  public:
    Scanner(BYTE* pixels, int width, int height, int64_t stride, bool bottomUp, int shift)
        : m_pixels(pixels), m_width(width), m_height(height), m_stride(stride),
          m_bottomUp(bottomUp), m_shift(shift), m_v(1 << shift)
    {
        std::vector<double> weights;
        BuildConeFilterTable(m_v, &weights, &m_table);
        // Slot 0 stands for pixel -1, the left margin, and the last slot takes what spills past
        // the right edge, so the inner loop needs no bounds test.
        m_current.assign(static_cast<size_t>(width) + 2, 0);
        m_next.assign(static_cast<size_t>(width) + 2, 0);
    }

    void Run(const std::vector<Edge>& edges)
    {
        if (edges.empty())
            return;
        // Sub-samples that reach the bitmap: one pixel's margin above and left for the filter.
        const int64_t top = -m_v;
        const int64_t bottom = int64_t{m_height} * m_v - 1;
        // The clamping columns lie one outside those Accumulate accepts. At shift 2 and width 100
        // it takes -4 to 399 and edges are clamped to -5 and 400, so an edge off to the side still
        // changes the winding without adding coverage of its own.
        const long double left = -m_v - 1;
        const long double right = static_cast<long double>(m_width) * m_v;

        std::vector<EdgeStepper> active;
        std::vector<Crossing> crossings;
        size_t waiting = 0;
        int64_t row = StartRow(edges[0].upperY, top);
        if (row > bottom)
            return;
        m_row = FloorDiv(row, m_shift);
        for (;;) {
            while (waiting < edges.size() && edges[waiting].upperY <= static_cast<double>(row)) {
                // An edge that ended above this row is passed over for good.
                if (edges[waiting].lowerY >= static_cast<double>(row))
                    active.push_back(MakeEdgeStepper(edges[waiting]));
                ++waiting;
            }
            if (!active.empty()) {
                m_currentVisited = m_nextVisited = true;
                crossings.clear();
                for (const EdgeStepper& e : active) {
                    Crossing c{};
                    e.Columns(row, left, right, &c.low, &c.high);
                    // On the row of its lower end an edge counts 0. Where the path runs on
                    // downward through a point, only the edge starting there changes the winding,
                    // so the point is not counted twice.
                    c.direction = static_cast<double>(row) >= e.lastRow ? 0 : e.direction;
                    crossings.push_back(c);
                }
                // Removal waits until the columns are taken, because the row of the lower end can
                // still widen a run.
                std::erase_if(active, [row](const EdgeStepper& e) {
                    return e.lastRow <= static_cast<double>(row);
                });
                ShellSort(crossings);
                Fill(crossings, row);
            }
            // With no edge active the sweep jumps to the next waiting one, so empty bands cost
            // nothing; row + 1 keeps it moving forward.
            int64_t next;
            if (!active.empty())
                next = row + 1;
            else if (waiting < edges.size())
                next = std::max(row + 1, StartRow(edges[waiting].upperY, top));
            else
                break;
            if (next > bottom)
                break;
            const int64_t nextPixelRow = FloorDiv(next, m_shift);
            if (nextPixelRow != m_row) {
                WriteRow(m_row, m_current, m_currentVisited);
                // What was gathered for the row below becomes the start of the current row's sums.
                std::swap(m_current, m_next);
                m_currentVisited = m_nextVisited;
                Clear(m_next, m_nextVisited);
                ++m_row;
                // A jump past the next pixel row finishes that one too. At shift 2, going from
                // sub-row 7 to 20 writes pixel rows 1 and 2 and continues at 5.
                if (nextPixelRow != m_row) {
                    WriteRow(m_row, m_current, m_currentVisited);
                    Clear(m_current, m_currentVisited);
                    m_row = nextPixelRow;
                }
            }
            row = next;
        }
        // The last sub-rows also weigh on the row below; WriteRow drops it when it lies outside
        // the bitmap.
        WriteRow(m_row, m_current, m_currentVisited);
        WriteRow(m_row + 1, m_next, m_nextVisited);
    }

  private:
    int64_t StartRow(double upperY, int64_t top) const
    {
        // The limit is one past the last sub-row, so an edge starting below the bitmap gives a row
        // that Run rejects. Clamping comes before the cast to keep huge values in range.
        const double limit = static_cast<double>(int64_t{m_height} * m_v);
        return static_cast<int64_t>(std::clamp(std::ceil(upperY), static_cast<double>(top), limit));
    }

    static void Clear(std::vector<uint16_t>& sums, bool& visited)
    {
        std::fill(sums.begin(), sums.end(), 0);
        visited = false;
    }

    // The runs of non-zero winding on one sub-row; no column is accumulated twice.
    void Fill(const std::vector<Crossing>& crossings, int64_t row)
    {
        int winding = 0;
        int64_t runStart = 0;
        int64_t reach = 0; // the widest column of the edges met inside the run
        int64_t done = INT64_MIN;
        for (const Crossing& c : crossings) {
            // Outside a run a crossing with direction 0 is ignored. The lowest sub-row of a shape,
            // where its edges end, therefore adds nothing.
            if (winding == 0) {
                winding += c.direction;
                if (winding != 0) {
                    runStart = c.low;
                    reach = c.high;
                }
                continue;
            }
            // Crossings 2-2 (1), 5-6 (0) and 9-9 (-1) accumulate 2 to 6, then 7 to 9. If another
            // run opens at column 9, done moves its start to 10, because a column added twice
            // could overflow the sums.
            reach = std::max(reach, c.high);
            Accumulate(std::max(runStart, done + 1), reach, row);
            done = std::max(done, reach);
            winding += c.direction;
            runStart = reach + 1;
        }
    }

    void Accumulate(int64_t from, int64_t to, int64_t row)
    {
        from = std::max<int64_t>(from, -m_v);
        to = std::min<int64_t>(to, int64_t{m_width} * m_v - 1);
        const int v = m_v;
        // The mask gives the place within the pixel for negative rows too: -1 & 3 is 3, the last
        // sub-row of pixel row -1.
        const int sy = static_cast<int>(row & (v - 1));
        const size_t stride = static_cast<size_t>(v) + 1;
        for (int64_t x = from; x <= to; ++x) {
            const size_t p = static_cast<size_t>(FloorDiv(x, m_shift) + 1);
            const int sx = static_cast<int>(x & (v - 1));
            // A sub-sample weighs on four pixels: its own, the one to the right and the two below
            // them. Pixel p is centred on sub-sample p * v, so the distances are sx and sy to its
            // own and v - sx and v - sy to the neighbours.
            m_current[p] += m_table[sx * stride + sy];
            m_next[p] += m_table[sx * stride + (v - sy)];
            m_current[p + 1] += m_table[(v - sx) * stride + sy];
            m_next[p + 1] += m_table[(v - sx) * stride + (v - sy)];
        }
    }

    void WriteRow(int64_t row, const std::vector<uint16_t>& sums, bool visited)
    {
        // Rows no edge came near keep their old pixels. The margin rows, -1 and the one past the
        // bottom, only exist as sums.
        if (!visited || row < 0 || row >= m_height)
            return;
        const int64_t stored = m_bottomUp ? m_height - row - 1 : row;
        BYTE* out = m_pixels + stored * m_stride;
        // A fully covered pixel at v 4 sums to more than 65490, as its 45 non-zero weights each
        // lose less than 1 to truncation, and its high byte is 255.
        for (int x = 0; x < m_width; ++x)
            out[x] = static_cast<BYTE>(sums[static_cast<size_t>(x) + 1] >> 8);
    }

    BYTE* m_pixels;
    int m_width;
    int m_height;
    int64_t m_stride;
    bool m_bottomUp;
    int m_shift;
    int m_v;
    std::vector<uint16_t> m_table;
    // Sums for pixel row m_row; m_next holds those for m_row + 1. Pixel x is at index x + 1.
    std::vector<uint16_t> m_current;
    std::vector<uint16_t> m_next;
    bool m_currentVisited = false;
    bool m_nextVisited = false;
    int64_t m_row = 0;
};

} // namespace

// ---- Paths ----------------------------------------------------------------------------------

void SquareCap(AntialiasPath& out, const AntialiasPoint& end, const AntialiasPoint& other,
               double width)
{
    // Adds the two corners half a width beyond the end, in the order that continues StrokePath's
    // outline. For an end at (10, 0), the other point at (0, 0) and width 2 they are (11, -1) and
    // (11, 1).
    double dx = static_cast<double>(end.x) - other.x;
    double dy = static_cast<double>(end.y) - other.y;
    double d = std::hypot(dx, dy);
    // With coinciding points dx and dy are 0, so dividing by 1 puts both corners on the end itself
    // instead of dividing 0 by 0.
    if (d == 0)
        d = 1;
    const double half = width * 0.5;
    const double ux = dx / d * half, uy = dy / d * half;
    const double nx = dy * width / (2 * d), ny = -dx * width / (2 * d);
    out.AddTail(MakePoint(kAntialiasJoined, end.x + ux + nx, end.y + uy + ny));
    out.AddTail(MakePoint(kAntialiasJoined, end.x + ux - nx, end.y + uy - ny));
}

// Turns each run of joined points into one closed band: out along one side, through the end cap,
// back along the other side and through the start cap. From (0, 0) to (10, 0) at width 2 without
// caps it gives (0, -1), (10, -1), (10, 1), (0, 1) and (0, -1). A run of a single point draws
// nothing.
void StrokePath(const AntialiasPath& in, AntialiasPath& out, double width, AntialiasCap startCap,
                AntialiasCap endCap)
{
    std::vector<AntialiasPoint> run;
    auto flush = [&]() {
        if (run.size() >= 2) {
            std::vector<AntialiasPoint> back;
            AntialiasPoint start{};
            for (size_t i = 0; i + 1 < run.size(); ++i) {
                const AntialiasPoint& a = run[i];
                const AntialiasPoint& b = run[i + 1];
                double dx = static_cast<double>(b.x) - a.x;
                double dy = static_cast<double>(b.y) - a.y;
                double d = std::hypot(dx, dy);
                if (d == 0)
                    d = 1;
                const double nx = dy * width / (2 * d), ny = -dx * width / (2 * d);
                const AntialiasPoint corner = MakePoint(
                    static_cast<int16_t>(i == 0 ? 0 : kAntialiasJoined), a.x + nx, a.y + ny);
                if (i == 0)
                    start = corner;
                out.AddTail(corner);
                out.AddTail(MakePoint(kAntialiasJoined, b.x + nx, b.y + ny));
                // Stored in forward order and read backwards after the end cap, which leads the
                // outline home from the last segment to the first.
                back.push_back(MakePoint(kAntialiasJoined, a.x - nx, a.y - ny));
                back.push_back(MakePoint(kAntialiasJoined, b.x - nx, b.y - ny));
            }
            if (endCap)
                endCap(out, run.back(), run[run.size() - 2], width);
            for (size_t i = back.size(); i-- > 0;)
                out.AddTail(back[i]);
            if (startCap)
                startCap(out, run.front(), run[1], width);
            // Close the band at its first point.
            start.flags = kAntialiasJoined;
            out.AddTail(start);
        }
        run.clear();
    };
    for (POSITION p = in.GetHeadPosition(); p != nullptr;) {
        const AntialiasPoint& point = in.GetNext(p);
        // An unjoined point starts a new run, so the one before it is finished first; the flush
        // after the loop finishes the last.
        if (!(point.flags & kAntialiasJoined))
            flush();
        run.push_back(point);
    }
    flush();
}

// Returns whether the contours enclose the area to fill; false means a bare curve that still has
// to be stroked. DrawAntialiasedPath needs that answer as isArea.
bool BuildAntialiasEllipse(AntialiasPath& out, int left, int top, int right, int bottom,
                           bool filled, double width)
{
    double w = width < 1 ? 1 : width;
    const bool area = filled || w > 1;
    // The pen is centred on the rectangle's outline. For left 0, right 100 and width 4 the outer
    // rx is 52 and the inner 48; a filled ellipse also grows by half the pen.
    const double half = area ? w * 0.5 : 0;
    const double rx = half + std::fabs(static_cast<double>(right) - left) * 0.5;
    const double ry = half + std::fabs(static_cast<double>(bottom) - top) * 0.5;
    const double cx = (static_cast<double>(left) + right) * 0.5;
    const double cy = (static_cast<double>(top) + bottom) * 0.5;
    AddEllipseContour(out, cx, cy, rx, ry, true);
    // The inner contour runs the other way, so the winding inside it returns to 0 and leaves a
    // hole. A pen too thick to leave an inner radius gives a solid shape.
    if (area && !filled) {
        const double irx = rx - 2 * half, iry = ry - 2 * half;
        if (irx > 0 && iry > 0)
            AddEllipseContour(out, cx, cy, irx, iry, false);
    }
    return area;
}

// Weights fall in a cone from the centre to 0 at a distance of one pixel, v sub-samples. The total
// covers all four quadrants, but by symmetry only one is stored, indexed by the distances in x and
// y.
void BuildConeFilterTable(int v, std::vector<double>* weights, std::vector<uint16_t>* table)
{
    const double x = v;
    auto g = [x](int i, int j) {
        const double r = std::sqrt((i / x) * (i / x) + (j / x) * (j / x));
        return r < 1 ? 1 - r : 0.0;
    };
    double total = 0;
    for (int i = -v; i <= v; ++i)
        for (int j = -v; j <= v; ++j)
            total += g(i, j);
    const size_t side = static_cast<size_t>(v) + 1;
    weights->assign(side * side, 0.0);
    table->assign(side * side, 0);
    for (int i = 0; i <= v; ++i)
        for (int j = 0; j <= v; ++j) {
            // Truncating instead of rounding keeps one pixel's weights within 65535, the limit of
            // the 16-bit sums. At v 4 the total is about 16.75, so the centre is stored as 3912.
            const double weight = g(i, j) / total;
            (*weights)[i * side + j] = weight;
            (*table)[i * side + j] = static_cast<uint16_t>(weight * 65535);
        }
}

// Returns 0, or 101 with the pixels unchanged: every check, including those on the points, comes
// before the scanner runs.
int ScanConvertPath(BITMAPINFOHEADER* dib, size_t bytes, const AntialiasPath& path, int shift)
{
    if (dib == nullptr || bytes < sizeof(BITMAPINFOHEADER) || shift < 0 || shift > kMaxShift)
        return 101;
    const uint32_t headerSize = dib->biSize;
    const int32_t width = dib->biWidth;
    const int32_t height = dib->biHeight;
    // A positive height means rows stored from the bottom up, a negative one from the top down.
    // INT32_MIN is refused because its magnitude does not fit the int that Scanner takes.
    if (headerSize < sizeof(BITMAPINFOHEADER) || dib->biBitCount != 8 || width <= 0 ||
        height == 0 || height == INT32_MIN)
        return 101;
    const uint64_t tableEntries =
        dib->biClrUsed != 0 && dib->biClrUsed < 256 ? dib->biClrUsed : 256;
    const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * 8 + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
    const uint64_t offset = uint64_t{headerSize} + tableEntries * 4;
    // The first test must come first: bytes - offset is unsigned and would wrap.
    if (offset > bytes || stride * rows > bytes - offset)
        return 101;
    // Sub-sample counts of the bitmap must stay well inside 64 bits.
    if ((uint64_t{static_cast<uint32_t>(width)} << shift) > (uint64_t{1} << 40) ||
        (rows << shift) > (uint64_t{1} << 40))
        return 101;

    const double v = 1 << shift;
    std::vector<Edge> edges;
    bool havePrevious = false;
    double previousX = 0, previousY = 0;
    for (POSITION p = path.GetHeadPosition(); p != nullptr;) {
        const AntialiasPoint& point = path.GetNext(p);
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return 101;
        // Points snap down to the sub-sample grid: at shift 2, 1.3 becomes 5.
        const double x = std::floor(static_cast<double>(point.x) * v);
        const double y = std::floor(static_cast<double>(point.y) * v);
        if ((point.flags & kAntialiasJoined) && havePrevious) {
            Edge edge{};
            // Edges are stored upper end first, and the flag keeps the direction of travel that
            // the winding needs.
            if (previousY <= y) {
                edge = Edge{previousX, previousY, x, y, false};
            } else {
                edge = Edge{x, y, previousX, previousY, true};
            }
            AddEdgeSorted(edges, edge);
        }
        previousX = x;
        previousY = y;
        havePrevious = true;
    }
    Scanner scanner(reinterpret_cast<BYTE*>(dib) + offset, width, static_cast<int>(rows),
                    static_cast<int64_t>(stride), height > 0, shift);
    scanner.Run(edges);
    return 0;
}

// Holds the lock for the whole conversion. A path that is not an area is stroked into a band one
// pixel wide with square caps before it is scanned.
int DrawAntialiasedPath(MemoryHandle dib, const AntialiasPath& path, bool isArea, double spare,
                        int shift)
{
    auto* header = static_cast<BITMAPINFOHEADER*>(PLK_GlobalLock(dib, kUnit, __LINE__));
    if (header == nullptr)
        return 102;
    int result = 0;
    // Allocation failures are caught here so that the unlock below still runs.
    try {
        const size_t bytes = PLK_GlobalSize(dib, kUnit, __LINE__);
        if (isArea) {
            result = ScanConvertPath(header, bytes, path, shift);
        } else {
            AntialiasPath band(10);
            StrokePath(path, band, 1.0, SquareCap, SquareCap);
            result = ScanConvertPath(header, bytes, band, shift);
        }
    } catch (const std::bad_alloc&) {
        result = 102;
    } catch (CMemoryException* e) {
        // An MFC exception caught by pointer has to be deleted by its catcher.
        e->Delete();
        result = 102;
    }
    PLK_GlobalUnlock(dib, kUnit, __LINE__);
    return result;
}

int DrawAntialiasedEllipse(MemoryHandle dib, int left, int top, int right, int bottom, int filled,
                           double width, double spare)
{
    // Building the path allocates before DrawAntialiasedPath's own handlers apply, so the same
    // failures are turned into 102 here.
    try {
        AntialiasPath path(10);
        const bool area = BuildAntialiasEllipse(path, left, top, right, bottom, filled != 0, width);
        // Shift 2 gives 4 x 4 sub-samples a pixel.
        return DrawAntialiasedPath(dib, path, area, spare, 2);
    } catch (const std::bad_alloc&) {
        return 102;
    } catch (CMemoryException* e) {
        e->Delete();
        return 102;
    }
}
