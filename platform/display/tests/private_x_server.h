#pragma once
// A private X server for the tests that need a real screen: one Xvfb per test process on a
// display number nobody uses, started on first use; the process then shows its windows there.
// Header only, for the tests of the display and of the controls above it.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "display/display.h"

#include <X11/Xlib.h>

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
// process chooses its display once); it dies with the process, and its output goes nowhere, so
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
            if (std::filesystem::exists(lock) || std::filesystem::exists(socket))
                continue;
            std::string display = ":" + std::to_string(number);
            pid_t parent = getpid();
            pid_t child = fork();
            if (child < 0)
                return false;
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
                execl(program.c_str(), program.c_str(), display.c_str(), "-screen", "0",
                      "640x480x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            m_pid = child;
            name = display;
            for (int wait = 0; wait < 400; ++wait) {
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

} // namespace kinemo::display::testing
