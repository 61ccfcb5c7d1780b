// The BUTTON class in the classic look: push buttons, check boxes, radio buttons, group boxes.

#include <cstring>

#include "commctrl.h"
#include "user/controls.h"
#include "user/menu.h"

namespace kinemo::user {

namespace {

// Implements the button control as one state record per window plus a handler for each message
// that button_proc dispatches. Mouse and keyboard handlers change the pressed look by sending
// BM_SETSTATE, and a completed press ends in click. There the auto types change their check
// through BM_SETCHECK before the parent is told BN_CLICKED. Both messages come back through
// button_proc, so on_set_state and on_set_check are where those fields change, and they invalidate
// the window. paint_button then draws from the record and the window style.
struct ButtonState : ControlState
{
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; on_set_check keeps it in that range and
    // leaves it alone for types that are neither check nor radio.
    UINT check = BST_UNCHECKED;
    bool pushed = false;   // drawn pressed (mouse held inside, or space held)
    bool tracking = false; // the mouse went down on the button
    bool focused = false;
    // Set by BM_SETIMAGE and not deleted here; the handle it replaces goes back to the sender.
    HANDLE image = nullptr;
};

// The type is a number in the low style bits, not a set of flags, so it has to be masked out and
// compared with ==.
UINT button_type(const Window& w)
{
    return w.style & BS_TYPEMASK;
}

// BS_OWNERDRAW is not counted here; callers that want it treated as a push button test it
// separately.
bool is_push(UINT type)
{
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON ||
           type == BS_PUSHBOX;
}

bool is_radio(UINT type)
{
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool is_check(UINT type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}

// A BS_BITMAP push button shows its image centred in place of the caption; false when there is
// no bitmap to show, so the caption is drawn instead.
bool draw_button_bitmap(HDC dc, const Window& w, const ButtonState& s, const RECT& area)
{
    BITMAP info{};
    // Anything but a completely filled BITMAP means there are no usable dimensions, and the
    // caption is drawn.
    if (!(w.style & BS_BITMAP) || !s.image ||
        GetObjectA(s.image, sizeof info, &info) != static_cast<int>(sizeof info))
        return false;
    HDC source = CreateCompatibleDC(dc);
    if (!source)
        return false;
    HGDIOBJ old = SelectObject(source, s.image);
    // An area 100 wide and a bitmap 20 wide give an offset of 40; a bitmap 120 wide gives -10, so
    // it overhangs equally on both sides.
    int x = area.left + (area.right - area.left - info.bmWidth) / 2;
    int y = area.top + (area.bottom - area.top - info.bmHeight) / 2;
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before the DC is deleted, and it stays selectable for
    // the next paint.
    SelectObject(source, old);
    DeleteDC(source);
    return true;
}

void paint_button(HWND window, HDC dc)
{
    // The window must exist: the result is used without a test, relying on button_proc having
    // found it before on_paint runs.
    auto w = find(window);
    ButtonState& s = control_state<ButtonState>(window);
    UINT type = button_type(*w);
    RECT r;
    GetClientRect(window, &r);
    bool enabled = !(w->style & WS_DISABLED);
    // Both ways out of this function must put the old font back.
    HGDIOBJ oldFont = select_control_font(window, dc);

    // The parent draws everything; the button contributes just its rectangle and its state flags,
    // so no background is filled first.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{
            ODT_BUTTON, static_cast<UINT>(w->id), 0, ODA_DRAWENTIRE, 0, window, dc, r, 0};
        if (s.pushed)
            dis.itemState |= ODS_SELECTED;
        if (s.focused)
            dis.itemState |= ODS_FOCUS;
        if (!enabled)
            dis.itemState |= ODS_DISABLED;
        SendMessageA(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
        SelectObject(dc, oldFont);
        return;
    }
    HBRUSH brush = control_colors(window, dc, WM_CTLCOLORBTN);
    // BS_PUSHLIKE counts only on radio and check types; elsewhere the bit is ignored.
    bool pushLike = (w->style & BS_PUSHLIKE) && (is_radio(type) || is_check(type));
    if (type == BS_GROUPBOX) {
        FillRect(dc, &r, brush);
        SIZE extent{0, 0};
        GetTextExtentPoint32A(dc, "M", 1, &extent);
        RECT frame = r;
        // The frame starts half a text line down, so its top edge runs through the middle of the
        // caption: a 16 pixel line puts it at 8.
        frame.top += extent.cy / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!w->text.empty()) {
            // The caption's background is filled over the etched line with 2 pixels to spare on
            // each side. In a box 200 wide, a caption 40 wide measures 8 to 48, so 6 to 50 is
            // filled and the text starts at 8 again. A long caption stops 8 pixels short of the
            // right edge.
            RECT label{r.left + 8, r.top, r.right - 8, r.top + extent.cy};
            RECT measure = label;
            DrawTextA(dc, w->text.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
            label.right = std::min(label.right, measure.right + 2);
            label.left -= 2;
            FillRect(dc, &label, brush);
            label.left += 2;
            draw_control_text(dc, w->text, label, DT_SINGLELINE | DT_LEFT, enabled);
        }
    } else if (is_push(type) || pushLike) {
        // A checked push-like button stays down after the mouse is released; a plain one is down
        // just while pushed.
        bool down = s.pushed || (pushLike && s.check == BST_CHECKED);
        bool isDefault = type == BS_DEFPUSHBUTTON;
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        RECT frame = r;
        // The default button gives its outermost pixel to a dark frame, and the ordinary edge
        // moves in by one.
        if (isDefault) {
            FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&frame, -1, -1);
        }
        if (down && !pushLike)
            FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
        else
            DrawEdge(dc, &frame, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        RECT text = r;
        // Caption or image moves one pixel right and down with the press; the focus rectangle
        // below is taken from r and stays put.
        if (down)
            OffsetRect(&text, 1, 1);
        if (!draw_button_bitmap(dc, *w, s, text))
            draw_control_text(dc, w->text, text, DT_SINGLELINE | DT_CENTER | DT_VCENTER, enabled);
        if (s.focused) {
            RECT focus = r;
            InflateRect(&focus, -4, -4);
            DrawFocusRect(dc, &focus);
        }
    } else {
        FillRect(dc, &r, brush);
        int box = 13;
        bool leftText = (w->style & BS_LEFTTEXT) != 0;
        // Centres the 13 pixel box vertically: in a client area 21 high it starts at 4.
        int top = r.top + (r.bottom - r.top - box) / 2;
        RECT mark = leftText ? RECT{r.right - box, top, r.right, top + box}
                             : RECT{r.left, top, r.left + box, top + box};
        UINT stateFlags = is_radio(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
        if (s.check == BST_CHECKED)
            stateFlags |= DFCS_CHECKED;
        // Assigned rather than added, because the three-state look replaces the radio or check
        // kind. The pushed and inactive flags must therefore come after it.
        if (s.check == BST_INDETERMINATE)
            stateFlags = DFCS_BUTTON3STATE | DFCS_CHECKED;
        if (s.pushed)
            stateFlags |= DFCS_PUSHED;
        if (!enabled)
            stateFlags |= DFCS_INACTIVE;
        DrawFrameControl(dc, &mark, DFC_BUTTON, stateFlags);
        // Leaves 4 pixels between box and text, so with the box on the left the text starts at 17.
        RECT text = leftText ? RECT{r.left, r.top, r.right - box - 4, r.bottom}
                             : RECT{r.left + box + 4, r.top, r.right, r.bottom};
        draw_control_text(dc, w->text, text, DT_SINGLELINE | DT_VCENTER | DT_LEFT, enabled);
        if (s.focused) {
            RECT focus = text;
            // DT_CALCRECT shrinks the rectangle to the text but leaves it at the top, so it is
            // centred again by hand. With a text area of 0 to 21 and a height of 13, the focus
            // rectangle runs from 3 to 18, one pixel beyond the text on either side.
            DrawTextA(dc, w->text.c_str(), -1, &focus, DT_SINGLELINE | DT_CALCRECT);
            int height = focus.bottom - focus.top;
            focus.top = text.top + (text.bottom - text.top - height) / 2 - 1;
            focus.bottom = focus.top + height + 2;
            focus.left -= 1;
            focus.right += 1;
            DrawFocusRect(dc, &focus);
        }
    }
    SelectObject(dc, oldFont);
}

// The auto buttons change state themselves before telling the parent.
void click(HWND window)
{
    auto w = find(window);
    if (!w)
        return;
    ButtonState& s = control_state<ButtonState>(window);
    UINT type = button_type(*w);
    if (type == BS_AUTOCHECKBOX) {
        // Sent as a message so that on_set_check does the repainting, as it does for a program's
        // own BM_SETCHECK.
        SendMessageA(window, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        // Cycles unchecked, checked, indeterminate: 0, 1, 2 and back to 0.
        SendMessageA(window, BM_SETCHECK, (s.check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        // Checks this one and clears the other auto radio buttons of its group.
        HWND parent = w->parent;
        HWND first = window;
        // Walks back to the sibling that starts the group, the nearest one with WS_GROUP, or to
        // the first sibling if none has it.
        while (HWND prev = GetWindow(first, GW_HWNDPREV)) {
            if (find(first)->style & WS_GROUP)
                break;
            first = prev;
        }
        for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
            auto hw = find(h);
            // The first window carries WS_GROUP itself and must not end the loop. With siblings A
            // (group), B, C and D (group), a click on C visits A, B and C and stops at D.
            if (h != first && (hw->style & WS_GROUP))
                break;
            // The class procedure is checked first because the low style bits mean something else
            // in other classes.
            if (hw->windowClass->proc == button_proc && button_type(*hw) == BS_AUTORADIOBUTTON)
                SendMessageA(h, BM_SETCHECK, h == window ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        (void)parent;
    }
    // Comes last, so a parent that asks for BM_GETCHECK in its handler reads the new state.
    // Non-auto types reach this with their check unchanged.
    notify_parent(window, BN_CLICKED);
}

} // namespace

namespace {

// Tells the dialog manager how to treat the button, such as whether it can take or lose the
// default frame.
LRESULT on_get_dialog_code(Window& w)
{
    UINT type = button_type(w);
    if (type == BS_GROUPBOX)
        return DLGC_STATIC;
    if (is_radio(type))
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (type == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (is_push(type) || type == BS_OWNERDRAW)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    return DLGC_BUTTON;
}

LRESULT on_paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc)
        paint_button(window, dc);
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_left_button_down(HWND window, Window& w, ButtonState& s)
{
    UINT type = button_type(w);
    if (type == BS_GROUPBOX)
        return 0;
    SetFocus(window);
    // With the capture, moves and the release still arrive when the pointer has left the button.
    SetCapture(window);
    s.tracking = true;
    SendMessageA(window, BM_SETSTATE, TRUE, 0);
    return 0;
}

LRESULT on_mouse_move(HWND window, ButtonState& s, LPARAM lParam)
{
    if (s.tracking) {
        RECT r;
        GetClientRect(window, &r);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Dragging off the button raises it and dragging back presses it again. PtInRect leaves
        // out the right and bottom edges, so x = 100 is outside a client area 100 wide.
        SendMessageA(window, BM_SETSTATE, PtInRect(&r, p), 0);
    }
    return 0;
}

LRESULT on_left_button_up(HWND window, ButtonState& s)
{
    if (s.tracking) {
        // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise look like a
        // cancelled press.
        s.tracking = false;
        // Must be read before BM_SETSTATE clears it.
        bool inside = s.pushed;
        SendMessageA(window, BM_SETSTATE, FALSE, 0);
        ReleaseCapture();
        // Last, because the parent's handler may destroy the window; s is not touched afterwards.
        if (inside)
            click(window);
    }
    return 0;
}

LRESULT on_capture_changed(HWND window, ButtonState& s, LPARAM lParam)
{
    // Losing the capture to another window cancels the press without a click.
    if (s.tracking && reinterpret_cast<HWND>(lParam) != window) {
        s.tracking = false;
        SendMessageA(window, BM_SETSTATE, FALSE, 0);
    }
    return 0;
}

LRESULT on_key_down(HWND window, Window& w, WPARAM wParam)
{
    UINT type = button_type(w);
    // Key repeat sends this again and again, but on_set_state ignores a state that is already set.
    if (wParam == VK_SPACE && type != BS_GROUPBOX)
        SendMessageA(window, BM_SETSTATE, TRUE, 0);
    return 0;
}

LRESULT on_key_up(HWND window, ButtonState& s, WPARAM wParam)
{
    // A press that was cancelled by losing the focus has cleared pushed, so the late key-up does
    // not click.
    if (wParam == VK_SPACE && s.pushed) {
        SendMessageA(window, BM_SETSTATE, FALSE, 0);
        click(window);
    }
    return 0;
}

LRESULT on_set_focus(HWND window, Window& w, ButtonState& s)
{
    s.focused = true;
    InvalidateRect(window, nullptr, FALSE);
    if (w.style & BS_NOTIFY)
        notify_parent(window, BN_SETFOCUS);
    return 0;
}

LRESULT on_kill_focus(HWND window, Window& w, ButtonState& s)
{
    s.focused = false;
    // Raises a button held down by the space bar, since its key-up will go to another window.
    if (s.pushed)
        SendMessageA(window, BM_SETSTATE, FALSE, 0);
    InvalidateRect(window, nullptr, FALSE);
    if (w.style & BS_NOTIFY)
        notify_parent(window, BN_KILLFOCUS);
    return 0;
}

LRESULT on_set_check(HWND window, Window& w, ButtonState& s, WPARAM wParam)
{
    UINT type = button_type(w);
    UINT value = static_cast<UINT>(wParam);
    // Only the three-state types may store indeterminate: BM_SETCHECK with 2 on a BS_AUTOCHECKBOX
    // stores 1, and a value such as 7 becomes 1 for any type.
    if (type != BS_3STATE && type != BS_AUTO3STATE && value == BST_INDETERMINATE)
        value = BST_CHECKED;
    if (value > BST_INDETERMINATE)
        value = BST_CHECKED;
    if (!is_check(type) && !is_radio(type))
        return 0;
    if (s.check != value) {
        s.check = value;
        InvalidateRect(window, nullptr, FALSE);
    }
    // A checked radio button is a tab stop; the others of its group are not.
    if (type == BS_AUTORADIOBUTTON) {
        if (value == BST_CHECKED)
            w.style |= WS_TABSTOP;
        else
            w.style &= ~WS_TABSTOP;
    }
    return 0;
}

LRESULT on_set_state(HWND window, Window& w, ButtonState& s, WPARAM wParam)
{
    bool pushed = wParam != 0;
    if (s.pushed != pushed) {
        s.pushed = pushed;
        InvalidateRect(window, nullptr, FALSE);
        // Paints at once, so the press shows before the parent's click handler runs.
        UpdateWindow(window);
        if (w.style & BS_NOTIFY)
            notify_parent(window, pushed ? BN_HILITE : BN_UNHILITE);
    }
    return 0;
}

LRESULT on_set_style(HWND window, Window& w, WPARAM wParam, LPARAM lParam)
{
    // Replaces just the low 16 bits, the button's own styles; the window styles above them, such
    // as WS_DISABLED, are kept.
    w.style = (w.style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
    if (LOWORD(lParam))
        InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_click(HWND window, Window& w)
{
    if (!(w.style & WS_DISABLED)) {
        // Pressing and releasing gives the same state changes and BS_NOTIFY notifications as a
        // real click, but takes neither focus nor capture.
        SendMessageA(window, BM_SETSTATE, TRUE, 0);
        SendMessageA(window, BM_SETSTATE, FALSE, 0);
        click(window);
    }
    return 0;
}

LRESULT on_set_image(HWND window, ButtonState& s, LPARAM lParam)
{
    HANDLE old = s.image;
    s.image = reinterpret_cast<HANDLE>(lParam);
    InvalidateRect(window, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

LRESULT on_look_changed(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = DefWindowProcA(window, message, wParam, lParam);
    InvalidateRect(window, nullptr, TRUE);
    return r;
}

LRESULT on_nc_hit_test(Window& w)
{
    UINT type = button_type(w);
    // Lets the mouse through to the controls that the group box surrounds.
    if (type == BS_GROUPBOX)
        return HTTRANSPARENT;
    return HTCLIENT;
}

} // namespace

LRESULT CALLBACK button_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    ButtonState& s = control_state<ButtonState>(window);
    switch (message) {
    case WM_GETDLGCODE:
        return on_get_dialog_code(*w);
    case WM_PAINT:
        return on_paint(window);
    case WM_ERASEBKGND:
        // Reported as erased because paint_button fills the whole client area itself, which avoids
        // flicker.
        return 1;
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as an ordinary press, so rapid clicks are not
    // lost.
    case WM_LBUTTONDBLCLK:
        return on_left_button_down(window, *w, s);
    case WM_MOUSEMOVE:
        return on_mouse_move(window, s, lParam);
    case WM_LBUTTONUP:
        return on_left_button_up(window, s);
    case WM_CAPTURECHANGED:
        return on_capture_changed(window, s, lParam);
    case WM_KEYDOWN:
        return on_key_down(window, *w, wParam);
    case WM_KEYUP:
        return on_key_up(window, s, wParam);
    case WM_CHAR:
        return 0;
    case WM_SETFOCUS:
        return on_set_focus(window, *w, s);
    case WM_KILLFOCUS:
        return on_kill_focus(window, *w, s);
    case BM_GETCHECK:
        return s.check;
    case BM_SETCHECK:
        return on_set_check(window, *w, s, wParam);
    case BM_GETSTATE:
        // Check state and flags share one value: checked with the focus is 1 | 8 = 9.
        return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        return on_set_state(window, *w, s, wParam);
    case BM_SETSTYLE:
        return on_set_style(window, *w, wParam, lParam);
    case BM_CLICK:
        return on_click(window, *w);
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(s.image);
    case BM_SETIMAGE:
        return on_set_image(window, s, lParam);
    case WM_SETTEXT:
    case WM_ENABLE:
        return on_look_changed(window, message, wParam, lParam);
    case WM_NCHITTEST:
        return on_nc_hit_test(*w);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
