#pragma once
// Morph's model: points and 2 x 2 matrices, the square grids of control points, their binary
// profile form, the mesh-warp renderer and the grid edits of the dialog as pure functions.

#include <effect_frame/record_checks.h>

#include <windef.h>

#include <cstdint>
#include <vector>

namespace orrelis {

struct CVector2
{
    double x = 0;
    double y = 0;

    CVector2 operator+(const CVector2& o) const { return {x + o.x, y + o.y}; }
    CVector2 operator-(const CVector2& o) const { return {x - o.x, y - o.y}; }
    CVector2 operator*(double k) const { return {x * k, y * k}; }
    bool operator==(const CVector2&) const = default;
    double Length() const;
};

// Columns a and b: [a.x b.x; a.y b.y].
struct CMatrix2
{
    double m[2][2] = {{1, 0}, {0, 1}};

    static CMatrix2 FromColumns(const CVector2& a, const CVector2& b);
    double Determinant() const;
    // False (and the matrix unchanged) when the determinant is too close to 0 to divide by.
    bool Invert(CMatrix2* inverse) const;
    CMatrix2 operator*(double k) const;
    CVector2 operator*(const CVector2& v) const;
};

// n x n points (n >= 2); point [i][j] of a regular grid is (i / (n - 1), j / (n - 1)): i runs
// along x from the left edge, j along y from the bottom edge, both fractions of the picture.
class CMorphGrid
{
  public:
    explicit CMorphGrid(int n = 4);

    int size() const { return m_n; }
    CVector2& at(int i, int j) { return m_points[static_cast<size_t>(i) * m_n + j]; }
    const CVector2& at(int i, int j) const { return m_points[static_cast<size_t>(i) * m_n + j]; }
    void MakeRegular(int n);
    bool operator==(const CMorphGrid&) const = default;

    // The profile form: for i, for j, x then y as little-endian int32, coordinate x 2147483647.
    std::vector<BYTE> ToBlob() const;
    // False, the grid unchanged, unless the blob holds exactly n x n points.
    bool FromBlob(int n, const std::vector<BYTE>& blob);

    // n -> 2n - 1: midpoints between old points, cell averages in the middle of old cells.
    void Increase();
    // Odd n above 3 -> (n - 1) / 2 + 1, keeping every second point; false otherwise.
    bool Decrease();

  private:
    int m_n;
    std::vector<CVector2> m_points;
};

// The largest grid the profile may give (its blob then stays below 8.5 MB).
inline constexpr int kLargestGrid = 1025;

// Where a dragged point may go: clamped to 0..1, border points kept on their edges, corners fixed.
CVector2 ConstrainDrag(int n, int i, int j, CVector2 wanted);

// Increase is offered while the smaller side of the picture holds 4 pixels per point of the
// larger grid; Decrease while n > 3.
bool CanIncrease(int n, int width, int height);
bool CanDecrease(int n);

inline constexpr int kWarpBadArgument = 101;
inline constexpr int kWarpOutOfMemory = 102;

// Warps image A from the start towards the end geometry by warp and fades it into B by fade
// (both 0..1), into out. All three of one size and depth (24-bit images or 8-bit masks).
// 0, 101 for refused arguments, 102 when memory runs out.
int RenderMeshWarp(int n, const CMorphGrid* start, const CMorphGrid* end,
                   const effect_frame::FrameView* a, const effect_frame::FrameView* out,
                   const effect_frame::FrameView* b, double warp, double fade);

} // namespace orrelis
