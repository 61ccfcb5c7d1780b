#pragma once
// Paths as the system's code writes them ('\' or '/' between components) in the form Linux
// takes.

#include <string>

namespace kinemo::kernel {

std::string native_path(const char* path);

} // namespace kinemo::kernel
