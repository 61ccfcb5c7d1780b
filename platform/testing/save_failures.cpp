/*
 * Runs a save function in a forked child under a chosen failure and tells what became of the old
 * file. The child lets SetUp write the old file and arrange the failure, calls the save and sends
 * its findings as text lines through a pipe. The parent reads them to the end, reaps the child and
 * fills the outcome. A killed child sends no lines, so in that case the parent looks at the files
 * itself. Mounts, limits and signal settings end with the child, but a changed folder mode does
 * not and is put back.
 */
#include <kinemo_testing_save.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kinemo::testing {

namespace {

// SetUp leaves this file in the small file system; OtherFiles passes over it so that it does not
// count as a leftover of the save.
constexpr const char* kFiller = ".filler";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing writes out what is still buffered, so an error such as a full disk may show only in
    // the state tested after it.
    out.close();
    return bool(out);
}

// Lists what a save left beside its file, such as a temporary file, in the order the directory
// gives. A folder that cannot be opened gives an empty list.
std::vector<std::string> OtherFiles(const std::string& folder, const std::string& name)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string entryName = entry->d_name;
            if (entryName != "." && entryName != ".." && entryName != name && entryName != kFiller)
                names.push_back(entryName);
        }
        closedir(directory);
    }
    return names;
}

// A mount namespace of the child's own, so that its mounts vanish with it.
bool PrivateMounts()
{
    // The new namespace starts as a copy whose mounts may still be shared with the parent's;
    // making the whole tree private stops the child's mounts from spreading there.
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Answers an empty string or why the failure cannot be set up. Runs in the child.
std::string SetUp(SaveFailure failure, const std::string& folder, const std::string& path,
                  const std::string& oldBytes, unsigned long limitBytes)
{
    switch (failure) {
    case SaveFailure::ReadOnlyFolder:
        if (!WriteAll(path, oldBytes))
            return "the old file cannot be written";
        // Mode bits do not hold root back, so only other users get by with a mode without write
        // permission; root needs a read-only mount.
        if (geteuid() != 0)
            return chmod(folder.c_str(), 0555) == 0 ? "" : "the folder's mode cannot be set";
        // The first mount makes the folder a mount point of its own and the second turns it
        // read-only. It takes two calls because Linux ignores MS_RDONLY when a bind mount is made.
        if (!PrivateMounts() ||
            mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("no read-only bind mount here: ") + std::strerror(errno);
        return "";
    case SaveFailure::FullDisk: {
        // The mount hides what the folder held before, so the old file is written only after it.
        if (!PrivateMounts() ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
            return std::string("no small file system can be mounted here: ") + std::strerror(errno);
        if (!WriteAll(path, oldBytes))
            return "the old file does not fit the small file system";
        // Fill what is left but a few hundred bytes' worth of blocks.
        const int filler = open((folder + "/" + kFiller).c_str(), O_WRONLY | O_CREAT, 0600);
        char block[4096] = {};
        // Writes whole blocks until one fails or comes up short, which shows that the space is
        // used up.
        while (filler >= 0 && write(filler, block, sizeof block) == ssize_t(sizeof block)) {
        }
        if (filler >= 0)
            close(filler);
        return "";
    }
    case SaveFailure::FileSizeLimit:
    case SaveFailure::Killed: {
        if (!WriteAll(path, oldBytes))
            return "the old file cannot be written";
        // Writing past the limit raises SIGXFSZ. When ignored, the write fails with EFBIG and the
        // save can report it; by default the signal ends the process in the middle of the save.
        signal(SIGXFSZ, failure == SaveFailure::FileSizeLimit ? SIG_IGN : SIG_DFL);
        struct rlimit none
        {
        };
        // The default action of SIGXFSZ also dumps core; a zero limit keeps a core file from being
        // written.
        setrlimit(RLIMIT_CORE, &none);
        struct rlimit limit
        {
        };
        limit.rlim_cur = limitBytes;
        limit.rlim_max = limitBytes;
        // Set after the old file is written, since the limit holds for regular files the child
        // writes from here on. The report pipe is not affected.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return "no file-size limit can be set";
        return "";
    }
    }
    return "unknown failure";
}

} // namespace

bool MakeFifo(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

unsigned long long PeakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives the peak resident size in kB. For "VmHWM: 2048 kB" stoull skips the
        // blanks and stops at the unit, and 2048 * 1024 gives 2097152.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

void ResetPeakMemory()
{
    // Writing 5 here sets the peak back to the present resident size, so PeakMemoryBytes then
    // tells the peak since this call.
    std::ofstream("/proc/self/clear_refs") << "5";
}

const char* SaveFailureName(SaveFailure failure)
{
    switch (failure) {
    case SaveFailure::ReadOnlyFolder:
        return "read-only folder";
    case SaveFailure::FullDisk:
        return "full disk";
    case SaveFailure::FileSizeLimit:
        return "file-size limit";
    case SaveFailure::Killed:
        return "killed while writing";
    }
    return "?";
}

// save runs in a forked copy of the process, so what it changes in memory is lost to the caller;
// only its return value and the files are reported.
SaveFailureOutcome RunSaveUnderFailure(SaveFailure failure, const std::string& folder,
                                       const std::string& name, const std::string& oldBytes,
                                       const std::function<bool(const std::string& path)>& save,
                                       unsigned long limitBytes)
{
    SaveFailureOutcome outcome;
    const std::string path = folder + "/" + name;
    int report[2];
    if (pipe(report) != 0) {
        outcome.skipped = "no pipe";
        return outcome;
    }
    const pid_t child = fork();
    if (child < 0) {
        outcome.skipped = "no child process";
        return outcome;
    }
    if (child == 0) {
        close(report[0]);
        // Lines: "skip <reason>" or "failed <0|1>", "intact <0|1>", then "file <name>" each.
        std::string message;
        const std::string problem = SetUp(failure, folder, path, oldBytes, limitBytes);
        if (!problem.empty()) {
            message = "skip " + problem + "\n";
        } else {
            const bool saved = save(path);
            message = std::string("failed ") + (saved ? "0" : "1") + "\n";
            // Compared in the child, because the parent cannot see a file system mounted in the
            // child's namespace.
            message += std::string("intact ") + (ReadAll(path) == oldBytes ? "1" : "0") + "\n";
            for (const std::string& other : OtherFiles(folder, name))
                message += "file " + other + "\n";
        }
        ssize_t ignored = write(report[1], message.data(), message.size());
        (void)ignored;
        // _exit skips exit handlers and the flushing of stdio buffers copied by fork, which could
        // otherwise print the parent's pending output twice.
        _exit(0);
    }
    // While the parent held its own write end open, read would never see the end of the pipe and
    // the loop below would not finish.
    close(report[1]);
    std::string message;
    char buffer[512];
    ssize_t got = 0;
    // The pipe is drained before waitpid: a report larger than the pipe holds would block the
    // child in write while the parent waited for its exit.
    while ((got = read(report[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            message.append(buffer, size_t(got));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.killed = WIFSIGNALED(status);

    std::istringstream lines(message);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("skip ", 0) == 0)
            outcome.skipped = line.substr(5);
        else if (line == "failed 1")
            outcome.saveReportedFailure = true;
        else if (line.rfind("file ", 0) == 0)
            outcome.otherFiles.push_back(line.substr(5));
    }
    // The mode was changed on the real folder and outlives the child. Root used a mount instead
    // and has nothing to undo.
    if (failure == SaveFailure::ReadOnlyFolder && geteuid() != 0)
        chmod(folder.c_str(), 0700);
    if (failure == SaveFailure::Killed) {
        // A child that was not killed did not run into the limit, so the run proves nothing and
        // counts as skipped.
        if (!outcome.killed && outcome.skipped.empty())
            outcome.skipped = "the writer finished below the size limit";
        outcome.oldFileIntact = ReadAll(path) == oldBytes;
        outcome.otherFiles = OtherFiles(folder, name);
    } else {
        outcome.oldFileIntact = message.find("intact 1") != std::string::npos;
    }
    return outcome;
}

} // namespace kinemo::testing
