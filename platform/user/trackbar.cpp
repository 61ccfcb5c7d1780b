// The trackbar in the classic look: a channel, a thumb, ticks and a selection range.

#include <algorithm>

#include "commctrl.h"
#include "user/controls.h"

namespace kinemo::user {

namespace {

struct TrackState : ControlState
{
    int min = 0;
    int max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    int frequency = 1;
    bool tracking = false;
    int selStart = -1; // the selection range (TBS_ENABLESELRANGE); -1: none
    int selEnd = -1;
};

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

} // namespace

LRESULT CALLBACK trackbar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    TrackState& s = control_state<TrackState>(window);
    bool vertical = (w->style & TBS_VERT) != 0;
    auto notify = [&](int code) {
        SendMessageA(w->parent, vertical ? WM_VSCROLL : WM_HSCROLL,
                     MAKELONG(code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? s.pos : 0),
                     reinterpret_cast<LPARAM>(window));
    };
    auto move_to = [&](int pos) {
        pos = std::clamp(pos, s.min, std::max(s.min, s.max));
        if (pos != s.pos) {
            s.pos = pos;
            InvalidateRect(window, nullptr, TRUE);
        }
    };
    auto pos_at = [&](POINT p) {
        RECT c = channel_of(window);
        int span = std::max<LONG>(1, vertical ? c.bottom - c.top : c.right - c.left);
        int at = vertical ? p.y - c.top : p.x - c.left;
        return s.min + MulDiv(at, s.max - s.min, span);
    };
    switch (message) {
    case TBM_GETPOS:
        return s.pos;
    case TBM_GETRANGEMIN:
        return s.min;
    case TBM_GETRANGEMAX:
        return s.max;
    case TBM_SETPOS:
        move_to(static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGE:
        s.min = static_cast<short>(LOWORD(lParam));
        s.max = static_cast<short>(HIWORD(lParam));
        move_to(s.pos);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case TBM_SETRANGEMIN:
        s.min = static_cast<int>(lParam);
        move_to(s.pos);
        return 0;
    case TBM_SETRANGEMAX:
        s.max = static_cast<int>(lParam);
        move_to(s.pos);
        return 0;
    case TBM_SETTICFREQ:
        s.frequency = std::max(1, static_cast<int>(wParam));
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case TBM_GETNUMTICS:
        return (s.max - s.min) / s.frequency + 1;
    case TBM_SETPAGESIZE: {
        int old = s.page;
        s.page = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETPAGESIZE:
        return s.page;
    case TBM_SETLINESIZE: {
        int old = s.line;
        s.line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE:
        return s.line;
    case TBM_GETCHANNELRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = channel_of(window);
        return 0;
    case TBM_SETSEL:
        s.selStart = static_cast<short>(LOWORD(lParam));
        s.selEnd = static_cast<short>(HIWORD(lParam));
        if (wParam)
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
        (message == TBM_SETSELSTART ? s.selStart : s.selEnd) = static_cast<int>(lParam);
        if (wParam)
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case TBM_GETSELSTART:
        return s.selStart;
    case TBM_GETSELEND:
        return s.selEnd;
    case TBM_CLEARSEL:
        s.selStart = s.selEnd = -1;
        if (wParam)
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case TBM_GETTHUMBRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = thumb_of(window, s);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        SetFocus(window);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT thumb = thumb_of(window, s);
        if (PtInRect(&thumb, p)) {
            s.tracking = true;
            SetCapture(window);
            return 0;
        }
        bool before = pos_at(p) < s.pos;
        move_to(s.pos + (before ? -s.page : s.page));
        notify(before ? TB_PAGEUP : TB_PAGEDOWN);
        notify(TB_ENDTRACK);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s.tracking) {
            move_to(pos_at(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
            notify(TB_THUMBTRACK);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s.tracking) {
            s.tracking = false;
            ReleaseCapture();
            notify(TB_THUMBPOSITION);
            notify(TB_ENDTRACK);
        }
        return 0;
    case WM_KEYDOWN: {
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
            return 0;
        }
        move_to(target);
        notify(code);
        notify(TB_ENDTRACK);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc) {
            RECT r;
            GetClientRect(window, &r);
            FillRect(dc, &r, control_colors(window, dc, WM_CTLCOLORSTATIC));
            RECT c = channel_of(window);
            DrawEdge(dc, &c, EDGE_SUNKEN, BF_RECT);
            if ((w->style & TBS_ENABLESELRANGE) && s.selStart >= 0 && s.selEnd > s.selStart &&
                s.max > s.min) {
                // The selection shows as a highlighted part of the channel.
                int span = vertical ? c.bottom - c.top : c.right - c.left;
                int a = MulDiv(span, std::clamp(s.selStart, s.min, s.max) - s.min, s.max - s.min);
                int b = MulDiv(span, std::clamp(s.selEnd, s.min, s.max) - s.min, s.max - s.min);
                RECT sel = vertical ? RECT{c.left + 2, c.top + a, c.right - 2, c.top + b}
                                    : RECT{c.left + a, c.top + 2, c.left + b, c.bottom - 2};
                FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
            }
            if ((w->style & TBS_AUTOTICKS) && !(w->style & TBS_NOTICKS) && s.max > s.min) {
                for (int v = s.min; v <= s.max; v += s.frequency) {
                    int span = vertical ? c.bottom - c.top : c.right - c.left;
                    int at = MulDiv(span, v - s.min, s.max - s.min);
                    RECT tick =
                        vertical ? RECT{r.right - 4, c.top + at, r.right - 1, c.top + at + 1}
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
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
