// Rectangle helpers and MulDiv.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Takes the sides in the order left, top, right, bottom and does not sort them, so inverted
// rectangles such as R(5, 5, 4, 6) reach the functions under test unchanged.
RECT R(int l, int t, int r, int b)
{
    return RECT{l, t, r, b};
}

void expect_rect(const RECT& actual, const RECT& expected)
{
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST(RectHelpers, IntersectRectAnswersTheOverlapOrAnEmptyRectangle)
{
    struct Case
    {
        RECT a, b;
        BOOL answer;
        RECT out;
    } cases[] = {
        {R(0, 0, 10, 10), R(5, 5, 15, 15), TRUE, R(5, 5, 10, 10)},
        {R(0, 0, 10, 10), R(10, 0, 20, 10), FALSE, R(0, 0, 0, 0)}, // touching edges only
        {R(0, 0, 10, 10), R(2, 2, 4, 4), TRUE, R(2, 2, 4, 4)},
        {R(0, 0, 0, 10), R(0, 0, 10, 10), FALSE, R(0, 0, 0, 0)}, // empty input
        {R(-5, -5, 5, 5), R(-10, 0, 0, 10), TRUE, R(-5, 0, 0, 5)},
    };
    for (const Case& c : cases) {
        // The output starts with values no case expects, so a FALSE answer must still have written
        // the zeros.
        RECT out = R(99, 99, 99, 99);
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.answer);
        expect_rect(out, c.out);
    }
}

// One inverted or zero extent is enough: R(5, 5, 4, 6) is empty although its bottom exceeds its
// top. Negative coordinates alone do not make a rectangle empty.
TEST(RectHelpers, IsRectEmptyWhenRightOrBottomDoNotExceedLeftOrTop)
{
    struct Case
    {
        RECT r;
        BOOL empty;
    } cases[] = {{R(0, 0, 1, 1), FALSE},
                 {R(0, 0, 0, 1), TRUE},
                 {R(0, 0, 1, 0), TRUE},
                 {R(5, 5, 4, 6), TRUE},
                 {R(-3, -3, -2, -2), FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(IsRectEmpty(&c.r), c.empty);
}

TEST(RectHelpers, UnionOffsetInflateAndPointTests)
{
    RECT a = R(0, 0, 4, 4), b = R(2, 3, 8, 5), out;
    // The union is the bounding box, so it also holds points such as (7, 0) that lie in neither
    // rectangle.
    EXPECT_TRUE(UnionRect(&out, &a, &b));
    expect_rect(out, R(0, 0, 8, 5));
    RECT empty = R(3, 3, 3, 3);
    EXPECT_TRUE(UnionRect(&out, &empty, &b));
    expect_rect(out, b);

    OffsetRect(&a, 3, -2);
    expect_rect(a, R(3, -2, 7, 2));
    // Each side moves outwards, so the width grows by twice the amount, from 4 to 6.
    InflateRect(&a, 1, 2);
    expect_rect(a, R(2, -4, 8, 4));
    EXPECT_TRUE(PtInRect(&a, POINT{2, -4})); // left and top inside
    EXPECT_FALSE(PtInRect(&a, POINT{8, 0})); // right outside
    EXPECT_FALSE(PtInRect(&a, POINT{3, 4})); // bottom outside
    EXPECT_TRUE(EqualRect(&a, &a));
    SetRectEmpty(&a);
    expect_rect(a, R(0, 0, 0, 0));
}

TEST(RectHelpers, SubtractRectShrinksOnlyWhenASideIsCovered)
{
    RECT a = R(0, 0, 10, 10), out;
    RECT top = R(-1, -1, 11, 4);
    // The strip spans the full width of a, so what remains is still one rectangle.
    EXPECT_TRUE(SubtractRect(&out, &a, &top));
    expect_rect(out, R(0, 4, 10, 10));
    RECT middle = R(3, 3, 6, 6);
    // A hole in the middle leaves a shape that no single rectangle can describe, so a comes back
    // whole.
    EXPECT_TRUE(SubtractRect(&out, &a, &middle));
    expect_rect(out, a);
    RECT all = R(-1, -1, 11, 11);
    EXPECT_FALSE(SubtractRect(&out, &a, &all));
}

// 10 / 4 is 2.5 and becomes 3, and -2.5 becomes -3. A zero divisor or a result beyond int answers
// -1, as 0x40000000 * 4 / 2 does. The last case needs a 64-bit product, because 2^30 * 2 no longer
// fits an int although the result does.
TEST(RectHelpers, MulDivRoundsHalfAwayFromZero)
{
    struct Case
    {
        int n, num, den, result;
    } cases[] = {{10, 1, 4, 3}, {-10, 1, 4, -3},        {9, 1, 4, 2},
                 {7, 1, 2, 4},  {-7, 1, 2, -4},         {7, -1, 2, -4},
                 {5, 3, 0, -1}, {0x40000000, 4, 2, -1}, {1 << 30, 2, 3, 715827883}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.result) << c.n << "*" << c.num << "/" << c.den;
}

} // namespace
