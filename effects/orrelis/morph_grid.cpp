/*
 * Holds the control-point grids and renders the morph from them. The renderer splits every grid
 * cell into four triangles, places each between its start and end shape by warp, and for each
 * output pixel inside looks up the matching spots in both images and mixes them by fade.
 * Coordinates are fractions of the picture, so grids don't depend on its size and are turned into
 * pixels only while rendering. RenderMeshWarp checks all arguments first, because the inner
 * renderer and the grid's accessors do no checks of their own.
 */
#include <morph_grid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace orrelis {

namespace {

// The largest int32, so a coordinate of 1 just fits.
constexpr double kBlobScale = 2147483647.0;
// Determinants below this are degenerate triangles: a dragged grid can fold a cell flat.
constexpr double kSmallestDeterminant = 1e-12;
// Keeps a point that lands on a pixel's edge in that pixel despite rounding on the way.
constexpr double kSampleNudge = 1e-7;

// Writes the lowest byte first whatever the machine's byte order, so the value 1 becomes 01 00 00
// 00. GetInt32 is its inverse.
void PutInt32(std::vector<BYTE>& blob, int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<BYTE>(u >> shift));
}

int32_t GetInt32(const BYTE* p)
{
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k)
        u |= static_cast<uint32_t>(p[k]) << (8 * k);
    return static_cast<int32_t>(u);
}

int32_t Scaled(double coordinate)
{
    // The clamp keeps the conversion to int32 in range, and the fraction is cut towards zero: 0.5
    // becomes 1073741823.
    const double scaled = std::trunc(std::clamp(coordinate, -1.0, 1.0) * kBlobScale);
    return static_cast<int32_t>(scaled);
}

} // namespace

double CVector2::Length() const
{
    return std::sqrt(x * x + y * y);
}

CMatrix2 CMatrix2::FromColumns(const CVector2& a, const CVector2& b)
{
    CMatrix2 matrix;
    matrix.m[0][0] = a.x;
    matrix.m[1][0] = a.y;
    matrix.m[0][1] = b.x;
    matrix.m[1][1] = b.y;
    return matrix;
}

double CMatrix2::Determinant() const
{
    return m[0][0] * m[1][1] - m[0][1] * m[1][0];
}

// The target must be a different matrix, since its first element is written before the last line
// reads this one's.
bool CMatrix2::Invert(CMatrix2* inverse) const
{
    const double d = Determinant();
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::fabs(d) > kSmallestDeterminant))
        return false;
    inverse->m[0][0] = m[1][1] / d;
    inverse->m[0][1] = -m[0][1] / d;
    inverse->m[1][0] = -m[1][0] / d;
    inverse->m[1][1] = m[0][0] / d;
    return true;
}

CMatrix2 CMatrix2::operator*(double k) const
{
    CMatrix2 r = *this;
    for (auto& row : r.m)
        for (double& v : row)
            v *= k;
    return r;
}

CVector2 CMatrix2::operator*(const CVector2& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y, m[1][0] * v.x + m[1][1] * v.y};
}

CMorphGrid::CMorphGrid(int n)
{
    MakeRegular(n);
}

void CMorphGrid::MakeRegular(int n)
{
    // At least 2 points a side, because the spacing divides by m_n - 1. With n = 4, point (1, 2)
    // lies at (1/3, 2/3).
    m_n = std::max(n, 2);
    m_points.assign(static_cast<size_t>(m_n) * m_n, CVector2{});
    for (int i = 0; i < m_n; ++i)
        for (int j = 0; j < m_n; ++j)
            at(i, j) = {static_cast<double>(i) / (m_n - 1), static_cast<double>(j) / (m_n - 1)};
}

std::vector<BYTE> CMorphGrid::ToBlob() const
{
    std::vector<BYTE> blob;
    blob.reserve(m_points.size() * 8);
    for (int i = 0; i < m_n; ++i) {
        for (int j = 0; j < m_n; ++j) {
            PutInt32(blob, Scaled(at(i, j).x));
            PutInt32(blob, Scaled(at(i, j).y));
        }
    }
    return blob;
}

bool CMorphGrid::FromBlob(int n, const std::vector<BYTE>& blob)
{
    // The upper limit on n and the 64-bit product keep the size check from overflowing. A 4 x 4
    // grid needs exactly 128 bytes.
    if (n < 2 || n > kLargestGrid ||
        blob.size() != static_cast<uint64_t>(n) * static_cast<uint64_t>(n) * 8u)
        return false;
    // The points are decoded into a separate vector, and the grid is replaced only when that is
    // complete. Coordinates outside 0..1 are accepted; the renderer clamps them to the picture.
    std::vector<CVector2> points(static_cast<size_t>(n) * n);
    for (size_t k = 0; k < points.size(); ++k) {
        points[k].x = GetInt32(&blob[k * 8]) / kBlobScale;
        points[k].y = GetInt32(&blob[k * 8 + 4]) / kBlobScale;
    }
    m_n = n;
    m_points = std::move(points);
    return true;
}

void CMorphGrid::Increase()
{
    const int n = m_n;
    // Old point (i, j) moves to (2i, 2j), which leaves one free row and column between old
    // neighbours. A side of 4 becomes 7, and Decrease brings back exactly the old points.
    CMorphGrid larger(2 * n - 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            larger.at(2 * i, 2 * j) = at(i, j);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i + 1 < n)
                larger.at(2 * i + 1, 2 * j) = (at(i, j) + at(i + 1, j)) * 0.5;
            if (j + 1 < n)
                larger.at(2 * i, 2 * j + 1) = (at(i, j) + at(i, j + 1)) * 0.5;
            if (i + 1 < n && j + 1 < n)
                larger.at(2 * i + 1, 2 * j + 1) =
                    (at(i, j) + at(i + 1, j) + at(i + 1, j + 1) + at(i, j + 1)) * 0.25;
        }
    }
    *this = std::move(larger);
}

bool CMorphGrid::Decrease()
{
    // An even side has no middle to halve around: keeping every second point would lose the far
    // border. A side of 7 keeps indices 0, 2, 4 and 6.
    if (m_n <= 3 || m_n % 2 == 0)
        return false;
    CMorphGrid smaller((m_n - 1) / 2 + 1);
    for (int i = 0; i < smaller.m_n; ++i)
        for (int j = 0; j < smaller.m_n; ++j)
            smaller.at(i, j) = at(2 * i, 2 * j);
    *this = std::move(smaller);
    return true;
}

CVector2 ConstrainDrag(int n, int i, int j, CVector2 wanted)
{
    CVector2 p{std::clamp(wanted.x, 0.0, 1.0), std::clamp(wanted.y, 0.0, 1.0)};
    // Border points keep the coordinate that holds them on their edge, so the grid always reaches
    // the picture's borders. With n = 4, point (0, 2) dragged to (0.3, 0.6) ends at (0, 0.6).
    if (i == 0)
        p.x = 0;
    else if (i == n - 1)
        p.x = 1;
    if (j == 0)
        p.y = 0;
    else if (j == n - 1)
        p.y = 1;
    return p;
}

bool CanIncrease(int n, int width, int height)
{
    return static_cast<int64_t>(std::min(width, height)) >= 4 * static_cast<int64_t>(n);
}

bool CanDecrease(int n)
{
    return n > 3;
}

namespace {

struct Triangle
{
    CVector2 v[3];
};

// The triangles of cell (i, j): the centre with each side, in the order of the sides.
void CellTriangles(const CMorphGrid& grid, int i, int j, Triangle out[4])
{
    // The corners go round the cell, so each side joins two consecutive entries. The same order
    // for both grids makes triangle k of one correspond to triangle k of the other.
    const CVector2 c[4] = {grid.at(i, j), grid.at(i + 1, j), grid.at(i + 1, j + 1),
                           grid.at(i, j + 1)};
    const CVector2 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25;
    for (int side = 0; side < 4; ++side)
        out[side] = {{centre, c[side], c[(side + 1) % 4]}};
}

// Starts at the first corner and goes s along one side and u along the other, so the same pair (s,
// u) marks corresponding places in the start and end triangles.
CVector2 PointAt(const Triangle& t, double s, double u)
{
    return t.v[0] + (t.v[1] - t.v[0]) * s + (t.v[2] - t.v[0]) * u;
}

int PixelOf(double fraction, int size)
{
    // In doubles 0.29 * 100 falls just below 29, and without the nudge it would be cut to pixel
    // 28. A fraction of 1 gives the last pixel, and negative or NaN input gives pixel 0.
    const double scaled = fraction * size + kSampleNudge;
    if (!(scaled > 0))
        return 0;
    if (scaled >= size)
        return size - 1;
    return static_cast<int>(scaled);
}

bool Usable(const effect_frame::FrameView* v)
{
    return v != nullptr && v->present() && (v->layout.bits == 24 || v->layout.bits == 8);
}

void Render(int n, const CMorphGrid& start, const CMorphGrid& end, const effect_frame::FrameView& a,
            const effect_frame::FrameView& out, const effect_frame::FrameView& b, double warp,
            double fade)
{
    const int width = a.width();
    const int height = a.height();
    const int bytes = static_cast<int>(a.layout.bits / 8);
    // Weights in 1/65536 units. At fade 0.5 both are 32768, so two bytes of 100 and 200 mix to
    // 150. They add up to at most 65536, so the result fits a byte.
    const auto wB = static_cast<int64_t>(fade * 65536);
    const auto wA = static_cast<int64_t>((1 - fade) * 65536);
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = 0; j + 1 < n; ++j) {
            Triangle from[4], to[4];
            CellTriangles(start, i, j, from);
            CellTriangles(end, i, j, to);
            for (int k = 0; k < 4; ++k) {
                Triangle d;
                // The triangle as it appears in the output: the start shape at warp 0, the end
                // shape at warp 1.
                for (int v = 0; v < 3; ++v)
                    d.v[v] = from[k].v[v] + (to[k].v[v] - from[k].v[v]) * warp;
                CMatrix2 inverse;
                // A triangle folded flat covers no area and has no inverse, so it is skipped.
                if (!CMatrix2::FromColumns(d.v[1] - d.v[0], d.v[2] - d.v[0]).Invert(&inverse))
                    continue;
                double minX = d.v[0].x, maxX = minX, minY = d.v[0].y, maxY = minY;
                for (const CVector2& p : d.v) {
                    minX = std::min(minX, p.x);
                    maxX = std::max(maxX, p.x);
                    minY = std::min(minY, p.y);
                    maxY = std::max(maxY, p.y);
                }
                // The bounding box limits the search to pixels near the triangle, and the clamp
                // keeps it inside the picture when points lie outside.
                const int x0 =
                    static_cast<int>(std::clamp(std::floor(minX * width), 0.0, width - 1.0));
                const int x1 =
                    static_cast<int>(std::clamp(std::ceil(maxX * width), 0.0, width - 1.0));
                const int y0 =
                    static_cast<int>(std::clamp(std::floor(minY * height), 0.0, height - 1.0));
                const int y1 =
                    static_cast<int>(std::clamp(std::ceil(maxY * height), 0.0, height - 1.0));
                for (int y = y0; y <= y1; ++y) {
                    BYTE* outRow = out.row(y);
                    for (int x = x0; x <= x1; ++x) {
                        const CVector2 p{static_cast<double>(x) / width,
                                         static_cast<double>(y) / height};
                        const CVector2 st = inverse * (p - d.v[0]);
                        // The small tolerance keeps rounding from leaving gaps along shared edges.
                        // A pixel that two triangles claim is simply written twice, and the later
                        // one stays.
                        if (!(st.x + st.y <= 1.0001 && st.x > -0.0001 && st.y > -0.0001))
                            continue;
                        const CVector2 pa = PointAt(from[k], st.x, st.y);
                        const CVector2 pb = PointAt(to[k], st.x, st.y);
                        const BYTE* sa =
                            a.row(PixelOf(pa.y, height)) + PixelOf(pa.x, width) * bytes;
                        const BYTE* sb =
                            b.row(PixelOf(pb.y, height)) + PixelOf(pb.x, width) * bytes;
                        BYTE* o = outRow + x * bytes;
                        for (int c = 0; c < bytes; ++c)
                            o[c] = static_cast<BYTE>((sb[c] * wB + sa[c] * wA) >> 16);
                    }
                }
            }
        }
    }
}

} // namespace

int RenderMeshWarp(int n, const CMorphGrid* start, const CMorphGrid* end,
                   const effect_frame::FrameView* a, const effect_frame::FrameView* out,
                   const effect_frame::FrameView* b, double warp, double fade)
{
    // The grids are indexed without bounds checks, so n must match the size of both.
    if (n <= 1 || start == nullptr || end == nullptr || start->size() != n || end->size() != n)
        return kWarpBadArgument;
    if (!Usable(a) || !Usable(out) || !Usable(b))
        return kWarpBadArgument;
    // The negated form refuses NaN as well.
    if (!(warp >= 0 && warp <= 1) || !(fade >= 0 && fade <= 1))
        return kWarpBadArgument;
    if (a->layout.bits != out->layout.bits || a->layout.bits != b->layout.bits ||
        !effect_frame::SameSize(*a, *out) || !effect_frame::SameSize(*a, *b))
        return kWarpBadArgument;
    try {
        Render(n, *start, *end, *a, *out, *b, warp, fade);
    } catch (const std::bad_alloc&) {
        return kWarpOutOfMemory;
    } catch (...) {
        return kWarpOutOfMemory;
    }
    return 0;
}

} // namespace orrelis
