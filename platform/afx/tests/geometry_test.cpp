// CRect, CPoint and CSize against the rules of the platform's rectangles.
#include <afx.h>

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

// In the namespace of RECT, where the test framework's printing looks for it.
static std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    // CRect derives from RECT, so this prints both.
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

::testing::AssertionResult SameRect(const RECT& expected, const RECT& actual)
{
    // RECT has no comparison of its own, so one side becomes a CRect. Taking RECT parameters lets
    // callers pass braced lists as well as CRect values.
    if (CRect(expected) == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

} // namespace

TEST(AfxRect, Measures)
{
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(100, r.Width());
    EXPECT_EQ(50, r.Height());
    EXPECT_EQ(CSize(100, 50), r.Size());
    EXPECT_EQ(CPoint(10, 20), r.TopLeft());
    EXPECT_EQ(CPoint(110, 70), r.BottomRight());
    // The middle of each axis: (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45.
    EXPECT_EQ(CPoint(60, 45), r.CenterPoint());
    EXPECT_EQ(CPoint(-1, -1), CRect(-3, -3, 0, 0).CenterPoint()); // rounds towards the top left
    EXPECT_EQ(CPoint(0, 0), CRect(-1, -1, 1, 1).CenterPoint());

    // The corners are the rectangle's own fields.
    r.TopLeft() = CPoint(0, 0);
    // BottomRight answers a reference, so the offset changes the rectangle: (110, 70) becomes
    // (115, 75). Moving one corner leaves the other where it is, so the size changes too.
    r.BottomRight().Offset(5, 5);
    EXPECT_TRUE(SameRect({0, 0, 115, 75}, r));
}

TEST(AfxRect, EmptyNullAndPointTests)
{
    struct Case
    {
        CRect rect;
        bool empty;
        bool null;
    };
    // Null means that all four fields are 0, while empty means no positive width or height. A
    // rectangle with zero width, such as (5, 5, 5, 9), or with crossed edges, such as (9, 9, 5,
    // 5), is therefore empty but not null. Negative coordinates alone make it neither.
    const Case cases[] = {
        {CRect(0, 0, 0, 0), true, true},  {CRect(0, 0, 1, 1), false, false},
        {CRect(5, 5, 5, 9), true, false}, {CRect(5, 5, 9, 5), true, false},
        {CRect(9, 9, 5, 5), true, false}, {CRect(-5, -5, -1, -1), false, false},
    };
    for (const Case& c : cases) {
        // The methods answer a BOOL, in which any nonzero value counts as true, so it is turned
        // into a bool before comparing.
        EXPECT_EQ(c.empty, c.rect.IsRectEmpty() != FALSE) << c.rect;
        EXPECT_EQ(c.null, c.rect.IsRectNull() != FALSE) << c.rect;
    }

    CRect r(0, 0, 10, 10);
    struct PointCase
    {
        CPoint point;
        bool inside;
    };
    // The left and top edges belong to the rectangle, the right and bottom ones do not: (0, 0) and
    // (9, 9) are inside, (10, 5) and (5, 10) are outside.
    const PointCase points[] = {
        {{0, 0}, true},   {{9, 9}, true},   {{10, 5}, false},  {{5, 10}, false},
        {{-1, 5}, false}, {{5, -1}, false}, {{10, 10}, false}, {{5, 5}, true},
    };
    for (const PointCase& p : points)
        EXPECT_EQ(p.inside, r.PtInRect(p.point) != FALSE) << p.point.x << "," << p.point.y;
}

TEST(AfxRect, Adjustments)
{
    struct Case
    {
        const char* what;
        CRect actual;
        RECT expected;
    };
    // The rectangle is taken by value, so each change works on a copy and base stays the same for
    // every case.
    auto change = [](CRect r, auto f) {
        f(r);
        return r;
    };
    const CRect base(10, 20, 30, 40);
    // These are four distances, one for each edge, not a rectangle. Inflating base by them gives
    // 10 - 1, 20 - 2, 30 + 3 and 40 + 4.
    const RECT margins{1, 2, 3, 4};
    // A point or size operand moves the rectangle, while a rectangle operand moves each edge by
    // its own distance. Deflating is not stopped at empty: 20 off each side of a 20 by 20
    // rectangle leaves left at 30 and right at 10. NormalizeRect swaps each axis on its own, so
    // the half case exchanges only left and right. In the last case INT_MAX + 1 has to come out as
    // INT_MIN.
    const Case cases[] = {
        {"OffsetRect", change(base, [](CRect& r) { r.OffsetRect(5, -5); }), {15, 15, 35, 35}},
        {"OffsetRect size",
         change(base, [](CRect& r) { r.OffsetRect(CSize(1, 1)); }),
         {11, 21, 31, 41}},
        {"InflateRect", change(base, [](CRect& r) { r.InflateRect(2, 3); }), {8, 17, 32, 43}},
        {"InflateRect edges",
         change(base, [](CRect& r) { r.InflateRect(1, 2, 3, 4); }),
         {9, 18, 33, 44}},
        {"InflateRect rect",
         change(base, [&](CRect& r) { r.InflateRect(&margins); }),
         {9, 18, 33, 44}},
        {"DeflateRect", change(base, [](CRect& r) { r.DeflateRect(2, 3); }), {12, 23, 28, 37}},
        {"DeflateRect edges",
         change(base, [](CRect& r) { r.DeflateRect(1, 2, 3, 4); }),
         {11, 22, 27, 36}},
        {"DeflateRect past empty",
         change(base, [](CRect& r) { r.DeflateRect(20, 20); }),
         {30, 40, 10, 20}},
        {"NormalizeRect",
         change(CRect(30, 40, 10, 20), [](CRect& r) { r.NormalizeRect(); }),
         {10, 20, 30, 40}},
        {"NormalizeRect half",
         change(CRect(30, 20, 10, 40), [](CRect& r) { r.NormalizeRect(); }),
         {10, 20, 30, 40}},
        {"operator+ point", base + CPoint(1, 2), {11, 22, 31, 42}},
        {"operator- size", base - CSize(10, 20), {0, 0, 20, 20}},
        {"operator+ rect", base + &margins, {9, 18, 33, 44}},
        {"operator- rect", base - &margins, {11, 22, 27, 36}},
        {"SetRectEmpty", change(base, [](CRect& r) { r.SetRectEmpty(); }), {0, 0, 0, 0}},
        {"wraps instead of overflowing",
         change(CRect(0, 0, INT_MAX, 1), [](CRect& r) { r.OffsetRect(1, 0); }),
         {1, 0, INT_MIN, 1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(c.expected, c.actual)) << c.what;
}

TEST(AfxRect, IntersectionAndUnion)
{
    struct Case
    {
        const char* what;
        CRect a;
        CRect b;
        RECT intersection;
        bool intersects;
        RECT unionRect;
        bool unionNonEmpty;
    };
    // Rectangles that only touch share nothing, because the right edge at 10 is exclusive. The
    // union is the bounding box, so the two apart give (0, 0, 6, 6), including space that belongs
    // to neither. An empty operand is ignored, even with crossed edges like (7, 7, 2, 2), and two
    // empty ones give all zeros and FALSE.
    const Case cases[] = {
        {"overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, true, {0, 0, 15, 15}, true},
        {"inside", {0, 0, 10, 10}, {2, 2, 4, 4}, {2, 2, 4, 4}, true, {0, 0, 10, 10}, true},
        {"touching edges",
         {0, 0, 10, 10},
         {10, 0, 20, 10},
         {0, 0, 0, 0},
         false,
         {0, 0, 20, 10},
         true},
        {"apart", {0, 0, 1, 1}, {5, 5, 6, 6}, {0, 0, 0, 0}, false, {0, 0, 6, 6}, true},
        {"one empty", {0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, false, {0, 0, 10, 10}, true},
        {"empty first", {7, 7, 2, 2}, {1, 1, 4, 4}, {0, 0, 0, 0}, false, {1, 1, 4, 4}, true},
        {"both empty", {1, 1, 1, 1}, {5, 5, 2, 2}, {0, 0, 0, 0}, false, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with 99s so that a call that fails to write its result is noticed, above all
        // where zeros are expected.
        CRect intersection(99, 99, 99, 99);
        EXPECT_EQ(c.intersects, intersection.IntersectRect(&c.a, &c.b) != FALSE);
        EXPECT_TRUE(SameRect(c.intersection, intersection));
        EXPECT_TRUE(SameRect(c.intersection, c.a & c.b));
        CRect unionRect(99, 99, 99, 99);
        EXPECT_EQ(c.unionNonEmpty, unionRect.UnionRect(&c.a, &c.b) != FALSE);
        EXPECT_TRUE(SameRect(c.unionRect, unionRect));
        EXPECT_TRUE(SameRect(c.unionRect, c.a | c.b));
        // The compound operator changes its left operand, and the case is const, so it works on a
        // copy.
        CRect inPlace = c.a;
        inPlace &= c.b;
        EXPECT_TRUE(SameRect(c.intersection, inPlace));
    }
    CRect r(1, 2, 3, 4);
    // The rectangle is both destination and first operand. With the second one missing the call
    // answers FALSE and still clears the destination, so the old 1, 2, 3, 4 are gone.
    EXPECT_FALSE(r.IntersectRect(&r, nullptr));
    EXPECT_TRUE(r.IsRectNull());
}

TEST(AfxPointSize, ArithmeticAndPackedForms)
{
    EXPECT_EQ(CPoint(4, 6), CPoint(1, 2) + CPoint(3, 4));
    EXPECT_EQ(CSize(-2, -2), CPoint(1, 2) - CPoint(3, 4)); // points differ by a size
    // Taking a size from a point gives a point again, unlike the difference of two points above.
    EXPECT_EQ(CPoint(0, 0), CPoint(1, 2) - CSize(1, 2));
    EXPECT_EQ(CPoint(-1, -2), -CPoint(1, 2));
    EXPECT_EQ(CSize(5, 7), CSize(2, 3) + CSize(3, 4));
    EXPECT_EQ(CSize(-2, 3), -CSize(2, -3));
    CPoint p(1, 1);
    p += CSize(2, 3);
    p -= CPoint(1, 1);
    // x goes 1 + 2 - 1 = 2 and y goes 1 + 3 - 1 = 3.
    EXPECT_EQ(CPoint(2, 3), p);
    EXPECT_NE(CPoint(2, 4), p);
    // The packed form of mouse messages: signed 16-bit halves.
    EXPECT_EQ(CPoint(-1, 300), CPoint(static_cast<DWORD>(MAKELONG(0xFFFF, 300))));
    // The low word is the width and the high word the height; 0xFFFE read as a signed 16-bit
    // number is -2. The cast to DWORD selects the constructor for the packed form.
    EXPECT_EQ(CSize(2, -2), CSize(static_cast<DWORD>(MAKELONG(2, 0xFFFE))));
    EXPECT_EQ(CPoint(), CPoint(0, 0));
    // Default construction gives zeros here, so a new rectangle can be used without setting it
    // first.
    EXPECT_TRUE(CRect().IsRectNull());
}
