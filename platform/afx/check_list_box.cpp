// The check list box: an owner-drawn list box whose items carry a check state of their own.
#include <afxwin.h>

#include <algorithm>

IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)

namespace {

constexpr int kBoxSize = 13;
constexpr int kBoxMargin = 2;

} // namespace

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Without an owner-draw style the list box sends no WM_DRAWITEM, and the check boxes would not
    // be drawn.
    if (!(dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)))
        dwStyle |= LBS_OWNERDRAWFIXED;
    m_states.clear();
    return CListBox::Create(dwStyle, rect, pParentWnd, nID);
}

// Any other style is ignored and the current one stays in force.
void CCheckListBox::SetCheckStyle(UINT nStyle)
{
    if (nStyle == BS_CHECKBOX || nStyle == BS_AUTOCHECKBOX || nStyle == BS_3STATE ||
        nStyle == BS_AUTO3STATE)
        m_nStyle = nStyle;
}

bool CCheckListBox::IsThreeState() const
{
    return m_nStyle == BS_3STATE || m_nStyle == BS_AUTO3STATE;
}

bool CCheckListBox::IsAutomatic() const
{
    return m_nStyle == BS_AUTOCHECKBOX || m_nStyle == BS_AUTO3STATE;
}

void CCheckListBox::SetCheck(int nIndex, int nCheck)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_states.size()))
        return;
    // State 2 exists only in the three-state styles: under BS_AUTOCHECKBOX a check of 2 is stored
    // as 1. Just the box is repainted, since the text doesn't depend on the check.
    int highest = IsThreeState() ? 2 : 1;
    m_states[nIndex].check = std::clamp(nCheck, 0, highest);
    if (m_hWnd) {
        CRect box = GetCheckRect(nIndex);
        InvalidateRect(&box, FALSE);
    }
}

int CCheckListBox::GetCheck(int nIndex) const
{
    // An index out of range gives -1, which can't be confused with 0 for unchecked.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_states.size()))
        return -1;
    return m_states[nIndex].check;
}

void CCheckListBox::Enable(int nIndex, BOOL bEnabled)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_states.size()))
        return;
    m_states[nIndex].enabled = bEnabled != FALSE;
    // Being enabled changes the colour of the text as well as the box, so more than the check
    // rectangle has to be repainted.
    if (m_hWnd)
        Invalidate(FALSE);
}

BOOL CCheckListBox::IsEnabled(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_states.size()))
        return FALSE;
    return m_states[nIndex].enabled ? TRUE : FALSE;
}

CRect CCheckListBox::GetCheckRect(int nIndex) const
{
    RECT item{};
    if (!m_hWnd || ::SendMessageA(m_hWnd, LB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)&item) == LB_ERR)
        return CRect(0, 0, 0, 0);
    // The box shrinks in low rows to leave a pixel above and below, but never under 1 pixel. A row
    // 16 high gives a box of 13 placed 1 below the row's top; a row 12 high gives a box of 10,
    // also 1 below.
    int size = std::min<int>(kBoxSize, std::max<int>(1, item.bottom - item.top - 2));
    int top = item.top + (item.bottom - item.top - size) / 2;
    return CRect(item.left + kBoxMargin, top, item.left + kBoxMargin + size, top + size);
}

// The path for changes made by the user; SetCheck alone doesn't notify the parent. IsEnabled is
// FALSE for an index out of range, which also guards the access to m_states below. The check runs
// 0, 1, 2, 0 with three states and 0, 1, 0 otherwise. It is stored before CLBN_CHKCHANGE is sent,
// so a handler calling GetCheck sees the new value.
void CCheckListBox::ToggleCheck(int nIndex)
{
    if (!IsAutomatic() || !IsEnabled(nIndex))
        return;
    int next = m_states[nIndex].check + 1;
    if (next > (IsThreeState() ? 2 : 1))
        next = 0;
    SetCheck(nIndex, next);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE), (LPARAM)m_hWnd);
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    // An empty list box that draws its focus passes an itemID of all one bits, which becomes -1
    // here. The state lookups and the range check before GetText both turn that away.
    int index = (int)item->itemID;
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect whole(item->rcItem);
    CRect box = GetCheckRect(index);
    bool enabled = IsEnabled(index) && IsWindowEnabled();
    bool selected = (item->itemState & ODS_SELECTED) != 0;

    // The box stays on the window's face; only the text part shows the selection.
    CRect face(whole.left, whole.top, box.right + kBoxMargin, whole.bottom);
    ::FillRect(item->hDC, &face, ::GetSysColorBrush(COLOR_WINDOW));
    UINT state = DFCS_BUTTONCHECK;
    int check = GetCheck(index);
    if (check == 1)
        state |= DFCS_CHECKED;
    else if (check == 2)
        state |= DFCS_CHECKED | DFCS_INACTIVE; // the third state: a grey mark on the face
    if (!enabled)
        state |= DFCS_INACTIVE;
    dc->DrawFrameControl(&box, DFC_BUTTON, state);

    CRect text(face.right, whole.top, whole.right, whole.bottom);
    ::FillRect(item->hDC, &text, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Disabled wins over selected, so a disabled item keeps grey text even on the highlight.
    int colour = !enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
    ::SetTextColor(item->hDC, ::GetSysColor(colour));
    ::SetBkMode(item->hDC, TRANSPARENT);
    CString label;
    if (index >= 0 && index < GetCount())
        GetText(index, label);
    CRect inset = text;
    inset.left += 2;
    ::DrawTextA(item->hDC, label, -1, &inset, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS)
        ::DrawFocusRect(item->hDC, &text);
}

BOOL CCheckListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem((LPDRAWITEMSTRUCT)lParam);
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CListBox::OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT CCheckListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // The base class goes first because only its result tells where the item landed, which in
        // a sorted list can be anywhere. Adding "b" between "a" and "c" returns 1, and inserting a
        // fresh state there moves the state of "c" to 2 along with its text.
        LRESULT index = CListBox::WindowProc(message, wParam, lParam);
        if (index >= 0 && index <= static_cast<LRESULT>(m_states.size()))
            m_states.insert(m_states.begin() + index, ItemState{});
        return index;
    }
    case LB_DELETESTRING: {
        // The state is removed only if the list really deleted the item; otherwise later states
        // would slip to the wrong texts.
        LRESULT left = CListBox::WindowProc(message, wParam, lParam);
        if (left != LB_ERR && wParam < m_states.size())
            m_states.erase(m_states.begin() + static_cast<ptrdiff_t>(wParam));
        return left;
    }
    case LB_RESETCONTENT:
        m_states.clear();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The low word is the nearest item, and the high word is non-zero when the point lies
        // outside the client area. The item is looked up before the base class handles the click,
        // but toggled after it, so the selection has changed by the time the parent hears of the
        // check.
        LRESULT hit = ::SendMessageA(m_hWnd, LB_ITEMFROMPOINT, 0, lParam);
        int index = LOWORD(hit);
        LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        // A double click on the text changes the check too, as a click on the box does.
        if (!HIWORD(hit) && index < GetCount() &&
            (GetCheckRect(index).PtInRect(point) || message == WM_LBUTTONDBLCLK))
            ToggleCheck(index);
        return result;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // Space acts on the item with the caret, not on the selection, which may cover several
            // items in a multiple-selection list.
            int index = (int)::SendMessageA(m_hWnd, LB_GETCARETINDEX, 0, 0);
            if (index >= 0 && index < GetCount())
                ToggleCheck(index);
            return 0;
        }
        break;
    case WM_CHAR:
        // The key was already dealt with at WM_KEYDOWN. Its character is dropped so that the list
        // box doesn't search for an item starting with a space.
        if (wParam == ' ')
            return 0;
        break;
    default:
        break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}
