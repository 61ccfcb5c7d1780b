/*
 * Turns each backslash of a path into a slash and changes nothing else; null becomes an empty
 * string.
 */
#include "kernel/path.h"

#include <algorithm>

namespace kinemo::kernel {

std::string native_path(const char* path)
{
    std::string native = path ? path : "";
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

} // namespace kinemo::kernel
