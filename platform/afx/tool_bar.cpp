// The toolbar of a frame over the window room's toolbar control, and the control's wrapper.
#include <afxwin.h>

#include <vector>

// Wraps the common toolbar control by sending it messages, and builds a frame's control bar on top
// of it. The bar loads a toolbar resource into sizes, buttons and a bitmap, in that order, and
// asks the docking frame for a new layout when sizes or buttons change. Button state stays in the
// control: the bar reads and writes it as one packed style value, which command updating uses to
// enable and check buttons. Hit testing by button rectangle serves both tooltips and the flyby
// prompts.
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

// ---- The control's wrapper --------------------------------------------------------------------

BOOL CToolBarCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEA, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID))
        return FALSE;
    // The control must know the size of TBBUTTON before any button is added.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    return TRUE;
}

int CToolBarCtrl::AddBitmap(int nNumButtons, CBitmap* pBitmap)
{
    // With a null instance the second member is a bitmap handle, not a resource id.
    TBADDBITMAP add{nullptr, (UINT_PTR)(pBitmap ? pBitmap->m_hObject : nullptr)};
    return (int)SendMessage(TB_ADDBITMAP, (WPARAM)nNumButtons, (LPARAM)&add);
}

BOOL CToolBarCtrl::AddButtons(int nNumButtons, LPTBBUTTON lpButtons)
{
    return (BOOL)SendMessage(TB_ADDBUTTONSA, (WPARAM)nNumButtons, (LPARAM)lpButtons);
}

BOOL CToolBarCtrl::InsertButton(int nIndex, LPTBBUTTON lpButton)
{
    return (BOOL)SendMessage(TB_INSERTBUTTONA, (WPARAM)nIndex, (LPARAM)lpButton);
}

BOOL CToolBarCtrl::DeleteButton(int nIndex)
{
    return (BOOL)SendMessage(TB_DELETEBUTTON, (WPARAM)nIndex);
}

BOOL CToolBarCtrl::GetButton(int nIndex, LPTBBUTTON lpButton) const
{
    return (BOOL)SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)lpButton);
}

int CToolBarCtrl::GetButtonCount() const
{
    return (int)SendMessage(TB_BUTTONCOUNT);
}

UINT CToolBarCtrl::CommandToIndex(UINT nID) const
{
    // An unknown id gives -1 from the control, which arrives here as the largest UINT.
    return (UINT)SendMessage(TB_COMMANDTOINDEX, (WPARAM)nID);
}

BOOL CToolBarCtrl::GetItemRect(int nIndex, LPRECT lpRect) const
{
    return (BOOL)SendMessage(TB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect);
}

BOOL CToolBarCtrl::EnableButton(int nID, BOOL bEnable)
{
    return (BOOL)SendMessage(TB_ENABLEBUTTON, (WPARAM)nID, MAKELPARAM(bEnable, 0));
}

BOOL CToolBarCtrl::CheckButton(int nID, BOOL bCheck)
{
    return (BOOL)SendMessage(TB_CHECKBUTTON, (WPARAM)nID, MAKELPARAM(bCheck, 0));
}

BOOL CToolBarCtrl::IsButtonEnabled(int nID) const
{
    return (BOOL)SendMessage(TB_ISBUTTONENABLED, (WPARAM)nID);
}

BOOL CToolBarCtrl::IsButtonChecked(int nID) const
{
    return (BOOL)SendMessage(TB_ISBUTTONCHECKED, (WPARAM)nID);
}

BOOL CToolBarCtrl::SetState(int nID, UINT nState)
{
    return (BOOL)SendMessage(TB_SETSTATE, (WPARAM)nID, MAKELPARAM(nState, 0));
}

int CToolBarCtrl::GetState(int nID) const
{
    return (int)SendMessage(TB_GETSTATE, (WPARAM)nID);
}

BOOL CToolBarCtrl::SetBitmapSize(CSize size)
{
    return (BOOL)SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy));
}

BOOL CToolBarCtrl::SetButtonSize(CSize size)
{
    return (BOOL)SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy));
}

// ---- The toolbar ------------------------------------------------------------------------------

namespace {

constexpr int kBarMargin = 2; // above and below the buttons

// The toolbar's state request: enabling and checking set the button's state bits.
class CToolCmdUI : public CCmdUI
{
  public:
    CToolBar* m_pBar = nullptr;
    void Enable(BOOL bOn) override
    {
        m_bEnableChanged = TRUE;
        UINT style = m_pBar->GetButtonStyle((int)m_nIndex);
        UINT wanted = bOn ? (style & ~TBBS_DISABLED) : (style | TBBS_DISABLED);
        // A disabled button is never shown pressed.
        if (!bOn)
            wanted &= ~TBBS_PRESSED;
        // Writing only on a change spares the control needless redrawing when updates repeat.
        if (wanted != style)
            m_pBar->SetButtonStyle((int)m_nIndex, wanted);
    }
    void SetCheck(int nCheck) override
    {
        UINT style = m_pBar->GetButtonStyle((int)m_nIndex) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (nCheck == 1)
            style |= TBBS_CHECKED;
        else if (nCheck == 2)
            style |= TBBS_INDETERMINATE;
        // The comparison leaves out TBBS_CHECKBOX, so clearing a plain button that is already
        // unchecked changes nothing. The first real check adds the checkbox style, which makes
        // SetButtonStyle replace the button; after that only its state changes.
        if (style != m_pBar->GetButtonStyle((int)m_nIndex))
            m_pBar->SetButtonStyle((int)m_nIndex, style | TBBS_CHECKBOX);
    }
    void SetText(LPCSTR) override {}
};

} // namespace

CToolBar::~CToolBar()
{
    if (m_hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // Only these bits are kept for the bar; a style without any alignment docks at the top.
    m_dwStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_TOOLTIPS | CBRS_FLYBY);
    if (!(m_dwStyle & CBRS_ALIGN_ANY))
        m_dwStyle |= CBRS_ALIGN_TOP;
    // The CCS_ styles stop the control from sizing and placing itself, which is left to the
    // frame's layout.
    DWORD style = WS_CHILD | (dwStyle & WS_VISIBLE) | TBSTYLE_FLAT | CCS_NOPARENTALIGN |
                  CCS_NORESIZE | CCS_NODIVIDER;
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEA, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    if (m_dwStyle & CBRS_TOOLTIPS)
        EnableToolTips(TRUE);
    JoinFrame(pParentWnd);
    return TRUE;
}

CToolBarCtrl& CToolBar::GetToolBarCtrl() const
{
    return *static_cast<CToolBarCtrl*>(const_cast<CWnd*>(static_cast<const CWnd*>(this)));
}

// Must come before LoadBitmap, which divides the bitmap's width by m_sizeImage.cx. The frame lays
// out again because CalcFixedLayout depends on the button size.
void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
    if (GetDockingFrame())
        GetDockingFrame()->RecalcLayout();
}

BOOL CToolBar::LoadBitmap(UINT nIDResource)
{
    HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
    if (!bitmap)
        return FALSE;
    BITMAP info{};
    ::GetObjectA(bitmap, sizeof info, &info);
    // The strip holds images side by side: 64 pixels at an image width of 16 make 4 images. An
    // image width not yet set gives 0 and the load fails.
    int images = m_sizeImage.cx > 0 ? info.bmWidth / m_sizeImage.cx : 0;
    if (images <= 0) {
        ::DeleteObject(bitmap);
        return FALSE;
    }
    TBADDBITMAP add{nullptr, (UINT_PTR)bitmap};
    if (SendMessage(TB_ADDBITMAP, (WPARAM)images, (LPARAM)&add) < 0) {
        ::DeleteObject(bitmap);
        return FALSE;
    }
    if (m_hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
    // The bar owns the bitmap from here on, and the destructor deletes it.
    m_hbmImageWell = bitmap;
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCEA(nIDResource), RT_TOOLBAR);
    if (!found)
        return FALSE;
    HGLOBAL loaded = ::LoadResource(instance, found);
    const BYTE* data = loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
    DWORD size = ::SizeofResource(instance, found);
    // Builds a little-endian word byte by byte, so alignment does not matter. It checks nothing
    // itself: the caller must make sure that offset + 1 lies inside the resource.
    auto word = [&](DWORD offset) { return (WORD)(data[offset] | (data[offset + 1] << 8)); };
    // Every field is checked against the resource's size before it is read.
    if (!data || size < 8 || word(0) != 1)
        return FALSE;
    // After the version word come image width, image height and the number of items, then one word
    // per item id. Three items therefore need at least 8 + 2 * 3 = 14 bytes.
    WORD width = word(2), height = word(4), count = word(6);
    if (width == 0 || height == 0 || size < 8u + 2u * count)
        return FALSE;
    std::vector<UINT> ids(count);
    for (WORD i = 0; i < count; ++i)
        ids[i] = word(8u + 2u * i);
    // The button is 7 pixels larger than its image each way, so a 16 by 15 image gets a 23 by 22
    // button.
    SetSizes(SIZE{width + 7, height + 7}, SIZE{width, height});
    if (!SetButtons(ids.data(), (int)ids.size()))
        return FALSE;
    // The bitmap shares the toolbar's resource id. If it fails to load, the result is FALSE
    // although sizes and buttons are already in place.
    return LoadBitmap(nIDResource);
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    // The old buttons go first, even when the arguments are then rejected, so a null array with a
    // positive count leaves the bar empty.
    while (SendMessage(TB_BUTTONCOUNT) > 0)
        SendMessage(TB_DELETEBUTTON, 0);
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    std::vector<TBBUTTON> buttons((size_t)nIDCount);
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON& b = buttons[(size_t)i];
        b.idCommand = (int)lpIDArray[i];
        b.fsState = TBSTATE_ENABLED;
        if (lpIDArray[i] == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
            // For a separator this field is its width in pixels, not an image index.
            b.iBitmap = 6;
        } else {
            b.fsStyle = TBSTYLE_BUTTON;
            // Separators use up no image: a button, a separator and a button get images 0 and 1.
            b.iBitmap = image++;
        }
    }
    BOOL added = nIDCount == 0 ||
                 (BOOL)SendMessage(TB_ADDBUTTONSA, (WPARAM)nIDCount, (LPARAM)buttons.data());
    if (GetDockingFrame())
        GetDockingFrame()->RecalcLayout();
    return added;
}

int CToolBar::GetCount() const
{
    return (int)SendMessage(TB_BUTTONCOUNT);
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    return (int)SendMessage(TB_COMMANDTOINDEX, (WPARAM)nIDFind);
}

UINT CToolBar::GetItemID(int nIndex) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b))
        return 0;
    return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : (UINT)b.idCommand;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!lpRect)
        return;
    // An index the control rejects gives an empty rectangle, which contains no point and so can't
    // be hit in OnToolHitTest.
    if (!SendMessage(TB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect))
        *lpRect = RECT{0, 0, 0, 0};
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b))
        return 0;
    // Packs the style byte in the low word and the state in the high word with the enabled bit
    // inverted. An enabled, unpressed button thus has a high word of 0, and a set bit there means
    // disabled.
    return MAKELONG(b.fsStyle, (BYTE)(b.fsState ^ TBSTATE_ENABLED));
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b))
        return;
    BYTE style = (BYTE)LOWORD(nStyle);
    // Undoes the inversion made by GetButtonStyle, so a high word of 0 turns into TBSTATE_ENABLED.
    BYTE state = (BYTE)(HIWORD(nStyle) ^ TBSTATE_ENABLED);
    if (style != b.fsStyle) {
        // The control keeps styles per button; a new style takes a new button in its place.
        b.fsStyle = style;
        b.fsState = state;
        // b was read from the control, so the new button keeps the command id and image of the old
        // one. Deleting first keeps nIndex valid as the place to insert.
        SendMessage(TB_DELETEBUTTON, (WPARAM)nIndex);
        SendMessage(TB_INSERTBUTTONA, (WPARAM)nIndex, (LPARAM)&b);
        return;
    }
    // TB_SETSTATE takes the command id, unlike the messages above, which take an index.
    if (state != b.fsState)
        SendMessage(TB_SETSTATE, (WPARAM)b.idCommand, MAKELPARAM(state, 0));
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CSize size = CControlBar::CalcFixedLayout(bStretch, bHorz);
    // Only the dimension across the bar is replaced, the other stays as the base computed it.
    // Buttons 22 pixels high give a bar of 22 + 2 * 2 = 26.
    if (bHorz)
        size.cy = m_sizeButton.cy + 2 * kBarMargin;
    else
        size.cx = m_sizeButton.cx + 2 * kBarMargin;
    return size;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    CToolCmdUI state;
    state.m_pBar = this;
    state.m_nIndexMax = (UINT)GetCount();
    // The loop counter is the state object's own m_nIndex, because Enable and SetCheck use it to
    // address the button.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        UINT id = GetItemID((int)state.m_nIndex);
        if (id == ID_SEPARATOR)
            continue;
        state.m_nID = id;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// Takes client coordinates and returns the command id of the button under the point, or -1 over
// separators and gaps. The tool is described by the button's rectangle, and its text is requested
// later through the callback value.
INT_PTR CToolBar::OnToolHitTest(CPoint point, TOOLINFOA* pTI) const
{
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        UINT id = GetItemID(i);
        if (id == ID_SEPARATOR || !r.PtInRect(point))
            continue;
        if (pTI) {
            pTI->hwnd = m_hWnd;
            pTI->uId = id;
            pTI->rect = r;
            pTI->lpszText = LPSTR_TEXTCALLBACK;
        }
        return (INT_PTR)id;
    }
    return -1;
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // With the flyby style the frame's message line shows the prompt of the button under the
    // mouse, and the idle message once it leaves the buttons.
    if (message == WM_MOUSEMOVE && (m_dwStyle & CBRS_FLYBY)) {
        INT_PTR hit = OnToolHitTest(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), nullptr);
        // 0 stands for no button. m_nFlyBy holds the last value, so moving within one button sends
        // nothing, and leaving it for a gap sends the idle message once.
        UINT id = hit < 0 ? 0 : (UINT)hit;
        if (id != m_nFlyBy) {
            m_nFlyBy = id;
            if (CFrameWnd* frame = GetDockingFrame())
                frame->SetMessageText(id ? id : (UINT)AFX_IDS_IDLEMESSAGE);
        }
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}
