// Dialog bars: a bar made from a dialog template, its controls updated from the frame.
#include <afxwin.h>

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace {

// The bar's dialog procedure: the dialog manager's defaults, nothing of its own.
INT_PTR CALLBACK DialogBarProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

} // namespace

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    if (!pParentWnd || !pParentWnd->m_hWnd)
        return FALSE;
    m_dwStyle = nStyle & CBRS_ALIGN_ANY;
    if (!m_dwStyle)
        m_dwStyle = CBRS_ALIGN_TOP;
    HWND window = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDTemplate),
                                       pParentWnd->m_hWnd, DialogBarProc, 0);
    if (!window)
        return FALSE;
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return FALSE;
    }
    SetDlgCtrlID((int)nID);
    CRect rect;
    GetWindowRect(&rect);
    m_sizeDefault = CSize(rect.Width(), rect.Height());
    ModifyStyle(WS_POPUP | WS_CAPTION, WS_CHILD | WS_CLIPSIBLINGS);
    if (nStyle & WS_VISIBLE)
        ShowWindow(SW_SHOWNOACTIVATE);
    JoinFrame(pParentWnd);
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CSize size = CControlBar::CalcFixedLayout(bStretch, bHorz);
    if (bHorz)
        size.cy = m_sizeDefault.cy;
    else
        size.cx = m_sizeDefault.cx;
    return size;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}
