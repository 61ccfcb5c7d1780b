#pragma once
// Dialog templates in the extended binary layout (DLGTEMPLATEEX followed by DLGITEMTEMPLATEEX
// records, each item on a 4-byte boundary), as the platform's documentation describes it.

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

// A name-or-ordinal field: 0x0000 for none, 0xFFFF and a number, or a zero-terminated string.
struct NameOrOrdinal
{
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;

    static NameOrOrdinal Ordinal(uint16_t value) { return NameOrOrdinal{true, value, {}}; }
    static NameOrOrdinal Text(std::u16string value)
    {
        return NameOrOrdinal{false, 0, std::move(value)};
    }
};

struct DialogItem
{
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
    std::vector<uint8_t> creationData;
};

struct DialogTemplate
{
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::u16string title;
    // Written when style has DS_SETFONT.
    uint16_t pointSize = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 1;
    std::u16string typeface;
    std::vector<DialogItem> items;
};

constexpr uint32_t kDialogSetFont = 0x0040;

std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog);

} // namespace rc
