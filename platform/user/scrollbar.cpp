// Scroll bars: the bars of windows (WS_HSCROLL, WS_VSCROLL) and the SCROLLBAR control, their
// ranges and positions, drawing, and the WM_HSCROLL/WM_VSCROLL codes a click sends.

#include <algorithm>

#include "user/controls.h"

namespace kinemo::user {

namespace {

// Keeps the state of two kinds of bar, the pair held in a window and the one inside a scroll-bar
// control, and serves both through the same functions. bar_index turns a window and a bar number
// into a pointer to the right state, which the exported calls then read or change. Painting and
// mouse handling of the control share thumb_geometry, so the zones a click falls in are the ones
// drawn. A click, drag or key does not move the position: it reports a code to the parent, which
// has to set the new position itself.
int max_pos(const ScrollBarState& s)
{
    // The last position still shows a full page: a range of 0..99 with a page of 10 ends at 99 - 9
    // = 90. A page of 0 or 1 takes nothing off.
    int top = s.max - std::max(0, static_cast<int>(s.page) - 1);
    // Never below min, even when the page covers the whole range. The std::clamp calls below
    // depend on this, as they need an upper bound that is not under the lower one.
    return std::max(s.min, top);
}

// The thumb's span along the bar between the arrows: start and length in pixels.
void thumb_geometry(const ScrollBarState& s, int length, int arrow, int* start, int* size)
{
    // For example, a length of 132 with arrows of 16 leaves a track of 100. With range 0..99, page
    // 10 and position 45 the thumb is 10 long, its offset is 90 * 45 / 90 = 45, and it starts at
    // 16 + 45 = 61.
    int track = std::max(0, length - 2 * arrow);
    int range = s.max - s.min + 1;
    // With a page the thumb is proportional but at least 8 pixels; without one it is as long as an
    // arrow. The next step cuts it to the track, which on a short bar may be under 8.
    int thumb = s.page ? std::max(8, MulDiv(track, static_cast<int>(s.page), std::max(range, 1)))
                       : std::min(track, arrow);
    thumb = std::min(thumb, track);
    int span = max_pos(s) - s.min;
    // A span of 0 means there is only one position, so the thumb stays at the start and nothing is
    // divided by zero.
    int offset = span > 0 ? MulDiv(track - thumb, s.pos - s.min, span) : 0;
    *start = arrow + offset;
    *size = thumb;
}

struct ScrollControl : ControlState
{
    ScrollBarState bar;
    // True from a press on the thumb until the button is released; mouse moves are ignored
    // otherwise.
    bool tracking = false;
    // Distance from the thumb's start to the point where it was gripped, so that the thumb does
    // not jump to the mouse.
    int dragOffset = 0;
};

// Finds the state behind a bar number and returns that number, or -1 for an unknown window or bar,
// in which case *state is not written. The pointer leads to the live state, so writing through it
// changes the bar.
int bar_index(HWND window, int bar, ScrollBarState** state)
{
    auto w = find(window);
    if (!w)
        return -1;
    if (bar == SB_CTL) {
        // Only a scroll-bar control has a bar of its own; another control's state is no bar.
        if (w->windowClass->proc != scrollbar_proc)
            return -1;
        *state = &control_state<ScrollControl>(window).bar;
        return SB_CTL;
    }
    if (bar != SB_HORZ && bar != SB_VERT)
        return -1;
    *state = &w->scroll[bar];
    return bar;
}

// A control is its own client area, while the bars of a window lie in its frame, so those need
// RDW_FRAME to be painted again.
void redraw_bar(HWND window, int bar)
{
    if (bar == SB_CTL)
        InvalidateRect(window, nullptr, FALSE);
    else
        RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

bool is_vertical(const Window& w)
{
    return (w.style & SBS_VERT) != 0;
}

// Tells the parent with the scroll message of the bar's direction.
void send_code(HWND window, const Window& w, int code, int pos)
{
    // The position travels in 16 bits, so 70000 arrives as 4464. A parent with a larger range can
    // read the full value with GetScrollInfo and SIF_TRACKPOS during a drag.
    SendMessageA(w.parent, is_vertical(w) ? WM_VSCROLL : WM_HSCROLL,
                 MAKELONG(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(window));
}

} // namespace

void draw_scroll_bar(HDC dc, const RECT& area, bool vertical, const ScrollBarState& s, bool enabled)
{
    int length = vertical ? area.bottom - area.top : area.right - area.left;
    int thickness = vertical ? area.right - area.left : area.bottom - area.top;
    // On a bar too short for two square arrows they share its length: 20 long and 16 thick gives
    // arrows of 10 and no track.
    int arrow = std::min(thickness, length / 2);
    RECT first = vertical ? RECT{area.left, area.top, area.right, area.top + arrow}
                          : RECT{area.left, area.top, area.left + arrow, area.bottom};
    RECT second = vertical ? RECT{area.left, area.bottom - arrow, area.right, area.bottom}
                           : RECT{area.right - arrow, area.top, area.right, area.bottom};
    RECT track = vertical ? RECT{area.left, first.bottom, area.right, second.top}
                          : RECT{first.right, area.top, second.left, area.bottom};
    // The classic track: a checker of face and highlight; a plain highlight here keeps
    // pixels easy to compare.
    FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
    // A range with a single value has nothing to scroll, so it looks the same as a disabled bar:
    // greyed arrows and no thumb.
    UINT inactive = enabled && s.enabled && s.max > s.min ? 0 : DFCS_INACTIVE;
    DrawFrameControl(dc, &first, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
    DrawFrameControl(dc, &second, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
    if (!inactive) {
        int start, size;
        thumb_geometry(s, length, arrow, &start, &size);
        // thumb_geometry counts from the bar's own start, so the area's origin is added here.
        RECT thumb = vertical
                         ? RECT{area.left, area.top + start, area.right, area.top + start + size}
                         : RECT{area.left + start, area.top, area.left + start + size, area.bottom};
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
}

namespace {

LRESULT on_create(ScrollControl& s)
{
    s.bar.max = 0;
    return 0;
}

LRESULT on_paint(HWND window, Window& w, ScrollControl& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc) {
        RECT r;
        GetClientRect(window, &r);
        draw_scroll_bar(dc, r, is_vertical(w), s.bar, !(w.style & WS_DISABLED));
    }
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_left_button_down(HWND window, Window& w, ScrollControl& s, LPARAM lParam)
{
    RECT r;
    GetClientRect(window, &r);
    int length = is_vertical(w) ? r.bottom : r.right;
    // The same arrow size as in draw_scroll_bar; the two must change together, or clicks would no
    // longer match the picture.
    int arrow = std::min<int>(is_vertical(w) ? r.right : r.bottom, length / 2);
    int at = is_vertical(w) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
    int start, size;
    thumb_geometry(s.bar, length, arrow, &start, &size);
    // The zones are tested from the start of the bar to its end, and what is left over is the
    // thumb. With arrows of 16 and a thumb at 61..71, a press at 30 pages up and one at 65 starts
    // a drag with an offset of 4.
    if (at < arrow)
        send_code(window, w, SB_LINEUP, 0);
    else if (at >= length - arrow)
        send_code(window, w, SB_LINEDOWN, 0);
    else if (at < start)
        send_code(window, w, SB_PAGEUP, 0);
    else if (at >= start + size)
        send_code(window, w, SB_PAGEDOWN, 0);
    else {
        s.tracking = true;
        s.dragOffset = at - start;
        // Released without a move, the drag then reports the position it began with.
        s.bar.trackPos = s.bar.pos;
        // Capture keeps the moves and the release coming here when the mouse leaves the bar.
        SetCapture(window);
        return 0;
    }
    // Arrow and page clicks are complete at once; a drag sends its SB_ENDSCROLL on release.
    send_code(window, w, SB_ENDSCROLL, 0);
    return 0;
}

LRESULT on_mouse_move(HWND window, Window& w, ScrollControl& s, LPARAM lParam)
{
    if (s.tracking) {
        RECT r;
        GetClientRect(window, &r);
        int length = is_vertical(w) ? r.bottom : r.right;
        int arrow = std::min<int>(is_vertical(w) ? r.right : r.bottom, length / 2);
        int start, size;
        thumb_geometry(s.bar, length, arrow, &start, &size);
        int at = (is_vertical(w) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - s.dragOffset;
        // The pixels the thumb can travel, at least 1 because MulDiv divides by it.
        int track = std::max(1, length - 2 * arrow - size);
        int span = max_pos(s.bar) - s.bar.min;
        // Turns pixels back into a position, the reverse of thumb_geometry. With a travel of 90
        // and positions 0..90, a thumb start of 66 behind an arrow of 16 gives 50. Dragging past
        // either end stops at the limit.
        s.bar.trackPos =
            std::clamp(s.bar.min + MulDiv(at - arrow, span, track), s.bar.min, max_pos(s.bar));
        send_code(window, w, SB_THUMBTRACK, s.bar.trackPos);
    }
    return 0;
}

LRESULT on_left_button_up(HWND window, Window& w, ScrollControl& s)
{
    if (s.tracking) {
        // Cleared before the calls below, since they can send messages that come back to this
        // control.
        s.tracking = false;
        ReleaseCapture();
        send_code(window, w, SB_THUMBPOSITION, s.bar.trackPos);
        send_code(window, w, SB_ENDSCROLL, 0);
    }
    return 0;
}

LRESULT on_key_down(HWND window, Window& w, WPARAM wParam)
{
    // SB_LINEUP is 0, so -1 has to stand for a key without a code.
    int code = -1;
    switch (wParam) {
    case VK_UP:
    case VK_LEFT:
        code = SB_LINEUP;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        code = SB_LINEDOWN;
        break;
    case VK_PRIOR:
        code = SB_PAGEUP;
        break;
    case VK_NEXT:
        code = SB_PAGEDOWN;
        break;
    case VK_HOME:
        code = SB_TOP;
        break;
    case VK_END:
        code = SB_BOTTOM;
        break;
    default:
        break;
    }
    if (code >= 0) {
        send_code(window, w, code, 0);
        send_code(window, w, SB_ENDSCROLL, 0);
    }
    return 0;
}

LRESULT on_set_position(HWND window, ScrollControl& s, WPARAM wParam, LPARAM lParam)
{
    int old = s.bar.pos;
    // A request outside the range is pulled in: 95 becomes 90 for 0..99 with a page of 10.
    s.bar.pos = std::clamp(static_cast<int>(wParam), s.bar.min, max_pos(s.bar));
    if (lParam)
        InvalidateRect(window, nullptr, FALSE);
    return old;
}

LRESULT on_set_range(HWND window, ScrollControl& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    int old = s.bar.pos;
    s.bar.min = static_cast<int>(wParam);
    s.bar.max = static_cast<int>(lParam);
    // Stored limits may come in any order; if max is below min, max_pos gives min and the position
    // lands there.
    s.bar.pos = std::clamp(s.bar.pos, s.bar.min, max_pos(s.bar));
    if (message == SBM_SETRANGEREDRAW)
        InvalidateRect(window, nullptr, FALSE);
    return old;
}

LRESULT on_get_range(ScrollControl& s, WPARAM wParam, LPARAM lParam)
{
    if (wParam)
        *reinterpret_cast<INT*>(wParam) = s.bar.min;
    if (lParam)
        *reinterpret_cast<INT*>(lParam) = s.bar.max;
    return 0;
}

LRESULT on_set_scroll_info(HWND window, WPARAM wParam, LPARAM lParam)
{
    return SetScrollInfo(window, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lParam), wParam != 0);
}

LRESULT on_enable_arrows(HWND window, ScrollControl& s, WPARAM wParam)
{
    // Only ESB_DISABLE_BOTH disables the bar; a value that names one arrow leaves it enabled.
    s.bar.enabled = wParam != ESB_DISABLE_BOTH;
    InvalidateRect(window, nullptr, FALSE);
    return TRUE;
}

} // namespace

LRESULT CALLBACK scrollbar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    ScrollControl& s = control_state<ScrollControl>(window);
    switch (message) {
    case WM_CREATE:
        return on_create(s);
    case WM_PAINT:
        return on_paint(window, *w, s);
    case WM_ERASEBKGND:
        // Painting covers the whole client area with arrows and track, so erasing first would only
        // flicker.
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and must step the bar as well.
    case WM_LBUTTONDBLCLK:
        return on_left_button_down(window, *w, s, lParam);
    case WM_MOUSEMOVE:
        return on_mouse_move(window, *w, s, lParam);
    case WM_LBUTTONUP:
        return on_left_button_up(window, *w, s);
    case WM_KEYDOWN:
        return on_key_down(window, *w, wParam);
    case SBM_SETPOS:
        return on_set_position(window, s, wParam, lParam);
    case SBM_GETPOS:
        return s.bar.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        return on_set_range(window, s, message, wParam, lParam);
    case SBM_GETRANGE:
        return on_get_range(s, wParam, lParam);
    case SBM_SETSCROLLINFO:
        return on_set_scroll_info(window, wParam, lParam);
    case SBM_GETSCROLLINFO:
        return GetScrollInfo(window, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    case SBM_ENABLE_ARROWS:
        return on_enable_arrows(window, s, wParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

int WINAPI SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    ScrollBarState* s = nullptr;
    if (!info || bar_index(window, bar, &s) < 0)
        return 0;
    // The order matters: the page is limited by the new range, and the position by both. An
    // inverted range shrinks to the single value nMin.
    if (info->fMask & SIF_RANGE) {
        s->min = info->nMin;
        s->max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE)
        s->page = std::min<UINT>(info->nPage, static_cast<UINT>(s->max - s->min + 1));
    if (info->fMask & SIF_POS)
        s->pos = info->nPos;
    // Done even when no position was given, as a new range or page can leave the old one outside.
    s->pos = std::clamp(s->pos, s->min, max_pos(*s));
    if (redraw)
        redraw_bar(window, bar);
    return s->pos;
}

BOOL WINAPI GetScrollInfo(HWND window, int bar, LPSCROLLINFO info)
{
    ScrollBarState* s = nullptr;
    if (!info || bar_index(window, bar, &s) < 0)
        return FALSE;
    // Fields whose mask bit is not set keep what the caller had in them.
    if (info->fMask & SIF_RANGE) {
        info->nMin = s->min;
        info->nMax = s->max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = s->page;
    if (info->fMask & SIF_POS)
        info->nPos = s->pos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = s->trackPos;
    return TRUE;
}

int WINAPI SetScrollPos(HWND window, int bar, int pos, BOOL redraw)
{
    ScrollBarState* s = nullptr;
    if (bar_index(window, bar, &s) < 0)
        return 0;
    // Read beforehand, because SetScrollInfo returns the new position and this call returns the
    // old one.
    int old = s->pos;
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return old;
}

int WINAPI GetScrollPos(HWND window, int bar)
{
    ScrollBarState* s = nullptr;
    return bar_index(window, bar, &s) < 0 ? 0 : s->pos;
}

BOOL WINAPI SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO info{sizeof info, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    ScrollBarState* s = nullptr;
    // Checked here because a 0 from SetScrollInfo can mean either failure or position 0.
    if (bar_index(window, bar, &s) < 0)
        return FALSE;
    SetScrollInfo(window, bar, &info, redraw);
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND window, int bar, LPINT minPos, LPINT maxPos)
{
    ScrollBarState* s = nullptr;
    if (bar_index(window, bar, &s) < 0)
        return FALSE;
    if (minPos)
        *minPos = s->min;
    if (maxPos)
        *maxPos = s->max;
    return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND window, int bar, BOOL show)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    if (bar == SB_CTL)
        return ShowWindow(window, show ? SW_SHOW : SW_HIDE), TRUE;
    DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                 : bar == SB_VERT ? WS_VSCROLL
                                  : WS_HSCROLL | WS_VSCROLL;
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    if (style != w->style) {
        w->style = style;
        // SWP_FRAMECHANGED has the frame worked out again, so the client area gives up or regains
        // the bar's space.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND window, UINT bar, UINT arrows)
{
    ScrollBarState* s = nullptr;
    if (bar_index(window, static_cast<int>(bar), &s) < 0)
        return FALSE;
    s->enabled = arrows != ESB_DISABLE_BOTH;
    redraw_bar(window, static_cast<int>(bar));
    return TRUE;
}

} // extern "C"
