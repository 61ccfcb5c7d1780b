#pragma once
// Menus in the classic binary layouts: MENU (a 4-byte header, then items with 16-bit flags, the
// last item of each level marked with MF_END) and MENUEX (an 8-byte header, then 4-byte aligned
// items with type, state, 32-bit id and a help id for each popup).

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

constexpr uint32_t kMenuPopup = 0x0010;     // MF_POPUP
constexpr uint32_t kMenuEnd = 0x0080;       // MF_END
constexpr uint32_t kMenuSeparator = 0x0800; // MF_SEPARATOR, MFT_SEPARATOR

struct MenuItem
{
    std::u16string text;
    uint32_t id = 0;
    uint32_t flags = 0;  // MENU: MF_* option bits
    uint32_t type = 0;   // MENUEX: MFT_* bits
    uint32_t state = 0;  // MENUEX: MFS_* bits
    uint32_t helpId = 0; // MENUEX popups
    bool popup = false;
    std::vector<MenuItem> children;
};

std::vector<uint8_t> EncodeMenu(const std::vector<MenuItem>& items);
std::vector<uint8_t> EncodeMenuEx(const std::vector<MenuItem>& items);

} // namespace rc
