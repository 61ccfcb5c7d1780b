#pragma once
// A private X server for the tests that need a real screen: one Xvfb per test process on a
// display number nobody uses, started on first use; the process then shows its windows there.
// Header only, for the tests of the display and of the controls above it, with a hand that
// drives the server from a connection of its own as a person and a window manager would.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <vector>

extern char** environ;

namespace kinemo::display::testing {

inline std::string find_program(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::filesystem::path candidate =
            std::filesystem::path(all.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// A private X server on a display number nobody uses. One serves the whole test process (the
// process chooses its display once); it ends with the process, and its output goes nowhere, so
// that nothing waits on it.
class XServer
{
  public:
    bool start(const std::string& program)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            int number = 100 + static_cast<int>((getpid() + attempt * 7) % 800);
            std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            // A number is free when nobody holds it: no lock, or one whose server is gone
            // (Xvfb takes such a number over itself).
            if (held(lock) || (!std::filesystem::exists(lock) && std::filesystem::exists(socket)))
                continue;
            std::string display = ":" + std::to_string(number);
            pid_t parent = getpid();
            pid_t child = fork();
            if (child < 0)
                return false;
            if (child == 0) {
                // Ended gently with the process, so that it takes its lock and socket away.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent)
                    _exit(1);
                int null = open("/dev/null", O_RDWR);
                if (null >= 0) {
                    dup2(null, 0);
                    dup2(null, 1);
                    dup2(null, 2);
                }
                execl(program.c_str(), program.c_str(), display.c_str(), "-screen", "0",
                      "640x480x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            m_pid = child;
            name = display;
            for (int wait = 0; wait < 1500; ++wait) { // up to 15 s on a busy machine
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                    m_pid = 0; // lost the number to another server; try the next
                    break;
                }
                if (owns(lock)) {
                    if (::Display* d = XOpenDisplay(name.c_str())) {
                        XCloseDisplay(d);
                        return true;
                    }
                }
                usleep(10000);
            }
            if (m_pid) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_pid = 0;
            }
        }
        return false;
    }

    std::string name;

  private:
    // Whether a lock file names a live process.
    static bool held(const std::string& lock)
    {
        std::ifstream in(lock);
        if (!in)
            return false;
        long pid = 0;
        if (!(in >> pid) || pid <= 0)
            return true; // being written, or not a server's: leave it alone
        return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
    }

    // The lock file names the server that holds the number: ours, not a neighbour's.
    bool owns(const std::string& lock) const
    {
        std::ifstream in(lock);
        long pid = 0;
        return in >> pid && pid == m_pid;
    }

    pid_t m_pid = 0;
};

// The process's server and display, made on first use; empty with the reason when there is
// none.
inline const std::string& shared_server(std::string* whyNot)
{
    static std::string reason;
    static XServer* server = [] {
        std::string program = find_program("Xvfb");
        if (program.empty()) {
            reason = "Xvfb is not installed";
            return static_cast<XServer*>(nullptr);
        }
        auto* started = new XServer;
        if (!started->start(program)) {
            reason = "the private X server did not start";
            delete started;
            return static_cast<XServer*>(nullptr);
        }
        setenv("DISPLAY", started->name.c_str(), 1);
        setenv("KINEMO_DISPLAY", "x11", 1);
        if (std::string(kinemo::display::current().name()) != "x11")
            reason = "this process already chose another display";
        return started;
    }();
    static const std::string none;
    *whyNot = reason;
    return server && reason.empty() ? server->name : none;
}

// Dispatches what the calling thread's queue holds.
inline void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps until the condition holds; false when it never does within a generous number of rounds.
inline bool pump_until(const std::function<bool()>& done)
{
    for (int round = 0; round < 1000; ++round) {
        pump();
        if (done())
            return true;
        usleep(5000);
    }
    return false;
}

// A rectangle of the server's screen as 0xRRGGBB pixels (Xvfb's default depth: 32 bits a
// pixel in the server's byte order); empty when the server cannot be read.
inline kinemo::testing::Snapshot capture_screen(const std::string& server, const RECT& rect)
{
    kinemo::testing::Snapshot shot;
    ::Display* x = XOpenDisplay(server.c_str());
    if (x == nullptr)
        return shot;
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), rect.left, rect.top, unsigned(rect.right - rect.left),
                  unsigned(rect.bottom - rect.top), AllPlanes, ZPixmap);
    if (image != nullptr && image->bits_per_pixel == 32) {
        shot.width = image->width;
        shot.height = image->height;
        for (int y = 0; y < image->height; ++y) {
            const char* row = image->data + size_t(y) * size_t(image->bytes_per_line);
            for (int col = 0; col < image->width; ++col) {
                uint32_t pixel = 0;
                std::memcpy(&pixel, row + size_t(col) * 4, 4);
                shot.pixels.push_back(pixel & 0xFFFFFF);
            }
        }
    }
    if (image != nullptr)
        image->f.destroy_image(image);
    XCloseDisplay(x);
    return shot;
}

// A 32-bit packed DIB for the clipboard's exchanges, its bytes in a pattern that does not
// repeat at piece boundaries (mul and div vary it).
inline std::vector<uint8_t> pattern_dib(int width, int height, size_t mul = 7, size_t div = 4093)
{
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + size_t(width) * height * 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = 32;
    for (size_t i = sizeof(BITMAPINFOHEADER); i < dib.size(); ++i)
        dib[i] = static_cast<uint8_t>(i * mul + i / div);
    return dib;
}

// Another program started with an argument vector (never through a shell), its standard
// output into a file and its errors nowhere. Waiting for it pumps the calling thread, where the
// program renders what the other one asks of its clipboard.
class ChildProgram
{
  public:
    bool start(const std::vector<std::string>& argv, const std::string& output)
    {
        if (argv.empty())
            return false;
        std::vector<std::string> all = argv;
        std::vector<char*> pointers;
        for (std::string& a : all)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int started =
            posix_spawn(&m_pid, all[0].c_str(), &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            m_pid = 0;
        return m_pid != 0;
    }
    bool running()
    {
        int status = 0;
        if (m_pid && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        return m_pid != 0;
    }
    // Pumps until the program ends, at most the seconds given; its exit status, -1 when it is
    // still running or never started.
    int finish(int seconds = 20)
    {
        for (long round = 0; round < seconds * 2000L && running(); ++round) {
            pump();
            usleep(500);
        }
        return m_pid ? -1 : m_status;
    }
    ~ChildProgram()
    {
        if (m_pid) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

  private:
    pid_t m_pid = 0;
    int m_status = -1;
};

// A connection of the test's own to the private server: XTest input, and what the server says
// of the pointer, the keyboard focus and windows.
class XHand
{
  public:
    explicit XHand(const std::string& server) : m_x(XOpenDisplay(server.c_str()))
    {
        int event, error, major, minor;
        m_xtest = m_x && XTestQueryExtension(m_x, &event, &error, &major, &minor);
    }
    ~XHand()
    {
        if (m_x)
            XCloseDisplay(m_x);
    }
    XHand(const XHand&) = delete;
    XHand& operator=(const XHand&) = delete;

    bool ok() const { return m_x && m_xtest; }

    void move(int x, int y)
    {
        XTestFakeMotionEvent(m_x, -1, x, y, 0);
        XFlush(m_x);
    }
    // A round trip: what this connection asked has reached the server.
    void sync() { XSync(m_x, False); }
    void button(bool down)
    {
        XTestFakeButtonEvent(m_x, 1, down ? True : False, 0);
        XSync(m_x, False);
    }
    // A press and release of the left button at a screen point.
    void click(int x, int y)
    {
        move(x, y);
        button(true);
        button(false);
    }
    // The top-level X window shown at a screen point (0: the bare desktop).
    unsigned long window_at(int x, int y)
    {
        ::Window root = DefaultRootWindow(m_x), child = 0;
        int wx = 0, wy = 0;
        XTranslateCoordinates(m_x, root, root, x, y, &wx, &wy, &child);
        return child;
    }
    // The cursor the server shows now (XFixes; a test using it links the library): false
    // without the extension.
    struct ShownCursor
    {
        int width = 0;
        int height = 0;
        POINT hot{0, 0};
        std::vector<uint32_t> pixels; // 0xAARRGGBB, top row first
    };
    bool cursor(ShownCursor* out)
    {
        int event = 0, error = 0;
        if (!XFixesQueryExtension(m_x, &event, &error))
            return false;
        XFixesCursorImage* image = XFixesGetCursorImage(m_x);
        if (!image)
            return false;
        out->width = image->width;
        out->height = image->height;
        out->hot = POINT{image->xhot, image->yhot};
        out->pixels.assign(image->pixels, image->pixels + size_t{image->width} * image->height);
        XFree(image);
        return true;
    }
    POINT pointer()
    {
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(m_x, DefaultRootWindow(m_x), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return POINT{rx, ry};
    }
    // The window holding the keyboard focus (0 for none, 1 for the pointer's root).
    unsigned long focus()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        return focus;
    }
    // A window's place on the screen and whether it is override-redirect.
    bool window_rect(unsigned long window, RECT* rect, bool* overrideRedirect)
    {
        XWindowAttributes a{};
        ::Window child = 0;
        int sx = 0, sy = 0;
        if (!XGetWindowAttributes(m_x, window, &a) ||
            !XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &sx, &sy, &child))
            return false;
        *rect = RECT{sx, sy, sx + a.width, sy + a.height};
        *overrideRedirect = a.override_redirect;
        return true;
    }
    // The first shown top-level window of that name (0: none); for tests of another process.
    unsigned long window_named(const std::string& name)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        unsigned long found = 0;
        if (!XQueryTree(m_x, DefaultRootWindow(m_x), &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes a{};
            char* text = nullptr;
            if (XGetWindowAttributes(m_x, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(m_x, children[i], &text) && text) {
                if (name == text)
                    found = children[i];
            }
            if (text)
                XFree(text);
        }
        if (children)
            XFree(children);
        return found;
    }
    // Asks a window to close, as a window manager's close button does.
    void close_request(unsigned long window)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_x, window, False, NoEventMask, &e);
        XSync(m_x, False);
    }
    // The window manager's work area (_NET_WORKAREA, four items per desktop), or none.
    void set_work_area(std::vector<long> values)
    {
        Atom area = XInternAtom(m_x, "_NET_WORKAREA", False);
        if (values.empty())
            XDeleteProperty(m_x, DefaultRootWindow(m_x), area);
        else
            XChangeProperty(m_x, DefaultRootWindow(m_x), area, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(values.data()),
                            static_cast<int>(values.size()));
        XSync(m_x, False);
    }

  private:
    ::Display* m_x;
    bool m_xtest = false;
};

} // namespace kinemo::display::testing
