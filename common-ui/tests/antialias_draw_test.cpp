// Anti-aliased coverage masks: squares, rings and strokes in small 8-bit DIBs, read back pixel
// by pixel; shapes across and far beyond every edge touch nothing outside the bitmap.
#include <common_ui/antialias_draw.h>

#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace common_ui_test {
namespace {

constexpr BYTE kUntouched = 0x5A;

// An 8-bit packed DIB whose pixels all start as kUntouched; rows addressed from the top.
class Mask
{
  public:
    Mask(int width, int height) : m_width(width), m_height(height)
    {
        test_dibs::EnsurePalisk();
        m_stride = (width + 3) / 4 * 4;
        const size_t size = 40 + 1024 + static_cast<size_t>(m_stride) * height;
        m_block = PLK_GlobalAlloc(2, static_cast<unsigned long>(size), "test", __LINE__);
        auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(m_block, "test", __LINE__));
        BITMAPINFOHEADER header{40, width, height, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
        std::memcpy(bytes, &header, sizeof header);
        std::memset(bytes + 40 + 1024, kUntouched, size - 40 - 1024);
        PLK_GlobalUnlock(m_block, "test", __LINE__);
    }
    ~Mask() { PLK_GlobalFree(m_block, "test", __LINE__); }
    MemoryHandle handle() const { return m_block; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    std::vector<BYTE> Pixels() const
    {
        std::vector<BYTE> top_down(static_cast<size_t>(m_width) * m_height);
        auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(m_block, "test", __LINE__));
        for (int y = 0; y < m_height; ++y)
            std::memcpy(&top_down[static_cast<size_t>(y) * m_width],
                        bytes + 1064 + static_cast<size_t>(m_height - 1 - y) * m_stride, m_width);
        PLK_GlobalUnlock(m_block, "test", __LINE__);
        return top_down;
    }

  private:
    int m_width;
    int m_height;
    int m_stride = 0;
    MemoryHandle m_block = nullptr;
};

BYTE At(const std::vector<BYTE>& pixels, int width, int x, int y)
{
    return pixels[static_cast<size_t>(y) * width + x];
}

using Points = std::vector<std::pair<double, double>>;

// Adds a contour to path (a move, then joined points) and answers the path.
AntialiasPath& Add(AntialiasPath& path, const Points& points)
{
    for (size_t i = 0; i < points.size(); ++i)
        path.AddTail(AntialiasPoint{static_cast<int16_t>(i == 0 ? 0 : kAntialiasJoined),
                                    static_cast<float>(points[i].first),
                                    static_cast<float>(points[i].second)});
    return path;
}

Points Square(double left, double top, double right, double bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
}

// A path of the contours, for the length of a call.
struct Path
{
    explicit Path(std::initializer_list<Points> contours)
    {
        for (const Points& c : contours)
            Add(path, c);
    }
    operator const AntialiasPath&() const { return path; }
    AntialiasPath path{10};
};

TEST(AntialiasDraw, FilledSquareIsSolidInsideWithAOnePixelRamp)
{
    Mask mask(32, 32);
    ASSERT_EQ(DrawAntialiasedPath(mask.handle(), Path{Square(10, 10, 20, 20)}, true, 1.0, 2), 0);
    const std::vector<BYTE> p = mask.Pixels();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const BYTE v = At(p, 32, x, y);
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            int expected = -1; // somewhere on the ramp
            if (y < 10 || y > 21)
                expected = kUntouched; // rows the shape does not reach keep their bytes
            else if (x >= 11 && x <= 19 && y >= 11 && y <= 19)
                expected = 255;
            else if (x < 9 || x > 21)
                expected = 0;
            if (expected >= 0) {
                EXPECT_EQ(v, expected);
            }
        }
    }
    // The sample point is the pixel's top-left corner: the edge pixels are about half covered.
    EXPECT_GT(At(p, 32, 10, 15), 64);
    EXPECT_LT(At(p, 32, 10, 15), 192);
    EXPECT_GT(At(p, 32, 15, 10), 64);
    EXPECT_LT(At(p, 32, 15, 10), 192);
}

TEST(AntialiasDraw, OneSamplePerPixelGivesOnlyFullOrEmpty)
{
    Mask mask(24, 24);
    ASSERT_EQ(DrawAntialiasedPath(mask.handle(),
                                  Path{{{3.3, 2.2}, {20.7, 8.1}, {9.5, 21.4}, {3.3, 2.2}}}, true,
                                  1.0, 0),
              0);
    bool inside = false;
    for (BYTE v : mask.Pixels()) {
        EXPECT_TRUE(v == 0 || v == 255 || v == kUntouched) << int(v);
        inside |= v == 255;
    }
    EXPECT_TRUE(inside);
    std::vector<double> weights;
    std::vector<uint16_t> table;
    BuildConeFilterTable(1, &weights, &table);
    EXPECT_EQ(table, (std::vector<uint16_t>{65535, 0, 0, 0}));
}

TEST(AntialiasDraw, ConeFilterSumsToFullCoverage)
{
    // Up to 8 x 8 sub-samples the truncations stay below one level; finer grids may lose one.
    for (int shift = 0; shift <= 3; ++shift) {
        const int v = 1 << shift;
        std::vector<double> weights;
        std::vector<uint16_t> table;
        BuildConeFilterTable(v, &weights, &table);
        ASSERT_EQ(table.size(), static_cast<size_t>((v + 1) * (v + 1)));
        // A covered pixel sums the weights of the 2v x 2v sub-samples around its corner.
        uint32_t total = 0;
        for (int i = -v; i < v; ++i)
            for (int j = -v; j < v; ++j)
                total += table[std::abs(i) * (v + 1) + std::abs(j)];
        EXPECT_LE(total, 65535u) << v;
        EXPECT_EQ(total >> 8, 255u) << v;
        EXPECT_EQ(table[v * (v + 1)], 0) << v;
    }
}

TEST(AntialiasDraw, PickerRingIsSolidBetweenItsRadiiAndEmptyInside)
{
    const int size = 100;
    Mask mask(size, size);
    ASSERT_EQ(DrawAntialiasedEllipse(mask.handle(), 12, 12, size - 13, size - 13, 0, 20.0, 1.0), 0);
    const std::vector<BYTE> p = mask.Pixels();
    const double centre = (12 + size - 13) * 0.5;
    const double radius = (size - 25) * 0.5;
    bool innerRamp = false, outerRamp = false;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - centre, y - centre);
            const BYTE v = At(p, size, x, y);
            SCOPED_TRACE(::testing::Message() << x << "," << y << " at " << d);
            if (d >= radius - 10 + 1.5 && d <= radius + 10 - 1.5) {
                EXPECT_EQ(v, 255);
            } else if (d <= radius - 10 - 1.5) {
                EXPECT_EQ(v, 0);
            } else if (d >= radius + 10 + 1.5) {
                EXPECT_TRUE(v == 0 || v == kUntouched);
            }
            if (v > 0 && v < 255 && v != kUntouched)
                (d < radius ? innerRamp : outerRamp) = true;
        }
    }
    EXPECT_TRUE(innerRamp);
    EXPECT_TRUE(outerRamp);
    // Along a radius the coverage rises and falls without steps back.
    const int row = static_cast<int>(centre);
    int last = -1;
    for (int x = row; x < row + 30; ++x) {
        const int v = At(p, size, x, row);
        if (x - centre < radius) {
            EXPECT_GE(v, last) << x;
        }
        last = v;
    }
}

TEST(AntialiasDraw, OverlappingContoursFillTheUnionOnce)
{
    Mask mask(40, 40);
    ASSERT_EQ(DrawAntialiasedPath(mask.handle(), Path{Square(5, 5, 25, 25), Square(15, 15, 35, 35)},
                                  true, 1.0, 2),
              0);
    const std::vector<BYTE> p = mask.Pixels();
    EXPECT_EQ(At(p, 40, 20, 20), 255); // inside both
    EXPECT_EQ(At(p, 40, 10, 10), 255);
    EXPECT_EQ(At(p, 40, 30, 30), 255);
    EXPECT_EQ(At(p, 40, 30, 10), 0);
    // A square inside a square of the other direction is a hole.
    Mask ring(40, 40);
    const Path holed{Square(5, 5, 35, 35), {{15, 15}, {15, 25}, {25, 25}, {25, 15}, {15, 15}}};
    ASSERT_EQ(DrawAntialiasedPath(ring.handle(), holed, true, 1.0, 2), 0);
    const std::vector<BYTE> q = ring.Pixels();
    EXPECT_EQ(At(q, 40, 20, 20), 0);
    EXPECT_EQ(At(q, 40, 10, 20), 255);
}

TEST(AntialiasDraw, HairlinesAreStrokedOnePixelWide)
{
    Mask mask(32, 20);
    ASSERT_EQ(DrawAntialiasedPath(mask.handle(), Path{{{4, 10}, {28, 10}}}, false, 1.0, 2), 0);
    const std::vector<BYTE> p = mask.Pixels();
    int sum = 0;
    for (int y = 8; y <= 12; ++y)
        sum += At(p, 32, 16, y) == kUntouched ? 0 : At(p, 32, 16, y);
    // One pixel of ink spread over the rows around the line.
    EXPECT_GT(sum, 200);
    EXPECT_LT(sum, 320);
    EXPECT_EQ(At(p, 32, 1, 10), 0);
    EXPECT_EQ(At(p, 32, 16, 2), kUntouched);
    // Square caps reach half a pixel beyond each end.
    EXPECT_GT(At(p, 32, 28, 10), 0);

    AntialiasPath band(10);
    StrokePath(Path{{{0, 0}, {10, 0}, {10, 10}}}, band, 2.0, SquareCap, SquareCap);
    EXPECT_EQ(band.GetCount(), 2 * 4 + 4 + 1);
    EXPECT_EQ(band.GetHead().flags & kAntialiasJoined, 0);
    EXPECT_EQ(band.GetTail().x, band.GetHead().x);
    EXPECT_EQ(band.GetTail().y, band.GetHead().y);
}

// Shapes across every edge, far outside and absurdly large stay inside the bitmap's bytes
// (the sanitizers watch the block) and cost what the bitmap costs.
TEST(AntialiasDraw, ShapesBeyondTheBitmapAreClipped)
{
    struct Case
    {
        const char* name;
        Points points;
        int expected;
        BYTE centre; // the pixel at (8, 8)
    };
    const double big = 1e30;
    std::vector<Case> cases;
    cases.push_back({"across the left", Square(-5, 2, 12, 14), 0, 255});
    cases.push_back({"across the right", Square(4, 2, 25, 14), 0, 255});
    cases.push_back({"across the top", Square(2, -8, 14, 12), 0, 255});
    cases.push_back({"across the bottom", Square(2, 4, 14, 30), 0, 255});
    cases.push_back({"covering all", Square(-1e7, -1e7, 1e7, 1e7), 0, 255});
    cases.push_back({"far above", Square(2, -500, 14, -100), 0, kUntouched});
    cases.push_back({"far below", Square(2, 100, 14, 500), 0, kUntouched});
    cases.push_back({"huge float", {{-big, -big}, {big, 0}, {0, big}, {-big, -big}}, 0, 255});
    cases.push_back({"not finite",
                     {{1, 1}, {std::numeric_limits<float>::quiet_NaN(), 4}, {1, 1}},
                     101,
                     kUntouched});
    cases.push_back({"infinite",
                     {{1, 1}, {std::numeric_limits<float>::infinity(), 4}, {1, 1}},
                     101,
                     kUntouched});
    for (Case& c : cases) {
        Mask mask(16, 16);
        EXPECT_EQ(DrawAntialiasedPath(mask.handle(), Path{c.points}, true, 1.0, 2), c.expected)
            << c.name;
        EXPECT_EQ(At(mask.Pixels(), 16, 8, 8), c.centre) << c.name;
    }
    Mask edges(16, 16);
    EXPECT_EQ(DrawAntialiasedEllipse(edges.handle(), -20, -20, 35, 35, 0, 3.0, 1.0), 0);
    EXPECT_EQ(DrawAntialiasedPath(edges.handle(), Path{{{-3, -3}, {19, 19}}}, false, 1.0, 3), 0);
}

TEST(AntialiasDraw, RefusesWhatItCannotDrawInto)
{
    EXPECT_EQ(DrawAntialiasedPath(nullptr, Path{Square(1, 1, 2, 2)}, true, 1.0, 2), 102);
    Mask mask(8, 8);
    EXPECT_EQ(DrawAntialiasedPath(mask.handle(), Path{Square(1, 1, 2, 2)}, true, 1.0, 9), 101);
    auto* header = static_cast<BITMAPINFOHEADER*>(PLK_GlobalLock(mask.handle(), "test", __LINE__));
    header->biBitCount = 24;
    PLK_GlobalUnlock(mask.handle(), "test", __LINE__);
    EXPECT_EQ(DrawAntialiasedPath(mask.handle(), Path{Square(1, 1, 2, 2)}, true, 1.0, 2), 101);
    header = static_cast<BITMAPINFOHEADER*>(PLK_GlobalLock(mask.handle(), "test", __LINE__));
    header->biBitCount = 8;
    header->biHeight = 1000; // more rows than the block holds
    PLK_GlobalUnlock(mask.handle(), "test", __LINE__);
    EXPECT_EQ(DrawAntialiasedPath(mask.handle(), Path{Square(1, 1, 2, 2)}, true, 1.0, 2), 101);
}

} // namespace
} // namespace common_ui_test
