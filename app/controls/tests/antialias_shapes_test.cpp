// The editor's anti-aliased shapes in small 8-bit masks: rectangles filled, framed and as
// hairlines, lines, cubic curves flattened in place and their bounds.
#include <controls/antialias_shapes.h>

#include <test_dibs.h>
#include <vdibcore/packed_dib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// A black 8-bit grey mask; pixels read top row first.
class Mask
{
  public:
    Mask(int width, int height) : m_width(width), m_height(height)
    {
        test_dibs::EnsurePalisk();
        EXPECT_EQ(NewDib(&m_block, static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE, 0,
                         0, 0, nullptr),
                  0);
    }
    ~Mask()
    {
        if (m_block)
            PLK_GlobalFree(m_block, "test", __LINE__);
    }
    MemoryHandle handle() const { return m_block; }

    std::vector<BYTE> Pixels() const
    {
        const int stride = (m_width + 3) / 4 * 4;
        std::vector<BYTE> topDown(static_cast<size_t>(m_width) * m_height);
        auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(m_block, "test", __LINE__));
        for (int y = 0; y < m_height; ++y)
            std::memcpy(&topDown[static_cast<size_t>(y) * m_width],
                        bytes + 1064 + static_cast<size_t>(m_height - 1 - y) * stride, m_width);
        PLK_GlobalUnlock(m_block, "test", __LINE__);
        return topDown;
    }
    BYTE At(const std::vector<BYTE>& pixels, int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * m_width + x];
    }

  private:
    int m_width;
    int m_height;
    MemoryHandle m_block = nullptr;
};

TEST(AntialiasShapes, RectanglesFilledFramedAndAsHairlines)
{
    struct Case
    {
        const char* what;
        RECT rect;
        bool filled;
        double width;
        // Sample pixels and the coverage each must have: 255 full, 0 empty.
        std::vector<std::pair<POINT, int>> samples;
    };
    const Case cases[] = {
        // 10 x 2 with width 3: too low for a frame, drawn filled (flag clear) and grown by 1.5,
        // so that it covers 8.5 .. 21.5 across and 8.5 .. 13.5 down. A pixel samples a disc of
        // one pixel around its top-left corner: full one pixel inside the edges, empty one
        // pixel outside.
        {"small",
         {10, 10, 20, 12},
         false,
         3.0,
         {{{10, 10}, 255},
          {{15, 11}, 255},
          {{10, 12}, 255},
          {{20, 12}, 255},
          {{7, 11}, 0},
          {{15, 7}, 0},
          {{23, 11}, 0},
          {{15, 15}, 0}}},
        // An outlined 20 x 20 square with width 4: a frame from 2 outside to 2 inside.
        {"frame",
         {10, 10, 30, 30},
         false,
         4.0,
         {{{9, 20}, 255},
          {{11, 20}, 255},
          {{20, 9}, 255},
          {{29, 20}, 255},
          {{20, 30}, 255},
          {{20, 20}, 0},
          {{14, 20}, 0},
          {{6, 20}, 0},
          {{34, 20}, 0}}},
        // The same square filled: the whole of it, grown by 2.
        {"filled",
         {10, 10, 30, 30},
         true,
         4.0,
         {{{20, 20}, 255}, {{14, 14}, 255}, {{9, 9}, 255}, {{6, 20}, 0}, {{34, 34}, 0}}},
        // Width 1: a hairline along the edges, nothing inside or a few pixels out.
        {"hairline",
         {10, 10, 30, 30},
         false,
         1.0,
         {{{20, 20}, 0}, {{12, 20}, 0}, {{20, 12}, 0}, {{7, 20}, 0}, {{20, 33}, 0}}},
    };
    for (const Case& c : cases) {
        Mask mask(40, 40);
        ASSERT_EQ(DrawAntialiasRect(mask.handle(), c.rect.left, c.rect.top, c.rect.right,
                                    c.rect.bottom, c.filled, 123.0, c.width, 0, 0),
                  0)
            << c.what;
        const std::vector<BYTE> pixels = mask.Pixels();
        for (const auto& [at, expected] : c.samples) {
            const int got = mask.At(pixels, at.x, at.y);
            if (expected == 255)
                EXPECT_GE(got, 250) << c.what << " at " << at.x << "," << at.y;
            else
                EXPECT_EQ(got, 0) << c.what << " at " << at.x << "," << at.y;
        }
    }
    // The hairline is about one pixel wide: its coverage across the top edge sums to about 255.
    Mask mask(40, 40);
    ASSERT_EQ(DrawAntialiasRect(mask.handle(), 10, 10, 30, 30, false, 0, 1.0, 0, 0), 0);
    const std::vector<BYTE> pixels = mask.Pixels();
    for (int x = 12; x < 28; ++x) {
        int across = 0;
        for (int y = 7; y < 14; ++y)
            across += mask.At(pixels, x, y);
        EXPECT_GT(across, 200) << "column " << x;
        EXPECT_LT(across, 340) << "column " << x; // the sub-samples make it a little more
    }
}

TEST(AntialiasShapes, ThinLinesAreHairlinesAndWideOnesBands)
{
    Mask half(30, 30), one(30, 30), five(30, 30);
    ASSERT_EQ(DrawAntialiasLine(half.handle(), 3, 15, 27, 15, 0.5, 0, 0), 0);
    ASSERT_EQ(DrawAntialiasLine(one.handle(), 3, 15, 27, 15, 1.0, 0, 0), 0);
    EXPECT_EQ(half.Pixels(), one.Pixels());
    ASSERT_EQ(DrawAntialiasLine(five.handle(), 3, 15, 27, 15, 5.0, 0, 0), 0);
    const std::vector<BYTE> pixels = five.Pixels();
    // Five wide around y = 15 (12.5 .. 17.5): rows 14 .. 16 full, 11 and 19 empty.
    for (int y = 14; y <= 16; ++y)
        EXPECT_GE(five.At(pixels, 15, y), 250) << y;
    EXPECT_EQ(five.At(pixels, 15, 11), 0);
    EXPECT_EQ(five.At(pixels, 15, 19), 0);
}

// The points of a path, flags included.
std::vector<AntialiasPoint> Points(const AntialiasPath& path)
{
    std::vector<AntialiasPoint> out;
    for (POSITION at = path.GetHeadPosition(); at != nullptr;)
        out.push_back(path.GetNext(at));
    return out;
}

AntialiasPath* Cubic(AntialiasPath* path, std::initializer_list<std::pair<float, float>> points)
{
    const int16_t flags[4] = {0, 0, 0, kAntialiasJoined};
    int i = 0;
    for (auto [x, y] : points)
        path->AddTail(AntialiasPoint{flags[i++], x, y});
    return path;
}

TEST(AntialiasShapes, FlatteningKeepsChordsOfFlatPiecesAndFollowsBends)
{
    // On one straight line: the chord at once.
    AntialiasPath straight(10);
    Cubic(&straight, {{0, 0}, {10, 10}, {20, 20}, {30, 30}});
    FlattenBezier(straight, straight.GetHeadPosition());
    std::vector<AntialiasPoint> chord = Points(straight);
    ASSERT_EQ(chord.size(), 2u);
    EXPECT_EQ(chord[1].x, 30);
    EXPECT_EQ(chord[1].flags, kAntialiasJoined);

    // A bend: every point joined to the one before, along the curve.
    AntialiasPath bend(10);
    Cubic(&bend, {{0, 0}, {0, 40}, {40, 40}, {40, 0}});
    FlattenBezier(bend, bend.GetHeadPosition());
    std::vector<AntialiasPoint> points = Points(bend);
    ASSERT_GT(points.size(), 8u);
    EXPECT_EQ(points.front().x, 0);
    EXPECT_EQ(points.back().x, 40);
    bool middle = false;
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_EQ(points[i].flags, kAntialiasJoined);
        // x of this symmetric curve rises along it, and y never passes its peak of 30.
        EXPECT_GT(points[i].x, points[i - 1].x);
        EXPECT_LE(points[i].y, 30.0f);
        // Each point is on the curve: y = 120 t (1 - t) where x = 40 t^2 (3 - 2 t).
        double lo = 0, hi = 1;
        for (int step = 0; step < 60; ++step) {
            double t = (lo + hi) / 2;
            (40 * t * t * (3 - 2 * t) < points[i].x ? lo : hi) = t;
        }
        EXPECT_NEAR(points[i].y, 120 * lo * (1 - lo), 1e-3);
        middle |= points[i].x == 20 && points[i].y == 30;
    }
    EXPECT_TRUE(middle); // t = 0.5 is a point of the polyline

    // A loop (first and last points the same) is tested by the control points' distances
    // from that point: a real loop is followed, a speck goes.
    AntialiasPath loop(10);
    Cubic(&loop, {{10, 10}, {30, 10}, {30, 30}, {10, 10}});
    FlattenBezier(loop, loop.GetHeadPosition());
    EXPECT_GT(loop.GetCount(), 4);
    AntialiasPath speck(10);
    Cubic(&speck, {{10, 10}, {10.1f, 10}, {10, 10.1f}, {10, 10}});
    FlattenBezier(speck, speck.GetHeadPosition());
    EXPECT_EQ(speck.GetCount(), 2);

    // A piece that never reads as flat stops at the depth bound instead of splitting for ever.
    AntialiasPath wild(10);
    Cubic(&wild, {{0, 0}, {NAN, 0}, {0, 0}, {1, 1}});
    FlattenBezier(wild, wild.GetHeadPosition());
    EXPECT_EQ(wild.GetCount(), (1 << kBezierMaxDepth) + 1);
}

TEST(AntialiasShapes, SplittingHalvesAtTheMiddle)
{
    AntialiasPath path(10);
    Cubic(&path, {{0, 0}, {0, 40}, {40, 40}, {40, 0}});
    POSITION middle = SplitBezier(path, path.GetHeadPosition());
    std::vector<AntialiasPoint> p = Points(path);
    ASSERT_EQ(p.size(), 7u);
    const float expected[7][2] = {{0, 0}, {0, 20}, {10, 30}, {20, 30}, {30, 30}, {40, 20}, {40, 0}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(p[i].x, expected[i][0]) << i;
        EXPECT_EQ(p[i].y, expected[i][1]) << i;
        EXPECT_EQ(p[i].flags, i == 3 || i == 6 ? kAntialiasJoined : 0) << i;
    }
    EXPECT_EQ(path.GetAt(middle).x, 20);
}

TEST(AntialiasShapes, CurvesAreStrokedAndBounded)
{
    const POINT arch[4] = {{5, 25}, {5, 5}, {35, 5}, {35, 25}};
    Mask mask(40, 30);
    EXPECT_EQ(DrawAntialiasBezier(mask.handle(), arch, 3, 1.0, 0, 0), 101);
    EXPECT_EQ(mask.Pixels(), std::vector<BYTE>(40 * 30, 0));
    ASSERT_EQ(DrawAntialiasBezier(mask.handle(), arch, 4, 3.0, 0, 0), 0);
    std::vector<BYTE> pixels = mask.Pixels();
    EXPECT_GE(mask.At(pixels, 20, 10), 250); // the top of the arch, (20, 10)
    EXPECT_EQ(mask.At(pixels, 20, 20), 0);   // under it
    EXPECT_GE(mask.At(pixels, 5, 23), 200);  // its foot

    struct Case
    {
        std::vector<POINT> points;
        RECT expected;
    };
    const Case cases[] = {
        {{{1, 2}, {3, 4}, {5, 6}}, {0, 0, 0, 0}},
        {{{5, 25}, {5, 5}, {35, 5}, {35, 25}}, {5, 10, 35, 25}},
        {{{-40, -10}, {-40, -30}, {-20, -30}, {-20, -10}}, {-40, -25, -20, -10}},
        // Two segments; the point after the last whole segment is left out.
        {{{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 20}, {99, 99}},
         {0, 0, 20, 20}},
    };
    for (const Case& c : cases) {
        RECT bounds{7, 7, 7, 7};
        GetBezierBounds(&bounds, c.points.data(), static_cast<unsigned>(c.points.size()));
        EXPECT_EQ(bounds.left, c.expected.left);
        EXPECT_EQ(bounds.top, c.expected.top);
        EXPECT_EQ(bounds.right, c.expected.right);
        EXPECT_EQ(bounds.bottom, c.expected.bottom);
    }
    GetBezierBounds(nullptr, arch, 4); // nothing to write to, nothing happens
}

TEST(AntialiasShapes, AMaskThatCannotBeLockedAnswers102)
{
    test_dibs::EnsurePalisk();
    // A discarded block has no memory to lock.
    MemoryHandle block = PLK_GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 2000, "test", __LINE__);
    ASSERT_NE(block, nullptr);
    block = PLK_GlobalDiscard(block, "test", __LINE__);
    ASSERT_NE(block, nullptr);
    const POINT arch[4] = {{5, 25}, {5, 5}, {35, 5}, {35, 25}};
    EXPECT_EQ(DrawAntialiasLine(block, 1, 1, 9, 9, 1.0, 0, 0), 102);
    EXPECT_EQ(DrawAntialiasRect(block, 1, 1, 9, 9, true, 0, 3.0, 0, 0), 102);
    EXPECT_EQ(DrawAntialiasBezier(block, arch, 4, 2.0, 0, 0), 102);
    EXPECT_EQ(PLK_GlobalSize(block, "test", __LINE__), 0u);
    PLK_GlobalFree(block, "test", __LINE__);
    EXPECT_EQ(DrawAntialiasLine(nullptr, 1, 1, 9, 9, 5.0, 0, 0), 102);
}

} // namespace
