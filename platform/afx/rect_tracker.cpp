// The rectangle tracker: handles, hit tests and the mouse loop that moves or resizes the
// rectangle, drawn as an XOR outline while it runs.
#include <afxext.h>

#include <algorithm>

namespace {

// Which edges of the rectangle a handle moves.
struct HandleEdges
{
    bool left, top, right, bottom;
};

// Shared by AdjustRect and TrackHandle so that both agree on which edges follow the mouse. A
// handle that is none of the nine gets no edges, which leaves the rectangle as it is.
HandleEdges EdgesOf(int handle)
{
    switch (handle) {
    case CRectTracker::hitTopLeft:
        return {true, true, false, false};
    case CRectTracker::hitTopRight:
        return {false, true, true, false};
    case CRectTracker::hitBottomRight:
        return {false, false, true, true};
    case CRectTracker::hitBottomLeft:
        return {true, false, false, true};
    case CRectTracker::hitTop:
        return {false, true, false, false};
    case CRectTracker::hitRight:
        return {false, false, true, false};
    case CRectTracker::hitBottom:
        return {false, false, false, true};
    case CRectTracker::hitLeft:
        return {true, false, false, false};
    case CRectTracker::hitMiddle:
        return {true, true, true, true};
    default:
        return {false, false, false, false};
    }
}

// The coordinates are signed: while the mouse is captured it can be left of or above the client
// area, and a low word of 0xFFFB must read as -5, not 65531.
CPoint PointOf(LPARAM lParam)
{
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

} // namespace

CRectTracker::CRectTracker() = default;

CRectTracker::CRectTracker(LPCRECT lpSrcRect, UINT nStyle) : m_nStyle(nStyle)
{
    if (lpSrcRect)
        m_rect = *lpSrcRect;
}

UINT CRectTracker::GetHandleMask() const
{
    // Side handles would crowd the corners of a small rectangle.
    CRect normal = m_rect;
    normal.NormalizeRect();
    // Bits are indexed by handle number, and the low four are the corners, which stay available
    // however small the rectangle gets.
    UINT mask = 0x0F;
    // With a handle size of 8, a width of 24 gets the top and bottom handles and a width of 23
    // does not. The test uses the normalized copy because an inverted rectangle has a negative
    // width.
    if (normal.Width() >= 3 * m_nHandleSize)
        mask |= (1u << hitTop) | (1u << hitBottom);
    if (normal.Height() >= 3 * m_nHandleSize)
        mask |= (1u << hitLeft) | (1u << hitRight);
    return mask;
}

// Expects a normalized rectangle; on an inverted one the inside and outside offsets would point
// the wrong way. An unknown handle yields an empty rectangle, which no point can hit.
CRect CRectTracker::HandleRect(int nHandle, const CRect& normal) const
{
    const int size = m_nHandleSize;
    // Outside handles sit just beyond the edges, inside ones just within.
    const bool outside = (m_nStyle & resizeOutside) != 0;
    int left = outside ? normal.left - size : normal.left;
    int top = outside ? normal.top - size : normal.top;
    int right = outside ? normal.right : normal.right - size;
    int bottom = outside ? normal.bottom : normal.bottom - size;
    // Centres the handle on the edge: with left 100, width 40 and size 8 it spans 116 to 124.
    int midX = normal.left + (normal.Width() - size) / 2;
    int midY = normal.top + (normal.Height() - size) / 2;
    int x = 0, y = 0;
    switch (nHandle) {
    case hitTopLeft:
        x = left, y = top;
        break;
    case hitTopRight:
        x = right, y = top;
        break;
    case hitBottomRight:
        x = right, y = bottom;
        break;
    case hitBottomLeft:
        x = left, y = bottom;
        break;
    case hitTop:
        x = midX, y = top;
        break;
    case hitRight:
        x = right, y = midY;
        break;
    case hitBottom:
        x = midX, y = bottom;
        break;
    case hitLeft:
        x = left, y = midY;
        break;
    default:
        return CRect();
    }
    return CRect(x, y, x + size, y + size);
}

void CRectTracker::GetTrueRect(LPRECT lpTrueRect) const
{
    if (!lpTrueRect)
        return;
    CRect rect = m_rect;
    rect.NormalizeRect();
    // Outside handles and the hatched border occupy the same band, so having both styles still
    // grows the rectangle by one handle size only.
    if (m_nStyle & (resizeOutside | hatchedBorder))
        rect.InflateRect(m_nHandleSize, m_nHandleSize);
    *lpTrueRect = rect;
}

// Turns a handle as seen on screen into the one that moves the matching stored edge. If m_rect has
// left 100 and right 20, the handle drawn top right sits at x 100, so it becomes hitTopLeft and
// the drag moves m_rect.left.
int CRectTracker::NormalizeHit(int nHandle) const
{
    // hitMiddle and hitNothing have no mirror image, and they would index outside the tables
    // below.
    if (nHandle < hitTopLeft || nHandle > hitLeft)
        return nHandle;
    static const int kMirrorX[8] = {hitTopRight, hitTopLeft, hitBottomLeft, hitBottomRight,
                                    hitTop,      hitLeft,    hitBottom,     hitRight};
    static const int kMirrorY[8] = {hitBottomLeft, hitBottomRight, hitTopRight, hitTopLeft,
                                    hitBottom,     hitRight,       hitTop,      hitLeft};
    if (m_rect.right < m_rect.left)
        nHandle = kMirrorX[nHandle];
    // Applied to the result of the horizontal swap, so a rectangle inverted both ways maps top
    // left to top right and then to bottom right.
    if (m_rect.bottom < m_rect.top)
        nHandle = kMirrorY[nHandle];
    return nHandle;
}

int CRectTracker::HitTestNormal(CPoint point) const
{
    CRect normal = m_rect;
    normal.NormalizeRect();
    // Handles are tested before the interior because inside handles lie within it. Corners have
    // the lowest numbers, so they win where handles overlap.
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int handle = hitTopLeft; handle <= hitLeft; ++handle)
            if ((mask & (1u << handle)) && HandleRect(handle, normal).PtInRect(point))
                return handle;
    }
    CRect area;
    GetTrueRect(&area);
    // A hatched border counts as part of the middle and can be dragged. With outside handles
    // alone, the gaps between the handles are not a hit, so only the rectangle itself is tested.
    if (!(m_nStyle & resizeOutside) || (m_nStyle & hatchedBorder))
        return area.PtInRect(point) ? hitMiddle : hitNothing;
    return normal.PtInRect(point) ? hitMiddle : hitNothing;
}

int CRectTracker::HitTest(CPoint point) const
{
    return NormalizeHit(HitTestNormal(point));
}

BOOL CRectTracker::SetCursor(CWnd* pWnd, UINT nHitTest) const
{
    if (!pWnd || nHitTest != HTCLIENT)
        return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    pWnd->ScreenToClient(&point);
    // Uses the handle as seen on screen, not HitTest: with one axis inverted, the mirrored handle
    // would choose the wrong diagonal arrow.
    int hit = HitTestNormal(point);
    if (hit == hitNothing)
        return FALSE;
    LPCSTR cursor = IDC_SIZEALL;
    switch (hit) {
    case hitTopLeft:
    case hitBottomRight:
        cursor = IDC_SIZENWSE;
        break;
    case hitTopRight:
    case hitBottomLeft:
        cursor = IDC_SIZENESW;
        break;
    case hitTop:
    case hitBottom:
        cursor = IDC_SIZENS;
        break;
    case hitLeft:
    case hitRight:
        cursor = IDC_SIZEWE;
        break;
    default:
        break;
    }
    ::SetCursor(::LoadCursorA(nullptr, cursor));
    return TRUE;
}

void CRectTracker::Draw(CDC* pDC) const
{
    if (!pDC)
        return;
    CRect normal = m_rect;
    normal.NormalizeRect();
    int saved = pDC->SaveDC();
    // Lets the background show through the gaps of the dotted line and the hatching.
    pDC->SetBkMode(TRANSPARENT);
    if (m_nStyle & (solidLine | dottedLine)) {
        CPen pen;
        pen.CreatePen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
        // The old pen is selected back before this block ends, because pen is destroyed there and
        // must not still be selected in the DC.
        CPen* oldPen = pDC->SelectObject(&pen);
        pDC->SelectStockObject(NULL_BRUSH);
        pDC->Rectangle(normal);
        if (oldPen)
            pDC->SelectObject(oldPen);
    }
    if (m_nStyle & (hatchInside | hatchedBorder)) {
        CBrush hatch;
        hatch.CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
        if (m_nStyle & hatchInside)
            pDC->FillRect(normal, &hatch);
        if (m_nStyle & hatchedBorder) {
            CRect outer = normal;
            outer.InflateRect(m_nHandleSize, m_nHandleSize);
            // The top and bottom bands take the full outer width, and the side bands fill only the
            // height between them, so no corner is painted twice.
            pDC->FillRect(CRect(outer.left, outer.top, outer.right, normal.top), &hatch);
            pDC->FillRect(CRect(outer.left, normal.bottom, outer.right, outer.bottom), &hatch);
            pDC->FillRect(CRect(outer.left, normal.top, normal.left, normal.bottom), &hatch);
            pDC->FillRect(CRect(normal.right, normal.top, outer.right, normal.bottom), &hatch);
        }
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int handle = hitTopLeft; handle <= hitLeft; ++handle)
            if (mask & (1u << handle))
                pDC->FillSolidRect(HandleRect(handle, normal), RGB(0, 0, 0));
    }
    pDC->RestoreDC(saved);
}

// DrawFocusRect works by XOR, so a second call with the same rectangle and clipping erases the
// first. TrackHandle depends on this and must pair each draw with one erase.
void CRectTracker::DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd)
{
    if (!lpRect || !pDC)
        return;
    CRect rect = *lpRect;
    rect.NormalizeRect();
    // The clip rectangle has to be in pWnd's client coordinates, since that is what the DC from
    // TrackHandle uses.
    if (pWndClipTo && pWnd && pWndClipTo != pWnd) {
        CRect clip;
        pWndClipTo->GetClientRect(&clip);
        pWndClipTo->MapWindowPoints(pWnd, &clip);
        pDC->IntersectClipRect(&clip);
    }
    // An empty rectangle still shows where the band starts.
    if (rect.IsRectEmpty())
        rect.InflateRect(0, 0, 1, 1);
    pDC->DrawFocusRect(&rect);
}

void CRectTracker::AdjustRect(int nHandle, LPRECT lpRect)
{
    // The minimum size applies only when inverting is not allowed. Moving the whole rectangle
    // never changes its size, so it needs no limit.
    if (m_bAllowInvert || !lpRect || nHandle == hitMiddle)
        return;
    // The moving edges stop m_sizeMin short of the edges that stay.
    HandleEdges edges = EdgesOf(nHandle);
    // A negative minimum counts as zero, so that a moving edge can meet the opposite one but not
    // cross it. With right 100 and a minimum of 20, a left edge dragged to 90 is put back to 80.
    const int minWidth = std::max<int>(m_sizeMin.cx, 0);
    const int minHeight = std::max<int>(m_sizeMin.cy, 0);
    if (edges.left)
        lpRect->left = std::min<int>(lpRect->left, lpRect->right - minWidth);
    if (edges.right)
        lpRect->right = std::max<int>(lpRect->right, lpRect->left + minWidth);
    if (edges.top)
        lpRect->top = std::min<int>(lpRect->top, lpRect->bottom - minHeight);
    if (edges.bottom)
        lpRect->bottom = std::max<int>(lpRect->bottom, lpRect->top + minHeight);
}

// Hook called by TrackHandle with the previous rectangle once m_rect holds the new one, including
// when a cancelled drag puts the original back.
void CRectTracker::OnChangedRect(const CRect&) {}

BOOL CRectTracker::Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert, CWnd* pWndClipTo)
{
    int handle = HitTest(point);
    if (handle < 0)
        return FALSE;
    // Must be set before TrackHandle runs, since AdjustRect reads it on each mouse move.
    m_bAllowInvert = bAllowInvert;
    return TrackHandle(handle, pWnd, point, pWndClipTo);
}

BOOL CRectTracker::TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert)
{
    m_bAllowInvert = bAllowInvert;
    // Starts with an empty rectangle at the press point and drags its bottom right corner, so left
    // and top stay as the anchor. The previous m_rect is lost even if the drag is cancelled.
    m_rect.SetRect(point.x, point.y, point.x, point.y);
    BOOL changed = TrackHandle(hitBottomRight, pWnd, point, nullptr);
    CRect normal = m_rect;
    normal.NormalizeRect();
    // A band with no width or no height, such as (50, 50) to (80, 50), counts as no selection.
    // Only the copy is normalized, so m_rect can be left inverted.
    return changed && !normal.IsRectEmpty();
}

BOOL CRectTracker::TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pWndClipTo)
{
    if (!pWnd || !pWnd->m_hWnd)
        return FALSE;
    const HWND window = pWnd->m_hWnd;
    const CRect original = m_rect;
    const HandleEdges edges = EdgesOf(nHandle);
    // The grip keeps its distance from the edges it moves, so the rectangle does not jump.
    const CPoint grip(point.x - (edges.right ? m_rect.right : m_rect.left),
                      point.y - (edges.bottom ? m_rect.bottom : m_rect.top));

    // Finishes pending painting first; a repaint under the outline would make the next XOR leave
    // marks instead of erasing.
    pWnd->UpdateWindow();
    pWnd->SetCapture();
    CClientDC dc(pWnd);
    // Holds the rectangle last put on screen, because erasing needs exactly the same coordinates.
    CRect drawn = m_rect;
    DrawTrackerRect(&drawn, pWndClipTo, &dc, pWnd);

    enum class End
    {
        Released,
        // The starting value, so every exit from the loop that does not set Released restores the
        // original rectangle.
        Cancelled
    } end = End::Cancelled;
    for (;;) {
        MSG msg;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Nothing queued: the capture went elsewhere, or the release was taken by someone
            // else (no more input can end this loop).
            if (::GetCapture() != window)
                break;
            // A negative value means the button is down. If it is up, the drag ends as a normal
            // release at the last position seen.
            if (::GetAsyncKeyState(VK_LBUTTON) >= 0) {
                end = End::Released;
                break;
            }
            ::WaitMessage();
            continue;
        }
        // The quit message has been taken from the queue, so it is posted again for the outer
        // message loop to end as well.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage((int)msg.wParam);
            break;
        }
        if (msg.message == WM_CAPTURECHANGED && msg.hwnd == window && (HWND)msg.lParam != window)
            break;
        if (msg.message == WM_RBUTTONDOWN || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE))
            break;
        // The release is handled as a last move first, so the final position counts even without a
        // separate move message.
        if (msg.message == WM_LBUTTONUP || msg.message == WM_MOUSEMOVE) {
            CPoint at = PointOf(msg.lParam);
            if (msg.hwnd != window) {
                ::MapWindowPoints(msg.hwnd, window, &at, 1);
            }
            CRect rect = m_rect;
            if (nHandle == hitMiddle) {
                // The offset is taken from the original rectangle and the press point, not from
                // the last step, so steps cannot add up errors.
                rect = original;
                rect.OffsetRect(at.x - point.x, at.y - point.y);
            } else {
                if (edges.left)
                    rect.left = at.x - grip.x;
                if (edges.right)
                    rect.right = at.x - grip.x;
                if (edges.top)
                    rect.top = at.y - grip.y;
                if (edges.bottom)
                    rect.bottom = at.y - grip.y;
            }
            AdjustRect(nHandle, &rect);
            // Skipping unchanged positions avoids flicker and needless OnChangedRect calls.
            if (rect != m_rect) {
                CRect old = m_rect;
                DrawTrackerRect(&drawn, pWndClipTo, &dc, pWnd);
                m_rect = rect;
                drawn = m_rect;
                DrawTrackerRect(&drawn, pWndClipTo, &dc, pWnd);
                OnChangedRect(old);
            }
            if (msg.message == WM_LBUTTONUP) {
                end = End::Released;
                break;
            }
            continue;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue; // the keyboard belongs to the tracker while it runs
        ::DispatchMessageA(&msg);
    }

    DrawTrackerRect(&drawn, pWndClipTo, &dc, pWnd);
    // Releases the capture only if this window still has it, so that one taken over by another
    // window is left alone.
    if (::GetCapture() == window)
        ::ReleaseCapture();
    if (end == End::Cancelled) {
        CRect old = m_rect;
        m_rect = original;
        if (old != original)
            OnChangedRect(old);
        return FALSE;
    }
    // Compares with the starting rectangle, so dragging away and back again returns FALSE.
    return m_rect != original;
}
