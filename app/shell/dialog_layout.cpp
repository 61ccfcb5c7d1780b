/*
 * Rescales a dialog and its children when their font changes, and gives check lists and buttons
 * their own mouse and keyboard handling. The CWnd form of ScaleDialogLayout measures the old and
 * new fonts and passes both to the HWND form, which moves the windows by the ratio of the two text
 * metrics. The list's WindowProc sends clicks on a box and the space bar through one toggle, which
 * notifies the parent only when the state really changed.
 */
#include <shell/dialog_layout.h>

#include <shell/shell_utilities.h>

#include <cstdint>

IMPLEMENT_DYNAMIC(CProgramCheckList, CCheckListBox)
IMPLEMENT_DYNAMIC(CProgramButton, CButton)

namespace {

// The product is formed in 64 bits, so it cannot overflow before the division, which cuts off the
// fraction: 100 scaled from 6 to 7 gives 116.
LONG Scale(LONG value, LONG numerator, LONG denominator)
{
    return LONG(int64_t(value) * numerator / denominator);
}

bool MetricsOf(HWND window, HFONT font, TEXTMETRICA* metrics)
{
    HDC dc = ::GetDC(window);
    if (!dc)
        return false;
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    const bool ok = ::GetTextMetricsA(dc, metrics) != FALSE;
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return ok;
}

} // namespace

void ScaleDialogLayout(DialogScaleMode mode, HWND window, const TEXTMETRICA& oldMetrics,
                       const TEXTMETRICA& newMetrics, HFONT newFont)
{
    const LONG oldX = oldMetrics.tmAveCharWidth;
    const LONG newX = newMetrics.tmAveCharWidth;
    const LONG oldY = oldMetrics.tmHeight + oldMetrics.tmExternalLeading;
    const LONG newY = newMetrics.tmHeight + newMetrics.tmExternalLeading;
    if (!window || oldX <= 0 || oldY <= 0)
        return;
    if (mode != DialogScaleMode::kChildrenOnly) {
        RECT r;
        ::GetWindowRect(window, &r);
        const LONG width = Scale(r.right - r.left, newX, oldX);
        const LONG height = Scale(r.bottom - r.top, newY, oldY);
        LONG left = r.left, top = r.top;
        if (mode == DialogScaleMode::kKeepCentre) {
            // The centre stays in place: from 100 to 300 with a new width of 240, the left edge
            // becomes 200 - 120 = 80.
            left = (r.left + r.right) / 2 - width / 2;
            top = (r.top + r.bottom) / 2 - height / 2;
        }
        if (HWND parent = ::GetParent(window);
            parent && (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
            // MoveWindow wants a child's position in its parent's client area, while GetWindowRect
            // gave screen coordinates.
            POINT corner = {left, top};
            ::ScreenToClient(parent, &corner);
            left = corner.x;
            top = corner.y;
        }
        ::MoveWindow(window, left, top, width, height, TRUE);
    }
    for (HWND child = ::GetWindow(window, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), TRUE);
        RECT r;
        ::GetWindowRect(child, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ::ScreenToClient(window, &corners[0]);
        ::ScreenToClient(window, &corners[1]);
        ::MoveWindow(child, Scale(corners[0].x, newX, oldX), Scale(corners[0].y, newY, oldY),
                     Scale(corners[1].x - corners[0].x, newX, oldX),
                     Scale(corners[1].y - corners[0].y, newY, oldY), TRUE);
    }
}

void ScaleDialogLayout(int mode, CWnd* window)
{
    if (!window || !window->m_hWnd || mode < 0 || mode > 2)
        return;
    // A null answer means the system font; MetricsOf then selects nothing and measures the
    // context's default font.
    HFONT oldFont = reinterpret_cast<HFONT>(window->SendMessage(WM_GETFONT));
    HFONT newFont = static_cast<HFONT>(InterfaceFont().GetSafeHandle());
    TEXTMETRICA oldMetrics{}, newMetrics{};
    if (!MetricsOf(window->m_hWnd, oldFont, &oldMetrics) ||
        !MetricsOf(window->m_hWnd, newFont, &newMetrics))
        return;
    ScaleDialogLayout(static_cast<DialogScaleMode>(mode), window->m_hWnd, oldMetrics, newMetrics,
                      newFont);
}

bool ToggleCheck(CCheckListBox* list, int item)
{
    if (!list || !list->m_hWnd || item < 0 || item >= list->GetCount() || !list->IsEnabled(item))
        return false;
    const int before = list->GetCheck(item);
    // The third state (2) and a clear box become ticked; a ticked box is cleared.
    list->SetCheck(item, before == 1 ? 0 : 1);
    list->Invalidate();
    // The state is read back, so a list that did not take the change reports none.
    return list->GetCheck(item) != before;
}

void CProgramCheckList::ToggleAndNotify(int item)
{
    if (!::ToggleCheck(this, item))
        return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kCheckChanged),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CProgramCheckList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The low word is the nearest item and the high word tells whether the point lies outside
        // the client area. Below the last item the nearest one is still returned, so the box's own
        // rectangle has to be tested too.
        const LRESULT found = SendMessage(LB_ITEMFROMPOINT, 0, lParam);
        const int hit = LOWORD(found);
        const bool outside = HIWORD(found) != 0;
        if (!outside && hit < GetCount() && GetCheckRect(hit).PtInRect(point)) {
            SetFocus();
            SetCurSel(hit);
            ToggleAndNotify(hit);
            return 0;
        }
    } else if (message == WM_KEYDOWN && wParam == VK_SPACE) {
        ToggleAndNotify(int(SendMessage(LB_GETCARETINDEX)));
        return 0;
    } else if (message == WM_CHAR && wParam == ' ') {
        // The key press has already toggled the item, so the character that follows it is kept
        // from the list box.
        return 0;
    }
    return CCheckListBox::WindowProc(message, wParam, lParam);
}

LRESULT CProgramButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_RETURN && ::GetFocus() == m_hWnd && AcceptsEnter()) {
        SendMessage(BM_SETSTATE, 1);
        EnableWindow(FALSE);
        ++m_nPushedLooks;
        SendMessage(BM_SETSTATE, 0);
        EnableWindow(TRUE);
    }
    return CButton::WindowProc(message, wParam, lParam);
}
