// Dropped-file lists: the one builder of HDROP blocks from names, and text/uri-list (RFC 2483)
// to and from names, for drag and drop with the desktop and the clipboard.
#include <cstdint>
#include <cstring>

#include "kinemo_uri_list.h"
#include "windows.h"

namespace kinemo::user {
namespace {

// Converts file names to URI text and back, and packs names into the memory block that a file drop
// carries. FilesToUriList escapes names byte by byte; FilesFromUriList splits its text into lines
// and gives each candidate to PathOfUri, which undoes the escapes or rejects the line.
// KinemoMakeDropFiles works apart from both: one pass checks and measures the names, a second
// copies them. Nothing is kept between calls. The limit below bounds how much text
// FilesFromUriList looks at.
constexpr size_t kUriListLimit = 16 * 1024 * 1024;

bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a file URI; false for other schemes, other hosts, raw control characters and
// malformed escapes.
bool PathOfUri(std::string_view uri, std::string* path)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() || strncasecmp(uri.data(), "file://", scheme.size()) != 0)
        return false;
    uri.remove_prefix(scheme.size());
    size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return false;
    std::string_view host = uri.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && strncasecmp(host.data(), "localhost", 9) == 0))
        return false;
    uri.remove_prefix(slash);
    path->clear();
    for (size_t i = 0; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '%') {
            // Both digits must lie inside the URI: in /a%4 the sign is at 2, and i + 2 equals the
            // size, 4.
            if (i + 2 >= uri.size())
                return false;
            int high = HexValue(uri[i + 1]), low = HexValue(uri[i + 2]);
            if (high < 0 || low < 0)
                return false;
            char decoded = static_cast<char>(high * 16 + low);
            // Names are zero-terminated in a drop block, so an escaped zero byte would cut one
            // short.
            if (decoded == '\0')
                return false;
            path->push_back(decoded);
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false; // a URI holds no raw control characters
        } else {
            path->push_back(c);
        }
    }
    return true;
}

} // namespace

std::string FilesToUriList(const std::vector<std::string>& files)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& file : files) {
        list += "file://";
        for (char c : file) {
            // The unsigned value keeps bytes above 0x7F from giving a negative index into kHex. A
            // space, 0x20, becomes %20.
            auto u = static_cast<unsigned char>(c);
            if (Unreserved(u)) {
                list.push_back(c);
            } else {
                list.push_back('%');
                list.push_back(kHex[u >> 4]);
                list.push_back(kHex[u & 15]);
            }
        }
        list += "\r\n";
    }
    return list;
}

std::vector<std::string> FilesFromUriList(std::string_view text)
{
    std::vector<std::string> files;
    if (text.size() > kUriListLimit)
        text = text.substr(0, kUriListLimit);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline leaves an empty view, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::string path;
        // A rejected line is left out alone; the lines after it are still read.
        if (PathOfUri(line, &path))
            files.push_back(std::move(path));
    }
    return files;
}

} // namespace kinemo::user

extern "C" HGLOBAL WINAPI KinemoMakeDropFiles(const char* const* files, UINT count, POINT point,
                                              BOOL nonClient)
{
    // The extra byte is the empty name that ends the list. For /a and /bc the names take 3 + 4
    // bytes, so 8 follow the header.
    size_t size = sizeof(DROPFILES) + 1;
    for (UINT i = 0; i < count; ++i) {
        // An empty name would read as the end of the list and hide the names after it.
        if (!files[i] || !files[i][0])
            return nullptr;
        for (const char* c = files[i]; *c; ++c)
            if (static_cast<unsigned char>(*c) < 0x20)
                return nullptr;
        size += std::strlen(files[i]) + 1;
    }
    // The zeroed memory supplies the terminators, so the second pass copies characters only.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block)
        return nullptr;
    auto* data = static_cast<uint8_t*>(GlobalLock(block));
    DROPFILES header{sizeof(DROPFILES), point, nonClient ? TRUE : FALSE, FALSE};
    std::memcpy(data, &header, sizeof header);
    size_t at = sizeof header;
    for (UINT i = 0; i < count; ++i) {
        size_t length = std::strlen(files[i]);
        std::memcpy(data + at, files[i], length);
        at += length + 1;
    }
    GlobalUnlock(block);
    // The caller owns the block until it hands it on.
    return block;
}
