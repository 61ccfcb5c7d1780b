// Menus: the item model behind menu handles (built in code or read from MENU and MENUEX
// resources), menu bars drawn in the non-client area, and the modal tracking of popup menus
// and menu bars. Popups are top-level windows of the "#32768" class, tool windows kept on top,
// so that a screen-backed display places them itself. One mutex guards the menu table; it is
// never held while a message is sent.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "user/controls.h"
#include "user/hooks.h"
#include "user/menu.h"
#include "user/word_reader.h"
#include "winbase.h"
#include "winmodule.h"

namespace kinemo::user {

namespace {

// One entry of a menu, held by value, so items_of can hand out copies that stay usable after the
// lock is released. Dropping an Item releases neither its submenu nor its bitmap: destroy_tree
// follows the submenu handles, and a bitmap stays with whoever supplied it.
struct Item
{
    UINT type = 0;  // MFT_* bits
    UINT state = 0; // MFS_* bits
    UINT id = 0;
    // Null for a plain command. An item that opens a submenu still has an id, which locate
    // compares after it has searched the submenu itself.
    HMENU sub = nullptr;
    // The raw label, with & before the mnemonic and a tab before the accelerator text, as in
    // "&Close\tAlt+F4". split_tab and find_mnemonic take it apart when it is measured, drawn or
    // searched.
    std::string text;
    HBITMAP bitmap = nullptr;
    ULONG_PTR data = 0;
};

// Held through shared_ptr, so code that has looked a menu up keeps a live object even if its
// handle is destroyed meanwhile. While the menu is still in the table, its items should be read
// and changed under g_mutex.
struct Menu
{
    HMENU handle = nullptr;
    bool popup = false;
    std::vector<Item> items;
    // Set by SetMenu and not cleared when that window is given another menu, so menu_changed
    // compares with GetMenu before it trusts this field.
    HWND window = nullptr; // the window whose bar this is
};

// Menu flags carry type and state bits in one word; these two masks split them into Item::type and
// Item::state. MF_POPUP is in neither mask, because a submenu is recognised by Item::sub being
// set.
constexpr UINT kTypeBits =
    MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

// Recursive because functions that hold it call others that lock it again: locate, for example,
// runs under the lock and calls get, which takes it once more.
std::recursive_mutex g_mutex;
// Keyed by the numeric value of the handle. A handle is looked up here rather than dereferenced,
// so a stale or made-up one gives null instead of a bad pointer.
std::map<uintptr_t, std::shared_ptr<Menu>> g_menus;
// Filled by GetSystemMenu on the first request for a window and emptied by a revert or by
// window_destroyed_menu, which also destroys the menu.
std::map<HWND, HMENU> g_systemMenus;
// Next handle value, guarded by g_mutex. It only grows, so the handle of a destroyed menu is not
// handed out again for a new one.
uintptr_t g_next = 0x51000010;

// Separate from g_mutex, so installing a script does not contend with menu lookups; run copies the
// script under it and calls the copy after letting go.
std::mutex g_scriptMutex;
kinemo::testing::MenuScript g_script;

// Looks a handle up without touching the last error, for callers that treat an unknown menu as an
// ordinary case. A null handle is not in the table and also gives null.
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

// The handle is assigned and the menu entered in the table under one lock, so two threads cannot
// get the same value. The first menu gets 0x51000010, the next 0x51000014.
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

// The menu and index of an item by position or by command (searching submenus too); the
// mutex must be held.
bool locate(HMENU menu, UINT item, UINT flags, std::shared_ptr<Menu>* holder, size_t* index,
            int depth = 0)
{
    // The depth limit ends the search when a menu contains itself directly or through its
    // submenus.
    auto m = get(menu);
    if (!m || depth > 32)
        return false;
    // A position refers to the given menu alone; submenus are not entered, and a position at or
    // past the end fails.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return false;
        *holder = m;
        *index = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // The submenu's contents are searched before the item that opens it, so a command inside a
        // submenu wins over a popup item with the same id. Among equal ids the first in this
        // depth-first order is found.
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

// Turns the flags, id and pointer of the classic menu calls into an Item. Flags outside the two
// masks, such as MF_BYPOSITION, are dropped here because they only say where the item goes.
Item item_from_flags(UINT flags, UINT_PTR idNew, LPCSTR newItem)
{
    Item it;
    it.type = flags & kTypeBits;
    it.state = flags & kStateBits;
    if (flags & MF_POPUP) {
        // With MF_POPUP the id argument is the submenu's handle. Its low 32 bits also become the
        // item's id, so the item can be found by that value.
        it.sub = reinterpret_cast<HMENU>(idNew);
        it.id = static_cast<UINT>(idNew);
        if (auto sub = get(it.sub))
            sub->popup = true;
    } else {
        it.id = static_cast<UINT>(idNew);
    }
    // The type decides what the last argument means: a bitmap handle, a value for the owner to
    // keep, or a string to copy. A separator takes none of them.
    if (it.type & MF_BITMAP)
        it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(newItem));
    else if (it.type & MF_OWNERDRAW)
        it.data = reinterpret_cast<ULONG_PTR>(newItem);
    else if (!(it.type & MF_SEPARATOR) && newItem)
        it.text = newItem;
    return it;
}

// Removes a menu and the submenus below it. Each menu leaves the table before its items are
// followed, so a menu that is reached again through a cycle is no longer found and the recursion
// ends.
void destroy_tree(HMENU menu, int depth)
{
    std::shared_ptr<Menu> m;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_menus.find(reinterpret_cast<uintptr_t>(menu));
        if (it == g_menus.end())
            return;
        // This reference keeps the items alive for the loop below, after the table has let go of
        // the menu and the lock has been released.
        m = it->second;
        g_menus.erase(it);
    }
    if (depth > 32)
        return;
    for (const Item& it : m->items)
        if (it.sub)
            destroy_tree(it.sub, depth + 1);
}

// The window whose bar shows a menu changed: its frame is drawn again.
void menu_changed(const std::shared_ptr<Menu>& m)
{
    // Submenus normally have no window here, so changing one redraws nothing. The GetMenu test
    // leaves a window alone once it shows a different menu.
    HWND window = m ? m->window : nullptr;
    if (window && IsWindow(window) && GetMenu(window) == m->handle)
        invalidate_frame(window);
}

// ---- Resources -------------------------------------------------------------------------------

constexpr int kMaxDepth = 16;
// Counts items across the whole template, nested menus included, since one counter is passed down
// the recursion. Item 4096 is still read; item 4097 makes the parse fail.
constexpr size_t kMaxItems = 4096;

// Reads one level of a MENU resource, up to the item marked MF_END, and calls itself for each
// popup. On failure the items already added stay in the given menu, and the caller destroys it.
bool read_items(WordReader& r, HMENU menu, int depth, size_t* total)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        if (++*total > kMaxItems)
            return false;
        uint16_t flags = r.word();
        // The reader is checked after reading rather than before, so truncated data ends the parse
        // before its values are used.
        if (!r.ok())
            return false;
        if (flags & MF_POPUP) {
            // A popup entry has no id word: its text follows the flags at once, and then the items
            // of its submenu.
            std::string text = r.text();
            if (!r.ok())
                return false;
            HMENU sub = create(true);
            if (!read_items(r, sub, depth + 1, total)) {
                // The submenu is not attached to its parent yet, so destroying the parent would
                // miss it; it has to be destroyed here.
                destroy_tree(sub, 0);
                return false;
            }
            // MF_END has the same value as MF_HILITE, 0x80. Left in the flags, it would be stored
            // as a state bit and mark the last item of the level as highlighted.
            AppendMenuA(menu, (flags & ~(MF_END | MF_POPUP)) | MF_POPUP,
                        reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else {
            uint16_t id = r.word();
            std::string text = r.text();
            if (!r.ok())
                return false;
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

// The MENUEX counterpart of read_items: items start on four-byte boundaries, type and state are
// separate double words, and the end of a level is marked in the info word instead of the flags.
bool read_items_ex(WordReader& r, HMENU menu, int depth, size_t* total)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        if (++*total > kMaxItems)
            return false;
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
        // Type and text are set through separate mask bits, so apply_info sets the type first and
        // then leaves out the text when the item is a separator.
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mii.fType = type;
        mii.fState = itemState;
        mii.wID = id;
        mii.dwTypeData = text.data();
        // Bit 0x01 says that a help id and the items of a submenu follow this entry; bit 0x80,
        // tested at the end of the loop, marks the last item of the level.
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
        // Position -1 is larger than any item count, so InsertMenuItemA limits it to the end and
        // the items keep the order of the template.
        InsertMenuItemA(menu, static_cast<UINT>(-1), TRUE, &mii);
        if (info & 0x80)
            return true;
    }
}

// Builds a complete menu or none. Version 0 selects the MENU layout and version 1 the MENUEX
// layout; a higher version is refused before a menu is created.
HMENU parse_template(const uint8_t* data, size_t size)
{
    WordReader r(data, size);
    uint16_t version = r.word();
    uint16_t offset = r.word();
    if (!r.ok() || version > 1)
        return nullptr;
    HMENU menu = create(false);
    size_t total = 0;
    // The second header word gives the distance from the header to the first item, which covers
    // extra header data such as the help id of a MENUEX template.
    r.skip(offset);
    bool ok = r.ok() && (version == 0 ? read_items(r, menu, 0, &total)
                                      : read_items_ex(r, menu, 0, &total));
    if (!ok) {
        // Submenus that were attached before the error are reached from this menu, so one call
        // removes everything the parse has built.
        destroy_tree(menu, 0);
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return menu;
}

// ---- Layout and drawing ----------------------------------------------------------------------

constexpr int kPopupFrame = 3;
// The check and arrow columns are reserved in every text row, whether or not the item has a mark,
// so the labels of a popup line up.
constexpr int kCheckColumn = 18;
constexpr int kArrowColumn = 18;
constexpr int kBarPadding = 7;
constexpr int kSeparatorHeight = 9;

// The rectangles have the same order and index as the items they were measured from. A caller that
// fetches the items again must check both sizes, since the menu may have changed in between.
struct Measured
{
    std::vector<RECT> items; // client coordinates of the popup window (or window of the bar)
    SIZE size{0, 0};         // the whole popup window
};

bool selectable(const Item& it)
{
    return !(it.type & MF_SEPARATOR);
}

// Grayed and disabled count alike here: either bit stops an item from being chosen or from opening
// its submenu. It can still be highlighted, as selectable looks at the type only.
bool enabled(const Item& it)
{
    return !(it.state & (MF_GRAYED | MF_DISABLED));
}

// Splits at the first tab: "&Close\tAlt+F4" gives "&Close" and "Alt+F4". Text without a tab gives
// an empty second part, which callers take to mean no accelerator.
std::pair<std::string, std::string> split_tab(const std::string& text)
{
    size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return {text, ""};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

SIZE text_size(HDC dc, const std::string& text)
{
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only grows the rectangle and draws nothing. Prefix handling stays on, so the &
    // of a mnemonic adds no width, just as when the label is drawn.
    DrawTextA(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Selects the same font that the drawing code uses, so that measured and drawn widths agree. The
// previous object is stored only when a device context was obtained; release_measuring_dc accepts
// a null one.
HDC measuring_dc(HWND owner, HGDIOBJ* old)
{
    HDC dc = GetDC(owner);
    if (dc)
        *old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    return dc;
}

void release_measuring_dc(HWND owner, HDC dc, HGDIOBJ old)
{
    if (!dc)
        return;
    SelectObject(dc, old);
    ReleaseDC(owner, dc);
}

SIZE owner_measure(HWND owner, const Item& it)
{
    // The item's data value goes along in the structure so that the owner can tell which item is
    // meant. If the owner leaves the sizes alone, they stay zero.
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
    SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    return SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
}

// A copy of a menu's items, taken under the lock, for work that sends messages.
std::vector<Item> items_of(const std::shared_ptr<Menu>& m)
{
    std::lock_guard lock(g_mutex);
    return m ? m->items : std::vector<Item>{};
}

std::vector<Item> items_of(HMENU menu)
{
    return items_of(get(menu));
}

// Lays out a popup in two passes: the first finds the size of each item and the widest label and
// accelerator, the second places the items column by column. It may send WM_MEASUREITEM, so it
// works on a copy of the items without holding the lock.
Measured measure_popup(HMENU menu, HWND owner)
{
    Measured out;
    auto m = get(menu);
    if (!m)
        return out;
    std::vector<Item> items = items_of(m);
    HGDIOBJ old = nullptr;
    HDC dc = measuring_dc(owner, &old);
    TEXTMETRICA tm{};
    if (dc)
        GetTextMetricsA(dc, &tm);
    int textHeight = std::max<int>(tm.tmHeight, GetSystemMetrics(SM_CYMENUCHECK));
    // Columns start at MF_MENUBREAK / MF_MENUBARBREAK items.
    struct Column
    {
        size_t first, last;
        int width;
    };
    std::vector<Column> columns;
    std::vector<SIZE> sizes(items.size());
    int labelWidth = 0, accelWidth = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // The first item opens a column even without a break flag; otherwise columns.back() below
        // would be called on an empty vector.
        if (i == 0 || (it.type & (MF_MENUBREAK | MF_MENUBARBREAK)))
            columns.push_back(Column{i, i, 0});
        columns.back().last = i;
        SIZE s{0, 0};
        if (it.type & MF_SEPARATOR) {
            s = SIZE{0, kSeparatorHeight};
        } else if (it.type & MF_OWNERDRAW) {
            s = owner_measure(owner, it);
            s.cx += kCheckColumn;
        } else if (it.type & MF_BITMAP) {
            BITMAP bm{};
            if (it.bitmap && GetObjectA(it.bitmap, sizeof bm, &bm))
                s = SIZE{bm.bmWidth, bm.bmHeight};
            s.cy = std::max<LONG>(s.cy, textHeight + 4);
        } else if (dc) {
            auto [label, accel] = split_tab(it.text);
            SIZE l = text_size(dc, label);
            SIZE a = accel.empty() ? SIZE{0, 0} : text_size(dc, accel);
            // Text items report no width of their own. The widest label and accelerator of the
            // whole popup are gathered instead, so its columns share one minimum width.
            labelWidth = std::max<int>(labelWidth, l.cx);
            accelWidth = std::max<int>(accelWidth, a.cx);
            s = SIZE{0, textHeight + 4};
        }
        sizes[i] = s;
    }
    release_measuring_dc(owner, dc, old);
    // With a widest label of 60 and a widest accelerator of 40, a row is 18 + 60 + 12 + 40 + 18 =
    // 148 wide. Without accelerators the gap of 12 disappears as well, leaving 96.
    int textColumn = kCheckColumn + labelWidth + (accelWidth ? 12 + accelWidth : 0) + kArrowColumn;
    int x = kPopupFrame;
    int height = 0;
    out.items.resize(items.size());
    for (Column& c : columns) {
        int width = textColumn;
        // An owner-drawn or bitmap item wider than the text layout widens its own column only.
        for (size_t i = c.first; i <= c.last; ++i)
            width = std::max<int>(width, sizes[i].cx);
        int y = kPopupFrame;
        for (size_t i = c.first; i <= c.last; ++i) {
            out.items[i] = RECT{x, y, x + width, y + sizes[i].cy};
            y += sizes[i].cy;
        }
        height = std::max(height, y);
        x += width;
    }
    // x already includes the left frame and height the top one, so one more frame is added to
    // each. A single column of 148 gives 3 + 148 + 3 = 154; the minimums keep a popup with tiny
    // items at 49 by 13.
    out.size = SIZE{std::max(x, 2 * kPopupFrame + 40) + kPopupFrame,
                    std::max(height, 2 * kPopupFrame + 4) + kPopupFrame};
    return out;
}

// The menu bar of a window: its area and its items in window coordinates.
Measured measure_bar(HWND window, RECT* area)
{
    Measured out;
    auto w = find(window);
    if (!w || !has_menu_bar(*w))
        return out;
    // The scroll bar styles are masked out so that the bar is laid out from the insets of a frame
    // without scroll bars.
    RECT in = nonclient_insets(w->style & ~(WS_VSCROLL | WS_HSCROLL), w->exStyle, false);
    int width = w->rect.right - w->rect.left;
    RECT bar{in.left, in.top, width - in.right, in.top + GetSystemMetrics(SM_CYMENU)};
    if (area)
        *area = bar;
    auto m = get(w->menu);
    if (!m)
        return out;
    std::vector<Item> items = items_of(m);
    HGDIOBJ old = nullptr;
    HDC dc = measuring_dc(window, &old);
    int x = bar.left;
    for (const Item& it : items) {
        int itemWidth = 0;
        if (it.type & MF_OWNERDRAW)
            itemWidth = owner_measure(window, it).cx;
        else if (!(it.type & MF_SEPARATOR) && dc)
            itemWidth = text_size(dc, split_tab(it.text).first).cx + 2 * kBarPadding;
        else
            itemWidth = 6;
        // The bottom row of pixels of the bar is left out of the items, so highlighting an item
        // does not cover it.
        out.items.push_back(RECT{x, bar.top, x + itemWidth, bar.bottom - 1});
        x += itemWidth;
    }
    release_measuring_dc(window, dc, old);
    out.size = SIZE{bar.right - bar.left, bar.bottom - bar.top};
    return out;
}

// The marks of the classic look, in the text colour: a check, a bullet, a submenu arrow.
void draw_mark(HDC dc, int kind, int x, int y, COLORREF color)
{
    static const int kCheck[7][2] = {{2, 4}, {3, 5}, {4, 6}, {3, 5}, {2, 4}, {1, 3}, {0, 2}};
    static const int kBullet[5][2] = {{1, 3}, {0, 4}, {0, 4}, {0, 4}, {1, 3}};
    static const int kArrow[4][2] = {{0, 6}, {1, 5}, {2, 4}, {3, 3}};
    HBRUSH brush = CreateSolidBrush(color);
    auto column = [&](int cx, int top, int bottom) {
        // FillRect leaves out the right and bottom edges, hence the + 1 on both.
        RECT r{x + cx, y + top, x + cx + 1, y + bottom + 1};
        FillRect(dc, &r, brush);
    };
    if (kind == 0)
        for (int i = 0; i < 7; ++i)
            column(i, kCheck[i][0], kCheck[i][1]);
    else if (kind == 1)
        for (int i = 0; i < 5; ++i)
            column(i + 1, kBullet[i][0] + 1, kBullet[i][1] + 1);
    else
        for (int i = 0; i < 4; ++i)
            column(i, kArrow[i][0], kArrow[i][1]);
    DeleteObject(brush);
}

// Draws one item for both the bar and the popups. The highlight comes from the hot argument, which
// callers take from the tracker's current selection, so a repaint during tracking shows the same
// state.
void draw_item(HDC dc, HWND owner, HMENU menu, const Item& it, RECT r, bool hot, bool bar)
{
    if (it.type & MF_OWNERDRAW) {
        UINT itemState = (hot ? ODS_SELECTED : 0) | ((it.state & MF_CHECKED) ? ODS_CHECKED : 0) |
                         ((it.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                         ((it.state & MF_DISABLED) ? ODS_DISABLED : 0);
        // For menus the window field of this structure carries the menu handle instead. The owner
        // draws the whole item, background included, so nothing else is painted afterwards.
        DRAWITEMSTRUCT dis{
            ODT_MENU, 0, it.id,  ODA_DRAWENTIRE, itemState, reinterpret_cast<HWND>(menu),
            dc,       r, it.data};
        SendMessageA(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (it.type & MF_SEPARATOR) {
        if (!bar) {
            RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1,
                      (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        }
        return;
    }
    bool isEnabled = enabled(it);
    // A selected popup item is filled with the highlight colour, while a selected bar item keeps
    // the menu colour and gets a sunken edge. The text colour below follows the same split.
    if (hot && !bar) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    } else {
        FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
        if (hot && bar) {
            RECT edge = r;
            DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
        }
    }
    if (it.type & MF_BITMAP) {
        if (it.bitmap) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ oldBitmap = SelectObject(memory, it.bitmap);
            BITMAP bm{};
            GetObjectA(it.bitmap, sizeof bm, &bm);
            BitBlt(dc, r.left + (bar ? 0 : kCheckColumn), r.top, bm.bmWidth, bm.bmHeight, memory, 0,
                   0, SRCCOPY);
            // The item's bitmap is taken out of the memory context before that is deleted, because
            // the bitmap is still needed for later paints.
            SelectObject(memory, oldBitmap);
            DeleteDC(memory);
        }
        return;
    }
    // A selected but disabled popup item is drawn in gray on the highlight. An unselected disabled
    // item is drawn by draw_control_text further down, in its disabled look.
    COLORREF color = hot && !bar ? GetSysColor(isEnabled ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT)
                                 : GetSysColor(COLOR_MENUTEXT);
    COLORREF oldColor = SetTextColor(dc, color);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    auto [label, accel] = split_tab(it.text);
    if (bar) {
        RECT t = r;
        // The label of an open bar item moves one pixel right and down, which together with the
        // sunken edge makes it look pressed.
        if (hot)
            OffsetRect(&t, 1, 1);
        if (isEnabled)
            DrawTextA(dc, label.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        else
            draw_control_text(dc, label, t, DT_SINGLELINE | DT_VCENTER | DT_CENTER, false);
    } else {
        int middle = (r.top + r.bottom) / 2;
        // The marks are at most seven rows high, so starting three above the middle centres them:
        // for an item from 20 to 37 the middle is 28 and the rows run from 25 to 31.
        if (it.state & MF_CHECKED)
            draw_mark(dc, (it.type & MFT_RADIOCHECK) ? 1 : 0, r.left + 6, middle - 3, color);
        // Label and accelerator share this rectangle, one aligned left and the other right. It
        // ends before the arrow column, so a submenu arrow does not touch the text.
        RECT t{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
        UINT format = DT_SINGLELINE | DT_VCENTER;
        bool embossed = !isEnabled && !hot;
        if (embossed) {
            draw_control_text(dc, label, t, format | DT_LEFT, false);
            if (!accel.empty())
                draw_control_text(dc, accel, t, format | DT_RIGHT, false);
        } else {
            DrawTextA(dc, label.c_str(), -1, &t, format | DT_LEFT);
            if (!accel.empty())
                DrawTextA(dc, accel.c_str(), -1, &t, format | DT_RIGHT);
        }
        if (it.sub)
            draw_mark(dc, 2, r.right - kArrowColumn + 7, middle - 3, color);
    }
    // The caller uses the same device context for the next items and its own drawing, so the text
    // settings are put back.
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
}

// ---- Tracking --------------------------------------------------------------------------------

struct Level
{
    HMENU menu = nullptr;
    HWND window = nullptr; // the popup window; the owner for the bar
    bool bar = false;
    // Index of the selected item, -1 for none. next_selectable treats a negative value as a
    // position before the first or after the last item, depending on the direction.
    int hot = -1;
    // The index in the parent level of the item that opened this popup, also sent to the owner
    // with WM_INITMENUPOPUP.
    int parentIndex = 0;
    std::vector<RECT> rects; // screen coordinates
    RECT area{};             // screen coordinates
};

// The state of one menu session, living on the stack of track_menu_bar or TrackPopupMenuEx. levels
// is a stack: the front is the bar or first popup, the back is the deepest open popup, which
// receives the keys.
struct Tracker
{
    HWND owner = nullptr;
    UINT flags = 0;
    // False for TPM_NONOTIFY; then the menu notifications such as WM_INITMENUPOPUP, WM_MENUSELECT
    // and WM_ENTERIDLE are not sent to the owner.
    bool notify = true;
    bool system = false;
    bool popupMenu = false; // TrackPopupMenu rather than a menu bar
    std::vector<Level> levels;
    // Set by finish and watched by run. Window procedures called during a message may set it too,
    // through EndMenu for instance, so code that has sent one checks it before opening more.
    bool done = false;
    bool chosen = false;
    UINT command = 0;
    // The window that run gave the mouse capture. Losing the capture to another window ends the
    // menu.
    HWND capture = nullptr;
};

// One session per thread is current. Painting, EndMenu and ChooseMenuCommand reach the running
// menu through this pointer, as they get no Tracker passed in.
thread_local Tracker* t_tracker = nullptr;

// Makes a tracker the thread's current one from before its first popup is painted.
class TrackerScope
{
  public:
    // The outer tracker is remembered and put back at the end, so a nested popup opened with
    // TPM_RECURSE leaves the surrounding menu in working order.
    explicit TrackerScope(Tracker& t) : m_outer(t_tracker) { t_tracker = &t; }
    ~TrackerScope() { t_tracker = m_outer; }
    TrackerScope(const TrackerScope&) = delete;
    TrackerScope& operator=(const TrackerScope&) = delete;

  private:
    Tracker* m_outer;
};

// Paints at once instead of waiting for the queue. The painting code reads the selection from
// t_tracker, so hot must already hold its new value in t.levels when this is called.
void redraw(Tracker& t, const Level& level)
{
    if (level.bar) {
        invalidate_frame(t.owner);
        SendMessageA(t.owner, WM_NCPAINT, 1, 0);
    } else if (IsWindow(level.window)) {
        InvalidateRect(level.window, nullptr, TRUE);
        UpdateWindow(level.window);
    }
}

void close_from(Tracker& t, size_t first)
{
    while (t.levels.size() > first) {
        // The level is copied and removed before its window is destroyed, so messages sent during
        // the destruction no longer find it among the open levels. A bar is redrawn only after
        // removal, so it comes out without a highlight.
        Level level = t.levels.back();
        t.levels.pop_back();
        if (!level.bar && IsWindow(level.window))
            DestroyWindow(level.window);
        if (level.bar)
            redraw(t, level);
    }
}

void select_item(Tracker& t, size_t levelIndex, int index, bool byMouse)
{
    if (levelIndex >= t.levels.size())
        return;
    Level& level = t.levels[levelIndex];
    // An unchanged selection causes neither a repaint nor a message, so mouse moves within one
    // item do not flood the owner.
    if (level.hot == index)
        return;
    level.hot = index;
    // redraw runs window procedures, so the menu handle is copied first and the reference to the
    // level is not used after that call.
    HMENU menu = level.menu;
    redraw(t, level);
    if (!t.notify || index < 0)
        return;
    auto items = items_of(menu);
    if (static_cast<size_t>(index) >= items.size())
        return;
    const Item& it = items[static_cast<size_t>(index)];
    // The high word of WM_MENUSELECT mixes type, state and how the selection was made. A checked
    // command pointed at with the mouse gives MF_HILITE | MF_CHECKED | MF_MOUSESELECT, which is
    // 0x8088.
    UINT flags = (it.type & kTypeBits) | (it.state & kStateBits) | MF_HILITE |
                 (it.sub ? MF_POPUP : 0) | (byMouse ? MF_MOUSESELECT : 0) |
                 (t.system ? MF_SYSMENU : 0);
    // The message identifies a submenu by its position and a command by its id.
    UINT idOrIndex = it.sub ? static_cast<UINT>(index) : it.id;
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(idOrIndex, flags),
                 reinterpret_cast<LPARAM>(menu));
}

// Opens a popup level; anchor is the screen rectangle it must not cover (an item, or the
// point of TrackPopupMenu).
bool open_popup(Tracker& t, HMENU menu, RECT anchor, bool beside, int parentIndex, UINT align)
{
    // Sent before the items are counted and measured, so the owner can fill or update the menu now
    // and the popup shows the result.
    if (t.notify)
        SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(parentIndex, t.system ? 1 : 0));
    // An empty menu opens no window. done is tested because the owner may have ended the session
    // while handling the message above.
    if (GetMenuItemCount(menu) <= 0 || t.done)
        return false;
    Measured m = measure_popup(menu, t.owner);
    SIZE screen = display::current().screen_size();
    int x, y;
    if (beside) {
        // The popup overlaps its parent by the frame width, and its first item lines up with the
        // item that opened it. If it does not fit on the right it goes left: with an anchor from
        // 180 to 300, a width of 150 and a screen of 400, 297 + 150 is too far, so x becomes 180 -
        // 150 + 3 = 33.
        x = anchor.right - kPopupFrame;
        y = anchor.top - kPopupFrame;
        if (x + m.size.cx > screen.cx)
            x = anchor.left - m.size.cx + kPopupFrame;
    } else {
        x = anchor.left;
        y = anchor.bottom;
        if (align & TPM_CENTERALIGN)
            x -= m.size.cx / 2;
        else if (align & TPM_RIGHTALIGN)
            x -= m.size.cx;
        if (align & TPM_VCENTERALIGN)
            y -= m.size.cy / 2;
        else if (align & TPM_BOTTOMALIGN)
            y = anchor.top - m.size.cy;
        // A popup that would run off the bottom moves above the anchor if there is room. With an
        // anchor from 560 to 580, a height of 120 and a screen of 600, 580 + 120 does not fit, so
        // y becomes 440.
        if (y + m.size.cy > screen.cy && anchor.top - m.size.cy >= 0)
            y = anchor.top - m.size.cy;
    }
    // The inner max keeps the upper limit from falling below zero when the popup is larger than
    // the screen; std::clamp is undefined when its limits are reversed. Such a popup starts at 0.
    x = std::clamp<int>(x, 0, std::max<int>(0, screen.cx - m.size.cx));
    y = std::clamp<int>(y, 0, std::max<int>(0, screen.cy - m.size.cy));
    HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP, x, y,
                                 m.size.cx, m.size.cy, t.owner, nullptr, nullptr, nullptr);
    if (!popup)
        return false;
    // The window is created hidden. Its menu handle and its level must be in place before it is
    // shown, because WM_PAINT takes the menu from here and the rectangles from the level.
    SetWindowLongPtrA(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(menu));
    Level level;
    level.menu = menu;
    level.window = popup;
    level.parentIndex = parentIndex;
    level.area = RECT{x, y, x + m.size.cx, y + m.size.cy};
    for (RECT r : m.items) {
        OffsetRect(&r, x, y);
        level.rects.push_back(r);
    }
    t.levels.push_back(level);
    // Shown without activation, because run ends the menu as soon as the active window changes.
    SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(popup);
    return true;
}

// Where a screen point falls: the deepest level and the item there (-1 between items).
bool hit(const Tracker& t, POINT p, size_t* levelIndex, int* index)
{
    // Searched from the deepest level upwards because a submenu overlaps its parent and lies on
    // top of it. The frame of a popup counts as inside, with index -1.
    for (size_t l = t.levels.size(); l-- > 0;) {
        const Level& level = t.levels[l];
        if (!PtInRect(&level.area, p))
            continue;
        *levelIndex = l;
        *index = -1;
        for (size_t i = 0; i < level.rects.size(); ++i)
            if (PtInRect(&level.rects[i], p))
                *index = static_cast<int>(i);
        return true;
    }
    return false;
}

void open_sub_of(Tracker& t, size_t levelIndex, bool selectFirst);

// Only records the outcome; no window is closed here. That allows calls from message handlers in
// the middle of tracking, and run does the closing when it sees done.
void finish(Tracker& t, bool chosen, UINT command)
{
    t.done = true;
    t.chosen = chosen;
    t.command = command;
}

// The item at a level is taken: a submenu opens, a command ends the menu.
void activate(Tracker& t, size_t levelIndex, bool byKeyboard)
{
    Level& level = t.levels[levelIndex];
    auto items = items_of(level.menu);
    if (level.hot < 0 || static_cast<size_t>(level.hot) >= items.size())
        return;
    const Item& it = items[static_cast<size_t>(level.hot)];
    if (!selectable(it))
        return;
    if (it.sub) {
        // A submenu that is already open is not opened again, so releasing the mouse over its item
        // leaves it as it is.
        if (levelIndex + 1 >= t.levels.size())
            open_sub_of(t, levelIndex, byKeyboard);
        else if (byKeyboard && t.levels[levelIndex + 1].hot < 0)
            select_item(t, levelIndex + 1, 0, false);
        return;
    }
    // Choosing a disabled command does nothing, and the menu stays open.
    if (!enabled(it))
        return;
    finish(t, true, it.id);
}

// Steps with wrap-around and skips separators, but not disabled items. With four items and a
// separator at index 2, going down from 1 gives 3, and from 3 gives 0. Returns -1 for an empty
// menu or one of separators only.
int next_selectable(const std::vector<Item>& items, int from, int step)
{
    int count = static_cast<int>(items.size());
    if (count == 0)
        return -1;
    int i = from;
    for (int n = 0; n < count; ++n) {
        // count is added before the modulo so that stepping up from 0 does not go negative: (0 - 1
        // + 4) % 4 = 3. A negative start enters at the first item going down and at the last going
        // up.
        i = i < 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
        if (selectable(items[static_cast<size_t>(i)]))
            return i;
    }
    return -1;
}

// Replaces whatever is open below a level by the submenu of its selected item. The deeper levels
// are closed even if that item has no submenu or is disabled.
void open_sub_of(Tracker& t, size_t levelIndex, bool selectFirst)
{
    close_from(t, levelIndex + 1);
    Level& level = t.levels[levelIndex];
    auto items = items_of(level.menu);
    if (level.hot < 0 || static_cast<size_t>(level.hot) >= items.size())
        return;
    const Item& it = items[static_cast<size_t>(level.hot)];
    if (!it.sub || !enabled(it))
        return;
    // Copied because open_popup adds to t.levels, which may move the vector's contents and leave
    // the level reference dangling.
    RECT anchor = level.rects[static_cast<size_t>(level.hot)];
    bool bar = level.bar;
    int parentIndex = level.hot;
    if (!open_popup(t, it.sub, anchor, !bar, parentIndex, TPM_LEFTALIGN))
        return;
    if (selectFirst)
        select_item(t, t.levels.size() - 1, next_selectable(items_of(it.sub), -1, 1), false);
}

// The item under the mouse becomes its level's selection, with its submenu open.
void point_at(Tracker& t, size_t levelIndex, int index)
{
    close_from(t, levelIndex + 1);
    select_item(t, levelIndex, index, true);
    if (index >= 0)
        open_sub_of(t, levelIndex, false);
}

POINT message_point(const MSG& msg)
{
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // Non-client mouse messages already carry screen coordinates; client ones are relative to the
    // window of the message. The range ends six after WM_NCLBUTTONDBLCLK, at the double click of
    // the middle button.
    if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCLBUTTONDBLCLK + 6)
        return p;
    ClientToScreen(msg.hwnd, &p);
    return p;
}

void handle_mouse(Tracker& t, const MSG& msg)
{
    UINT m = msg.message;
    // Non-client mouse messages are numbered in the same order as the client ones, so a shift maps
    // them: 0xA1, the left button press, becomes 0x201. The rest of the function then handles both
    // alike.
    if (m >= WM_NCMOUSEMOVE && m <= WM_NCLBUTTONDBLCLK + 6)
        m = m - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    POINT p = message_point(msg);
    size_t levelIndex = 0;
    int index = -1;
    bool inside = hit(t, p, &levelIndex, &index);
    bool anyButton = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                     m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK;
    // The right button chooses an item only if the caller asked for it with TPM_RIGHTBUTTON.
    bool release = m == WM_LBUTTONUP || (m == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
    if (m == WM_MOUSEMOVE) {
        // Moving off the menu keeps the selection and the open submenus, so the pointer can cross
        // a gap without closing anything.
        if (!inside)
            return;
        Level& level = t.levels[levelIndex];
        if (level.bar) {
            // Moving along the bar while a popup is open opens the one under the mouse.
            if (index >= 0 && index != level.hot && t.levels.size() > 1)
                point_at(t, 0, index);
            return;
        }
        if (index != level.hot)
            point_at(t, levelIndex, index);
        return;
    }
    if (anyButton) {
        if (!inside) {
            // A press outside ends the menu. run has taken the message from the queue and does not
            // dispatch it, so the window under the pointer does not receive this click.
            finish(t, false, 0);
            return;
        }
        Level& level = t.levels[levelIndex];
        if (level.bar) {
            if (index >= 0 && index == level.hot && t.levels.size() > 1) {
                finish(t, false, 0); // a second click on the open item closes the menu
                return;
            }
            point_at(t, 0, index);
            return;
        }
        if (index != level.hot)
            point_at(t, levelIndex, index);
        return;
    }
    if (release && inside) {
        Level& level = t.levels[levelIndex];
        // Releasing over the bar is ignored, so the click that opens a menu from the bar leaves it
        // open.
        if (level.bar || index < 0)
            return;
        if (index != level.hot)
            select_item(t, levelIndex, index, true);
        activate(t, levelIndex, false);
    }
}

// A mnemonic: the item whose text has &c; the owner is asked when none has.
int find_mnemonic(const std::vector<Item>& items, char c)
{
    auto lower = [](char x) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
    };
    // Only the first single & of an item counts, compared without regard to case, and && stands
    // for a literal ampersand. "Save && &Quit" is therefore found by q. If several items match,
    // the first one wins.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& s = items[i].text;
        for (size_t k = 0; k + 1 < s.size(); ++k) {
            if (s[k] != '&')
                continue;
            if (s[k + 1] == '&') {
                ++k;
                continue;
            }
            if (lower(s[k + 1]) == lower(c))
                return static_cast<int>(i);
            break;
        }
    }
    return -1;
}

void handle_key(Tracker& t, const MSG& msg)
{
    if (t.levels.empty())
        return;
    // Keys go to the deepest open level; the levels above it keep their selection.
    size_t deepest = t.levels.size() - 1;
    Level& level = t.levels[deepest];
    auto items = items_of(level.menu);
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        char c = static_cast<char>(msg.wParam);
        int index = find_mnemonic(items, c);
        if (index < 0 && t.notify) {
            LRESULT r =
                SendMessageA(t.owner, WM_MENUCHAR,
                             MAKEWPARAM(static_cast<BYTE>(c),
                                        (level.bar ? 0 : MF_POPUP) | (t.system ? MF_SYSMENU : 0)),
                             reinterpret_cast<LPARAM>(level.menu));
            if (HIWORD(r) == MNC_CLOSE) {
                finish(t, false, 0);
                return;
            }
            // The owner answers with an action in the high word and an item index in the low word.
            // MNC_EXECUTE continues below as if a mnemonic had matched, while MNC_SELECT only
            // highlights the item.
            if (HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT)
                index = LOWORD(r);
            // The index comes from the owner, so one past the end is turned into no item.
            if (index >= static_cast<int>(items.size()))
                index = -1;
            if (HIWORD(r) == MNC_SELECT && index >= 0) {
                select_item(t, deepest, index, false);
                return;
            }
        }
        if (index >= 0) {
            select_item(t, deepest, index, false);
            activate(t, deepest, true);
        }
        return;
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return;
    switch (msg.wParam) {
    case VK_ESCAPE:
        // Escape goes back one level. From a popup below the bar it returns to the bar with the
        // item still selected; a second Escape then ends the menu.
        if (t.levels.size() == 1) {
            finish(t, false, 0);
        } else {
            close_from(t, deepest);
        }
        break;
    case VK_MENU:
    case VK_F10:
        finish(t, false, 0);
        break;
    case VK_UP:
    case VK_DOWN:
        if (level.bar) {
            // On the bar, up and down do not move the selection; both open the menu of the
            // selected item.
            open_sub_of(t, deepest, true);
        } else {
            select_item(t, deepest,
                        next_selectable(items, level.hot, msg.wParam == VK_DOWN ? 1 : -1), false);
        }
        break;
    case VK_LEFT:
    case VK_RIGHT: {
        bool right = msg.wParam == VK_RIGHT;
        if (level.bar) {
            select_item(t, 0, next_selectable(items, level.hot, right ? 1 : -1), false);
            break;
        }
        // Right opens a submenu if the selected item has one. Left closes a nested popup. What
        // remains, with a bar at the front, moves on to the neighbouring top-level menu.
        if (right && level.hot >= 0 && static_cast<size_t>(level.hot) < items.size() &&
            items[static_cast<size_t>(level.hot)].sub) {
            open_sub_of(t, deepest, true);
            break;
        }
        if (!right && deepest > 0 && !t.levels[deepest - 1].bar) {
            close_from(t, deepest);
            break;
        }
        if (t.levels[0].bar) {
            // Across the bar: the next or previous top-level menu opens.
            auto barItems = items_of(t.levels[0].menu);
            // Worked out from the current selection before that is overwritten two lines further
            // down.
            int next = next_selectable(barItems, t.levels[0].hot, right ? 1 : -1);
            close_from(t, 1);
            t.levels[0].hot = -2; // forces the selection message
            select_item(t, 0, next, false);
            open_sub_of(t, 0, true);
        }
        break;
    }
    case VK_RETURN:
    case VK_SPACE:
        // On the bar, space does nothing; in a popup it works like return.
        if (msg.wParam == VK_SPACE && level.bar)
            break;
        activate(t, deepest, true);
        break;
    default:
        break;
    }
}

bool is_mouse(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           (m >= WM_NCMOUSEMOVE && m <= WM_NCLBUTTONDBLCLK + 6);
}

bool is_key(UINT m)
{
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

// The modal loop of a menu; answers the command chosen, 0 when none.
UINT run(Tracker& t)
{
    kinemo::testing::MenuScript script;
    {
        std::lock_guard lock(g_scriptMutex);
        script = g_script;
    }
    bool headless = std::strcmp(display::current().name(), "headless") == 0;
    if (!t.levels.empty()) {
        // With a bar the owner gets the capture, otherwise the first popup does. That window stays
        // open while submenus come and go, so the capture survives them.
        t.capture = t.levels.back().bar ? t.owner : t.levels.front().window;
        SetCapture(t.capture);
    }
    // The script runs after the capture is set and before the first wait. If it chooses a command
    // or ends the menu, done is set and the loop below is not entered.
    if (script && !t.done) {
        HWND popup = nullptr;
        // Leaves the deepest popup, or null when only the bar is shown.
        for (const Level& level : t.levels)
            if (!level.bar)
                popup = level.window;
        script(popup, t.levels.empty() ? nullptr : t.levels.front().menu);
    }
    bool quit = false;
    int quitCode = 0;
    bool idleSent = false;
    HWND active = GetActiveWindow();
    while (!t.done && !t.levels.empty()) {
        // The owner may have been destroyed by a message handled in the previous round, so this is
        // checked before anything else is done with it.
        if (!IsWindow(t.owner)) {
            finish(t, false, 0);
            break;
        }
        if (GetCapture() != t.capture || GetActiveWindow() != active) {
            finish(t, false, 0); // someone else took the mouse, or the window was left
            break;
        }
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (t.notify && !idleSent) {
                // The owner may do its idle work (and post what it needs) while the menu waits.
                idleSent = true;
                HWND popup = t.levels.back().bar ? nullptr : t.levels.back().window;
                // Sent once for each quiet period; the next message taken from the queue allows it
                // again. The loop then looks at the queue afresh, because the owner may have
                // posted something.
                SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(popup));
                continue;
            }
            // Without a screen nobody can choose an item, so with an empty queue and no timer to
            // wait for, WaitMessage could block forever.
            if (headless && !kinemo::testing::NextTimerDue(nullptr)) {
                std::fprintf(stderr, "menu closed: no screen and nothing left to choose from it\n");
                finish(t, false, 0);
                break;
            }
            WaitMessage();
            continue;
        }
        idleSent = false;
        if (msg.message == WM_QUIT) {
            // The quit message has been taken out of the queue, so it is remembered and posted
            // again after the cleanup; otherwise the outer message loop would miss it.
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            finish(t, false, 0);
            break;
        }
        if (call_msg_filter(&msg, MSGF_MENU))
            continue;
        if (is_mouse(msg.message)) {
            handle_mouse(t, msg);
            continue;
        }
        if (is_key(msg.message)) {
            // Translation puts the WM_CHAR into the queue, where a later round picks it up and
            // looks for a mnemonic. The key press itself is handled first.
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
                TranslateMessage(&msg);
            handle_key(t, msg);
            continue;
        }
        // Other messages, such as timers and paints, are dispatched normally, so the rest of the
        // program keeps running while the menu is open.
        DispatchMessageA(&msg);
    }
    if (t.levels.size() > 0 && t.levels[0].bar)
        t.levels[0].hot = -1;
    close_from(t, 0);
    // The capture is released only if it is still the menu's own; another window that took it over
    // keeps it.
    if (GetCapture() == t.capture && t.capture)
        ReleaseCapture();
    if (t.notify && IsWindow(t.owner)) {
        // Flags of 0xFFFF with a null menu are the standard sign that the menu has closed. The
        // exit message pairs with the WM_ENTERMENULOOP sent by the caller.
        SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(t.owner, WM_EXITMENULOOP, t.popupMenu ? TRUE : FALSE, 0);
    }
    if (quit)
        PostQuitMessage(quitCode);
    return t.chosen ? t.command : 0;
}

} // namespace

bool has_menu_bar(const Window& w)
{
    // A child window is ruled out first, because for child windows Windows uses the menu value as
    // a control id.
    return !(w.style & WS_CHILD) && w.menu && get(w.menu) != nullptr;
}

int menu_bar_height(const Window& w)
{
    return has_menu_bar(w) ? GetSystemMetrics(SM_CYMENU) : 0;
}

void draw_menu_bar(HWND window, HDC dc)
{
    RECT area{};
    Measured m = measure_bar(window, &area);
    // measure_bar leaves the area empty when the window has no bar, so there is nothing to paint.
    if (IsRectEmpty(&area))
        return;
    FillRect(dc, &area, GetSysColorBrush(COLOR_MENU));
    auto w = find(window);
    auto items = items_of(w ? w->menu : nullptr);
    int hot = -1;
    // The highlight belongs to this bar only if the running session started from a bar and is
    // owned by this window. A popup opened with TrackPopupMenu leaves the bar unmarked.
    if (t_tracker && !t_tracker->levels.empty() && t_tracker->levels[0].bar &&
        t_tracker->owner == window)
        hot = t_tracker->levels[0].hot;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // Measuring may have sent messages that changed the menu, so both sizes limit the loop. If the
    // window is gone, items is empty and w is not dereferenced.
    for (size_t i = 0; i < items.size() && i < m.items.size(); ++i)
        draw_item(dc, window, w->menu, items[i], m.items[i], static_cast<int>(i) == hot, true);
    SelectObject(dc, old);
}

// Runs a session that starts from the bar, opened by a click, by a mnemonic, or, with a zero key,
// by selecting the first item without opening it. A bar is refused while a menu is already tracked
// on this thread or while the window is disabled.
void track_menu_bar(HWND window, UINT key, POINT screen, bool byMouse)
{
    if (t_tracker)
        return;
    HWND top = root_of(window);
    auto w = find(top);
    if (!w || !has_menu_bar(*w) || (w->style & WS_DISABLED))
        return;
    HMENU menu = w->menu;
    auto items = items_of(menu);
    int index = -1;
    Tracker t;
    TrackerScope scope(t);
    t.owner = top;
    t.notify = true;
    if (!byMouse && key) {
        index = find_mnemonic(items, static_cast<char>(key));
        // An unknown mnemonic ends here, before WM_ENTERMENULOOP is sent, so no exit message is
        // owed to the owner.
        if (index < 0) {
            MessageBeep(0);
            return;
        }
    }
    SendMessageA(top, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(top, WM_SETCURSOR, reinterpret_cast<WPARAM>(top), MAKELONG(HTMENU, 0));
    SendMessageA(top, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    RECT area{};
    // Measured after WM_INITMENU so that changes the owner makes to the bar in response are
    // reflected in the rectangles.
    Measured m = measure_bar(top, &area);
    POINT origin = window_to_screen_offset(*w);
    Level bar;
    bar.menu = menu;
    bar.window = top;
    bar.bar = true;
    bar.area = area;
    // Measured in window coordinates, while levels keep screen coordinates; the item rectangles
    // below are moved by the same offset.
    OffsetRect(&bar.area, origin.x, origin.y);
    for (RECT r : m.items) {
        OffsetRect(&r, origin.x, origin.y);
        bar.rects.push_back(r);
    }
    t.levels.push_back(bar);
    if (byMouse) {
        size_t levelIndex = 0;
        if (hit(t, screen, &levelIndex, &index) && index >= 0) {
            select_item(t, 0, index, true);
            open_sub_of(t, 0, false);
        }
    } else {
        select_item(t, 0, index >= 0 ? index : next_selectable(items, -1, 1), false);
        if (index >= 0)
            open_sub_of(t, 0, true);
    }
    UINT command = run(t);
    // Posted rather than sent, so the command is handled after this function has returned and the
    // session is over. Command 0 means that nothing was chosen.
    if (command && IsWindow(top))
        PostMessageA(top, WM_COMMAND, command, 0);
}

bool menu_tracking()
{
    return t_tracker != nullptr;
}

void window_destroyed_menu(HWND window, HMENU menu)
{
    // Checked with get first, so that a value that is not a menu does not reach DestroyMenu and
    // set the last error.
    if (menu && get(menu))
        DestroyMenu(menu);
    HMENU system = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_systemMenus.find(window);
        if (it != g_systemMenus.end()) {
            // Taken out of the map under the lock and destroyed afterwards, so the map does not
            // name a destroyed menu.
            system = it->second;
            g_systemMenus.erase(it);
        }
    }
    if (system)
        DestroyMenu(system);
}

LRESULT CALLBACK menu_popup_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        // A click on the popup must not activate it: run compares the active window on each round
        // and would close the menu.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_MENU));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        HMENU menu = reinterpret_cast<HMENU>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // The rectangles and the selection come from the tracker's level for this window. Without
        // such a level only the frame is drawn.
        const Level* level = nullptr;
        if (t_tracker)
            for (const Level& l : t_tracker->levels)
                if (l.window == window)
                    level = &l;
        HWND owner = t_tracker ? t_tracker->owner : GetWindow(window, GW_OWNER);
        auto items = items_of(menu);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        if (level) {
            // The level's rectangles date from when the popup was opened, while the items are
            // fetched now, so the loop stops at the shorter of the two.
            for (size_t i = 0; i < items.size() && i < level->rects.size(); ++i) {
                RECT item = level->rects[i];
                // The rectangles are kept in screen coordinates and are moved back to client
                // coordinates for drawing.
                OffsetRect(&item, -origin.x, -origin.y);
                draw_item(dc, owner, menu, items[i], item, static_cast<int>(i) == level->hot,
                          false);
            }
        }
        SelectObject(dc, old);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace kinemo::user

namespace kinemo::testing {

// Acts on the menu tracked by the calling thread, typically from a menu script or a handler that
// runs inside the modal loop. It marks the command as chosen, and run then closes the menu and
// returns it.
bool ChooseMenuCommand(UINT command)
{
    using namespace kinemo::user;
    if (!t_tracker || t_tracker->levels.empty() || t_tracker->done)
        return false;
    // Found in the tracked menu or its submenus, and enabled all the way down.
    std::function<bool(HMENU, int)> allowed = [&](HMENU menu, int depth) {
        if (depth > 16)
            return false;
        for (const Item& it : items_of(menu)) {
            // A disabled item is skipped together with its submenu, since a user could not open it
            // to reach the commands inside.
            if (!enabled(it) || (it.type & MF_SEPARATOR))
                continue;
            if (it.sub ? allowed(it.sub, depth + 1) : it.id == command)
                return true;
        }
        return false;
    };
    if (!allowed(t_tracker->levels.front().menu, 0))
        return false;
    finish(*t_tracker, true, command);
    return true;
}

// Returns the previous script so that a test can put it back. A session that has already copied
// the old script is not affected.
MenuScript SetMenuScript(MenuScript script)
{
    std::lock_guard lock(kinemo::user::g_scriptMutex);
    MenuScript previous = std::move(kinemo::user::g_script);
    kinemo::user::g_script = std::move(script);
    return previous;
}

} // namespace kinemo::testing

using namespace kinemo::user;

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
    // The submenus go with it, so a submenu needed later must first be detached with RemoveMenu.
    destroy_tree(menu, 0);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu)
{
    return get(menu) != nullptr;
}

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

BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    auto m = get_checked(menu);
    if (!m)
        return FALSE;
    // Checked before the item is built, so an unknown submenu handle leaves the menu unchanged.
    if ((flags & MF_POPUP) && !get(reinterpret_cast<HMENU>(idNewItem))) {
        SetLastError(1401);
        return FALSE;
    }
    Item item = item_from_flags(flags, idNewItem, newItem);
    {
        std::lock_guard lock(g_mutex);
        if ((flags & MF_BYPOSITION) || position == static_cast<UINT>(-1)) {
            // A position past the end appends: with three items, position 10 or -1 inserts at
            // index 3.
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
            // By command, the new item goes in front of the one found, which may sit in a submenu.
            // The menu that really changed is the one passed to menu_changed.
            m = holder;
        }
    }
    menu_changed(m);
    return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idNewItem, newItem);
}

BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    if (!get_checked(menu))
        return FALSE;
    HMENU oldSub = nullptr;
    std::shared_ptr<Menu> holder;
    {
        std::lock_guard lock(g_mutex);
        size_t index = 0;
        if (!locate(menu, position, flags & MF_BYPOSITION, &holder, &index)) {
            SetLastError(1456);
            return FALSE;
        }
        Item& it = holder->items[index];
        // The item is replaced as a whole, so a check mark or disabled state is lost unless the
        // new flags repeat it.
        Item replacement = item_from_flags(flags, idNewItem, newItem);
        // Passing the same submenu again keeps it; only one that is no longer referred to by this
        // item is marked for destruction.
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

// Takes the item out but leaves its submenu alive, so the submenu can be used elsewhere or must be
// destroyed by the caller. DeleteMenu is the variant that destroys it.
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
        // The submenu has to be looked up before RemoveMenu erases the item that names it.
        if (locate(menu, position, flags & MF_BYPOSITION, &holder, &index))
            sub = holder->items[index].sub;
    }
    if (!RemoveMenu(menu, position, flags))
        return FALSE;
    if (sub)
        destroy_tree(sub, 0);
    return TRUE;
}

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
        // The previous bits are the result, so the caller can restore them: enabling a grayed item
        // returns MF_GRAYED. Failure gives -1, as 0 means that the item was enabled.
        previous = it.state & (MF_GRAYED | MF_DISABLED);
        it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    }
    menu_changed(holder);
    return static_cast<BOOL>(previous);
}

// Returns the previous check bit, or -1 if there is no such item. There is no menu_changed call,
// because text items on a bar show no check mark; a popup shows the new state when it is next
// painted.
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
        // The whole range is validated before the first item is touched, so a bad range changes
        // nothing.
        if (last >= holder->items.size() || first > last || check < first || check > last)
            return FALSE;
        for (UINT i = first; i <= last; ++i) {
            Item& it = holder->items[i];
            bool on = i == check;
            it.state = (it.state & ~MF_CHECKED) | (on ? MF_CHECKED : 0);
            if (on)
                it.type |= MFT_RADIOCHECK;
            found |= on;
        }
        return found;
    }
    // By command: the items of the menu that holds first, from first to the one with last.
    size_t lastIndex = firstIndex;
    // Searches forward only and within the one menu, so last must stand at or after first in the
    // same menu.
    while (lastIndex < holder->items.size() && holder->items[lastIndex].id != last)
        ++lastIndex;
    if (lastIndex >= holder->items.size())
        return FALSE;
    for (size_t i = firstIndex; i <= lastIndex; ++i) {
        Item& it = holder->items[i];
        // Items in the range other than the chosen one lose their check. If no item in the range
        // has the id, the range ends up unchecked and the result is FALSE.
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
        it.state = (it.state & ~MF_HILITE) | (hilite & MF_HILITE);
    }
    if (window && IsWindow(window))
        invalidate_frame(window);
    return TRUE;
}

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

UINT WINAPI GetMenuItemID(HMENU menu, int position)
{
    auto m = get(menu);
    if (!m)
        return static_cast<UINT>(-1);
    std::lock_guard lock(g_mutex);
    if (position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const Item& it = m->items[static_cast<size_t>(position)];
    // A submenu has no command, which is reported as -1, and a separator as 0 even if it was given
    // an id.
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
        // The count is limited to 255 so that it fits into the second byte of the result. A
        // checked item with a submenu of three items gives 0x300 | 0x08 | 0x10 = 0x318.
        UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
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
        if (it.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))
            return 0;
        s = it.text;
    }
    // Without a buffer the full length is returned, without the terminator, so that callers can
    // size one.
    if (!text || maxCount <= 0)
        return static_cast<int>(s.size());
    // maxCount includes the terminator: "Open" with a maxCount of 3 is copied as "Op" and returns
    // 2.
    size_t n = std::min(s.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
    return static_cast<int>(n);
}

BOOL WINAPI GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info)
{
    // The structure is accepted without its last field, as older callers pass it. hbmpItem is
    // touched only when cbSize covers it.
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
        if ((info->fMask & MIIM_TYPE) && (it.type & MF_BITMAP)) {
            info->dwTypeData = reinterpret_cast<LPSTR>(it.bitmap);
        } else if (!(it.type & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP))) {
            // cch is the buffer size on the way in and the number of characters on the way out.
            // Requiring it to be positive keeps cch - 1 from wrapping around; without a buffer the
            // full length is reported.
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
    // MIIM_TYPE sets type and content together, so the old text and bitmap are dropped first. What
    // dwTypeData means depends on the new type.
    if (info->fMask & MIIM_TYPE) {
        it.type = info->fType & (kTypeBits | MFT_RADIOCHECK | MFT_RIGHTORDER);
        it.text.clear();
        it.bitmap = nullptr;
        if (it.type & MF_BITMAP)
            it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
        else if (!(it.type & (MF_SEPARATOR | MF_OWNERDRAW)) && info->dwTypeData)
            it.text = info->dwTypeData;
    }
    // MIIM_FTYPE changes the type without touching the content, so the bitmap bit is kept from the
    // item and ignored in the given type.
    if (info->fMask & MIIM_FTYPE)
        it.type = (it.type & MF_BITMAP) |
                  (info->fType & (kTypeBits | MFT_RADIOCHECK | MFT_RIGHTORDER) & ~MF_BITMAP);
    // Comes after the type changes so that the separator test sees the new type.
    if ((info->fMask & MIIM_STRING) && !(it.type & MF_SEPARATOR))
        it.text = info->dwTypeData ? info->dwTypeData : "";
    if (info->fMask & MIIM_STATE)
        it.state = info->fState & kStateBits;
    if (info->fMask & MIIM_ID)
        it.id = info->wID;
    if (info->fMask & MIIM_SUBMENU) {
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
    // The size test keeps this from reading past the end of a caller's shorter structure.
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
    // The item is completed before the menu is touched, so a refused submenu handle leaves the
    // menu as it was.
    Item it;
    if (!apply_info(it, info, nullptr)) {
        SetLastError(1401);
        return FALSE;
    }
    {
        std::lock_guard lock(g_mutex);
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

BOOL WINAPI SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    auto m = get_checked(menu);
    if (!m)
        return FALSE;
    std::lock_guard lock(g_mutex);
    // Item -1 means that no item is the default: the loop clears the bit everywhere in this menu,
    // and that counts as success.
    bool found = item == static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        bool on = item != static_cast<UINT>(-1) && (byPosition ? i == item : it.id == item);
        // Setting one default clears the others. Only the items of this menu are considered, not
        // those of its submenus.
        it.state = (it.state & ~MF_DEFAULT) | (on ? MF_DEFAULT : 0);
        found |= on;
    }
    return found;
}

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
    return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

BOOL WINAPI GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect)
{
    if (!rect)
        return FALSE;
    // The open levels are asked first, because a popup has rectangles only while it is shown. A
    // bar can also be measured while no menu is tracked. Both cases answer in screen coordinates.
    if (t_tracker) {
        for (const Level& level : t_tracker->levels) {
            if (level.menu == menu && item < level.rects.size()) {
                *rect = level.rects[item];
                return TRUE;
            }
        }
    }
    auto w = find(window);
    if (w && !(w->style & WS_CHILD) && w->menu == menu) {
        Measured m = measure_bar(window, nullptr);
        if (item >= m.items.size())
            return FALSE;
        *rect = m.items[item];
        POINT origin = window_to_screen_offset(*w);
        OffsetRect(rect, origin.x, origin.y);
        return TRUE;
    }
    return FALSE;
}

// An unknown menu has a count of -1, so the loop does not run and the result is -1, the same as
// for a point between items.
int WINAPI MenuItemFromPoint(HWND window, HMENU menu, POINT screen)
{
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        RECT r;
        if (GetMenuItemRect(window, menu, static_cast<UINT>(i), &r) && PtInRect(&r, screen))
            return i;
    }
    return -1;
}

// A null menu removes the bar. The menu that was there before is not destroyed and remains with
// the caller.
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
        // The lock on the window state is released before the menu mutex is taken, so this
        // function does not hold the two at once.
        std::lock_guard lock(state().mutex);
        w->menu = menu;
    }
    if (auto m = get(menu)) {
        std::lock_guard lock(g_mutex);
        m->window = window;
    }
    // Nothing moves or changes size, but the changed-frame flag makes the window work out its
    // client area again, since the bar may have appeared or gone.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU WINAPI GetMenu(HWND window)
{
    auto w = find(window);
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
    // A revert only discards the window's own copy and returns null. The next call without revert
    // builds a fresh menu with the standard items.
    if (revert) {
        if (existing) {
            {
                std::lock_guard lock(g_mutex);
                // The entry leaves the map before the menu is destroyed, so a lookup does not
                // return the handle of a destroyed menu.
                g_systemMenus.erase(window);
            }
            DestroyMenu(existing);
        }
        return nullptr;
    }
    if (existing)
        return existing;
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    std::lock_guard lock(g_mutex);
    g_systemMenus[window] = menu;
    return menu;
}

// Opens the popup at a screen point and does not return until the menu is closed. With
// TPM_RETURNCMD the result is the chosen command, 0 for none, and nothing is posted; otherwise the
// command is posted and the result is TRUE even if nothing was chosen.
BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, LPTPMPARAMS params)
{
    if (!get_checked(menu))
        return FALSE;
    if (!IsWindow(window)) {
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    if (t_tracker && !(flags & TPM_RECURSE)) {
        SetLastError(1444);
        return FALSE;
    }
    (void)params;
    Tracker t;
    TrackerScope scope(t);
    t.owner = window;
    t.flags = flags;
    t.popupMenu = true;
    t.notify = !(flags & TPM_NONOTIFY);
    if (t.notify) {
        SendMessageA(window, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    }
    // An empty rectangle at the point: top and bottom are equal, so flipping the popup upwards
    // makes it end exactly at the point.
    RECT anchor{x, y, x, y};
    if (!open_popup(t, menu, anchor, false, 0, flags)) {
        // WM_ENTERMENULOOP has already been sent, and run, which normally sends the matching exit,
        // is not reached on this path.
        if (t.notify)
            SendMessageA(window, WM_EXITMENULOOP, TRUE, 0);
        return FALSE;
    }
    UINT command = run(t);
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(command);
    if (command && IsWindow(window))
        PostMessageA(window, WM_COMMAND, command, 0);
    return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*)
{
    return TrackPopupMenuEx(menu, flags, x, y, window, nullptr);
}

// Affects the menu tracked by the calling thread. The windows are still open on return; run closes
// them when control gets back to its loop.
BOOL WINAPI EndMenu(void)
{
    if (!t_tracker)
        return FALSE;
    finish(*t_tracker, false, 0);
    return TRUE;
}

} // extern "C"
