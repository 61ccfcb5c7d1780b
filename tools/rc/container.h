#pragma once
// The project's resource container: one layout for the data linked into a module and for a
// resource-only file. All fields little-endian.
//
//   header, 32 bytes
//     0  char[8]  magic "KRES\r\n\x1a\n"
//     8  u16      version, 1
//    10  u16      header size, 32
//    12  u32      entry count
//    16  u32      offset of the name pool
//    20  u32      size of the name pool
//    24  u32      size of the whole container
//    28  u32      reserved, 0
//   entries, 20 bytes each, sorted by type, name, language (numbers before names)
//     0  u32      type: a number up to 0xFFFF, or 0x80000000 | offset of a name in the pool
//     4  u32      name: the same encoding
//     8  u16      language
//    10  u16      reserved, 0
//    12  u32      offset of the data, a multiple of 4
//    16  u32      size of the data
//   name pool: per name a u16 byte count and that many upper-case bytes
//   data, each resource starting on a 4-byte boundary

#include "resource.h"

#include <string>
#include <vector>

namespace rc {

std::vector<uint8_t> BuildContainer(std::vector<Resource> resources);

// A C++ source that links container into its module and registers it there at load time.
std::string BuildCppSource(const std::vector<uint8_t>& container, const std::string& scriptName);

} // namespace rc
