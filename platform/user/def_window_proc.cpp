// The default window procedure: what a window does with the messages its own procedure leaves.

#include <algorithm>
#include <cstring>

#include "user/menu.h"
#include "user/user_private.h"

using namespace kinemo::user;

namespace {

// Answers the messages that a window's own procedure passes on. DefWindowProcA looks up the
// window's record and hands the message to one small handler for its kind. Many handlers only
// translate: they send a higher-level message back to the window, so its own procedure can step in
// at each stage. A press on the close button runs from HTCLOSE through WM_NCLBUTTONDOWN,
// WM_SYSCOMMAND and WM_CLOSE to DestroyWindow. The key handlers share one per-thread flag that
// tells a lone Alt from Alt used with another key.
LRESULT copy_text(const std::string& text, WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return 0;
    // The size counts the terminator, hence the minus one; the zero check above keeps that from
    // wrapping. "Hello" with size 4 copies "Hel", adds the zero and returns 3.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// A class background may be a system colour number plus one instead of a handle: COLOR_WINDOW + 1
// is 6 and gives system colour 5. Null passes through and tells on_erase_background not to paint.
HBRUSH class_brush(const Window& w)
{
    HBRUSH b = w.windowClass->background;
    uintptr_t v = reinterpret_cast<uintptr_t>(b);
    if (v > 0 && v <= 31) // COLOR_x + 1
        return GetSysColorBrush(static_cast<int>(v - 1));
    return b;
}

// Tests run in window coordinates and the first match wins, so their order matters: client area,
// scroll bars, menu bar, caption, then sizing frame.
LRESULT hit_test(Window& w, POINT screen)
{
    POINT origin = window_to_screen_offset(w);
    POINT p{screen.x - origin.x, screen.y - origin.y};
    RECT whole{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    if (!PtInRect(&whole, p))
        return HTNOWHERE;
    if (PtInRect(&w.client, p))
        return HTCLIENT;
    // The menu flag is false here, so in.top is the row where a menu bar starts, not where it
    // ends.
    RECT in = nonclient_insets(w.style, w.exStyle, false);
    // The bars lie between the client area and the frame; the frame beyond them sizes.
    if ((w.style & WS_VSCROLL) && p.x >= w.client.right &&
        p.x < w.client.right + GetSystemMetrics(SM_CXVSCROLL) && p.y >= w.client.top &&
        p.y < w.client.bottom)
        return HTVSCROLL;
    if ((w.style & WS_HSCROLL) && p.y >= w.client.bottom &&
        p.y < w.client.bottom + GetSystemMetrics(SM_CYHSCROLL) && p.x >= w.client.left &&
        p.x < w.client.right)
        return HTHSCROLL;
    // This must come before the caption test, which accepts the rows above the client area and
    // would claim the menu bar too.
    if (has_menu_bar(w) && p.y < w.client.top && p.y >= in.top &&
        p.y < in.top + GetSystemMetrics(SM_CYMENU) && p.x >= in.left)
        return HTMENU;
    // WS_CAPTION is made of two style bits, so the whole mask is compared; a plain border has just
    // one of them. The left inset serves as the frame's thickness at the top, and rows above it
    // fall through to the sizing tests.
    if ((w.style & WS_CAPTION) == WS_CAPTION && p.y < w.client.top && p.y >= in.left) {
        int caption = GetSystemMetrics(SM_CYCAPTION);
        // The close button is as wide as the caption is high. In a window 200 wide with a right
        // inset of 4 and a caption of 19, it starts at column 177.
        if ((w.style & WS_SYSMENU) && p.x >= whole.right - in.right - caption)
            return HTCLOSE;
        return HTCAPTION;
    }
    if (w.style & WS_THICKFRAME) {
        int f = GetSystemMetrics(SM_CXFRAME);
        bool left = p.x < f, right = p.x >= whole.right - f;
        bool top = p.y < f, bottom = p.y >= whole.bottom - f;
        // Corners are tested before sides, because a corner point also satisfies both side tests.
        if (top && left)
            return HTTOPLEFT;
        if (top && right)
            return HTTOPRIGHT;
        if (bottom && left)
            return HTBOTTOMLEFT;
        if (bottom && right)
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    return HTBORDER;
}

} // namespace

namespace {

// Alt pressed and released with no other key between opens the menu bar.
thread_local bool t_altAlone = false;

} // namespace

namespace {

LRESULT on_nc_create(Window& w, LPARAM lParam)
{
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // The name may be a resource number packed into the pointer, which must not be read as an
    // address.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
        w.text = cs->lpszName;
    // FALSE here would make the window's creation fail.
    return TRUE;
}

// Shrinks the rectangle in place from the window's bounds to its client area.
LRESULT on_nc_calc_size(Window& w, LPARAM lParam)
{
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect)
        return 0;
    RECT in = nonclient_insets(w.style, w.exStyle, has_menu_bar(w));
    rect->left += in.left;
    rect->top += in.top;
    // The clamp keeps a tiny window from getting a negative client size. With insets of 4, a span
    // from 0 to 6 becomes 4 to 4, which is empty.
    rect->right = std::max(rect->left, rect->right - in.right);
    rect->bottom = std::max(rect->top, rect->bottom - in.bottom);
    return 0;
}

LRESULT on_nc_paint(HWND window)
{
    draw_nonclient(window);
    return 0;
}

LRESULT on_nc_activate(HWND window)
{
    invalidate_frame(window);
    // TRUE lets the change of activation go ahead.
    return TRUE;
}

LRESULT on_set_text(HWND window, Window& w, LPARAM lParam)
{
    // A null pointer clears the text.
    w.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    if ((w.style & WS_CAPTION) == WS_CAPTION)
        invalidate_frame(window);
    return TRUE;
}

// The BeginPaint and EndPaint pair marks the window as painted; without it WM_PAINT would keep
// coming back.
LRESULT on_paint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_erase_background(Window& w, WPARAM wParam)
{
    HBRUSH brush = class_brush(w);
    // Zero reports that the background was not erased.
    if (!brush)
        return 0;
    RECT r = client_rect_of(w);
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    return 1;
}

LRESULT on_close(HWND window)
{
    DestroyWindow(window);
    return 0;
}

LRESULT on_sys_command(HWND window, WPARAM wParam, LPARAM lParam)
{
    // The low four bits of the command may carry extra data and are masked off: SC_MOUSEMENU +
    // HTMENU is 0xF095 and compares as 0xF090.
    if ((wParam & 0xFFF0) == SC_CLOSE)
        SendMessageA(window, WM_CLOSE, 0, 0);
    else if ((wParam & 0xFFF0) == SC_KEYMENU)
        track_menu_bar(window, static_cast<UINT>(lParam), POINT{0, 0}, false);
    else if ((wParam & 0xFFF0) == SC_MOUSEMENU)
        track_menu_bar(window, 0, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, true);
    return 0;
}

// Bit 29 of lParam says that Alt is down. The menu bar belongs to the top-level window, so a key
// typed in a child is sent there. Alt+Space is left out.
LRESULT on_sys_char(HWND window, WPARAM wParam, LPARAM lParam)
{
    // Alt and a letter opens the menu of the bar with that mnemonic.
    if (HWND top = root_of(window); top && (lParam & (1 << 29)) && wParam != VK_SPACE) {
        auto t = find(top);
        if (t && has_menu_bar(*t))
            SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
    }
    return 0;
}

// The menu bar and close button become system commands on the press itself. Elsewhere in the
// frame, a press only activates the top-level window if it is not active yet.
LRESULT on_nc_left_button_down(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (wParam == HTMENU)
        SendMessageA(window, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lParam);
    else if (wParam == HTCLOSE)
        SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, lParam);
    else if (HWND top = root_of(window); top && GetActiveWindow() != top)
        SetActiveWindow(top);
    return 0;
}

// The question climbs through the parents that use this handler, so the outermost one decides
// first. TRUE stops the search, while FALSE lets each child below set its own cursor.
LRESULT on_set_cursor(Window& w, WPARAM wParam, LPARAM lParam)
{
    // A child asks its parent first; the class cursor applies in the client area.
    if (w.parent && (w.style & WS_CHILD) && SendMessageA(w.parent, WM_SETCURSOR, wParam, lParam))
        return TRUE;
    if (LOWORD(lParam) == HTCLIENT) {
        if (w.windowClass->cursor)
            SetCursor(w.windowClass->cursor);
        return FALSE;
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return FALSE;
}

LRESULT on_mouse_activate(Window& w, WPARAM wParam, LPARAM lParam)
{
    // A nonzero answer from the parent wins over the default. If the parent uses this same
    // handler, the question goes on up to the first window that is not a child.
    if (w.parent && (w.style & WS_CHILD))
        if (LRESULT r = SendMessageA(w.parent, WM_MOUSEACTIVATE, wParam, lParam))
            return r;
    return MA_ACTIVATE;
}

// WM_MOVE and WM_SIZE are produced here, so a window procedure that keeps WM_WINDOWPOSCHANGED to
// itself does not get them from this handler.
LRESULT on_window_pos_changed(HWND window, Window& w, LPARAM lParam)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    if (!wp)
        return 0;
    // The SWP flags are negative: a clear SWP_NOMOVE means the window moved. The client rectangle
    // is relative to the window's corner, so 100 plus 4 reports 104.
    if (!(wp->flags & SWP_NOMOVE))
        SendMessageA(window, WM_MOVE, 0,
                     MAKELONG(w.rect.left + w.client.left, w.rect.top + w.client.top));
    // A changed frame can alter the client area even when the outer size stays the same.
    if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) {
        RECT c = client_rect_of(w);
        UINT kind = (w.style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                    : (w.style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                              : SIZE_RESTORED;
        SendMessageA(window, WM_SIZE, kind, MAKELONG(c.right, c.bottom));
    }
    return 0;
}

LRESULT on_set_font(HWND window, Window& w, WPARAM wParam, LPARAM lParam)
{
    // Just the handle is stored; the font is neither copied nor freed here.
    w.font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam))
        InvalidateRect(window, nullptr, TRUE);
    return 0;
}

// The text background colour and the returned brush use the same system colour; otherwise the text
// would stand in boxes of another shade.
LRESULT on_control_color(UINT message, WPARAM wParam)
{
    HDC dc = reinterpret_cast<HDC>(wParam);
    bool editLike = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(editLike ? COLOR_WINDOW : COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(editLike ? COLOR_WINDOW : COLOR_BTNFACE));
}

LRESULT on_key_down(HWND window, WPARAM wParam)
{
    // A key other than Alt means that Alt is no longer pressed alone.
    t_altAlone = false;
    // The keyboard's context menu: the menu key or Shift+F10, with no position (-1, -1).
    if (wParam == VK_APPS || (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)) {
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
    } else if (wParam == VK_F10) {
        if (HWND top = root_of(window); top && find(top) && has_menu_bar(*find(top)))
            SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
    }
    return 0;
}

LRESULT on_right_button_up(HWND window, LPARAM lParam)
{
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // WM_RBUTTONUP carries client coordinates, but WM_CONTEXTMENU expects screen coordinates.
    ClientToScreen(window, &p);
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(p.x, p.y));
    return 0;
}

LRESULT on_sys_key_up(HWND window, WPARAM wParam)
{
    if (wParam == VK_MENU && t_altAlone) {
        // The flag is cleared before the send, so messages handled while the menu is open do not
        // find it still set.
        t_altAlone = false;
        if (HWND top = root_of(window); top && find(top) && has_menu_bar(*find(top)))
            SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
    }
    return 0;
}

LRESULT on_sys_key_down(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (wParam == VK_MENU) {
        // Bit 30 is set when the key was already down. Auto-repeat must not arm the flag again, or
        // Alt+X with Alt held on would open the menu at release.
        if (!(lParam & (1 << 30)))
            t_altAlone = true;
        return 0;
    }
    t_altAlone = false;
    // Bit 29 tells Alt+F4 from F4 alone. F10 without Alt also arrives as a system key, with that
    // bit clear.
    if (wParam == VK_F4 && (lParam & (1 << 29)))
        SendMessageA(root_of(window), WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
    else if (wParam == VK_F10 && !(lParam & (1 << 29)))
        if (HWND top = root_of(window); top && find(top) && has_menu_bar(*find(top)))
            SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
    return 0;
}

// wParam goes up unchanged, so the window that finally handles it still learns where the click
// fell.
LRESULT on_context_menu(Window& w, WPARAM wParam, LPARAM lParam)
{
    if (w.parent && (w.style & WS_CHILD))
        SendMessageA(w.parent, WM_CONTEXTMENU, wParam, lParam);
    return 0;
}

// Climbs until a parent handles the wheel, whose answer is returned.
LRESULT on_mouse_wheel(Window& w, WPARAM wParam, LPARAM lParam)
{
    if (w.parent && (w.style & WS_CHILD))
        return SendMessageA(w.parent, WM_MOUSEWHEEL, wParam, lParam);
    return 0;
}

LRESULT on_help(Window& w, WPARAM wParam, LPARAM lParam)
{
    if (w.parent && (w.style & WS_CHILD))
        return SendMessageA(w.parent, WM_HELP, wParam, lParam);
    return 0;
}

} // namespace

// An unknown window yields 0, as does a message without a case here.
extern "C" LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return on_nc_create(*w, lParam);
    case WM_NCCALCSIZE:
        return on_nc_calc_size(*w, lParam);
    case WM_NCHITTEST:
        // The macros extend the sign, so a low word of 0xFFFB means -5, a point left of the
        // screen's origin.
        return hit_test(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        return on_nc_paint(window);
    case WM_NCACTIVATE:
        return on_nc_activate(window);
    case WM_SETTEXT:
        return on_set_text(window, *w, lParam);
    case WM_GETTEXT:
        return copy_text(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_PAINT:
        return on_paint(window);
    case WM_ERASEBKGND:
        return on_erase_background(*w, wParam);
    case WM_CLOSE:
        return on_close(window);
    case WM_SYSCOMMAND:
        return on_sys_command(window, wParam, lParam);
    case WM_SYSCHAR:
        return on_sys_char(window, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        return on_nc_left_button_down(window, wParam, lParam);
    case WM_SETCURSOR:
        return on_set_cursor(*w, wParam, lParam);
    case WM_MOUSEACTIVATE:
        return on_mouse_activate(*w, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
        return on_window_pos_changed(window, *w, lParam);
    case WM_GETMINMAXINFO:
        return 0;
    case WM_SETFONT:
        return on_set_font(window, *w, wParam, lParam);
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return on_control_color(message, wParam);
    case WM_KEYDOWN:
        return on_key_down(window, wParam);
    case WM_RBUTTONUP:
        return on_right_button_up(window, lParam);
    case WM_SYSKEYUP:
        return on_sys_key_up(window, wParam);
    case WM_SYSKEYDOWN:
        return on_sys_key_down(window, wParam, lParam);
    case WM_CONTEXTMENU:
        return on_context_menu(*w, wParam, lParam);
    case WM_MOUSEWHEEL:
        return on_mouse_wheel(*w, wParam, lParam);
    case WM_HELP:
        return on_help(*w, wParam, lParam);
    case WM_SHOWWINDOW:
    case WM_CANCELMODE:
        return 0;
    default:
        return 0;
    }
}

// Calls go through call_window_proc, not straight to the pointer.
extern "C" LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam)
{
    return call_window_proc(proc, window, message, wParam, lParam);
}
