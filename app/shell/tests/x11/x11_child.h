#pragma once
// What the shell's X11 tests share: this test program run again as a child on a private X
// server, with only one test of it and a flag in its environment. A process chooses its display
// once, so the part of a test that needs the server runs in such a child.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace x11_test {

// Runs the test named by filter in a child on the server display, with flag=value added to the
// environment, in the folder of KINEMO_HOME; its exit code, or -1 when it could not start.
inline long RunSelfOnServer(const std::string& filter, const std::string& display,
                            const std::string& flag, const std::string& value)
{
    const char* home = std::getenv("KINEMO_HOME");
    if (!home)
        return -1;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string commandLine = "\"" + self + "\" --gtest_filter=" + filter;
    std::string block;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("KINEMO_DISPLAY=", 0) != 0)
            block += entry + '\0';
    }
    block += "DISPLAY=" + display + '\0';
    block += flag + "=" + value + '\0';
    block += '\0';
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, block.data(), home,
                        &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = STILL_ACTIVE;
    bool known = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return known ? static_cast<long>(code) : -1;
}

} // namespace x11_test
