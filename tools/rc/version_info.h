#pragma once
// Version information in the classic binary layout: a VS_VERSION_INFO node holding the 52-byte
// fixed file information, then StringFileInfo and VarFileInfo nodes. Each node is wLength,
// wValueLength, wType, a zero-terminated UTF-16 key, padding to 4 bytes, the value, then its
// children on 4-byte boundaries.

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct FixedFileInfo
{
    uint32_t fileVersionMS = 0, fileVersionLS = 0;
    uint32_t productVersionMS = 0, productVersionLS = 0;
    uint32_t fileFlagsMask = 0, fileFlags = 0;
    uint32_t fileOS = 0, fileType = 0, fileSubtype = 0;
};

struct VersionNode
{
    enum class Kind
    {
        Block,
        Text,
        Binary
    };
    Kind kind = Kind::Block;
    std::u16string key;
    std::u16string text;         // Text: the value, without the terminator
    std::vector<uint8_t> binary; // Binary: the value bytes
    std::vector<VersionNode> children;
};

std::vector<uint8_t> EncodeVersionInfo(const FixedFileInfo& fixed,
                                       const std::vector<VersionNode>& children);

} // namespace rc
