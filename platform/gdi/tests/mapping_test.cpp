// Mapping modes: LPtoDP and DPtoLP, their rounding and round trips.
#include <random>

#include "canvas.h"

using gdi_test::Canvas;

namespace {

// The oracle: exact rationals rounded half away from zero.
LONG round_ratio(int64_t numerator, int64_t denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    double exact = double(numerator) / double(denominator);
    // Halves go away from zero on both sides: 2.5 gives floor(3.0) = 3, and -2.5 is negated first
    // to give -3, where floor(exact + 0.5) alone would give -2.
    return static_cast<LONG>(exact < 0 ? -std::floor(-exact + 0.5) : std::floor(exact + 0.5));
}

TEST(Mapping, TextModeIsTheIdentityAndOriginsShift)
{
    Canvas canvas(4, 4);
    EXPECT_EQ(GetMapMode(canvas.dc()), MM_TEXT);
    POINT p{5, -7};
    LPtoDP(canvas.dc(), &p, 1);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, -7);
    SetWindowOrgEx(canvas.dc(), 10, 20, nullptr);
    // Device is logical minus window origin plus viewport origin, so 10 - 10 + 1 = 1 and 20 - 20 +
    // 2 = 2.
    SetViewportOrgEx(canvas.dc(), 1, 2, nullptr);
    p = POINT{10, 20};
    LPtoDP(canvas.dc(), &p, 1);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    // Extents cannot change in MM_TEXT.
    SIZE extent;
    SetWindowExtEx(canvas.dc(), 100, 100, nullptr);
    GetWindowExtEx(canvas.dc(), &extent);
    EXPECT_EQ(extent.cx, 1);
}

TEST(Mapping, SetMapModeAnswersThePreviousModeAndFixedModesFlipY)
{
    Canvas canvas(4, 4);
    struct Case
    {
        int mode;
        int unitsPerInch;
    } cases[] = {{MM_LOMETRIC, 254},
                 {MM_HIMETRIC, 2540},
                 {MM_LOENGLISH, 100},
                 {MM_HIENGLISH, 1000},
                 {MM_TWIPS, 1440}};
    // Holds the mode set by the pass before, starting from the default of a new DC. The last row
    // of the table must stay MM_TWIPS, because the check after the loop expects it as the previous
    // mode.
    int previous = MM_TEXT;
    for (const Case& c : cases) {
        EXPECT_EQ(SetMapMode(canvas.dc(), c.mode), previous);
        previous = c.mode;
        // One inch of logical units is 96 device pixels at 96 DPI, y growing upwards.
        POINT p{c.unitsPerInch, c.unitsPerInch};
        LPtoDP(canvas.dc(), &p, 1);
        EXPECT_EQ(p.x, 96) << c.mode;
        EXPECT_EQ(p.y, -96) << c.mode;
    }
    EXPECT_EQ(SetMapMode(canvas.dc(), MM_ANISOTROPIC), MM_TWIPS);
    // Zero is no mapping mode, and the returned 0 is the failure value rather than a previous
    // mode.
    EXPECT_EQ(SetMapMode(canvas.dc(), 0), 0);
}

TEST(Mapping, AnisotropicConversionsRoundToTheNearestValue)
{
    Canvas canvas(4, 4);
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    // The extents 7, -9, 3 and 5 are odd, so no quotient below is ever an exact half. The grid
    // therefore tests rounding to the nearest value but not the direction of ties, and adding the
    // origin before or after rounding gives the same result.
    SetWindowOrgEx(canvas.dc(), -3, 7, nullptr);
    SetWindowExtEx(canvas.dc(), 7, -9, nullptr);
    SetViewportOrgEx(canvas.dc(), 11, -2, nullptr);
    SetViewportExtEx(canvas.dc(), 3, 5, nullptr);
    for (int x = -40; x <= 40; x += 3)
        for (int y = -40; y <= 40; y += 7) {
            POINT p{x, y};
            LPtoDP(canvas.dc(), &p, 1);
            // For x = -40 this is -37 * 3 / 7 = -15.86, rounded to -16, plus 11 gives -5.
            EXPECT_EQ(p.x, round_ratio(int64_t(x + 3) * 3, 7) + 11);
            EXPECT_EQ(p.y, round_ratio(int64_t(y - 7) * 5, -9) - 2);
            POINT d{x, y};
            DPtoLP(canvas.dc(), &d, 1);
            // The inverse swaps the roles of the extents and origins: for x = -40, -51 * 7 / 3 =
            // -119, then -3 gives -122.
            EXPECT_EQ(d.x, round_ratio(int64_t(x - 11) * 7, 3) - 3);
            EXPECT_EQ(d.y, round_ratio(int64_t(y + 2) * -9, 5) + 7);
        }
}

// Enlarging maps are exact back and forth for logical points; reducing ones for device points.
TEST(Mapping, RoundTripsOfLPtoDPAndDPtoLP)
{
    // The fixed seed repeats the same draws from run to run of one build, so a failing round can
    // be reproduced.
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        Canvas canvas(2, 2);
        SetMapMode(canvas.dc(), MM_ANISOTROPIC);
        int wx = 1 + int(random() % 50), wy = 1 + int(random() % 50);
        // A viewport extent is never smaller in size than its window extent, which is what makes
        // the trip exact. Rounding to a pixel is off by at most a half, and going back divides
        // that by the scale. With wx = 7 and vx = 16, logical 5 goes to 11.43, so 11, and returns
        // as 4.81, so 5.
        int vx = wx * (1 + int(random() % 4)) + int(random() % 3);
        int vy = -(wy * (1 + int(random() % 4)) + int(random() % 3));
        SetWindowExtEx(canvas.dc(), wx, wy, nullptr);
        SetViewportExtEx(canvas.dc(), vx, vy, nullptr);
        SetWindowOrgEx(canvas.dc(), int(random() % 200) - 100, int(random() % 200) - 100, nullptr);
        SetViewportOrgEx(canvas.dc(), int(random() % 200) - 100, int(random() % 200) - 100,
                         nullptr);
        for (int i = 0; i < 20; ++i) {
            POINT original{int(random() % 2000) - 1000, int(random() % 2000) - 1000};
            POINT p = original;
            LPtoDP(canvas.dc(), &p, 1);
            DPtoLP(canvas.dc(), &p, 1);
            ASSERT_EQ(p.x, original.x) << wx << "/" << vx;
            ASSERT_EQ(p.y, original.y) << wy << "/" << vy;
        }
        // Swapped, the map reduces: device points survive the trip.
        SetWindowExtEx(canvas.dc(), vx, vy, nullptr);
        SetViewportExtEx(canvas.dc(), wx, wy, nullptr);
        for (int i = 0; i < 20; ++i) {
            POINT original{int(random() % 2000) - 1000, int(random() % 2000) - 1000};
            POINT p = original;
            // The trip starts with DPtoLP here because logical units are now the finer grid;
            // starting from logical points would merge several of them into one pixel.
            DPtoLP(canvas.dc(), &p, 1);
            LPtoDP(canvas.dc(), &p, 1);
            ASSERT_EQ(p.x, original.x);
            ASSERT_EQ(p.y, original.y);
        }
    }
}

TEST(Mapping, IsotropicShrinksTheViewportAxisWithTheLargerScale)
{
    Canvas canvas(4, 4);
    SetMapMode(canvas.dc(), MM_ISOTROPIC);
    // The window extents go first because the viewport extents are adjusted against them at the
    // moment they are set.
    SetWindowExtEx(canvas.dc(), 100, 100, nullptr);
    SetViewportExtEx(canvas.dc(), 400, -200, nullptr);
    SIZE viewport;
    GetViewportExtEx(canvas.dc(), &viewport);
    // 400 over 100 would be four pixels a unit across but only two down, so cx drops to 200. The
    // sign of cy survives, which keeps the y axis flipped.
    EXPECT_EQ(viewport.cx, 200);
    EXPECT_EQ(viewport.cy, -200);
    POINT p{50, 50};
    LPtoDP(canvas.dc(), &p, 1);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, -100);
}

TEST(Mapping, DrawingGoesThroughTheMapping)
{
    Canvas canvas(10, 10);
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(canvas.dc(), 1, 1, nullptr);
    SetViewportExtEx(canvas.dc(), 2, 2, nullptr);
    // The right and bottom edges are left out of the fill, so columns 2 to 5 and rows 2 and 3 turn
    // black.
    RECT r{1, 1, 3, 2}; // device 2..6 × 2..4
    FillRect(canvas.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(canvas.picture(RGB(0, 0, 0)), "..........\n"
                                            "..........\n"
                                            "..####....\n"
                                            "..####....\n"
                                            "..........\n"
                                            "..........\n"
                                            "..........\n"
                                            "..........\n"
                                            "..........\n"
                                            "..........\n");
    RECT box;
    GetClipBox(canvas.dc(), &box); // logical units
    // Ten device pixels at two pixels a unit are five logical units.
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 5);
}

} // namespace

// Extents and origins at the ends of the 32-bit range convert without overflow; device
// coordinates end at ±2^27 and logical ones at the 32-bit range.
TEST(Mapping, ExtremeExtentsAndOriginsStayInRange)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, -1, nullptr);
    SetViewportExtEx(dc, INT_MAX, INT_MAX, nullptr);
    SetWindowOrgEx(dc, INT_MIN, INT_MAX, nullptr);
    // The first point lies 2^32 - 1 units from the window origin on both axes. That distance no
    // longer fits 32 bits, and multiplied by INT_MAX it comes close to 2^63. On y both the
    // distance and the window extent are negative, so the result is positive there too. The second
    // point's result is not checked.
    POINT p[2] = {{INT_MAX, INT_MIN}, {0, 0}};
    ASSERT_TRUE(LPtoDP(dc, p, 2));
    EXPECT_EQ(p[0].x, 1 << 27);
    EXPECT_EQ(p[0].y, 1 << 27);
    // Both coordinates scale to about one unit from the origin: x gives -1 and lands on INT_MIN -
    // 1 before clamping, while y is divided through the negative extent and gives INT_MAX - 1.
    POINT back{INT_MIN, INT_MAX};
    ASSERT_TRUE(DPtoLP(dc, &back, 1));
    EXPECT_EQ(back.x, INT_MIN); // one below the range, clamped
    EXPECT_EQ(back.y, INT_MAX - 1);
    DeleteDC(dc);
}
