#include "kernel/config_file.h"

#include "kernel/system_error.h"

#include <winbase.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

bool write_all(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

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

DWORD replace_file_atomically(const std::string& path, std::string_view contents)
{
    mode_t mode = 0600;
    struct stat existing
    {
    };
    if (stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return ERROR_ACCESS_DENIED;
        mode = existing.st_mode & 07777;
    }

    std::string temporary =
        folder_part(path) + "/." + std::string(file_name_part(path)) + ".tmp-XXXXXX";
    Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return error_from_path_errno(errno, temporary);

    bool written =
        write_all(fd.get(), contents) && fchmod(fd.get(), mode) == 0 && fsync(fd.get()) == 0;
    int error = errno;
    if (close(fd.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        if (written)
            error = errno;
        unlink(temporary.c_str());
        return error_from_path_errno(error, path);
    }
    return ERROR_SUCCESS;
}

} // namespace kinemo::kernel
