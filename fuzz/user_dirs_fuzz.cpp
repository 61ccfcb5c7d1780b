// libFuzzer target: any bytes as a user-dirs.dirs file, each entry checked to be an absolute
// path with no shell expansion left in it.
// Links: platform
#include "comdlg/user_folders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, path] : kinemo::comdlg::ParseUserDirs(text, "/home/fuzz")) {
        if (key.empty() || path.empty() || path[0] != '/' || path.find('$') != std::string::npos)
            std::abort();
    }
    return 0;
}
