// Starting programs: posix_spawn with an argument vector, never a shell. A process handle and
// its thread handle share one object, which reaps the child when the last handle goes.
#include <windows.h>
#include <winprocessenv.h>

#include "kernel/clock.h"
#include "kernel/command_line.h"
#include "kernel/kernel_object.h"
#include "kernel/path.h"
#include "kernel/system_error.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace kinemo::kernel {
namespace {

// Owns one child pid. Handles share the object through shared_ptr, so the destructor runs once the
// last handle and the last call still using it have let go. m_lock guards m_exited and m_exitCode
// and is not held during waitid, so a blocked wait does not hold up exit_code.
class ProcessObject final : public KernelObject
{
  public:
    explicit ProcessObject(pid_t pid) : m_pid(pid) {}

    ~ProcessObject() override
    {
        // WNOHANG keeps the closing of a handle from blocking on a running program. A child that
        // has already ended is reaped by this very call.
        int status;
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            // Still running after its last handle closed: reap it whenever it ends.
            pid_t pid = m_pid;
            // The thread outlives this object, so it takes the pid by value. An interrupted wait
            // is repeated, or the ended child would stay a zombie.
            std::thread([pid] {
                int ignored;
                while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }

    ProcessObject(const ProcessObject&) = delete;
    ProcessObject& operator=(const ProcessObject&) = delete;

    enum class State
    {
        Running,
        Ended,
        Failed
    };

    // Whether the program has ended, waiting for it when block is set. The child stays unreaped
    // (WNOWAIT) until the object goes, so that its pid cannot be reused while handles name it.
    // Failed (last-error set) when the child cannot be asked about, e.g. reaped elsewhere.
    State poll_exit(bool block)
    {
        {
            // Once the end is recorded, m_exitCode is left alone, so a code stored by terminate is
            // not replaced by calls that start later.
            std::lock_guard guard(m_lock);
            if (m_exited)
                return State::Ended;
        }
        siginfo_t info;
        // With WNOHANG, waitid also succeeds when the child still runs; an si_pid of 0 is then the
        // only sign of it.
        std::memset(&info, 0, sizeof info);
        int result;
        do {
            result = waitid(P_PID, static_cast<id_t>(m_pid), &info,
                            WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            SetLastError(error_from_errno(errno));
            return State::Failed;
        }
        if (info.si_pid == 0)
            return State::Running;
        std::lock_guard guard(m_lock);
        m_exited = true;
        // A program that returns 3 gives 3; one ended by a signal gives 128 plus the signal's
        // number, so SIGKILL (9) gives 137.
        m_exitCode = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                                : 128u + static_cast<DWORD>(info.si_status);
        return State::Ended;
    }

    // Kills the program and waits for its end; the exit code becomes code.
    bool terminate(DWORD code)
    {
        // A program that has already ended is refused, which keeps its own exit code.
        if (poll_exit(false) != State::Running)
            return false;
        if (kill(m_pid, SIGKILL) != 0)
            return false;
        if (poll_exit(true) != State::Ended)
            return false;
        // poll_exit has just stored 137 for the SIGKILL; the caller's code takes its place.
        std::lock_guard guard(m_lock);
        m_exitCode = code;
        return true;
    }

    // Reports what poll_exit last recorded and does not ask the system, so a caller that needs the
    // current state polls first.
    DWORD exit_code()
    {
        std::lock_guard guard(m_lock);
        return m_exited ? m_exitCode : STILL_ACTIVE;
    }

    // An endless wait blocks in waitid. A limited one polls, since waitid takes no timeout; 0
    // milliseconds polls once and returns.
    DWORD wait(DWORD milliseconds) override
    {
        if (milliseconds == INFINITE)
            return poll_exit(true) == State::Ended ? WAIT_OBJECT_0 : WAIT_FAILED;
        Clock& clock = current_clock();
        uint64_t start = clock.now_milliseconds();
        uint32_t step = 1;
        for (;;) {
            State state = poll_exit(false);
            if (state != State::Running)
                return state == State::Ended ? WAIT_OBJECT_0 : WAIT_FAILED;
            uint64_t elapsed = clock.now_milliseconds() - start;
            if (elapsed >= milliseconds)
                return WAIT_TIMEOUT;
            // The sleeps grow 1, 2, 4, 8 and then stay at 10 ms, each cut to the time left. For a
            // wait of 5 ms with exact sleeps they are 1, 2 and 2, and the last poll comes before
            // the timeout is reported.
            clock.sleep_milliseconds(
                static_cast<uint32_t>(std::min<uint64_t>(step, milliseconds - elapsed)));
            step = std::min<uint32_t>(step * 2, 10);
        }
    }

  private:
    const pid_t m_pid;
    std::mutex m_lock;
    bool m_exited = false;
    DWORD m_exitCode = 0;
};

// The environment block of the platform: "name=value" strings one after another, each ended by
// a zero, the block ended by an empty one.
std::vector<char*> environment_from_block(char* block)
{
    // The entries point into block, which must stay in place until the spawn. "A=1", "B=2" and the
    // empty string give two pointers and the null that ends an envp array.
    std::vector<char*> entries;
    while (*block) {
        entries.push_back(block);
        block += std::strlen(block) + 1;
    }
    entries.push_back(nullptr);
    return entries;
}

} // namespace
} // namespace kinemo::kernel

using namespace kinemo::kernel;

// Builds argv, the environment and the spawn attributes, starts the child, and only then creates
// the object behind the two handles. The unnamed parameters have no effect.
extern "C" BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                                      LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                      DWORD creationFlags, LPVOID environment,
                                      LPCSTR currentDirectory, LPSTARTUPINFOA,
                                      LPPROCESS_INFORMATION processInformation)
{
    if (processInformation == nullptr || (creationFlags & CREATE_UNICODE_ENVIRONMENT))
        return fail(ERROR_INVALID_PARAMETER);
    std::vector<std::string> arguments = split_command_line(commandLine       ? commandLine
                                                            : applicationName ? applicationName
                                                                              : "");
    // An empty first argument is accepted only when applicationName says what to run.
    if (arguments.empty() || (arguments[0].empty() && !applicationName))
        return fail(ERROR_INVALID_PARAMETER);
    // Only the program's name gets its slashes converted; the other arguments may hold backslashes
    // that are not paths.
    arguments[0] = native_path(arguments[0].c_str());
    std::string program = applicationName ? native_path(applicationName) : arguments[0];
    // PATH is searched only for a bare name taken from the command line, such as "tool"; "./tool"
    // or an applicationName is used as it stands.
    bool searchPath = applicationName == nullptr && program.find('/') == std::string::npos;

    // argv points into the strings of arguments, so that vector must not change from here until
    // the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (environment)
        envp = environment_from_block(static_cast<char*>(environment));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    std::string folder = native_path(currentDirectory);
    if (currentDirectory)
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The program starts with no blocked signals and every signal at its default action.
    sigset_t signals;
    // One set serves twice: empty as the signal mask, then full as the list of signals to reset.
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    char** env = environment ? envp.data() : environ;
    // Both calls return the error number instead of setting errno, so it survives the destroy
    // calls below.
    int error = searchPath
                    ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), env)
                    : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return fail(error_from_path_errno(error, program));

    auto process = std::make_shared<ProcessObject>(pid);
    // Both handles name the same object: waiting on the thread handle waits for the program, and
    // each must be closed before the child can be reaped.
    processInformation->hProcess = insert_kernel_object(process);
    processInformation->hThread = insert_kernel_object(process);
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    SetLastError(NO_ERROR);
    return TRUE;
}

extern "C" UINT WINAPI WinExec(LPCSTR commandLine, UINT)
{
    // CreateProcessA takes a writable command line, so it gets a copy.
    std::string line = commandLine ? commandLine : "";
    PROCESS_INFORMATION information;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &information)) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return static_cast<UINT>(error);
        // By the platform's convention a result above 31 means success. ERROR_BAD_EXE_FORMAT is
        // 193 and would read as one, so the small ERROR_BAD_FORMAT (11) stands in for it.
        if (error == ERROR_BAD_EXE_FORMAT)
            return ERROR_BAD_FORMAT;
        return 0;
    }
    // Closing both handles does not stop the program; the object's destructor leaves a thread
    // behind to reap it.
    CloseHandle(information.hThread);
    CloseHandle(information.hProcess);
    return 33;
}

extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE handle, LPDWORD exitCode)
{
    std::shared_ptr<ProcessObject> process = find_kernel_object_of<ProcessObject>(handle);
    if (!process)
        return FALSE;
    if (exitCode == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    // Polls without blocking, to record an end nobody has waited for yet; otherwise exit_code
    // would go on answering STILL_ACTIVE.
    if (process->poll_exit(false) == ProcessObject::State::Failed)
        return FALSE;
    *exitCode = process->exit_code();
    return TRUE;
}

extern "C" BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode)
{
    auto object = find_kernel_object_of<ProcessObject>(process);
    if (!object)
        return FALSE;
    // This covers a program that had already ended as well as a failed kill.
    if (!object->terminate(exitCode))
        return fail(ERROR_ACCESS_DENIED);
    return TRUE;
}
