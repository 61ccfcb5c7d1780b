#pragma once
// What the menu files share: the item model behind menu handles and the state of the menu being
// tracked, which drawing reads. One mutex guards the menu table; it is never held while a
// message is sent.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "user/menu.h"

// Shared by the menu files alone, so hidden from the library's exports.
#pragma GCC visibility push(hidden)

namespace kinemo::user::menus {

struct Item
{
    UINT type = 0;  // MFT_* bits
    UINT state = 0; // MFS_* bits
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    HBITMAP bitmap = nullptr;
    ULONG_PTR data = 0;
};

struct Menu
{
    HMENU handle = nullptr;
    bool popup = false;
    std::vector<Item> items;
    HWND window = nullptr; // the window whose bar this is
};

constexpr UINT kTypeBits =
    MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

extern std::recursive_mutex g_mutex;
extern std::map<uintptr_t, std::shared_ptr<Menu>> g_menus;
extern std::map<HWND, HMENU> g_systemMenus;

std::shared_ptr<Menu> get(HMENU menu);
std::shared_ptr<Menu> get_checked(HMENU menu); // sets ERROR_INVALID_MENU_HANDLE
HMENU create(bool popup);
// The menu and index of an item by position or by command (searching submenus too); the
// mutex must be held.
bool locate(HMENU menu, UINT item, UINT flags, std::shared_ptr<Menu>* holder, size_t* index,
            int depth = 0);
Item item_from_flags(UINT flags, UINT_PTR idNew, LPCSTR newItem);
void destroy_tree(HMENU menu, int depth);
// The window whose bar shows a menu changed: its frame is drawn again.
void menu_changed(const std::shared_ptr<Menu>& m);
// A copy of a menu's items, taken under the lock, for work that sends messages.
std::vector<Item> items_of(const std::shared_ptr<Menu>& m);
std::vector<Item> items_of(HMENU menu);

inline bool selectable(const Item& it)
{
    return !(it.type & MF_SEPARATOR);
}

inline bool enabled(const Item& it)
{
    return !(it.state & (MF_GRAYED | MF_DISABLED));
}

// ---- Layout and drawing

constexpr int kPopupFrame = 3;

struct Measured
{
    std::vector<RECT> items; // client coordinates of the popup window (or window of the bar)
    SIZE size{0, 0};         // the whole popup window
};

Measured measure_popup(HMENU menu, HWND owner);
// The menu bar of a window: its area and its items in window coordinates.
Measured measure_bar(HWND window, RECT* area);
void draw_item(HDC dc, HWND owner, HMENU menu, const Item& it, RECT r, bool hot, bool bar);
std::pair<std::string, std::string> split_tab(const std::string& text);

// ---- Tracking

struct Level
{
    HMENU menu = nullptr;
    HWND window = nullptr; // the popup window; the owner for the bar
    bool bar = false;
    int hot = -1;
    int parentIndex = 0;
    std::vector<RECT> rects; // screen coordinates
    RECT area{};             // screen coordinates
};

struct Tracker
{
    HWND owner = nullptr;
    UINT flags = 0;
    bool notify = true;
    bool system = false;
    bool popupMenu = false; // TrackPopupMenu rather than a menu bar
    std::vector<Level> levels;
    bool done = false;
    bool chosen = false;
    UINT command = 0;
    HWND capture = nullptr;
};

// The menu the thread tracks now, if any. Constant-initialised, so that other files reach it
// directly rather than through its per-thread initialiser, a hidden symbol that clang's code
// cannot reach within the shared library.
extern constinit thread_local Tracker* t_tracker;

} // namespace kinemo::user::menus

#pragma GCC visibility pop
