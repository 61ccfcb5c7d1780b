// Window geometry: the system metrics of a classic desktop, non-client insets, positions and
// z-order, showing and hiding, coordinate mapping and hit testing.

#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "user/menu.h"
#include "user/user_private.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

// The classic desktop's fixed metrics; the screen size comes from the display.
struct Metric
{
    int index;
    int value;
};
// GetSystemMetrics scans this table front to back and takes the first match, so a second entry for
// the same index would have no effect. Indexes handled by its switch don't reach the table.
constexpr Metric kMetrics[] = {
    {SM_CXVSCROLL, 16},
    {SM_CYHSCROLL, 16},
    {SM_CYCAPTION, 18},
    {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3},
    {SM_CYVTHUMB, 16},
    {SM_CXHTHUMB, 16},
    {SM_CXICON, 32},
    {SM_CYICON, 32},
    {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},
    {SM_CYMENU, 19},
    {SM_MOUSEPRESENT, 1},
    {SM_CYVSCROLL, 16},
    {SM_CXHSCROLL, 16},
    {SM_SWAPBUTTON, 0},
    {SM_CXMIN, 112},
    {SM_CYMIN, 27},
    {SM_CXSIZE, 18},
    {SM_CYSIZE, 18},
    {SM_CXFRAME, 4},
    {SM_CYFRAME, 4},
    {SM_CXMINTRACK, 112},
    {SM_CYMINTRACK, 27},
    {SM_CXDOUBLECLK, 4},
    {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75},
    {SM_CYICONSPACING, 75},
    {SM_MENUDROPALIGNMENT, 0},
    {SM_CMOUSEBUTTONS, 3},
    {SM_CXEDGE, 2},
    {SM_CYEDGE, 2},
    {SM_CXSMICON, 16},
    {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 15},
    {SM_CXDRAG, 4},
    {SM_CYDRAG, 4},
    {SM_CXMENUCHECK, 13},
    {SM_CYMENUCHECK, 13},
    {SM_MOUSEWHEELPRESENT, 1},
    {SM_CMONITORS, 1},
};

// Takes the window out of its sibling list and puts it back at the place insertAfter names. The
// front of the list is the top of the z-order, which is why the hit tests can stop at the first
// match.
void move_in_z_order(Window& w, HWND insertAfter)
{
    std::lock_guard lock(state().mutex);
    std::vector<HWND>* siblings = &state().topLevels;
    // Declared outside the branch so that the parent stays alive while siblings points into its
    // children vector.
    std::shared_ptr<Window> parent;
    if (w.parent) {
        parent = find(w.parent);
        if (!parent)
            return;
        siblings = &parent->children;
    }
    // Erase before searching, because both the erase and the insert invalidate iterators. It also
    // means a window passed as its own insertAfter isn't found and lands at the front.
    std::erase(*siblings, w.handle);
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        siblings->insert(siblings->begin(), w.handle);
    } else if (insertAfter == HWND_BOTTOM) {
        siblings->push_back(w.handle);
    } else {
        // The window goes directly below insertAfter: with siblings A, B, C, moving C after A
        // gives A, C, B. A handle that isn't a sibling puts the window on top.
        auto it = std::find(siblings->begin(), siblings->end(), insertAfter);
        siblings->insert(it == siblings->end() ? siblings->begin() : it + 1, w.handle);
    }
}

// The area of a window in its parent's client coordinates (screen for top-level windows).
void invalidate_uncovered(const Window& w, const RECT& oldRect)
{
    if (!w.parent)
        return; // the display composes top-level windows again
    gdi::Region area(oldRect);
    invalidate(w.parent, &area, true, true);
}

} // namespace

// Returns the thickness taken from each side of the window, not a rectangle. A thick-framed window
// with caption and menu and no extended styles gives left 4, top 4 + 18 + 19 = 41, right 4, bottom
// 4.
RECT nonclient_insets(DWORD style, DWORD exStyle, bool hasMenu)
{
    // The frame styles exclude one another in this order, the thickest winning, while the client
    // and static edges below are added on top of whichever was chosen.
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        frame = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE)
        frame += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE)
        frame += GetSystemMetrics(SM_CXBORDER);
    RECT insets{frame, frame, frame, frame};
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be compared; a plain
    // nonzero test would give a caption to windows with just a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                                   : GetSystemMetrics(SM_CYCAPTION);
    if (hasMenu)
        insets.top += GetSystemMetrics(SM_CYMENU);
    if (style & WS_VSCROLL)
        insets.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        insets.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return insets;
}

// Sets the client area from the styles alone, without sending WM_NCCALCSIZE. The result is
// relative to the window's own top left corner, not to the parent or the screen.
void recalc_client(Window& w)
{
    RECT in = nonclient_insets(w.style, w.exStyle, has_menu_bar(w));
    int width = w.rect.right - w.rect.left;
    int height = w.rect.bottom - w.rect.top;
    // The clamp keeps the right and bottom edges from crossing the left and top ones. A window 30
    // high with insets 41 and 4 would get bottom 26; it gets 41, an empty client area.
    w.client = RECT{in.left, in.top, std::max<LONG>(in.left, width - in.right),
                    std::max<LONG>(in.top, height - in.bottom)};
}

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

// Screen-dependent values are read from the display on each call, the rest from kMetrics. An
// unknown index returns 0, which a caller can't tell from a metric whose value is 0.
int WINAPI GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED:
        return kinemo::display::current().screen_size().cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return kinemo::display::current().screen_size().cy;
    case SM_CYFULLSCREEN:
        // The height left below a caption bar: a screen 600 high gives 600 - 18 = 582. The inner
        // call ends in the table, so the recursion is one level deep.
        return kinemo::display::current().screen_size().cy - GetSystemMetrics(SM_CYCAPTION);
    case SM_CYMAXIMIZED:
        return kinemo::display::current().screen_size().cy;
    default:
        for (const Metric& m : kMetrics)
            if (m.index == index)
                return m.value;
        return 0;
    }
}

// Answers two queries and returns FALSE for any other action. The caller must pass data pointing
// to the type the action calls for, a RECT or a UINT, since it is cast unchecked.
BOOL WINAPI SystemParametersInfoA(UINT action, UINT, PVOID data, UINT)
{
    switch (action) {
    case SPI_GETWORKAREA: {
        if (!data)
            return FALSE;
        *static_cast<RECT*>(data) = kinemo::user::work_area();
        return TRUE;
    }
    case SPI_GETWHEELSCROLLLINES:
        if (!data)
            return FALSE;
        *static_cast<UINT*>(data) = 3;
        return TRUE;
    default:
        return FALSE;
    }
}

UINT WINAPI GetDoubleClickTime(void)
{
    return 500;
}

// Grows a wanted client rectangle outward to the window rectangle that holds it, using the same
// insets as recalc_client. With a thick frame, a caption and no menu, (0, 0, 200, 100) becomes
// (-4, -22, 204, 104).
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    RECT in = nonclient_insets(style, exStyle, menu != FALSE);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

// The common path for moving, sizing, restacking, showing and hiding. It lets the window amend the
// request, stores the new geometry, repaints, settles activation and focus, then reports the
// outcome. Coordinates are relative to the parent's client area, or to the screen for top-level
// windows.
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    WINDOWPOS wp{window, insertAfter, x, y, cx, cy, flags};
    // Fill in the current values for whatever the flags leave alone, so the handler of
    // WM_WINDOWPOSCHANGING and the comparisons below see a complete rectangle instead of the
    // caller's placeholder arguments.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->rect.right - w->rect.left;
        wp.cy = w->rect.bottom - w->rect.top;
    }
    wp.cx = std::max(wp.cx, 0);
    wp.cy = std::max(wp.cy, 0);
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    // The handler just called may have destroyed the window, so check the handle again before
    // changing anything.
    if (!IsWindow(window))
        return FALSE;
    // The handler can edit the structure, so from here on flags, position, size and insertAfter
    // come from wp and not from the arguments.
    flags = wp.flags;
    RECT oldRect = w->rect;
    RECT oldClient = w->client;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    // SWP_FRAMECHANGED forces the client area to be worked out again even at the same place and
    // size, as is needed after a style change that alters the frame.
    if (moved || sized || (flags & SWP_FRAMECHANGED)) {
        w->rect = newRect;
        NCCALCSIZE_PARAMS ncp{};
        ncp.rgrc[0] = newRect;
        ncp.rgrc[1] = oldRect;
        ncp.lppos = &wp;
        SendMessageA(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&ncp));
        // The message hands back the client area in the same coordinates as newRect, while
        // w->client is relative to the window. For a window at (100, 50), a returned corner of
        // (104, 72) is stored as (4, 22).
        w->client = RECT{ncp.rgrc[0].left - newRect.left, ncp.rgrc[0].top - newRect.top,
                         ncp.rgrc[0].right - newRect.left, ncp.rgrc[0].bottom - newRect.top};
    }
    if (!(flags & SWP_NOZORDER))
        move_in_z_order(*w, wp.hwndInsertAfter);
    if (flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    bool visible = (w->style & WS_VISIBLE) != 0;

    if (!(flags & SWP_NOREDRAW)) {
        // Compare the client area as well as the size, since the window's WM_NCCALCSIZE handler or
        // a frame change can shift it while the outer size stays the same.
        bool clientChanged = sized || !EqualRect(&oldClient, &w->client);
        if (visible && (!wasVisible || clientChanged || (flags & SWP_FRAMECHANGED)))
            invalidate(window, nullptr, true, true);
        else if (visible && moved && w->parent)
            invalidate(window, nullptr, true, true);
        // A pure move doesn't invalidate the frame here, although a moved child does have its
        // client area invalidated above.
        if (visible && (!wasVisible || sized || (flags & SWP_FRAMECHANGED)))
            invalidate_frame(window);
        // The old rectangle is used because that is the part of the parent the window covered
        // before it was hidden, moved or resized.
        if (wasVisible && (!visible || moved || sized))
            invalidate_uncovered(*w, oldRect);
    }
    if (!w->parent)
        notify_display(window);
    // The first window of the thread shown while none is active takes the keyboard even when
    // shown without activation, as a window manager would give it; tool popups never do.
    const bool firstShown = !GetActiveWindow() && !w->owner && !(w->style & WS_DISABLED) &&
                            !(w->exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    if (visible && !wasVisible && !w->parent && (!(flags & SWP_NOACTIVATE) || firstShown))
        SetActiveWindow(window);
    // A hidden window must not keep the keyboard. Focus held by it or a descendant goes to the
    // parent, which is null for a top-level window, and activation passes to the owner.
    if (!visible && wasVisible) {
        if (GetFocus() == window || is_descendant(window, GetFocus()))
            SetFocus(w->parent);
        if (!w->parent && GetActiveWindow() == window)
            SetActiveWindow(w->owner);
    }
    // Rebuild the structure from the stored geometry, so WM_WINDOWPOSCHANGED reports what was
    // actually applied.
    wp.flags = flags;
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
    if (moved || sized || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) ||
        !(flags & SWP_NOZORDER)) {
        // Mark what stayed the same, even if the caller asked for a move or size, so the receiver
        // can tell a real change from a request that matched the old values.
        if (!moved)
            wp.flags |= SWP_NOMOVE;
        if (!sized)
            wp.flags |= SWP_NOSIZE;
        SendMessageA(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    }
    return TRUE;
}

// The null insertAfter is ignored because of SWP_NOZORDER, so the window keeps its place among its
// siblings.
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND window)
{
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before the call, not whether the call succeeded.
// WM_SHOWWINDOW is sent just when visibility is about to change, and before SetWindowPos changes
// it.
BOOL WINAPI ShowWindow(HWND window, int command)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    switch (command) {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        SendMessageA(window, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW | SWP_NOACTIVATE);
        return TRUE;
    case SW_MAXIMIZE: {
        RECT area;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        // The style bits change before SetWindowPos so that handlers of the messages it sends
        // already see the new state.
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        if (!wasVisible)
            SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        return wasVisible;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
        if (!wasVisible)
            SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(window, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        return wasVisible;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        [[fallthrough]];
    default: {
        // Child windows are shown without activation whatever the command, and then also keep
        // their z-order. A top-level window is raised and may be activated unless the command is
        // SW_SHOWNA or SW_SHOWNOACTIVATE.
        bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !w->parent;
        if (wasVisible && !activate)
            return TRUE;
        if (!wasVisible)
            SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW |
                         (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER));
        return wasVisible;
    }
    }
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    auto w = find_checked(window);
    if (!w || !rect)
        return FALSE;
    POINT p = window_to_screen_offset(*w);
    *rect =
        RECT{p.x, p.y, p.x + (w->rect.right - w->rect.left), p.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect)
{
    auto w = find_checked(window);
    if (!w || !rect)
        return FALSE;
    *rect = client_rect_of(*w);
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND window, LPPOINT point)
{
    auto w = find_checked(window);
    if (!w || !point)
        return FALSE;
    POINT o = client_to_screen_offset(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point)
{
    auto w = find_checked(window);
    if (!w || !point)
        return FALSE;
    POINT o = client_to_screen_offset(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Converts by way of the screen, with a null handle standing for the screen itself. Client origins
// (100, 50) and (30, 20) add (70, 30) to each point.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT a{0, 0}, b{0, 0};
    if (from) {
        auto w = find_checked(from);
        if (!w)
            return 0;
        a = client_to_screen_offset(*w);
    }
    if (to) {
        auto w = find_checked(to);
        if (!w)
            return 0;
        b = client_to_screen_offset(*w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is packed with dx in the low word and dy in the high word. Zero is also the result
    // for an invalid handle, so it can mean either failure or no shift.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Looks one level down, in the parent's client coordinates. Outside the client area the result is
// null; inside it, with no visible child at the point, it is the parent. Disabled children count
// here, unlike in WindowFromPoint.
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT point)
{
    auto p = find(parent);
    if (!p)
        return nullptr;
    RECT client = client_rect_of(*p);
    if (!PtInRect(&client, point))
        return nullptr;
    std::vector<HWND> children;
    {
        // Copy the list under the lock and walk the copy, so changes to the children can't
        // invalidate the iteration.
        std::lock_guard lock(state().mutex);
        children = p->children;
    }
    for (HWND h : children) {
        auto c = find(h);
        if (c && (c->style & WS_VISIBLE) && PtInRect(&c->rect, point))
            return h;
    }
    return parent;
}

// The deepest visible window under a screen point; disabled children pass the point to their
// parent, and a static control without SS_NOTIFY and group boxes are transparent to it.
HWND WINAPI WindowFromPoint(POINT point)
{
    std::vector<HWND> tops;
    {
        std::lock_guard lock(state().mutex);
        tops = state().topLevels;
    }
    for (HWND top : tops) {
        auto w = find(top);
        // A top-level window's rect is in screen coordinates, so the point can be tested against
        // it unconverted.
        if (!w || !(w->style & WS_VISIBLE) || !PtInRect(&w->rect, point))
            continue;
        HWND current = top;
        HWND outer = nullptr;
        for (;;) {
            // A window destroyed while the point is looked up leaves its parent as the answer.
            auto cw = find(current);
            if (!cw)
                return outer;
            POINT origin = client_to_screen_offset(*cw);
            POINT local{point.x - origin.x, point.y - origin.y};
            RECT client = client_rect_of(*cw);
            // On the frame, caption or another non-client part the window itself is the answer,
            // and its children aren't considered.
            if (!PtInRect(&client, local))
                return current;
            std::vector<HWND> children;
            {
                std::lock_guard lock(state().mutex);
                children = cw->children;
            }
            HWND next = nullptr;
            for (HWND h : children) {
                auto c = find(h);
                if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) ||
                    !PtInRect(&c->rect, local))
                    continue;
                // The hit test takes screen coordinates, not local ones. It runs the child's own
                // code with the list lock released, and that code may restack or destroy windows,
                // hence the copied list and the fresh lookup of each handle.
                LRESULT hit = SendMessageA(h, WM_NCHITTEST, 0, MAKELONG(point.x, point.y));
                if (hit == HTTRANSPARENT)
                    continue;
                next = h;
                break;
            }
            if (!next)
                return current;
            // Remember the parent before descending, so it can be returned if the child has gone
            // by the next round.
            outer = current;
            current = next;
        }
    }
    return nullptr;
}

} // extern "C"
