// The MDI frame with its bars on a real X server shows the pixels of its headless rendering.
// The process chooses its display once, so a child of the test process runs the frame on a
// private Xvfb; it reads the server's pixels through Xlib, opened at run time (the platform
// links it, the tests do not), and compares them with the frame's surface.
#include "doc_view_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace docview_test {
namespace {

constexpr const char* kChildFlag = "KINEMO_AFX_X11_CHILD";

std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
        std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// Xlib as the platform library has it loaded.
struct Xlib
{
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    decltype(&XOpenDisplay) open =
        library ? (decltype(&XOpenDisplay))dlsym(library, "XOpenDisplay") : nullptr;
    decltype(&XCloseDisplay) close =
        library ? (decltype(&XCloseDisplay))dlsym(library, "XCloseDisplay") : nullptr;
    decltype(&XGetImage) getImage =
        library ? (decltype(&XGetImage))dlsym(library, "XGetImage") : nullptr;
    bool ready() const { return open && close && getImage; }
};

// 0x00RRGGBB pixels of a screen rectangle as the server holds them.
std::vector<uint32_t> Capture(const Xlib& x, ::Display* display, const RECT& r)
{
    std::vector<uint32_t> pixels;
    XImage* image =
        x.getImage(display, DefaultRootWindow(display), r.left, r.top, (unsigned)(r.right - r.left),
                   (unsigned)(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < image->height; ++y)
        for (int col = 0; col < image->width; ++col) {
            unsigned long p = XGetPixel(image, col, y);
            pixels.push_back((uint32_t)(((p & image->red_mask) >> 16) & 0xFF) << 16 |
                             (uint32_t)(((p & image->green_mask) >> 8) & 0xFF) << 8 |
                             (uint32_t)(p & image->blue_mask & 0xFF));
        }
    XDestroyImage(image);
    return pixels;
}

// Run by the child on the X server; skipped in an ordinary run.
TEST_F(AfxDocView, OnX11TheMdiFrameShowsTheSurfacesPixels)
{
    if (!std::getenv(kChildFlag))
        GTEST_SKIP() << "runs in the child of AfxX11.TheMdiFrameOnXvfbMatchesItsHeadlessRendering";
    AddBarsAndTwoTiledChildren();

    Xlib x;
    ASSERT_TRUE(x.ready()) << "Xlib cannot be opened";
    ::Display* display = x.open(nullptr);
    ASSERT_NE(display, nullptr);
    // The server shows the client area of the frame, where the window room puts it.
    CRect client;
    m_frame->GetClientRect(&client);
    m_frame->ClientToScreen(&client);
    CRect window;
    m_frame->GetWindowRect(&window);
    kinemo::testing::Snapshot surface = kinemo::testing::SnapshotWindow(m_frame->m_hWnd);
    std::vector<uint32_t> expected;
    for (int y = client.top - window.top; y < client.bottom - window.top; ++y)
        for (int col = client.left - window.left; col < client.right - window.left; ++col)
            expected.push_back(surface.at(col, y));
    std::vector<uint32_t> shown;
    // The server draws what it is sent in its own time; a loaded machine can take seconds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (shown != expected && std::chrono::steady_clock::now() < give_up) {
        kinemo::testing::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shown = Capture(x, display, client);
    }
    if (const char* out = std::getenv("KINEMO_AFX_X11_CAPTURE"); out && *out) {
        kinemo::testing::Snapshot picture;
        picture.width = client.Width();
        picture.height = client.Height();
        picture.pixels = shown;
        kinemo::testing::WriteBmp(picture, out);
    }
    ASSERT_EQ(shown.size(), expected.size());
    size_t differences = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differences += shown[i] != expected[i];
    EXPECT_EQ(differences, 0u);
    x.close(display);
}

TEST(AfxX11, TheMdiFrameOnXvfbMatchesItsHeadlessRendering)
{
    if (std::getenv(kChildFlag))
        GTEST_SKIP() << "the child runs only the frame";
    std::string server = FindProgram("Xvfb");
    if (server.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    // A private server on a number nobody holds; it dies with this process.
    std::string name;
    pid_t serverPid = 0;
    for (int attempt = 0; attempt < 40 && !serverPid; ++attempt) {
        int number = 100 + (int)((getpid() + attempt * 13) % 800);
        if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
            std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            continue;
        name = ":" + std::to_string(number);
        pid_t parent = getpid();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(1);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execl(server.c_str(), server.c_str(), name.c_str(), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", "-noreset", (char*)nullptr);
            _exit(127);
        }
        std::string socket = "/tmp/.X11-unix/X" + name.substr(1);
        for (int wait = 0; wait < 400 && !std::filesystem::exists(socket); ++wait) {
            if (waitpid(child, nullptr, WNOHANG) == child)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (std::filesystem::exists(socket))
            serverPid = child;
        else
            kill(child, SIGKILL), waitpid(child, nullptr, 0);
    }
    if (!serverPid)
        GTEST_SKIP() << "the private X server did not start";

    // This test program again, with the X display and only the frame's test.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {
        self, "--gtest_filter=AfxDocView.OnX11TheMdiFrameShowsTheSurfacesPixels"};
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("KINEMO_DISPLAY=", 0) != 0)
            variables.push_back(entry);
    }
    variables.push_back("DISPLAY=" + name);
    variables.push_back("KINEMO_DISPLAY=x11");
    variables.push_back(std::string(kChildFlag) + "=1");
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // The child starts in the run's own folder: another test may have left this process in a
    // folder that is gone.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* home = std::getenv("KINEMO_HOME");
    posix_spawn_file_actions_addchdir_np(&actions, home ? home : "/");
    pid_t runner = 0;
    int spawned = posix_spawn(&runner, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    waitpid(runner, &status, 0);
    kill(serverPid, SIGKILL);
    waitpid(serverPid, nullptr, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the frame on the X server differs from its surface";
}

} // namespace
} // namespace docview_test
