// The platform's pixel rules of the primitives on small surfaces.
#include <functional>

#include "canvas.h"

using gdi_test::Canvas;
using gdi_test::Selected;

namespace {

// Most pictures below mark this colour with '#'. It is also the colour of the default pen, so
// tests that select no pen still draw in ink.
constexpr COLORREF kInk = RGB(0, 0, 0);
// The colour a canvas starts with when the test names no other.
constexpr COLORREF kPaper = RGB(255, 255, 255);

// Each case draws one line on a fresh canvas and compares the whole picture, so a stray pixel
// fails as well as a missing one. The cases cover both horizontal directions, a vertical, two
// diagonals and a line of no length, which draws nothing.
TEST(Lines, ExcludeTheirLastPixel)
{
    struct Case
    {
        POINT from, to;
        std::vector<POINT> pixels;
    } cases[] = {
        {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
        {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{4, 0}, {0, 4}, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
        {{3, 3}, {3, 3}, {}},
    };
    for (const Case& c : cases) {
        Canvas canvas(7, 6);
        MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr);
        LineTo(canvas.dc(), c.to.x, c.to.y);
        // Each of the 6 rows takes 7 pixels and a line break, so pixel (x, y) sits at y * 8 + x.
        // Pixel (3,1) is character 11, and row 2 ends with its break at 23.
        std::string expected(7 * 6 + 6, '.');
        for (int y = 0; y < 6; ++y)
            expected[size_t(y * 8 + 7)] = '\n';
        for (POINT p : c.pixels)
            expected[size_t(p.y * 8 + p.x)] = '#';
        EXPECT_EQ(canvas.picture(kInk), expected)
            << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
        // The current position moves to the end point although that pixel is left out. A following
        // LineTo starts there and draws it, so joined lines have no gap.
        POINT position;
        GetCurrentPositionEx(canvas.dc(), &position);
        EXPECT_EQ(position.x, c.to.x);
        EXPECT_EQ(position.y, c.to.y);
    }
}

TEST(Lines, ShallowLineStepsOnceAndEndsBeforeItsEnd)
{
    Canvas canvas(10, 3);
    MoveToEx(canvas.dc(), 0, 0, nullptr);
    // Column 2 gives 0.5 and goes to row 1, column 6 gives 1.5 and goes to row 2. Column 8 would
    // be the end point and stays empty.
    LineTo(canvas.dc(), 8, 2);
    // Rows follow round(x · 2 / 8) with halves rounded toward the end point.
    EXPECT_EQ(canvas.picture(kInk), "##........\n"
                                    "..####....\n"
                                    "......##..\n");
}

TEST(Rectangles, FillAndOutlineStopBeforeRightAndBottom)
{
    Canvas canvas(8, 7);
    Selected brush(canvas.dc(), CreateSolidBrush(RGB(255, 0, 0)));
    // The box covers columns 1 to 5 and rows 1 to 4. The one-pixel pen takes the outer ring, which
    // leaves columns 2 to 4 of rows 2 and 3 for the brush.
    Rectangle(canvas.dc(), 1, 1, 6, 5);
    EXPECT_EQ(canvas.picture(kInk), "........\n"
                                    ".#####..\n"
                                    ".#...#..\n"
                                    ".#...#..\n"
                                    ".#####..\n"
                                    "........\n"
                                    "........\n");
    // The same surface is read again for the brush colour, which shows that fill and outline
    // neither overlap nor leave a gap.
    EXPECT_EQ(canvas.picture(RGB(255, 0, 0)), "........\n"
                                              "........\n"
                                              "..###...\n"
                                              "..###...\n"
                                              "........\n"
                                              "........\n"
                                              "........\n");
}

TEST(Rectangles, WithoutAPenTheFillLosesItsRightAndBottomPixels)
{
    Canvas canvas(8, 6);
    Selected brush(canvas.dc(), CreateSolidBrush(kInk));
    SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    // With the same box as in the test before, the fill now covers 4 by 3 pixels instead of the 5
    // by 4 that pen and brush cover together. Code that wants the full box without a pen has to
    // pass a right and bottom larger by one.
    Rectangle(canvas.dc(), 1, 1, 6, 5);
    EXPECT_EQ(canvas.picture(kInk), "........\n"
                                    ".####...\n"
                                    ".####...\n"
                                    ".####...\n"
                                    "........\n"
                                    "........\n");
}

TEST(Rectangles, FillRectFrameRectAndInvertRect)
{
    Canvas canvas(8, 6);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT r{1, 1, 4, 3};
    FillRect(canvas.dc(), &r, black);
    // The frame starts at column 4, exactly where the filled rectangle stops, because right and
    // bottom are excluded. In row 1 the two therefore join into one run from 1 to 7.
    RECT f{4, 1, 8, 5};
    FrameRect(canvas.dc(), &f, black);
    // The area was still white, so inverting it gives black in columns 0 to 2 of rows 4 and 5.
    RECT i{0, 4, 3, 6};
    InvertRect(canvas.dc(), &i);
    EXPECT_EQ(canvas.picture(kInk), "........\n"
                                    ".#######\n"
                                    ".####..#\n"
                                    "....#..#\n"
                                    "###.####\n"
                                    "###.....\n");
    // FillRect paints with the brush whatever the mix mode.
    SetROP2(canvas.dc(), R2_NOP);
    RECT again{0, 5, 8, 6};
    FillRect(canvas.dc(), &again, black);
    EXPECT_EQ(canvas.at(7, 5), kInk);
}

TEST(Pens, StylesDrawTheirDashesAndGapsInTheBackgroundColour)
{
    struct Case
    {
        int style;
        // The lengths repeat along the line. PS_DASHDOT draws pixels 0 to 8, leaves 9 to 14, draws
        // 15 to 17, leaves 18 to 23 and starts over at 24.
        std::vector<int> runs; // on, off, on, off … in pixels
    } cases[] = {{PS_SOLID, {60}},
                 {PS_DASH, {18, 6}},
                 {PS_DOT, {3, 3}},
                 {PS_DASHDOT, {9, 6, 3, 6}},
                 {PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}}};
    for (const Case& c : cases) {
        for (int mode : {OPAQUE, TRANSPARENT}) {
            // Blue surface, red pen and green background are three different colours, so a gap
            // that was painted can be told from one that was left alone.
            Canvas canvas(60, 1, 32, RGB(0, 0, 255));
            Selected pen(canvas.dc(), CreatePen(c.style, 1, RGB(255, 0, 0)));
            SetBkColor(canvas.dc(), RGB(0, 255, 0));
            SetBkMode(canvas.dc(), mode);
            MoveToEx(canvas.dc(), 0, 0, nullptr);
            // The end pixel is excluded, so a line to 60 covers exactly the columns 0 to 59 of the
            // canvas.
            LineTo(canvas.dc(), 60, 0);
            int x = 0;
            // Walks the expected runs along the line. Even runs are drawn and odd ones are gaps,
            // and the inner loop cuts the last run off at the canvas edge.
            for (size_t run = 0; x < 60; ++run) {
                int length = c.runs[run % c.runs.size()];
                bool on = run % 2 == 0 || c.runs.size() == 1;
                // An opaque gap takes the background colour; a transparent one keeps the surface
                // as it was.
                COLORREF expected = on               ? RGB(255, 0, 0)
                                    : mode == OPAQUE ? RGB(0, 255, 0)
                                                     : RGB(0, 0, 255);
                for (int i = 0; i < length && x < 60; ++i, ++x)
                    ASSERT_EQ(canvas.at(x, 0), expected)
                        << "style " << c.style << " mode " << mode << " x " << x;
            }
        }
    }
}

TEST(Pens, NullPenDrawsNothingAndWidePensAreSolidAndCentred)
{
    Canvas canvas(12, 9);
    Selected pen(canvas.dc(), CreatePen(PS_NULL, 1, kInk));
    MoveToEx(canvas.dc(), 0, 0, nullptr);
    LineTo(canvas.dc(), 11, 8);
    EXPECT_EQ(canvas.picture(kInk).find('#'), std::string::npos);

    // Wide styled pens draw solid; the stroke covers the pixel centres within half the width
    // of the segment and of its round end caps, so it reaches half a width past both ends.
    Selected wide(canvas.dc(), CreatePen(PS_DASH, 3, kInk));
    // Half the width is 1.5, so the stroke reaches from 0.5 to 10.5 and covers columns 1 to 10.
    // The corner pixel (1,3) lies about 1.41 from the end point (2,4), so even the corners are
    // filled.
    MoveToEx(canvas.dc(), 2, 4, nullptr);
    LineTo(canvas.dc(), 9, 4);
    EXPECT_EQ(canvas.picture(kInk), "............\n"
                                    "............\n"
                                    "............\n"
                                    ".##########.\n"
                                    ".##########.\n"
                                    ".##########.\n"
                                    "............\n"
                                    "............\n"
                                    "............\n");
    Selected wider(canvas.dc(), CreatePen(PS_SOLID, 5, kInk));
    RECT all{0, 0, 12, 9};
    // Wipes the first stroke, so that the next picture shows the wider pen alone.
    FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    MoveToEx(canvas.dc(), 3, 4, nullptr);
    // Half the width is now 2.5. Pixel (1,2) lies about 2.83 from the end point (3,4) and stays
    // white, while (2,2) at about 2.24 is covered, which rounds the ends.
    LineTo(canvas.dc(), 8, 4);
    EXPECT_EQ(canvas.picture(kInk), "............\n"
                                    "............\n"
                                    "..########..\n"
                                    ".##########.\n"
                                    ".##########.\n"
                                    ".##########.\n"
                                    "..########..\n"
                                    "............\n"
                                    "............\n");
}

TEST(Polygons, BothFillModesOnASelfIntersectingStar)
{
    POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas canvas(21, 20);
        Selected brush(canvas.dc(), CreateSolidBrush(RGB(255, 0, 0)));
        // An outline would cover pixels outside the region, so the fill is compared without a pen.
        SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
        SetPolyFillMode(canvas.dc(), mode);
        Polygon(canvas.dc(), star, 5);
        // The region serves as the reference: a pixel must be red exactly when the region built
        // from the same points and mode contains it.
        HRGN region = CreatePolygonRgn(star, 5, mode);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 21; ++x)
                ASSERT_EQ(canvas.at(x, y) == RGB(255, 0, 0), PtInRegion(region, x, y) != 0)
                    << "mode " << mode << " at " << x << "," << y;
        DeleteObject(region);
        // The edges wind twice around the middle of the star. Twice is an even number, so
        // ALTERNATE leaves the middle empty, while WINDING fills whatever has a winding number
        // other than zero.
        EXPECT_EQ(canvas.at(10, 10), mode == WINDING ? RGB(255, 0, 0) : kPaper);
    }
}

TEST(Polygons, OutlineCoversEveryVertexAndTheFillStaysInside)
{
    Canvas canvas(10, 10);
    Selected brush(canvas.dc(), CreateSolidBrush(RGB(255, 0, 0)));
    POINT triangle[] = {{1, 1}, {8, 1}, {1, 8}};
    Polygon(canvas.dc(), triangle, 3);
    // A single line leaves out its end point, but in a closed outline each vertex is also the
    // start of an edge, so none is missing.
    for (POINT p : triangle)
        EXPECT_EQ(canvas.at(p.x, p.y), kInk);
    EXPECT_EQ(canvas.at(2, 2), RGB(255, 0, 0));
    // The slanted edge runs along x + y = 9, so (2,2) lies inside and (8,8) beyond it.
    EXPECT_EQ(canvas.at(8, 8), kPaper);
}

TEST(Ellipses, OutlineFitsTheBoxAndIsSymmetric)
{
    Canvas canvas(13, 9);
    // Without a brush the interior keeps the paper colour, so the pixels found below belong to the
    // outline alone.
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    // The box covers columns 1 to 11 and rows 1 to 7. Its middle is (6,4), which is why the mirror
    // of x is 12 - x and that of y is 8 - y.
    Ellipse(canvas.dc(), 1, 1, 12, 8);
    std::string picture = canvas.picture(kInk);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) {
            bool ink = canvas.at(x, y) == kInk;
            if (x < 1 || x >= 12 || y < 1 || y >= 8) {
                ASSERT_FALSE(ink) << picture;
            }
            ASSERT_EQ(ink, canvas.at(12 - x, y) == kInk) << picture;
            ASSERT_EQ(ink, canvas.at(x, 8 - y) == kInk) << picture;
        }
    // The extreme pixels of the box are reached in the middle of each side.
    EXPECT_EQ(canvas.at(1, 4), kInk) << picture;
    EXPECT_EQ(canvas.at(11, 4), kInk) << picture;
    EXPECT_EQ(canvas.at(6, 1), kInk) << picture;
    EXPECT_EQ(canvas.at(6, 7), kInk) << picture;
    EXPECT_EQ(canvas.at(6, 4), kPaper) << picture;
}

TEST(Ellipses, FilledEllipseEqualsItsEllipticRegion)
{
    Canvas canvas(20, 16);
    Selected brush(canvas.dc(), CreateSolidBrush(kInk));
    // The default pen has the same colour as the brush, so outline and fill together form the
    // shape that is compared with the region.
    Ellipse(canvas.dc(), 2, 3, 17, 14);
    HRGN region = CreateEllipticRgn(2, 3, 17, 14);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(canvas.at(x, y) == kInk, PtInRegion(region, x, y) != 0) << x << "," << y;
    DeleteObject(region);
}

TEST(Arcs, PieAndChordStayInsideTheirEllipseAndArcFollowsTheDirection)
{
    Canvas pie(21, 21), chord(21, 21), arc(21, 21);
    for (Canvas* c : {&pie, &chord})
        SelectObject(c->dc(), GetStockObject(BLACK_BRUSH));
    // From the right (3 o'clock) counterclockwise to the top (12 o'clock).
    Pie(pie.dc(), 0, 0, 21, 21, 20, 10, 10, 0);
    Chord(chord.dc(), 0, 0, 21, 21, 20, 10, 10, 0);
    Arc(arc.dc(), 0, 0, 21, 21, 20, 10, 10, 0);
    HRGN ellipse = CreateEllipticRgn(0, 0, 21, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            for (Canvas* c : {&pie, &chord, &arc})
                if (c->at(x, y) == kInk) {
                    ASSERT_TRUE(PtInRegion(ellipse, x, y)) << x << "," << y;
                }
            // Everything lies in the upper right quarter.
            if (x < 10 || y > 10) {
                ASSERT_NE(pie.at(x, y), kInk) << x << "," << y;
                ASSERT_NE(arc.at(x, y), kInk) << x << "," << y;
            }
        }
    EXPECT_EQ(pie.at(14, 6), kInk);     // inside the quarter
    // The chord follows y = x - 10. At column 16 it passes row 6, so row 5 lies on the outer side
    // and is filled; at column 14 it passes row 4, so row 6 lies towards the centre.
    EXPECT_EQ(chord.at(16, 5), kInk);   // beyond the chord from (20,10) to (10,0)
    EXPECT_EQ(chord.at(14, 6), kPaper); // on the centre's side of the chord
    EXPECT_EQ(arc.at(14, 6), kPaper);   // arcs are not filled
    // Its distance from the centre is 7 times the square root of 2, about 9.9, which is close to
    // the radius.
    EXPECT_EQ(arc.at(17, 3), kInk);     // on the circle at 45°
    DeleteObject(ellipse);

    Canvas clockwise(21, 21);
    SetArcDirection(clockwise.dc(), AD_CLOCKWISE);
    // The same two points now give the other three quarters: the arc runs from the right through
    // the bottom and the left to the top. It passes (3,17) and misses (17,3).
    Arc(clockwise.dc(), 0, 0, 21, 21, 20, 10, 10, 0);
    EXPECT_EQ(clockwise.at(17, 3), kPaper);
    EXPECT_EQ(clockwise.at(3, 17), kInk);
}

TEST(Clipping, DrawingStaysInsideTheClipRegion)
{
    Canvas canvas(10, 8);
    HRGN clip = CreateRectRgn(2, 2, 7, 6);
    EXPECT_EQ(SelectClipRgn(canvas.dc(), clip), SIMPLEREGION);
    DeleteObject(clip); // the DC keeps its own copy
    // Takes the single pixel (4,3) out of the clip. The region is no longer one rectangle, yet its
    // bounding box below stays the same.
    EXPECT_EQ(ExcludeClipRect(canvas.dc(), 4, 3, 5, 4), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(canvas.dc(), &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.right, 7);
    EXPECT_EQ(box.bottom, 6);
    RECT all{0, 0, 10, 8};
    // Fills far beyond the clip, so the picture shows the clip region itself, including the hole
    // in row 3.
    FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(canvas.picture(kInk), "..........\n"
                                    "..........\n"
                                    "..#####...\n"
                                    "..##.##...\n"
                                    "..#####...\n"
                                    "..#####...\n"
                                    "..........\n"
                                    "..........\n");
    // A pixel outside the clip is not set, and the call reports this with CLR_INVALID.
    EXPECT_EQ(SetPixel(canvas.dc(), 0, 0, kInk), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.dc(), 2, 2), kInk);
    // Only pixel (2,2) is in both areas. The hole at (4,3) drops out, so the clip is a plain
    // rectangle again.
    IntersectClipRect(canvas.dc(), 0, 0, 3, 3);
    EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 3);
    // A null region removes the clip, and the box goes back to the whole 10 by 8 surface.
    SelectClipRgn(canvas.dc(), nullptr);
    EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 8);
}

TEST(Clipping, SaveDcAndRestoreDcKeepClipAndAttributes)
{
    Canvas canvas(6, 6);
    SetTextColor(canvas.dc(), RGB(1, 2, 3));
    // SaveDC answers the depth of the stack of saved states, so the first call gives 1.
    int saved = SaveDC(canvas.dc());
    EXPECT_EQ(saved, 1);
    IntersectClipRect(canvas.dc(), 0, 0, 2, 2);
    SetTextColor(canvas.dc(), RGB(9, 9, 9));
    SetROP2(canvas.dc(), R2_XORPEN);
    // A negative number counts back from the latest state, so -1 restores the one just saved and
    // takes it off the stack.
    EXPECT_TRUE(RestoreDC(canvas.dc(), -1));
    EXPECT_EQ(GetTextColor(canvas.dc()), RGB(1, 2, 3));
    // The mix mode was never set before SaveDC, so the default has to come back.
    EXPECT_EQ(GetROP2(canvas.dc()), R2_COPYPEN);
    RECT box;
    GetClipBox(canvas.dc(), &box);
    EXPECT_EQ(box.right, 6);
    // The stack is empty now, so there is nothing left to restore and the call fails.
    EXPECT_FALSE(RestoreDC(canvas.dc(), -1));
}

TEST(Brushes, HatchFollowsTheBrushOriginAndTheBackgroundMode)
{
    for (int mode : {OPAQUE, TRANSPARENT}) {
        Canvas canvas(8, 8, 32, RGB(0, 0, 255));
        Selected brush(canvas.dc(), CreateHatchBrush(HS_CROSS, kInk));
        SetBkColor(canvas.dc(), kPaper);
        SetBkMode(canvas.dc(), mode);
        // The hatch repeats every 8 pixels and has its lines at the origin. Moving the origin to
        // (3,2) puts the only vertical line of this canvas at column 3 and the only horizontal one
        // at row 2.
        SetBrushOrgEx(canvas.dc(), 3, 2, nullptr);
        PatBlt(canvas.dc(), 0, 0, 8, 8, PATCOPY);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool line = x == 3 || y == 2;
                // The lines are drawn in both modes; the mode decides only whether the pixels
                // between them turn to the background colour or keep the blue surface.
                COLORREF expected = line ? kInk : mode == OPAQUE ? kPaper : RGB(0, 0, 255);
                ASSERT_EQ(canvas.at(x, y), expected) << x << "," << y;
            }
    }
}

TEST(Pixels, SetPixelAnswersTheColourSetAndGetPixelReadsIt)
{
    Canvas grey(4, 4, 8);
    // An 8-bit grey surface holds the nearest grey.
    EXPECT_EQ(SetPixel(grey.dc(), 1, 1, RGB(100, 100, 100)), RGB(100, 100, 100));
    EXPECT_EQ(grey.raw(1, 1), 100u);
    // Nearest means the smallest squared distance over the three channels: grey 100 gives 100 + 0
    // + 100 = 200, while 99 gives 81 + 1 + 121 = 203.
    EXPECT_EQ(SetPixel(grey.dc(), 2, 1, RGB(90, 100, 110)), RGB(100, 100, 100));
    EXPECT_EQ(GetPixel(grey.dc(), 2, 1), RGB(100, 100, 100));
    // Valid columns are 0 to 3, so column 4 is already outside.
    EXPECT_EQ(GetPixel(grey.dc(), 4, 0), CLR_INVALID);
}

} // namespace

// Coordinates at the ends of the 32-bit range, as a metafile may give them: every figure is
// drawn without its arithmetic overflowing, and one covering everything fills the canvas.
TEST(Primitives, FiguresAtTheEndsOfTheCoordinateRange)
{
    // The difference hi - lo is 4294967295, which does not fit into a 32-bit int, so widths and
    // centres need wider arithmetic.
    const int lo = INT_MIN, hi = INT_MAX;
    struct Case
    {
        const char* what;
        std::function<void(HDC)> draw;
        // True where the figure must cover the canvas. For the others the case only has to run to
        // its end, and no pixel is compared.
        bool fills;
    } cases[] = {
        {"rectangle", [&](HDC dc) { Rectangle(dc, lo, lo, hi, hi); }, true},
        {"ellipse", [&](HDC dc) { Ellipse(dc, lo, lo, hi, hi); }, true},
        {"round rectangle", [&](HDC dc) { RoundRect(dc, lo, lo, hi, hi, hi, lo); }, true},
        {"pie", [&](HDC dc) { Pie(dc, lo, lo, hi, hi, hi, 0, lo, 0); }, false},
        {"chord", [&](HDC dc) { Chord(dc, lo, lo, hi, hi, lo, lo, hi, hi); }, false},
        {"arc", [&](HDC dc) { Arc(dc, lo, lo, hi, hi, 0, lo, 0, hi); }, false},
        {"line",
         [&](HDC dc) {
             MoveToEx(dc, lo, lo, nullptr);
             LineTo(dc, hi, hi);
         },
         false},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        // Rectangle, ellipse and round rectangle need a black brush for the check of pixel (4,4);
        // the previous brush is put back after the drawing.
        HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
        c.draw(canvas.dc());
        SelectObject(canvas.dc(), old);
        if (c.fills) {
            EXPECT_EQ(canvas.at(4, 4), RGB(0, 0, 0)) << c.what;
        }
    }
    POINT p{hi, lo};
    HDC dc = CreateCompatibleDC(nullptr);
    LPtoDP(dc, &p, 1);
    // A new DC maps logical to device units one to one, yet the results are limited to 2 to the
    // power of 27 in both directions: 2147483647 becomes 134217728.
    EXPECT_EQ(p.x, 1 << 27);
    EXPECT_EQ(p.y, -(1 << 27));
    DeleteDC(dc);
}

// A wide pen along a very long figure, as a flattened curve of a metafile gives it: the stroke
// covers what it reaches and pieces away from the surface are passed over.
TEST(Primitives, WidePenAlongAVeryLongFigure)
{
    Canvas canvas(8, 8);
    std::vector<POINT> points;
    // Odd points return to (4,4) and even ones lie far to the lower left, from (-5000,9000) to
    // (-204998,9000). So each of the 199999 segments has one end on the canvas and most of its
    // length away from it.
    for (int i = 0; i < 200000; ++i)
        points.push_back(i % 2 ? POINT{4, 4} : POINT{-5000 - i, 9000});
    // Half the width is 32, while the farthest pixel (0,0) is only about 5.7 from (4,4), so the
    // stroke has to cover the whole canvas.
    HPEN pen = CreatePen(PS_SOLID, 64, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    ASSERT_TRUE(Polyline(canvas.dc(), points.data(), static_cast<int>(points.size())));
    // A pen must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(canvas.dc(), old);
    DeleteObject(pen);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(canvas.at(x, y), RGB(0, 0, 0)) << x << "," << y;
}
