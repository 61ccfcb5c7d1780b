// libFuzzer target: any bytes as a text/uri-list from the desktop; every file it yields is an
// absolute path without NULs, and writing the files out and reading them back gives them again.
// Links: platform
#include "kinemo_uri_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files = kinemo::user::FilesFromUriList(text);
    for (const std::string& file : files)
        if (file.empty() || file[0] != '/' || file.find('\0') != std::string::npos)
            std::abort();
    if (kinemo::user::FilesFromUriList(kinemo::user::FilesToUriList(files)) != files)
        std::abort();
    return 0;
}
