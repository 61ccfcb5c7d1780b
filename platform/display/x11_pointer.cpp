// The X11 display's screen facts and pointer: the work area the window manager publishes on
// the root window (_NET_WORKAREA of the current desktop), and SetCursorPos moving the real
// pointer.

#include <algorithm>

#include "display/x11_display_private.h"

#include <X11/Xatom.h>

namespace kinemo::display {

namespace {

// The 32-bit items of a CARDINAL property from offset (in items), at most count of them; empty
// when the property is missing or of another type.
std::vector<long> cardinals(::Display* dpy, ::Window window, Atom property, long offset, long count)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(dpy, window, property, offset, count, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) != Success)
        return out;
    if (data && type == XA_CARDINAL && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long* values = reinterpret_cast<const long*>(data);
        out.assign(values,
                   values + std::min<unsigned long>(items, static_cast<unsigned long>(count)));
    }
    if (data)
        XFree(data);
    return out;
}

} // namespace

RECT X11Display::work_area()
{
    const RECT whole{0, 0, m_screen.cx, m_screen.cy};
    std::lock_guard lock(m_mutex);
    // Read each time: the window manager changes it when panels come and go.
    long desktop = 0;
    std::vector<long> current = cardinals(m_dpy, m_root, m_currentDesktop, 0, 1);
    if (current.size() == 1 && current[0] >= 0 && current[0] < 1024)
        desktop = current[0];
    std::vector<long> area = cardinals(m_dpy, m_root, m_workArea, desktop * 4, 4);
    if (area.size() != 4 && desktop != 0)
        area = cardinals(m_dpy, m_root, m_workArea, 0, 4);
    if (area.size() != 4)
        return whole;
    // The items are unsigned 32-bit on the wire; anything beyond the screen is cut off.
    auto item = [&](int i) { return static_cast<long long>(static_cast<uint32_t>(area[i])); };
    long long left = item(0), top = item(1);
    long long right = left + item(2), bottom = top + item(3);
    RECT r{static_cast<LONG>(std::clamp<long long>(left, 0, m_screen.cx)),
           static_cast<LONG>(std::clamp<long long>(top, 0, m_screen.cy)),
           static_cast<LONG>(std::clamp<long long>(right, 0, m_screen.cx)),
           static_cast<LONG>(std::clamp<long long>(bottom, 0, m_screen.cy))};
    if (r.left >= r.right || r.top >= r.bottom)
        return whole;
    return r;
}

void X11Display::move_pointer(POINT at, uint64_t warp)
{
    std::lock_guard lock(m_mutex);
    m_warpSerial = NextRequest(m_dpy);
    m_warps = warp;
    XWarpPointer(m_dpy, 0, m_root, 0, 0, 0, 0, at.x, at.y);
    flush();
}

} // namespace kinemo::display
