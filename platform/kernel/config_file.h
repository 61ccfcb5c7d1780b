#pragma once
// Reading and atomically replacing the small text files of the configuration (INI files and
// registry hives).

#include <windef.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kinemo::kernel {

enum class FileReadStatus
{
    Read,
    Missing,
    TooLarge,
    Failed
};

struct FileReadResult
{
    FileReadStatus status = FileReadStatus::Failed;
    std::string contents;
    DWORD error = 0; // the platform error code when Failed
};

// Reads a whole regular file of at most maxBytes bytes.
FileReadResult read_whole_file(const std::string& path, size_t maxBytes);

// Writes the contents of a new version of path through file (open for reading and writing, at
// position 0); answers ERROR_SUCCESS or an error code. It may close the handle itself.
using FileContentsWriter = std::function<DWORD(HANDLE file)>;

// Who may read a file that replace_file_atomically makes new: the owner only (settings), or
// whoever the process's umask lets (the user's documents and pictures, as any program makes them).
enum class NewFileAccess
{
    kOwnerOnly,
    kByUmask,
};

// Replaces path by what write puts into a temporary file, so that a reader sees either the old
// file or the whole new one and a failed or killed write leaves the old file as it was. The
// temporary (".<name>.tmp-XXXXXX" in path's folder) is created exclusively, mode 0600, and gets
// the old file's permission bits (a new file's come from access); after a complete write it is
// flushed, renamed over path and the
// folder flushed; on every failure it is removed. Temporaries of path that a process ended in the
// middle left behind (older than this process), and the part file "<name>.kinemo-part" of the
// earlier MNG writer, are removed first. A path that is not a regular file is refused
// (ERROR_ACCESS_DENIED). Answers ERROR_SUCCESS, write's code or a platform error code.
DWORD replace_file_atomically(const std::string& path, const FileContentsWriter& write,
                              NewFileAccess access = NewFileAccess::kOwnerOnly);
DWORD replace_file_atomically(const std::string& path, std::string_view contents,
                              NewFileAccess access = NewFileAccess::kOwnerOnly);

// The name part of a path (after the last '/').
std::string_view file_name_part(std::string_view path);

} // namespace kinemo::kernel
