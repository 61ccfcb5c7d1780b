// The progress bar in the classic look.

#include <algorithm>

#include "commctrl.h"
#include "user/controls.h"

namespace kinemo::user {

namespace {

// Keeps a progress bar's range, position and step, and handles the messages that change, report or
// draw them. Position changes go through one helper that clamps to the range and requests a
// repaint only when the value moved. Painting derives the filled length from the stored state, so
// setters just invalidate the window.
struct ProgressState : ControlState
{
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
};

} // namespace

LRESULT CALLBACK progress_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    ProgressState& s = control_state<ProgressState>(window);
    auto set_pos = [&](int pos) {
        int old = s.pos;
        // std::clamp needs its upper bound not below the lower one; with an inverted range the
        // position becomes low.
        s.pos = std::clamp(pos, s.low, std::max(s.low, s.high));
        if (s.pos != old)
            InvalidateRect(window, nullptr, FALSE);
        return old;
    };
    switch (message) {
    case PBM_SETRANGE: {
        LRESULT old = MAKELONG(s.low, s.high);
        // The short casts keep the sign, so a word of 0xFFFF means -1.
        s.low = static_cast<short>(LOWORD(lParam));
        s.high = static_cast<short>(HIWORD(lParam));
        set_pos(s.pos);
        // Needed even when the position stays put, since the same position fills a different share
        // of a new range.
        InvalidateRect(window, nullptr, FALSE);
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = MAKELONG(s.low, s.high);
        s.low = static_cast<int>(wParam);
        s.high = static_cast<int>(lParam);
        set_pos(s.pos);
        InvalidateRect(window, nullptr, FALSE);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam))
            *range = PBRANGE{s.low, s.high};
        return wParam ? s.low : s.high;
    case PBM_SETPOS:
        return set_pos(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        // Unlike a step, this stops at the limits: 95 plus 10 in 0..100 gives 100.
        return set_pos(s.pos + static_cast<int>(wParam));
    case PBM_GETPOS:
        return s.pos;
    case PBM_SETSTEP: {
        int old = s.step;
        s.step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        int next = s.pos + s.step;
        if (next > s.high)
            next = s.low + (next - s.high); // wraps as the platform's bar does
        return set_pos(next);
    }
    case WM_ERASEBKGND:
        // WM_PAINT fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc) {
            RECT r;
            GetClientRect(window, &r);
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            InflateRect(&r, -1, -1);
            // At least 1, because MulDiv returns -1 for a zero divisor.
            int range = std::max(1, s.high - s.low);
            bool vertical = (w->style & PBS_VERTICAL) != 0;
            int span = vertical ? r.bottom - r.top : r.right - r.left;
            int filled = MulDiv(span, s.pos - s.low, range);
            // A vertical bar grows upward from the bottom edge.
            RECT bar = vertical ? RECT{r.left, r.bottom - filled, r.right, r.bottom}
                                : RECT{r.left, r.top, r.left + filled, r.bottom};
            FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
