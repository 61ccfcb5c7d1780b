#pragma once
// Dropped and copied files as the desktop exchanges them: text/uri-list, one file:// URI a
// line (RFC 2483), names percent-encoded. Used by drag and drop and by the clipboard.

#include <string>
#include <string_view>
#include <vector>

namespace kinemo::user {

// "file:///path" lines, each ended by CR LF; bytes outside the unreserved set and '/' are
// percent-encoded.
std::string FilesToUriList(const std::vector<std::string>& files);

// The local files of a uri-list: comments and other schemes are skipped, as are hosts other
// than empty or "localhost", malformed escapes and names decoding to a NUL. Outside input:
// any bytes.
std::vector<std::string> FilesFromUriList(std::string_view text);

} // namespace kinemo::user
