// Menu handles and their items: the table of menus, the item API and the system menu.

#include <algorithm>
#include <cstring>

#include "user/menu_private.h"
#include "winbase.h"

namespace kinemo::user::menus {

// Guards the two maps, the handle counter and the item lists. It is recursive because functions
// that hold it call locate and get, and get locks it again.
std::recursive_mutex g_mutex;
// The shared pointer lets a caller finish with a Menu after destroy_tree has taken its handle out
// of the table.
std::map<uintptr_t, std::shared_ptr<Menu>> g_menus;
// Filled on demand by GetSystemMenu. Entries go away when the menu is reverted or the window is
// destroyed.
std::map<HWND, HMENU> g_systemMenus;
namespace {
// Goes up by 4 for each menu, so the value of a destroyed menu is not handed out again until the
// counter wraps, and a stale handle finds nothing.
uintptr_t g_next = 0x51000010;
}

// Returns null for an unknown handle, the null handle included, and leaves the last error alone.
// API functions that must report the failure use get_checked.
std::shared_ptr<Menu> get(HMENU menu)
{
    std::lock_guard lock(g_mutex);
    auto it = g_menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == g_menus.end() ? nullptr : it->second;
}

std::shared_ptr<Menu> get_checked(HMENU menu)
{
    auto m = get(menu);
    if (!m)
        SetLastError(1401); // ERROR_INVALID_MENU_HANDLE
    return m;
}

HMENU create(bool popup)
{
    auto m = std::make_shared<Menu>();
    m->popup = popup;
    std::lock_guard lock(g_mutex);
    m->handle = reinterpret_cast<HMENU>(g_next);
    g_next += 4;
    g_menus[reinterpret_cast<uintptr_t>(m->handle)] = m;
    return m->handle;
}

// Finds an item by position in this menu alone, or by command id through its submenus too. holder
// receives the menu that really contains the item, which may be a submenu, and is written only on
// success, as is index. Callers hold g_mutex, since the item lists are read here without a lock.
bool locate(HMENU menu, UINT item, UINT flags, std::shared_ptr<Menu>* holder, size_t* index,
            int depth)
{
    auto m = get(menu);
    // The depth limit ends the search when a menu contains itself through its submenus.
    if (!m || depth > 32)
        return false;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return false;
        *holder = m;
        *index = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // The submenu is searched before the item that opens it, so a command inside wins over the
        // popup item's own id. Separators are skipped in a search by id, because their id is
        // usually 0 and would match a search for command 0.
        if (it.sub) {
            if (locate(it.sub, item, flags, holder, index, depth + 1))
                return true;
            if (it.id == item) {
                *holder = m;
                *index = i;
                return true;
            }
        } else if (it.id == item && !(it.type & MF_SEPARATOR)) {
            *holder = m;
            *index = i;
            return true;
        }
    }
    return false;
}

// The last argument means different things by type: a bitmap handle, the owner's data or the text.
// Null text leaves the item's text empty.
Item item_from_flags(UINT flags, UINT_PTR idNew, LPCSTR newItem)
{
    Item it;
    it.type = flags & kTypeBits;
    it.state = flags & kStateBits;
    if (flags & MF_POPUP) {
        // With MF_POPUP the id argument is the submenu handle. Its low 32 bits also become the
        // item's id, by which locate can find it.
        it.sub = reinterpret_cast<HMENU>(idNew);
        it.id = static_cast<UINT>(idNew);
        if (auto sub = get(it.sub))
            sub->popup = true;
    } else {
        it.id = static_cast<UINT>(idNew);
    }
    if (it.type & MF_BITMAP)
        it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(newItem));
    else if (it.type & MF_OWNERDRAW)
        it.data = reinterpret_cast<ULONG_PTR>(newItem);
    else if (!(it.type & MF_SEPARATOR) && newItem)
        it.text = newItem;
    return it;
}

// Takes a menu and the submenus below it out of the table. An unknown handle is ignored, so a
// submenu that is already gone does no harm.
void destroy_tree(HMENU menu, int depth)
{
    std::shared_ptr<Menu> m;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_menus.find(reinterpret_cast<uintptr_t>(menu));
        if (it == g_menus.end())
            return;
        // The menu is kept in m before its entry is erased, because its items are still walked
        // below. Erasing first also ends the recursion for a menu that contains itself: the second
        // visit finds no entry.
        m = it->second;
        g_menus.erase(it);
    }
    if (depth > 32)
        return;
    for (const Item& it : m->items)
        if (it.sub)
            destroy_tree(it.sub, depth + 1);
}

// Redraws the frame when the changed menu is the bar of its window. Call it after g_mutex has been
// let go, as the item functions do, since it calls into window code.
void menu_changed(const std::shared_ptr<Menu>& m)
{
    HWND window = m ? m->window : nullptr;
    // m->window still names the old window after SetMenu has given that window another menu, hence
    // the comparison with GetMenu.
    if (window && IsWindow(window) && GetMenu(window) == m->handle)
        invalidate_frame(window);
}

// Returns a copy made under the lock, so callers can measure, draw or send messages without
// holding it. A null menu gives an empty list.
std::vector<Item> items_of(const std::shared_ptr<Menu>& m)
{
    std::lock_guard lock(g_mutex);
    return m ? m->items : std::vector<Item>{};
}

std::vector<Item> items_of(HMENU menu)
{
    return items_of(get(menu));
}

} // namespace kinemo::user::menus

namespace kinemo::user {

using namespace menus;

// Destroys the window's menu and its system menu along with the window. The handle is looked up
// first, because it may be null or already destroyed, and DestroyMenu would then set the last
// error.
void window_destroyed_menu(HWND window, HMENU menu)
{
    if (menu && get(menu))
        DestroyMenu(menu);
    HMENU system = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_systemMenus.find(window);
        if (it != g_systemMenus.end()) {
            system = it->second;
            // The entry is taken out of the map before the menu is destroyed, so that
            // GetSystemMenu cannot find a dead handle there.
            g_systemMenus.erase(it);
        }
    }
    if (system)
        DestroyMenu(system);
}

} // namespace kinemo::user

using namespace kinemo::user;
using namespace kinemo::user::menus;

extern "C" {

HMENU WINAPI CreateMenu(void)
{
    return create(false);
}

HMENU WINAPI CreatePopupMenu(void)
{
    return create(true);
}

BOOL WINAPI DestroyMenu(HMENU menu)
{
    if (!get_checked(menu))
        return FALSE;
    // Submenus go too. An item of another menu that opened this one keeps its handle, which get no
    // longer finds.
    destroy_tree(menu, 0);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu)
{
    return get(menu) != nullptr;
}

// Inserts before the item that position names, or at the end for -1. A search by command may find
// that item in a submenu, and the new item then goes into that submenu.
BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    auto m = get_checked(menu);
    if (!m)
        return FALSE;
    // The submenu must be a live menu. This is checked before anything is changed.
    if ((flags & MF_POPUP) && !get(reinterpret_cast<HMENU>(idNewItem))) {
        SetLastError(1401);
        return FALSE;
    }
    Item item = item_from_flags(flags, idNewItem, newItem);
    {
        std::lock_guard lock(g_mutex);
        if ((flags & MF_BYPOSITION) || position == static_cast<UINT>(-1)) {
            // Positions past the end are cut to the item count: with 3 items, 5 and -1 both insert
            // at 3, which appends.
            size_t at = std::min<size_t>(position, m->items.size());
            m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
        } else {
            std::shared_ptr<Menu> holder;
            size_t index = 0;
            if (!locate(menu, position, MF_BYCOMMAND, &holder, &index)) {
                SetLastError(1456); // ERROR_MENU_ITEM_NOT_FOUND
                return FALSE;
            }
            holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(index), item);
            // menu_changed below must see the menu that really received the item.
            m = holder;
        }
    }
    menu_changed(m);
    return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    // The position -1 is cut to the item count by InsertMenuA, which puts the item at the end.
    return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idNewItem, newItem);
}

// Replaces the whole item: text, state, id and data come from the arguments and nothing of the old
// item is kept.
BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    if (!get_checked(menu))
        return FALSE;
    HMENU oldSub = nullptr;
    std::shared_ptr<Menu> holder;
    {
        std::lock_guard lock(g_mutex);
        size_t index = 0;
        // Only the position bit is passed on, because flags also holds the type and state of the
        // new item.
        if (!locate(menu, position, flags & MF_BYPOSITION, &holder, &index)) {
            SetLastError(1456);
            return FALSE;
        }
        Item& it = holder->items[index];
        Item replacement = item_from_flags(flags, idNewItem, newItem);
        // If the item gets the same submenu again, that submenu must survive, so only a different
        // one is remembered. It is destroyed after the lock is released.
        if (it.sub && it.sub != replacement.sub)
            oldSub = it.sub;
        it = replacement;
    }
    // The submenu that the item opened is destroyed with it.
    if (oldSub)
        destroy_tree(oldSub, 0);
    menu_changed(holder);
    return TRUE;
}

// Takes the item out but leaves its submenu alive, so the caller can use it again or destroy it.
// DeleteMenu is the variant that destroys it.
BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    if (!get_checked(menu))
        return FALSE;
    std::shared_ptr<Menu> holder;
    {
        std::lock_guard lock(g_mutex);
        size_t index = 0;
        if (!locate(menu, position, flags & MF_BYPOSITION, &holder, &index)) {
            SetLastError(1456);
            return FALSE;
        }
        holder->items.erase(holder->items.begin() + static_cast<std::ptrdiff_t>(index));
    }
    menu_changed(holder);
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    if (!get_checked(menu))
        return FALSE;
    HMENU sub = nullptr;
    {
        std::lock_guard lock(g_mutex);
        std::shared_ptr<Menu> holder;
        size_t index = 0;
        // The submenu has to be read before RemoveMenu erases the item. If nothing is found, sub
        // stays null and RemoveMenu reports the error.
        if (locate(menu, position, flags & MF_BYPOSITION, &holder, &index))
            sub = holder->items[index].sub;
    }
    if (!RemoveMenu(menu, position, flags))
        return FALSE;
    if (sub)
        destroy_tree(sub, 0);
    return TRUE;
}

// Returns the previous grey and disabled bits, so 0 means the item was enabled, and -1 means there
// is no such menu or item.
BOOL WINAPI EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable)
{
    if (!get_checked(menu))
        return -1;
    std::shared_ptr<Menu> holder;
    UINT previous = 0;
    {
        std::lock_guard lock(g_mutex);
        size_t index = 0;
        if (!locate(menu, idEnableItem, enable & MF_BYPOSITION, &holder, &index))
            return -1;
        Item& it = holder->items[index];
        previous = it.state & (MF_GRAYED | MF_DISABLED);
        // MF_ENABLED is zero: clearing both bits and adding none of them enables the item.
        it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    }
    menu_changed(holder);
    return static_cast<BOOL>(previous);
}

// Returns MF_CHECKED or 0 for the state before the call, and -1 if the menu or item does not
// exist.
DWORD WINAPI CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check)
{
    if (!get_checked(menu))
        return static_cast<DWORD>(-1);
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Menu> holder;
    size_t index = 0;
    if (!locate(menu, idCheckItem, check & MF_BYPOSITION, &holder, &index))
        return static_cast<DWORD>(-1);
    Item& it = holder->items[index];
    DWORD previous = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

// Checks one item of a group as a radio item and clears the check of the others. The group lies
// within the one menu that holds first.
BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    if (!get_checked(menu))
        return FALSE;
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Menu> holder;
    size_t firstIndex = 0;
    if (!locate(menu, first, flags & MF_BYPOSITION, &holder, &firstIndex))
        return FALSE;
    bool found = false;
    if (flags & MF_BYPOSITION) {
        // The whole range is tested before any item is touched, so a bad range changes nothing.
        // With first 2, last 4 and check 3, items 2 and 4 are cleared and 3 is set.
        if (last >= holder->items.size() || first > last || check < first || check > last)
            return FALSE;
        for (UINT i = first; i <= last; ++i) {
            Item& it = holder->items[i];
            bool on = i == check;
            it.state = (it.state & ~MF_CHECKED) | (on ? MF_CHECKED : 0);
            // The radio type stays on an item after its check is cleared. It has no effect then,
            // because draw_item looks at it only for checked items.
            if (on)
                it.type |= MFT_RADIOCHECK;
            found |= on;
        }
        return found;
    }
    // By command: the items of the menu that holds first, from first to the one with last.
    size_t lastIndex = firstIndex;
    // Searches forward from first, so a last that stands before first is not found and nothing
    // changes.
    while (lastIndex < holder->items.size() && holder->items[lastIndex].id != last)
        ++lastIndex;
    if (lastIndex >= holder->items.size())
        return FALSE;
    for (size_t i = firstIndex; i <= lastIndex; ++i) {
        Item& it = holder->items[i];
        // An item that opens a submenu cannot take the mark, even if its id matches. If no item in
        // the range matches, the checks are cleared and the result is FALSE.
        bool on = it.id == check && !it.sub;
        it.state = (it.state & ~MF_CHECKED) | (on ? MF_CHECKED : 0);
        if (on)
            it.type |= MFT_RADIOCHECK;
        found |= on;
    }
    return found;
}

BOOL WINAPI HiliteMenuItem(HWND window, HMENU menu, UINT idHiliteItem, UINT hilite)
{
    if (!get_checked(menu))
        return FALSE;
    std::shared_ptr<Menu> holder;
    {
        std::lock_guard lock(g_mutex);
        size_t index = 0;
        if (!locate(menu, idHiliteItem, hilite & MF_BYPOSITION, &holder, &index))
            return FALSE;
        Item& it = holder->items[index];
        // MF_UNHILITE is zero, so passing it just clears the bit.
        it.state = (it.state & ~MF_HILITE) | (hilite & MF_HILITE);
    }
    if (window && IsWindow(window))
        invalidate_frame(window);
    return TRUE;
}

// Takes positions only and does not set the last error. Null can mean a bad menu, a position out
// of range or an item without a submenu.
HMENU WINAPI GetSubMenu(HMENU menu, int position)
{
    auto m = get(menu);
    if (!m)
        return nullptr;
    std::lock_guard lock(g_mutex);
    if (position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].sub;
}

int WINAPI GetMenuItemCount(HMENU menu)
{
    auto m = get_checked(menu);
    if (!m)
        return -1;
    std::lock_guard lock(g_mutex);
    return static_cast<int>(m->items.size());
}

// -1 stands for a bad menu, a bad position and an item with a submenu alike. A separator gives 0
// whatever id it was given.
UINT WINAPI GetMenuItemID(HMENU menu, int position)
{
    auto m = get(menu);
    if (!m)
        return static_cast<UINT>(-1);
    std::lock_guard lock(g_mutex);
    if (position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const Item& it = m->items[static_cast<size_t>(position)];
    if (it.sub)
        return static_cast<UINT>(-1);
    return (it.type & MF_SEPARATOR) ? 0 : it.id;
}

UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags)
{
    if (!get_checked(menu))
        return static_cast<UINT>(-1);
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Menu> holder;
    size_t index = 0;
    if (!locate(menu, id, flags & MF_BYPOSITION, &holder, &index))
        return static_cast<UINT>(-1);
    const Item& it = holder->items[index];
    UINT state = (it.type & kTypeBits) | (it.state & kStateBits);
    if (it.sub) {
        auto sub = get(it.sub);
        UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
        // For a submenu the second byte holds its item count and the low byte the flags. Five
        // items and no other flags give 0x0510, where 0x10 is MF_POPUP. The count is capped at 255
        // so that it fits its byte.
        return (count << 8) | (state & 0xFF) | MF_POPUP;
    }
    return state;
}

int WINAPI GetMenuStringA(HMENU menu, UINT idItem, LPSTR text, int maxCount, UINT flags)
{
    if (!get_checked(menu))
        return 0;
    std::string s;
    {
        std::lock_guard lock(g_mutex);
        std::shared_ptr<Menu> holder;
        size_t index = 0;
        if (!locate(menu, idItem, flags & MF_BYPOSITION, &holder, &index))
            return 0;
        const Item& it = holder->items[index];
        // These types have no text to return, so the result is 0, the same as for an item that is
        // not found.
        if (it.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))
            return 0;
        s = it.text;
    }
    // Without a buffer the result is the length of the text, not counting the final zero, so a
    // caller can size its buffer.
    if (!text || maxCount <= 0)
        return static_cast<int>(s.size());
    // One byte is kept for the final zero. With maxCount 6, "&Close" is cut to "&Clos" and the
    // result is 5.
    size_t n = std::min(s.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
    return static_cast<int>(n);
}

BOOL WINAPI GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info)
{
    // The smaller structure that ends before hbmpItem is accepted too. That is why hbmpItem is
    // touched below only when cbSize covers the full structure.
    if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!get_checked(menu))
        return FALSE;
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Menu> holder;
    size_t index = 0;
    if (!locate(menu, item, byPosition ? MF_BYPOSITION : 0, &holder, &index)) {
        SetLastError(1456);
        return FALSE;
    }
    const Item& it = holder->items[index];
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        info->fType = it.type;
    if (info->fMask & MIIM_STATE)
        info->fState = it.state;
    if (info->fMask & MIIM_ID)
        info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it.sub;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it.data;
    if (info->fMask & MIIM_BITMAP && info->cbSize >= sizeof(MENUITEMINFOA))
        info->hbmpItem = it.bitmap;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        // With MIIM_TYPE a bitmap item returns its handle in the text pointer itself; no buffer is
        // written.
        if ((info->fMask & MIIM_TYPE) && (it.type & MF_BITMAP)) {
            info->dwTypeData = reinterpret_cast<LPSTR>(it.bitmap);
        } else if (!(it.type & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP))) {
            // cch is the buffer size on entry and the number of characters copied on return.
            // Without a buffer it becomes the full length, so the caller can allocate one more
            // than that and call again.
            if (info->dwTypeData && info->cch > 0) {
                size_t n = std::min<size_t>(it.text.size(), info->cch - 1);
                std::memcpy(info->dwTypeData, it.text.data(), n);
                info->dwTypeData[n] = 0;
                info->cch = static_cast<UINT>(n);
            } else {
                info->cch = static_cast<UINT>(it.text.size());
            }
        } else {
            info->cch = 0;
        }
    }
    return TRUE;
}

namespace {

// Applies the fields of info that its mask names to an item.
bool apply_info(Item& it, LPCMENUITEMINFOA info, HMENU* oldSub)
{
    // MIIM_TYPE sets type and content together, so the old text and bitmap are dropped first. The
    // order of the steps matters: the text step further down tests the type that has been set
    // here.
    if (info->fMask & MIIM_TYPE) {
        it.type = info->fType & (kTypeBits | MFT_RADIOCHECK | MFT_RIGHTORDER);
        it.text.clear();
        it.bitmap = nullptr;
        if (it.type & MF_BITMAP)
            it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
        else if (!(it.type & (MF_SEPARATOR | MF_OWNERDRAW)) && info->dwTypeData)
            it.text = info->dwTypeData;
    }
    // MIIM_FTYPE cannot turn an item into a bitmap item or back: that bit is kept from the item
    // and masked out of the new type.
    if (info->fMask & MIIM_FTYPE)
        it.type = (it.type & MF_BITMAP) |
                  (info->fType & (kTypeBits | MFT_RADIOCHECK | MFT_RIGHTORDER) & ~MF_BITMAP);
    if ((info->fMask & MIIM_STRING) && !(it.type & MF_SEPARATOR))
        it.text = info->dwTypeData ? info->dwTypeData : "";
    if (info->fMask & MIIM_STATE)
        it.state = info->fState & kStateBits;
    if (info->fMask & MIIM_ID)
        it.id = info->wID;
    if (info->fMask & MIIM_SUBMENU) {
        // A handle that is not a live menu makes the call fail. A null handle is allowed and takes
        // the submenu away.
        if (info->hSubMenu && !get(info->hSubMenu))
            return false;
        if (oldSub && it.sub && it.sub != info->hSubMenu)
            *oldSub = it.sub;
        it.sub = info->hSubMenu;
        if (auto sub = get(it.sub))
            sub->popup = true;
    }
    if (info->fMask & MIIM_DATA)
        it.data = info->dwItemData;
    // A caller with the smaller structure has no hbmpItem field, and reading it would go past the
    // end of its memory.
    if ((info->fMask & MIIM_BITMAP) && info->cbSize >= sizeof(MENUITEMINFOA))
        it.bitmap = info->hbmpItem;
    return true;
}

} // namespace

BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!get_checked(menu))
        return FALSE;
    std::shared_ptr<Menu> holder;
    {
        std::lock_guard lock(g_mutex);
        size_t index = 0;
        if (!locate(menu, item, byPosition ? MF_BYPOSITION : 0, &holder, &index)) {
            SetLastError(1456);
            return FALSE;
        }
        // The submenu an item is given a new one for is kept: the caller still owns it.
        if (!apply_info(holder->items[index], info, nullptr)) {
            SetLastError(1401);
            return FALSE;
        }
    }
    menu_changed(holder);
    return TRUE;
}

BOOL WINAPI InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto m = get_checked(menu);
    if (!m)
        return FALSE;
    // The item is built on its own before the menu is touched, so a bad submenu handle inserts
    // nothing. Fields that the mask does not name keep the defaults of Item.
    Item it;
    if (!apply_info(it, info, nullptr)) {
        SetLastError(1401);
        return FALSE;
    }
    {
        std::lock_guard lock(g_mutex);
        // Same placing as in InsertMenuA: a position is cut to the item count, -1 appends, and a
        // command id inserts before the item found, possibly in a submenu.
        if (byPosition || item == static_cast<UINT>(-1)) {
            size_t at = std::min<size_t>(item, m->items.size());
            m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), it);
        } else {
            std::shared_ptr<Menu> holder;
            size_t index = 0;
            if (!locate(menu, item, 0, &holder, &index)) {
                SetLastError(1456);
                return FALSE;
            }
            holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(index), it);
            m = holder;
        }
    }
    menu_changed(m);
    return TRUE;
}

// Looks at the items of this menu alone, not at its submenus. An item of -1 clears the default.
BOOL WINAPI SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    auto m = get_checked(menu);
    if (!m)
        return FALSE;
    std::lock_guard lock(g_mutex);
    // Used twice: first to see whether any item matches, then to set the state. For -1 it matches
    // nothing, so the second loop just clears MF_DEFAULT everywhere.
    auto names = [&](size_t i) {
        return item != static_cast<UINT>(-1) && (byPosition ? i == item : m->items[i].id == item);
    };
    // An item that is not there changes nothing: the default stays.
    bool found = item == static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i)
        found |= names(i);
    if (!found)
        return FALSE;
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        it.state = (it.state & ~MF_DEFAULT) | (names(i) ? MF_DEFAULT : 0);
    }
    return TRUE;
}

// Returns the first item marked as default, as a position or an id, or -1 if there is none. The
// last argument is ignored.
UINT WINAPI GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT)
{
    auto m = get_checked(menu);
    if (!m)
        return static_cast<UINT>(-1);
    std::lock_guard lock(g_mutex);
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].state & MF_DEFAULT)
            return byPosition ? static_cast<UINT>(i) : m->items[i].id;
    return static_cast<UINT>(-1);
}

BOOL WINAPI SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP, HBITMAP)
{
    // Own check-mark bitmaps are not drawn; the item must exist.
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Menu> holder;
    size_t index = 0;
    return locate(menu, position, flags & MF_BYPOSITION, &holder, &index);
}

LONG WINAPI GetMenuCheckMarkDimensions(void)
{
    // The low word is the width and the high word the height.
    return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

// Gives the window another menu, or none for a null handle. The previous menu is not destroyed and
// remains the caller's to destroy.
BOOL WINAPI SetMenu(HWND window, HMENU menu)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    if (w->style & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (menu && !get_checked(menu))
        return FALSE;
    {
        // The window field and the menu field have different locks. They are taken one after the
        // other and not nested, so this function sets no lock order between them.
        std::lock_guard lock(state().mutex);
        w->menu = menu;
    }
    if (auto m = get(menu)) {
        std::lock_guard lock(g_mutex);
        // menu_changed reads this to find the window whose frame needs drawing again.
        m->window = window;
    }
    // Adding or removing the bar changes the height left for the client area. SWP_FRAMECHANGED has
    // the frame worked out again, while the other flags leave position, size, order and activation
    // alone.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU WINAPI GetMenu(HWND window)
{
    auto w = find(window);
    // For a child window the menu field is not a menu bar, so null is returned, in line with
    // has_menu_bar.
    if (!w || (w->style & WS_CHILD))
        return nullptr;
    return w->menu;
}

BOOL WINAPI DrawMenuBar(HWND window)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    invalidate_frame(window);
    return TRUE;
}

// Creates the window's system menu on the first call and returns the same handle afterwards, so
// changes a program makes to it last. window_destroyed_menu frees it with the window.
HMENU WINAPI GetSystemMenu(HWND window, BOOL revert)
{
    if (!IsWindow(window))
        return nullptr;
    HMENU existing = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_systemMenus.find(window);
        if (it != g_systemMenus.end())
            existing = it->second;
    }
    // Reverting drops the changed menu and returns null; the next call without revert builds a
    // fresh one.
    if (revert) {
        if (existing) {
            {
                std::lock_guard lock(g_mutex);
                g_systemMenus.erase(window);
            }
            DestroyMenu(existing);
        }
        return nullptr;
    }
    if (existing)
        return existing;
    HMENU menu = CreatePopupMenu();
    // The ids are the SC_ commands, and the tab in the last text separates the accelerator that
    // split_tab finds when drawing.
    AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    std::lock_guard lock(g_mutex);
    g_systemMenus[window] = menu;
    return menu;
}

} // extern "C"
