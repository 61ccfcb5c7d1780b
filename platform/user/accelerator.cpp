// Accelerator tables: built from ACCEL records or read from RT_ACCELERATOR resources (8-byte
// entries, the last marked with 0x80), and the translation of keys into WM_COMMAND. A key whose
// command is a disabled item of the window's menu is taken but sends nothing.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "user/menu.h"
#include "winbase.h"
#include "winmodule.h"

namespace kinemo::user {

namespace {

std::mutex g_mutex;
// Shared pointers let a lookup go on using its table after the lock is released, even when
// DestroyAcceleratorTable removes it meanwhile. Both this map and g_next are touched only under
// g_mutex.
std::map<uintptr_t, std::shared_ptr<std::vector<ACCEL>>> g_tables;
// Handles are plain numbers, not addresses: 0x53000010, 0x53000014 and so on. The counter only
// goes up, so the handle of a destroyed table is not given to the next one.
uintptr_t g_next = 0x53000010;

constexpr size_t kMaxEntries = 0x8000;

HACCEL add_table(std::vector<ACCEL> entries)
{
    auto table = std::make_shared<std::vector<ACCEL>>(std::move(entries));
    std::lock_guard lock(g_mutex);
    HACCEL handle = reinterpret_cast<HACCEL>(g_next);
    g_next += 4;
    g_tables[reinterpret_cast<uintptr_t>(handle)] = table;
    return handle;
}

std::shared_ptr<std::vector<ACCEL>> table_of(HACCEL handle)
{
    std::lock_guard lock(g_mutex);
    auto it = g_tables.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_tables.end() ? nullptr : it->second;
}

bool held(int vk)
{
    // The high bit says that the key is down; the low bit is the toggle state and is left out.
    return (GetKeyState(vk) & 0x8000) != 0;
}

// Finds the item of a command in a menu tree: the popup that holds it and its position there.
bool find_command(HMENU menu, UINT command, HMENU* popup, int* position, int depth = 0)
{
    int count = GetMenuItemCount(menu);
    // The depth limit ends the walk in a menu that contains itself.
    if (count < 0 || depth > 16)
        return false;
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (find_command(sub, command, popup, position, depth + 1)) {
                // The innermost call returns first, so the popup that directly holds the item is
                // kept and outer levels leave it alone. The position is that popup's index in its
                // parent: for an item in a submenu at index 3 of the first popup, the answer is
                // that submenu and 3. An item of the top menu leaves popup null, so callers must
                // pass it in as null.
                if (!*popup) {
                    *popup = sub;
                    *position = i;
                }
                return true;
            }
        } else if (GetMenuItemID(menu, i) == command) {
            return true;
        }
    }
    return false;
}

} // namespace

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count)
{
    if (!entries || count <= 0 || static_cast<size_t>(count) > kMaxEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<ACCEL> table(entries, entries + count);
    // The flags kept add up to 0x1F, the mask LoadAcceleratorsA uses, so an end mark of 0x80
    // copied from a resource is dropped.
    for (ACCEL& a : table)
        a.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
    return add_table(std::move(table));
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL handle)
{
    std::lock_guard lock(g_mutex);
    // Drops only the map's reference; a translation still running keeps its own. An unknown or
    // already destroyed handle answers FALSE.
    return g_tables.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

int WINAPI CopyAcceleratorTableA(HACCEL handle, LPACCEL entries, int count)
{
    auto table = table_of(handle);
    if (!table)
        return 0;
    // Without a buffer the answer is the number of entries, whatever count says, so a caller can
    // size its array and call again.
    if (!entries)
        return static_cast<int>(table->size());
    int n = std::min<int>(count, static_cast<int>(table->size()));
    for (int i = 0; i < n; ++i)
        entries[i] = (*table)[static_cast<size_t>(i)];
    return n;
}

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    HRSRC found = FindResourceA(instance, name, RT_ACCELERATOR);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    size_t size = SizeofResource(instance, found);
    if (!data) {
        SetLastError(1812);
        return nullptr;
    }
    std::vector<ACCEL> table;
    // Only whole entries are read, so a resource without an end mark stops at its size: 20 bytes
    // give two entries and the last 4 are ignored.
    for (size_t at = 0; at + 8 <= size && table.size() < kMaxEntries; at += 8) {
        // Puts a little-endian word together from bytes, which works at any alignment: 0x34 0x12
        // gives 0x1234.
        auto word = [&](size_t o) {
            return static_cast<WORD>(data[at + o] | (data[at + o + 1] << 8));
        };
        WORD flags = word(0);
        // The words at 0, 2 and 4 are flags, key and command. Flags of 0x8D are stored as 0x0D,
        // which is FVIRTKEY, FSHIFT and FCONTROL, and the 0x80 then ends the table.
        table.push_back(ACCEL{static_cast<BYTE>(flags & 0x1F), word(2), word(4)});
        if (flags & 0x80)
            break;
    }
    if (table.empty()) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return add_table(std::move(table));
}

int WINAPI TranslateAcceleratorA(HWND window, HACCEL handle, LPMSG msg)
{
    if (!msg || !IsWindow(window))
        return 0;
    auto table = table_of(handle);
    if (!table) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    UINT m = msg->message;
    bool keyMessage = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    bool charMessage = m == WM_CHAR || m == WM_SYSCHAR;
    if (!keyMessage && !charMessage)
        return 0;
    bool shift = held(VK_SHIFT), control = held(VK_CONTROL);
    // Bit 29 of lParam is set when Alt was down as the message was made, so Alt counts even if the
    // key state does not show it.
    bool alt = held(VK_MENU) || (msg->lParam & (1 << 29));
    const ACCEL* match = nullptr;
    // The first match wins, so of two entries for the same key the later one is never reached.
    for (const ACCEL& a : *table) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyMessage || a.key != (msg->wParam & 0xFFFF))
                continue;
            // Modifiers must match exactly: an entry for Ctrl+S does not take Ctrl+Shift+S.
            if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != control ||
                ((a.fVirt & FALT) != 0) != alt)
                continue;
        } else {
            if (!charMessage || a.key != (msg->wParam & 0xFFFF))
                continue;
            // Shift and Ctrl have already shaped the character, so only Alt is compared, told by
            // WM_SYSCHAR.
            if (((a.fVirt & FALT) != 0) != (m == WM_SYSCHAR))
                continue;
        }
        match = &a;
        break;
    }
    if (!match)
        return 0;
    UINT command = match->cmd;
    // The menu gets a chance to update its items; a disabled item sends no command.
    HWND top = root_of(window);
    // The menu is looked up on the root window because the given window may be a child; WM_COMMAND
    // below still goes to the given window. While a menu is being tracked this check is skipped
    // and the command is sent.
    HMENU menu = GetMenu(top);
    if (menu && !menu_tracking()) {
        HMENU popup = nullptr;
        int position = 0;
        if (find_command(menu, command, &popup, &position)) {
            SendMessageA(top, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
            if (popup)
                SendMessageA(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                             MAKELPARAM(position, 0));
            // Read only after the two messages, whose handlers may enable or gray the item. If
            // they removed it the state is -1 and the command is still sent.
            UINT itemState = GetMenuState(menu, command, MF_BYCOMMAND);
            if (itemState != static_cast<UINT>(-1) && (itemState & (MF_GRAYED | MF_DISABLED)))
                return 1;
        }
    }
    // The 1 in the high word marks a command from an accelerator, where a menu item gives 0.
    // Returning 1 tells the message loop that the key is used up and must not be dispatched as
    // well.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return 1;
}

} // extern "C"
