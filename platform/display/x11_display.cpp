// The X11 display: the connection and its event thread. The thread waits on the connection
// (and a wake-up pipe) with poll and hands each event to the part of the display it concerns;
// no thread polls on a timer. Input, activation and moves go to the owning thread through the
// window room's input seam.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "display/x11_display_private.h"
#include "winuser.h"

#include <X11/XKBlib.h>

namespace kinemo::display {

std::atomic<int> g_last_x_error{0};

namespace {

std::atomic<uint64_t> g_iterations{0};
std::atomic<X11Display*> g_live{nullptr};

int ignore_x_error(::Display*, XErrorEvent* e)
{
    // A window destroyed while an event about it was in flight is not a fault of the program;
    // the code is kept for the few requests whose failure is looked at (shared memory).
    g_last_x_error = e ? e->error_code : 1;
    return 0;
}

} // namespace

X11Display::X11Display(::Display* dpy, XVisualInfo visual)
    : m_dpy(dpy), m_screenNumber(DefaultScreen(dpy)), m_root(RootWindow(dpy, m_screenNumber)),
      m_visual(visual)
{
    m_screen = SIZE{DisplayWidth(dpy, m_screenNumber), DisplayHeight(dpy, m_screenNumber)};
    m_headless = make_headless_display(m_screen);
    m_gc = XCreateGC(dpy, m_root, 0, nullptr);
    m_wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    m_wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    m_motifHints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    m_workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
    m_currentDesktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
    m_clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    m_targets = XInternAtom(dpy, "TARGETS", False);
    m_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    m_text = XInternAtom(dpy, "TEXT", False);
    m_textPlainUtf8 = XInternAtom(dpy, "text/plain;charset=utf-8", False);
    m_imageBmp = XInternAtom(dpy, "image/bmp", False);
    m_incr = XInternAtom(dpy, "INCR", False);
    m_uriList = XInternAtom(dpy, "text/uri-list", False);
    m_clipboardManager = XInternAtom(dpy, "CLIPBOARD_MANAGER", False);
    m_saveTargets = XInternAtom(dpy, "SAVE_TARGETS", False);
    m_transferProperty = XInternAtom(dpy, "KINEMO_SELECTION", False);
    m_xdndAware = XInternAtom(dpy, "XdndAware", False);
    m_xdndEnter = XInternAtom(dpy, "XdndEnter", False);
    m_xdndPosition = XInternAtom(dpy, "XdndPosition", False);
    m_xdndStatus = XInternAtom(dpy, "XdndStatus", False);
    m_xdndLeave = XInternAtom(dpy, "XdndLeave", False);
    m_xdndDrop = XInternAtom(dpy, "XdndDrop", False);
    m_xdndFinished = XInternAtom(dpy, "XdndFinished", False);
    m_xdndSelection = XInternAtom(dpy, "XdndSelection", False);
    m_xdndTypeList = XInternAtom(dpy, "XdndTypeList", False);
    m_xdndActionCopy = XInternAtom(dpy, "XdndActionCopy", False);
    m_xdndActionMove = XInternAtom(dpy, "XdndActionMove", False);
    m_xdndProxy = XInternAtom(dpy, "XdndProxy", False);
    XSetWindowAttributes sa{};
    sa.event_mask = PropertyChangeMask;
    m_selectionWindow = XCreateWindow(dpy, m_root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                      CWEventMask, &sa);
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
    // Every new owner of the clipboard, also one keeping its window, is heard of; without
    // XFixes only a new owner window is.
    int fixesError = 0;
    if (XFixesQueryExtension(dpy, &m_xfixesEvent, &fixesError))
        XFixesSelectSelectionInput(dpy, m_selectionWindow, m_clipboard,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    else
        m_xfixesEvent = -1;
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { run(); });
    g_live = this;
    // What the process owns on the desktop's clipboard at its end goes to the manager.
    // Not in a child forked without exec: the connection and its locks are the parent's.
    static std::once_flag atExit;
    static pid_t maker = getpid();
    std::call_once(atExit, [] {
        std::atexit([] {
            X11Display* display = live();
            if (display && getpid() == maker)
                display->hand_over_clipboard();
        });
    });
}

X11Display::~X11Display()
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
    for (auto& [handle, cursor] : m_imageCursors)
        if (cursor)
            XFreeCursor(m_dpy, cursor);
    if (m_blankCursor)
        XFreeCursor(m_dpy, m_blankCursor);
    XDestroyWindow(m_dpy, m_selectionWindow);
    if (m_confineWindow)
        XDestroyWindow(m_dpy, m_confineWindow);
    XCloseDisplay(m_dpy);
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
}

X11Display* X11Display::live()
{
    return g_live.load();
}

void X11Display::sync()
{
    std::lock_guard lock(m_mutex);
    XSync(m_dpy, False);
    wake(); // the round trip may have read events the event thread has not seen
}

void X11Display::flush()
{
    XFlush(m_dpy);
    // Writing may have read events off the connection, which poll would then not see.
    if (XEventsQueued(m_dpy, QueuedAlready) > 0)
        wake();
}

void X11Display::wake()
{
    if (m_wake[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(m_wake[1], &byte, 1);
    }
}

void X11Display::run()
{
    pollfd fds[2] = {{ConnectionNumber(m_dpy), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (!m_stop) {
        std::vector<XEvent> events;
        XLockDisplay(m_dpy);
        while (XPending(m_dpy) > 0) {
            XEvent e;
            XNextEvent(m_dpy, &e);
            // Counted under the display's lock, so that whoever asks who owns the clipboard
            // next sees the change (foreign_offer).
            if (m_xfixesEvent >= 0 && e.type == m_xfixesEvent + XFixesSelectionNotify)
                ++m_ownerChanges;
            else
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
bool X11Display::lookup(::Window xid, HWND* window, POINT* origin)
{
    std::lock_guard lock(m_mutex);
    for (auto& [handle, s] : m_windows) {
        if (s.xid != xid)
            continue;
        *window = handle;
        *origin = POINT{s.rect.left + s.insets.left, s.rect.top + s.insets.top};
        return true;
    }
    return false;
}

void X11Display::handle(XEvent& e)
{
    if (e.type == m_xkbEvent && reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbMapNotify) {
        XkbRefreshKeyboardMapping(reinterpret_cast<XkbMapNotifyEvent*>(&e));
        return;
    }
    switch (e.type) {
    case Expose:
        exposed(e.xexpose);
        break;
    case ButtonPress:
    case ButtonRelease:
        button_event(e.xbutton);
        break;
    case MotionNotify:
        motion_event(e.xmotion);
        break;
    case KeyPress:
    case KeyRelease:
        key_event(e.xkey);
        break;
    case ClientMessage: {
        HWND window = nullptr;
        POINT origin{};
        if (e.xclient.message_type == m_wmProtocols && e.xclient.format == 32 &&
            static_cast<Atom>(e.xclient.data.l[0]) == m_wmDelete &&
            lookup(e.xclient.window, &window, &origin))
            PostMessageA(window, WM_CLOSE, 0, 0);
        else
            drag_message(e.xclient);
        break;
    }
    case ConfigureNotify:
        configured(e.xconfigure);
        break;
    case MappingNotify:
        // Another layout: the key symbols cached for this connection are read again.
        XRefreshKeyboardMapping(&e.xmapping);
        break;
    case FocusIn:
    case FocusOut:
        focus_event(e.xfocus, e.type == FocusIn);
        break;
    case SelectionRequest:
        selection_request(e.xselectionrequest);
        break;
    case SelectionClear:
        selection_cleared(e.xselectionclear);
        break;
    case SelectionNotify:
        if (e.xselection.requestor == m_selectionWindow &&
            (e.xselection.selection == m_clipboard || e.xselection.selection == m_xdndSelection))
            transfer_arrived(true, e.xselection.target, e.xselection.property,
                             e.xselection.selection);
        else if (e.xselection.requestor == m_selectionWindow &&
                 e.xselection.selection == m_clipboardManager &&
                 e.xselection.target == m_saveTargets) {
            std::lock_guard lock(m_mutex);
            m_handedOver = true;
            m_handOverCv.notify_all();
        }
        break;
    case PropertyNotify:
        property_changed(e.xproperty);
        break;
    default:
        break;
    }
}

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
    if (X11Display* d = X11Display::live())
        d->sync();
}

bool x11_uses_shared_memory()
{
    X11Display* d = X11Display::live();
    return d && d->uses_shared_memory();
}

unsigned long x11_cursor_of(HWND top)
{
    X11Display* d = X11Display::live();
    return d ? d->cursor_of(top) : 0;
}

unsigned long x11_font_cursor(unsigned int shape)
{
    X11Display* d = X11Display::live();
    return d ? d->font_cursor_for_testing(shape) : 0;
}

} // namespace kinemo::display
