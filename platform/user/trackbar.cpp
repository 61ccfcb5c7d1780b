// The trackbar in the classic look: a channel, a thumb, ticks and a selection range.

#include <algorithm>

#include "commctrl.h"
#include "user/controls.h"

namespace kinemo::user {

namespace {

// State of one trackbar. move_to keeps pos between min and max, and at min if the range is
// reversed, so code that changes the range must call it again.
struct TrackState : ControlState
{
    int min = 0;
    int max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    // At least 1: paint steps by it and TBM_GETNUMTICS divides by it.
    int frequency = 1;
    // True from a press on the thumb until the button is released; the mouse is captured for that
    // time.
    bool tracking = false;
    int selStart = -1; // the selection range (TBS_ENABLESELRANGE); -1: none
    int selEnd = -1;
};

// The 8 pixels left at each end keep the thumb, which reaches 5 or 6 pixels past its centre,
// inside the window. A horizontal bar of 200 by 30 without a selection gets a channel from 8 to
// 192 across and 13 to 17 down.
RECT channel_of(HWND window)
{
    auto w = find(window);
    RECT r;
    GetClientRect(window, &r);
    bool vertical = (w->style & TBS_VERT) != 0;
    // A channel that shows a selection is wider, to leave room for it inside its edge.
    int half = (w->style & TBS_ENABLESELRANGE) ? 5 : 2;
    if (vertical)
        return RECT{r.right / 2 - half, r.top + 8, r.right / 2 + half, r.bottom - 8};
    return RECT{r.left + 8, r.bottom / 2 - half, r.right - 8, r.bottom / 2 + half};
}

// Places the thumb centre in proportion along the channel. With a channel from 8 to 192, range 0
// to 100 and pos 50, the offset is 92 and the thumb runs from 95 to 106. An empty range puts it at
// the start and avoids a division by zero.
RECT thumb_of(HWND window, const TrackState& s)
{
    auto w = find(window);
    RECT c = channel_of(window);
    bool vertical = (w->style & TBS_VERT) != 0;
    int span = vertical ? c.bottom - c.top : c.right - c.left;
    int at = s.max > s.min ? MulDiv(span, s.pos - s.min, s.max - s.min) : 0;
    RECT r;
    GetClientRect(window, &r);
    if (vertical)
        return RECT{r.left + 2, c.top + at - 5, r.right - 2, c.top + at + 6};
    return RECT{c.left + at - 5, r.top + 2, c.left + at + 6, r.bottom - 2};
}

bool is_vertical(const Window& w)
{
    return (w.style & TBS_VERT) != 0;
}

// Tells the parent with the scroll message of the bar's direction; the thumb's codes carry
// the position.
void notify_scroll(HWND window, const TrackState& s, int code)
{
    auto w = find(window);
    // Sent, not posted, so the parent has reacted before this returns; callers move the thumb
    // first so that TBM_GETPOS gives the new value. The message has just 16 bits for the position,
    // so a larger one must be read with TBM_GETPOS.
    SendMessageA(w->parent, is_vertical(*w) ? WM_VSCROLL : WM_HSCROLL,
                 MAKELONG(code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? s.pos : 0),
                 reinterpret_cast<LPARAM>(window));
}

// Changes the position without telling the parent; input handlers do that themselves, so a
// position set by the program causes no scroll message.
void move_to(HWND window, TrackState& s, int pos)
{
    // std::clamp needs its lower bound not above the upper one, which the inner max ensures. With
    // min 50 and max 10, for instance, the result is 50.
    pos = std::clamp(pos, s.min, std::max(s.min, s.max));
    if (pos != s.pos) {
        s.pos = pos;
        InvalidateRect(window, nullptr, TRUE);
    }
}

// The position under a client point along the channel.
int position_at(HWND window, const TrackState& s, POINT p)
{
    auto w = find(window);
    bool vertical = is_vertical(*w);
    RECT c = channel_of(window);
    // At least 1, because a window shorter than its margins would give a zero or negative divisor.
    int span = std::max<LONG>(1, vertical ? c.bottom - c.top : c.right - c.left);
    int at = vertical ? p.y - c.top : p.x - c.left;
    // The reverse of thumb_of: x = 54 in a channel from 8 to 192 is 46 of 184 pixels, or 25 in a
    // range of 0 to 100. A point outside the channel gives a value outside the range, which
    // move_to clamps.
    return s.min + MulDiv(at, s.max - s.min, span);
}

} // namespace

namespace {

LRESULT on_set_position(HWND window, TrackState& s, LPARAM lParam)
{
    move_to(window, s, static_cast<int>(lParam));
    return 0;
}

LRESULT on_set_range(HWND window, TrackState& s, LPARAM lParam)
{
    // Both ends are signed 16-bit values, so negative limits work here; a wider range needs the
    // messages that set one end at a time.
    s.min = static_cast<short>(LOWORD(lParam));
    s.max = static_cast<short>(HIWORD(lParam));
    move_to(window, s, s.pos);
    // Needed even when pos is unchanged, since the new range moves the thumb and the ticks.
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_set_range_min(HWND window, TrackState& s, LPARAM lParam)
{
    s.min = static_cast<int>(lParam);
    // The old position may now lie below the new minimum, so it is clamped again.
    move_to(window, s, s.pos);
    return 0;
}

LRESULT on_set_range_max(HWND window, TrackState& s, LPARAM lParam)
{
    s.max = static_cast<int>(lParam);
    move_to(window, s, s.pos);
    return 0;
}

LRESULT on_set_tic_frequency(HWND window, TrackState& s, WPARAM wParam)
{
    // Zero is raised to 1, or the tick loop in paint would never advance.
    s.frequency = std::max(1, static_cast<int>(wParam));
    InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_set_page_size(TrackState& s, LPARAM lParam)
{
    int old = s.page;
    s.page = static_cast<int>(lParam);
    return old;
}

LRESULT on_set_line_size(TrackState& s, LPARAM lParam)
{
    int old = s.line;
    s.line = static_cast<int>(lParam);
    return old;
}

LRESULT on_get_channel_rect(HWND window, LPARAM lParam)
{
    if (lParam)
        *reinterpret_cast<RECT*>(lParam) = channel_of(window);
    return 0;
}

// Takes both ends as signed 16-bit values. wParam tells whether to redraw now, so a caller can
// make several changes and repaint once.
LRESULT on_set_selection(HWND window, TrackState& s, WPARAM wParam, LPARAM lParam)
{
    s.selStart = static_cast<short>(LOWORD(lParam));
    s.selEnd = static_cast<short>(HIWORD(lParam));
    if (wParam)
        InvalidateRect(window, nullptr, TRUE);
    return 0;
}

// Sets one end from the full lParam, so it also reaches values that do not fit in the 16 bits of
// TBM_SETSEL.
LRESULT on_set_selection_bound(HWND window, TrackState& s, UINT message, WPARAM wParam,
                               LPARAM lParam)
{
    (message == TBM_SETSELSTART ? s.selStart : s.selEnd) = static_cast<int>(lParam);
    if (wParam)
        InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_clear_selection(HWND window, TrackState& s, WPARAM wParam)
{
    s.selStart = s.selEnd = -1;
    if (wParam)
        InvalidateRect(window, nullptr, TRUE);
    return 0;
}

LRESULT on_get_thumb_rect(HWND window, TrackState& s, LPARAM lParam)
{
    if (lParam)
        *reinterpret_cast<RECT*>(lParam) = thumb_of(window, s);
    return 0;
}

// A press on the thumb starts a drag. A press elsewhere moves one page towards the point: from 40
// with a page of 20, a click at 75 goes to 60 and reports TB_PAGEDOWN.
LRESULT on_left_button_down(HWND window, TrackState& s, LPARAM lParam)
{
    SetFocus(window);
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT thumb = thumb_of(window, s);
    if (PtInRect(&thumb, p)) {
        s.tracking = true;
        // Keeps the moves and the button release coming here when the mouse leaves the window
        // during the drag.
        SetCapture(window);
        return 0;
    }
    bool before = position_at(window, s, p) < s.pos;
    move_to(window, s, s.pos + (before ? -s.page : s.page));
    notify_scroll(window, s, before ? TB_PAGEUP : TB_PAGEDOWN);
    notify_scroll(window, s, TB_ENDTRACK);
    return 0;
}

// The thumb centres on the mouse during a drag. The parent hears of each move, even one too small
// to change the position.
LRESULT on_mouse_move(HWND window, TrackState& s, LPARAM lParam)
{
    if (s.tracking) {
        move_to(window, s,
                position_at(window, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        notify_scroll(window, s, TB_THUMBTRACK);
    }
    return 0;
}

LRESULT on_left_button_up(HWND window, TrackState& s)
{
    if (s.tracking) {
        // Cleared before the calls below, so a mouse move handled while they run no longer drags
        // the thumb. The parent gets the final position first and TB_ENDTRACK last.
        s.tracking = false;
        ReleaseCapture();
        notify_scroll(window, s, TB_THUMBPOSITION);
        notify_scroll(window, s, TB_ENDTRACK);
    }
    return 0;
}

// Left and up lower the position, right and down raise it, whichever way the bar runs. The target
// may pass the end of the range because move_to clamps it; the parent is told even if nothing
// moved.
LRESULT on_key_down(HWND window, TrackState& s, WPARAM wParam)
{
    int code = -1, target = s.pos;
    switch (wParam) {
    case VK_LEFT:
    case VK_UP:
        code = TB_LINEUP;
        target = s.pos - s.line;
        break;
    case VK_RIGHT:
    case VK_DOWN:
        code = TB_LINEDOWN;
        target = s.pos + s.line;
        break;
    case VK_PRIOR:
        code = TB_PAGEUP;
        target = s.pos - s.page;
        break;
    case VK_NEXT:
        code = TB_PAGEDOWN;
        target = s.pos + s.page;
        break;
    case VK_HOME:
        code = TB_TOP;
        target = s.min;
        break;
    case VK_END:
        code = TB_BOTTOM;
        target = s.max;
        break;
    default:
        // Other keys stop here, so the parent gets no message for them.
        return 0;
    }
    move_to(window, s, target);
    notify_scroll(window, s, code);
    notify_scroll(window, s, TB_ENDTRACK);
    return 0;
}

// Draws from back to front: background, channel, selection, ticks, and the thumb last so that it
// covers what lies beneath.
LRESULT on_paint(HWND window, Window& w, TrackState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc) {
        RECT r;
        GetClientRect(window, &r);
        FillRect(dc, &r, control_colors(window, dc, WM_CTLCOLORSTATIC));
        RECT c = channel_of(window);
        DrawEdge(dc, &c, EDGE_SUNKEN, BF_RECT);
        // The range must not be empty, since both clamping and scaling below depend on max being
        // above min.
        if ((w.style & TBS_ENABLESELRANGE) && s.selStart >= 0 && s.selEnd > s.selStart &&
            s.max > s.min) {
            // The selection shows as a highlighted part of the channel.
            int span = is_vertical(w) ? c.bottom - c.top : c.right - c.left;
            // Ends outside the range are pulled to its limits. In a channel of 184 pixels with
            // range 0 to 100, a selection from 25 to 75 covers offsets 46 to 138.
            int a = MulDiv(span, std::clamp(s.selStart, s.min, s.max) - s.min, s.max - s.min);
            int b = MulDiv(span, std::clamp(s.selEnd, s.min, s.max) - s.min, s.max - s.min);
            // The 2 pixels on each side leave the sunken edge of the channel visible.
            RECT sel = is_vertical(w) ? RECT{c.left + 2, c.top + a, c.right - 2, c.top + b}
                                      : RECT{c.left + a, c.top + 2, c.left + b, c.bottom - 2};
            FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        if ((w.style & TBS_AUTOTICKS) && !(w.style & TBS_NOTICKS) && s.max > s.min) {
            for (int v = s.min; v <= s.max; v += s.frequency) {
                int span = is_vertical(w) ? c.bottom - c.top : c.right - c.left;
                // The same scaling as in thumb_of, so a tick lines up with the thumb's centre at
                // that value.
                int at = MulDiv(span, v - s.min, s.max - s.min);
                RECT tick = is_vertical(w)
                                ? RECT{r.right - 4, c.top + at, r.right - 1, c.top + at + 1}
                                : RECT{c.left + at, r.bottom - 4, c.left + at + 1, r.bottom - 1};
                FillRect(dc, &tick, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        RECT thumb = thumb_of(window, s);
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
    EndPaint(window, &ps);
    return 0;
}

} // namespace

LRESULT CALLBACK trackbar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    TrackState& s = control_state<TrackState>(window);
    switch (message) {
    case TBM_GETPOS:
        return s.pos;
    case TBM_GETRANGEMIN:
        return s.min;
    case TBM_GETRANGEMAX:
        return s.max;
    case TBM_SETPOS:
        return on_set_position(window, s, lParam);
    case TBM_SETRANGE:
        return on_set_range(window, s, lParam);
    case TBM_SETRANGEMIN:
        return on_set_range_min(window, s, lParam);
    case TBM_SETRANGEMAX:
        return on_set_range_max(window, s, lParam);
    case TBM_SETTICFREQ:
        return on_set_tic_frequency(window, s, wParam);
    case TBM_GETNUMTICS:
        // Counts the ticks that paint steps through: 0 to 100 by 30 gives 100 / 30 + 1 = 4, at 0,
        // 30, 60 and 90.
        return (s.max - s.min) / s.frequency + 1;
    case TBM_SETPAGESIZE:
        return on_set_page_size(s, lParam);
    case TBM_GETPAGESIZE:
        return s.page;
    case TBM_SETLINESIZE:
        return on_set_line_size(s, lParam);
    case TBM_GETLINESIZE:
        return s.line;
    case TBM_GETCHANNELRECT:
        return on_get_channel_rect(window, lParam);
    case TBM_SETSEL:
        return on_set_selection(window, s, wParam, lParam);
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
        return on_set_selection_bound(window, s, message, wParam, lParam);
    case TBM_GETSELSTART:
        return s.selStart;
    case TBM_GETSELEND:
        return s.selEnd;
    case TBM_CLEARSEL:
        return on_clear_selection(window, s, wParam);
    case TBM_GETTHUMBRECT:
        return on_get_thumb_rect(window, s, lParam);
    // Without this a dialog would use the arrow keys to move the focus between controls.
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        return on_left_button_down(window, s, lParam);
    case WM_MOUSEMOVE:
        return on_mouse_move(window, s, lParam);
    case WM_LBUTTONUP:
        return on_left_button_up(window, s);
    case WM_KEYDOWN:
        return on_key_down(window, s, wParam);
    // on_paint fills the whole client area itself, so a separate erase would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        return on_paint(window, *w, s);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
