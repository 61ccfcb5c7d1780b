#pragma once
// The project's resource container, as the resource compiler (tools/rc) writes it: linked into a
// code module or loaded from a resource-only file. Every count, offset and length is checked
// against the bytes there before the directory is built, so a malformed container is refused
// as a whole and a parsed one can be read without further checks.
//
//   header, 32 bytes: magic "KRES\r\n\x1a\n", u16 version 1, u16 header size 32, u32 entry
//     count, u32 name pool offset, u32 name pool size, u32 container size, u32 reserved
//   entries, 20 bytes: u32 type, u32 name (a number up to 0xFFFF, or 0x80000000 | offset of a
//     name in the pool), u16 language, u16 reserved, u32 data offset (a multiple of 4), u32 size
//   name pool: per name a u16 byte count and the upper-case bytes

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kinemo::kernel {

constexpr size_t kContainerHeaderSize = 32;
constexpr size_t kContainerEntrySize = 20;
constexpr char kContainerMagic[8] = {'K', 'R', 'E', 'S', '\r', '\n', '\x1a', '\n'};

struct ContainerHeader
{
    char magic[8];
    uint16_t version;
    uint16_t headerSize;
    uint32_t entryCount;
    uint32_t namePoolOffset;
    uint32_t namePoolSize;
    uint32_t containerSize;
    uint32_t reserved;
};
static_assert(sizeof(ContainerHeader) == kContainerHeaderSize);

struct ContainerEntry
{
    uint32_t type;
    uint32_t name;
    uint16_t language;
    uint16_t reserved;
    uint32_t dataOffset;
    uint32_t dataSize;
};
static_assert(sizeof(ContainerEntry) == kContainerEntrySize);

// A resource type or name: a number, or an upper-case name.
struct ResourceKey
{
    bool isName = false;
    uint16_t number = 0;
    std::string name;

    // From a type or name argument: MAKEINTRESOURCE values, "#123" or a name of any case. Empty
    // for null or an empty string.
    static std::optional<ResourceKey> from_argument(const char* argument);

    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
    friend auto operator<=>(const ResourceKey& a, const ResourceKey& b)
    {
        if (a.isName != b.isName)
            return a.isName <=> b.isName;
        if (a.number != b.number)
            return a.number <=> b.number;
        return a.name.compare(b.name) <=> 0;
    }
};

struct ResourceInfo
{
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

enum class ResourceMiss
{
    None,
    Type,
    Name
};

class ResourceDirectory
{
  public:
    // Checks the whole container; empty, with the reason in why, when anything is out of place.
    static std::optional<ResourceDirectory> parse(const uint8_t* bytes, size_t size,
                                                  std::string* why);

    // The entry of type and name in language, else the closest language: the language's
    // primary language with SUBLANG_NEUTRAL, LANG_NEUTRAL, US English, then the lowest one
    // there is. -1 when type or name is missing, with miss saying which.
    int find(const ResourceKey& type, const ResourceKey& name, uint16_t language,
             ResourceMiss* miss) const;

    const ResourceInfo& entry(size_t index) const { return m_entries[index]; }
    size_t count() const { return m_entries.size(); }

  private:
    std::vector<ResourceInfo> m_entries; // sorted by type, name, language
};

} // namespace kinemo::kernel
