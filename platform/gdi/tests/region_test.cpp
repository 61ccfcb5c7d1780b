// Region operations against a per-pixel oracle, and the shapes regions are made of.
#include <random>
#include <set>

#include "canvas.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Asks PtInRegion about each point from -extent up to extent - 1 on both axes. Pixels outside that
// square go unnoticed, so the extent must be larger than the shapes being tested.
PixelSet pixels_of(HRGN region, int extent)
{
    PixelSet out;
    for (int y = -extent; y < extent; ++y)
        for (int x = -extent; x < extent; ++x)
            if (PtInRegion(region, x, y))
                out.insert({x, y});
    return out;
}

// Right and bottom are excluded, as in GDI itself; an empty or inverted rectangle gives an empty
// set.
PixelSet rect_pixels(const RECT& r)
{
    PixelSet out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.insert({x, y});
    return out;
}

// The rectangles GetRegionData hands out cover exactly the region's pixels, without overlap.
PixelSet pixels_from_data(HRGN region)
{
    // Called without a buffer, GetRegionData answers the number of bytes needed, header included;
    // the second call must then report the same number.
    DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    EXPECT_EQ(GetRegionData(region, size, data), size);
    PixelSet out;
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    // The insertion fails for a pixel that is already in the set, which is how an overlap between
    // two rectangles shows up.
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        for (const auto& p : rect_pixels(rects[i]))
            EXPECT_TRUE(out.insert(p).second) << "overlapping rectangles";
    return out;
}

// Builds two random regions and, beside them, the same shapes as plain pixel sets. Each combine
// mode is then worked out per pixel from the sets and compared with what CombineRgn made.
TEST(Regions, CombineRgnMatchesSetOperationsOnPixels)
{
    // The fixed seed repeats the same shapes in every run, so a failing round can be reproduced.
    std::mt19937 random(11);
    auto random_rect = [&] {
        // Left and top lie between -15 and 14 and the sides are 1 to 14 long, so no edge passes 28
        // and the scans up to 32 see the whole shape.
        int l = int(random() % 30) - 15, t = int(random() % 30) - 15;
        return RECT{l, t, l + 1 + int(random() % 14), t + 1 + int(random() % 14)};
    };
    for (int round = 0; round < 60; ++round) {
        HRGN a = CreateRectRgn(0, 0, 0, 0), b = CreateRectRgn(0, 0, 0, 0);
        PixelSet setA, setB;
        for (int i = 0; i < 4; ++i) {
            RECT ra = random_rect(), rb = random_rect();
            HRGN ta = CreateRectRgnIndirect(&ra), tb = CreateRectRgnIndirect(&rb);
            // The last rectangle is combined with XOR, which can cut holes into a where it
            // overlaps the earlier ones; b only grows.
            CombineRgn(a, a, ta, i == 3 ? RGN_XOR : RGN_OR);
            CombineRgn(b, b, tb, RGN_OR);
            PixelSet pa = rect_pixels(ra);
            if (i == 3) {
                // Toggles each pixel as XOR does: erase answers 0 when the pixel was absent, and
                // only then is it added.
                for (const auto& p : pa)
                    if (!setA.erase(p))
                        setA.insert(p);
            } else {
                setA.insert(pa.begin(), pa.end());
            }
            PixelSet pb = rect_pixels(rb);
            setB.insert(pb.begin(), pb.end());
            DeleteObject(ta);
            DeleteObject(tb);
        }
        // Checks the building steps first, so that a failure in the modes below is not caused by a
        // wrong region a.
        ASSERT_EQ(pixels_of(a, 32), setA);
        for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
            // CombineRgn writes into an existing region, so the destination has to be created
            // first, even though its contents are replaced.
            HRGN out = CreateRectRgn(0, 0, 0, 0);
            int type = CombineRgn(out, a, b, mode);
            PixelSet expected;
            for (int y = -32; y < 32; ++y)
                for (int x = -32; x < 32; ++x) {
                    bool inA = setA.count({x, y}), inB = setB.count({x, y});
                    bool in = mode == RGN_AND    ? inA && inB
                              : mode == RGN_OR   ? inA || inB
                              : mode == RGN_XOR  ? inA != inB
                              : mode == RGN_DIFF ? inA && !inB
                                                 : inA;
                    if (in)
                        expected.insert({x, y});
                }
            EXPECT_EQ(pixels_of(out, 32), expected) << "mode " << mode;
            // The hit test and the list of rectangles are two separate views of the region, and
            // both must agree with the pixel sets.
            EXPECT_EQ(pixels_from_data(out), expected) << "mode " << mode;
            // An empty result must be reported as NULLREGION, for instance when RGN_AND meets two
            // regions without a common pixel.
            EXPECT_EQ(type, expected.empty() ? NULLREGION : type);
            if (!expected.empty()) {
                RECT box;
                GetRgnBox(out, &box);
                // The start values lie outside the scanned range, so the first pixel replaces
                // them. Right and bottom take the pixel plus one because the box excludes those
                // edges.
                int l = 99, t = 99, r = -99, bt = -99;
                for (auto [x, y] : expected) {
                    l = std::min(l, x);
                    t = std::min(t, y);
                    r = std::max(r, x + 1);
                    bt = std::max(bt, y + 1);
                }
                EXPECT_EQ(box.left, l);
                EXPECT_EQ(box.top, t);
                EXPECT_EQ(box.right, r);
                EXPECT_EQ(box.bottom, bt);
            }
            DeleteObject(out);
        }
        DeleteObject(a);
        DeleteObject(b);
    }
}

TEST(Regions, RectangularRegionsExcludeRightAndBottomAndOffsetMovesThem)
{
    HRGN r = CreateRectRgn(2, 3, 6, 5);
    EXPECT_TRUE(PtInRegion(r, 2, 3));
    EXPECT_TRUE(PtInRegion(r, 5, 4));
    EXPECT_FALSE(PtInRegion(r, 6, 4));
    EXPECT_FALSE(PtInRegion(r, 5, 5));
    // Moving (2, 3, 6, 5) by (-2, 10) gives (0, 13, 4, 15), the box checked below.
    EXPECT_EQ(OffsetRgn(r, -2, 10), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 13);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 15);
    // The region has height but no width, so it holds no pixel and counts as empty.
    HRGN e = CreateRectRgn(7, 7, 7, 9);
    EXPECT_EQ(GetRgnBox(e, &box), NULLREGION);
    DeleteObject(r);
    DeleteObject(e);
}

// Covers odd, even and very flat sizes, where rounding in an ellipse routine could lose a side of
// the box or break the symmetry.
TEST(Regions, EllipticRegionIsSymmetricAndFillsItsBox)
{
    for (auto [w, h] : {std::pair{9, 9}, {10, 6}, {1, 5}, {16, 3}, {7, 12}}) {
        HRGN e = CreateEllipticRgn(0, 0, w, h);
        RECT box;
        GetRgnBox(e, &box);
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(box.right, w);
        EXPECT_EQ(box.bottom, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BOOL in = PtInRegion(e, x, y);
                EXPECT_EQ(in, PtInRegion(e, w - 1 - x, y));
                EXPECT_EQ(in, PtInRegion(e, x, h - 1 - y));
                // The oracle: the pixel centre inside the ellipse inscribed in the box.
                double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
                // Centres that fall on the curve itself are left out, since rounding could decide
                // them either way. In the 9 by 9 case pixel (0, 4) gives 0.79 and is inside, while
                // the corner (0, 0) gives 1.58 and is outside.
                if (std::abs(dx * dx + dy * dy - 1) > 1e-9) {
                    EXPECT_EQ(in, dx * dx + dy * dy < 1)
                        << w << "x" << h << " at " << x << "," << y;
                }
            }
        DeleteObject(e);
    }
}

// A five-pointed star drawn in one stroke: its centre is inside under WINDING only.
TEST(Regions, PolygonFillModesOnASelfIntersectingStar)
{
    POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE);
    HRGN winding = CreatePolygonRgn(star, 5, WINDING);
    // The outline winds twice around the centre. ALTERNATE counts an even number of crossings and
    // leaves the point out; WINDING sees a total other than zero and keeps it.
    EXPECT_FALSE(PtInRegion(alternate, 10, 10));
    EXPECT_TRUE(PtInRegion(winding, 10, 10));
    EXPECT_TRUE(PtInRegion(alternate, 10, 3)); // a point of the star
    EXPECT_TRUE(PtInRegion(winding, 10, 3));
    // Away from the centre pentagon both agree; the winding region holds the alternate one.
    HRGN diff = CreateRectRgn(0, 0, 0, 0);
    // An empty difference shows that the alternate region has no pixel outside the winding one;
    // the reverse difference below must keep the centre.
    EXPECT_EQ(CombineRgn(diff, alternate, winding, RGN_DIFF), NULLREGION);
    EXPECT_NE(CombineRgn(diff, winding, alternate, RGN_DIFF), NULLREGION);
    DeleteObject(diff);
    DeleteObject(alternate);
    DeleteObject(winding);
}

TEST(Regions, PolygonIncludesLeftAndTopEdgesOnly)
{
    POINT square[] = {{2, 2}, {6, 2}, {6, 5}, {2, 5}};
    HRGN r = CreatePolygonRgn(square, 4, ALTERNATE);
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(box.bottom, 5);
    // The square must be stored as one rectangle and not as one for each row, so the size is the
    // header plus a single RECT.
    EXPECT_EQ(GetRegionData(r, 0, nullptr), sizeof(RGNDATAHEADER) + sizeof(RECT));
    DeleteObject(r);
}

TEST(Regions, ExtCreateRegionRefusesCountsBeyondTheData)
{
    // The buffer has room for exactly two rectangles, so a count of 3 claims 16 bytes more than
    // were passed.
    std::vector<char> buffer(sizeof(RGNDATAHEADER) + 2 * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 3, 0, {0, 0, 0, 0}};
    EXPECT_EQ(ExtCreateRegion(nullptr, DWORD(buffer.size()), data), nullptr);
    // Only the count changes; the region size and bounding box in the header stay zero, and the
    // data must now be accepted.
    data->rdh.nCount = 2;
    auto* rects = reinterpret_cast<RECT*>(data->Buffer);
    rects[0] = RECT{0, 0, 2, 2};
    rects[1] = RECT{1, 1, 4, 3};
    HRGN r = ExtCreateRegion(nullptr, DWORD(buffer.size()), data);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 3, 2));
    // The point (3, 0) lies inside the common bounding box but in neither rectangle, so a region
    // made from the box alone would fail here.
    EXPECT_FALSE(PtInRegion(r, 3, 0));
    DeleteObject(r);
}

} // namespace

// Polygons, ellipses and paths with coordinates from outside input keep to the limited range:
// a triangle a billion pixels high is made in no time, and is right where it can be seen.
TEST(Regions, HugeShapesStayWithinTheLimitedRange)
{
    const int huge = 1 << 30;
    POINT triangle[3] = {{0, 0}, {huge, 0}, {0, huge}};
    HRGN polygon = CreatePolygonRgn(triangle, 3, WINDING);
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(PtInRegion(polygon, 10, 10));
    EXPECT_FALSE(PtInRegion(polygon, -1, 10));
    RECT box{};
    GetRgnBox(polygon, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    // The corners lie at 2^30, so these limits show that the shape was cut to the range instead of
    // being kept at full size.
    EXPECT_LE(box.right, 32768);
    EXPECT_LE(box.bottom, 32768);
    DeleteObject(polygon);

    // The box is 2^31 wide, which does not fit an int, so a plain subtraction of its sides would
    // overflow.
    HRGN ellipse = CreateEllipticRgn(-huge, -huge, huge, huge);
    ASSERT_NE(ellipse, nullptr);
    EXPECT_TRUE(PtInRegion(ellipse, 0, 0));
    DeleteObject(ellipse);

    HDC dc = CreateCompatibleDC(nullptr);
    BeginPath(dc);
    // Between BeginPath and EndPath the polygon is recorded and not drawn. The path must be closed
    // with EndPath before PathToRegion can turn it into a region.
    Polygon(dc, triangle, 3);
    EndPath(dc);
    HRGN path = PathToRegion(dc);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(PtInRegion(path, 10, 10));
    GetRgnBox(path, &box);
    EXPECT_LE(box.bottom, 32768);
    DeleteObject(path);
    DeleteDC(dc);
}
