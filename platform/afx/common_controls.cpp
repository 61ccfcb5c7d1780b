// The common controls' wrappers: the members that do more than send one message.
#include <afxcmn.h>

#include <cstring>

// Wraps slider, progress bar, up-down, tab and tooltip windows in CWnd classes whose members
// translate calls into control messages and unpack the answers. The four child controls are
// created through CreateChild, while the tooltip makes a topmost popup instead. The wrappers here
// keep no copy of a control's state, so a getter asks the window and needs it to exist. The
// tooltip members share FillInToolInfo, which builds the key that identifies a tool; adding,
// changing and deleting a tool must use the same window and id.
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

BOOL CreateChild(CWnd& control, LPCSTR className, DWORD style, const RECT& rect, CWnd* parent,
                 UINT id)
{
    return control.CreateEx(0, className, nullptr, style | WS_CHILD, rect, parent, id);
}

} // namespace

// ---- Slider -----------------------------------------------------------------------------------

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateChild(*this, TRACKBAR_CLASSA, dwStyle, rect, pParentWnd, nID);
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const
{
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    // Two messages rather than TBM_SETRANGE, whose words would cut limits beyond 16 bits.
    SendMessage(TBM_SETRANGEMIN, FALSE, nMin);
    // The first message does not redraw, so the slider is not painted with one new limit and one
    // old.
    SendMessage(TBM_SETRANGEMAX, bRedraw, nMax);
}

void CSliderCtrl::SetSelection(int nMin, int nMax)
{
    // Redrawing waits for the second message, when both ends are in place.
    SendMessage(TBM_SETSELSTART, FALSE, nMin);
    SendMessage(TBM_SETSELEND, TRUE, nMax);
}

void CSliderCtrl::GetSelection(int& nMin, int& nMax) const
{
    nMin = (int)SendMessage(TBM_GETSELSTART);
    nMax = (int)SendMessage(TBM_GETSELEND);
}

// ---- Progress bar -----------------------------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateChild(*this, PROGRESS_CLASSA, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    // Starts at zero so that both results are defined even if the control does not fill the
    // record.
    PBRANGE range{0, 0};
    SendMessage(PBM_GETRANGE, FALSE, (LPARAM)&range);
    nLower = range.iLow;
    nUpper = range.iHigh;
}

// ---- Up-down ----------------------------------------------------------------------------------

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateChild(*this, UPDOWN_CLASSA, dwStyle, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::GetRange(int& nLower, int& nUpper) const
{
    DWORD range = (DWORD)SendMessage(UDM_GETRANGE);
    // The upper limit is in the low word and the lower in the high word, both signed. An answer of
    // 0xFFFB000A gives -5 and 10; without the cast to short the lower limit would read 65531.
    nLower = (short)HIWORD(range);
    nUpper = (short)LOWORD(range);
}

void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const
{
    // The control writes through both pointers, which may not be narrowed to 32 bits; WPARAM and
    // LPARAM are wide enough to hold them.
    int lower = 0, upper = 0;
    SendMessage(UDM_GETRANGE32, (WPARAM)&lower, (LPARAM)&upper);
    nLower = lower;
    nUpper = upper;
}

int CSpinButtonCtrl::GetPos(BOOL* pbError) const
{
    DWORD answer = (DWORD)SendMessage(UDM_GETPOS);
    // A nonzero high word reports that the position could not be read or is out of range; the low
    // word is returned in either case.
    if (pbError)
        *pbError = HIWORD(answer) != 0;
    return (short)LOWORD(answer);
}

int CSpinButtonCtrl::GetPos32(BOOL* pbError) const
{
    // The full 32 bits of the answer are the position here, so the error needs a variable of its
    // own. The control is given this local, which lets callers pass null for pbError.
    BOOL error = FALSE;
    int position = (int)SendMessage(UDM_GETPOS32, 0, (LPARAM)&error);
    if (pbError)
        *pbError = error;
    return position;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    // A null buddy sends a null handle, which leaves the control without one. The answer is the
    // previous buddy's window.
    return CWnd::FromHandle(
        (HWND)SendMessage(UDM_SETBUDDY, (WPARAM)(pWndBuddy ? pWndBuddy->m_hWnd : nullptr)));
}

CWnd* CSpinButtonCtrl::GetBuddy() const
{
    return CWnd::FromHandle((HWND)SendMessage(UDM_GETBUDDY));
}

// ---- Tab control ------------------------------------------------------------------------------

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateChild(*this, WC_TABCONTROLA, dwStyle, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem)
{
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    // The cast only satisfies the record's type, which also serves reading; inserting does not
    // write to the text.
    item.pszText = const_cast<LPSTR>(lpszItem ? lpszItem : "");
    return InsertItem(nItem, &item);
}

// ---- Tooltips ---------------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    HWND owner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    // A tooltip is a popup, so the parent's window becomes its owner rather than a parent that
    // would clip it.
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr);
}

// The pair of hwnd and uId names a tool. With id 0 the tool is the whole window and uId holds its
// handle; any other id is a region inside the window. Everything else is cleared, so callers must
// add text, rectangle and further flags after this call.
void CToolTipCtrl::FillInToolInfo(TOOLINFOA& ti, CWnd* pWnd, UINT_PTR nIDTool) const
{
    std::memset(&ti, 0, sizeof ti);
    ti.cbSize = sizeof ti;
    HWND window = pWnd ? pWnd->m_hWnd : nullptr;
    if (nIDTool == 0) {
        // The window is its own tool; its parent hears the requests for its text.
        HWND parent = window ? ::GetParent(window) : nullptr;
        // A top-level window has no parent and so stands in for it.
        ti.hwnd = parent ? parent : window;
        ti.uFlags = TTF_IDISHWND;
        ti.uId = (UINT_PTR)window;
    } else {
        ti.hwnd = window;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    // A region needs a rectangle to say where it is, but a tool that is the whole window can do
    // without one.
    if (!pWnd || !pWnd->m_hWnd || (nIDTool != 0 && !lpRectTool))
        return FALSE;
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // Lets the tooltip watch the window's mouse messages itself, so nobody has to relay them.
    // Or-ed in, because TTF_IDISHWND may already be set.
    ti.uFlags |= TTF_SUBCLASS;
    if (lpRectTool)
        ti.rect = *lpRectTool;
    ti.lpszText = const_cast<LPSTR>(lpszText);
    return (BOOL)SendMessage(TTM_ADDTOOLA, 0, (LPARAM)&ti);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    CString text;
    if (nIDText != 0 && !text.LoadString(nIDText))
        return FALSE;
    // The local string has to live only until this returns, as the control copies the text while
    // adding the tool.
    return AddTool(pWnd, text, lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOLA, 0, (LPARAM)&ti);
}

void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXTA, 0, (LPARAM)&ti);
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    // The control copies at most 80 characters (its display buffer) into the caller's buffer.
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    char buffer[256] = {};
    ti.lpszText = buffer;
    SendMessage(TTM_GETTEXTA, 0, (LPARAM)&ti);
    buffer[sizeof buffer - 1] = '\0';
    str = buffer;
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect)
{
    if (!lpRect)
        return;
    // For a tool with id 0 the rectangle has no effect on where the tip appears, since the
    // window's own area counts.
    TOOLINFOA ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECTA, 0, (LPARAM)&ti);
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFOA* pToolInfo, CWnd* pWnd, UINT_PTR nIDTool) const
{
    if (!pToolInfo)
        return FALSE;
    // Clears the caller's record first, so anything put in it beforehand, a text pointer included,
    // is lost.
    FillInToolInfo(*pToolInfo, pWnd, nIDTool);
    return (BOOL)SendMessage(TTM_GETTOOLINFOA, 0, (LPARAM)pToolInfo);
}
