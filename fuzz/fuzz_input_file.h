#pragma once
// What the file readers' targets share: Palisk started once, a private file that each input is
// written to before the reader opens it, and the live block count that must come back.

#include <palisk.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fuzz_support {

inline int LiveBlocks()
{
    int live = 0;
    PLK_GetStatistics(nullptr, nullptr, nullptr, &live, nullptr);
    return live;
}

// Starts Palisk and names the target's file, once per process.
inline const std::string& StartInputFile(const char* stem, const char* extension)
{
    static const std::string path = [&] {
        PLK_Initialize(0, 1, 0);
        return (std::filesystem::temp_directory_path() /
                (std::string("kinemo-") + stem + "-fuzz-" + std::to_string(std::random_device{}()) +
                 extension))
            .string();
    }();
    return path;
}

inline void WriteInputFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

} // namespace fuzz_support
