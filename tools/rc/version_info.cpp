/*
 * Serialises a tree of version nodes depth first into one buffer. Each node starts with a zero
 * length word, which is patched once its value and children are written. The root is written
 * separately because its value is the fixed information, and its children then go through the
 * recursive writer.
 */
#include "version_info.h"

#include "byte_writer.h"

namespace rc {

namespace {

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t kFixedFileInfoVersion = 0x00010000;

// start must be the offset of the node's length word. The length covers nested children and the
// padding between them.
void FinishNode(ByteWriter& out, size_t start)
{
    size_t length = out.Size() - start;
    if (length > 0xFFFF)
        throw std::length_error("a version information node is longer than 65535 bytes");
    out.PatchU16(start, static_cast<uint32_t>(length));
}

void WriteNode(ByteWriter& out, const VersionNode& node)
{
    // Padding comes before start is taken, so it counts towards the parent's length but not this
    // node's.
    out.AlignTo(4);
    size_t start = out.Size();
    out.U16(0); // wLength, patched below
    switch (node.kind) {
    case VersionNode::Kind::Block:
        out.U16(0);
        out.U16(1);
        break;
    case VersionNode::Kind::Text:
        out.U16(static_cast<uint32_t>(node.text.size() + 1)); // characters with the terminator
        out.U16(1);
        break;
    case VersionNode::Kind::Binary:
        // Counted in bytes, whereas Text counts UTF-16 units: u"1.0" gives 4 there although it
        // fills 8 bytes.
        out.U16(static_cast<uint32_t>(node.binary.size()));
        out.U16(0);
        break;
    }
    out.Utf16(node.key, true);
    out.AlignTo(4);
    if (node.kind == VersionNode::Kind::Text)
        out.Utf16(node.text, true);
    else if (node.kind == VersionNode::Kind::Binary)
        out.Bytes(node.binary);
    for (const VersionNode& child : node.children)
        WriteNode(out, child);
    FinishNode(out, start);
}

} // namespace

std::vector<uint8_t> EncodeVersionInfo(const FixedFileInfo& fixed,
                                       const std::vector<VersionNode>& children)
{
    ByteWriter out;
    out.U16(0);  // wLength, patched below
    // Thirteen 32-bit fields follow the key, so adding or removing one must change this number.
    out.U16(52); // the fixed file information
    out.U16(0);  // binary
    out.Utf16(u"VS_VERSION_INFO", true);
    // The header and key take 6 + 32 = 38 bytes, so the value starts at 40.
    out.AlignTo(4);
    out.U32(kFixedFileInfoSignature);
    out.U32(kFixedFileInfoVersion);
    out.U32(fixed.fileVersionMS);
    out.U32(fixed.fileVersionLS);
    out.U32(fixed.productVersionMS);
    out.U32(fixed.productVersionLS);
    out.U32(fixed.fileFlagsMask);
    out.U32(fixed.fileFlags);
    out.U32(fixed.fileOS);
    out.U32(fixed.fileType);
    out.U32(fixed.fileSubtype);
    out.U32(0); // file date, not kept
    out.U32(0);
    for (const VersionNode& child : children)
        WriteNode(out, child);
    FinishNode(out, 0);
    return out.Take();
}

} // namespace rc
