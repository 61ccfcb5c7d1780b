// The X11 display. Each top-level window is an X window of its rectangle; its surface is put on
// screen with XShmPutImage or XPutImage, only where it changed. An event thread waits on the
// connection (and a wake-up pipe) with poll and queues what X reports for the owning thread's
// helper window, which wakes that thread; the helper hands it to the window room there. No
// thread polls on a timer.
//
// Lock order: the display mutex is taken before Xlib's own lock and is never held while the
// window room is called.

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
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
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

namespace kinemo::display {

class X11Display;

namespace {

std::atomic<uint64_t> g_iterations{0};
std::atomic<X11Display*> g_live{nullptr};
std::atomic<int> g_lastError{0};

int ignore_x_error(::Display*, XErrorEvent* e)
{
    // A window destroyed while an event about it was in flight is not a fault of the program;
    // the code is kept for the few requests whose failure is looked at (shared memory).
    g_lastError = e ? e->error_code : 1;
    return 0;
}

// Messages of the display's helper window, one per thread that owns windows: what must run
// on that thread (activation, the cursor shape) is posted there.
constexpr UINT kHelperActivate = WM_USER + 1; // wParam: window, lParam: 1 gained, 0 lost
constexpr UINT kHelperCursor = WM_USER + 2;   // wParam: the top-level window under the mouse
// Input and moves from the desktop, handled on the owning thread: the window room's input
// routines and window procedures are not called from the event thread.
constexpr UINT kHelperMouse = WM_USER + 3; // wParam: message | wheel << 16, lParam: x << 32 | y
constexpr UINT kHelperKey = WM_USER + 4;   // wParam: virtual key, lParam: 1 down, 0 up
constexpr UINT kHelperChar = WM_USER + 5;  // wParam: the character
constexpr UINT kHelperMove = WM_USER + 6;  // wParam: the window the window manager moved
constexpr char kHelperClass[] = "KinemoDisplayHelper";
thread_local bool t_creatingHelper = false;

// The X cursor-font shape of a built-in cursor id; the arrow for everything else.
unsigned int cursor_shape(uintptr_t id)
{
    switch (id) {
    case 32513:
        return XC_xterm; // IDC_IBEAM
    case 32514:
        return XC_watch; // IDC_WAIT
    case 32515:
        return XC_crosshair; // IDC_CROSS
    case 32516:
        return XC_sb_up_arrow; // IDC_UPARROW
    case 32642:
        return XC_bottom_right_corner; // IDC_SIZENWSE
    case 32643:
        return XC_bottom_left_corner; // IDC_SIZENESW
    case 32644:
        return XC_sb_h_double_arrow; // IDC_SIZEWE
    case 32645:
        return XC_sb_v_double_arrow; // IDC_SIZENS
    case 32646:
        return XC_fleur; // IDC_SIZEALL
    case 32648:
        return XC_X_cursor; // IDC_NO
    case 32649:
        return XC_hand2; // IDC_HAND
    case 32650:
        return XC_watch; // IDC_APPSTARTING
    case 32651:
        return XC_question_arrow; // IDC_HELP
    default:
        return XC_left_ptr;
    }
}

// Text as the STRING target carries it: Latin-1 with LF lines.
std::string ansi_to_latin1(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == 0)
            break;
        if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += (b >= 0x80 && b < 0xA0) ? '?' : static_cast<char>(b);
    }
    return out;
}

// The most another program may hand over as one clipboard item.
constexpr size_t kMaxTransfer = size_t(64) << 20;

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
    struct Pair
    {
        KeySym sym;
        int vk;
    };
    static constexpr Pair kKeys[] = {
        {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN},
        {XK_BackSpace, VK_BACK},
        {XK_Tab, VK_TAB},
        {XK_ISO_Left_Tab, VK_TAB},
        {XK_Escape, VK_ESCAPE},
        {XK_space, VK_SPACE},
        {XK_Delete, VK_DELETE},
        {XK_Insert, VK_INSERT},
        {XK_Home, VK_HOME},
        {XK_End, VK_END},
        {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT},
        {XK_Left, VK_LEFT},
        {XK_Up, VK_UP},
        {XK_Right, VK_RIGHT},
        {XK_Down, VK_DOWN},
        {XK_Shift_L, VK_SHIFT},
        {XK_Shift_R, VK_SHIFT},
        {XK_Control_L, VK_CONTROL},
        {XK_Control_R, VK_CONTROL},
        {XK_Alt_L, VK_MENU},
        {XK_Alt_R, VK_MENU},
        {XK_Caps_Lock, VK_CAPITAL},
        {XK_Num_Lock, VK_NUMLOCK},
        {XK_Scroll_Lock, VK_SCROLL},
        {XK_Pause, VK_PAUSE},
        {XK_Print, VK_SNAPSHOT},
        {XK_Menu, VK_APPS},
        {XK_Super_L, VK_LWIN},
        {XK_Super_R, VK_RWIN},
        {XK_KP_Add, VK_ADD},
        {XK_KP_Subtract, VK_SUBTRACT},
        {XK_KP_Multiply, VK_MULTIPLY},
        {XK_KP_Divide, VK_DIVIDE},
        {XK_KP_Decimal, VK_DECIMAL},
        {XK_KP_Home, VK_HOME},
        {XK_KP_End, VK_END},
        {XK_KP_Prior, VK_PRIOR},
        {XK_KP_Next, VK_NEXT},
        {XK_KP_Left, VK_LEFT},
        {XK_KP_Up, VK_UP},
        {XK_KP_Right, VK_RIGHT},
        {XK_KP_Down, VK_DOWN},
        {XK_KP_Insert, VK_INSERT},
        {XK_KP_Delete, VK_DELETE},
        {XK_semicolon, VK_OEM_1},
        {XK_equal, VK_OEM_PLUS},
        {XK_comma, VK_OEM_COMMA},
        {XK_minus, VK_OEM_MINUS},
        {XK_period, VK_OEM_PERIOD},
        {XK_slash, VK_OEM_2},
        {XK_grave, VK_OEM_3},
        {XK_bracketleft, VK_OEM_4},
        {XK_backslash, VK_OEM_5},
        {XK_bracketright, VK_OEM_6},
        {XK_apostrophe, VK_OEM_7},
    };
    for (KeySym sym : {effective, plain})
        for (const Pair& p : kKeys)
            if (p.sym == sym)
                return p.vk;
    return 0;
}

// What the display keeps of one top-level window.
struct Shown
{
    ::Window xid = 0;
    RECT rect{};   // the layer's window rectangle, screen coordinates
    RECT insets{}; // frame and caption the window manager draws instead of the layer
    bool visible = false;
    bool mapped = false;
    bool overrideRedirect = false;
    std::shared_ptr<gdi::Surface> surface;
    int x = 0, y = 0, width = 0, height = 0; // the X window's geometry as last set or seen
    std::string title;
    unsigned long cursor = 0; // the X cursor defined on the window, 0 for the parent's
};

// What update() needs to know about a window, read from the window room before locking.
struct Facts
{
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    std::string title;
};

} // namespace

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
        m_clipboard = XInternAtom(dpy, "CLIPBOARD", False);
        m_targets = XInternAtom(dpy, "TARGETS", False);
        m_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
        m_text = XInternAtom(dpy, "TEXT", False);
        m_textPlainUtf8 = XInternAtom(dpy, "text/plain;charset=utf-8", False);
        m_imageBmp = XInternAtom(dpy, "image/bmp", False);
        m_incr = XInternAtom(dpy, "INCR", False);
        m_transferProperty = XInternAtom(dpy, "KINEMO_SELECTION", False);
        XSetWindowAttributes sa{};
        sa.event_mask = PropertyChangeMask;
        m_selectionWindow = XCreateWindow(dpy, m_root, -10, -10, 1, 1, 0, 0, InputOnly,
                                          CopyFromParent, CWEventMask, &sa);
        int major = 0, minor = 0;
        Bool pixmaps = False;
        m_shm = std::getenv("KINEMO_X11_NO_SHM") == nullptr &&
                XShmQueryVersion(dpy, &major, &minor, &pixmaps);
        Bool supported = False;
        XkbSetDetectableAutoRepeat(dpy, True, &supported); // repeats come as presses only
        // Layout changes arrive as keyboard-extension events here, not as core ones.
        int opcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
        if (XkbQueryExtension(dpy, &opcode, &m_xkbEvent, &xkbError, &xkbMajor, &xkbMinor))
            XkbSelectEvents(dpy, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
        else
            m_xkbEvent = -1;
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
        release_shm();
        for (auto& [shape, cursor] : m_cursors)
            XFreeCursor(m_dpy, cursor);
        if (m_blankCursor)
            XFreeCursor(m_dpy, m_blankCursor);
        XDestroyWindow(m_dpy, m_selectionWindow);
        XCloseDisplay(m_dpy);
        for (int fd : m_wake)
            if (fd >= 0)
                close(fd);
    }

    const char* name() const override { return "x11"; }
    SIZE screen_size() const override { return m_screen; }

    void update(const std::vector<TopLevel>& all) override
    {
        if (t_creatingHelper)
            return; // the helper window itself being made; the caller's update follows
        ensure_helper();
        std::vector<TopLevel> bottomToTop;
        bottomToTop.reserve(all.size());
        {
            std::lock_guard lock(m_helperMutex);
            for (const TopLevel& t : all)
                if (!m_helperWindows.count(t.window))
                    bottomToTop.push_back(t);
        }
        m_headless->update(bottomToTop);
        std::vector<Facts> facts;
        facts.reserve(bottomToTop.size());
        HWND foreground = user::foreground_window();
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
            if (it != m_windows.end() && it->second.mapped && !it->second.overrideRedirect) {
                m_focusAsked = foreground;
                m_focusSerial = NextRequest(m_dpy);
                XSetInputFocus(m_dpy, it->second.xid, RevertToParent, CurrentTime);
            }
        }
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

    bool shares_clipboard() const override { return true; }

    void capture_changed(HWND window) override
    {
        HWND top = window ? user::root_of(window) : nullptr;
        std::lock_guard lock(m_mutex);
        m_captureTop = top;
        follow_capture();
        flush();
    }

    bool offer_clipboard(const ClipboardContents& contents) override
    {
        std::lock_guard lock(m_mutex);
        m_offer = contents;
        // The time of the request itself: a stale event time would lose to a newer owner's.
        XSetSelectionOwner(m_dpy, m_clipboard, m_selectionWindow, CurrentTime);
        m_offering = XGetSelectionOwner(m_dpy, m_clipboard) == m_selectionWindow;
        flush();
        return m_offering;
    }

    bool foreign_clipboard(ClipboardContents* out) override
    {
        if (!out)
            return false;
        std::lock_guard one(m_transferMutex);
        ::Window owner;
        {
            std::lock_guard lock(m_mutex);
            owner = XGetSelectionOwner(m_dpy, m_clipboard);
            flush();
        }
        if (owner == 0 || owner == m_selectionWindow)
            return false;
        std::vector<uint8_t> list;
        Atom type = 0;
        if (!transfer(m_targets, &list, &type) || type != XA_ATOM || list.size() % sizeof(Atom))
            return false;
        std::vector<Atom> targets(list.size() / sizeof(Atom));
        std::memcpy(targets.data(), list.data(), list.size());
        auto offered = [&](Atom a) {
            return std::find(targets.begin(), targets.end(), a) != targets.end();
        };
        *out = ClipboardContents{};
        std::vector<uint8_t> data;
        if (offered(m_utf8) || offered(m_textPlainUtf8)) {
            if (transfer(offered(m_utf8) ? m_utf8 : m_textPlainUtf8, &data, &type)) {
                out->text = utf8_to_ansi(std::string(data.begin(), data.end()));
                out->hasText = true;
            }
        } else if (offered(XA_STRING) && transfer(XA_STRING, &data, &type)) {
            out->text = latin1_to_ansi(std::string(data.begin(), data.end()));
            out->hasText = true;
        }
        if (offered(m_imageBmp) && transfer(m_imageBmp, &data, &type)) {
            out->dib = dib_from_bmp_file(data.data(), data.size());
            out->hasDib = !out->dib.empty();
        }
        return out->hasText || out->hasDib;
    }

    // The thread's helper asks for the shape of the cursor over a window to be shown.
    void show_cursor(HWND top)
    {
        HCURSOR cursor = GetCursor();
        bool hidden = user::state().cursorCount < 0;
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(top);
        if (it == m_windows.end() || !it->second.xid)
            return;
        ::Cursor x = hidden ? blank_cursor() : font_cursor(cursor);
        if (it->second.cursor == x)
            return;
        it->second.cursor = x;
        XDefineCursor(m_dpy, it->second.xid, x);
        flush();
    }

    // What tests look at: the X cursor of a window and whether pictures go through shared
    // memory.
    unsigned long cursor_of(HWND top)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(top);
        return it == m_windows.end() ? 0 : it->second.cursor;
    }
    unsigned long font_cursor_for_testing(unsigned int shape)
    {
        std::lock_guard lock(m_mutex);
        return font_cursor_shape(shape);
    }
    bool uses_shared_memory() const { return m_shm; }

    // On the owning thread, from the helper: the desktop gave or took the keyboard.
    void activation(HWND top, bool gained)
    {
        if (gained) {
            if (IsWindow(top) && IsWindowEnabled(top) && GetActiveWindow() != top)
                SetActiveWindow(top);
        } else if (m_xFocus.load() == nullptr && GetActiveWindow() == top) {
            SetActiveWindow(nullptr);
        }
    }

    void sync()
    {
        std::lock_guard lock(m_mutex);
        XSync(m_dpy, False);
        wake(); // the round trip may have read events the event thread has not seen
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

    // While a window holds the capture, the pointer is grabbed on its top-level's X window,
    // so that moves and buttons anywhere come to the process, pressed or not; with owner
    // events, those over our own windows still come to them with their coordinates. The grab
    // goes when the capture does or the top-level leaves the screen. m_mutex is held.
    void follow_capture()
    {
        ::Window wanted = 0;
        if (m_captureTop) {
            auto it = m_windows.find(m_captureTop);
            if (it != m_windows.end() && it->second.mapped)
                wanted = it->second.xid;
        }
        if (wanted == m_grabAsked)
            return; // a refused grab is not asked again for the same window
        if (m_grabbed) {
            XUngrabPointer(m_dpy, CurrentTime);
            m_grabbed = false;
        }
        m_grabAsked = wanted;
        if (wanted)
            m_grabbed = XGrabPointer(m_dpy, wanted, True,
                                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                     GrabModeAsync, GrabModeAsync, None, None,
                                     CurrentTime) == GrabSuccess;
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
        size_t bytes = static_cast<size_t>(width) * height * 4;
        uint32_t* pixels = nullptr;
        if (m_shm && ensure_shm(bytes)) {
            pixels = static_cast<uint32_t*>(
                m_shmInfo.shmaddr ? static_cast<void*>(m_shmInfo.shmaddr) : nullptr);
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
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(surface.row(r.top + y)) + r.left;
            uint32_t* out = pixels + static_cast<size_t>(y) * width;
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
        if (m_shm && pixels != m_pixels.data()) {
            // The picture travels through the shared segment; the round trip at the end makes
            // sure the server has read it before the segment is written again.
            XImage* image =
                XShmCreateImage(m_dpy, m_visual.visual, static_cast<unsigned>(m_visual.depth),
                                ZPixmap, reinterpret_cast<char*>(pixels), &m_shmInfo,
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

    // A shared segment of at least the given size, attached to the server; false when the
    // server cannot attach it (a remote display), which turns shared memory off.
    bool ensure_shm(size_t bytes)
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
        g_lastError = 0;
        bool attached = XShmAttach(m_dpy, &m_shmInfo);
        XSync(m_dpy, False);
        // Once both sides hold it, the segment goes when the last of them lets go.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached || g_lastError != 0) {
            shmdt(address);
            m_shmInfo = XShmSegmentInfo{};
            m_shm = false;
            return false;
        }
        m_shmBytes = size;
        return true;
    }

    void release_shm()
    {
        if (!m_shmInfo.shmaddr)
            return;
        XShmDetach(m_dpy, &m_shmInfo);
        XSync(m_dpy, False);
        shmdt(m_shmInfo.shmaddr);
        m_shmInfo = XShmSegmentInfo{};
        m_shmBytes = 0;
    }

    ::Cursor font_cursor_shape(unsigned int shape)
    {
        auto it = m_cursors.find(shape);
        if (it == m_cursors.end())
            it = m_cursors.emplace(shape, XCreateFontCursor(m_dpy, shape)).first;
        return it->second;
    }

    ::Cursor font_cursor(HCURSOR cursor)
    {
        // Built-in cursors are numbered by their id; cursors from resources show the arrow.
        uintptr_t value = reinterpret_cast<uintptr_t>(cursor);
        uintptr_t id = value >= 0x7000000 && value < 0x7010000 ? value - 0x7000000 : 0;
        return font_cursor_shape(cursor_shape(id));
    }

    ::Cursor blank_cursor()
    {
        if (!m_blankCursor) {
            char none = 0;
            Pixmap empty = XCreateBitmapFromData(m_dpy, m_root, &none, 1, 1);
            XColor black{};
            m_blankCursor = XCreatePixmapCursor(m_dpy, empty, empty, &black, &black, 0, 0);
            XFreePixmap(m_dpy, empty);
        }
        return m_blankCursor;
    }

    // The calling thread's helper window, made on its first update.
    void ensure_helper()
    {
        DWORD thread = GetCurrentThreadId();
        {
            std::lock_guard lock(m_helperMutex);
            if (m_helpers.count(thread))
                return;
        }
        static std::once_flag registered;
        std::call_once(registered, [] {
            WNDCLASSA c{};
            c.lpfnWndProc = helper_proc;
            c.lpszClassName = kHelperClass;
            RegisterClassA(&c);
        });
        t_creatingHelper = true;
        HWND helper = CreateWindowExA(0, kHelperClass, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, nullptr, nullptr);
        t_creatingHelper = false;
        std::lock_guard lock(m_helperMutex);
        m_helpers[thread] = helper;
        if (helper)
            m_helperWindows.insert(helper);
    }

    HWND helper_of(HWND window)
    {
        DWORD thread = GetWindowThreadProcessId(window, nullptr);
        std::lock_guard lock(m_helperMutex);
        auto it = m_helpers.find(thread);
        return it == m_helpers.end() ? nullptr : it->second;
    }

    static LRESULT CALLBACK helper_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        X11Display* display = g_live.load();
        if (display && message == kHelperActivate) {
            display->activation(reinterpret_cast<HWND>(wParam), lParam != 0);
            return 0;
        }
        if (display && message == kHelperCursor) {
            display->show_cursor(reinterpret_cast<HWND>(wParam));
            return 0;
        }
        if (message == kHelperMouse) {
            auto packed = static_cast<uint64_t>(lParam);
            POINT at{static_cast<int32_t>(packed >> 32), static_cast<int32_t>(packed & 0xFFFFFFFF)};
            user::deliver_mouse(static_cast<UINT>(wParam & 0xFFFF), at,
                                static_cast<int16_t>((wParam >> 16) & 0xFFFF));
            // The cursor is looked at once the window has taken this input.
            HWND top = WindowFromPoint(at);
            if (HWND capture = GetCapture())
                top = capture;
            if (top)
                user::post_input(window, kHelperCursor,
                                 reinterpret_cast<WPARAM>(GetAncestor(top, GA_ROOT)), 0);
            return 0;
        }
        if (message == kHelperKey) {
            user::deliver_key(static_cast<int>(wParam), lParam != 0);
            return 0;
        }
        if (message == kHelperChar) {
            user::deliver_char(static_cast<unsigned char>(wParam));
            return 0;
        }
        if (display && message == kHelperMove) {
            display->moved(reinterpret_cast<HWND>(wParam));
            return 0;
        }
        if (message == WM_DESTROY && display)
            display->helper_gone(window);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    void helper_gone(HWND window)
    {
        std::lock_guard lock(m_helperMutex);
        m_helperWindows.erase(window);
        for (auto it = m_helpers.begin(); it != m_helpers.end(); ++it)
            if (it->second == window) {
                m_helpers.erase(it);
                break;
            }
    }

    // Asks the owner of the clipboard selection for one target and waits for the answer, a
    // bounded time, also through an incremental transfer.
    bool transfer(Atom target, std::vector<uint8_t>* data, Atom* type)
    {
        {
            std::lock_guard lock(m_transferStateMutex);
            m_transfer = Transfer{};
            m_transfer.target = target;
            m_transfer.pending = true;
        }
        {
            std::lock_guard lock(m_mutex);
            XDeleteProperty(m_dpy, m_selectionWindow, m_transferProperty);
            XConvertSelection(m_dpy, m_clipboard, target, m_transferProperty, m_selectionWindow,
                              CurrentTime);
            flush();
        }
        std::unique_lock lock(m_transferStateMutex);
        using clock = std::chrono::steady_clock;
        const auto quiet = std::chrono::milliseconds(1500);
        auto giveUp = clock::now() + quiet;
        uint64_t seen = m_transfer.progress;
        // Each piece of an incremental transfer restarts the wait; a silent owner ends it.
        // Meanwhile messages other threads send to this one are handled: the event thread
        // may be waiting on this thread (mouse input asks windows where it landed).
        while (!m_transfer.done) {
            if (m_transferCv.wait_for(lock, std::chrono::milliseconds(10), [&] {
                    return m_transfer.done || m_transfer.progress != seen;
                })) {
                seen = m_transfer.progress;
                giveUp = clock::now() + quiet;
                continue;
            }
            if (clock::now() > giveUp)
                break;
            lock.unlock();
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            lock.lock();
        }
        bool ok = m_transfer.done && m_transfer.ok;
        if (ok) {
            *data = std::move(m_transfer.data);
            *type = m_transfer.type;
        }
        m_transfer = Transfer{};
        return ok;
    }

    // Reads the transfer property whole (and deletes it); false when it is not there.
    bool read_property(std::vector<uint8_t>* out, Atom* type, int* format)
    {
        out->clear();
        long offset = 0;
        for (;;) {
            Atom actual = 0;
            int actualFormat = 0;
            unsigned long count = 0, after = 0;
            unsigned char* bytes = nullptr;
            if (XGetWindowProperty(m_dpy, m_selectionWindow, m_transferProperty, offset, 1 << 20,
                                   False, AnyPropertyType, &actual, &actualFormat, &count, &after,
                                   &bytes) != Success)
                return false;
            if (actual == 0) {
                if (bytes)
                    XFree(bytes);
                return false;
            }
            // Xlib hands 32-bit items as longs.
            size_t unit = actualFormat == 32 ? sizeof(long) : static_cast<size_t>(actualFormat / 8);
            size_t itemBytes = actualFormat == 32 ? 4 : unit;
            if (unit == 0 || out->size() + count * itemBytes > kMaxTransfer) {
                XFree(bytes);
                return false;
            }
            if (actualFormat == 32 && actual == XA_ATOM) {
                // Atoms stay in the client's own width for the caller.
                size_t at = out->size();
                out->resize(at + count * sizeof(Atom));
                std::memcpy(out->data() + at, bytes, count * sizeof(Atom));
            } else if (actualFormat == 32) {
                for (unsigned long i = 0; i < count; ++i) {
                    uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(bytes)[i]);
                    const auto* b = reinterpret_cast<const uint8_t*>(&v);
                    out->insert(out->end(), b, b + 4);
                }
            } else {
                out->insert(out->end(), bytes, bytes + count * unit);
            }
            XFree(bytes);
            *type = actual;
            *format = actualFormat;
            offset += static_cast<long>((count * itemBytes) / 4);
            if (after == 0)
                break;
            if ((count * itemBytes) % 4)
                return false; // a partial read that does not end on a 32-bit boundary
        }
        XDeleteProperty(m_dpy, m_selectionWindow, m_transferProperty);
        return true;
    }

    // The X thread: the owner answered our request, or sent the next piece.
    void transfer_arrived(bool notify, Atom target, Atom property)
    {
        std::lock_guard lock(m_transferStateMutex);
        if (!m_transfer.pending)
            return;
        if (notify && target != m_transfer.target)
            return; // the answer to an earlier request that was given up
        // The owner's writing of the answer is seen before its notice; only the pieces of an
        // incremental transfer are read as they come.
        if (!notify && !m_transfer.incremental)
            return;
        std::vector<uint8_t> bytes;
        Atom type = 0;
        int format = 0;
        bool got = false;
        if (property != 0) {
            std::lock_guard x(m_mutex);
            got = read_property(&bytes, &type, &format);
            XFlush(m_dpy);
        }
        ++m_transfer.progress;
        if (notify) {
            if (!got) {
                m_transfer.done = true;
            } else if (type == m_incr) {
                m_transfer.incremental = true; // deleting the property asked for the pieces
            } else {
                m_transfer.data = std::move(bytes);
                m_transfer.type = type;
                m_transfer.ok = m_transfer.done = true;
            }
        } else if (m_transfer.incremental && got) {
            if (bytes.empty()) {
                m_transfer.ok = m_transfer.done = true;
            } else if (m_transfer.data.size() + bytes.size() > kMaxTransfer) {
                m_transfer.done = true;
            } else {
                m_transfer.data.insert(m_transfer.data.end(), bytes.begin(), bytes.end());
                m_transfer.type = type;
            }
        }
        m_transferCv.notify_all();
    }

    // The X thread: another program asks for the clipboard we own.
    void selection_request(const XSelectionRequestEvent& r)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = r.display;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = 0;
        Atom property = r.property ? r.property : r.target; // old clients name no property
        std::lock_guard lock(m_mutex);
        if (r.selection == m_clipboard && m_offering) {
            std::vector<uint8_t> data;
            Atom type = r.target;
            bool answer = true;
            if (r.target == m_targets) {
                std::vector<Atom> targets{m_targets};
                if (m_offer.hasText)
                    targets.insert(targets.end(), {m_utf8, m_textPlainUtf8, XA_STRING, m_text});
                if (m_offer.hasDib)
                    targets.push_back(m_imageBmp);
                XChangeProperty(m_dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(targets.data()),
                                static_cast<int>(targets.size()));
                reply.property = property;
                answer = false;
            } else if (m_offer.hasText && (r.target == m_utf8 || r.target == m_textPlainUtf8)) {
                std::string text = ansi_to_utf8(m_offer.text);
                data.assign(text.begin(), text.end());
            } else if (m_offer.hasText && (r.target == XA_STRING || r.target == m_text)) {
                std::string text = ansi_to_latin1(m_offer.text);
                data.assign(text.begin(), text.end());
                type = XA_STRING;
            } else if (m_offer.hasDib && r.target == m_imageBmp) {
                data = bmp_file_from_dib(m_offer.dib);
                answer = !data.empty();
                if (!answer)
                    reply.property = 0;
            } else {
                answer = false; // a target not offered (MULTIPLE among them) is refused
            }
            if (answer && data.size() <= kPieceBytes) {
                XChangeProperty(m_dpy, r.requestor, property, type, 8, PropModeReplace, data.data(),
                                static_cast<int>(data.size()));
                reply.property = property;
            } else if (answer) {
                // In pieces: the size first; each time the requestor deletes the property the
                // next piece follows, and an empty one ends it.
                if (m_outgoing.size() >= kMaxOutgoing)
                    m_outgoing.erase(m_outgoing.begin());
                XSelectInput(m_dpy, r.requestor, PropertyChangeMask);
                long size = static_cast<long>(data.size());
                XChangeProperty(m_dpy, r.requestor, property, m_incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                m_outgoing.push_back(Outgoing{r.requestor, property, type, std::move(data), 0});
                reply.property = property;
            }
        }
        XSendEvent(m_dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        flush();
    }

    // A requestor took a piece of an incremental answer: the next one, or the empty end.
    void next_piece(::Window requestor, Atom property)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_outgoing.begin(); it != m_outgoing.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            size_t n = std::min(kPieceBytes, it->data.size() - it->offset);
            XChangeProperty(m_dpy, requestor, property, it->type, 8, PropModeReplace,
                            it->data.data() + it->offset, static_cast<int>(n));
            it->offset += n;
            if (n == 0)
                m_outgoing.erase(it);
            flush();
            return;
        }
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
                break; // the server went away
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
        if (e.type == m_xkbEvent && reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbMapNotify) {
            XkbRefreshKeyboardMapping(reinterpret_cast<XkbMapNotifyEvent*>(&e));
            return;
        }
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
            case Button1:
                mouse(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, at, 0);
                break;
            case Button2:
                mouse(window, down ? WM_MBUTTONDOWN : WM_MBUTTONUP, at, 0);
                break;
            case Button3:
                mouse(window, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, at, 0);
                break;
            case Button4:
                if (down)
                    mouse(window, WM_MOUSEWHEEL, at, WHEEL_DELTA);
                break;
            case Button5:
                if (down)
                    mouse(window, WM_MOUSEWHEEL, at, -WHEEL_DELTA);
                break;
            default:
                break;
            }
            break;
        }
        case MotionNotify:
            // During a button press, or while the capture's grab holds, the server keeps
            // sending motion to this window also outside it, which a captured window needs.
            if (lookup(e.xmotion.window, &window, &origin)) {
                mouse(window, WM_MOUSEMOVE, POINT{origin.x + e.xmotion.x, origin.y + e.xmotion.y},
                      0);
            }
            break;
        case KeyPress:
        case KeyRelease: {
            if (!lookup(e.xkey.window, &window, &origin))
                break;
            KeySym plain = XLookupKeysym(&e.xkey, 0);
            KeySym effective = 0;
            char text[16];
            int length = XLookupString(&e.xkey, text, sizeof text, &effective, nullptr);
            if (int vk = virtual_key(plain, effective)) {
                to_helper(window, kHelperKey, static_cast<WPARAM>(vk), e.type == KeyPress ? 1 : 0);
            } else if (e.type == KeyPress && length == 1) {
                // A character of a national layout or of AltGr with no key of its own on the
                // layer's keyboard (Latin-1, which is Windows-1252 from 0xA0) comes as itself.
                auto c = static_cast<unsigned char>(text[0]);
                if ((c >= 0x20 && c < 0x7F) || c >= 0xA0)
                    to_helper(window, kHelperChar, c, 0);
            }
            break;
        }
        case ClientMessage:
            if (e.xclient.message_type == m_wmProtocols && e.xclient.format == 32 &&
                static_cast<Atom>(e.xclient.data.l[0]) == m_wmDelete &&
                lookup(e.xclient.window, &window, &origin))
                PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        case ConfigureNotify:
            configured(e.xconfigure);
            break;
        case MappingNotify:
            // Another layout: the key symbols cached for this connection are read again.
            XRefreshKeyboardMapping(&e.xmapping);
            break;
        case FocusIn:
        case FocusOut: {
            // Focus that only follows the pointer, and the passing changes of grabs, are no
            // activation.
            const XFocusChangeEvent& f = e.xfocus;
            if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer ||
                f.detail == NotifyPointerRoot || f.detail == NotifyDetailNone ||
                f.detail == NotifyInferior)
                break;
            if (!lookup(f.window, &window, &origin))
                break;
            bool gained = e.type == FocusIn;
            {
                std::lock_guard lock(m_mutex);
                if (f.serial < m_focusSerial && gained && window != m_focusAsked)
                    break; // older than the program's own request for the focus
                if (gained)
                    m_focusAsked = window;
            }
            m_xFocus = gained ? window : nullptr;
            if (HWND helper = helper_of(window))
                PostMessageA(helper, kHelperActivate, reinterpret_cast<WPARAM>(window),
                             gained ? 1 : 0);
            break;
        }
        case SelectionRequest:
            selection_request(e.xselectionrequest);
            break;
        case SelectionClear:
            if (e.xselectionclear.selection == m_clipboard) {
                std::lock_guard lock(m_mutex);
                m_offering = false;
                m_offer = ClipboardContents{};
            }
            break;
        case SelectionNotify:
            if (e.xselection.requestor == m_selectionWindow &&
                e.xselection.selection == m_clipboard)
                transfer_arrived(true, e.xselection.target, e.xselection.property);
            break;
        case PropertyNotify:
            if (e.xproperty.window == m_selectionWindow && e.xproperty.atom == m_transferProperty &&
                e.xproperty.state == PropertyNewValue)
                transfer_arrived(false, 0, e.xproperty.atom);
            else if (e.xproperty.state == PropertyDelete)
                next_piece(e.xproperty.window, e.xproperty.atom);
            break;
        default:
            break;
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
        {
            std::lock_guard lock(m_mutex);
            m_moves[window] = next;
        }
        if (HWND helper = helper_of(window))
            PostMessageA(helper, kHelperMove, reinterpret_cast<WPARAM>(window), 0);
    }

    // On the owning thread: the window follows where the window manager put it last.
    void moved(HWND window)
    {
        RECT next;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_moves.find(window);
            if (it == m_moves.end())
                return;
            next = it->second;
            m_moves.erase(it);
        }
        if (IsWindow(window))
            SetWindowPos(window, nullptr, next.left, next.top, next.right - next.left,
                         next.bottom - next.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Queues input for the owning thread of a top-level window, behind the input already
    // there.
    void to_helper(HWND top, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (HWND helper = helper_of(top))
            user::post_input(helper, message, wParam, lParam);
    }

    void mouse(HWND top, UINT message, POINT at, int wheel)
    {
        WPARAM w = message | (static_cast<WPARAM>(static_cast<uint16_t>(wheel)) << 16);
        LPARAM l = static_cast<LPARAM>((static_cast<uint64_t>(static_cast<uint32_t>(at.x)) << 32) |
                                       static_cast<uint32_t>(at.y));
        to_helper(top, kHelperMouse, w, l);
    }

    ::Display* m_dpy;
    int m_screenNumber;
    ::Window m_root;
    XVisualInfo m_visual;
    SIZE m_screen{};
    GC m_gc;
    Atom m_wmProtocols, m_wmDelete, m_motifHints;
    Atom m_clipboard, m_targets, m_utf8, m_text, m_textPlainUtf8, m_imageBmp, m_incr;
    Atom m_transferProperty;
    int m_xkbEvent = -1;
    ::Window m_selectionWindow = 0;
    // Shared memory for pictures, when the server takes it.
    std::atomic<bool> m_shm{false};
    XShmSegmentInfo m_shmInfo{};
    size_t m_shmBytes = 0;
    // Cursors by cursor-font shape, and the invisible one.
    std::map<unsigned int, ::Cursor> m_cursors;
    ::Cursor m_blankCursor = 0;
    // Keyboard focus: the window the program last gave it to, the serial of that request, and
    // the window of ours that holds it on the desktop.
    HWND m_focusAsked = nullptr;
    unsigned long m_focusSerial = 0;
    std::atomic<HWND> m_xFocus{nullptr};
    // Helper windows by thread.
    std::mutex m_helperMutex;
    std::map<DWORD, HWND> m_helpers;
    std::set<HWND> m_helperWindows;
    // The clipboard: what the process offers, and the one transfer from another program.
    ClipboardContents m_offer;
    bool m_offering = false;
    struct Transfer
    {
        Atom target = 0;
        bool pending = false;
        bool incremental = false;
        bool done = false;
        bool ok = false;
        uint64_t progress = 0;
        Atom type = 0;
        std::vector<uint8_t> data;
    };
    // Answers sent in pieces, oldest first.
    struct Outgoing
    {
        ::Window requestor;
        Atom property;
        Atom type;
        std::vector<uint8_t> data;
        size_t offset;
    };
    static constexpr size_t kPieceBytes = size_t(256) << 10;
    static constexpr size_t kMaxOutgoing = 8;
    std::vector<Outgoing> m_outgoing;
    std::mutex m_transferMutex;      // one transfer at a time
    std::mutex m_transferStateMutex; // guards m_transfer, taken before m_mutex
    std::condition_variable m_transferCv;
    Transfer m_transfer;
    std::unique_ptr<Display> m_headless; // the composition the layer's snapshots read
    std::mutex m_mutex;
    std::map<HWND, Shown> m_windows;
    std::map<HWND, RECT> m_moves; // where the window manager put windows, not yet followed
    std::vector<::Window> m_order;
    HWND m_captureTop = nullptr; // top-level of the window holding the capture
    ::Window m_grabAsked = 0;    // the X window the pointer grab was last asked for
    bool m_grabbed = false;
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

bool x11_uses_shared_memory()
{
    X11Display* d = g_live.load();
    return d && d->uses_shared_memory();
}

unsigned long x11_cursor_of(HWND top)
{
    X11Display* d = g_live.load();
    return d ? d->cursor_of(top) : 0;
}

unsigned long x11_font_cursor(unsigned int shape)
{
    X11Display* d = g_live.load();
    return d ? d->font_cursor_for_testing(shape) : 0;
}

} // namespace kinemo::display
