/*
 * Does the integer arithmetic of sizes, points and rectangles that window and drawing code needs.
 * Each class inherits its platform structure and adds constructors and operators but no data, so
 * an object can stand wherever the structure is expected. Moves, extents and edge changes go
 * through Add, Sub and Neg, which settle overflow in one place. The rectangle operators are thin
 * layers over OffsetRect, InflateRect, DeflateRect, IntersectRect and UnionRect: a point or size
 * moves a rectangle, while another rectangle resizes, cuts or extends it. CSize and CPoint
 * operators that yield a class defined further down get their bodies at the end.
 */
#pragma once
// CSize, CPoint and CRect: value types over SIZE, POINT and RECT. Coordinates are 32-bit and
// wrap around on overflow, as the platform's own rectangle arithmetic does.

#include "afxbase.h"

#include <cstdint>
#include <utility>

// CSize names both as return types before they are defined. A declaration allows that, but a body
// needs the complete class.
class CPoint;
class CRect;

namespace kinemo::afx {
// Sums and differences in 64 bits, wrapped back to 32: never undefined, whatever the input.
constexpr LONG Add(LONG a, LONG b)
{
    // Widening one operand is enough, as b is then widened before the addition. 2147483647 + 1 is
    // 2147483648 in 64 bits, and the cast brings it back to -2147483648.
    return static_cast<LONG>(int64_t{a} + b);
}
constexpr LONG Sub(LONG a, LONG b)
{
    return static_cast<LONG>(int64_t{a} - b);
}
constexpr LONG Neg(LONG a)
{
    // The lowest value has no positive counterpart: -2147483648 becomes 2147483648 and wraps back
    // to itself. Adding a value negated here still equals subtracting it, because adding and
    // subtracting 2^31 agree modulo 2^32.
    return static_cast<LONG>(-int64_t{a});
}
} // namespace kinemo::afx

// A width and height pair. Negative values are accepted, so it also serves as an offset or as the
// difference of two points.
class CSize : public tagSIZE
{
  public:
    constexpr CSize() : tagSIZE{0, 0} {}
    constexpr CSize(int initCX, int initCY) : tagSIZE{initCX, initCY} {}
    // Not explicit, so a plain SIZE converts by itself where a CSize is wanted.
    constexpr CSize(SIZE initSize) : tagSIZE(initSize) {}
    constexpr CSize(POINT initPt) : tagSIZE{initPt.x, initPt.y} {}
    // Low word cx, high word cy, each a signed 16-bit value.
    constexpr CSize(DWORD dwSize)
        : tagSIZE{static_cast<SHORT>(LOWORD(dwSize)), static_cast<SHORT>(HIWORD(dwSize))}
    {
    }

    constexpr bool operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    constexpr bool operator!=(SIZE size) const { return !(*this == size); }
    // Yields nothing, unlike the built-in operator, so these assignments cannot be chained or used
    // inside a larger expression.
    constexpr void operator+=(SIZE size)
    {
        cx = kinemo::afx::Add(cx, size.cx);
        cy = kinemo::afx::Add(cy, size.cy);
    }
    constexpr void operator-=(SIZE size)
    {
        cx = kinemo::afx::Sub(cx, size.cx);
        cy = kinemo::afx::Sub(cy, size.cy);
    }
    constexpr CSize operator+(SIZE size) const
    {
        return CSize(kinemo::afx::Add(cx, size.cx), kinemo::afx::Add(cy, size.cy));
    }
    constexpr CSize operator-(SIZE size) const
    {
        return CSize(kinemo::afx::Sub(cx, size.cx), kinemo::afx::Sub(cy, size.cy));
    }
    constexpr CSize operator-() const { return CSize(kinemo::afx::Neg(cx), kinemo::afx::Neg(cy)); }
    constexpr CPoint operator+(POINT point) const;
    constexpr CPoint operator-(POINT point) const;
    constexpr CRect operator+(const RECT* lpRect) const;
    constexpr CRect operator-(const RECT* lpRect) const;
};

// A position. Subtracting a size gives another position, while subtracting a point gives the CSize
// between the two.
class CPoint : public tagPOINT
{
  public:
    constexpr CPoint() : tagPOINT{0, 0} {}
    constexpr CPoint(int initX, int initY) : tagPOINT{initX, initY} {}
    constexpr CPoint(POINT initPt) : tagPOINT(initPt) {}
    constexpr CPoint(SIZE initSize) : tagPOINT{initSize.cx, initSize.cy} {}
    // Low word x, high word y, each a signed 16-bit value (the form of mouse messages).
    constexpr CPoint(DWORD dwPoint)
        : tagPOINT{static_cast<SHORT>(LOWORD(dwPoint)), static_cast<SHORT>(HIWORD(dwPoint))}
    {
    }

    // The compound assignments below all end here, the subtracting ones with negated amounts.
    constexpr void Offset(int xOffset, int yOffset)
    {
        x = kinemo::afx::Add(x, xOffset);
        y = kinemo::afx::Add(y, yOffset);
    }
    constexpr void Offset(POINT point) { Offset(point.x, point.y); }
    constexpr void Offset(SIZE size) { Offset(size.cx, size.cy); }

    constexpr bool operator==(POINT point) const { return x == point.x && y == point.y; }
    constexpr bool operator!=(POINT point) const { return !(*this == point); }
    constexpr void operator+=(SIZE size) { Offset(size); }
    constexpr void operator-=(SIZE size)
    {
        Offset(kinemo::afx::Neg(size.cx), kinemo::afx::Neg(size.cy));
    }
    constexpr void operator+=(POINT point) { Offset(point); }
    constexpr void operator-=(POINT point)
    {
        Offset(kinemo::afx::Neg(point.x), kinemo::afx::Neg(point.y));
    }

    constexpr CPoint operator+(SIZE size) const
    {
        return CPoint(kinemo::afx::Add(x, size.cx), kinemo::afx::Add(y, size.cy));
    }
    constexpr CPoint operator-(SIZE size) const
    {
        return CPoint(kinemo::afx::Sub(x, size.cx), kinemo::afx::Sub(y, size.cy));
    }
    constexpr CPoint operator-() const { return CPoint(kinemo::afx::Neg(x), kinemo::afx::Neg(y)); }
    constexpr CPoint operator+(POINT point) const
    {
        return CPoint(kinemo::afx::Add(x, point.x), kinemo::afx::Add(y, point.y));
    }
    // The difference of two points is a size.
    constexpr CSize operator-(POINT point) const
    {
        return CSize(kinemo::afx::Sub(x, point.x), kinemo::afx::Sub(y, point.y));
    }
    constexpr CRect operator+(const RECT* lpRect) const;
    constexpr CRect operator-(const RECT* lpRect) const;
};

// Four edges, stored just as they are given: left may exceed right and top may exceed bottom. Such
// a rectangle counts as empty until NormalizeRect puts its edges in order.
class CRect : public tagRECT
{
  public:
    constexpr CRect() : tagRECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
    constexpr CRect(const RECT& srcRect) : tagRECT(srcRect) {}
    // A null pointer gives (0, 0, 0, 0), which UnionRect and the operators of CSize and CPoint
    // rely on when they wrap a pointer they were passed.
    constexpr CRect(LPCRECT lpSrcRect) : tagRECT(lpSrcRect ? *lpSrcRect : RECT{0, 0, 0, 0}) {}
    // The size is added to the corner, so a negative size puts right before left or bottom before
    // top.
    constexpr CRect(POINT point, SIZE size)
        : tagRECT{point.x, point.y, kinemo::afx::Add(point.x, size.cx),
                  kinemo::afx::Add(point.y, size.cy)}
    {
    }
    // The points are taken as named and not sorted. Corners from a drag in an arbitrary direction
    // need NormalizeRect afterwards.
    constexpr CRect(POINT topLeft, POINT bottomRight)
        : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}
    {
    }

    // Negative when the edges are in reverse order, which is what IsRectEmpty tests for.
    constexpr int Width() const { return kinemo::afx::Sub(right, left); }
    constexpr int Height() const { return kinemo::afx::Sub(bottom, top); }
    constexpr CSize Size() const { return CSize(Width(), Height()); }
    // The corners as points inside the rectangle, so that callers can pass them on to be
    // changed in place (ClientToScreen(&rect.TopLeft())). CPoint adds no data to POINT, and
    // {left, top} and {right, bottom} each have POINT's layout.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    // The reference points into this rectangle: writing through it moves the right and bottom
    // edges, and it is valid only as long as the rectangle lives.
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Rounded towards the top left, as the midpoint of integer coordinates.
    constexpr CPoint CenterPoint() const
    {
        return CPoint(static_cast<LONG>((int64_t{left} + right) / 2),
                      static_cast<LONG>((int64_t{top} + bottom) / 2));
    }

    // Both conversions hand out the object's own address, not a copy. A function given the LPRECT
    // writes straight into this rectangle.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    // Empty: no area (width or height not positive). Null: all four coordinates 0.
    constexpr BOOL IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    // Stricter than IsRectEmpty: (5, 5, 5, 5) is empty but not null.
    constexpr BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // The left and top edges are inside, the right and bottom ones outside.
    constexpr BOOL PtInRect(POINT point) const
    {
        // For (0, 0, 10, 10) the points (0, 0) and (9, 9) are inside and (10, 10) is not, so
        // rectangles sharing an edge never both claim a point.
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }

    constexpr void SetRect(int x1, int y1, int x2, int y2)
    {
        left = x1;
        top = y1;
        right = x2;
        bottom = y2;
    }
    constexpr void SetRect(POINT topLeft, POINT bottomRight)
    {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    constexpr void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    constexpr void CopyRect(LPCRECT lpSrcRect)
    {
        // A null source leaves the rectangle as it was, whereas the constructor turns null into
        // zeros.
        if (lpSrcRect)
            *static_cast<RECT*>(this) = *lpSrcRect;
    }
    constexpr BOOL EqualRect(LPCRECT lpRect) const
    {
        // Compares edges, not areas: two empty rectangles with different coordinates are unequal.
        // Null equals nothing.
        return lpRect && left == lpRect->left && top == lpRect->top && right == lpRect->right &&
               bottom == lpRect->bottom;
    }

    // Moves every edge outwards by the amounts given (inwards for Deflate).
    constexpr void InflateRect(int l, int t, int r, int b)
    {
        // Positive amounts push left and top down in value and right and bottom up: (10, 10, 20,
        // 20) inflated by 1, 2, 3, 4 becomes (9, 8, 23, 24).
        left = kinemo::afx::Sub(left, l);
        top = kinemo::afx::Sub(top, t);
        right = kinemo::afx::Add(right, r);
        bottom = kinemo::afx::Add(bottom, b);
    }
    constexpr void InflateRect(int x, int y) { InflateRect(x, y, x, y); }
    constexpr void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
    constexpr void InflateRect(LPCRECT lpRect)
    {
        // The four edges of lpRect serve as four separate amounts here, not as a position. They
        // are passed by value, so lpRect may be this very rectangle.
        if (lpRect)
            InflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    constexpr void DeflateRect(int l, int t, int r, int b)
    {
        // Nothing stops the edges from crossing: (0, 0, 4, 4) deflated by 3 on each side becomes
        // (3, 3, 1, 1), which is empty.
        InflateRect(kinemo::afx::Neg(l), kinemo::afx::Neg(t), kinemo::afx::Neg(r),
                    kinemo::afx::Neg(b));
    }
    constexpr void DeflateRect(int x, int y) { DeflateRect(x, y, x, y); }
    constexpr void DeflateRect(SIZE size) { DeflateRect(size.cx, size.cy); }
    constexpr void DeflateRect(LPCRECT lpRect)
    {
        if (lpRect)
            DeflateRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }

    constexpr void OffsetRect(int x, int y)
    {
        // Opposite edges get the same amount, so width and height stay as they were.
        left = kinemo::afx::Add(left, x);
        right = kinemo::afx::Add(right, x);
        top = kinemo::afx::Add(top, y);
        bottom = kinemo::afx::Add(bottom, y);
    }
    constexpr void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
    constexpr void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }

    // Swaps the edges so that left <= right and top <= bottom.
    constexpr void NormalizeRect()
    {
        // Each axis is handled on its own: (5, 8, 2, 9) only needs its left and right swapped and
        // becomes (2, 8, 5, 9).
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }

    // The overlap of the two; when they do not overlap (or one is missing), an empty rectangle
    // (0, 0, 0, 0) and FALSE.
    constexpr BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2)
    {
        if (!lpRect1 || !lpRect2) {
            SetRectEmpty();
            return FALSE;
        }
        // Takes the larger left and top and the smaller right and bottom: (0, 0, 10, 10) with (5,
        // 5, 20, 20) gives (5, 5, 10, 10). It is built aside because either source may be this
        // rectangle.
        CRect overlap(lpRect1->left > lpRect2->left ? lpRect1->left : lpRect2->left,
                      lpRect1->top > lpRect2->top ? lpRect1->top : lpRect2->top,
                      lpRect1->right < lpRect2->right ? lpRect1->right : lpRect2->right,
                      lpRect1->bottom < lpRect2->bottom ? lpRect1->bottom : lpRect2->bottom);
        // Rectangles that merely touch do not overlap: (0, 0, 10, 10) and (10, 0, 20, 10) leave a
        // width of 0.
        if (overlap.IsRectEmpty() || CRect(lpRect1).IsRectEmpty() || CRect(lpRect2).IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        *this = overlap;
        return TRUE;
    }
    // The smallest rectangle holding both; an empty one takes no part. Both empty: an empty
    // rectangle (0, 0, 0, 0) and FALSE.
    constexpr BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2)
    {
        // Copies keep the sources intact when one of them is this rectangle, and turn a null
        // pointer into an empty rectangle that takes no part.
        CRect first(lpRect1);
        CRect second(lpRect2);
        if (first.IsRectEmpty() && second.IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        // Without these cases an empty (0, 0, 0, 0) would drag the union of (50, 50, 60, 60) to
        // the origin as (0, 0, 60, 60).
        if (first.IsRectEmpty()) {
            *this = second;
        } else if (second.IsRectEmpty()) {
            *this = first;
        } else {
            // Any gap between the two is covered as well: (0, 0, 10, 10) with (20, 5, 30, 40)
            // gives (0, 0, 30, 40).
            SetRect(first.left < second.left ? first.left : second.left,
                    first.top < second.top ? first.top : second.top,
                    first.right > second.right ? first.right : second.right,
                    first.bottom > second.bottom ? first.bottom : second.bottom);
        }
        return TRUE;
    }

    // Assigns through the RECT base, because assigning srcRect to the CRect itself would call this
    // operator again without end.
    constexpr CRect& operator=(const RECT& srcRect)
    {
        *static_cast<RECT*>(this) = srcRect;
        return *this;
    }
    constexpr bool operator==(const RECT& rect) const { return EqualRect(&rect); }
    constexpr bool operator!=(const RECT& rect) const { return !EqualRect(&rect); }
    constexpr void operator+=(POINT point) { OffsetRect(point); }
    constexpr void operator+=(SIZE size) { OffsetRect(size); }
    // Grows each edge by the matching edge of lpRect; the union is operator|=.
    constexpr void operator+=(LPCRECT lpRect) { InflateRect(lpRect); }
    constexpr void operator-=(POINT point)
    {
        OffsetRect(kinemo::afx::Neg(point.x), kinemo::afx::Neg(point.y));
    }
    constexpr void operator-=(SIZE size)
    {
        OffsetRect(kinemo::afx::Neg(size.cx), kinemo::afx::Neg(size.cy));
    }
    constexpr void operator-=(LPCRECT lpRect) { DeflateRect(lpRect); }
    constexpr void operator&=(const RECT& rect)
    {
        // The copy is the left operand, while this rectangle receives the result. Without an
        // overlap it ends as (0, 0, 0, 0).
        CRect copy(*this);
        IntersectRect(&copy, &rect);
    }
    constexpr void operator|=(const RECT& rect)
    {
        CRect copy(*this);
        UnionRect(&copy, &rect);
    }

    constexpr CRect operator+(POINT point) const
    {
        CRect result(*this);
        result.OffsetRect(point);
        return result;
    }
    constexpr CRect operator-(POINT point) const
    {
        CRect result(*this);
        result -= point;
        return result;
    }
    constexpr CRect operator+(SIZE size) const
    {
        CRect result(*this);
        result.OffsetRect(size);
        return result;
    }
    constexpr CRect operator-(SIZE size) const
    {
        CRect result(*this);
        result -= size;
        return result;
    }
    // Inflates a copy and leaves this rectangle alone. A null pointer yields an unchanged copy.
    constexpr CRect operator+(LPCRECT lpRect) const
    {
        CRect result(*this);
        result.InflateRect(lpRect);
        return result;
    }
    constexpr CRect operator-(LPCRECT lpRect) const
    {
        CRect result(*this);
        result.DeflateRect(lpRect);
        return result;
    }
    constexpr CRect operator&(const RECT& rect2) const
    {
        // The BOOL answer is dropped, so a caller detects a missing overlap with IsRectEmpty on
        // the result.
        CRect result;
        result.IntersectRect(this, &rect2);
        return result;
    }
    constexpr CRect operator|(const RECT& rect2) const
    {
        CRect result;
        result.UnionRect(this, &rect2);
        return result;
    }
};

constexpr CPoint CSize::operator+(POINT point) const
{
    return CPoint(kinemo::afx::Add(cx, point.x), kinemo::afx::Add(cy, point.y));
}
// The size is the left operand: (10, 10) minus the point (3, 4) is (7, 6).
constexpr CPoint CSize::operator-(POINT point) const
{
    return CPoint(kinemo::afx::Sub(cx, point.x), kinemo::afx::Sub(cy, point.y));
}
constexpr CRect CSize::operator+(const RECT* lpRect) const
{
    // The size moves the rectangle, and a null pointer counts as (0, 0, 0, 0).
    return CRect(lpRect) + *this;
}
constexpr CRect CSize::operator-(const RECT* lpRect) const
{
    // Despite the order of the operands the rectangle is moved back by the size: CSize(1, 2) minus
    // (10, 10, 20, 20) gives (9, 8, 19, 18).
    return CRect(lpRect) - *this;
}
constexpr CRect CPoint::operator+(const RECT* lpRect) const
{
    return CRect(lpRect) + *this;
}
// Likewise moves the rectangle back by the point's coordinates.
constexpr CRect CPoint::operator-(const RECT* lpRect) const
{
    return CRect(lpRect) - *this;
}

// A data member or virtual function added to one of these classes would break the pointer
// conversions and the casts in TopLeft and BottomRight. These checks then stop the build.
static_assert(sizeof(CSize) == sizeof(SIZE));
static_assert(sizeof(CPoint) == sizeof(POINT));
static_assert(sizeof(CRect) == sizeof(RECT));
