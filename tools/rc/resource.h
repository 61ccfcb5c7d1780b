#pragma once
// One compiled resource: its type, its name, its language and its bytes in the binary layout
// that the runtime reads.

#include "diagnostics.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace rc {

// A resource type or name: a 16-bit number, or a name (kept in upper case, as lookups are
// case-insensitive).
struct ResourceId
{
    uint16_t number = 0;
    std::string name;

    static ResourceId Number(uint16_t value) { return ResourceId{value, {}}; }
    static ResourceId Name(std::string text) { return ResourceId{0, std::move(text)}; }
    bool IsName() const { return !name.empty(); }
    std::string Describe() const { return IsName() ? "\"" + name + "\"" : std::to_string(number); }

    // Numbers sort before names.
    friend bool operator<(const ResourceId& a, const ResourceId& b)
    {
        return std::make_tuple(a.IsName(), a.number, a.name) <
               std::make_tuple(b.IsName(), b.number, b.name);
    }
    friend bool operator==(const ResourceId& a, const ResourceId& b)
    {
        return a.number == b.number && a.name == b.name;
    }
};

namespace type {
constexpr uint16_t kCursor = 1;
constexpr uint16_t kBitmap = 2;
constexpr uint16_t kIcon = 3;
constexpr uint16_t kMenu = 4;
constexpr uint16_t kDialog = 5;
constexpr uint16_t kString = 6;
constexpr uint16_t kAccelerator = 9;
constexpr uint16_t kRcData = 10;
constexpr uint16_t kGroupCursor = 12;
constexpr uint16_t kGroupIcon = 14;
constexpr uint16_t kVersion = 16;
constexpr uint16_t kDlgInit = 240;
constexpr uint16_t kToolBar = 241;
} // namespace type

struct Resource
{
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    Location where;
};

} // namespace rc
