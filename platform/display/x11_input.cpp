// The X11 display's input: X buttons, motion and keys become raw input for the thread that owns
// the top-level window they came to, and activation on desktop focus, moves by the window
// manager and the cursor shape run on that thread (the window room's input seam). While a
// window holds the mouse capture the pointer is grabbed on its top-level's X window.

#include <algorithm>

#include "display/x11_display_private.h"
#include "wingdi.h"
#include "winuser.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace kinemo::display {

namespace {

constexpr uintptr_t kCursorBase = 0x7000000; // the window room's built-in cursors, by id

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

DWORD owning_thread(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr);
}

// The virtual key of an X key: plain is the symbol of the key alone, effective the one with the
// modifiers held; 0 for a key with no virtual key.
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

} // namespace

void X11Display::button_event(const XButtonEvent& e)
{
    HWND window = nullptr;
    POINT origin{};
    if (!lookup(e.window, &window, &origin))
        return;
    bool down = e.type == ButtonPress;
    POINT at{origin.x + e.x, origin.y + e.y};
    switch (e.button) {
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
}

void X11Display::motion_event(const XMotionEvent& e)
{
    // During a button press, or while the capture's grab holds, the server keeps sending
    // motion to this window also outside it, which a captured window needs. Motion from
    // before the program last moved the pointer would take the cursor back where it was: it
    // is stamped with the warps it follows, and the owning thread drops it if a warp came
    // since, also one made after this test.
    uint64_t warp = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_warps > 0)
            warp = e.serial >= m_warpSerial ? m_warps : m_warps - 1;
    }
    HWND window = nullptr;
    POINT origin{};
    if (lookup(e.window, &window, &origin))
        mouse(window, WM_MOUSEMOVE, POINT{origin.x + e.x, origin.y + e.y}, 0, warp);
}

void X11Display::key_event(XKeyEvent& e)
{
    HWND window = nullptr;
    POINT origin{};
    if (!lookup(e.window, &window, &origin))
        return;
    KeySym plain = XLookupKeysym(&e, 0);
    KeySym effective = 0;
    char text[16];
    int length = XLookupString(&e, text, sizeof text, &effective, nullptr);
    user::RawInput event;
    if (int vk = virtual_key(plain, effective)) {
        event.kind = user::RawInputKind::key;
        event.virtual_key = vk;
        event.down = e.type == KeyPress;
    } else if (e.type == KeyPress && length == 1) {
        // A character of a national layout or of AltGr with no key of its own on the layer's
        // keyboard (Latin-1, which is Windows-1252 from 0xA0) comes as itself.
        auto c = static_cast<unsigned char>(text[0]);
        if ((c < 0x20 || c >= 0x7F) && c < 0xA0)
            return;
        event.kind = user::RawInputKind::character;
        event.character = c;
    } else {
        return;
    }
    user::queue_raw_input(owning_thread(window), event);
}

void X11Display::focus_event(const XFocusChangeEvent& f, bool gained)
{
    // Focus that only follows the pointer, and the passing changes of grabs, are no
    // activation.
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer ||
        f.detail == NotifyPointerRoot || f.detail == NotifyDetailNone || f.detail == NotifyInferior)
        return;
    HWND window = nullptr;
    POINT origin{};
    if (!lookup(f.window, &window, &origin))
        return;
    {
        std::lock_guard lock(m_mutex);
        if (f.serial < m_focusSerial && gained && window != m_focusAsked)
            return; // older than the program's own request for the focus
        if (gained)
            m_focusAsked = window;
    }
    m_xFocus = gained ? window : nullptr;
    const unsigned long serial = f.serial;
    user::run_on_thread(owning_thread(window), [window, gained, serial] {
        if (X11Display* display = live())
            display->activation(window, gained, serial);
    });
}

// The window manager moved or resized a window: the layer's window follows.
void X11Display::configured(const XConfigureEvent& c)
{
    int x = c.x, y = c.y;
    if (!c.send_event) {
        // A real event's position is relative to the window manager's frame.
        ::Window child = 0;
        if (!XTranslateCoordinates(m_dpy, c.window, m_root, 0, 0, &x, &y, &child))
            return;
    }
    HWND window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_windows.begin(), m_windows.end(),
                               [&](const auto& p) { return p.second.xid == c.window; });
        if (it == m_windows.end())
            return;
        Shown& s = it->second;
        // The echo of an older request: a newer one is on its way and already in `s`.
        if (s.echoes.is_echo({x, y, c.width, c.height}, c.send_event))
            return;
        if (x == s.x && y == s.y && c.width == s.width && c.height == s.height)
            return;
        s.x = x;
        s.y = y;
        s.width = c.width;
        s.height = c.height;
        window = it->first;
        RECT next{x - s.insets.left, y - s.insets.top, x + c.width + s.insets.right,
                  y + c.height + s.insets.bottom};
        if (EqualRect(&next, &s.rect))
            return;
        m_moves[window] = next;
    }
    user::run_on_thread(owning_thread(window), [window] {
        if (X11Display* display = live())
            display->moved(window);
    });
}

// On the owning thread: the window follows where the window manager put it last.
void X11Display::moved(HWND window)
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

// Queues a mouse event for the owning thread of the top-level window it came to, and the
// cursor shape to be looked at there once the window has taken it.
void X11Display::mouse(HWND top, UINT message, POINT at, int wheel, uint64_t warp)
{
    DWORD thread = owning_thread(top);
    user::RawInput event;
    event.kind = user::RawInputKind::mouse;
    event.message = message;
    event.screen = at;
    event.wheel = wheel;
    event.warp = warp;
    if (!user::queue_raw_input(thread, event))
        return;
    user::run_on_thread(thread, [at] {
        X11Display* display = live();
        HWND under = WindowFromPoint(at);
        if (HWND capture = GetCapture())
            under = capture;
        if (display && under)
            display->show_cursor(GetAncestor(under, GA_ROOT));
    });
}

// On the owning thread: the desktop gave or took the keyboard.
void X11Display::activation(HWND top, bool gained, unsigned long serial)
{
    if (gained) {
        {
            // The program may have activated another window since the event came: the focus
            // it asked for then is on its way, and this one is out of date.
            std::lock_guard lock(m_mutex);
            if (serial < m_focusSerial && top != m_focusAsked)
                return;
        }
        if (IsWindow(top) && IsWindowEnabled(top) && GetActiveWindow() != top)
            SetActiveWindow(top);
    } else if (m_xFocus.load() == nullptr && GetActiveWindow() == top) {
        SetActiveWindow(nullptr);
    }
}

// On the owning thread: the shape of the cursor over a window is shown.
void X11Display::show_cursor(HWND top)
{
    HCURSOR cursor = GetCursor();
    bool hidden = user::cursor_hidden();
    // A cursor's picture is read once, outside the lock, the first time it shows.
    user::CursorImage image;
    bool read = false;
    if (!hidden) {
        std::lock_guard lock(m_mutex);
        read = m_imageCursors.count(reinterpret_cast<uintptr_t>(cursor)) == 0;
    }
    const bool haveImage = read && user::cursor_image(cursor, &image);
    std::lock_guard lock(m_mutex);
    if (read)
        m_imageCursors.emplace(reinterpret_cast<uintptr_t>(cursor),
                               haveImage ? image_cursor(image) : 0);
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

unsigned long X11Display::cursor_of(HWND top)
{
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(top);
    return it == m_windows.end() ? 0 : it->second.cursor;
}

unsigned long X11Display::font_cursor_for_testing(unsigned int shape)
{
    std::lock_guard lock(m_mutex);
    return font_cursor_shape(shape);
}

void X11Display::capture_changed(HWND window)
{
    HWND top = window ? GetAncestor(window, GA_ROOT) : nullptr;
    std::lock_guard lock(m_mutex);
    m_captureTop = top;
    follow_capture();
    flush();
}

// While a window holds the capture, the pointer is grabbed on its top-level's X window, so
// that moves and buttons anywhere come to the process, pressed or not; with owner events,
// those over our own windows still come to them with their coordinates. While ClipCursor holds,
// the grab (on the capture's top-level, else the clipping one's) is confined to an input-only
// window over the rectangle, so the server itself keeps the pointer inside. The grab goes when
// the capture and the clip do, or when the top-level leaves the screen. m_mutex is held.
void X11Display::follow_capture()
{
    ::Window wanted = 0;
    HWND top = m_captureTop ? m_captureTop : (m_clipping ? m_clipTop : nullptr);
    if (top) {
        auto it = m_windows.find(top);
        if (it != m_windows.end() && it->second.mapped)
            wanted = it->second.xid;
    }
    const ::Window confine = wanted && m_clipping ? m_confineWindow : 0;
    if (wanted == m_grabAsked && confine == m_confineAsked && !(confine && m_clipMoved))
        return; // a refused grab is not asked again for the same window
    m_grabAsked = wanted;
    m_confineAsked = confine;
    m_clipMoved = false;
    if (!wanted) {
        if (m_grabbed)
            XUngrabPointer(m_dpy, CurrentTime);
        m_grabbed = false;
        return;
    }
    // Asked again while grabbed, the grab changes in place, with no release between.
    m_grabbed =
        XGrabPointer(m_dpy, wanted, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, confine ? confine : None, None,
                     CurrentTime) == GrabSuccess;
}

void X11Display::clip_pointer(const RECT* rect, HWND top)
{
    std::lock_guard lock(m_mutex);
    if (!rect) {
        if (!m_clipping)
            return;
        m_clipping = false;
        m_clipTop = nullptr;
        follow_capture();
        if (m_confineWindow)
            XUnmapWindow(m_dpy, m_confineWindow);
        flush();
        return;
    }
    // At least one pixel on the screen: the window room clamps positions the same way.
    RECT r{std::clamp<LONG>(rect->left, 0, m_screen.cx - 1),
           std::clamp<LONG>(rect->top, 0, m_screen.cy - 1), 0, 0};
    r.right = std::clamp<LONG>(rect->right, r.left + 1, m_screen.cx);
    r.bottom = std::clamp<LONG>(rect->bottom, r.top + 1, m_screen.cy);
    if (!m_confineWindow) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        m_confineWindow =
            XCreateWindow(m_dpy, m_root, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                          static_cast<unsigned>(r.bottom - r.top), 0, 0, InputOnly, CopyFromParent,
                          CWOverrideRedirect, &a);
    } else {
        XMoveResizeWindow(m_dpy, m_confineWindow, r.left, r.top,
                          static_cast<unsigned>(r.right - r.left),
                          static_cast<unsigned>(r.bottom - r.top));
    }
    // Mapped, since only a viewable window confines, and lowest, so that it takes neither the
    // input nor the cursor of the windows over it.
    XMapWindow(m_dpy, m_confineWindow);
    XLowerWindow(m_dpy, m_confineWindow);
    m_clipMoved = !m_clipping || !EqualRect(&r, &m_clip);
    m_clipping = true;
    m_clip = r;
    m_clipTop = top;
    follow_capture();
    flush();
}

void X11Display::cursor_changed(HWND top)
{
    if (top)
        show_cursor(top);
}

::Cursor X11Display::font_cursor_shape(unsigned int shape)
{
    auto it = m_cursors.find(shape);
    if (it == m_cursors.end())
        it = m_cursors.emplace(shape, XCreateFontCursor(m_dpy, shape)).first;
    return it->second;
}

// A cursor with a picture (from resources, or drawn by the window room) shows it, read once;
// the other built-in cursors are numbered by their id and come from the cursor font, and so
// does the arrow for a picture that could not be read.
::Cursor X11Display::font_cursor(HCURSOR cursor)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(cursor);
    auto it = m_imageCursors.find(value);
    if (it != m_imageCursors.end() && it->second)
        return it->second;
    uintptr_t id = value >= kCursorBase && value < kCursorBase + 0x10000 ? value - kCursorBase : 0;
    return font_cursor_shape(cursor_shape(id));
}

// The core protocol's two-colour cursor: the picture's light pixels white, the dark ones black,
// the transparent ones left out by the mask. m_mutex is held.
::Cursor X11Display::image_cursor(const user::CursorImage& image)
{
    const int rowBytes = (image.width + 7) / 8;
    std::vector<char> source(static_cast<size_t>(rowBytes) * image.height, 0);
    std::vector<char> mask(source.size(), 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t pixel = image.pixels[static_cast<size_t>(y) * image.width + x];
            if ((pixel >> 24) == 0)
                continue;
            const int luma =
                (((pixel >> 16) & 0xFF) * 30 + ((pixel >> 8) & 0xFF) * 59 + (pixel & 0xFF) * 11) /
                100;
            const size_t at = static_cast<size_t>(y) * rowBytes + x / 8;
            const char bit = static_cast<char>(1 << (x % 8)); // bitmap data: first pixel low
            mask[at] = static_cast<char>(mask[at] | bit);
            if (luma >= 128)
                source[at] = static_cast<char>(source[at] | bit);
        }
    }
    Pixmap sourceMap =
        XCreateBitmapFromData(m_dpy, m_root, source.data(), static_cast<unsigned>(image.width),
                              static_cast<unsigned>(image.height));
    Pixmap maskMap =
        XCreateBitmapFromData(m_dpy, m_root, mask.data(), static_cast<unsigned>(image.width),
                              static_cast<unsigned>(image.height));
    XColor white{};
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = DoRed | DoGreen | DoBlue;
    XColor black{};
    black.flags = DoRed | DoGreen | DoBlue;
    ::Cursor made =
        XCreatePixmapCursor(m_dpy, sourceMap, maskMap, &white, &black,
                            static_cast<unsigned>(image.hot.x), static_cast<unsigned>(image.hot.y));
    XFreePixmap(m_dpy, sourceMap);
    XFreePixmap(m_dpy, maskMap);
    return made;
}

::Cursor X11Display::blank_cursor()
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

} // namespace kinemo::display
