// Paths: figures recorded between BeginPath and EndPath, then filled, stroked or made regions.
#include "canvas.h"

using gdi_test::Canvas;
using gdi_test::Selected;

namespace {

// The calls record seven points: a move, two lines with the close flag on the second, then a move
// and three Bézier points.
TEST(Paths, GetPathAnswersTheRecordedPointsAndTypes)
{
    Canvas canvas(20, 20);
    ASSERT_TRUE(BeginPath(canvas.dc()));
    MoveToEx(canvas.dc(), 2, 3, nullptr);
    LineTo(canvas.dc(), 10, 3);
    LineTo(canvas.dc(), 10, 9);
    CloseFigure(canvas.dc());
    // PolyBezier does not use the current position. Its first point (12,12) is recorded as a move,
    // followed by two control points and the end point.
    POINT curve[] = {{12, 12}, {14, 18}, {18, 18}, {19, 12}};
    PolyBezier(canvas.dc(), curve, 4);
    // Nothing is drawn while the bracket is open.
    EXPECT_EQ(canvas.picture(RGB(0, 0, 0)).find('#'), std::string::npos);
    EXPECT_EQ(GetPath(canvas.dc(), nullptr, nullptr, 0), -1); // still open
    ASSERT_TRUE(EndPath(canvas.dc()));
    // With a size of 0 GetPath only answers the number of points, which sizes both arrays for the
    // second call.
    int n = GetPath(canvas.dc(), nullptr, nullptr, 0);
    ASSERT_EQ(n, 7);
    std::vector<POINT> points(static_cast<size_t>(n));
    std::vector<BYTE> types(static_cast<size_t>(n));
    ASSERT_EQ(GetPath(canvas.dc(), points.data(), types.data(), n), n);
    const BYTE expected[] = {PT_MOVETO,  PT_LINETO,   PT_LINETO | PT_CLOSEFIGURE,
                             PT_MOVETO,  PT_BEZIERTO, PT_BEZIERTO,
                             PT_BEZIERTO};
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(types[size_t(i)], expected[i]) << i;
    EXPECT_EQ(points[1].x, 10);
    EXPECT_EQ(points[1].y, 3);
    EXPECT_EQ(points[6].x, 19);

    ASSERT_TRUE(FlattenPath(canvas.dc()));
    // FlattenPath replaces the curve inside the DC with line pieces, so the count has to be asked
    // again.
    n = GetPath(canvas.dc(), nullptr, nullptr, 0);
    std::vector<POINT> flat(static_cast<size_t>(n));
    std::vector<BYTE> flatTypes(static_cast<size_t>(n));
    GetPath(canvas.dc(), flat.data(), flatTypes.data(), n);
    // The close flag may be combined with a point type, so it is masked off before the comparison.
    for (BYTE t : flatTypes)
        EXPECT_NE(t & ~PT_CLOSEFIGURE, PT_BEZIERTO);
    EXPECT_EQ(flat.back().x, 19);
    EXPECT_EQ(flat.back().y, 12);
}

TEST(Paths, FillPathMatchesPolygonAndPathToRegionMatchesItsRegion)
{
    POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas byPath(21, 20), byPolygon(21, 20);
        for (Canvas* c : {&byPath, &byPolygon}) {
            SelectObject(c->dc(), GetStockObject(BLACK_BRUSH));
            // Polygon would also draw an outline while FillPath paints only the interior, so
            // without a pen the two become comparable.
            SelectObject(c->dc(), GetStockObject(NULL_PEN));
            SetPolyFillMode(c->dc(), mode);
        }
        BeginPath(byPath.dc());
        Polygon(byPath.dc(), star, 5);
        EndPath(byPath.dc());
        ASSERT_TRUE(FillPath(byPath.dc()));
        Polygon(byPolygon.dc(), star, 5);
        EXPECT_EQ(byPath.snapshot(), byPolygon.snapshot()) << mode;
        EXPECT_FALSE(FillPath(byPath.dc())); // the path is gone once used

        BeginPath(byPath.dc());
        Polygon(byPath.dc(), star, 5);
        EndPath(byPath.dc());
        // PathToRegion takes the fill mode from the DC, whereas CreatePolygonRgn gets it as an
        // argument.
        HRGN fromPath = PathToRegion(byPath.dc());
        HRGN direct = CreatePolygonRgn(star, 5, mode);
        EXPECT_TRUE(EqualRgn(fromPath, direct));
        DeleteObject(fromPath);
        DeleteObject(direct);
    }
}

TEST(Paths, StrokePathDrawsTheOutlineAndSelectClipPathClips)
{
    Canvas stroked(12, 12), lines(12, 12);
    BeginPath(stroked.dc());
    MoveToEx(stroked.dc(), 1, 1, nullptr);
    LineTo(stroked.dc(), 9, 1);
    LineTo(stroked.dc(), 9, 9);
    EndPath(stroked.dc());
    ASSERT_TRUE(StrokePath(stroked.dc()));
    // The figure was left open, so no edge runs from (9,9) back to (1,1), and plain line calls
    // must give the same pixels.
    MoveToEx(lines.dc(), 1, 1, nullptr);
    LineTo(lines.dc(), 9, 1);
    LineTo(lines.dc(), 9, 9);
    EXPECT_EQ(stroked.snapshot(), lines.snapshot());

    Canvas clipped(12, 12);
    BeginPath(clipped.dc());
    // In the path the right and bottom edges lie at 7, one short of the given 8, and the region
    // stops before them: pixels 3 to 6 remain in each direction.
    Rectangle(clipped.dc(), 3, 3, 8, 8);
    EndPath(clipped.dc());
    ASSERT_TRUE(SelectClipPath(clipped.dc(), RGN_COPY));
    RECT all{0, 0, 12, 12};
    // The fill covers the whole canvas, so only the clip can leave (7,7) white.
    FillRect(clipped.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT box;
    GetClipBox(clipped.dc(), &box);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 7);
    EXPECT_EQ(box.bottom, 7);
    EXPECT_EQ(clipped.at(3, 3), RGB(0, 0, 0));
    EXPECT_EQ(clipped.at(7, 7), RGB(255, 255, 255));
}

TEST(Paths, TextInAPathBecomesGlyphOutlines)
{
    Canvas canvas(60, 30);
    LOGFONTA lf{};
    // A negative height asks for the character height without the internal leading; a positive one
    // would mean the cell height.
    lf.lfHeight = -20;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    Selected font(canvas.dc(), CreateFontIndirectA(&lf));
    BeginPath(canvas.dc());
    TextOutA(canvas.dc(), 2, 2, "O", 1);
    EndPath(canvas.dc());
    int n = GetPath(canvas.dc(), nullptr, nullptr, 0);
    // Two plain four-cornered outlines would give just 8 points, so a larger count points to
    // curves.
    EXPECT_GT(n, 8);
    HRGN region = PathToRegion(canvas.dc());
    ASSERT_NE(region, nullptr);
    RECT box;
    EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION); // a ring: the letter's hole
    EXPECT_GE(box.left, 2);
    EXPECT_GE(box.top, 2);
    // The middle of the bounding box falls into the hole of the O, which belongs to the box but
    // not to the region.
    EXPECT_FALSE(PtInRegion(region, (box.left + box.right) / 2, (box.top + box.bottom) / 2));
    DeleteObject(region);
}

} // namespace
