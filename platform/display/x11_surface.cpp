// The X11 display's windows and pictures: each top-level window is an X window of its
// rectangle (its client area when the window manager draws the frame); its surface goes on
// screen with XShmPutImage (MIT-SHM) or XPutImage, only where it changed.

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include "display/x11_display_private.h"
#include "gdi/gdi_seam.h"
#include "winuser.h"

namespace kinemo::display {

namespace {

int channel_shift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int channel_bits(unsigned long mask)
{
    mask >>= channel_shift(mask);
    int bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

// Frame and caption of a style, as the layer would draw them around the client area.
RECT frame_insets(DWORD style, DWORD exStyle)
{
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return RECT{-r.left, -r.top, r.right, r.bottom};
}

} // namespace

void X11Display::update(const std::vector<TopLevel>& bottomToTop)
{
    m_headless->update(bottomToTop);
    std::vector<Facts> facts;
    facts.reserve(bottomToTop.size());
    HWND foreground = GetForegroundWindow();
    for (const TopLevel& t : bottomToTop) {
        Facts f;
        f.style = static_cast<DWORD>(GetWindowLongA(t.window, GWL_STYLE));
        f.exStyle = static_cast<DWORD>(GetWindowLongA(t.window, GWL_EXSTYLE));
        f.owner = GetWindow(t.window, GW_OWNER);
        char text[256] = {};
        GetWindowTextA(t.window, text, sizeof text);
        f.title = text;
        facts.push_back(std::move(f));
    }

    std::lock_guard lock(m_mutex);
    std::map<HWND, Shown> next;
    for (size_t i = 0; i < bottomToTop.size(); ++i) {
        const TopLevel& t = bottomToTop[i];
        auto it = m_windows.find(t.window);
        Shown shown;
        if (it != m_windows.end()) {
            shown = std::move(it->second);
            m_windows.erase(it);
        }
        place(t, facts[i], shown);
        next.emplace(t.window, std::move(shown));
    }
    for (auto& [window, gone] : m_windows)
        XDestroyWindow(m_dpy, gone.xid);
    m_windows = std::move(next);

    // Stacking, topmost first, of the windows on screen.
    std::vector<::Window> order;
    for (auto it = bottomToTop.rbegin(); it != bottomToTop.rend(); ++it) {
        const Shown& s = m_windows[it->window];
        if (s.mapped)
            order.push_back(s.xid);
    }
    if (order != m_order && order.size() > 1)
        XRestackWindows(m_dpy, order.data(), static_cast<int>(order.size()));
    m_order = std::move(order);
    follow_capture();
    // The window the program activates gets the keyboard of the desktop too.
    if (foreground != m_focusAsked) {
        auto it = m_windows.find(foreground);
        if (it != m_windows.end() && it->second.mapped &&
            (!it->second.overrideRedirect || it->second.takesFocus)) {
            m_focusAsked = foreground;
            m_focusSerial = NextRequest(m_dpy);
            XSetInputFocus(m_dpy, it->second.xid, RevertToParent, CurrentTime);
        }
    }
    flush();
}

void X11Display::surface_changed(HWND window, const RECT& rect)
{
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return;
    put(it->second, rect);
    flush();
}

void X11Display::exposed(const XExposeEvent& e)
{
    std::lock_guard lock(m_mutex);
    for (auto& [handle, s] : m_windows) {
        if (s.xid != e.window)
            continue;
        RECT r{e.x + s.insets.left, e.y + s.insets.top, 0, 0};
        r.right = r.left + e.width;
        r.bottom = r.top + e.height;
        put(s, r);
        flush();
    }
}

// Creates, moves, maps and repaints the X window of one top-level window.
void X11Display::place(const TopLevel& t, const Facts& f, Shown& s)
{
    bool decorated = (f.style & WS_CAPTION) == WS_CAPTION;
    s.insets = decorated ? frame_insets(f.style & ~(WS_VSCROLL | WS_HSCROLL), f.exStyle) : RECT{};
    s.rect = t.rect;
    int x = t.rect.left + s.insets.left;
    int y = t.rect.top + s.insets.top;
    int width = std::max<int>(1, t.rect.right - t.rect.left - s.insets.left - s.insets.right);
    int height = std::max<int>(1, t.rect.bottom - t.rect.top - s.insets.top - s.insets.bottom);
    bool fresh = s.xid == 0;
    if (fresh) {
        // Menus, tooltips and other tool popups are placed by the program alone, and so are
        // owned popups without a caption (a popup slider under its field), which also take
        // the keyboard when the program activates them.
        const bool toolPopup = (f.exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) != 0;
        s.overrideRedirect = !decorated && (f.style & WS_POPUP) && (toolPopup || f.owner);
        s.takesFocus = s.overrideRedirect && !toolPopup;
        XSetWindowAttributes a{};
        a.background_pixmap = 0; // no clearing: the surface covers the window
        a.bit_gravity = NorthWestGravity;
        a.override_redirect = s.overrideRedirect ? True : False;
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
        a.colormap = XCreateColormap(m_dpy, m_root, m_visual.visual, AllocNone);
        a.border_pixel = 0;
        s.xid = XCreateWindow(m_dpy, m_root, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, m_visual.depth, InputOutput,
                              m_visual.visual,
                              CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWEventMask |
                                  CWColormap | CWBorderPixel,
                              &a);
        XSetWMProtocols(m_dpy, s.xid, &m_wmDelete, 1);
        if (!s.overrideRedirect)
            make_drag_aware(s.xid);
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(m_dpy, s.xid, &hints);
        if (!decorated && !s.overrideRedirect) {
            // The layer draws whatever frame such a window has.
            long motif[5] = {2, 0, 0, 0, 0}; // flags: decorations; decorations: none
            XChangeProperty(m_dpy, s.xid, m_motifHints, m_motifHints, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(motif), 5);
        }
        if (f.owner) {
            auto owner = m_windows.find(f.owner);
            if (owner != m_windows.end())
                XSetTransientForHint(m_dpy, s.xid, owner->second.xid);
        }
    } else if (x != s.x || y != s.y || width != s.width || height != s.height) {
        XMoveResizeWindow(m_dpy, s.xid, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        s.echoes.requested({x, y, width, height});
    }
    s.x = x;
    s.y = y;
    s.width = width;
    s.height = height;
    if (fresh || f.title != s.title) {
        s.title = f.title;
        XStoreName(m_dpy, s.xid, s.title.c_str());
    }
    bool newSurface = s.surface != t.surface;
    s.surface = t.surface;
    s.visible = t.visible;
    if (s.visible && !s.mapped) {
        XMapWindow(m_dpy, s.xid);
        s.mapped = true;
    } else if (!s.visible && s.mapped) {
        XUnmapWindow(m_dpy, s.xid);
        s.mapped = false;
    }
    if (s.mapped && (newSurface || fresh))
        put(s, RECT{0, 0, INT32_MAX / 4, INT32_MAX / 4});
}

// Puts the part of the surface inside rect (window coordinates) on screen.
void X11Display::put(const Shown& s, RECT r)
{
    if (!s.mapped || !s.surface)
        return;
    const gdi::SurfaceRows surface = gdi::surface_rows(*s.surface);
    if (surface.bpp != 32)
        return;
    r.left = std::max<LONG>(r.left, s.insets.left);
    r.top = std::max<LONG>(r.top, s.insets.top);
    r.right = std::min<LONG>(
        {r.right, static_cast<LONG>(s.insets.left + s.width), static_cast<LONG>(surface.width)});
    r.bottom = std::min<LONG>(
        {r.bottom, static_cast<LONG>(s.insets.top + s.height), static_cast<LONG>(surface.height)});
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    int width = r.right - r.left, height = r.bottom - r.top;
    size_t bytes = static_cast<size_t>(width) * height * 4;
    uint32_t* pixels = nullptr;
    if (m_shm && ensure_shm(bytes)) {
        pixels = static_cast<uint32_t*>(m_shmInfo.shmaddr ? static_cast<void*>(m_shmInfo.shmaddr)
                                                          : nullptr);
    } else {
        m_pixels.resize(static_cast<size_t>(width) * height);
        pixels = m_pixels.data();
    }
    const bool direct = m_visual.red_mask == 0xFF0000 && m_visual.green_mask == 0xFF00 &&
                        m_visual.blue_mask == 0xFF;
    int rs = channel_shift(m_visual.red_mask), gs = channel_shift(m_visual.green_mask),
        bs = channel_shift(m_visual.blue_mask);
    int rb = channel_bits(m_visual.red_mask), gb = channel_bits(m_visual.green_mask),
        bb = channel_bits(m_visual.blue_mask);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = surface.row(r.top + y) + r.left;
        uint32_t* out = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            uint32_t v = row[x] & 0xFFFFFF;
            if (!direct) {
                uint32_t red = v >> 16 & 0xFF, green = v >> 8 & 0xFF, blue = v & 0xFF;
                v = (red >> (8 - rb)) << rs | (green >> (8 - gb)) << gs | (blue >> (8 - bb)) << bs;
            }
            out[x] = v;
        }
    }
    if (m_shm && pixels != m_pixels.data()) {
        // The picture travels through the shared segment; the round trip at the end makes
        // sure the server has read it before the segment is written again.
        XImage* image =
            XShmCreateImage(m_dpy, m_visual.visual, static_cast<unsigned>(m_visual.depth), ZPixmap,
                            reinterpret_cast<char*>(pixels), &m_shmInfo,
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image && image->bits_per_pixel == 32 && image->bytes_per_line == width * 4) {
            XShmPutImage(m_dpy, s.xid, m_gc, image, 0, 0, r.left - s.insets.left,
                         r.top - s.insets.top, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), False);
            XSync(m_dpy, False);
            image->data = nullptr;
            XDestroyImage(image);
            return;
        }
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        // A layout the copy loop did not write: fall back to plain requests for good.
        release_shm();
        m_shm = false;
        put(s, r);
        return;
    }
    XImage* image =
        XCreateImage(m_dpy, m_visual.visual, static_cast<unsigned>(m_visual.depth), ZPixmap, 0,
                     reinterpret_cast<char*>(m_pixels.data()), static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 32, width * 4);
    if (!image)
        return;
    const uint32_t probe = 1;
    image->byte_order = *reinterpret_cast<const uint8_t*>(&probe) ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel == 32)
        XPutImage(m_dpy, s.xid, m_gc, image, 0, 0, r.left - s.insets.left, r.top - s.insets.top,
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    image->data = nullptr; // the pixels belong to m_pixels
    XDestroyImage(image);
}

// A shared segment of at least the given size, attached to the server; false when the server
// cannot attach it (a remote display), which turns shared memory off.
bool X11Display::ensure_shm(size_t bytes)
{
    if (m_shmInfo.shmaddr && m_shmBytes >= bytes)
        return true;
    release_shm();
    size_t size = std::max<size_t>(bytes, size_t(1) << 20);
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        m_shm = false;
        return false;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        m_shm = false;
        return false;
    }
    m_shmInfo = XShmSegmentInfo{};
    m_shmInfo.shmid = id;
    m_shmInfo.shmaddr = static_cast<char*>(address);
    m_shmInfo.readOnly = True;
    XSync(m_dpy, False);
    g_last_x_error = 0;
    bool attached = XShmAttach(m_dpy, &m_shmInfo);
    XSync(m_dpy, False);
    // Once both sides hold it, the segment goes when the last of them lets go.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached || g_last_x_error != 0) {
        shmdt(address);
        m_shmInfo = XShmSegmentInfo{};
        m_shm = false;
        return false;
    }
    m_shmBytes = size;
    return true;
}

void X11Display::release_shm()
{
    if (!m_shmInfo.shmaddr)
        return;
    XShmDetach(m_dpy, &m_shmInfo);
    XSync(m_dpy, False);
    shmdt(m_shmInfo.shmaddr);
    m_shmInfo = XShmSegmentInfo{};
    m_shmBytes = 0;
}

} // namespace kinemo::display
