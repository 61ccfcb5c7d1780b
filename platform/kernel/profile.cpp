#include <winbase.h>
#include <winprofile.h>

#include <kinemo_paths.h>

#include "kernel/config_file.h"
#include "kernel/profile_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using kinemo::kernel::IniDocument;

// Far beyond any settings file; a larger one is refused rather than read into memory.
constexpr size_t kMaximumProfileBytes = 16u << 20;

constexpr char kSystemProfileName[] = "profile.ini";

// One lock for every profile file: a write is a read, a change and a replacement, and readers
// must never see half of it.
std::mutex& profile_lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::string profile_path(LPCSTR fileName)
{
    if (fileName == nullptr || *fileName == '\0') {
        std::string folder = KinemoConfigFolder();
        return folder.empty() ? std::string() : folder + "/" + kSystemProfileName;
    }
    std::string path(fileName);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find('/') == std::string::npos) {
        std::string folder = KinemoConfigFolder();
        return folder.empty() ? std::string() : folder + "/" + path;
    }
    return path;
}

// A missing file reads as empty; an unreadable or oversized one is an error, so that a write
// never replaces what it could not read.
bool load_document(const std::string& path, IniDocument& document, DWORD& error)
{
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    kinemo::kernel::FileReadResult file =
        kinemo::kernel::read_whole_file(path, kMaximumProfileBytes);
    switch (file.status) {
    case kinemo::kernel::FileReadStatus::Read:
        document = IniDocument::parse(file.contents);
        return true;
    case kinemo::kernel::FileReadStatus::Missing:
        document = IniDocument{};
        return true;
    case kinemo::kernel::FileReadStatus::TooLarge:
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    case kinemo::kernel::FileReadStatus::Failed:
        break;
    }
    error = file.error != 0 ? file.error : ERROR_ACCESS_DENIED;
    return false;
}

DWORD copy_value(std::string_view value, LPSTR buffer, DWORD size)
{
    size_t count = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

// Names each followed by a NUL, then one more NUL. A list that does not fit is cut at size - 2
// characters and still ends with two NULs.
DWORD copy_list(const std::vector<std::string>& names, LPSTR buffer, DWORD size)
{
    std::string list;
    for (const std::string& name : names) {
        // A name with a NUL cannot be told apart in the list; such lines never become names.
        list += name;
        list += '\0';
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty())
            buffer[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    size_t count = size - 2;
    std::memcpy(buffer, list.data(), count);
    buffer[count] = '\0';
    buffer[count + 1] = '\0';
    return static_cast<DWORD>(count);
}

// The platform drops trailing blanks of the default.
std::string_view default_text(LPCSTR defaultValue)
{
    std::string_view text = defaultValue != nullptr ? defaultValue : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Leading decimal digits after blanks and an optional sign; wraps to 32 bits as the platform
// does.
UINT parse_profile_integer(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + static_cast<uint32_t>(text[at] - '0');
    return negative ? 0u - value : value;
}

} // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                                 LPSTR buffer, DWORD size, LPCSTR fileName)
{
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = profile_path(fileName);
    IniDocument document;
    DWORD error = ERROR_SUCCESS;
    bool loaded;
    {
        std::lock_guard guard(profile_lock());
        loaded = load_document(path, document, error);
    }
    if (!loaded)
        document = IniDocument{};

    if (section == nullptr)
        return copy_list(document.section_names(), buffer, size);
    if (key == nullptr)
        return copy_list(document.key_names(section), buffer, size);
    const std::string* value = document.find(section, key);
    SetLastError(value != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return copy_value(value != nullptr ? std::string_view(*value) : default_text(defaultValue),
                      buffer, size);
}

extern "C" UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue,
                                             LPCSTR fileName)
{
    if (section == nullptr || key == nullptr)
        return static_cast<UINT>(defaultValue);
    std::string path = profile_path(fileName);
    IniDocument document;
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard guard(profile_lock());
        if (!load_document(path, document, error))
            return static_cast<UINT>(defaultValue);
    }
    const std::string* value = document.find(section, key);
    if (value == nullptr || value->empty())
        return static_cast<UINT>(defaultValue);
    return parse_profile_integer(*value);
}

extern "C" BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value,
                                                  LPCSTR fileName)
{
    if (section == nullptr) {
        // All three null asks to flush a cache; there is none, every write is on disk.
        bool flushOnly = key == nullptr && value == nullptr;
        SetLastError(flushOnly ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER);
        return flushOnly ? TRUE : FALSE;
    }
    // A line break would end the line early and let the rest read as other entries.
    if (!IniDocument::is_writable(section) || (key != nullptr && !IniDocument::is_writable(key)) ||
        (value != nullptr && !IniDocument::is_writable(value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = profile_path(fileName);

    std::lock_guard guard(profile_lock());
    IniDocument document;
    DWORD error = ERROR_SUCCESS;
    if (!load_document(path, document, error)) {
        SetLastError(error);
        return FALSE;
    }
    bool changed;
    if (key == nullptr) {
        changed = document.delete_section(section);
    } else if (value == nullptr) {
        changed = document.delete_key(section, key);
    } else {
        const std::string* current = document.find(section, key);
        changed = current == nullptr || *current != value;
        document.set(section, key, value);
    }
    if (changed) {
        error = kinemo::kernel::replace_file_atomically(path, document.serialize());
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

extern "C" DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                          LPSTR buffer, DWORD size)
{
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, nullptr);
}

extern "C" UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue)
{
    return GetPrivateProfileIntA(section, key, defaultValue, nullptr);
}

extern "C" BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value)
{
    return WritePrivateProfileStringA(section, key, value, nullptr);
}
