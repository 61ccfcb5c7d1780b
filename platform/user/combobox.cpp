// The COMBOBOX class: simple, drop-down and drop-down list forms over a hidden list box child,
// with the dropped list as its own top-level window.

#include <algorithm>
#include <cstring>

#include "user/controls.h"

namespace kinemo::user {

namespace {

// A combo box keeps its list in a hidden list box child, so both share one implementation;
// drop-down forms add an edit child for their text.
struct ComboState : ControlState
{
    // Holds the items and the selection for every form. The dropped window has no items of its own
    // and reads them from here.
    HWND list = nullptr;
    // Null for CBS_DROPDOWNLIST, whose field is painted by on_paint; code that uses the edit has
    // to test for that.
    HWND edit = nullptr;
    HWND popup = nullptr; // the dropped list, a top-level window over everything
    bool dropped = false;
    bool focused = false;
    int hot = -1;          // the item under the mouse in the dropped list
    int top = 0;           // the first item the dropped list shows
    int rows = 1;          // how many it shows
    bool pressed = false;  // the button went down on the combo box itself
    int droppedHeight = 0; // the height asked for, list included; the window keeps the field's
};

// The window property under which the edit's original procedure is kept.
constexpr const char* kComboEditProc = "Kinemo.Combo.EditProc";

// The form is a number in the two lowest style bits: CBS_SIMPLE 1, CBS_DROPDOWN 2,
// CBS_DROPDOWNLIST 3.
int combo_type(const Window& w)
{
    return static_cast<int>(w.style & 3);
}

// The list's answer can go back to a CB_ caller unchanged, since LB_ERR and CB_ERR are both -1.
LRESULT to_list(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(list, message, wParam, lParam);
}

// Copies the selected item's text into the edit, or empties the edit when nothing is selected.
// Called after the selection changes, because the edit does not follow the list by itself.
void sync_edit(ComboState& s)
{
    if (!s.edit)
        return;
    int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    std::string text;
    if (current >= 0) {
        int length = static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, current, 0));
        // One byte more than the text for the terminator, trimmed off afterwards: "Red" takes 4
        // bytes, then 3.
        text.resize(static_cast<size_t>(std::max(length, 0)) + 1);
        SendMessageA(s.list, LB_GETTEXT, current, reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
    }
    SetWindowTextA(s.edit, text.c_str());
}

// The height of the closed field. on_create and on_paint use the same 20 as a literal, so a change
// here has to be made there too.
constexpr int kComboEditHeight = 20;

// At least 1, because dropped_rect and dropped_item_at divide by it.
int item_height(const ComboState& s)
{
    return std::max<int>(1, static_cast<int>(SendMessageA(s.list, LB_GETITEMHEIGHT, 0, 0)));
}

// The screen rectangle of the dropped list: below the box, as wide, as many rows as the
// control's height leaves room for (at least one, at most every item).
RECT dropped_rect(HWND window, ComboState& s)
{
    RECT r;
    GetWindowRect(window, &r);
    int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    int height = item_height(s);
    // The field and the two border pixels come off first: a height of 120 with items of 16 leaves
    // (120 - 20 - 2) / 16 = 6 rows.
    int room = std::max(1, (s.droppedHeight - kComboEditHeight - 2) / height);
    // Also stored for keep_visible and the painting of the list. With room for 6 and 4 items this
    // is 4; an empty list still gets one row.
    s.rows = std::max(1, std::min(room, count));
    int top = static_cast<int>(r.top) + kComboEditHeight;
    int total = s.rows * height + 2;
    int screen = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 768 high, a box at 700 with a list of 66 would end at 786, so the list goes to
    // 634. If it does not fit above either, it stays below.
    if (top + total > screen && r.top - total >= 0)
        top = static_cast<int>(r.top) - total; // above, when there is no room below
    return RECT{r.left, top, r.right, top + total};
}

// Scrolls by as little as possible: with 4 rows from item 0, item 5 moves the top to 2, showing 2
// to 5. A negative index, no selection, changes nothing.
void keep_visible(ComboState& s, int index)
{
    if (index < 0)
        return;
    if (index < s.top)
        s.top = index;
    else if (index >= s.top + s.rows)
        s.top = index - s.rows + 1;
}

LRESULT CALLBACK combo_edit_proc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Looked up before WM_NCDESTROY removes the property below, so that the last message still
    // reaches the original procedure.
    auto old = reinterpret_cast<WNDPROC>(GetPropA(edit, kComboEditProc));
    HWND combo = GetParent(edit);
    // These keys work the list and go to the combo box. Enter and Escape do so just while the list
    // is down, and Home and End are left to the edit for moving the caret.
    if (message == WM_KEYDOWN && combo &&
        (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 || wParam == VK_PRIOR ||
         wParam == VK_NEXT ||
         ((wParam == VK_RETURN || wParam == VK_ESCAPE) &&
          SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))))
        return SendMessageA(combo, message, wParam, lParam);
    if (message == WM_SYSKEYDOWN && combo && (wParam == VK_DOWN || wParam == VK_UP))
        return SendMessageA(combo, message, wParam, lParam);
    if (message == WM_CHAR && (wParam == '\r' || wParam == 27) && combo &&
        SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))
        return 0;
    // Asks for all keys while the list is down, so that a dialog does not take Enter or Escape for
    // its own buttons.
    if (message == WM_GETDLGCODE && combo && SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (message == WM_NCDESTROY)
        RemovePropA(edit, kComboEditProc);
    LRESULT result = old ? CallWindowProcA(old, edit, message, wParam, lParam)
                         : DefWindowProcA(edit, message, wParam, lParam);
    // The focus coming to or leaving the edit from outside is the box's own: it is told, and
    // tells its parent.
    HWND other = reinterpret_cast<HWND>(wParam);
    // Moves between the box and its own edit are left out. on_set_focus hands the focus on to the
    // edit, so reporting that move back would start the exchange over again.
    if (combo && (message == WM_SETFOCUS || message == WM_KILLFOCUS) && other != combo &&
        !(other && IsChild(combo, other)))
        SendMessageA(combo, message, wParam, 0);
    return result;
}

// Closes the dropped list; ok: the item under the mouse or chosen by keys becomes the selection.
void close_up(HWND window, ComboState& s, bool ok)
{
    if (!s.dropped)
        return;
    // Cleared first: releasing the capture below sends WM_CAPTURECHANGED, and on_capture_changed
    // must find the list already closed.
    s.dropped = false;
    if (s.popup) {
        DestroyWindow(s.popup);
        s.popup = nullptr;
    }
    if (GetCapture() == window)
        ReleaseCapture();
    InvalidateRect(window, nullptr, TRUE);
    // The selection is not changed here; ok just picks the notification. Callers that choose an
    // item set it before closing, and CBN_CLOSEUP comes after either outcome.
    notify_parent(window, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    notify_parent(window, CBN_CLOSEUP);
}

void drop_down(HWND window, ComboState& s)
{
    if (s.dropped)
        return;
    notify_parent(window, CBN_DROPDOWN); // the parent may fill the list now
    // The parent's handler may have destroyed the box, and s with it.
    if (!IsWindow(window))
        return;
    s.dropped = true;
    // Must come before keep_visible, which needs the row count computed here, and after
    // CBN_DROPDOWN, which may change the number of items.
    RECT r = dropped_rect(window, s);
    s.hot = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    s.top = 0;
    // Opens the list scrolled to the selection: item 10 with 4 rows puts item 7 at the top.
    keep_visible(s, s.hot);
    s.popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "",
                              WS_POPUP | WS_BORDER, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, window, nullptr, nullptr, nullptr);
    if (s.popup) {
        // Set before the window is shown, because combo_list_proc finds the combo box through it
        // and would paint just an empty background without it.
        SetWindowLongPtrA(s.popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        // Shown without activation, so the focus stays with the box or its edit.
        SetWindowPos(s.popup, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        UpdateWindow(s.popup);
    }
    // From here on the mouse messages come to the combo box, even over the list; the handlers
    // convert their points to screen coordinates and test them against the popup.
    SetCapture(window);
    InvalidateRect(window, nullptr, TRUE);
}

// The item of the dropped list at a screen point; -1 outside it.
int dropped_item_at(HWND window, ComboState& s, POINT screen)
{
    if (!s.popup)
        return -1;
    RECT r;
    GetWindowRect(s.popup, &r);
    if (!PtInRect(&r, screen))
        return -1;
    // The 1 is the top border. With the popup at 120, items of 16 and item 2 at the top, y = 154
    // gives 33 / 16 = 2, so item 4.
    int index = s.top + (screen.y - static_cast<int>(r.top) - 1) / item_height(s);
    int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    // An empty list still shows one row, and a point on it must not name an item.
    return index >= 0 && index < count ? index : -1;
}

// The item of the dropped list under the mouse of a message to the box; -1 outside it.
int dropped_item_at(HWND window, ComboState& s, LPARAM lParam)
{
    // The coordinates are relative to the box and may be negative when the list is dropped above
    // it, hence the signed macros.
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &screen);
    return dropped_item_at(window, s, screen);
}

void select_from_list(HWND window, ComboState& s, int index)
{
    int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    // Choosing the item that is already selected is not a change, so the parent gets no
    // CBN_SELCHANGE.
    if (index < 0 || index == current)
        return;
    SendMessageA(s.list, LB_SETCURSEL, index, 0);
    // The edit is brought up to date before the notification, so the parent's handler reads the
    // new text.
    sync_edit(s);
    InvalidateRect(window, nullptr, TRUE);
    notify_parent(window, CBN_SELCHANGE);
}

} // namespace

// Draws the dropped list from the combo box's state and the hidden list's items. It handles no
// clicks or moves; those reach the combo box through its capture.
LRESULT CALLBACK combo_list_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        // A click on the list must not activate it, as the focus would leave the box and
        // on_kill_focus would close the list.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        HWND combo = reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_USERDATA));
        auto c = find(combo);
        // Without a live combo box and its state, just the background is painted.
        if (c && c->control) {
            auto& s = static_cast<ComboState&>(*c->control);
            int height = item_height(s);
            int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
            HGDIOBJ old = select_control_font(combo, dc);
            SetBkMode(dc, TRANSPARENT);
            bool ownerDraw = (c->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
            for (int i = s.top; i < count && i < s.top + s.rows; ++i) {
                // Rows are counted from the first visible item: item 5 with item 3 at the top and
                // a height of 16 covers 32 to 48.
                RECT item{0, (i - s.top) * height, client.right, (i - s.top + 1) * height};
                bool hot = i == s.hot;
                // The parent draws the item and is given the combo box as its source, not this
                // window. The mark for selected follows the hot item, not the list's selection.
                if (ownerDraw) {
                    DRAWITEMSTRUCT dis{
                        ODT_COMBOBOX,
                        static_cast<UINT>(c->id),
                        static_cast<UINT>(i),
                        ODA_DRAWENTIRE,
                        hot ? static_cast<UINT>(ODS_SELECTED) : 0u,
                        combo,
                        dc,
                        item,
                        static_cast<ULONG_PTR>(SendMessageA(s.list, LB_GETITEMDATA, i, 0))};
                    SendMessageA(c->parent, WM_DRAWITEM, c->id, reinterpret_cast<LPARAM>(&dis));
                    continue;
                }
                if (hot)
                    FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
                char buffer[512] = {};
                int length = static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, i, 0));
                // The length must leave room for the terminator; an error (-1) or a longer text
                // leaves the buffer empty.
                if (length >= 0 && length < static_cast<int>(sizeof buffer))
                    SendMessageA(s.list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
                RECT text = item;
                text.left += 2;
                DrawTextA(dc, buffer, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
            SelectObject(dc, old);
        }
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

namespace {

LRESULT on_create(HWND window, Window& w, ComboState& s)
{
    // LBS_NOTIFY makes the list report selection changes to the box, which on_command passes on.
    // The list starts without WS_VISIBLE, and just the simple form adds it.
    DWORD listStyle = WS_CHILD | LBS_NOTIFY | LBS_HASSTRINGS;
    if (w.style & CBS_SORT)
        listStyle |= LBS_SORT;
    if (w.style & CBS_OWNERDRAWFIXED)
        listStyle |= LBS_OWNERDRAWFIXED;
    if (w.style & CBS_OWNERDRAWVARIABLE)
        listStyle |= LBS_OWNERDRAWVARIABLE;
    // Owner-drawn items without CBS_HASSTRINGS are values of the program's own, so the list must
    // not treat them as strings.
    if (!(w.style & CBS_HASSTRINGS) && (w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
        listStyle &= ~LBS_HASSTRINGS;
    RECT r;
    GetClientRect(window, &r);
    int editHeight = std::min<LONG>(r.bottom, 20);
    if (combo_type(w) == CBS_SIMPLE)
        listStyle |= WS_VISIBLE | WS_BORDER;
    // The list takes what is left below the field, and never a negative height.
    s.list = CreateWindowExA(0, "ListBox", "", listStyle, 0, editHeight, r.right,
                             std::max<LONG>(0, r.bottom - editHeight), window,
                             reinterpret_cast<HMENU>(1000), nullptr, nullptr);
    if (combo_type(w) != CBS_DROPDOWNLIST) {
        // A drop-down field leaves room for the arrow button: a box 200 wide with a 17 pixel
        // button gives 183, and the edit is 181 after its margins.
        int width =
            combo_type(w) == CBS_SIMPLE ? r.right : r.right - GetSystemMetrics(SM_CXVSCROLL);
        s.edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, 1,
                                 std::max(0, width - 2), editHeight - 2, window,
                                 reinterpret_cast<HMENU>(1001), nullptr, nullptr);
        if (s.edit) {
            // The edit hands the keys of the list and its focus to the combo box.
            auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(combo_edit_proc)));
            // combo_edit_proc looks this up for each message and uses DefWindowProcA as long as it
            // is absent.
            SetPropA(s.edit, kComboEditProc, reinterpret_cast<HANDLE>(old));
        }
    }
    if (combo_type(w) != CBS_SIMPLE) {
        // Closed, the window is the field alone, so that it neither covers nor takes the
        // clicks of what lies below; the list drops as its own window.
        RECT outer;
        GetWindowRect(window, &outer);
        // Asking for the present size is enough: on_window_pos_changing records that height as
        // droppedHeight and cuts the window down to the field.
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    // Without its list the box cannot work, and -1 makes its creation fail.
    return s.list ? 0 : -1;
}

// A drop-down form keeps the height it is given for its list and stays its field's height.
LRESULT on_window_pos_changing(Window& w, ComboState& s, LPARAM lParam)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    // With SWP_NOSIZE the height in the structure means nothing and must not replace the stored
    // one.
    if (wp && combo_type(w) != CBS_SIMPLE && !(wp->flags & SWP_NOSIZE)) {
        s.droppedHeight = wp->cy;
        // Changed in place, so the window takes the reduced size: a request for 150 stores 150 and
        // leaves the window at 20.
        wp->cy = std::min(wp->cy, kComboEditHeight);
    }
    return 0;
}

LRESULT on_get_dialog_code(ComboState& s)
{
    // While the list is down, Enter and Escape close it rather than the dialog.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.dropped ? DLGC_WANTALLKEYS : 0);
}

LRESULT on_destroy(ComboState& s)
{
    // The popup goes with the box, without the closing notifications that close_up would send.
    if (s.popup)
        DestroyWindow(s.popup);
    s.popup = nullptr;
    s.dropped = false;
    return 0;
}

LRESULT on_set_font(HWND window, ComboState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (s.list)
        SendMessageA(s.list, WM_SETFONT, wParam, lParam);
    if (s.edit)
        SendMessageA(s.edit, WM_SETFONT, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT on_set_focus(HWND window, ComboState& s)
{
    s.focused = true;
    // Sends WM_KILLFOCUS back to this box, naming the edit as the new focus; on_kill_focus
    // recognises that and keeps focused set.
    if (s.edit)
        SetFocus(s.edit);
    InvalidateRect(window, nullptr, TRUE);
    notify_parent(window, CBN_SETFOCUS);
    return 0;
}

LRESULT on_kill_focus(HWND window, ComboState& s, WPARAM wParam)
{
    if (s.edit && reinterpret_cast<HWND>(wParam) == s.edit)
        return 0; // the focus moved to the box's own edit
    // Closing first means the parent hears of the cancelled list before CBN_KILLFOCUS.
    close_up(window, s, false);
    s.focused = false;
    InvalidateRect(window, nullptr, TRUE);
    notify_parent(window, CBN_KILLFOCUS);
    return 0;
}

LRESULT on_command(HWND window, ComboState& s, WPARAM wParam, LPARAM lParam)
{
    // Turns the notifications of the two children into the box's own. The sender is recognised by
    // its handle, not by its identifier.
    if (reinterpret_cast<HWND>(lParam) == s.list && HIWORD(wParam) == LBN_SELCHANGE) {
        sync_edit(s);
        InvalidateRect(window, nullptr, TRUE);
        notify_parent(window, CBN_SELCHANGE);
    } else if (reinterpret_cast<HWND>(lParam) == s.edit && HIWORD(wParam) == EN_CHANGE) {
        notify_parent(window, CBN_EDITCHANGE);
    } else if (reinterpret_cast<HWND>(lParam) == s.edit && HIWORD(wParam) == EN_UPDATE) {
        notify_parent(window, CBN_EDITUPDATE);
    }
    return 0;
}

LRESULT on_paint(HWND window, Window& w, ComboState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    // The simple form has nothing to draw here, since its visible list and edit cover it.
    if (dc && combo_type(w) != CBS_SIMPLE) {
        RECT r;
        GetClientRect(window, &r);
        int height = std::min<LONG>(r.bottom, 20);
        RECT box{0, 0, r.right, height};
        FillRect(dc, &box,
                 GetSysColorBrush((w.style & WS_DISABLED) ? COLOR_BTNFACE : COLOR_WINDOW));
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
        int arrow = GetSystemMetrics(SM_CXVSCROLL);
        // Inside the 2 pixel edge: a box 200 wide and a 17 pixel arrow give 181 to 198.
        RECT button{box.right - 2 - arrow, 2, box.right - 2, box.bottom - 2};
        DrawFrameControl(dc, &button, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED : 0));
        // Without an edit child, the field shows the selected item's text itself.
        if (combo_type(w) == CBS_DROPDOWNLIST) {
            int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
            RECT text{3, 2, button.left - 1, box.bottom - 2};
            HGDIOBJ old = select_control_font(window, dc);
            // The highlight and its text colour have to be in place before the text is drawn over
            // them.
            if (s.focused) {
                FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            }
            if (current >= 0) {
                char buffer[512] = {};
                int length = static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, current, 0));
                if (length >= 0 && length < static_cast<int>(sizeof buffer))
                    SendMessageA(s.list, LB_GETTEXT, current, reinterpret_cast<LPARAM>(buffer));
                RECT inner = text;
                inner.left += 1;
                draw_control_text(dc, buffer, inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                                  !(w.style & WS_DISABLED));
            }
            if (s.focused)
                DrawFocusRect(dc, &text);
            SelectObject(dc, old);
        }
    }
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_left_button_down(HWND window, Window& w, ComboState& s, LPARAM lParam)
{
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &screen);
    // The capture brings every click here while the list is down, wherever the pointer is.
    if (s.dropped) {
        RECT box;
        GetWindowRect(window, &box);
        box.bottom = std::min<LONG>(box.bottom, box.top + kComboEditHeight);
        if (dropped_item_at(window, s, screen) >= 0) {
            s.pressed = false;
            return 0; // chosen when the button comes up
        }
        // Stays empty without a popup, so any point then counts as outside and closes the list.
        RECT list{};
        if (s.popup)
            GetWindowRect(s.popup, &list);
        if (!PtInRect(&list, screen))
            close_up(window, s, false); // outside, or on the box: closes
        return 0;
    }
    // Comes before dropping, as focus changes caused by this call could otherwise close the new
    // list through on_kill_focus.
    SetFocus(window);
    if (combo_type(w) != CBS_SIMPLE) {
        s.pressed = true;
        drop_down(window, s);
    }
    return 0;
}

LRESULT on_mouse_move(HWND window, ComboState& s, LPARAM lParam)
{
    if (s.dropped) {
        int index = dropped_item_at(window, s, lParam);
        // Leaving the list keeps the last item highlighted. The selection itself does not change
        // until the button comes up.
        if (index >= 0 && index != s.hot) {
            s.hot = index;
            InvalidateRect(s.popup, nullptr, TRUE);
        }
    }
    return 0;
}

LRESULT on_left_button_up(HWND window, ComboState& s, LPARAM lParam)
{
    if (s.dropped) {
        int index = dropped_item_at(window, s, lParam);
        // A release off the list leaves it open; the click that opened it normally ends that way,
        // on the field. Pressing on the field, dragging to an item and releasing selects it in one
        // movement.
        if (index >= 0) {
            select_from_list(window, s, index);
            close_up(window, s, true);
        }
    }
    s.pressed = false;
    return 0;
}

LRESULT on_capture_changed(HWND window, ComboState& s, LPARAM lParam)
{
    // Another window has taken the mouse, so the list closes as cancelled.
    if (s.dropped && reinterpret_cast<HWND>(lParam) != window)
        close_up(window, s, false);
    return 0;
}

LRESULT on_key_down(HWND window, Window& w, ComboState& s, WPARAM wParam)
{
    if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_HOME || wParam == VK_END ||
        wParam == VK_PRIOR || wParam == VK_NEXT) {
        int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
        if (count == 0)
            return 0;
        int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
        // With nothing selected current is -1, and both Up and Down lead to item 0. Page Up and
        // Page Down go to the ends, like Home and End.
        int next = wParam == VK_UP                           ? std::max(0, current - 1)
                   : wParam == VK_DOWN                       ? std::min(count - 1, current + 1)
                   : wParam == VK_HOME || wParam == VK_PRIOR ? 0
                                                             : count - 1;
        // At either end the key changes nothing, and no notification is sent.
        if (next != current) {
            SendMessageA(s.list, LB_SETCURSEL, next, 0);
            sync_edit(s);
            InvalidateRect(window, nullptr, TRUE);
            notify_parent(window, CBN_SELCHANGE);
        }
        if (s.dropped) {
            // The highlight follows the keys and replaces the one left by the mouse.
            s.hot = next;
            keep_visible(s, next);
            InvalidateRect(s.popup, nullptr, TRUE);
        }
    } else if (wParam == VK_F4) {
        // The arrow keys have already moved the selection, so F4 closes with CBN_SELENDOK.
        if (s.dropped)
            close_up(window, s, true);
        else if (combo_type(w) != CBS_SIMPLE)
            drop_down(window, s);
    } else if (s.dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Enter and Escape differ in the notification sent; a selection already made with the keys
        // stays as it is.
        close_up(window, s, wParam == VK_RETURN);
    }
    return 0;
}

// Alt+Down and Alt+Up open and close the list; they come as system keys.
LRESULT on_sys_key_down(HWND window, Window& w, ComboState& s, UINT message, WPARAM wParam,
                        LPARAM lParam)
{
    // Other system keys go to the default procedure, which handles such things as Alt+F4 and the
    // menu keys.
    if (wParam != VK_DOWN && wParam != VK_UP)
        return DefWindowProcA(window, message, wParam, lParam);
    // Either key toggles the list, whichever way its arrow points.
    if (s.dropped)
        close_up(window, s, true);
    else if (combo_type(w) != CBS_SIMPLE)
        drop_down(window, s);
    return 0;
}

LRESULT on_char(HWND window, ComboState& s, WPARAM wParam)
{
    char text[2] = {static_cast<char>(wParam), 0};
    int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    // The search starts after the current item and wraps round, so repeating a letter steps
    // through its matches. With Apple, Avocado and Banana, pressing a on Apple goes to Avocado,
    // and again to Apple.
    int found = static_cast<int>(
        SendMessageA(s.list, LB_FINDSTRING, current, reinterpret_cast<LPARAM>(text)));
    if (found >= 0 && found != current) {
        SendMessageA(s.list, LB_SETCURSEL, found, 0);
        sync_edit(s);
        InvalidateRect(window, nullptr, TRUE);
        notify_parent(window, CBN_SELCHANGE);
    }
    return 0;
}

LRESULT on_show_drop_down(HWND window, Window& w, ComboState& s, WPARAM wParam)
{
    // Asking for the state the list is already in succeeds without notifications.
    if (combo_type(w) == CBS_SIMPLE || s.dropped == (wParam != 0))
        return TRUE;
    if (wParam)
        drop_down(window, s);
    else
        close_up(window, s, false);
    return TRUE;
}

LRESULT on_delete_string(HWND window, ComboState& s, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = to_list(s.list, LB_DELETESTRING, wParam, lParam);
    // The field may be showing the item that was removed.
    InvalidateRect(window, nullptr, TRUE);
    return r;
}

LRESULT on_reset_content(HWND window, ComboState& s)
{
    to_list(s.list, LB_RESETCONTENT, 0, 0);
    // The edit keeps its own copy of the text, so emptying the list does not clear it.
    if (s.edit)
        SetWindowTextA(s.edit, "");
    InvalidateRect(window, nullptr, TRUE);
    return CB_OKAY;
}

LRESULT on_set_current_selection(HWND window, ComboState& s, WPARAM wParam)
{
    LRESULT r = to_list(s.list, LB_SETCURSEL, wParam, 0);
    // A selection set by the program updates the edit but sends no CBN_SELCHANGE, unlike one made
    // by the user. on_select_string works the same way.
    sync_edit(s);
    InvalidateRect(window, nullptr, TRUE);
    return r;
}

LRESULT on_select_string(HWND window, ComboState& s, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = to_list(s.list, LB_SELECTSTRING, wParam, lParam);
    sync_edit(s);
    InvalidateRect(window, nullptr, TRUE);
    return r;
}

LRESULT on_set_edit_selection(ComboState& s, LPARAM lParam)
{
    // Both ends are packed into lParam. The high word is widened as signed, so 0xFFFF arrives as
    // -1, which EM_SETSEL takes as the end of the text. The comma expression then answers TRUE.
    return s.edit ? (SendMessageA(s.edit, EM_SETSEL, LOWORD(lParam),
                                  static_cast<short>(HIWORD(lParam))),
                     TRUE)
                  : CB_ERR;
}

LRESULT on_get_dropped_control_rect(HWND window, Window& w, ComboState& s, LPARAM lParam)
{
    if (lParam) {
        auto* out = reinterpret_cast<RECT*>(lParam);
        // The real window's rectangle while it exists; closed, the place where the list would drop
        // now, which also updates s.rows.
        if (s.popup)
            GetWindowRect(s.popup, out);
        else if (combo_type(w) != CBS_SIMPLE)
            *out = dropped_rect(window, s);
        else
            GetWindowRect(window, out);
    }
    return TRUE;
}

LRESULT on_set_text(ComboState& s, LPARAM lParam)
{
    if (s.edit)
        return SetWindowTextA(s.edit, reinterpret_cast<const char*>(lParam));
    return CB_ERR;
}

LRESULT on_get_text(ComboState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The edit's text may be something typed that matches no item, so it takes precedence over the
    // selection.
    if (s.edit)
        return SendMessageA(s.edit, message, wParam, lParam);
    int current = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    int length =
        current >= 0 ? static_cast<int>(SendMessageA(s.list, LB_GETTEXTLEN, current, 0)) : 0;
    if (message == WM_GETTEXTLENGTH)
        return std::max(length, 0);
    char* out = reinterpret_cast<char*>(lParam);
    // A size of 0 must stop here, because wParam - 1 below would wrap round to a huge count.
    if (!out || wParam == 0)
        return 0;
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    if (current >= 0)
        SendMessageA(s.list, LB_GETTEXT, current, reinterpret_cast<LPARAM>(text.data()));
    // Cuts the text to the caller's buffer and leaves room for the terminator: "Green" into 4
    // bytes copies "Gre" and returns 3.
    size_t n = std::min(std::strlen(text.c_str()), static_cast<size_t>(wParam - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT on_owner_draw(HWND window, Window& w, ComboState& s, UINT message, LPARAM lParam)
{
    // Owner-drawn items of the inner list are drawn by the combo box's parent.
    if (auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam); dis && message == WM_DRAWITEM) {
        // The inner list filled this in about itself; the parent knows just the combo box, so
        // type, identifier and window are replaced. Item, rectangle and DC stay as they are.
        dis->CtlType = ODT_COMBOBOX;
        dis->CtlID = static_cast<UINT>(w.id);
        dis->hwndItem = window;
    }
    return SendMessageA(w.parent, message, w.id, lParam);
}

} // namespace

// Besides its own messages this receives keys and focus changes that combo_edit_proc passes on,
// and the children's notifications. Most CB_ messages map straight to an LB_ message for the inner
// list; those that also affect the field or edit have handlers.
LRESULT CALLBACK combobox_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    ComboState& s = control_state<ComboState>(window);
    switch (message) {
    case WM_CREATE:
        return on_create(window, *w, s);
    case WM_GETDLGCODE:
        return on_get_dialog_code(s);
    case WM_WINDOWPOSCHANGING:
        return on_window_pos_changing(*w, s, lParam);
    case WM_DESTROY:
        return on_destroy(s);
    case WM_SETFONT:
        return on_set_font(window, s, message, wParam, lParam);
    case WM_SETFOCUS:
        return on_set_focus(window, s);
    case WM_KILLFOCUS:
        return on_kill_focus(window, s, wParam);
    case WM_COMMAND:
        return on_command(window, s, wParam, lParam);
    case WM_PAINT:
        return on_paint(window, *w, s);
    case WM_ERASEBKGND:
        // on_paint fills the field of the drop-down forms itself, so erasing first would just
        // flicker.
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return on_left_button_down(window, *w, s, lParam);
    case WM_MOUSEMOVE:
        return on_mouse_move(window, s, lParam);
    case WM_LBUTTONUP:
        return on_left_button_up(window, s, lParam);
    case WM_CAPTURECHANGED:
        return on_capture_changed(window, s, lParam);
    case WM_KEYDOWN:
        return on_key_down(window, *w, s, wParam);
    case WM_SYSKEYDOWN:
        return on_sys_key_down(window, *w, s, message, wParam, lParam);
    case WM_CHAR:
        return on_char(window, s, wParam);
    case CB_SHOWDROPDOWN:
        return on_show_drop_down(window, *w, s, wParam);
    case CB_GETDROPPEDSTATE:
        return s.dropped;
    case CB_ADDSTRING:
        return to_list(s.list, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING:
        return to_list(s.list, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING:
        return on_delete_string(window, s, wParam, lParam);
    case CB_RESETCONTENT:
        return on_reset_content(window, s);
    case CB_GETCOUNT:
        return to_list(s.list, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL:
        return to_list(s.list, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL:
        return on_set_current_selection(window, s, wParam);
    case CB_GETLBTEXT:
        return to_list(s.list, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return to_list(s.list, LB_GETTEXTLEN, wParam, lParam);
    case CB_GETITEMDATA:
        return to_list(s.list, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA:
        return to_list(s.list, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING:
        return to_list(s.list, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
        return to_list(s.list, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING:
        return on_select_string(window, s, wParam, lParam);
    case CB_GETITEMHEIGHT:
        return to_list(s.list, LB_GETITEMHEIGHT, 0, 0);
    case CB_SETITEMHEIGHT:
        return to_list(s.list, LB_SETITEMHEIGHT, 0, lParam);
    case CB_LIMITTEXT:
        // Without an edit there is no typed text to limit, and the request simply succeeds.
        return s.edit ? SendMessageA(s.edit, EM_LIMITTEXT, wParam, 0) : TRUE;
    case CB_GETEDITSEL:
        return s.edit ? SendMessageA(s.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        return on_set_edit_selection(s, lParam);
    case CB_GETDROPPEDCONTROLRECT:
        return on_get_dropped_control_rect(window, *w, s, lParam);
    case WM_SETTEXT:
        return on_set_text(s, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return on_get_text(s, message, wParam, lParam);
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        return on_owner_draw(window, *w, s, message, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
