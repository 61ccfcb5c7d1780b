// Painting: update regions, WM_PAINT and WM_NCPAINT, the DCs of windows over their top-level
// window's surface, scrolling, and what the display is told about top-level windows.

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "display/display.h"
#include "gdi/gdi_seam.h"
#include "user/frame_classes.h"
#include "user/menu.h"
#include "user/user_private.h"

namespace kinemo::user {

using gdi::Region;

namespace {

// Guards g_windowDcs, the window DCs that make_dc has handed out and provider_release has not yet
// taken back. Membership in that set is how provider_release tells its own DCs from others.
std::mutex g_dcMutex;
std::set<HDC> g_windowDcs;

// Where a window's rectangle lies in its top-level window's coordinates.
POINT offset_in_top(const Window& w)
{
    // The result is relative to the top-level window's own corner, so a top-level window lies at
    // (0, 0) wherever it is on the screen.
    if (!w.parent)
        return POINT{0, 0};
    POINT p{w.rect.left, w.rect.top};
    std::lock_guard lock(state().mutex);
    HWND parent = w.parent;
    while (parent) {
        auto pw = find(parent);
        if (!pw)
            break;
        // A child's rect counts from its parent's client area, so each step adds the parent's
        // client origin and then, unless the parent is top-level, the parent's own position. A
        // child at (5, 5), in a window at (10, 20) with client origin (2, 2), in a top-level
        // window with client origin (4, 23), lies at (21, 50).
        p.x += pw->client.left;
        p.y += pw->client.top;
        if (!pw->parent)
            break;
        p.x += pw->rect.left;
        p.y += pw->rect.top;
        parent = pw->parent;
    }
    return p;
}

Region window_in_top(const Window& w)
{
    POINT o = offset_in_top(w);
    return Region::from_rect(o.x, o.y, o.x + (w.rect.right - w.rect.left),
                             o.y + (w.rect.bottom - w.rect.top));
}

Region client_in_top(const Window& w)
{
    POINT o = offset_in_top(w);
    return Region::from_rect(o.x + w.client.left, o.y + w.client.top, o.x + w.client.right,
                             o.y + w.client.bottom);
}

// Subtracts the visible siblings above `self` (top-level coordinates).
void clip_siblings(Region& area, const Window& self)
{
    if (!self.parent)
        return;
    auto parent = find(self.parent);
    if (!parent)
        return;
    // The list is copied so that the lock is free again before window_in_top, which takes it
    // through offset_in_top.
    std::vector<HWND> siblings;
    {
        std::lock_guard lock(state().mutex);
        siblings = parent->children;
    }
    for (HWND h : siblings) {
        // Children are kept front to back, so the siblings before this window cover it and those
        // after it lie below and take nothing away.
        if (h == self.handle)
            break;
        auto s = find(h);
        if (s && (s->style & WS_VISIBLE))
            area = Region::combine(area, window_in_top(*s), Region::Op::Diff);
    }
}

// The part of a window (client area or whole window) that drawing may reach, in the
// top-level window's coordinates.
Region visible_in_top(const Window& w, bool whole)
{
    // A window that is hidden gets an empty region. Its DC can still be made, but nothing drawn
    // through it shows.
    if (!really_visible(w))
        return Region();
    // Starts from the window's own rectangle, takes out what lies above it, then walks up the
    // ancestors. Only a client DC leaves out the children, since a whole-window DC is for the
    // frame.
    Region area = whole ? window_in_top(w) : client_in_top(w);
    if (w.style & WS_CLIPSIBLINGS)
        clip_siblings(area, w);
    if (!whole && (w.style & WS_CLIPCHILDREN)) {
        std::vector<HWND> children;
        {
            std::lock_guard lock(state().mutex);
            children = w.children;
        }
        for (HWND h : children)
            if (auto c = find(h); c && (c->style & WS_VISIBLE))
                area = Region::combine(area, window_in_top(*c), Region::Op::Diff);
    }
    HWND parent = w.parent;
    while (parent) {
        auto p = find(parent);
        if (!p)
            break;
        // Each ancestor cuts the area to its client area. Siblings above that ancestor cover its
        // descendants too, so they are subtracted here as well; for a top-level ancestor
        // clip_siblings returns without change.
        area = Region::combine(area, client_in_top(*p), Region::Op::And);
        if (p->style & WS_CLIPSIBLINGS)
            clip_siblings(area, *p);
        parent = p->parent;
    }
    return area;
}

// Makes a DC that draws on the top-level window's surface, with its origin at the window's corner
// (`whole`) or its client corner. `limit`, if given, is in the coordinates of that DC, and an
// empty limit gives a DC that draws nothing. The caller must release the DC. Returns null when the
// top-level window is not found.
HDC make_dc(Window& w, bool whole, const Region* limit)
{
    auto top = find(root_of(w.handle));
    if (!top)
        return nullptr;
    // Must come before the DC is created, because it may replace top->surface when the window has
    // changed size.
    ensure_surface(*top);
    POINT o = offset_in_top(w);
    POINT origin = whole ? o : POINT{o.x + w.client.left, o.y + w.client.top};
    Region visible = visible_in_top(w, whole);
    // The visible region was computed in top-level coordinates; it moves to the DC's own
    // coordinates before it meets `limit`, which is already in them.
    visible.offset(-origin.x, -origin.y);
    if (limit)
        visible = Region::combine(visible, *limit, Region::Op::And);
    HDC dc = gdi::create_surface_dc(top->surface, origin, &visible, w.handle);
    if (dc) {
        std::lock_guard lock(g_dcMutex);
        g_windowDcs.insert(dc);
    }
    return dc;
}

HDC provider_get(HWND window, bool whole)
{
    auto w = find(window);
    return w ? make_dc(*w, whole, nullptr) : nullptr;
}

int provider_release(HWND window, HDC dc)
{
    {
        std::lock_guard lock(g_dcMutex);
        // A DC that make_dc did not record, or one released a second time, is refused with 0 and
        // left alone.
        if (!g_windowDcs.erase(dc))
            return 0;
    }
    DeleteDC(dc);
    if (HWND top = root_of(window)) {
        // What was drawn is not tracked, so the whole surface is reported as changed. INT_MAX / 4
        // reaches far past a window's size and leaves room to add offsets without overflow.
        RECT all{0, 0, INT_MAX / 4, INT_MAX / 4};
        display::current().surface_changed(top, all);
    }
    return 1;
}

// Registers the two provider functions with gdi from its constructor, so that the static object in
// install_dc_provider does it once, on first use.
struct ProviderInstaller
{
    ProviderInstaller()
    {
        gdi::WindowDcProvider p;
        p.get = provider_get;
        p.release = provider_release;
        gdi::set_window_dc_provider(p);
    }
};

// Takes a region, in client coordinates, out of what needs painting. A null region means
// everything and also drops a pending internal paint, which a given region leaves alone.
// frameDirty is not touched in either case.
void validate(Window& w, const Region* region)
{
    if (!region) {
        w.update = Region();
        w.erase = false;
        w.internalPaint = false;
        return;
    }
    w.update = Region::combine(w.update, *region, Region::Op::Diff);
    // The erase request belongs to the whole update region, so it stays while any part is left:
    // validating the left half of an invalid window still has the right half erased.
    if (w.update.empty())
        w.erase = false;
}

// Reads a GDI region into a Region by way of a private copy. `ok` tells a bad handle from an empty
// region, since both return an empty Region.
Region region_of(HRGN rgn, bool& ok)
{
    ok = false;
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (CombineRgn(copy, rgn, nullptr, RGN_COPY) == ERROR) {
        DeleteObject(copy);
        return Region();
    }
    DWORD bytes = GetRegionData(copy, 0, nullptr);
    std::vector<uint8_t> data(bytes);
    Region r;
    if (bytes >= sizeof(RGNDATAHEADER) &&
        GetRegionData(copy, bytes, reinterpret_cast<RGNDATA*>(data.data()))) {
        RGNDATAHEADER header;
        std::memcpy(&header, data.data(), sizeof header);
        // The count is held to what the buffer can contain: 80 bytes are a 32-byte header and at
        // most three 16-byte rectangles, whatever nCount says.
        size_t count = std::min<size_t>(header.nCount, (bytes - sizeof header) / sizeof(RECT));
        for (size_t i = 0; i < count; ++i) {
            RECT rc;
            std::memcpy(&rc, data.data() + sizeof header + i * sizeof(RECT), sizeof rc);
            r = Region::combine(r, Region(rc), Region::Op::Or);
        }
        ok = true;
    }
    DeleteObject(copy);
    return r;
}

// Builds a GDI region as the union of the rectangles. The caller owns it and must delete it; an
// empty Region gives an empty region, not null.
HRGN make_hrgn(const Region& r)
{
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& rc : r.rects()) {
        HRGN part = CreateRectRgnIndirect(&rc);
        CombineRgn(result, result, part, RGN_OR);
        DeleteObject(part);
    }
    return result;
}

} // namespace

void install_dc_provider()
{
    // A function-local static is constructed once even if several threads arrive together, so
    // repeated calls cost almost nothing.
    static ProviderInstaller installer;
}

// Gives a top-level window a surface of its present size, at least 1 by 1 so that an empty window
// still has one. A surface that already fits is kept, with its picture.
void ensure_surface(Window& top)
{
    install_dc_provider();
    int width = std::max<LONG>(1, top.rect.right - top.rect.left);
    int height = std::max<LONG>(1, top.rect.bottom - top.rect.top);
    if (top.surface && top.surface->width == width && top.surface->height == height)
        return;
    top.surface = gdi::make_window_surface(width, height);
    // The display was last given the former surface, so it needs the new list at once.
    notify_display(top.handle);
}

// A window has painting to do for any of three reasons: an invalid client area, a frame to redraw,
// or an internal paint request, which can stand with an empty update region.
bool paint_pending(const Window& w)
{
    return !w.update.empty() || w.frameDirty || w.internalPaint;
}

// Adds an area in client coordinates to the update region; null means the whole client area. An
// area wholly outside the client does nothing, not even wake the queue or ask for an erase.
void invalidate(HWND window, const Region* region, bool erase, bool children)
{
    auto w = find(window);
    if (!w)
        return;
    RECT client = client_rect_of(*w);
    Region area =
        region ? Region::combine(*region, Region(client), Region::Op::And) : Region(client);
    if (area.empty())
        return;
    w->update = Region::combine(w->update, area, Region::Op::Or);
    // The flag is only ever set here: a later call without `erase` must not cancel an earlier
    // request that has not been served.
    if (erase)
        w->erase = true;
    {
        std::lock_guard lock(w->queue->mutex);
        w->queue->signal();
    }
    if (children)
        invalidate_children(*w, area, erase);
}

// Passes an invalid area, in the parent's client coordinates, down to the visible children it
// touches, and through invalidate to their children. Hidden children are skipped with all below
// them.
void invalidate_children(const Window& parent, const Region& area, bool erase)
{
    std::vector<HWND> kids;
    {
        std::lock_guard lock(state().mutex);
        // Copied under the lock because the recursion through invalidate takes the same lock for
        // each level.
        kids = parent.children;
    }
    for (HWND h : kids) {
        auto c = find(h);
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        Region shifted = area;
        // First into the child's window coordinates, to see whether its frame is touched, then
        // below into its client coordinates. An area of (0, 0, 50, 50) over a child at (40, 40)
        // becomes (0, 0, 10, 10) within it; if its client starts at (2, 2), the frame is dirty and
        // (0, 0, 8, 8) of the client is invalid.
        shifted.offset(-c->rect.left, -c->rect.top);
        RECT whole{0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top};
        Region inWindow = Region::combine(shifted, Region(whole), Region::Op::And);
        if (inWindow.empty())
            continue;
        RECT inner = c->client;
        if (!Region::combine(inWindow, Region(inner), Region::Op::Diff).empty())
            c->frameDirty = true;
        shifted.offset(-c->client.left, -c->client.top);
        invalidate(h, &shifted, erase, true);
    }
}

void invalidate_frame(HWND window)
{
    auto w = find(window);
    if (!w)
        return;
    RECT in = nonclient_insets(w->style, w->exStyle, false);
    // A child without any nonclient insets has no frame to draw and is not marked; a top-level
    // window always is.
    if (in.left || in.top || in.right || in.bottom || !w->parent)
        w->frameDirty = true;
    std::lock_guard lock(w->queue->mutex);
    w->queue->signal();
}

// Sends the display the complete list of top-level windows, whichever handle is passed. Hidden
// windows are included with their visible flag off, and a window that has not been drawn to yet
// may have no surface.
void notify_display(HWND)
{
    std::vector<display::TopLevel> list;
    {
        std::lock_guard lock(state().mutex);
        auto& tops = state().topLevels;
        // The display gets the windows in the reverse of the order in topLevels.
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            auto w = find(*it);
            if (!w)
                continue;
            list.push_back(
                display::TopLevel{*it, w->rect, (w->style & WS_VISIBLE) != 0, w->surface});
        }
    }
    // Called after the lock is released, so the display does not run while window state is locked.
    display::current().update(list);
}

// The off-screen parts of a window: frame, caption, scroll bars, in the classic look.
void draw_nonclient(HWND window)
{
    auto w = find(window);
    if (!w)
        return;
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    // `r` is the space still free, in window coordinates. Each part below is drawn at its edge and
    // then taken off it, so the order of the steps decides the layout: borders, caption, menu bar,
    // scroll bars.
    RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if ((w->style & WS_THICKFRAME) || (w->style & WS_DLGFRAME) ||
        (w->exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // The raised edge has already used 2 pixels on each side, and the loop fills the rest of
        // the frame one ring at a time: a metric of 4 leaves two rings.
        int extra = (w->style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) - 2
                                               : GetSystemMetrics(SM_CXDLGFRAME) - 2;
        for (int i = 0; i < extra; ++i) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
            InflateRect(&r, -1, -1);
        }
    } else if (w->style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (w->exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (w->exStyle & WS_EX_STATICEDGE)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be compared; a plain
    // test would give every bordered window a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        int height = (w->exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                                     : GetSystemMetrics(SM_CYCAPTION);
        // The last row of the caption height is kept for the separating line. With a height of 19
        // the bar takes rows 0 to 17 and the line row 18.
        RECT caption{r.left, r.top, r.right, r.top + height - 1};
        // An MDI child looks active while it is its client's active child in an active frame.
        bool active = GetActiveWindow() == window || mdi_child_looks_active(window);
        FillRect(dc, &caption,
                 GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT line{r.left, caption.bottom, r.right, caption.bottom + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
        if (w->style & WS_SYSMENU) {
            // For a height of 19 the button is 15 wide and 14 high, 2 pixels in from the top and
            // right. The caption is then shortened to end 2 pixels before it, so the text is cut
            // off with an ellipsis and does not run under the button.
            int size = height - 4;
            RECT close{caption.right - size - 2, caption.top + 2, caption.right - 2,
                       caption.top + 2 + size - 1};
            DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
            caption.right = close.left - 2;
        }
        HFONT font =
            CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        caption.left += 3;
        DrawTextA(dc, w->text.c_str(), -1, &caption,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The font must be out of the DC before it is deleted, so the former one goes back first.
        SelectObject(dc, old);
        DeleteObject(font);
        r.top += height;
    }
    if (has_menu_bar(*w)) {
        draw_menu_bar(window, dc);
        r.top += GetSystemMetrics(SM_CYMENU);
    }
    // Scroll bars of the window itself.
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        bool has = bar == SB_HORZ ? (w->style & WS_HSCROLL) : (w->style & WS_VSCROLL);
        if (!has)
            continue;
        int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
        bool both = (w->style & WS_HSCROLL) && (w->style & WS_VSCROLL);
        // When both bars are present each stops short of the other. In a free area of 200 by 100
        // with bars of 16, the vertical one is (184, 0, 200, 84), the horizontal one (0, 84, 184,
        // 100), and the corner left over is filled below.
        RECT area = bar == SB_VERT
                        ? RECT{r.right - cx, r.top, r.right, r.bottom - (both ? cy : 0)}
                        : RECT{r.left, r.bottom - cy, r.right - (both ? cx : 0), r.bottom};
        draw_scroll_bar(dc, area, bar == SB_VERT, w->scroll[bar], !(w->style & WS_DISABLED));
    }
    if ((w->style & WS_HSCROLL) && (w->style & WS_VSCROLL)) {
        RECT corner{r.right - GetSystemMetrics(SM_CXVSCROLL),
                    r.bottom - GetSystemMetrics(SM_CYHSCROLL), r.right, r.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    ReleaseDC(window, dc);
}

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

// Draws the frame if needed, takes over the pending update region, and returns a client DC clipped
// to it. With nothing invalid the DC draws nothing and rcPaint stays empty. Each call needs its
// EndPaint, which releases the DC and brings back the caret.
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    auto w = find_checked(window);
    if (!w || !paint)
        return nullptr;
    // The caret goes while the window paints (also one on a child this paint covers).
    bool caretHidden = caret_within(window) && HideCaret(nullptr);
    if (w->frameDirty) {
        // Cleared before the message is sent, so that a frame invalidated again by the handler
        // stays pending. The wParam of 1 stands for the whole frame.
        w->frameDirty = false;
        SendMessageA(window, WM_NCPAINT, 1, 0);
    }
    Region update = w->update;
    bool erase = w->erase;
    // The state is reset before WM_ERASEBKGND is sent and the caller paints, so whatever becomes
    // invalid meanwhile gathers for the next paint.
    w->update = Region();
    w->erase = false;
    w->internalPaint = false;
    // Without WS_CLIPCHILDREN this paint covers the children under it, so they paint again
    // afterwards (one may have painted itself since the area became invalid).
    if (!(w->style & WS_CLIPCHILDREN) && !update.empty())
        invalidate_children(*w, update, true);
    HDC dc = make_dc(*w, false, &update);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->fRestore = caretHidden ? TRUE : FALSE;
    if (!update.empty())
        paint->rcPaint = update.bounds();
    paint->fErase = FALSE;
    // A handler that returns 0 has not erased the background, and fErase then leaves that to the
    // caller. It stays FALSE when no erase was asked for.
    if (erase && dc)
        paint->fErase =
            SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint)
        return FALSE;
    // The DC goes first, so the caret is shown only once painting is over.
    if (paint->hdc)
        ReleaseDC(window, paint->hdc);
    if (paint->fRestore)
        ShowCaret(nullptr);
    return TRUE;
}

// Works through the flags in a fixed order: invalidate, request an internal paint, validate, drop
// the erase, and only then paint or erase at once, so the immediate step sees the final state.
// `rgn` takes precedence over `rect`, and with neither the whole client area is meant.
BOOL WINAPI RedrawWindow(HWND window, const RECT* rect, HRGN rgn, UINT flags)
{
    if (!window)
        return FALSE;
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    Region area;
    bool haveArea = false;
    if (rgn) {
        bool ok;
        area = region_of(rgn, ok);
        if (!ok)
            return FALSE;
        haveArea = true;
    } else if (rect) {
        area = Region(*rect);
        haveArea = true;
    }
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither flag the children are included unless
    // the window has WS_CLIPCHILDREN.
    bool children =
        (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) {
        invalidate(window, haveArea ? &area : nullptr, (flags & RDW_ERASE) != 0, children);
        if (flags & RDW_FRAME)
            invalidate_frame(window);
    }
    if (flags & RDW_INTERNALPAINT)
        w->internalPaint = true;
    if (flags & RDW_VALIDATE) {
        validate(*w, haveArea ? &area : nullptr);
        if (flags & RDW_NOFRAME)
            w->frameDirty = false;
        if (flags & RDW_NOINTERNALPAINT)
            w->internalPaint = false;
    }
    if (flags & RDW_NOERASE)
        w->erase = false;
    if (flags & RDW_UPDATENOW) {
        UpdateWindow(window);
        if (children) {
            // Copied because the window procedures called while painting may create or destroy
            // children.
            std::vector<HWND> kids;
            {
                std::lock_guard lock(state().mutex);
                kids = w->children;
            }
            // Without RDW_INVALIDATE the children only paint what is already pending.
            // RDW_ALLCHILDREN carries this on to their descendants, even below a child with
            // WS_CLIPCHILDREN.
            for (HWND h : kids)
                RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
    } else if (flags & RDW_ERASENOW) {
        if (w->frameDirty) {
            w->frameDirty = false;
            SendMessageA(window, WM_NCPAINT, 1, 0);
        }
        // Only the frame and background are done now. The update region stays, so WM_PAINT is
        // still due, but with the flag cleared BeginPaint will not erase again.
        if (w->erase) {
            w->erase = false;
            HDC dc = make_dc(*w, false, &w->update);
            SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(window, dc);
        }
    }
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    // A null window means every top-level window. The list is copied so that the lock is not held
    // while each is invalidated.
    if (!window) {
        std::vector<HWND> tops;
        {
            std::lock_guard lock(state().mutex);
            tops = state().topLevels;
        }
        for (HWND h : tops)
            InvalidateRect(h, nullptr, erase);
        return TRUE;
    }
    return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL WINAPI InvalidateRgn(HWND window, HRGN rgn, BOOL erase)
{
    // A null region means the whole client area, and together with a null window it reaches every
    // top-level window through InvalidateRect.
    if (!rgn)
        return InvalidateRect(window, nullptr, erase);
    return RedrawWindow(window, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL WINAPI ValidateRect(HWND window, const RECT* rect)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    if (rect) {
        Region area(*rect);
        validate(*w, &area);
    } else {
        // A null rect also drops a pending internal paint, which a rect covering the whole client
        // area would not.
        validate(*w, nullptr);
    }
    return TRUE;
}

BOOL WINAPI ValidateRgn(HWND window, HRGN rgn)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    if (!rgn)
        return ValidateRect(window, nullptr);
    bool ok;
    Region area = region_of(rgn, ok);
    // A region that cannot be read changes nothing; treating it as null would validate the whole
    // window.
    if (!ok)
        return FALSE;
    validate(*w, &area);
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    // Taken before WM_ERASEBKGND is sent, so the result and the rectangle describe the update
    // region as it was on entry. Erasing here clears only the erase flag; the region still waits
    // for BeginPaint or a validation.
    bool any = !w->update.empty();
    if (rect)
        *rect = any ? w->update.bounds() : RECT{0, 0, 0, 0};
    if (any && erase && w->erase) {
        w->erase = false;
        HDC dc = make_dc(*w, false, &w->update);
        SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(window, dc);
    }
    return any ? TRUE : FALSE;
}

// `rgn` must be an existing region; its content is replaced by a copy of the update region, in
// client coordinates. The result is the region type, so a window with nothing invalid gives
// NULLREGION.
int WINAPI GetUpdateRgn(HWND window, HRGN rgn, BOOL)
{
    auto w = find_checked(window);
    if (!w || !rgn)
        return ERROR;
    HRGN made = make_hrgn(w->update);
    int type = CombineRgn(rgn, made, nullptr, RGN_COPY);
    DeleteObject(made);
    return type;
}

BOOL WINAPI UpdateWindow(HWND window)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    // WM_PAINT goes straight to the window procedure, not through the queue, so the painting is
    // done when this returns. A hidden window keeps its pending state.
    if (paint_pending(*w) && (w->style & WS_VISIBLE)) {
        MSG msg{window, WM_PAINT, 0, 0, 0, {}};
        DispatchMessageA(&msg);
    }
    return TRUE;
}

namespace {

int scroll_window(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                  LPRECT updateRect, UINT flags);

} // namespace

int WINAPI ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip,
                          HRGN update, LPRECT updateRect, UINT flags)
{
    // The caret's pixels must not move with the picture.
    bool caretHidden = caret_within(window) && HideCaret(nullptr);
    // The work is in a separate function so that its early error return also comes back through
    // the ShowCaret below.
    int result = scroll_window(window, dx, dy, scroll, clip, update, updateRect, flags);
    if (caretHidden)
        ShowCaret(nullptr);
    return result;
}

namespace {

int scroll_window(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                  LPRECT updateRect, UINT flags)
{
    auto w = find_checked(window);
    if (!w)
        return ERROR;
    RECT client = client_rect_of(*w);
    // `area` is what moves and `limit` is where moved pixels may land. In a 100 by 100 client with
    // dy = -10, `dest` is (0, 0, 100, 90), copied from y = 10, and (0, 90, 100, 100) is exposed.
    // With dy = -100 nothing is copied and all of it is exposed.
    RECT area = client;
    if (scroll)
        IntersectRect(&area, &area, scroll);
    RECT limit = client;
    if (clip)
        IntersectRect(&limit, &limit, clip);
    RECT dest = area;
    OffsetRect(&dest, dx, dy);
    IntersectRect(&dest, &dest, &limit);
    HDC dc = GetDC(window);
    if (dc && !IsRectEmpty(&dest))
        BitBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, dc,
               dest.left - dx, dest.top - dy, SRCCOPY);
    if (dc)
        ReleaseDC(window, dc);
    // What was not covered by moved pixels needs painting; so does what the window already
    // had to paint, moved along.
    Region exposed = Region::combine(Region(area), Region(dest), Region::Op::Diff);
    exposed = Region::combine(exposed, Region(limit), Region::Op::And);
    if (!w->update.empty()) {
        // Pixels that were out of date are still so after the copy, so their invalid area follows
        // them: rows 50 to 60 become rows 40 to 50 with dy = -10. What lies outside `area` stays
        // where it was.
        Region moved = Region::combine(w->update, Region(area), Region::Op::And);
        Region kept = Region::combine(w->update, Region(area), Region::Op::Diff);
        moved.offset(dx, dy);
        w->update = Region::combine(kept, moved, Region::Op::Or);
    }
    if (flags & SW_SCROLLCHILDREN) {
        std::vector<HWND> kids;
        {
            std::lock_guard lock(state().mutex);
            kids = w->children;
        }
        for (HWND h : kids) {
            auto c = find(h);
            if (!c)
                continue;
            RECT r = c->rect;
            // With a scroll rectangle only the children that touch it move, and each moves as a
            // whole.
            if (scroll && !IntersectRect(&r, &r, scroll))
                continue;
            SetWindowPos(h, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    if (update) {
        // The caller's region object is kept and only its content replaced, so the temporary one
        // must be deleted here.
        HRGN made = make_hrgn(exposed);
        CombineRgn(update, made, nullptr, RGN_COPY);
        DeleteObject(made);
    }
    if (updateRect)
        *updateRect = exposed.empty() ? RECT{0, 0, 0, 0} : exposed.bounds();
    if (flags & SW_INVALIDATE)
        invalidate(window, &exposed, (flags & SW_ERASE) != 0, (flags & SW_SCROLLCHILDREN) != 0);
    return exposed.empty() ? NULLREGION : exposed.type();
}

} // namespace

// Without a scroll rectangle the children move along with the client area; with one, only the
// pixels move and the children stay in place.
BOOL WINAPI ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

BOOL WINAPI LockWindowUpdate(HWND)
{
    return TRUE;
}

} // extern "C"
