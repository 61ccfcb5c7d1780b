// Text objects: outlines from native outline buffers (hand-made and DejaVu's), metrics and
// decorations, synthesised bold, line breaks, drawing, copies and the archive record.

#include <drawing/antialias_text.h>
#include <drawing/text_object.h>
#include <drawing/vector_archive.h>

#include "palisk_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Face for the bold test, which uses it at the default weight and at 700 and expects the heavier
// glyph to be widened by the code.
constexpr const char kMath[] = "DejaVu Math TeX Gyre";

// Native outline buffers, built record by record in 16.16 with y up.
class OutlineBuffer
{
  public:
    // Starts a new figure: finishes the polygon still open, then writes the 16-byte header of
    // length, type and start point. The length goes in as 0, because it is known only once the
    // curves have followed; End fills it in.
    void Polygon(double x, double y)
    {
        End();
        m_header = m_bytes.size();
        Dword(0);
        Dword(TT_POLYGON_TYPE);
        Point(x, y);
    }
    // Appends one curve record to the open polygon: type, point count, then the points, so n
    // points take 4 + 8n bytes. It relies on Polygon having been called first, since the record
    // has to lie inside a counted polygon.
    void Curve(WORD type, std::vector<std::pair<double, double>> points)
    {
        Word(type);
        Word(WORD(points.size()));
        for (auto [x, y] : points)
            Point(x, y);
    }
    // Patches the last polygon's length before handing out a copy. A curve added after this call
    // would belong to no polygon, so a new Polygon has to come first.
    std::vector<uint8_t> Bytes()
    {
        End();
        return m_bytes;
    }

  private:
    // Writes the real length over the placeholder. The count includes the header itself: a polygon
    // with one two-point line gives 16 + 4 + 16 = 36.
    void End()
    {
        // Nothing is open before the first Polygon or after a previous End, so there is no length
        // to patch.
        if (m_header == SIZE_MAX)
            return;
        const uint32_t cb = uint32_t(m_bytes.size() - m_header);
        std::memcpy(m_bytes.data() + m_header, &cb, 4);
        // Marks the polygon as finished, so that a second call leaves the stored length alone.
        m_header = SIZE_MAX;
    }
    void Dword(uint32_t v)
    {
        // Low byte first, the order in which the length copied by End lies in memory on a
        // little-endian machine.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Word(WORD v)
    {
        m_bytes.push_back(uint8_t(v));
        m_bytes.push_back(uint8_t(v >> 8));
    }
    // Converts to 16.16 by scaling with 65536: 1.5 becomes 98304, or 0x18000. Going through
    // int32_t keeps the two's complement bits of negative coordinates, so -1 is stored as
    // 0xFFFF0000.
    void Point(double x, double y)
    {
        Dword(uint32_t(int32_t(std::lround(x * 65536))));
        Dword(uint32_t(int32_t(std::lround(y * 65536))));
    }
    std::vector<uint8_t> m_bytes;
    // Offset of the open polygon's header in m_bytes. An offset stays valid when the vector grows,
    // which a pointer would not; SIZE_MAX means that no polygon is open.
    size_t m_header = SIZE_MAX;
};

// Compares with a small tolerance because handles at thirds, such as -80/3, have no exact binary
// value. The text names the failing point in the output.
void ExpectPoint(const PathPoint& actual, double x, double y, const char* what)
{
    EXPECT_NEAR(actual.x, x, 1e-6) << what;
    EXPECT_NEAR(actual.y, y, 1e-6) << what;
}

class DrawingText : public drawing_test::PaliskTest
{
};

TEST_F(DrawingText, QuadraticRecordsBecomeCubicSegments)
{
    // Start (0,0), a line to (30,0), then a spline of two points back towards the start.
    OutlineBuffer two;
    two.Polygon(0, 0);
    two.Curve(TT_PRIM_LINE, {{30, 0}});
    two.Curve(TT_PRIM_QSPLINE, {{30, 30}, {0, 30}});
    std::vector<uint8_t> bytes = two.Bytes();
    CVectorPath path;
    ASSERT_EQ(BuildOutlineFromRecords(bytes.data(), bytes.size(), &path), VE_SUCCESS);
    // Start, line end and spline end. The quadratic control point (30,30) only shapes the handles
    // and gets no node of its own.
    ASSERT_EQ(path.GetCount(), 3);
    // A = (30,0), B = (30,30), C = (0,30); y turns downwards.
    ExpectPoint(path.GetPathNode(1)->outHandle, 30, -20, "H1 = (A + 2B) / 3");
    ExpectPoint(path.GetPathNode(2)->inHandle, 20, -30, "H2 = (2B + C) / 3");
    ExpectPoint(path.GetPathNode(2)->anchor, 0, -30, "the last point");
    // The figure ends at (0,30), away from its start at (0,0), so the last node is kept and itself
    // carries the flag for the closing segment.
    EXPECT_TRUE(path.GetPathNode(2)->Has(kNodeClosing));
    EXPECT_EQ(path.GetPathNode(0)->figureStart, 1);

    // Three points: two segments meeting at the midpoint of the first two.
    OutlineBuffer three;
    three.Polygon(0, 0);
    three.Curve(TT_PRIM_QSPLINE, {{0, 40}, {40, 40}, {40, 0}});
    bytes = three.Bytes();
    // Emptied before reuse, so that the count of 3 below can come only from the second outline.
    path.RemoveAllNodes();
    ASSERT_EQ(BuildOutlineFromRecords(bytes.data(), bytes.size(), &path), VE_SUCCESS);
    ASSERT_EQ(path.GetCount(), 3);
    // The controls are (0,40) and (40,40). Two controls in a row imply a curve point halfway
    // between them, ((0+40)/2, 40) = (20,40), with y negated in the path.
    ExpectPoint(path.GetPathNode(1)->anchor, 20, -40, "the implied on-point");
    ExpectPoint(path.GetPathNode(0)->outHandle, 0, -80.0 / 3, "(A + 2B) / 3");
    ExpectPoint(path.GetPathNode(1)->inHandle, 20.0 / 3, -40, "(2B + C) / 3");
    // The second segment runs from A = (20,40) with B = (40,40), so H1 has x = (20 + 80) / 3 =
    // 33.33, written here as 20 + 40/3.
    ExpectPoint(path.GetPathNode(1)->outHandle, 20 + 40.0 / 3, -40, "second H1");
    ExpectPoint(path.GetPathNode(2)->inHandle, 40, -80.0 / 3, "second H2");
    ExpectPoint(path.GetPathNode(2)->anchor, 40, 0, "the end");
    path.RemoveAllNodes();
}

TEST_F(DrawingText, CubicRecordsAndTheClosingRule)
{
    // A cubic figure that ends on its start: the last node folds into the first.
    OutlineBuffer cubic;
    cubic.Polygon(0, 0);
    // Six points make two cubic segments of two controls and an end each: the first ends at
    // (40,0), the second at (0,0), back on the start.
    cubic.Curve(TT_PRIM_CSPLINE, {{10, 20}, {30, 20}, {40, 0}, {30, -20}, {10, -20}, {0, 0}});
    cubic.Polygon(100, 0);
    cubic.Curve(TT_PRIM_LINE, {{110, 0}, {110, 10}});
    const std::vector<uint8_t> bytes = cubic.Bytes();
    CVectorPath path;
    ASSERT_EQ(BuildOutlineFromRecords(bytes.data(), bytes.size(), &path), VE_SUCCESS);
    ASSERT_EQ(path.FigureCount(), 2);
    // Two nodes for the first figure, whose third one was folded away, and three for the triangle.
    ASSERT_EQ(path.GetCount(), 5);
    const PathNode* first = path.GetPathNode(0);
    const PathNode* second = path.GetPathNode(1);
    ExpectPoint(first->outHandle, 10, -20, "first control");
    ExpectPoint(second->inHandle, 30, -20, "second control");
    ExpectPoint(second->anchor, 40, 0, "end");
    ExpectPoint(second->outHandle, 30, 20, "next first control");
    // The second segment's last control is (10,-20) in the buffer. Without this transfer the curve
    // arriving at the start would lose its shape when the duplicate node goes.
    ExpectPoint(first->inHandle, 10, 20, "the removed node's in-handle carried over");
    EXPECT_TRUE(second->Has(kNodeClosing)) << "the node before the removed one closes";
    // The open triangle gets the closing flag on its own last node.
    EXPECT_EQ(path.GetPathNode(2)->figureStart, 1);
    EXPECT_TRUE(path.GetPathNode(4)->Has(kNodeClosing));
    path.RemoveAllNodes();
}

TEST_F(DrawingText, MalformedBuffersStopWithinTheirBytes)
{
    OutlineBuffer good;
    good.Polygon(0, 0);
    good.Curve(TT_PRIM_LINE, {{10, 0}, {10, 10}});
    const std::vector<uint8_t> base = good.Bytes();
    struct Case
    {
        const char* what;
        size_t at; // byte to change (SIZE_MAX: none)
        uint8_t value;
        size_t keep; // bytes passed
    };
    // The intact buffer has 36 bytes: length at 0, polygon type at 4, start point at 8, record
    // type at 16, point count at 18 and two points from 20. A count of 9 would need 72 bytes where
    // 16 are left, and a length of 4 is smaller than the 16-byte header.
    const Case cases[] = {
        {"cb beyond the buffer", 0, 0xFF, base.size()},
        {"cb below its header", 0, 4, base.size()},
        {"not a polygon", 4, 0x19, base.size()},
        {"cpfx beyond the polygon", 18, 9, base.size()},
        {"cpfx of zero", 18, 0, base.size()},
        {"a record type it does not know", 16, 7, base.size()},
        {"cut inside the header", SIZE_MAX, 0, 10},
        {"cut inside a record", SIZE_MAX, 0, base.size() - 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = base;
        if (c.at != SIZE_MAX)
            bytes[c.at] = c.value;
        CVectorPath path;
        // Passing c.keep instead of the vector's size simulates a cut while the stored length
        // still says 36, so the reader has to check that length against the bytes it was given.
        EXPECT_EQ(BuildOutlineFromRecords(bytes.data(), c.keep, &path), VE_FILE_CORRUPTED)
            << c.what;
        path.RemoveAllNodes();
    }
    CVectorPath path;
    // No bytes at all is a valid outline without contours, unlike a buffer that is cut short.
    EXPECT_EQ(BuildOutlineFromRecords(nullptr, 0, &path), VE_SUCCESS);
    EXPECT_EQ(path.GetCount(), 0);
}

// An O has an outer contour and an inner one, both curved all the way round, so both must show the
// folding of a repeated end point into the first node.
TEST_F(DrawingText, DejaVuOIsTwoClosedFiguresWithoutDuplicates)
{
    CTextObject text(nullptr);
    text.m_nCharacter = 'O';
    text.m_font.size = 40;
    ASSERT_EQ(text.BuildGlyphOutline(false), VE_SUCCESS);
    const CVectorPath& outline = text.m_outline;
    ASSERT_EQ(outline.FigureCount(), 2);
    // Walks figure by figure: FigureLastFrom gives the index of the figure's last node and the
    // next figure starts right behind it.
    for (int32_t first = 0; first < outline.GetCount();) {
        const int32_t last = outline.FigureLastFrom(first);
        EXPECT_TRUE(outline.GetPathNode(last)->Has(kNodeClosing));
        // The closing flag already stands for the segment back to the start, so a repeated anchor
        // would add a segment of no length.
        EXPECT_FALSE(
            PointEquals(outline.GetPathNode(last)->anchor, outline.GetPathNode(first)->anchor))
            << "no duplicate closing node";
        // The first node carries a curve's in-handle, not its own anchor.
        EXPECT_FALSE(IsInHandleAtAnchor(*outline.GetPathNode(first)));
        first = last + 1;
    }
    RECT bounds = {0, 0, 0, 0};
    outline.GetPathBounds(&bounds);
    EXPECT_LT(bounds.top, -20) << "glyph coordinates: y runs down from the baseline";
    EXPECT_GE(bounds.bottom, 0);
    EXPECT_GT(bounds.right - bounds.left, 20);
    EXPECT_GT(text.m_nAdvance, 20);
    EXPECT_GT(text.m_nAscent, 30);
    EXPECT_GT(text.m_nDescent, 5);
}

// Builds each glyph once with the flag off and once with it on. Both results must come out in the
// same units, whatever precision was used on the way.
TEST_F(DrawingText, HighPrecisionOutlinesMatchDirectOnes)
{
    for (UINT c : {UINT('a'), UINT('S'), UINT('&')}) {
        CTextObject direct(nullptr);
        direct.m_nCharacter = c;
        direct.m_font.size = 36;
        ASSERT_EQ(direct.BuildGlyphOutline(false), VE_SUCCESS);
        CTextObject fine(nullptr);
        fine.m_nCharacter = c;
        fine.m_font.size = 36;
        ASSERT_EQ(fine.BuildGlyphOutline(true), VE_SUCCESS);
        RECT a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
        direct.m_outline.GetPathBounds(&a);
        fine.m_outline.GetPathBounds(&b);
        // The bounds are whole numbers, so 1.5 allows a difference of one unit but not of two.
        EXPECT_NEAR(a.left, b.left, 1.5) << char(c);
        EXPECT_NEAR(a.top, b.top, 1.5) << char(c);
        EXPECT_NEAR(a.right, b.right, 1.5) << char(c);
        EXPECT_NEAR(a.bottom, b.bottom, 1.5) << char(c);
        // Catches a contour lost or split between the two ways, which similar bounds would not
        // reveal.
        EXPECT_EQ(direct.m_outline.FigureCount(), fine.m_outline.FigureCount()) << char(c);
    }
}

TEST_F(DrawingText, SyntheticBoldIsAPixelWider)
{
    CTextObject regular(nullptr);
    regular.m_font.faceName = kMath;
    regular.m_font.size = 40;
    regular.m_nCharacter = 'H';
    ASSERT_EQ(regular.BuildGlyphOutline(false), VE_SUCCESS);
    CTextObject bold(nullptr);
    // The whole font record is copied and then only the weight changed, so a difference in the
    // results comes from the weight alone.
    bold.m_font = regular.m_font;
    bold.m_font.weight = 700;
    bold.m_nCharacter = 'H';
    ASSERT_EQ(bold.BuildGlyphOutline(false), VE_SUCCESS);
    EXPECT_EQ(bold.m_nAdvance, regular.m_nAdvance + 1);
    // Measures the horizontal extent over anchors and ignores handles, which is enough for an H
    // with its straight strokes. It returns the width and stores the left edge.
    auto span = [](const CVectorPath& path, double* left) {
        double l = 1e9, r = -1e9;
        for (int32_t i = 0; i < path.GetCount(); ++i) {
            l = std::min(l, path.GetPathNode(i)->anchor.x);
            r = std::max(r, path.GetPathNode(i)->anchor.x);
        }
        *left = l;
        return r - l;
    };
    double regularLeft = 0, boldLeft = 0;
    const double regularWidth = span(regular.m_outline, &regularLeft);
    const double boldWidth = span(bold.m_outline, &boldLeft);
    // The advance grows by one whole pixel, while the outline grows by more than 0.3 and at most
    // 1.
    EXPECT_GT(boldWidth - regularWidth, 0.3);
    EXPECT_LE(boldWidth - regularWidth, 1.0);
    // Widened about its centre (the mean of its anchors), then half a pixel right.
    const double centreShift = (boldLeft + boldWidth / 2) - (regularLeft + regularWidth / 2);
    EXPECT_NEAR(centreShift, 0.5, 0.05);
}

TEST_F(DrawingText, LineBreaksHaveMetricsButNoGlyph)
{
    // Carriage return, line feed and vertical tab. They need ascent and descent because an
    // otherwise empty line still has a height.
    for (uint32_t c : {13u, 10u, 11u}) {
        CTextObject text(nullptr);
        text.m_nCharacter = c;
        text.m_font.size = 20;
        ASSERT_EQ(text.BuildGlyphOutline(false), VE_SUCCESS);
        EXPECT_GT(text.m_nAscent, 0) << c;
        EXPECT_GT(text.m_nDescent, 0) << c;
        EXPECT_EQ(text.m_outline.GetCount(), 0) << c;
        RECT box;
        // Without an outline there is no box: the call answers false, and the rectangle is not
        // read afterwards.
        EXPECT_FALSE(text.GetGlyphBounds(&box, false, true)) << c;
    }
    // A space has no outline either, but it must move the following text along.
    CTextObject space(nullptr);
    space.m_nCharacter = ' ';
    ASSERT_EQ(space.BuildGlyphOutline(false), VE_SUCCESS);
    EXPECT_GT(space.m_nAdvance, 0);
    EXPECT_EQ(space.m_outline.GetCount(), 0);
}

TEST_F(DrawingText, DecorationMetricsAndRectangles)
{
    struct Case
    {
        int underscore, underscoreSize, strikeout, strikeoutSize;
        int underlineAt, underlineThickness, strikeoutAt, strikeoutThickness;
    };
    // The first row has no measured values: the underline falls back to -1, the strike-out to half
    // the ascent, 21 / 2 = 10, and both thicknesses to 1. In the second a positive underscore of 3
    // is turned to -3, below the baseline; in the third -4 is kept as it is.
    const Case cases[] = {
        {0, 0, 0, 0, -1, 1, 10, 1},
        {3, 2, 8, 2, -3, 2, 8, 2},
        {-4, 1, 0, 3, -4, 1, 10, 3},
    };
    for (const Case& c : cases) {
        CTextObject text(nullptr);
        text.m_nAscent = 21;
        text.SetDecorationMetrics(c.underscore, c.underscoreSize, c.strikeout, c.strikeoutSize);
        EXPECT_EQ(text.m_nUnderlinePosition, c.underlineAt);
        EXPECT_EQ(text.m_nUnderlineThickness, c.underlineThickness);
        EXPECT_EQ(text.m_nStrikeoutPosition, c.strikeoutAt);
        EXPECT_EQ(text.m_nStrikeoutThickness, c.strikeoutThickness);
    }
    CTextObject text(nullptr);
    text.m_nAscent = 20;
    text.m_nAdvance = 12;
    text.m_font.underline = 1;
    text.m_font.strikeout = 1;
    text.m_font.spacing = 2.6;
    // Gives underline -1 with thickness 1, and a strike-out at 20 / 2 = 10 with the given
    // thickness of 2. The rectangles below are built from these.
    text.SetDecorationMetrics(0, 0, 0, 2);
    CPathNodeArray rectangles;
    text.BuildDecorations(&rectangles);
    // Two rectangles of four corners each, the underline first. Positions count upwards from the
    // baseline while path y runs down, so -1 becomes y 1 and 10 becomes y -10. The width is 12 +
    // 2.6, expected as 15.
    ASSERT_EQ(rectangles.GetCount(), 8);
    // The underline one pixel below the baseline, as wide as the advance plus the spacing.
    ExpectPoint(rectangles.GetPathNode(0)->anchor, 0, 1, "underline top left");
    ExpectPoint(rectangles.GetPathNode(2)->anchor, 15, 2, "underline bottom right");
    EXPECT_EQ(rectangles.GetPathNode(0)->figureStart, 1);
    EXPECT_TRUE(rectangles.GetPathNode(3)->Has(kNodeClosing));
    ExpectPoint(rectangles.GetPathNode(4)->anchor, 0, -10, "strike-out at half the ascent");
    ExpectPoint(rectangles.GetPathNode(6)->anchor, 15, -8, "two pixels thick");
    rectangles.RemoveAllNodes();
    // Nothing for a width of 0.
    text.m_nAdvance = 0;
    text.m_font.spacing = 0;
    text.BuildDecorations(&rectangles);
    EXPECT_EQ(rectangles.GetCount(), 0);

    // Measured from DejaVu: an underline below the baseline, a strike-out above it.
    CTextObject measured(nullptr);
    measured.m_nCharacter = 'x';
    measured.m_font.size = 40;
    measured.m_font.underline = 1;
    ASSERT_EQ(measured.BuildGlyphOutline(false), VE_SUCCESS);
    EXPECT_LT(measured.m_nUnderlinePosition, 0);
    EXPECT_GE(measured.m_nUnderlineThickness, 1);
    EXPECT_GT(measured.m_nStrikeoutPosition, 0);
}

TEST_F(DrawingText, DrawsTheGlyphInItsColourAtItsOrigin)
{
    constexpr int kWidth = 60, kHeight = 50;
    // White pixels and an empty mask, so that drawn pixels can be told apart by the mask alone.
    std::vector<BYTE> image(kWidth * 3 * kHeight, 255);
    std::vector<BYTE> mask(kWidth * kHeight, 0);
    CVectorDrawTarget target;
    target.image = image.data();
    target.imageStride = kWidth * 3;
    target.mask = mask.data();
    target.maskStride = kWidth;
    target.width = kWidth;
    target.height = kHeight;
    CTextObject text(nullptr);
    text.m_nCharacter = 'I';
    text.m_font.size = 30;
    // The origin is the point on the baseline where the glyph starts, not a corner of its box.
    text.m_origin = {20, 40};
    text.SetFillColour(RGB(200, 0, 0));
    ASSERT_EQ(text.BuildGlyphOutline(false), VE_SUCCESS);
    ASSERT_EQ(text.Draw(&target, false), VE_SUCCESS);
    RECT box;
    ASSERT_TRUE(text.GetGlyphBounds(&box, false, false));
    // The letter stands on the baseline, and the box's bottom is the first row below it, so
    // rounding outwards may reach 41.
    EXPECT_LE(box.bottom, 41) << "the baseline at y 40";
    EXPECT_GE(box.left, 20);
    int inked = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (mask[size_t(y * kWidth + x)] == 0)
                continue;
            ++inked;
            // The box is half open: right and bottom are the first column and row outside it.
            if (x < box.left || x >= box.right || y < box.top || y >= box.bottom)
                ++outside;
            // Only fully covered pixels carry the pure text colour; edge pixels are mixed with the
            // white background. The bytes run blue, green, red, so the 200 is in the third.
            if (mask[size_t(y * kWidth + x)] == 255) {
                const BYTE* pixel = &image[size_t(y * kWidth * 3 + x * 3)];
                EXPECT_EQ(pixel[0], 0);
                EXPECT_EQ(pixel[1], 0);
                EXPECT_EQ(pixel[2], 200);
            }
        }
    // Guards against passing with nothing drawn, in which case the checks inside the loop would
    // not run.
    EXPECT_GT(inked, 40);
    EXPECT_EQ(outside, 0) << "every pixel within the glyph box";
}

TEST_F(DrawingText, CopiesAndClones)
{
    CTextObject text(nullptr);
    text.m_nCharacter = 'k';
    text.m_font.size = 25;
    text.m_font.italic = 1;
    text.m_origin = {3, 4};
    ASSERT_EQ(text.BuildGlyphOutline(false), VE_SUCCESS);
    CPathShape shape(nullptr);
    // A path shape cannot take the text part that 0x10 asks for, so the copy is refused.
    EXPECT_EQ(text.CopyTo(&shape, 0, 0x10), VE_INVALID_PARAMETER);

    CTextObject plain(nullptr);
    // This copy succeeds, but the character, 0, and the font size, 10, keep the values of a new
    // object.
    ASSERT_EQ(text.CopyTo(&plain, 0, 0), VE_SUCCESS);
    EXPECT_EQ(plain.m_nCharacter, 0u) << "without 0x10 only the shape part";
    EXPECT_EQ(plain.m_font.size, 10);
    std::unique_ptr<CTextObject> clone(text.Clone(0, 0x10));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_nCharacter, uint32_t('k'));
    EXPECT_EQ(clone->m_font.italic, 1);
    EXPECT_EQ(clone->m_nAdvance, text.m_nAdvance);
    EXPECT_EQ(clone->m_outline.GetCount(), text.m_outline.GetCount());
    // The clone needs nodes of its own, since sharing them would let a change or deletion in one
    // object reach the other.
    EXPECT_NE(clone->m_outline.GetPathNode(0), text.m_outline.GetPathNode(0)) << "own nodes";
    clone->MoveBy({5, -1}, false);
    ExpectPoint(clone->m_origin, 8, 3, "moved");
    clone->MoveBy({5, -1}, true);
    ExpectPoint(clone->m_origin, 8, 3, "a guarded move of an object that exposes nothing");
    TextTransform twice;
    // Scales both axes by 2 and shifts x by 1: the origin (8,3) goes to (2*8 + 1, 2*3) = (17,6).
    // Column 2 of the matrix holds the shift.
    twice.m[0][0] = 2;
    twice.m[1][1] = 2;
    twice.m[0][2] = 1;
    clone->TransformBy(twice, false);
    ExpectPoint(clone->m_origin, 17, 6, "through the matrix");
}

TEST_F(DrawingText, TheRecordRoundTrips)
{
    CTextObject text(nullptr);
    text.m_nCharacter = 0x00E9;
    text.m_font.size = 33;
    text.m_font.weight = 700;
    text.m_font.underline = 1;
    text.m_font.charSet = 238;
    // Exactly representable in binary, so the value can be compared for equality after the round
    // trip.
    text.m_font.spacing = 1.25;
    text.m_font.flag = 7;
    text.m_font.faceName = "DejaVu Serif";
    text.m_origin = {12.5, 30};
    text.SetFillColour(RGB(1, 2, 3));
    ASSERT_EQ(text.BuildGlyphOutline(false), VE_SUCCESS);
    std::vector<uint8_t> record;
    ASSERT_EQ(text.WriteRecord(&record, 4), VE_SUCCESS);
    ASSERT_GT(record.size(), kFontRecordSize);
    // The packed font record at 0.
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(record[3], 33);
    EXPECT_EQ(record[7] | record[8] << 8, 700);
    EXPECT_EQ(record[11], 238);
    double spacing;
    std::memcpy(&spacing, record.data() + 15, 8);
    EXPECT_EQ(spacing, 1.25);
    EXPECT_EQ(record[23], 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 24), "DejaVu Serif");
    EXPECT_TRUE(text.HasSameStyle(record.data(), record.size()));

    CVectorObject* read = nullptr;
    int32_t link = 0;
    ASSERT_EQ(
        ReadVectorRecord(record.data(), record.size(), VECTOR_KIND_TEXT, nullptr, &read, &link),
        VE_SUCCESS);
    // Takes ownership before the next ASSERT, which could leave the test early and leak the
    // object.
    std::unique_ptr<CVectorObject> owned(read);
    ASSERT_EQ(read->GetType(), VECTOR_KIND_TEXT);
    auto* back = static_cast<CTextObject*>(read);
    EXPECT_EQ(link, 4);
    EXPECT_EQ(back->m_nCharacter, text.m_nCharacter);
    EXPECT_EQ(back->m_font.faceName, text.m_font.faceName);
    EXPECT_EQ(back->m_font.spacing, 1.25);
    EXPECT_EQ(back->m_font.charSet, 238);
    EXPECT_EQ(back->m_nAdvance, text.m_nAdvance);
    EXPECT_EQ(back->m_nUnderlinePosition, text.m_nUnderlinePosition);
    EXPECT_EQ(back->GetFillColour(), RGB(1, 2, 3));
    ExpectPoint(back->m_origin, 12.5, 30, "origin");
    ASSERT_EQ(back->m_outline.GetCount(), text.m_outline.GetCount());
    for (int32_t i = 0; i < text.m_outline.GetCount(); ++i) {
        EXPECT_EQ(back->m_outline.GetPathNode(i)->anchor, text.m_outline.GetPathNode(i)->anchor);
        EXPECT_EQ(back->m_outline.GetPathNode(i)->flags, text.m_outline.GetPathNode(i)->flags);
    }
    std::vector<uint8_t> again;
    ASSERT_EQ(back->WriteRecord(&again, 4), VE_SUCCESS);
    // Comparing the rewritten bytes also covers the fields that are not checked one by one above.
    EXPECT_EQ(again, record);

    // A different colour or size is another style.
    back->SetFillColour(RGB(9, 9, 9));
    EXPECT_FALSE(back->HasSameStyle(record.data(), record.size()));
    // Cut records, a face name without its end and a size of 0 are refused.
    for (size_t keep : {size_t(0), size_t(100), kFontRecordSize, record.size() - 1}) {
        CVectorObject* none = nullptr;
        EXPECT_EQ(ReadVectorRecord(record.data(), keep, VECTOR_KIND_TEXT, nullptr, &none, &link),
                  VE_FILE_CORRUPTED)
            << keep;
        EXPECT_EQ(none, nullptr);
    }
    std::vector<uint8_t> bad = record;
    // Fills the 256 bytes of the face name with letters, leaving no terminating zero inside the
    // field.
    std::memset(bad.data() + 24, 'a', 256);
    CVectorObject* none = nullptr;
    EXPECT_EQ(ReadVectorRecord(bad.data(), bad.size(), VECTOR_KIND_TEXT, nullptr, &none, &link),
              VE_FILE_CORRUPTED);
    bad = record;
    // Clears the four bytes of the size field, which begins at offset 3.
    std::memset(bad.data() + 3, 0, 4);
    EXPECT_EQ(ReadVectorRecord(bad.data(), bad.size(), VECTOR_KIND_TEXT, nullptr, &none, &link),
              VE_FILE_CORRUPTED);
}

TEST_F(DrawingText, NewObjectsAndTheirStorage)
{
    CTextObject text(nullptr);
    // Written as a number because the type is also the kind by which records are read back, so it
    // must not shift.
    EXPECT_EQ(text.GetType(), 8);
    EXPECT_EQ(text.m_font.faceName, CString(kDefaultFaceName));
    EXPECT_EQ(text.m_font.size, 10);
    EXPECT_EQ(text.m_font.weight, 400);
    // Text is filled and has no stroke unless told otherwise, so a new glyph shows in its fill
    // colour alone.
    EXPECT_EQ(text.GetFilled(), 1);
    EXPECT_EQ(text.GetStroked(), 0);
    EXPECT_FALSE(text.GetName().IsEmpty());
    text.m_nCharacter = 'W';
    ASSERT_EQ(text.BuildGlyphOutline(false), VE_SUCCESS);
    CMemoryUseRecord use;
    text.GetStorageSize(&use);
    // The storage size counts the nodes of the outline on top of the object itself, so it depends
    // on the glyph that was built.
    EXPECT_EQ(use.m_nObjectBytes,
              sizeof(CTextObject) + uint64_t(text.m_outline.GetCount()) * sizeof(PathNode));
    EXPECT_EQ(CTextObject::GetPool().GetObjectsPerBlock(), kTextObjectsPerBlock);
}

} // namespace
