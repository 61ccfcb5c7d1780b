// Programs the shell room starts: found in PATH and started by argument vector, through the
// kernel room (which splits the command line built here back into exactly those arguments) when
// the caller needs its process handle, else directly.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunProgram passes the whole environment on to the
// child.
extern char** environ;

#include "comdlg/user_folders.h"
#include "kinemo_desktop.h"
#include "shell/shell_private.h"

namespace kinemo::shell {

std::string QuoteArgument(std::string_view argument)
{
    // Backslashes alone need no quotes, as they are literal unless a quote follows. An empty
    // argument does need them, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string CommandLineOf(const std::vector<std::string>& arguments)
{
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            // The program's quotes are removed without any backslash rule, so a path with a
            // quote cannot be written; the program itself is named separately anyway.
            std::string program = arguments[0];
            std::erase(program, '"');
            line = "\"" + program + "\"";
        } else {
            line += " " + QuoteArgument(arguments[i]);
        }
    }
    return line;
}

bool StartProgram(const std::string& program, const std::string& commandLine, const char* directory,
                  PROCESS_INFORMATION* process)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // CreateProcessA takes a writable command line, so it gets a copy of the caller's constant
    // string.
    std::string line = commandLine;
    return CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          directory, &startup, process) != FALSE;
}

// The first regular, executable file in PATH order wins, and an empty string means none was found.
// A name with a slash is refused, since it could lead out of the PATH folders.
std::string FindProgramInPath(std::string_view name)
{
    if (name.empty() || name.find('/') != std::string_view::npos)
        return {};
    const char* path = std::getenv("PATH");
    std::string_view entries = path ? path : "";
    while (!entries.empty()) {
        size_t colon = entries.find(':');
        std::string_view entry = entries.substr(0, colon);
        // The entry is taken off before it is checked, so the continue below still moves on.
        // Without a colon this was the last entry, and the empty view ends the loop.
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        // An empty or relative entry would run whatever lies in the current folder.
        if (entry.empty() || entry[0] != '/')
            continue;
        std::string candidate = std::string(entry) + "/" + std::string(name);
        struct stat s;
        if (stat(candidate.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Answers the program's exit status, or -1 when it could not be started, was ended by a signal or
// ran out of time. The program must be an absolute path because posix_spawn does no PATH search;
// no shell sees the arguments.
int RunProgram(const std::vector<std::string>& arguments, DWORD timeoutMs,
               const std::string& outputFile)
{
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/')
        return -1;
    // argv needs writable, terminated strings. It points into these copies, so the vector must
    // stay unchanged until the spawn.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A child inherits blocked and ignored signals. The empty mask and the default actions keep
    // this process's own signal set-up from making the tool deaf to them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    int error = posix_spawn(&pid, copies[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return -1;
    // Waits in growing steps up to the time given; a program still running then is stopped.
    auto start = std::chrono::steady_clock::now();
    // The pauses run 100, 200, 400 and so on to 6400 microseconds, then stay at 10000: a short
    // tool is noticed quickly, a long one costs little polling.
    auto step = std::chrono::microseconds(100);
    for (;;) {
        int status = 0;
        // WNOHANG makes this a poll: 0 means still running, and only the child's own pid means
        // that status is filled in.
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (timeoutMs != INFINITE &&
            std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
            kill(pid, SIGKILL);
            // The killed child must still be waited for, or it would stay behind as a zombie. This
            // wait may block, but SIGKILL cannot be ignored.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::microseconds(10000));
    }
}

std::string DataHome()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    return comdlg::HomeFolder() + "/.local/share";
}

std::string ConfigHome()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    return comdlg::HomeFolder() + "/.config";
}

bool MakeFolders(const std::string& path)
{
    // The search starts at 1 to pass over the root's slash. "/a/b" makes "/a", then "/a/b" when no
    // slash is left, since substr with npos takes the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also the answer when a plain file has the name, so only this check proves that the
    // path is a folder.
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool ReadFileText(const std::string& path, size_t limit, std::string* text)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    // The one extra byte tells a file of exactly limit bytes from a larger one: with limit 4, a
    // 5-byte file reads 5 and fails. The text then still holds the bytes read.
    text->assign(limit + 1, '\0');
    size_t got = std::fread(text->data(), 1, text->size(), in);
    std::fclose(in);
    text->resize(got);
    return got <= limit;
}

bool ReplaceFileText(const std::string& path, const std::string& text)
{
    // The temporary file lies in the target's folder because rename replaces a file in one step
    // only within a file system.
    std::string temporary = path + ".kinemo-new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Buffered data may fail to reach the file only here or at the close. Both calls stand left of
    // && so that they run even after a failed write and the stream is always closed.
    written = (std::fflush(out) == 0) && written;
    written = (std::fclose(out) == 0) && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace kinemo::shell
