// MENU and MENUEX resources, every field checked against the bytes there.

#include "user/menu_private.h"
#include "user/word_reader.h"
#include "winbase.h"
#include "winmodule.h"

namespace kinemo::user::menus {

namespace {

// Builds a menu from the bytes of a binary template. LoadMenuA passes the resource's bytes with
// their real size, LoadMenuIndirectA an address with a fixed limit, and both end in
// parse_template. That reads the header, picks read_items or read_items_ex by version, and answers
// either a complete menu or null after destroying what was built. Both readers call themselves for
// submenus and share one running item count, so the item limit holds for the whole tree and not
// per menu.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxItems = 4096;

// Appends items until one carries MF_END. On false the menu is left partly filled, and the caller
// must destroy it.
bool read_items(WordReader& r, HMENU menu, int depth, size_t* total)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        // Counted before the item is read: number 4096 is still accepted, number 4097 fails the
        // whole template.
        if (++*total > kMaxItems)
            return false;
        uint16_t flags = r.word();
        if (!r.ok())
            return false;
        // A popup entry has no id word; its text follows the flags directly.
        if (flags & MF_POPUP) {
            std::string text = r.text();
            if (!r.ok())
                return false;
            HMENU sub = create(true);
            if (!read_items(r, sub, depth + 1, total)) {
                // The submenu is not attached to its parent yet, so destroying the parent would
                // not reach it.
                destroy_tree(sub, 0);
                return false;
            }
            AppendMenuA(menu, (flags & ~(MF_END | MF_POPUP)) | MF_POPUP,
                        reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else {
            uint16_t id = r.word();
            std::string text = r.text();
            if (!r.ok())
                return false;
            // MF_END shares its bit with MF_HILITE, so left in place it would show the last item
            // as highlighted.
            UINT f = flags & ~MF_END;
            // A separator is stored as an item with no id and no text.
            if (id == 0 && text.empty() && !(f & (MF_BITMAP | MF_OWNERDRAW)))
                f |= MF_SEPARATOR;
            AppendMenuA(menu, f, id, text.c_str());
        }
        if (flags & MF_END)
            return true;
    }
}

bool read_items_ex(WordReader& r, HMENU menu, int depth, size_t* total)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        if (++*total > kMaxItems)
            return false;
        // The fixed fields start on a four-byte boundary, as does whatever follows the text, hence
        // the second alignment below.
        r.align4();
        uint32_t type = r.dword();
        uint32_t itemState = r.dword();
        uint32_t id = r.dword();
        uint16_t info = r.word();
        std::string text = r.text();
        r.align4();
        if (!r.ok())
            return false;
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mii.fType = type;
        mii.fState = itemState;
        mii.wID = id;
        mii.dwTypeData = text.data();
        // Bit 0x01 marks an item with a submenu, whose items follow the help id; bit 0x80 marks
        // the last item of this menu.
        if (info & 0x01) {
            r.dword(); // help id
            if (!r.ok())
                return false;
            HMENU sub = create(true);
            if (!read_items_ex(r, sub, depth + 1, total)) {
                destroy_tree(sub, 0);
                return false;
            }
            mii.fMask |= MIIM_SUBMENU;
            mii.hSubMenu = sub;
        }
        InsertMenuItemA(menu, static_cast<UINT>(-1), TRUE, &mii);
        if (info & 0x80)
            return true;
    }
}

HMENU parse_template(const uint8_t* data, size_t size)
{
    WordReader r(data, size);
    uint16_t version = r.word();
    uint16_t offset = r.word();
    if (!r.ok() || version > 1)
        return nullptr;
    HMENU menu = create(false);
    size_t total = 0;
    // The offset counts from the end of the two header words: 4 skips one dword before the first
    // item.
    r.skip(offset);
    bool ok = r.ok() &&
              (version == 0 ? read_items(r, menu, 0, &total) : read_items_ex(r, menu, 0, &total));
    if (!ok) {
        destroy_tree(menu, 0);
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return menu;
}

} // namespace

} // namespace kinemo::user::menus

using namespace kinemo::user;
using namespace kinemo::user::menus;

extern "C" {

HMENU WINAPI LoadMenuIndirectA(const void* menuTemplate)
{
    if (!menuTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A template given by address carries no size; it is read up to this limit.
    return parse_template(static_cast<const uint8_t*>(menuTemplate), 0x10000);
}

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    HRSRC found = FindResourceA(instance, name, RT_MENU);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = LockResource(loaded);
    DWORD size = SizeofResource(instance, found);
    if (!data) {
        SetLastError(1812); // ERROR_RESOURCE_DATA_NOT_FOUND
        return nullptr;
    }
    return parse_template(static_cast<const uint8_t*>(data), size);
}

} // extern "C"
