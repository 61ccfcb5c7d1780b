#pragma once
// Dialog templates in their binary forms (DLGTEMPLATE and DLGTEMPLATEEX with their items),
// read field by field, every length checked against the bytes there are.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "windef.h"

namespace kinemo::user {

struct DialogItemTemplate
{
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::string className; // predefined classes by their names
    std::string title;
    int titleOrdinal = -1; // a resource id instead of a title (icons, bitmaps)
    std::vector<uint8_t> creationData;
};

struct DialogTemplate
{
    bool extended = false;
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu;
    int menuOrdinal = -1;
    std::string className;
    std::string title;
    bool hasFont = false;
    int pointSize = 0;
    int weight = 0;
    bool italic = false;
    int charset = 0;
    std::string face;
    std::vector<DialogItemTemplate> items;
};

// Reads a template of at most size bytes; nothing when it is malformed or truncated.
std::optional<DialogTemplate> parse_dialog_template(const uint8_t* data, size_t size);

} // namespace kinemo::user
