/*
 * Turns a tree of menu items into the MENU or MENUEX byte layout. Each encoder writes a fixed
 * header and hands the top level to a recursive writer, which puts a popup's children straight
 * after the popup. No item count is written, so the end bit on the last item is what closes a
 * level.
 */
#include "menu.h"

#include "byte_writer.h"

namespace rc {

namespace {

void WriteItems(ByteWriter& out, const std::vector<MenuItem>& items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        uint32_t flags = item.flags;
        if (i + 1 == items.size())
            flags |= kMenuEnd;
        if (item.popup) {
            out.U16(flags | kMenuPopup);
            out.Utf16(item.text, true);
            WriteItems(out, item.children);
        } else {
            // The id field is one word, so a larger id is refused, not cut.
            if (item.id > 0xFFFF)
                throw std::out_of_range("a MENU item id is 16 bits; use MENUEX");
            out.U16(flags);
            out.U16(item.id);
            out.Utf16(item.text, true);
        }
    }
}

void WriteItemsEx(ByteWriter& out, const std::vector<MenuItem>& items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        out.AlignTo(4);
        out.U32(item.type);
        out.U32(item.state);
        out.U32(item.id);
        // Both bits can be set at once: a popup that closes its level gets 0x81.
        uint32_t resourceInfo = (item.popup ? 0x01 : 0) | (i + 1 == items.size() ? 0x80 : 0);
        out.U16(resourceInfo);
        out.Utf16(item.text, true);
        // Text has any length, so padding puts the help id back on a 4-byte boundary.
        out.AlignTo(4);
        if (item.popup) {
            out.U32(item.helpId);
            WriteItemsEx(out, item.children);
        }
    }
}

} // namespace

std::vector<uint8_t> EncodeMenu(const std::vector<MenuItem>& items)
{
    ByteWriter out;
    out.U16(0); // version
    out.U16(0); // header size
    WriteItems(out, items);
    return out.Take();
}

std::vector<uint8_t> EncodeMenuEx(const std::vector<MenuItem>& items)
{
    ByteWriter out;
    out.U16(1); // version
    out.U16(4); // offset from here past the help id to the first item
    out.U32(0); // help id of the menu bar
    WriteItemsEx(out, items);
    return out.Take();
}

} // namespace rc
