// The STATIC class: text, frames, rectangles, icons and bitmaps.

#include <cstdlib>

#include "user/controls.h"

namespace kinemo::user {

namespace {

// Draws a passive control whose look is chosen by the type bits of its style: text, filled or
// outlined rectangles, etched lines, an icon, a bitmap, or whatever the parent draws. static_proc
// hands each message to a small handler, and nearly all the work is in on_paint, which reads the
// window's text and the one image handle kept here. That handle is loaded at creation for icon
// statics or set later by message. The mouse matters only with SS_NOTIFY, when clicks are passed
// to the parent.
struct StaticState : ControlState
{
    // An icon or a bitmap; the style type, not the handle, decides how it is drawn. Null draws
    // just the background.
    HANDLE image = nullptr;
};

} // namespace

namespace {

LRESULT on_left_button_down(HWND window, Window& w)
{
    if (w.style & SS_NOTIFY)
        notify_parent(window, STN_CLICKED);
    return 0;
}

LRESULT on_left_button_double_click(HWND window, Window& w)
{
    if (w.style & SS_NOTIFY)
        notify_parent(window, STN_DBLCLK);
    return 0;
}

LRESULT on_paint(HWND window, Window& w, StaticState& s)
{
    UINT type = w.style & SS_TYPEMASK;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    if (dc) {
        HGDIOBJ oldFont = select_control_font(window, dc);
        // Asked for before the switch, so the text colours are in place for the text types and the
        // brush for the ones that fill their background.
        HBRUSH brush = control_colors(window, dc, WM_CTLCOLORSTATIC);
        bool enabled = !(w.style & WS_DISABLED);
        switch (type) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP: {
            FillRect(dc, &r, brush);
            UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            // These three wrap at words; SS_SIMPLE and SS_LEFTNOWORDWRAP stay on one line.
            if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
                format |= DT_WORDBREAK;
            else
                format |= DT_SINGLELINE;
            if (w.style & SS_NOPREFIX)
                format |= DT_NOPREFIX;
            // DT_VCENTER has an effect only together with DT_SINGLELINE, so centring gives up word
            // wrap.
            if (w.style & SS_CENTERIMAGE)
                format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
            draw_control_text(dc, w.text, r, format, enabled);
            break;
        }
        case SS_BLACKRECT:
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            break;
        case SS_GRAYRECT:
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
            break;
        case SS_WHITERECT:
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            break;
        case SS_BLACKFRAME:
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            break;
        case SS_GRAYFRAME:
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
            break;
        case SS_WHITEFRAME:
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            break;
        case SS_ETCHEDHORZ:
            // Only one side of the rectangle is drawn, which makes a line along the top;
            // SS_ETCHEDVERT does the same on the left.
            DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
            break;
        case SS_ETCHEDVERT:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
            break;
        case SS_ETCHEDFRAME:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
            break;
        case SS_ICON:
            FillRect(dc, &r, brush);
            if (s.image)
                DrawIcon(dc, 0, 0, static_cast<HICON>(s.image));
            break;
        case SS_BITMAP:
            FillRect(dc, &r, brush);
            if (s.image) {
                HDC memory = CreateCompatibleDC(dc);
                // A bitmap can be copied only from a DC it is selected into. The old object goes
                // back before DeleteDC, which leaves the image free for the next paint.
                HGDIOBJ old = SelectObject(memory, s.image);
                // Zeroed, so that if GetObjectA fails the size is 0 by 0 and nothing is copied.
                // The image is drawn at the top left without scaling.
                BITMAP bm{};
                GetObjectA(s.image, sizeof bm, &bm);
                BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
                SelectObject(memory, old);
                DeleteDC(memory);
            }
            break;
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT dis{
                ODT_STATIC, static_cast<UINT>(w.id), 0, ODA_DRAWENTIRE, 0, window, dc, r, 0};
            // The struct lives on the stack; that works because SendMessageA returns only after
            // the parent has drawn.
            SendMessageA(w.parent, WM_DRAWITEM, w.id, reinterpret_cast<LPARAM>(&dis));
            break;
        }
        default:
            break;
        }
        // Drawn last so that the edge lies over the contents, whatever the type.
        if (w.style & SS_SUNKEN)
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        // The DC must not keep the control's font selected once painting ends.
        SelectObject(dc, oldFont);
    }
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_set_image(HWND window, StaticState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    HANDLE old = s.image;
    // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. The old handle is returned
    // and not destroyed here, so freeing it is up to the caller.
    s.image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : lParam);
    InvalidateRect(window, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

LRESULT on_create(Window& w, StaticState& s, LPARAM lParam)
{
    UINT type = w.style & SS_TYPEMASK;
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // An icon static names its icon by resource: a number, "#id" or a name.
    if (type == SS_ICON && cs && cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || *cs->lpszName)) {
        const char* name = cs->lpszName;
        // "#101" and MAKEINTRESOURCEA(101) lead to the same icon; other strings are looked up by
        // name.
        LPCSTR resource = IS_INTRESOURCE(name) ? name
                          : name[0] == '#'     ? MAKEINTRESOURCEA(std::atoi(name + 1))
                                               : name;
        s.image = LoadIconA(cs->hInstance, resource);
    }
    return 0;
}

LRESULT on_look_changed(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The default handling comes first, so that the repaint finds the new text or enabled state.
    LRESULT r = DefWindowProcA(window, message, wParam, lParam);
    InvalidateRect(window, nullptr, TRUE);
    return r;
}

} // namespace

LRESULT CALLBACK static_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(window);
    if (!w)
        return 0;
    StaticState& s = control_state<StaticState>(window);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        // Without SS_NOTIFY the control lets the mouse through to what lies beneath it, so the
        // click handlers are not reached by ordinary clicks.
        return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        return on_left_button_down(window, *w);
    case WM_LBUTTONDBLCLK:
        return on_left_button_double_click(window, *w);
    case WM_ERASEBKGND:
        // on_paint fills the background of the text, icon and bitmap types itself, with the brush
        // from control_colors.
        return 1;
    case WM_PAINT:
        return on_paint(window, *w, s);
    case STM_SETICON:
    case STM_SETIMAGE:
        return on_set_image(window, s, message, wParam, lParam);
    case STM_GETICON:
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(s.image);
    case WM_CREATE:
        return on_create(*w, s, lParam);
    case WM_SETTEXT:
    case WM_ENABLE:
        return on_look_changed(window, message, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user
