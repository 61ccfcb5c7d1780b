/*
 * A window that shows one of four cursors, loaded once in the constructor, over its client area
 * according to m_nChosen, and leaves the other hit areas to CWnd.
 */
#include <shell/cursor_holding_window.h>

BEGIN_MESSAGE_MAP(CCursorHoldingWnd, CWnd)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CCursorHoldingWnd::CCursorHoldingWnd(int32_t firstValue, int32_t secondValue)
    : m_nFirstValue(firstValue), m_nSecondValue(secondValue)
{
    HINSTANCE resources = AfxGetResourceHandle();
    m_cursors[kRefused] = ::LoadCursorA(nullptr, IDC_NO);
    m_cursors[kFirst] = ::LoadCursorA(resources, MAKEINTRESOURCEA(kHeldCursorFirst));
    m_cursors[kSecond] = ::LoadCursorA(resources, MAKEINTRESOURCEA(kHeldCursorSecond));
    m_cursors[kArrow] = ::LoadCursorA(nullptr, IDC_ARROW);
}

CCursorHoldingWnd::~CCursorHoldingWnd()
{
    // The program's cursors are resources and the others the system's: none is destroyed.
    if (m_hWnd)
        DestroyWindow();
}

HCURSOR CCursorHoldingWnd::GetHeldCursor(int kind) const
{
    // A kind outside kRefused to kArrow gives null, which OnSetCursor takes as the sign to use the
    // default handling.
    return kind >= kRefused && kind <= kArrow ? m_cursors[kind] : nullptr;
}

BOOL CCursorHoldingWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    HCURSOR cursor = nHitTest == HTCLIENT ? GetHeldCursor(m_nChosen) : nullptr;
    if (!cursor)
        return CWnd::OnSetCursor(pWnd, nHitTest, message);
    ::SetCursor(cursor);
    // TRUE stops further handling, so that the cursor set here stays.
    return TRUE;
}
