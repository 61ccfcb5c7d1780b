/*
 * Reads small files under a size cap, and replaces files by writing a temporary beside them and
 * renaming it over the target. A replacement clears old temporaries, picks the permission bits,
 * lets the caller's writer fill the temporary through a layer handle, then flushes and renames.
 * The overload for ready contents and KinemoReplaceFile both end in that one routine. The clearing
 * depends on the process's start time, which is worked out once and kept.
 */
#include "kernel/config_file.h"

#include "kernel/file.h"
#include "kernel/path.h"
#include "kernel/system_error.h"

#include <kinemo_replace_file.h>
#include <winbase.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kinemo::kernel {

namespace {

// Closes a descriptor on every path out of a function.
class Descriptor
{
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor to the caller and leaves -1, so the destructor does not close it a
    // second time.
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

// Gives "." for "a.ini", "/" for "/a.ini" and "/etc" for "/etc/a.ini", so the answer can be opened
// as a folder in each case.
std::string folder_part(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string_view file_name_part(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The status starts as Failed, so the plain error returns only set the code. Contents are handed
// over only once the end of the file is reached; a partial read is not returned.
FileReadResult read_whole_file(const std::string& path, size_t maxBytes)
{
    FileReadResult result;
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        int error = errno;
        result.status = error == ENOENT ? FileReadStatus::Missing : FileReadStatus::Failed;
        result.error = error_from_path_errno(error, path);
        return result;
    }
    struct stat info
    {
    };
    // The check is made on the open descriptor, so it concerns the very file that is read below.
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.error = ERROR_ACCESS_DENIED;
        return result;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result.status = FileReadStatus::TooLarge;
        return result;
    }
    // The size is a hint only: the file may change while it is read, so the cap is kept per read.
    std::string contents;
    contents.reserve(static_cast<size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = error_from_errno(errno);
            return result;
        }
        if (got == 0)
            break;
        // Tested before appending: with a cap of 100000, a first read of 65536 bytes passes and a
        // second of 40000 gives TooLarge.
        if (contents.size() + static_cast<size_t>(got) > maxBytes) {
            result.status = FileReadStatus::TooLarge;
            return result;
        }
        contents.append(chunk, static_cast<size_t>(got));
    }
    result.status = FileReadStatus::Read;
    result.contents = std::move(contents);
    return result;
}

namespace {

// When this process started, from the system's own record (a fork keeps its own start time).
std::chrono::system_clock::time_point process_start()
{
    // A static local, so the first caller computes it and later ones get the same value, also
    // across threads.
    static const std::chrono::system_clock::time_point start = [] {
        const auto now = std::chrono::system_clock::now();
        std::string stat;
        if (FILE* file = fopen("/proc/self/stat", "re")) {
            char buffer[1024];
            size_t got = fread(buffer, 1, sizeof buffer - 1, file);
            stat.assign(buffer, got);
            fclose(file);
        }
        // Field 22, after the command name in parentheses (which may hold spaces).
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return now;
        // The last parenthesis was taken because the command name may hold one itself; skipping it
        // and the space makes the stream begin at field 3.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        unsigned long long ticks = 0;
        for (int index = 3; index <= 22 && fields >> field; ++index)
            if (index == 22)
                ticks = std::strtoull(field.c_str(), nullptr, 10);
        timespec boot{};
        timespec real{};
        if (ticks == 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
            clock_gettime(CLOCK_REALTIME, &real) != 0)
            return now;
        const long perSecond = sysconf(_SC_CLK_TCK);
        const auto sinceBoot =
            std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
        // With 100 ticks a second, 12345 ticks are 123450 ms after boot; if the system has been up
        // 500 s, the process started 376.55 s before now.
        const auto startedAfterBoot =
            std::chrono::milliseconds(ticks * 1000 / std::max(perSecond, 1L));
        return now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                         sinceBoot - startedAfterBoot);
    }();
    return start;
}

// For "a.ini" this accepts "a.ini.kinemo-part" and ".a.ini.tmp-" plus six characters, the length
// of mkostemp's pattern. The lengths are compared first, so the substr calls stay in range and the
// temporaries of "a.ini.bak" do not match.
bool is_temporary_of(std::string_view entry, std::string_view name)
{
    static constexpr std::string_view kTemporary = ".tmp-";
    static constexpr std::string_view kPart = ".kinemo-part";
    if (entry.size() == name.size() + kPart.size() && entry.substr(0, name.size()) == name &&
        entry.substr(name.size()) == kPart)
        return true;
    return entry.size() == 1 + name.size() + kTemporary.size() + 6 && entry[0] == '.' &&
           entry.substr(1, name.size()) == name &&
           entry.substr(1 + name.size(), kTemporary.size()) == kTemporary;
}

// Removes what a writer of path killed in the middle left beside it.
void remove_stale_temporaries(const std::string& folder, std::string_view name)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    const auto start = process_start();
    while (dirent* entry = readdir(directory)) {
        if (!is_temporary_of(entry->d_name, name))
            continue;
        struct stat info
        {
        };
        // Looks at a symbolic link itself, not at its target.
        if (fstatat(dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
            continue;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // Only entries last written before this process began are removed; one that another thread
        // is filling now is newer and stays.
        if (modified < start)
            unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

// Makes the rename itself survive a power cut. Failures are not reported, as the new file is
// already in place by then.
void sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The process's file-creation mask, read without changing it (umask(2) would, for every thread
// at once).
mode_t process_umask()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return 022;
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = mode_t(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace

DWORD replace_file_atomically(const std::string& path, const FileContentsWriter& write,
                              NewFileAccess access)
{
    if (path.empty() || path.back() == '/')
        return ERROR_PATH_NOT_FOUND;
    // With a umask of 022 a new file gets 0644.
    mode_t mode = access == NewFileAccess::kByUmask ? (0666 & ~process_umask()) : 0600;
    struct stat existing
    {
    };
    if (stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return ERROR_ACCESS_DENIED;
        mode = existing.st_mode & 07777;
    }

    const std::string folder = folder_part(path);
    const std::string_view name = file_name_part(path);
    remove_stale_temporaries(folder, name);

    // The temporary lies in the target's folder because rename works only within one file system.
    std::string temporary = folder + "/." + std::string(name) + ".tmp-XXXXXX";
    Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return error_from_path_errno(errno, temporary);
    // The error code is an argument, so it is worked out before unlink can change errno.
    auto fail = [&](DWORD error) {
        unlink(temporary.c_str());
        return error;
    };
    // Unlike the mode given to open, the one given to fchmod is not cut by the umask.
    if (fchmod(fd.get(), mode) != 0)
        return fail(error_from_errno(errno));

    // The writer gets a handle of its own; this descriptor stays for the flush.
    int writerDescriptor = fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (writerDescriptor < 0)
        return fail(error_from_errno(errno));
    // insert_created_file takes over writerDescriptor and closes it when it fails, so it is not
    // closed here.
    HANDLE handle = insert_created_file(writerDescriptor, GENERIC_READ | GENERIC_WRITE);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    DWORD written = ERROR_GEN_FAILURE;
    try {
        written = write(handle);
    } catch (...) {
        CloseHandle(handle);
        fail(ERROR_GEN_FAILURE);
        throw;
    }
    CloseHandle(handle); // refused harmlessly when the writer closed it already
    if (written != ERROR_SUCCESS)
        return fail(written);

    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (fsync(fd.get()) != 0)
        return fail(error_from_errno(errno));
    // Closed by hand because the destructor would drop an error that close reports.
    if (close(fd.release()) != 0)
        return fail(error_from_errno(errno));
    if (rename(temporary.c_str(), path.c_str()) != 0)
        return fail(error_from_path_errno(errno, path));
    sync_folder(folder);
    return ERROR_SUCCESS;
}

DWORD replace_file_atomically(const std::string& path, std::string_view contents,
                              NewFileAccess access)
{
    return replace_file_atomically(
        path,
        [contents](HANDLE file) -> DWORD {
            size_t done = 0;
            while (done < contents.size()) {
                // WriteFile counts in a DWORD, so long contents go in pieces of at most 1 GiB.
                const DWORD piece = DWORD(std::min<size_t>(contents.size() - done, 1u << 30));
                DWORD wrote = 0;
                if (!WriteFile(file, contents.data() + done, piece, &wrote, nullptr))
                    return GetLastError();
                done += wrote;
            }
            return ERROR_SUCCESS;
        },
        access);
}

} // namespace kinemo::kernel

DWORD KinemoReplaceFile(LPCSTR path, const std::function<DWORD(HANDLE file)>& write)
{
    // An empty std::function would throw when called, so it is refused before any file is touched.
    if (path == nullptr || *path == '\0' || !write)
        return ERROR_INVALID_PARAMETER;
    return kinemo::kernel::replace_file_atomically(kinemo::kernel::native_path(path), write,
                                                   kinemo::kernel::NewFileAccess::kByUmask);
}
