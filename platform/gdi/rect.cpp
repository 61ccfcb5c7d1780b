// Rectangle helpers and MulDiv.

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "wingdi.h"

extern "C" {

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL WINAPI CopyRect(LPRECT dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

// A null pointer counts as empty, and so does a rectangle whose edges are swapped, so callers need
// no separate test for either.
BOOL WINAPI IsRectEmpty(const RECT* rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Edges are half-open, so rectangles that just touch, such as x ranges 0..10 and 10..20, do not
// intersect. A failed test zeroes dst, even when a or b is null; UnionRect leaves dst alone on
// null input. The result is complete before it is stored, so dst may be a or b.
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst)
        return FALSE;
    if (!a || !b || IsRectEmpty(a) || IsRectEmpty(b) || a->left >= b->right ||
        b->left >= a->right || a->top >= b->bottom || b->top >= a->bottom) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = RECT{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                std::min(a->bottom, b->bottom)};
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // An empty input is left out instead of stretching the box: {0,0,0,0} with {50,50,60,60} gives
    // {50,50,60,60}, not {0,0,60,60}.
    bool emptyA = IsRectEmpty(a), emptyB = IsRectEmpty(b);
    if (emptyA && emptyB) {
        SetRectEmpty(dst);
        return FALSE;
    }
    if (emptyA) {
        *dst = *b;
        return TRUE;
    }
    if (emptyB) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

// The smallest rectangle holding a minus b; a itself unless b covers a whole side of it.
BOOL WINAPI SubtractRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    if (IsRectEmpty(a)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    RECT r = *a;
    // A separate variable keeps *a intact for the comparisons below when dst and a are the same
    // rectangle.
    RECT overlap;
    if (IntersectRect(&overlap, a, b)) {
        bool fullWidth = overlap.left == a->left && overlap.right == a->right;
        bool fullHeight = overlap.top == a->top && overlap.bottom == a->bottom;
        if (fullWidth && fullHeight) {
            SetRectEmpty(dst);
            return FALSE;
        }
        // With a = {0,0,10,10} and b = {-5,0,20,4} the overlap is {0,0,10,4}, so r becomes
        // {0,4,10,10}. A strip through the middle matches neither edge and leaves r equal to a.
        if (fullWidth) {
            if (overlap.top == a->top)
                r.top = overlap.bottom;
            else if (overlap.bottom == a->bottom)
                r.bottom = overlap.top;
        } else if (fullHeight) {
            if (overlap.left == a->left)
                r.left = overlap.right;
            else if (overlap.right == a->right)
                r.right = overlap.left;
        }
    }
    *dst = r;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Both opposite sides move, so the width changes by 2·dx. Negative amounts are not checked against
// the size: {0,0,10,10} shrunk by 6 becomes {6,6,4,4}, which IsRectEmpty reports as empty.
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL WINAPI PtInRect(const RECT* rect, POINT point)
{
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

// number × numerator / denominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit.
int WINAPI MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    uint64_t p = static_cast<uint64_t>(product < 0 ? -product : product);
    uint64_t d =
        static_cast<uint64_t>(denominator < 0 ? -static_cast<int64_t>(denominator) : denominator);
    // Rounding works on magnitudes and the sign is put back afterwards, which makes it symmetric:
    // 7·1/2 gives (7 + 1) / 2 = 4, and -7·1/2 gives -4.
    uint64_t q = (p + d / 2) / d;
    // The negative range reaches one further, so a magnitude of INT_MAX + 1 is accepted there and
    // becomes INT_MIN.
    if (q > static_cast<uint64_t>(INT_MAX) + (negative ? 1u : 0u))
        return -1;
    return negative ? static_cast<int>(-static_cast<int64_t>(q)) : static_cast<int>(q);
}

} // extern "C"
