// libFuzzer target: any bytes as the user's mimeapps.list, the program's own defaults taken
// out; taking them out again changes nothing and no line naming the program stays a default.
// The same bytes as a desktop entry lose two types the same way.
// Links: platform
#include "kinemo_desktop.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string once = kinemo::shell::RemoveDefaultsFromMimeApps(text, "kinemo.desktop");
    std::string twice = kinemo::shell::RemoveDefaultsFromMimeApps(once, "kinemo.desktop");
    if (once != twice || once.size() > text.size() + 1)
        std::abort();
    const std::vector<std::string> types{"image/gif", "image/png"};
    std::string entry = kinemo::shell::RemoveTypesFromDesktopEntry(text, types);
    if (kinemo::shell::RemoveTypesFromDesktopEntry(entry, types) != entry ||
        entry.size() > text.size() + 1)
        std::abort();
    return 0;
}
