#pragma once
// One hive in memory, and its text form on disk.

#include <windef.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kinemo::registry {

struct Value
{
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key
{
    std::string name;                                     // as first spelt
    Key* parent = nullptr;                                // null for the root and deleted keys
    std::map<std::string, std::shared_ptr<Key>> children; // by folded name, so sorted
    std::vector<Value> values;                            // in the order they were made
    bool deleted = false;
    bool isVolatile = false;

    Key* find_child(std::string_view childName) const;
    Value* find_value(std::string_view valueName);
};

// Longest key name the platform allows.
constexpr size_t kMaximumKeyNameLength = 255;
// Deepest nesting of keys below a hive's root, as the platform limits it.
constexpr size_t kMaximumKeyDepth = 512;

std::string fold_case(std::string_view text);

// Whether a name can be a key name: not empty, no '\', no control characters, not too long.
bool is_valid_key_name(std::string_view name);

std::string serialize_hive(const Key& root, std::string_view hiveName);

struct ParseOutcome
{
    bool ok = false;
    size_t line = 0;     // 1-based line of the fault
    std::string problem; // what was wrong there
};

// Fills an empty root from the text form; any fault rejects the whole file.
ParseOutcome parse_hive(std::string_view text, Key& root);

} // namespace kinemo::registry
