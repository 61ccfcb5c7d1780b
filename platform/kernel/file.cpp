// Files: CreateFileA and the calls on its handles, deleting, renaming and small probes.
#include "kernel/file.h"

#include "kernel/path.h"
#include "kernel/system_error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kinemo::kernel {
namespace {

constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE;

// The opens of this process per file, for the platform's share-mode rules.
struct OpenFile
{
    const FileObject* file;
    DWORD access;
    DWORD share;
};

// Keyed by device and inode, so different names and links of one file share an entry. A file
// without opens has no entry: the last FileObject to go erases it.
struct ShareRegistry
{
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, std::vector<OpenFile>> opens;
};

// Never destroyed, so file objects released during exit still find the registry and its lock.
ShareRegistry& share_registry()
{
    static ShareRegistry* registry = new ShareRegistry;
    return *registry;
}

// Whether a new open with access and share may join an existing one. Opens without data access
// (attribute probes) never conflict.
bool shares_with(DWORD access, DWORD share, const OpenFile& other)
{
    if (!(access & kDataAccess) || !(other.access & kDataAccess))
        return true;
    // The test runs both ways. If a file is open for reading with FILE_SHARE_READ, a new reader
    // that shares reading joins; a new writer fails at the second test, and a new reader with
    // share 0 fails at the third.
    if ((access & GENERIC_READ) && !(other.share & FILE_SHARE_READ))
        return false;
    if ((access & GENERIC_WRITE) && !(other.share & FILE_SHARE_WRITE))
        return false;
    if ((other.access & GENERIC_READ) && !(share & FILE_SHARE_READ))
        return false;
    if ((other.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE))
        return false;
    return true;
}

// One read may give less than was asked for, so it repeats until length bytes or the end of the
// input. An error after some bytes still gives -1.
ssize_t read_fully(int descriptor, char* buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t count = read(descriptor, buffer + done, length - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

ssize_t write_fully(int descriptor, const char* buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t count = write(descriptor, buffer + done, length - done);
        if (count < 0 && errno == EINTR)
            continue;
        // Unlike in read_fully, an error after some bytes gives their number, so that WriteFile
        // can report how far it came.
        if (count < 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

// A pipe whose reader has gone answers EPIPE instead of ending the process: the signal is held
// on this thread during the write and a pending one taken back before it is released.
ssize_t write_to_pipe(int descriptor, const char* buffer, size_t length)
{
    sigset_t pipe;
    sigset_t previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    ssize_t count = write_fully(descriptor, buffer, length);
    // Kept because the calls below may change errno, from which WriteFile makes its error code.
    const int error = errno;
    if (count < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec now = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return count;
}

} // namespace

// Takes ownership of the descriptor. It does not enter itself in the share registry; whoever
// creates it does that under the registry's lock. The device and inode are kept so that the
// destructor finds the entry even after a rename or delete.
FileObject::FileObject(int descriptor, DWORD access, dev_t device, ino_t inode)
    : m_descriptor(descriptor), m_access(access), m_device(device), m_inode(inode)
{
}

FileObject::~FileObject()
{
    {
        ShareRegistry& shares = share_registry();
        std::lock_guard guard(shares.lock);
        auto found = shares.opens.find({m_device, m_inode});
        if (found != shares.opens.end()) {
            std::erase_if(found->second,
                          [this](const OpenFile& open) { return open.file == this; });
            if (found->second.empty())
                shares.opens.erase(found);
        }
    }
    // Closed only after the entry is gone: a deleted file's inode may be used again once its last
    // descriptor closes, and a stale entry would then count against a new file.
    close(m_descriptor);
}

// Wraps a descriptor that is already open and owns it from the call on, also when fstat fails. It
// is entered with share 0, so CreateFileA refuses data access to the same file until the file
// object is gone.
HANDLE insert_created_file(int descriptor, DWORD access)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        SetLastError(error_from_errno(errno));
        close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<FileObject> file;
    {
        ShareRegistry& shares = share_registry();
        std::lock_guard guard(shares.lock);
        file = std::make_shared<FileObject>(descriptor, access, status.st_dev, status.st_ino);
        shares.opens[{status.st_dev, status.st_ino}].push_back({file.get(), access, 0});
    }
    return insert_kernel_object(std::move(file));
}

} // namespace kinemo::kernel

using namespace kinemo::kernel;

// Opens the file, checks what kind it is, then checks sharing and enters the open under one lock,
// and only then cuts old contents. O_TRUNC is not used, because a sharing violation would be found
// after the data was lost.
extern "C" HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                                     DWORD creation, DWORD attributes, HANDLE)
{
    std::string path = native_path(name);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool truncate = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    bool mayCreate = creation == CREATE_NEW || creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // The descriptor may allow more than access (truncation needs writing); ReadFile and
    // WriteFile check the handle's own access.
    bool read = access & GENERIC_READ;
    bool write = (access & GENERIC_WRITE) || truncate;
    int mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Only OPEN_EXISTING without data access gets here. O_PATH lets the file be examined without
    // read permission on it.
    if (!read && !write && !mayCreate)
        mode = O_PATH;
    // Never blocking in open: a FIFO without a writer would hang here. Only regular files pass
    // the check below, and they ignore the flag; it is cleared again for them all the same.
    const bool dataAccess = mode != O_PATH;
    mode |= O_CLOEXEC | (dataAccess ? O_NONBLOCK : 0);
    mode_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    int descriptor = -1;
    bool existed = false;
    if (creation == CREATE_NEW) {
        descriptor = open(path.c_str(), mode | O_CREAT | O_EXCL, permissions);
    } else if (mayCreate) {
        // Create exclusively first, so that "did it exist" is answered without a race.
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            descriptor = open(path.c_str(), mode | O_CREAT | O_EXCL, permissions);
            if (descriptor >= 0 || errno != EEXIST)
                break;
            // The name existed a moment ago. If it is gone by now (ENOENT), the exclusive create
            // is tried again; the limit of 100 ends this for a dangling symbolic link, which gives
            // EEXIST and ENOENT in turn.
            descriptor = open(path.c_str(), mode);
            existed = descriptor >= 0;
            if (descriptor < 0 && errno != ENOENT)
                break;
        }
    } else {
        descriptor = open(path.c_str(), mode);
        existed = true;
    }
    if (descriptor < 0) {
        SetLastError(error_from_path_errno(errno, path));
        return INVALID_HANDLE_VALUE;
    }

    // Folders are never opened for data; FIFOs and devices only for writing alone, so that a
    // writer can send to a device or a pipe while no reader hangs on a FIFO or reads a device
    // without end. A FIFO without a reader fails the non-blocking open at once.
    struct stat status;
    // Pipes and devices opened for writing alone pass too. With O_NONBLOCK cleared, later writes
    // to them wait for room instead of failing with EAGAIN.
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode) ||
        (dataAccess && !S_ISREG(status.st_mode) && (read || !(access & GENERIC_WRITE))) ||
        (dataAccess && fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)) {
        close(descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    // Declared outside the locked block: the destructor takes the same lock, so releasing the last
    // reference inside would deadlock.
    std::shared_ptr<FileObject> file;
    {
        ShareRegistry& shares = share_registry();
        std::lock_guard guard(shares.lock);
        std::vector<OpenFile>& opens = shares.opens[{status.st_dev, status.st_ino}];
        for (const OpenFile& other : opens) {
            if (!shares_with(access, share, other)) {
                // No file object owns the descriptor yet, so it is closed by hand. The list holds
                // at least the conflicting open, so no empty entry stays behind.
                close(descriptor);
                SetLastError(ERROR_SHARING_VIOLATION);
                return INVALID_HANDLE_VALUE;
            }
        }
        file = std::make_shared<FileObject>(descriptor, access, status.st_dev, status.st_ino);
        // The check and this entry share one hold of the lock; otherwise two threads could both
        // pass with incompatible modes.
        opens.push_back({file.get(), access, share});
    }

    file->set_pipe(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    // Only a regular file has a length to cut; a device or a pipe is written as it is.
    if (truncate && existed && S_ISREG(status.st_mode) && ftruncate(descriptor, 0) != 0) {
        SetLastError(error_from_errno(errno));
        return INVALID_HANDLE_VALUE; // the file object closes the descriptor
    }
    HANDLE handle = insert_kernel_object(std::move(file));
    // Set on success too: a caller learns from ERROR_ALREADY_EXISTS that the file was there,
    // although the handle is valid.
    SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : NO_ERROR);
    return handle;
}

// Reads on until toRead bytes or the end of the file, so reaching the end is a success with a
// smaller count, possibly 0. Only synchronous use is supported; an overlapped request is refused.
extern "C" BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read,
                                LPOVERLAPPED overlapped)
{
    if (read)
        *read = 0;
    // This reference keeps the descriptor open if another thread closes the handle during the
    // read.
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(handle);
    if (!file)
        return FALSE;
    if (overlapped)
        return fail(ERROR_INVALID_PARAMETER);
    if (!file->can_read())
        return fail(ERROR_ACCESS_DENIED);
    ssize_t count = read_fully(file->descriptor(), static_cast<char*>(buffer), toRead);
    if (count < 0)
        return fail(error_from_errno(errno));
    if (read)
        *read = static_cast<DWORD>(count);
    return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                                 LPOVERLAPPED overlapped)
{
    if (written)
        *written = 0;
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(handle);
    if (!file)
        return FALSE;
    if (overlapped)
        return fail(ERROR_INVALID_PARAMETER);
    if (!file->can_write())
        return fail(ERROR_ACCESS_DENIED);
    ssize_t count =
        file->is_pipe()
            ? write_to_pipe(file->descriptor(), static_cast<const char*>(buffer), toWrite)
            : write_fully(file->descriptor(), static_cast<const char*>(buffer), toWrite);
    if (count < 0)
        return fail(error_from_errno(errno));
    if (written)
        *written = static_cast<DWORD>(count);
    // If 60 of 100 bytes went out before an error, written holds 60 and the call fails with
    // ERROR_DISK_FULL, whatever errno was.
    if (static_cast<DWORD>(count) < toWrite)
        return fail(ERROR_DISK_FULL);
    return TRUE;
}

// Works out an absolute target first and moves the position with one lseek at the end, so a
// refused request leaves it where it was.
extern "C" DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh,
                                       DWORD method)
{
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(handle);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    // With a high part the two halves form one signed 64-bit number: high -1 and low -16 give -16,
    // high 1 and low 0 give 4294967296. The low half goes through uint32_t so that its sign does
    // not fill the high half. Without a high part, distance is sign-extended.
    int64_t move = distanceHigh
                       ? static_cast<int64_t>(
                             (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                             static_cast<uint32_t>(distance))
                       : distance;
    int descriptor = file->descriptor();
    int64_t origin = 0;
    if (method == FILE_CURRENT) {
        origin = lseek(descriptor, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat status;
        origin = fstat(descriptor, &status) == 0 ? status.st_size : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (origin < 0) {
        SetLastError(error_from_errno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target;
    if (__builtin_add_overflow(origin, move, &target) || target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // 0xFFFFFFFE is the largest plain answer, as 0xFFFFFFFF is INVALID_SET_FILE_POINTER.
    if (!distanceHigh && target > 0xFFFFFFFELL) {
        // The position would not fit the 32-bit answer.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(descriptor, target, SEEK_SET) < 0) {
        SetLastError(error_from_errno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // With distanceHigh the low half may rightly be 0xFFFFFFFF, so callers need NO_ERROR to tell
    // it from a failure.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(target);
}

extern "C" DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh)
{
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(handle);
    if (!file)
        return INVALID_FILE_SIZE;
    struct stat status;
    if (fstat(file->descriptor(), &status) != 0) {
        SetLastError(error_from_errno(errno));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(status.st_size);
    // A size of 0x100000005 gives 1 here and 5 as the answer.
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size);
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR name)
{
    std::string path = native_path(name);
    struct stat status;
    // lstat, so a symbolic link is itself deleted, not followed.
    if (lstat(path.c_str(), &status) != 0)
        return fail(error_from_path_errno(errno, path));
    if (S_ISDIR(status.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    ShareRegistry& shares = share_registry();
    // Held until after unlink, so that no CreateFileA can enter a new open between the check and
    // the removal.
    std::lock_guard guard(shares.lock);
    auto found = shares.opens.find({status.st_dev, status.st_ino});
    if (found != shares.opens.end()) {
        for (const OpenFile& open : found->second) {
            // Each open with data access must have allowed deletion. Files from
            // insert_created_file have share 0, so this call refuses them while they are open for
            // data.
            if ((open.access & kDataAccess) && !(open.share & FILE_SHARE_DELETE))
                return fail(ERROR_SHARING_VIOLATION);
        }
    }
    if (unlink(path.c_str()) != 0)
        return fail(error_from_path_errno(errno, path));
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags)
{
    std::string from = native_path(existing);
    std::string to = native_path(replacement);
    if (from.empty() || to.empty())
        return fail(ERROR_PATH_NOT_FOUND);
    int result;
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        result = rename(from.c_str(), to.c_str());
    } else {
        // The kernel tests for the target and renames in one step, so a file that appears
        // meanwhile is not overwritten.
        result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link refuses an existing target as well.
            result = link(from.c_str(), to.c_str());
            if (result == 0)
                unlink(from.c_str());
        }
    }
    if (result != 0) {
        if (errno == EEXIST)
            return fail(ERROR_ALREADY_EXISTS);
        return fail(error_from_path_errno(errno, from));
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR name)
{
    std::string path = native_path(name);
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0) {
        SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : error_from_path_errno(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only here means that this process may not write it, for whatever reason, not just that
    // mode bits are missing.
    if (access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is only valid alone, so it is given when no other bit is set.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// In /home/u, "../a/./b" becomes "/home/a/b" and answers 9, with filePart at "b". A buffer under
// 10 bytes is left untouched, and the answer is the 10 it needs.
extern "C" DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD bufferLength, LPSTR buffer,
                                         LPSTR* filePart)
{
    std::string path = native_path(name);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    if (path[0] != '/') {
        std::vector<char> folder(4096);
        while (getcwd(folder.data(), folder.size()) == nullptr) {
            if (errno != ERANGE) {
                SetLastError(error_from_errno(errno));
                return 0;
            }
            folder.resize(folder.size() * 2);
        }
        path = std::string(folder.data()) + "/" + path;
    }
    // Lexical clean-up, as the platform does it: no file system look-ups.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root is dropped, so "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    // A trailing slash is kept, and the root is "/" itself; such a path has no file part.
    bool folderOnly = path.back() == '/' || parts.empty();
    if (folderOnly)
        full += "/";
    if (full.size() + 1 > bufferLength)
        return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart)
        *filePart = folderOnly ? nullptr : buffer + full.find_last_of('/') + 1;
    return static_cast<DWORD>(full.size());
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES)
{
    std::string path = native_path(name);
    if (path.empty())
        return fail(ERROR_PATH_NOT_FOUND);
    // The umask cuts the mode. Parents are not created: a missing one makes this fail.
    if (mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return fail(ERROR_ALREADY_EXISTS);
        return fail(error_from_path_errno(errno, path));
    }
    return TRUE;
}
