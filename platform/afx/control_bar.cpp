// Control bars: the base that frames lay out and update at idle time, and the status bar.
#include <afxwin.h>

#include <algorithm>

// Ties bars to the frame that lays them out, and keeps a status bar's panes in step with the
// native control. JoinFrame registers a new bar and stores m_pFrame, through which unhandled
// commands and notifications go; OnDestroy or the destructor takes it off again. In CStatusBar,
// m_panes is the master copy: setters change it first, UpdateParts sends the widths and ShowPane
// the text. At idle time OnUpdateCmdUI walks the panes with a CStatusCmdUI, whose calls come back
// through those same setters.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CStatusBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::~CControlBar()
{
    // Covers a bar deleted without WM_DESTROY; after OnDestroy the pointer is null and the frame
    // is not told twice.
    if (m_pFrame)
        m_pFrame->RemoveControlBar(this);
}

// Climbs from the given window to the nearest frame, so a bar may be created inside another child
// window. Without a frame above, the bar works but nobody lays it out.
void CControlBar::JoinFrame(CWnd* pParentWnd)
{
    CWnd* window = pParentWnd;
    while (window && !window->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        window = window->GetParent();
    m_pFrame = static_cast<CFrameWnd*>(window);
    if (m_pFrame) {
        m_pFrame->AddControlBar(this);
        m_pFrame->RecalcLayout();
    }
}

CFrameWnd* CControlBar::GetDockingFrame() const
{
    return m_pFrame;
}

BOOL CControlBar::IsVisible() const
{
    return m_hWnd && (GetStyle() & WS_VISIBLE) != 0;
}

CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CRect r;
    GetWindowRect(&r);
    CSize size(r.Width(), r.Height());
    // Stretching replaces just the side that runs along the frame; the other keeps the bar's
    // present size.
    if (bStretch && m_pFrame && m_pFrame->m_hWnd) {
        CRect client;
        m_pFrame->GetClientRect(&client);
        if (bHorz)
            size.cx = client.Width();
        else
            size.cy = client.Height();
    }
    return size;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The bar's own handlers come first, so the frame cannot take a message that the bar has dealt
    // with.
    if (OnWndMsg(message, wParam, lParam, &result))
        return result;
    // What the bar's own map leaves, its frame hears: commands of its controls, and
    // notifications such as a tooltip asking for its text.
    if ((message == WM_COMMAND || message == WM_NOTIFY) && m_pFrame && m_pFrame->m_hWnd) {
        if (message == WM_NOTIFY) {
            LRESULT answer = 0;
            // The answer counts only if the frame handled the notification; otherwise the message
            // goes on to the default procedure.
            if (m_pFrame->OnNotify(wParam, lParam, &answer))
                return answer;
        } else if (m_pFrame->OnCommand(wParam, lParam)) {
            return 0;
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    // A hidden bar is skipped, which spares a round of update handlers for states nobody sees.
    if (!IsVisible())
        return 0;
    CFrameWnd* target = m_pFrame;
    if (target)
        OnUpdateCmdUI(target, (BOOL)wParam);
    return 0;
}

void CControlBar::OnDestroy()
{
    if (m_pFrame)
        m_pFrame->RemoveControlBar(this);
    // Cleared so that neither the destructor nor a late message reaches a frame that has dropped
    // this bar.
    m_pFrame = nullptr;
    CWnd::OnDestroy();
}

void CControlBar::PostNcDestroy()
{
    // This must stay the final use of the object, since the members are gone afterwards.
    if (m_bAutoDelete)
        delete this;
}

// ---- The status bar control's wrapper ---------------------------------------------------------

BOOL CStatusBarCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::CreateEx(0, STATUSCLASSNAMEA, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CStatusBarCtrl::SetParts(int nParts, int* pWidths)
{
    return (BOOL)SendMessage(SB_SETPARTS, (WPARAM)nParts, (LPARAM)pWidths);
}

int CStatusBarCtrl::GetParts(int nParts, int* pParts) const
{
    return (int)SendMessage(SB_GETPARTS, (WPARAM)nParts, (LPARAM)pParts);
}

BOOL CStatusBarCtrl::SetText(LPCSTR lpszText, int nPane, int nType)
{
    // The pane index sits in the low byte and the drawing type in the bits above it, so the two
    // can be or-ed together.
    return (BOOL)SendMessage(SB_SETTEXTA, (WPARAM)(nPane | nType), (LPARAM)lpszText);
}

CString CStatusBarCtrl::GetText(int nPane, int* pType) const
{
    // The low word holds the length without the NUL, hence the extra byte below, and the high word
    // holds the drawing type.
    LRESULT info = SendMessage(SB_GETTEXTLENGTHA, (WPARAM)nPane);
    CString text;
    LPSTR buffer = text.GetBuffer(LOWORD(info) + 1);
    SendMessage(SB_GETTEXTA, (WPARAM)nPane, (LPARAM)buffer);
    text.ReleaseBuffer();
    if (pType)
        *pType = HIWORD(info);
    return text;
}

BOOL CStatusBarCtrl::GetRect(int nPane, LPRECT lpRect) const
{
    return (BOOL)SendMessage(SB_GETRECT, (WPARAM)nPane, (LPARAM)lpRect);
}

void CStatusBarCtrl::SetSimple(BOOL bSimple)
{
    SendMessage(SB_SIMPLE, (WPARAM)bSimple);
}

BOOL CStatusBarCtrl::IsSimple() const
{
    return (BOOL)SendMessage(SB_ISSIMPLE);
}

void CStatusBarCtrl::SetMinHeight(int nMin)
{
    SendMessage(SB_SETMINHEIGHT, (WPARAM)nMin);
}

// ---- The status bar ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
END_MESSAGE_MAP()

namespace {

constexpr int kPaneEdges = 6; // a pane's edges and text margins together

// The status bar's state request: enabling shows or hides the text, checking pops it out.
class CStatusCmdUI : public CCmdUI
{
  public:
    CStatusBar* m_pBar = nullptr;
    void Enable(BOOL bOn) override
    {
        // Records that a handler has decided the state, so that the default treatment of unhandled
        // commands leaves the pane alone.
        m_bEnableChanged = TRUE;
        UINT style = m_pBar->GetPaneStyle((int)m_nIndex);
        UINT wanted = bOn ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
        // Idle passes ask for the same state again and again; comparing first avoids a repaint
        // each time.
        if (wanted != style)
            m_pBar->SetPaneStyle((int)m_nIndex, wanted);
    }
    void SetCheck(int nCheck) override
    {
        UINT style = m_pBar->GetPaneStyle((int)m_nIndex);
        UINT wanted = nCheck ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
        if (wanted != style)
            m_pBar->SetPaneStyle((int)m_nIndex, wanted);
    }
    void SetText(LPCSTR lpszText) override { m_pBar->SetPaneText((int)m_nIndex, lpszText); }
};

} // namespace

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    m_dwStyle = dwStyle & CBRS_ALIGN_ANY;
    // A bar given no side goes to the bottom.
    if (!m_dwStyle)
        m_dwStyle = CBRS_ALIGN_BOTTOM;
    // The low word carries CBRS_ bits, which the native control would read as styles of its own,
    // so only the high word's window styles pass. The CCS_ styles stop the control from placing or
    // sizing itself, as the frame does that.
    DWORD style = (dwStyle & ~CBRS_ALIGN_ANY & 0xFFFF0000) | WS_CHILD | CCS_NOPARENTALIGN |
                  CCS_NORESIZE | CCS_NODIVIDER;
    style &= ~(CBRS_BORDER_LEFT | CBRS_BORDER_TOP | CBRS_BORDER_RIGHT | CBRS_BORDER_BOTTOM |
               CBRS_TOOLTIPS | CBRS_FLYBY);
    if (!CWnd::CreateEx(0, STATUSCLASSNAMEA, nullptr, style | (dwStyle & WS_VISIBLE),
                        CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    // Until this line m_panes is empty, which is why UpdateParts has to cope with a WM_SIZE that
    // arrives during creation.
    m_panes.assign(1, Pane{});
    m_panes[0].nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
    // Comes last because the frame lays out the bar at once, and the panes must exist by then.
    JoinFrame(pParentWnd);
    return TRUE;
}

CStatusBarCtrl& CStatusBar::GetStatusBarCtrl() const
{
    return *static_cast<CStatusBarCtrl*>(const_cast<CWnd*>(static_cast<const CWnd*>(this)));
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 1 || !lpIDArray)
        return FALSE;
    // Replaces the earlier panes outright; their texts, styles and widths are lost.
    m_panes.assign((size_t)nIDCount, Pane{});
    BOOL allFound = TRUE;
    // The texts are measured in the font the control draws with, or the pane widths would not fit.
    CClientDC dc(this);
    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    HGDIOBJ old = font ? ::SelectObject(dc.m_hDC, font)
                       : ::SelectObject(dc.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
    bool stretchGiven = false;
    for (int i = 0; i < nIDCount; ++i) {
        Pane& pane = m_panes[(size_t)i];
        pane.nID = lpIDArray[i];
        if (pane.nID == ID_SEPARATOR) {
            // The first plain pane takes what the others leave.
            if (!stretchGiven) {
                pane.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
                stretchGiven = true;
            }
            continue;
        }
        CString text = AfxLoadFrameworkString(pane.nID);
        // A missing string does not stop the loop: the pane stays, without text, and only the
        // return value tells of it.
        if (text.IsEmpty()) {
            allFound = FALSE;
            continue;
        }
        SIZE size{};
        ::GetTextExtentPoint32A(dc.m_hDC, text, text.GetLength(), &size);
        pane.cxText = size.cx;
        pane.strText = text;
    }
    ::SelectObject(dc.m_hDC, old);
    // The control must know its new parts before it can take a text for them.
    UpdateParts();
    for (int i = 0; i < nIDCount; ++i)
        ShowPane(i);
    return allFound;
}

void CStatusBar::UpdateParts()
{
    if (!m_hWnd || m_panes.empty())
        return;
    CRect client;
    GetClientRect(&client);
    int fixed = 0;
    int stretch = -1;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // Just the first stretching pane grows; a further one counts with its fixed width.
        if ((m_panes[i].nStyle & SBPS_STRETCH) && stretch < 0)
            stretch = (int)i;
        else
            fixed += m_panes[i].cxText + kPaneEdges;
    }
    std::vector<int> edges(m_panes.size());
    int right = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // The stretching pane gets the rest, after 2 pixels for each gap. In a client width of 300
        // with a stretching pane and texts of 40 and 30, fixed is 46 + 36 = 82, the width is 300 -
        // 82 - 4 = 214, and the edges come out at 214, 262 and 300. In a narrow window it shrinks
        // to 0, not below.
        int width = (int)i == stretch
                        ? std::max(0, client.Width() - fixed - (int)(m_panes.size() - 1) * 2)
                        : m_panes[i].cxText + kPaneEdges;
        right += width + (i ? 2 : 0);
        edges[i] = right;
    }
    // With no stretching pane the last one runs to the window's right edge, which is what -1 asks
    // for.
    if (stretch < 0 && !edges.empty())
        edges.back() = -1;
    SendMessage(SB_SETPARTS, (WPARAM)edges.size(), (LPARAM)edges.data());
}

// Sends one pane's text and look to the control. The index is not checked here, so callers must do
// it. The stored text is untouched, and enabling a disabled pane brings it back.
void CStatusBar::ShowPane(int nIndex)
{
    const Pane& pane = m_panes[(size_t)nIndex];
    UINT type = pane.nStyle & (SBPS_NOBORDERS | SBPS_POPOUT);
    // A disabled pane shows no text.
    LPCSTR text = (pane.nStyle & SBPS_DISABLED) ? "" : static_cast<LPCSTR>(pane.strText);
    ::SendMessageA(m_hWnd, SB_SETTEXTA, (WPARAM)(nIndex | (int)type), (LPARAM)text);
}

// Where an id occurs more than once, as separators may, the leftmost pane is found.
int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind)
            return (int)i;
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[(size_t)nIndex].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    // The rectangle was emptied first, so a bad index leaves it empty and not undefined.
    if (nIndex >= 0 && nIndex < GetCount())
        SendMessage(SB_GETRECT, (WPARAM)nIndex, (LPARAM)lpRect);
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = 0;
        nStyle = 0;
        cxWidth = 0;
        return;
    }
    const Pane& pane = m_panes[(size_t)nIndex];
    nID = pane.nID;
    nStyle = pane.nStyle;
    // This is the text width alone; the drawn pane is kPaneEdges wider unless it stretches.
    cxWidth = pane.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    Pane& pane = m_panes[(size_t)nIndex];
    // The parts are sent again only if a width or the stretching bit changes; the exclusive or
    // leaves exactly the style bits that differ.
    bool layout = pane.cxText != cxWidth || ((pane.nStyle ^ nStyle) & SBPS_STRETCH);
    pane.nID = nID;
    pane.nStyle = nStyle;
    pane.cxText = std::max(0, cxWidth);
    if (layout)
        UpdateParts();
    ShowPane(nIndex);
}

UINT CStatusBar::GetPaneStyle(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[(size_t)nIndex].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle)
{
    if (nIndex < 0 || nIndex >= GetCount() || m_panes[(size_t)nIndex].nStyle == nStyle)
        return;
    // Other styles affect a pane's look but not its width, so they need no new layout.
    bool layout = (m_panes[(size_t)nIndex].nStyle ^ nStyle) & SBPS_STRETCH;
    m_panes[(size_t)nIndex].nStyle = nStyle;
    if (layout)
        UpdateParts();
    ShowPane(nIndex);
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[(size_t)nIndex].strText : CString();
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    Pane& pane = m_panes[(size_t)nIndex];
    CString text = lpszNewText ? lpszNewText : "";
    // An unchanged text is not set again, so that idle passes repaint nothing.
    if (pane.strText == text)
        return TRUE;
    // Stored even for a disabled pane, whose text then appears when it is enabled.
    pane.strText = text;
    ShowPane(nIndex);
    // Paints at once, for callers who go on with long work and would otherwise delay the paint
    // message.
    if (bUpdate)
        UpdateWindow();
    return TRUE;
}

CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    CClientDC dc(this);
    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    HGDIOBJ old =
        ::SelectObject(dc.m_hDC, font ? (HGDIOBJ)font : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc.m_hDC, &tm);
    ::SelectObject(dc.m_hDC, old);
    CSize size = CControlBar::CalcFixedLayout(bStretch, bHorz);
    // The height follows the font instead of the window's present size: a text height of 16 gives
    // 24.
    size.cy = tm.tmHeight + 2 * 2 + 4;
    return size;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    CStatusCmdUI state;
    state.m_pBar = this;
    state.m_nIndexMax = (UINT)GetCount();
    // The state's own index is the loop variable, because Enable, SetCheck and SetText use it to
    // find their pane.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].nID;
        // Panes are never disabled for want of a handler.
        state.DoUpdate(pTarget, FALSE);
    }
}

void CStatusBar::OnSize(UINT nType, int cx, int cy)
{
    // The control takes in its new size first; the edges are then worked out from the new client
    // width.
    Default();
    UpdateParts();
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam)
{
    // The window text is the first pane's.
    int index = CommandToIndex(ID_SEPARATOR);
    // Without a separator pane the text goes to pane 0. The FALSE leaves painting to the normal
    // paint message.
    SetPaneText(index >= 0 ? index : 0, reinterpret_cast<LPCSTR>(lParam), FALSE);
    return TRUE;
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam)
{
    int index = CommandToIndex(ID_SEPARATOR);
    CString text = GetPaneText(index >= 0 ? index : 0);
    auto* buffer = reinterpret_cast<char*>(lParam);
    // A size of 0 has to leave here, as the subtraction below would wrap round to a huge count.
    if (!buffer || wParam == 0)
        return 0;
    // Leaves room for the NUL: "Ready" into 4 bytes gives "Rea" and returns 3.
    size_t n = std::min<size_t>((size_t)text.GetLength(), (size_t)wParam - 1);
    std::copy_n(static_cast<LPCSTR>(text), n, buffer);
    buffer[n] = '\0';
    return (LRESULT)n;
}
