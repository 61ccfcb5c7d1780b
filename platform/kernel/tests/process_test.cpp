/*
 * Checks that the Win32 process calls run POSIX programs with the right arguments, folder, exit
 * code and errors. The first test takes the command line splitter alone; the others start real
 * programs, so a wrong split there shows up as a wrong exit code. A process goes through create,
 * wait, read the exit code and close both handles, and RunProgram wraps that path for tests that
 * need just the code. The later tests call the API step by step to look at a process while it
 * still runs or after it was ended.
 */
#include <windows.h>
#include <winprocessenv.h>

#include "kernel/command_line.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

// Each case pairs a raw line with the arguments expected from it. Backslashes matter just before a
// quote: 2n of them give n and the quote delimits, 2n+1 give n and a literal quote. So three
// before a quote leave one backslash and a quote character, while the pairs in \\server stay as
// they are.
TEST(CommandLine, SplitsByThePlatformsRules)
{
    struct Case
    {
        const char* line;
        Arguments expected;
    };
    const Case cases[] = {
        {"prog", {"prog"}},
        {"prog a b\tc", {"prog", "a", "b", "c"}},
        {"prog   spaced    out  ", {"prog", "spaced", "out"}},
        {"\"C:\\Program Files\\app.exe\" x", {"C:\\Program Files\\app.exe", "x"}},
        {"C:\\dir\\app.exe \\\\server\\share", {"C:\\dir\\app.exe", "\\\\server\\share"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \\\"a\\\"", {"prog", "\"a\""}},     // \" is a literal quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}}, // \\" is a backslash and a quote
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},   // \\\" is a backslash and a literal quote
        {"prog a\\b\\\\c", {"prog", "a\\b\\\\c"}}, // backslashes alone are kept
        {"prog \"a \"\"quoted\"\" word\"", {"prog", "a \"quoted\" word"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"unterminated arg", {"prog", "unterminated arg"}},
        {"prog \"$(rm -rf x);|&<>*\"", {"prog", "$(rm -rf x);|&<>*"}},
        {"\"pro\"g\\\"x\" y", {"prog\\x", "y"}}, // the program name knows no escapes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(kinemo::kernel::split_command_line(c.line), c.expected);
    }
    EXPECT_TRUE(kinemo::kernel::split_command_line("").empty());
}

namespace {

// Runs commandLine, waits for it and answers its exit code; -1 when it did not start.
long RunProgram(const char* applicationName, std::string commandLine, const char* folder = nullptr)
{
    // The line is taken by value because CreateProcessA wants a writable buffer, which
    // commandLine.data() provides.
    PROCESS_INFORMATION information;
    if (!CreateProcessA(applicationName, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder, nullptr, &information))
        return -1;
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and so cannot be used
    // in a function that returns long.
    EXPECT_EQ(WaitForSingleObject(information.hProcess, INFINITE),
              static_cast<DWORD>(WAIT_OBJECT_0));
    // Starts at an unlikely value, so a call that fails to fill it is not mistaken for exit code
    // 0.
    DWORD exitCode = 12345;
    EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &exitCode));
    EXPECT_TRUE(CloseHandle(information.hThread));
    EXPECT_TRUE(CloseHandle(information.hProcess));
    return static_cast<long>(exitCode);
}

} // namespace

TEST(Process, ExitCodesArrive)
{
    EXPECT_EQ(RunProgram(nullptr, "/bin/true"), 0);
    EXPECT_EQ(RunProgram(nullptr, "/bin/false"), 1);
    EXPECT_EQ(RunProgram(nullptr, "false"), 1); // found through PATH
    // With an application name given, that name picks the program and the first word of the line
    // is not looked up.
    EXPECT_EQ(RunProgram("/bin/false", "anything goes here"), 1);
}

// /usr/bin/test compares its arguments and answers 0 when they are equal, 1 when not and 2 when
// it gets the wrong number of them, so it shows what the program received.
TEST(Process, ArgumentsArriveIntactWithoutAShell)
{
    // Holds characters a shell would act on, but no double quote or backslash, so wrapping it in
    // quotes is enough to keep it one argument.
    const std::string tricky = "a b;c|d&e>f<g $(h) `i` *j 'k' $HOME";
    EXPECT_EQ(RunProgram(nullptr, "/usr/bin/test \"" + tricky + "\" = \"" + tricky + "\""), 0);
    // One blank against two: the strings must differ, which shows that blanks inside quotes are
    // not collapsed.
    EXPECT_EQ(RunProgram(nullptr, "/usr/bin/test \"a b\" = \"a  b\""), 1);
    // Written two ways, received as the same text.
    EXPECT_EQ(RunProgram(nullptr, "/usr/bin/test \"say \\\"hi\\\"\" = say\" \"\\\"hi\\\""), 0);
    // Two backslashes before a quote give one.
    EXPECT_EQ(RunProgram(nullptr, "/usr/bin/test \"a\\\\\" = a\\"), 0);
    // A shell would run /bin/false after the semicolon; here it is an argument of /bin/true.
    EXPECT_EQ(RunProgram(nullptr, "/bin/true ; /bin/false"), 0);
    EXPECT_EQ(RunProgram(nullptr, "/usr/bin/test $HOME = \"$HOME\""), 0);
}

// The relative name "marker" exists just in the scratch folder. The first run finds it there; the
// second gets no folder, runs where the test itself runs and must not find it.
TEST(Process, CurrentDirectoryIsTheOneGiven)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path() / "marker");
    EXPECT_EQ(RunProgram(nullptr, "/usr/bin/test -d marker", folder.Path().c_str()), 0);
    EXPECT_EQ(RunProgram(nullptr, "/usr/bin/test -d marker"), 1);
}

// The error depends on how the program was named: a path that leads nowhere gives
// ERROR_PATH_NOT_FOUND, a bare name that the search does not find gives ERROR_FILE_NOT_FOUND.
// WinExec answers the error code itself, and a value above 31 means success.
TEST(Process, MissingProgramFails)
{
    std::string line = "/no/such/program arg";
    PROCESS_INFORMATION information;
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, &information));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    line = "kinemo-no-such-program";
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, &information));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(WinExec("kinemo-no-such-program", 1), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
    EXPECT_GT(WinExec("/bin/true", 1), 31u);
}

TEST(Process, WaitTimesOutWhileTheProgramRuns)
{
    std::string line = "/bin/sleep 0.5";
    PROCESS_INFORMATION information;
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &information));
    // A timeout of 0 polls without blocking. This and the 20 ms wait below must both finish within
    // the half second the program sleeps.
    EXPECT_EQ(WaitForSingleObject(information.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(information.hThread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(STILL_ACTIVE));
    // The long limit is a ceiling for a slow machine; the wait returns as soon as the program
    // ends.
    EXPECT_EQ(WaitForSingleObject(information.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(information.hThread, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(information.hThread);
    CloseHandle(information.hProcess);
    // A closed handle is no longer a valid thing to wait on, so the wait fails instead of
    // reporting the old result.
    EXPECT_EQ(WaitForSingleObject(information.hProcess, 0), WAIT_FAILED);
}

TEST(Process, TerminateEndsAProgramThatWouldNotEnd)
{
    std::string line = "/bin/sleep 600";
    PROCESS_INFORMATION information;
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &information));
    // The program must be seen running first, or the termination below would prove nothing.
    EXPECT_EQ(WaitForSingleObject(information.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateProcess(information.hProcess, 77));
    // Waiting with 0 demands that the process already counts as ended when TerminateProcess
    // returns.
    EXPECT_EQ(WaitForSingleObject(information.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &exitCode));
    EXPECT_EQ(exitCode, 77u);
    EXPECT_FALSE(TerminateProcess(information.hProcess, 1)); // already ended
    CloseHandle(information.hThread);
    CloseHandle(information.hProcess);
}
