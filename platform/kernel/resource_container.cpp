/*
 * Turns the bytes of a resource container into a sorted directory and looks resources up in it.
 * Parsing checks the header, then the bounds of the entry table and name pool, then each entry,
 * and gives up at the first thing out of place. The entries are then sorted by type, name and
 * language, an order that the binary searches of the look-up depend on. Names are upper-case on
 * both sides: parsing refuses others, and names from callers are converted, so plain comparison is
 * enough. The directory holds offsets and sizes, not the data, so callers keep the container
 * itself.
 */
#include "kernel/resource_container.h"

#include <algorithm>
#include <cstring>

namespace kinemo::kernel {

namespace {

// Marks a type or name field as an offset into the name pool; the other 31 bits are the offset.
constexpr uint32_t kNameFlag = 0x80000000u;
constexpr size_t kMaxEntries = 1u << 20;
constexpr size_t kMaxNameLength = 256;

uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Changes ASCII letters only, whatever the locale, so bytes above 0x7F pass unchanged.
std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool fail(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

std::optional<ResourceKey> ResourceKey::from_argument(const char* argument)
{
    ResourceKey key;
    if (argument == nullptr)
        return std::nullopt;
    uintptr_t value = reinterpret_cast<uintptr_t>(argument);
    // A value below 0x10000 is a number in pointer form and must not be dereferenced, so this test
    // comes before the first read of the text.
    if ((value >> 16) == 0) {
        key.number = static_cast<uint16_t>(value);
        return key;
    }
    if (argument[0] == '\0')
        return std::nullopt;
    if (argument[0] == '#') {
        // "#123" is the number 123, as the platform reads it.
        uint32_t number = 0;
        size_t length = std::strlen(argument);
        // Allows one to five digits, which cannot overflow the 32-bit sum; the range check
        // afterwards refuses numbers such as "#70000".
        if (length < 2 || length > 6)
            return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            if (argument[k] < '0' || argument[k] > '9')
                return std::nullopt;
            number = number * 10 + static_cast<uint32_t>(argument[k] - '0');
        }
        if (number > 0xFFFF)
            return std::nullopt;
        key.number = static_cast<uint16_t>(number);
        return key;
    }
    key.isName = true;
    key.name = upper(argument);
    return key;
}

std::optional<ResourceDirectory> ResourceDirectory::parse(const uint8_t* bytes, size_t size,
                                                          std::string* why)
{
    if (bytes == nullptr || size < kContainerHeaderSize) {
        fail(why, "shorter than its header");
        return std::nullopt;
    }
    if (std::memcmp(bytes, kContainerMagic, sizeof kContainerMagic) != 0) {
        fail(why, "not a resource container");
        return std::nullopt;
    }
    ContainerHeader header{};
    // Fields are read byte by byte from fixed offsets, so neither the alignment of the container
    // nor the byte order of the machine matters.
    header.version = u16(bytes + 8);
    header.headerSize = u16(bytes + 10);
    header.entryCount = u32(bytes + 12);
    header.namePoolOffset = u32(bytes + 16);
    header.namePoolSize = u32(bytes + 20);
    header.containerSize = u32(bytes + 24);
    if (header.version != 1 || header.headerSize != kContainerHeaderSize) {
        fail(why, "unknown container version");
        return std::nullopt;
    }
    if (header.containerSize != size) {
        fail(why, "size field does not match the bytes there");
        return std::nullopt;
    }
    // Computed in 64 bits, since 0x10000000 entries of 20 bytes would wrap to a small number in 32
    // bits and pass the check. Three entries end at 32 + 60 = 92.
    uint64_t directoryEnd =
        kContainerHeaderSize + static_cast<uint64_t>(header.entryCount) * kContainerEntrySize;
    if (header.entryCount > kMaxEntries || directoryEnd > size) {
        fail(why, "entry count past the end");
        return std::nullopt;
    }
    uint64_t poolEnd = static_cast<uint64_t>(header.namePoolOffset) + header.namePoolSize;
    if (header.namePoolOffset < directoryEnd || poolEnd > size) {
        fail(why, "name pool out of place");
        return std::nullopt;
    }
    const uint8_t* pool = bytes + header.namePoolOffset;

    // Reads one type or name field into key. A plain number must fit 16 bits. For a name, the two
    // length bytes are checked against the pool before they are read, and the text after them
    // before it is copied.
    auto decode = [&](uint32_t field, ResourceKey& key) {
        if ((field & kNameFlag) == 0) {
            if (field > 0xFFFF)
                return false;
            key.number = static_cast<uint16_t>(field);
            return true;
        }
        uint64_t offset = field & ~kNameFlag;
        if (offset + 2 > header.namePoolSize)
            return false;
        uint16_t length = u16(pool + offset);
        if (length == 0 || length > kMaxNameLength || offset + 2 + length > header.namePoolSize)
            return false;
        key.isName = true;
        key.name.assign(reinterpret_cast<const char*>(pool + offset + 2), length);
        // A name with a zero byte or a lower-case letter could not equal a key made from a
        // caller's argument, so the resource would be unreachable by name.
        if (key.name.find('\0') != std::string::npos || upper(key.name) != key.name)
            return false;
        return true;
    };

    ResourceDirectory directory;
    directory.m_entries.reserve(header.entryCount);
    for (uint32_t k = 0; k < header.entryCount; ++k) {
        const uint8_t* entry = bytes + kContainerHeaderSize + size_t{k} * kContainerEntrySize;
        ResourceInfo info;
        if (!decode(u32(entry), info.type) || !decode(u32(entry + 4), info.name)) {
            fail(why, "bad resource type or name");
            return std::nullopt;
        }
        info.language = u16(entry + 8);
        info.offset = u32(entry + 12);
        info.size = u32(entry + 16);
        // Data may not overlap the header or the entries. The sum is taken in 64 bits so that a
        // large offset and size cannot wrap; a size of 0 is accepted, even at the very end.
        if (info.offset % 4 != 0 || info.offset < directoryEnd ||
            static_cast<uint64_t>(info.offset) + info.size > size) {
            fail(why, "resource data out of place");
            return std::nullopt;
        }
        directory.m_entries.push_back(std::move(info));
    }
    auto order = [](const ResourceInfo& a, const ResourceInfo& b) {
        if (a.type != b.type)
            return a.type < b.type;
        if (a.name != b.name)
            return a.name < b.name;
        return a.language < b.language;
    };
    std::sort(directory.m_entries.begin(), directory.m_entries.end(), order);
    // Sorting has put equal keys side by side, so comparing neighbours finds any duplicate.
    for (size_t k = 1; k < directory.m_entries.size(); ++k) {
        const ResourceInfo& a = directory.m_entries[k - 1];
        const ResourceInfo& b = directory.m_entries[k];
        if (a.type == b.type && a.name == b.name && a.language == b.language) {
            fail(why, "a resource appears twice");
            return std::nullopt;
        }
    }
    return directory;
}

int ResourceDirectory::find(const ResourceKey& type, const ResourceKey& name, uint16_t language,
                            ResourceMiss* miss) const
{
    auto typeBegin =
        std::lower_bound(m_entries.begin(), m_entries.end(), type,
                         [](const ResourceInfo& e, const ResourceKey& t) { return e.type < t; });
    if (typeBegin == m_entries.end() || typeBegin->type != type) {
        if (miss)
            *miss = ResourceMiss::Type;
        return -1;
    }
    // Starts at the first entry of the type. The predicate is false for entries of later types, so
    // the search can run to the end of the list without first finding where the type stops.
    auto first = std::lower_bound(
        typeBegin, m_entries.end(), name,
        [&](const ResourceInfo& e, const ResourceKey& n) { return e.type == type && e.name < n; });
    if (first == m_entries.end() || first->type != type || first->name != name) {
        if (miss)
            *miss = ResourceMiss::Name;
        return -1;
    }
    auto last = first;
    while (last != m_entries.end() && last->type == type && last->name == name)
        ++last;
    // For 0x0807 this tries 0x0807, 0x0007, 0 and 0x0409. If only 0x0407 and 0x0409 are there,
    // 0x0409 is chosen: another variant of the same primary language is not looked for.
    const uint16_t preferences[] = {language, static_cast<uint16_t>(language & 0x3FF), 0x0000,
                                    0x0409};
    for (uint16_t wanted : preferences) {
        for (auto it = first; it != last; ++it) {
            if (it->language == wanted)
                return static_cast<int>(it - m_entries.begin());
        }
    }
    if (miss)
        *miss = ResourceMiss::None;
    // Entries are sorted by language within a name, so the first is the lowest. The index is a
    // place in the sorted list, not in the container.
    return static_cast<int>(first - m_entries.begin());
}

} // namespace kinemo::kernel
