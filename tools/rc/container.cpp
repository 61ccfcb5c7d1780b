/*
 * Packs a set of resources into one binary container and can render that container as C++ source.
 * BuildContainer sorts first, then encodes all names, then fixes every offset, and only then
 * writes, because the header and entries hold positions of data that follows them. The layout
 * arithmetic and the writing pass must therefore pad in exactly the same way.
 */
#include "container.h"

#include "byte_writer.h"

#include <algorithm>
#include <map>

namespace rc {

namespace {

constexpr char kMagic[8] = {'K', 'R', 'E', 'S', '\r', '\n', '\x1a', '\n'};
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kEntrySize = 20;
// Plain numbers stay at or below 0xFFFF, so the top bit is free to mark a pool offset.
constexpr uint32_t kNameFlag = 0x80000000u;

} // namespace

std::vector<uint8_t> BuildContainer(std::vector<Resource> resources)
{
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
    });
    // Sorting has put equal keys side by side, so comparing neighbours finds every duplicate. The
    // sort is stable, so b is the one that came later in the input, and the error points there.
    for (size_t i = 1; i < resources.size(); ++i) {
        const Resource& a = resources[i - 1];
        const Resource& b = resources[i];
        if (a.type == b.type && a.name == b.name && a.language == b.language)
            throw Error(b.where, "resource " + b.name.Describe() + " of type " + b.type.Describe() +
                                     " defined twice for one language");
    }

    std::map<std::string, uint32_t> nameOffsets;
    ByteWriter pool;
    // Returns the 32-bit field for an id. A name is stored once and shared by all types and names
    // that use it; its offset counts from the start of the pool, not of the container.
    auto encode = [&](const ResourceId& id) -> uint32_t {
        if (!id.IsName())
            return id.number;
        auto found = nameOffsets.find(id.name);
        if (found != nameOffsets.end())
            return kNameFlag | found->second;
        // The length prefix in the pool is only 16 bits wide.
        if (id.name.size() > 0xFFFF)
            throw Error(Location{}, "resource name too long");
        uint32_t offset = static_cast<uint32_t>(pool.Size());
        pool.U16(static_cast<uint32_t>(id.name.size()));
        pool.Bytes(id.name);
        nameOffsets.emplace(id.name, offset);
        return kNameFlag | offset;
    };
    std::vector<std::pair<uint32_t, uint32_t>> encoded;
    for (const Resource& resource : resources)
        encoded.emplace_back(encode(resource.type), encode(resource.name));

    uint64_t poolOffset = kHeaderSize + static_cast<uint64_t>(kEntrySize) * resources.size();
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4. With two resources and
    // a 7-byte pool, the pool starts at 32 + 40 = 72 and ends at 79, so data starts at 80; a
    // 5-byte resource then moves the cursor to 88.
    uint64_t cursor = (poolOffset + pool.Size() + 3) & ~uint64_t{3};
    std::vector<uint64_t> dataOffsets;
    for (const Resource& resource : resources) {
        dataOffsets.push_back(cursor);
        cursor = (cursor + resource.data.size() + 3) & ~uint64_t{3};
    }
    // The cursor is the largest position in the layout, so this one test covers the narrowing
    // casts below.
    if (cursor > 0xFFFFFFF0u)
        throw Error(Location{}, "resources exceed the container's 4 GiB limit");

    ByteWriter out;
    out.Bytes(std::string_view(kMagic, sizeof kMagic));
    out.U16(1);
    out.U16(kHeaderSize);
    out.U32(static_cast<uint32_t>(resources.size()));
    out.U32(static_cast<uint32_t>(poolOffset));
    out.U32(static_cast<uint32_t>(pool.Size()));
    out.U32(static_cast<uint32_t>(cursor));
    out.U32(0);
    for (size_t i = 0; i < resources.size(); ++i) {
        out.U32(encoded[i].first);
        out.U32(encoded[i].second);
        out.U16(resources[i].language);
        out.U16(0);
        out.U32(static_cast<uint32_t>(dataOffsets[i]));
        out.U32(static_cast<uint32_t>(resources[i].data.size()));
    }
    out.Bytes(pool.Data());
    for (const Resource& resource : resources) {
        // Padding before each resource reproduces the offsets computed above; the final one after
        // the loop makes the length equal the total in the header.
        out.AlignTo(4);
        out.Bytes(resource.data);
    }
    out.AlignTo(4);
    return out.Take();
}

std::string BuildCppSource(const std::vector<uint8_t>& container, const std::string& scriptName)
{
    static const char kHex[] = "0123456789abcdef";
    std::string source;
    source +=
        "// Compiled from " + scriptName + " by kinemo_rc; edits are lost on the next build.\n";
    source += "// The container is registered with the module that links this file, before the\n";
    source += "// module's other initialisers run, and stays registered until it unloads.\n";
    source += "#include <winmodule.h>\n\nnamespace {\n\n";
    source += "alignas(16) const unsigned char kResourceContainer[" +
              std::to_string(container.size()) + "] = {\n";
    for (size_t i = 0; i < container.size(); i += 16) {
        source += "   ";
        for (size_t k = i; k < std::min(container.size(), i + 16); ++k) {
            source += " 0x";
            source += kHex[container[k] >> 4];
            source += kHex[container[k] & 0xF];
            source += ',';
        }
        source += '\n';
    }
    source += "};\n\n";
    // Lower constructor priorities run earlier and those up to 100 are reserved for the
    // implementation, so 101 is the earliest usable one. Destructors run in the reverse order,
    // which makes the removal correspondingly late.
    source += "__attribute__((constructor(101))) void RegisterResources()\n{\n";
    source += "    KinemoRegisterResources(kResourceContainer, sizeof kResourceContainer);\n}\n\n";
    source += "__attribute__((destructor(101))) void UnregisterResources()\n{\n";
    source += "    KinemoUnregisterResources(kResourceContainer);\n}\n\n";
    source += "}  // namespace\n";
    return source;
}

} // namespace rc
