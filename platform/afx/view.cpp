// Views: drawing through OnDraw, joining the document, activation in the frame, and the
// scaled scrolling base.
#include <afxwin.h>

#include <algorithm>

// Ties a window to a document and a frame, and adds scrolling with whole-number scaling. A view
// joins its document on creation, draws through OnPrepareDC and OnDraw, takes activation on mouse
// clicks, and leaves its document and deletes itself once the window is gone. The scrolling base
// keeps the picture's size in logical units but the scroll position in pixels. Size, scale and
// window changes go through UpdateScrollBars, while scroll requests end in OnScrollBy; both clamp
// the position that the drawing origin and the coordinate conversions rely on.
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScaledScrollView, CView)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
END_MESSAGE_MAP()

CView::~CView()
{
    // Covers a view deleted without PostNcDestroy having run, so the document keeps no pointer to
    // it.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

// Climbs from the parent window and returns the nearest frame, or null. Windows without a
// permanent object are passed over.
CFrameWnd* CView::GetParentFrame() const
{
    for (HWND window = ::GetParent(m_hWnd); window; window = ::GetParent(window)) {
        CWnd* object = CWnd::FromHandlePermanent(window);
        if (object && object->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(object);
    }
    return nullptr;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    // CS_DBLCLKS is needed for the double clicks WindowProc looks at.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           (HBRUSH)(COLOR_WINDOW + 1));
    cs.style |= WS_CLIPSIBLINGS;
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The creation parameter is read as a CCreateContext, so whoever creates a view must pass one
    // or null.
    auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame must drop its active view while the window still has its parents, since
    // GetParentFrame climbs through them.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    // Views belong to their windows.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    // Views must therefore come from new, and nothing may touch the object after this call.
    delete this;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    // Comes before OnDraw so that a derived view can set up mapping and origin first.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView* pSender, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    // Focus already inside the view, for instance in a child control, is left where it is.
    if (bActivate && pActivateView == this && m_hWnd && ::GetFocus() != m_hWnd &&
        !::IsChild(m_hWnd, ::GetFocus()))
        ::SetFocus(m_hWnd);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view's own handlers come first; the document sees only commands they did not take.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
        message == WM_LBUTTONDBLCLK) {
        // A click makes this view and its frame the active ones before it is handled.
        if (CFrameWnd* frame = GetParentFrame()) {
            if (frame->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)))
                static_cast<CMDIChildWnd*>(frame)->MDIActivate();
            if (frame->GetActiveView() != this)
                frame->SetActiveView(this);
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- The scaled scrolling base ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScaledScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

namespace {

// A scale n of 1 or more means n pixels per logical unit, and -n means n units per pixel. Both 0
// and -1 become 1, which leaves one spelling for unscaled.
int NormalScale(int scale)
{
    return scale == 0 || scale == -1 ? 1 : scale;
}

// Division rounding toward minus infinity, so that client points left of or above the picture
// map to the logical unit they lie in.
int FloorDivide(int a, int b)
{
    // C++ division truncates toward zero: -1 / 4 gives 0 and is corrected to -1, while -8 / 4 is
    // exact and stays -2.
    int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

int CScaledScrollView::ScaleLength(int logical, int scale) const
{
    scale = NormalScale(scale);
    // 10 units are 30 pixels at scale 3 and 2 pixels at scale -4.
    return scale >= 1 ? logical * scale : logical / -scale;
}

int CScaledScrollView::UnscaleLength(int pixels, int scale) const
{
    scale = NormalScale(scale);
    return scale >= 1 ? FloorDivide(pixels, scale) : pixels * -scale;
}

void CScaledScrollView::SetLogicalSize(int cx, int cy, BOOL bRedraw)
{
    m_sizeLogical = CSize(std::max(cx, 0), std::max(cy, 0));
    UpdateScrollBars();
    if (bRedraw && m_hWnd)
        Invalidate(TRUE);
}

void CScaledScrollView::SetScrollSteps(CSize sizeLine, CSize sizePage)
{
    m_sizeLine = sizeLine;
    m_sizePage = sizePage;
}

void CScaledScrollView::SetScale(int nScaleX, int nScaleY, BOOL bRedraw)
{
    // The position is in pixels and is not converted to the new scale; UpdateScrollBars only
    // clamps it to the new range.
    m_nScaleX = NormalScale(nScaleX);
    m_nScaleY = NormalScale(nScaleY);
    UpdateScrollBars();
    if (bRedraw && m_hWnd)
        Invalidate(TRUE);
}

BOOL CScaledScrollView::HasScrollBar(int nBar) const
{
    if (!m_hWnd)
        return FALSE;
    return (GetStyle() & (nBar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

void CScaledScrollView::UpdateScrollBars()
{
    if (!m_hWnd)
        return;
    int width = ScaleLength(m_sizeLogical.cx, m_nScaleX);
    int height = ScaleLength(m_sizeLogical.cy, m_nScaleY);
    // Whether a bar is needed depends on the client size without the bars, and a bar that
    // shows takes room from the other axis.
    CRect client;
    GetClientRect(&client);
    // Adding back the bars that show gives the same starting size whether or not they are visible,
    // so the decision does not flip between calls.
    int clientWidth = client.Width() + (HasScrollBar(SB_VERT) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int clientHeight =
        client.Height() + (HasScrollBar(SB_HORZ) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    bool horizontal = width > clientWidth;
    bool vertical = height > clientHeight;
    // One bar can force the other. With 17-pixel bars, a client of 200 by 100 and a picture of 190
    // by 120, the height needs a vertical bar; that leaves 183 pixels of width, so a horizontal
    // bar is needed too.
    if (horizontal && !vertical)
        vertical = height > clientHeight - GetSystemMetrics(SM_CYHSCROLL);
    if (vertical && !horizontal)
        horizontal = width > clientWidth - GetSystemMetrics(SM_CXVSCROLL);
    int pageX = clientWidth - (vertical ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int pageY = clientHeight - (horizontal ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    // Showing or hiding a bar resizes the client area and can re-enter this method through OnSize,
    // so it is done only on a change.
    if (HasScrollBar(SB_HORZ) != (BOOL)horizontal)
        ShowScrollBar(SB_HORZ, horizontal);
    if (HasScrollBar(SB_VERT) != (BOOL)vertical)
        ShowScrollBar(SB_VERT, vertical);
    CPoint position(horizontal ? std::clamp<int>(m_ptPosition.x, 0, std::max(0, width - pageX)) : 0,
                    vertical ? std::clamp<int>(m_ptPosition.y, 0, std::max(0, height - pageY)) : 0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (horizontal) {
        // The range is inclusive. With the page size set, the furthest position is nMax - nPage +
        // 1, which is width - pageX, the same limit as in the clamp above.
        info.nMax = width - 1;
        info.nPage = (UINT)std::max(pageX, 0);
        info.nPos = position.x;
        SetScrollInfo(SB_HORZ, &info, TRUE);
    }
    if (vertical) {
        info.nMax = height - 1;
        info.nPage = (UINT)std::max(pageY, 0);
        info.nPos = position.y;
        SetScrollInfo(SB_VERT, &info, TRUE);
    }
    // Nothing was shifted on screen here, so a corrected position needs a full repaint.
    if (position != m_ptPosition) {
        m_ptPosition = position;
        Invalidate(TRUE);
    }
}

void CScaledScrollView::ScrollToPosition(CPoint ptPixels)
{
    CPoint now = m_ptPosition;
    OnScrollBy(CSize(ptPixels.x - now.x, ptPixels.y - now.y), TRUE);
}

int CScaledScrollView::TrackPosition(int nBar) const
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    const_cast<CScaledScrollView*>(this)->GetScrollInfo(nBar, &info, SIF_TRACKPOS);
    return info.nTrackPos;
}

BOOL CScaledScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    auto step = [&](UINT code, int bar, int line, int page, int current) {
        CRect client;
        GetClientRect(&client);
        int pageStep = std::max(1, page);
        switch (code) {
        case SB_LINEUP:
            return current - std::max(1, line);
        // At least one pixel, since a line of 3 units at scale -4 shrinks to 0 and would not move.
        case SB_LINEDOWN:
            return current + std::max(1, line);
        case SB_PAGEUP:
            return current - pageStep;
        case SB_PAGEDOWN:
            return current + pageStep;
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            // Simply beyond any usual limit, with room left for the arithmetic; OnScrollBy clamps
            // it to the end.
            return INT_MAX / 2;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The bar's own 32-bit tracking position, not the 16-bit one of the message.
            return TrackPosition(bar);
        default:
            return current;
        }
    };
    (void)nPos;
    // The low byte holds the horizontal code and the high byte the vertical one; 0xFF means that
    // axis is not scrolled.
    UINT horizontal = nScrollCode & 0xFF;
    UINT vertical = (nScrollCode >> 8) & 0xFF;
    CPoint target = m_ptPosition;
    if (horizontal != 0xFF)
        target.x = step(horizontal, SB_HORZ, ScaleLength(m_sizeLine.cx, m_nScaleX),
                        ScaleLength(m_sizePage.cx, m_nScaleX), target.x);
    if (vertical != 0xFF)
        target.y = step(vertical, SB_VERT, ScaleLength(m_sizeLine.cy, m_nScaleY),
                        ScaleLength(m_sizePage.cy, m_nScaleY), target.y);
    return OnScrollBy(CSize(target.x - m_ptPosition.x, target.y - m_ptPosition.y), bDoScroll);
}

// Returns whether the position changes, or would change when bDoScroll is FALSE. An axis without a
// scroll bar has a limit of 0 and so can't be scrolled.
BOOL CScaledScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    int limitX = 0, limitY = 0;
    if (HasScrollBar(SB_HORZ)) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        GetScrollInfo(SB_HORZ, &info, SIF_ALL);
        // A picture 120 pixels high has nMax 119; with a page of 83 the limit is 37.
        limitX = std::max(0, info.nMax - (int)info.nPage + 1);
    }
    if (HasScrollBar(SB_VERT)) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        GetScrollInfo(SB_VERT, &info, SIF_ALL);
        limitY = std::max(0, info.nMax - (int)info.nPage + 1);
    }
    CPoint target(std::clamp<int>(m_ptPosition.x + sizeScroll.cx, 0, limitX),
                  std::clamp<int>(m_ptPosition.y + sizeScroll.cy, 0, limitY));
    CSize delta(target.x - m_ptPosition.x, target.y - m_ptPosition.y);
    if (delta.cx == 0 && delta.cy == 0)
        return FALSE;
    if (!bDoScroll)
        return TRUE;
    m_ptPosition = target;
    // The bars are drawn again at once; asking the window room to redraw them would mark the
    // whole client for painting as well.
    if (delta.cx)
        SetScrollPos(SB_HORZ, target.x, FALSE);
    if (delta.cy)
        SetScrollPos(SB_VERT, target.y, FALSE);
    SendMessage(WM_NCPAINT, 1);
    // Only the band the move uncovers is painted again.
    ::ScrollWindowEx(m_hWnd, -delta.cx, -delta.cy, nullptr, nullptr, nullptr, nullptr,
                     SW_INVALIDATE | SW_ERASE);
    return TRUE;
}

void CScaledScrollView::LogicalToClient(LPPOINT lpPoint) const
{
    lpPoint->x = ScaleLength(lpPoint->x, m_nScaleX) - m_ptPosition.x;
    lpPoint->y = ScaleLength(lpPoint->y, m_nScaleY) - m_ptPosition.y;
}

void CScaledScrollView::LogicalToClient(LPRECT lpRect) const
{
    // Treats each corner as a POINT, relying on RECT storing left, top, right and bottom in that
    // order.
    LogicalToClient(reinterpret_cast<LPPOINT>(&lpRect->left));
    LogicalToClient(reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CScaledScrollView::ClientToLogical(LPPOINT lpPoint) const
{
    // The scroll offset is added before dividing, the reverse of LogicalToClient. At position 10
    // and scale 4, client x -12 becomes -2 and then unit -1.
    lpPoint->x = UnscaleLength(lpPoint->x + m_ptPosition.x, m_nScaleX);
    lpPoint->y = UnscaleLength(lpPoint->y + m_ptPosition.y, m_nScaleY);
}

void CScaledScrollView::ClientToLogical(LPRECT lpRect) const
{
    ClientToLogical(reinterpret_cast<LPPOINT>(&lpRect->left));
    ClientToLogical(reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CScaledScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    // Drawing in logical units lands where LogicalToClient says.
    pDC->SetMapMode(MM_ANISOTROPIC);
    // The scale as a fraction of viewport to window extent: 3 becomes 3/1 and -4 becomes 1/4. The
    // extents count only in a mapping mode such as the one just set.
    int numX = m_nScaleX >= 1 ? m_nScaleX : 1, denX = m_nScaleX >= 1 ? 1 : -m_nScaleX;
    int numY = m_nScaleY >= 1 ? m_nScaleY : 1, denY = m_nScaleY >= 1 ? 1 : -m_nScaleY;
    ::SetWindowExtEx(pDC->m_hDC, denX, denY, nullptr);
    ::SetViewportExtEx(pDC->m_hDC, numX, numY, nullptr);
    pDC->SetViewportOrg(-m_ptPosition.x, -m_ptPosition.y);
    CView::OnPrepareDC(pDC, pInfo);
}

void CScaledScrollView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    UpdateScrollBars();
}

void CScaledScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (pScrollBar && pScrollBar->m_hWnd)
        return; // a scroll-bar control of the view scrolls something else
    // The 0xFF in the high byte leaves the vertical axis alone; OnVScroll swaps the two bytes.
    OnScroll(MAKEWORD(nSBCode, 0xFF), nPos);
}

void CScaledScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (pScrollBar && pScrollBar->m_hWnd)
        return;
    OnScroll(MAKEWORD(0xFF, nSBCode), nPos);
}
