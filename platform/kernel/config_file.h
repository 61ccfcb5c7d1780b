#pragma once
// Reading and atomically replacing the small text files of the configuration (INI files and
// registry hives).

#include <windef.h>

#include <cstddef>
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

// Replaces path by contents so that a reader sees either the old file or the whole new one:
// a temporary file in the same folder, flushed, then renamed over path. An existing file keeps
// its permission bits; a new one gets 0600. Answers ERROR_SUCCESS or a platform error code.
DWORD replace_file_atomically(const std::string& path, std::string_view contents);

// The name part of a path (after the last '/').
std::string_view file_name_part(std::string_view path);

} // namespace kinemo::kernel
