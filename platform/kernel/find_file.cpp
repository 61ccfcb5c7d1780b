/*
 * Searches a directory for names matching a Windows wildcard pattern and hands the results out one
 * at a time. The first call does all the file system work: it splits the pattern, reads the
 * folder, filters and sorts the names, and turns each into a find record. The records are then
 * kept behind a kernel handle, so later calls only step through that snapshot and don't see files
 * created or removed since. Closing the handle ends the search.
 */
#include "kernel/kernel_object.h"
#include "kernel/path.h"
#include "kernel/system_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinemo::kernel {
namespace {

class FindObject final : public KernelObject
{
  public:
    explicit FindObject(std::vector<WIN32_FIND_DATAA> entries) : m_entries(std::move(entries)) {}

    // The next entry, false past the last one.
    bool next(WIN32_FIND_DATAA* data)
    {
        // Reading the entry and advancing m_next happen under one lock, so threads sharing a
        // handle don't get the same entry twice.
        std::lock_guard guard(m_lock);
        if (m_next >= m_entries.size())
            return false;
        *data = m_entries[m_next++];
        return true;
    }

  private:
    std::mutex m_lock;
    std::vector<WIN32_FIND_DATAA> m_entries;
    size_t m_next = 0;
};

// Folds only A to Z, whatever the locale; bytes of multi-byte characters pass unchanged and must
// match exactly.
char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool all_question_marks(const char* pattern)
{
    for (; *pattern; ++pattern)
        if (*pattern != '?')
            return false;
    return true;
}

// Matches the whole name, ignoring ASCII case. A star is resolved by recursion: the rest of the
// pattern is tried against each remaining suffix of the name. For "a*.txt" and "ab.txt", ".txt"
// fails against "b.txt" and then matches ".txt".
bool matches_plain(const char* pattern, const char* name)
{
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            // A run of stars means the same as one; collapsing it avoids a further level of
            // recursion for each star.
            while (pattern[1] == '*')
                ++pattern;
            // The empty suffix is tried too before giving up, so "a*" matches "a".
            for (const char* rest = name;; ++rest) {
                if (matches_plain(pattern + 1, rest))
                    return true;
                if (*rest == '\0')
                    return false;
            }
        }
        if (*name == '\0')
            return *pattern == '?' && all_question_marks(pattern);
        if (*pattern != '?' && ascii_lower(*pattern) != ascii_lower(*name))
            return false;
    }
    return *name == '\0';
}

// Adds the DOS rules for dots to the plain match. A final ".*" is optional, so "*.*" also finds
// "README"; a final "." asks for a name without a dot, so "*." finds "README" but not "a.txt".
bool matches(const std::string& pattern, const char* name)
{
    if (matches_plain(pattern.c_str(), name))
        return true;
    size_t size = pattern.size();
    if (size >= 2 && pattern.compare(size - 2, 2, ".*") == 0)
        return matches_plain(pattern.substr(0, size - 2).c_str(), name);
    if (size >= 1 && pattern.back() == '.' && std::strchr(name, '.') == nullptr)
        return matches_plain(pattern.substr(0, size - 1).c_str(), name);
    return false;
}

FILETIME file_time(const timespec& time)
{
    // 100-ns intervals between 1601-01-01 and 1970-01-01.
    constexpr int64_t kEpochOffset = 116444736000000000LL;
    // One second is 10000000 ticks, so one second past the Unix epoch gives 116444736010000000.
    // Times before 1601 would be negative and are clamped to 0.
    int64_t ticks = int64_t(time.tv_sec) * 10000000 + time.tv_nsec / 100 + kEpochOffset;
    if (ticks < 0)
        ticks = 0;
    return FILETIME{DWORD(uint64_t(ticks)), DWORD(uint64_t(ticks) >> 32)};
}

// The entry for path, named name; false when it vanished meanwhile.
bool describe(const std::string& path, const char* name, WIN32_FIND_DATAA* data)
{
    struct stat status;
    // lstat describes a link itself, so a dangling link is still listed.
    if (lstat(path.c_str(), &status) != 0)
        return false;
    *data = WIN32_FIND_DATAA{};
    DWORD attributes = 0;
    uint64_t size = 0;
    if (S_ISLNK(status.st_mode)) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
        struct stat target;
        // Follows the link only to learn whether it leads to a directory, so that callers can
        // descend into it.
        if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISDIR(status.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        size = uint64_t(status.st_size);
    }
    // Asks what this process may write rather than reading the mode bits, so a read-only mount
    // counts as well.
    if (access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, hence only when no other bit is set.
    data->dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    // struct stat carries no creation time on Linux, so the modification time stands in.
    data->ftCreationTime = file_time(status.st_mtim);
    data->ftLastAccessTime = file_time(status.st_atim);
    data->ftLastWriteTime = file_time(status.st_mtim);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size);
    // Linux names are at most 255 bytes, so they always fit with their terminator.
    std::strncpy(data->cFileName, name, sizeof(data->cFileName) - 1);
    return true;
}

bool has_wildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

// The matching entries in byte order of their names, or an error code.
DWORD list(const std::string& pattern, std::vector<WIN32_FIND_DATAA>* entries)
{
    size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (has_wildcard(folder))
        return ERROR_INVALID_NAME;
    if (last.empty())
        return ERROR_FILE_NOT_FOUND;
    // A plain name is looked up directly, without reading the folder, so its case is judged by the
    // file system and not by matches.
    if (!has_wildcard(last)) {
        WIN32_FIND_DATAA data;
        if (!describe(pattern, last.c_str(), &data))
            return error_from_path_errno(errno, pattern);
        entries->push_back(data);
        return NO_ERROR;
    }
    std::string opened = folder.empty() ? "." : folder;
    DIR* directory = opendir(opened.c_str());
    if (directory == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : error_from_errno(errno);
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory))
        if (matches(last, entry->d_name))
            names.push_back(entry->d_name);
    closedir(directory);
    // readdir promises no order, so sorting makes the results repeatable.
    std::sort(names.begin(), names.end());
    // A name that vanished since it was read is skipped. If none is left, the search fails as if
    // nothing had matched.
    for (const std::string& name : names) {
        WIN32_FIND_DATAA data;
        if (describe(folder + name, name.c_str(), &data))
            entries->push_back(data);
    }
    return entries->empty() ? ERROR_FILE_NOT_FOUND : NO_ERROR;
}

} // namespace
} // namespace kinemo::kernel

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    using namespace kinemo::kernel;
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<WIN32_FIND_DATAA> entries;
    if (DWORD error = list(native_path(pattern), &entries); error != NO_ERROR) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<FindObject>(std::move(entries));
    // Cannot fail here, since list answers NO_ERROR only with at least one entry.
    object->next(data);
    SetLastError(NO_ERROR);
    return insert_kernel_object(std::move(object));
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data)
{
    using namespace kinemo::kernel;
    std::shared_ptr<FindObject> object = find_kernel_object_of<FindObject>(find);
    if (!object)
        return FALSE;
    if (data == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    return object->next(data) ? TRUE : fail(ERROR_NO_MORE_FILES);
}

extern "C" BOOL WINAPI FindClose(HANDLE find)
{
    using namespace kinemo::kernel;
    // Checks the type first, so that a handle of another kind is not closed by mistake.
    if (!find_kernel_object_of<FindObject>(find))
        return FALSE;
    return CloseHandle(find);
}
