// The X11 display. Each top-level window is an X window of its rectangle; its surface is put on
// screen with XPutImage, only where it changed. An event thread waits on the connection (and a
// wake-up pipe) with poll, translates X input into the window room's input and posts it to the
// window's queue, which wakes the owning thread: no thread polls on a timer.
//
// Lock order: the display mutex is taken before Xlib's own lock and is never held while the
// window room is called.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/x11_display.h"
#include "gdi/gdi_private.h"
#include "user/input.h"
#include "user/user_private.h"
#include "winuser.h"

// Xlib last: its macros (None, Bool, Status) must not reach the layer's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace kinemo::display {

class X11Display;

namespace {

std::atomic<uint64_t> g_iterations{0};
std::atomic<X11Display*> g_live{nullptr};

int ignore_x_error(::Display*, XErrorEvent*)
{
    // A window destroyed while an event about it was in flight is not a fault of the program.
    return 0;
}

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

int virtual_key(KeySym plain, KeySym effective)
{
    if (plain >= XK_a && plain <= XK_z)
        return static_cast<int>('A' + (plain - XK_a));
    if (plain >= XK_A && plain <= XK_Z)
        return static_cast<int>('A' + (plain - XK_A));
    if (plain >= XK_0 && plain <= XK_9)
        return static_cast<int>('0' + (plain - XK_0));
    if (plain >= XK_F1 && plain <= XK_F12)
        return static_cast<int>(VK_F1 + (plain - XK_F1));
    // The keypad: digits follow Num Lock, so they come from the effective symbol.
    if (effective >= XK_KP_0 && effective <= XK_KP_9)
        return static_cast<int>(VK_NUMPAD0 + (effective - XK_KP_0));
    struct Pair {
        KeySym sym;
        int vk;
    };
    static constexpr Pair kKeys[] = {
        {XK_Return, VK_RETURN},       {XK_KP_Enter, VK_RETURN},     {XK_BackSpace, VK_BACK},
        {XK_Tab, VK_TAB},             {XK_ISO_Left_Tab, VK_TAB},    {XK_Escape, VK_ESCAPE},
        {XK_space, VK_SPACE},         {XK_Delete, VK_DELETE},       {XK_Insert, VK_INSERT},
        {XK_Home, VK_HOME},           {XK_End, VK_END},             {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT},           {XK_Left, VK_LEFT},           {XK_Up, VK_UP},
        {XK_Right, VK_RIGHT},         {XK_Down, VK_DOWN},           {XK_Shift_L, VK_SHIFT},
        {XK_Shift_R, VK_SHIFT},       {XK_Control_L, VK_CONTROL},   {XK_Control_R, VK_CONTROL},
        {XK_Alt_L, VK_MENU},          {XK_Alt_R, VK_MENU},          {XK_Caps_Lock, VK_CAPITAL},
        {XK_Num_Lock, VK_NUMLOCK},    {XK_Scroll_Lock, VK_SCROLL},  {XK_Pause, VK_PAUSE},
        {XK_Print, VK_SNAPSHOT},      {XK_Menu, VK_APPS},           {XK_Super_L, VK_LWIN},
        {XK_Super_R, VK_RWIN},        {XK_KP_Add, VK_ADD},          {XK_KP_Subtract, VK_SUBTRACT},
        {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Divide, VK_DIVIDE},   {XK_KP_Decimal, VK_DECIMAL},
        {XK_KP_Home, VK_HOME},        {XK_KP_End, VK_END},          {XK_KP_Prior, VK_PRIOR},
        {XK_KP_Next, VK_NEXT},        {XK_KP_Left, VK_LEFT},        {XK_KP_Up, VK_UP},
        {XK_KP_Right, VK_RIGHT},      {XK_KP_Down, VK_DOWN},        {XK_KP_Insert, VK_INSERT},
        {XK_KP_Delete, VK_DELETE},    {XK_semicolon, VK_OEM_1},     {XK_equal, VK_OEM_PLUS},
        {XK_comma, VK_OEM_COMMA},     {XK_minus, VK_OEM_MINUS},     {XK_period, VK_OEM_PERIOD},
        {XK_slash, VK_OEM_2},         {XK_grave, VK_OEM_3},         {XK_bracketleft, VK_OEM_4},
        {XK_backslash, VK_OEM_5},     {XK_bracketright, VK_OEM_6},  {XK_apostrophe, VK_OEM_7},
    };
    for (KeySym sym : {effective, plain})
        for (const Pair& p : kKeys)
            if (p.sym == sym)
                return p.vk;
    return 0;
}

// What the display keeps of one top-level window.
struct Shown {
    ::Window xid = 0;
    RECT rect{};    // the layer's window rectangle, screen coordinates
    RECT insets{};  // frame and caption the window manager draws instead of the layer
    bool visible = false;
    bool mapped = false;
    bool overrideRedirect = false;
    std::shared_ptr<gdi::Surface> surface;
    int x = 0, y = 0, width = 0, height = 0;  // the X window's geometry as last set or seen
    std::string title;
};

// What update() needs to know about a window, read from the window room before locking.
struct Facts {
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    std::string title;
};

}  // namespace

class X11Display final : public Display
{
  public:
    X11Display(::Display* dpy, XVisualInfo visual)
        : m_dpy(dpy), m_screenNumber(DefaultScreen(dpy)), m_root(RootWindow(dpy, m_screenNumber)),
          m_visual(visual)
    {
        m_screen = SIZE{DisplayWidth(dpy, m_screenNumber), DisplayHeight(dpy, m_screenNumber)};
        m_headless = make_headless_display(m_screen);
        m_gc = XCreateGC(dpy, m_root, 0, nullptr);
        m_wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
        m_wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        m_motifHints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
        Bool supported = False;
        XkbSetDetectableAutoRepeat(dpy, True, &supported);  // repeats come as presses only
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            m_wake[0] = m_wake[1] = -1;
        m_thread = std::thread([this] { run(); });
        g_live = this;
    }

    ~X11Display() override
    {
        if (g_live == this)
            g_live = nullptr;
        m_stop = true;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        {
            std::lock_guard lock(m_mutex);
            for (auto& [window, shown] : m_windows)
                XDestroyWindow(m_dpy, shown.xid);
        }
        XFreeGC(m_dpy, m_gc);
        XCloseDisplay(m_dpy);
        for (int fd : m_wake)
            if (fd >= 0)
                close(fd);
    }

    const char* name() const override { return "x11"; }
    SIZE screen_size() const override { return m_screen; }

    void update(const std::vector<TopLevel>& bottomToTop) override
    {
        m_headless->update(bottomToTop);
        std::vector<Facts> facts;
        facts.reserve(bottomToTop.size());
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
        flush();
    }

    void surface_changed(HWND window, const RECT& rect) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(window);
        if (it == m_windows.end())
            return;
        put(it->second, rect);
        flush();
    }

    Image compose() const override { return m_headless->compose(); }

    void sync()
    {
        std::lock_guard lock(m_mutex);
        XSync(m_dpy, False);
        wake();  // the round trip may have read events the event thread has not seen
    }

  private:
    // Creates, moves, maps and repaints the X window of one top-level window.
    void place(const TopLevel& t, const Facts& f, Shown& s)
    {
        bool decorated = (f.style & WS_CAPTION) == WS_CAPTION;
        s.insets = decorated ? user::nonclient_insets(f.style & ~(WS_VSCROLL | WS_HSCROLL),
                                                      f.exStyle, false)
                             : RECT{};
        s.rect = t.rect;
        int x = t.rect.left + s.insets.left;
        int y = t.rect.top + s.insets.top;
        int width = std::max<int>(1, t.rect.right - t.rect.left - s.insets.left - s.insets.right);
        int height = std::max<int>(1, t.rect.bottom - t.rect.top - s.insets.top - s.insets.bottom);
        bool fresh = s.xid == 0;
        if (fresh) {
            // Menus, tooltips and other tool popups are placed by the program alone.
            s.overrideRedirect = !decorated && (f.style & WS_POPUP) &&
                                 (f.exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
            XSetWindowAttributes a{};
            a.background_pixmap = 0;  // no clearing: the surface covers the window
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
            XSizeHints hints{};
            hints.flags = USPosition | PPosition;
            hints.x = x;
            hints.y = y;
            XSetWMNormalHints(m_dpy, s.xid, &hints);
            if (!decorated && !s.overrideRedirect) {
                // The layer draws whatever frame such a window has.
                long motif[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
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
    void put(const Shown& s, RECT r)
    {
        if (!s.mapped || !s.surface || s.surface->bpp != 32)
            return;
        const gdi::Surface& surface = *s.surface;
        r.left = std::max<LONG>(r.left, s.insets.left);
        r.top = std::max<LONG>(r.top, s.insets.top);
        r.right = std::min<LONG>({r.right, static_cast<LONG>(s.insets.left + s.width),
                                  static_cast<LONG>(surface.width)});
        r.bottom = std::min<LONG>({r.bottom, static_cast<LONG>(s.insets.top + s.height),
                                   static_cast<LONG>(surface.height)});
        if (r.left >= r.right || r.top >= r.bottom)
            return;
        int width = r.right - r.left, height = r.bottom - r.top;
        m_pixels.resize(static_cast<size_t>(width) * height);
        const bool direct = m_visual.red_mask == 0xFF0000 && m_visual.green_mask == 0xFF00 &&
                            m_visual.blue_mask == 0xFF;
        int rs = channel_shift(m_visual.red_mask), gs = channel_shift(m_visual.green_mask),
            bs = channel_shift(m_visual.blue_mask);
        int rb = channel_bits(m_visual.red_mask), gb = channel_bits(m_visual.green_mask),
            bb = channel_bits(m_visual.blue_mask);
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(surface.row(r.top + y)) + r.left;
            uint32_t* out = &m_pixels[static_cast<size_t>(y) * width];
            for (int x = 0; x < width; ++x) {
                uint32_t v = row[x] & 0xFFFFFF;
                if (!direct) {
                    uint32_t red = v >> 16 & 0xFF, green = v >> 8 & 0xFF, blue = v & 0xFF;
                    v = (red >> (8 - rb)) << rs | (green >> (8 - gb)) << gs |
                        (blue >> (8 - bb)) << bs;
                }
                out[x] = v;
            }
        }
        XImage* image = XCreateImage(m_dpy, m_visual.visual, static_cast<unsigned>(m_visual.depth),
                                     ZPixmap, 0, reinterpret_cast<char*>(m_pixels.data()),
                                     static_cast<unsigned>(width), static_cast<unsigned>(height),
                                     32, width * 4);
        if (!image)
            return;
        const uint32_t probe = 1;
        image->byte_order = *reinterpret_cast<const uint8_t*>(&probe) ? LSBFirst : MSBFirst;
        if (image->bits_per_pixel == 32)
            XPutImage(m_dpy, s.xid, m_gc, image, 0, 0, r.left - s.insets.left,
                      r.top - s.insets.top, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        image->data = nullptr;  // the pixels belong to m_pixels
        XDestroyImage(image);
    }

    void flush()
    {
        XFlush(m_dpy);
        // Writing may have read events off the connection, which poll would then not see.
        if (XEventsQueued(m_dpy, QueuedAlready) > 0)
            wake();
    }

    void wake()
    {
        if (m_wake[1] >= 0) {
            char byte = 1;
            [[maybe_unused]] ssize_t n = write(m_wake[1], &byte, 1);
        }
    }

    void run()
    {
        pollfd fds[2] = {{ConnectionNumber(m_dpy), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        while (!m_stop) {
            std::vector<XEvent> events;
            XLockDisplay(m_dpy);
            while (XPending(m_dpy) > 0) {
                XEvent e;
                XNextEvent(m_dpy, &e);
                events.push_back(e);
            }
            XUnlockDisplay(m_dpy);
            for (XEvent& e : events)
                handle(e);
            if (m_stop)
                break;
            if (XEventsQueued(m_dpy, QueuedAlready) > 0)
                continue;
            fds[0].revents = fds[1].revents = 0;
            int ready = poll(fds, m_wake[0] >= 0 ? 2 : 1, -1);
            ++g_iterations;
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                char buffer[64];
                while (read(m_wake[0], buffer, sizeof buffer) > 0) {
                }
            }
            if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR)))
                break;  // the server went away
        }
    }

    // The window of an X window and where its client part sits on the layer's screen.
    bool lookup(::Window xid, HWND* window, POINT* origin, Shown* copy = nullptr)
    {
        std::lock_guard lock(m_mutex);
        for (auto& [handle, s] : m_windows) {
            if (s.xid != xid)
                continue;
            *window = handle;
            *origin = POINT{s.rect.left + s.insets.left, s.rect.top + s.insets.top};
            if (copy)
                *copy = s;
            return true;
        }
        return false;
    }

    void handle(XEvent& e)
    {
        HWND window = nullptr;
        POINT origin{};
        switch (e.type) {
        case Expose: {
            std::lock_guard lock(m_mutex);
            for (auto& [handle, s] : m_windows) {
                if (s.xid != e.xexpose.window)
                    continue;
                RECT r{e.xexpose.x + s.insets.left, e.xexpose.y + s.insets.top, 0, 0};
                r.right = r.left + e.xexpose.width;
                r.bottom = r.top + e.xexpose.height;
                put(s, r);
                flush();
            }
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            if (!lookup(e.xbutton.window, &window, &origin))
                break;
            bool down = e.type == ButtonPress;
            POINT at{origin.x + e.xbutton.x, origin.y + e.xbutton.y};
            switch (e.xbutton.button) {
            case Button1: user::deliver_mouse(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, at, 0); break;
            case Button2: user::deliver_mouse(down ? WM_MBUTTONDOWN : WM_MBUTTONUP, at, 0); break;
            case Button3: user::deliver_mouse(down ? WM_RBUTTONDOWN : WM_RBUTTONUP, at, 0); break;
            case Button4:
                if (down)
                    user::deliver_mouse(WM_MOUSEWHEEL, at, WHEEL_DELTA);
                break;
            case Button5:
                if (down)
                    user::deliver_mouse(WM_MOUSEWHEEL, at, -WHEEL_DELTA);
                break;
            default: break;
            }
            break;
        }
        case MotionNotify:
            // During a button press the server keeps sending motion to this window, also
            // outside it, which is what a captured window needs.
            if (lookup(e.xmotion.window, &window, &origin))
                user::deliver_mouse(WM_MOUSEMOVE,
                                    POINT{origin.x + e.xmotion.x, origin.y + e.xmotion.y}, 0);
            break;
        case KeyPress:
        case KeyRelease: {
            if (!lookup(e.xkey.window, &window, &origin))
                break;
            KeySym plain = XLookupKeysym(&e.xkey, 0);
            KeySym effective = 0;
            char text[16];
            XLookupString(&e.xkey, text, sizeof text, &effective, nullptr);
            if (int vk = virtual_key(plain, effective))
                user::deliver_key(vk, e.type == KeyPress);
            break;
        }
        case ClientMessage:
            if (e.xclient.message_type == m_wmProtocols && e.xclient.format == 32 &&
                static_cast<Atom>(e.xclient.data.l[0]) == m_wmDelete &&
                lookup(e.xclient.window, &window, &origin))
                PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        case ConfigureNotify: configured(e.xconfigure); break;
        default: break;
        }
    }

    // The window manager moved or resized a window: the layer's window follows.
    void configured(const XConfigureEvent& c)
    {
        int x = c.x, y = c.y;
        if (!c.send_event) {
            // A real event's position is relative to the window manager's frame.
            ::Window child = 0;
            if (!XTranslateCoordinates(m_dpy, c.window, m_root, 0, 0, &x, &y, &child))
                return;
        }
        HWND window = nullptr;
        RECT next{};
        {
            std::lock_guard lock(m_mutex);
            auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                   [&](const auto& p) { return p.second.xid == c.window; });
            if (it == m_windows.end())
                return;
            Shown& s = it->second;
            if (x == s.x && y == s.y && c.width == s.width && c.height == s.height)
                return;
            s.x = x;
            s.y = y;
            s.width = c.width;
            s.height = c.height;
            window = it->first;
            next = RECT{x - s.insets.left, y - s.insets.top, x + c.width + s.insets.right,
                        y + c.height + s.insets.bottom};
            if (EqualRect(&next, &s.rect))
                return;
        }
        SetWindowPos(window, nullptr, next.left, next.top, next.right - next.left,
                     next.bottom - next.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    ::Display* m_dpy;
    int m_screenNumber;
    ::Window m_root;
    XVisualInfo m_visual;
    SIZE m_screen{};
    GC m_gc;
    Atom m_wmProtocols, m_wmDelete, m_motifHints;
    std::unique_ptr<Display> m_headless;  // the composition the layer's snapshots read
    std::mutex m_mutex;
    std::map<HWND, Shown> m_windows;
    std::vector<::Window> m_order;
    std::vector<uint32_t> m_pixels;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::unique_ptr<Display> make_x11_display(const char* name, std::string* error)
{
    static std::once_flag threads;
    std::call_once(threads, [] {
        XInitThreads();
        XSetErrorHandler(ignore_x_error);
    });
    ::Display* dpy = XOpenDisplay(name);
    if (!dpy) {
        if (error)
            *error = std::string("cannot open the X display \"") +
                     (name ? name : (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")) + "\"";
        return nullptr;
    }
    XVisualInfo visual{};
    int screen = DefaultScreen(dpy);
    if (!XMatchVisualInfo(dpy, screen, 24, TrueColor, &visual) &&
        !XMatchVisualInfo(dpy, screen, 32, TrueColor, &visual)) {
        XCloseDisplay(dpy);
        if (error)
            *error = "the X display has no true-colour visual of 24 or 32 bits";
        return nullptr;
    }
    return std::make_unique<X11Display>(dpy, visual);
}

std::unique_ptr<Display> make_display_from_environment(SIZE headlessScreen)
{
    const char* chosen = std::getenv("KINEMO_DISPLAY");
    std::string wanted = chosen ? chosen : "";
    if (wanted == "headless")
        return make_headless_display(headlessScreen);
    if (!wanted.empty() && wanted != "x11") {
        std::fprintf(stderr, "kinemo: KINEMO_DISPLAY=%s is not a display; use headless or x11\n",
                     wanted.c_str());
        std::exit(1);
    }
    std::string error = "DISPLAY is not set";
    if (const char* x = std::getenv("DISPLAY"); x && *x) {
        if (auto display = make_x11_display(x, &error))
            return display;
    }
    std::fprintf(stderr,
                 "kinemo: no screen to show windows on (%s); set DISPLAY to an X display, or "
                 "KINEMO_DISPLAY=headless to run without one\n",
                 error.c_str());
    std::exit(1);
}

uint64_t x11_event_loop_iterations()
{
    return g_iterations.load();
}

void x11_sync()
{
    if (X11Display* d = g_live.load())
        d->sync();
}

}  // namespace kinemo::display
