// The modal tracking of popup menus and menu bars, from the mouse and the keyboard. Popups are
// top-level windows of the "#32768" class, tool windows kept on top, so that a screen-backed
// display places them itself. Headless, a menu left open on an idle queue closes with nothing
// chosen, unless a test's menu script answers it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "user/hooks.h"
#include "user/menu_private.h"
#include "winbase.h"

namespace kinemo::user::menus {

// Runs a menu as a stack of levels, with the bar or first popup at the bottom and open submenus
// above. track_menu_bar and TrackPopupMenuEx fill a Tracker, install it with TrackerScope, open
// the first levels and call run. That loop hands mouse and key messages to handlers which move the
// selection, open or close levels, or call finish. Since finish only sets marks, run does the
// closing and answers the command, which the entry points post or return. Through t_tracker,
// EndMenu and ChooseMenuCommand reach the innermost menu of their own thread.
constinit thread_local Tracker* t_tracker = nullptr;

namespace {

// The script is shared between threads, unlike the tracker, so it needs a lock.
std::mutex g_scriptMutex;
kinemo::testing::MenuScript g_script;

// Makes a tracker the thread's current one from before its first popup is painted.
class TrackerScope
{
  public:
    // The outer tracker is remembered and put back at the end, so when a nested TPM_RECURSE menu
    // closes, the menu beneath it is current again.
    explicit TrackerScope(Tracker& t) : m_outer(t_tracker) { t_tracker = &t; }
    ~TrackerScope() { t_tracker = m_outer; }
    TrackerScope(const TrackerScope&) = delete;
    TrackerScope& operator=(const TrackerScope&) = delete;

  private:
    Tracker* m_outer;
};

void redraw(Tracker& t, const Level& level)
{
    // A bar is part of the owner's frame, so it is repainted through WM_NCPAINT, where a wParam of
    // 1 means the whole frame.
    if (level.bar) {
        invalidate_frame(t.owner);
        SendMessageA(t.owner, WM_NCPAINT, 1, 0);
    } else if (IsWindow(level.window)) {
        InvalidateRect(level.window, nullptr, TRUE);
        UpdateWindow(level.window);
    }
}

// Closes levels from the deepest down until the given number remain: with three levels and first
// at 1, two submenus go and the bottom level stays. Each level is copied and popped before its
// window is destroyed or the bar redrawn, so messages handled meanwhile no longer find it in the
// tracker.
void close_from(Tracker& t, size_t first)
{
    while (t.levels.size() > first) {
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
    // An unchanged selection ends here, so the owner is not told twice about the same item. An
    // index of -1 goes on to clear the highlight, but sends no message.
    if (level.hot == index)
        return;
    level.hot = index;
    HMENU menu = level.menu;
    redraw(t, level);
    if (!t.notify || index < 0)
        return;
    auto items = items_of(menu);
    if (static_cast<size_t>(index) >= items.size())
        return;
    const Item& it = items[static_cast<size_t>(index)];
    UINT flags = (it.type & kTypeBits) | (it.state & kStateBits) | MF_HILITE |
                 (it.sub ? MF_POPUP : 0) | (byMouse ? MF_MOUSESELECT : 0) |
                 (t.system ? MF_SYSMENU : 0);
    // WM_MENUSELECT names a submenu by position and a command by id: a submenu at position 2 sends
    // 2 with MF_POPUP, a command with id 105 sends 105.
    UINT idOrIndex = it.sub ? static_cast<UINT>(index) : it.id;
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(idOrIndex, flags),
                 reinterpret_cast<LPARAM>(menu));
}

// Opens a popup level; anchor is the screen rectangle it must not cover (an item, or the
// point of TrackPopupMenu).
bool open_popup(Tracker& t, HMENU menu, RECT anchor, bool beside, int parentIndex, UINT align)
{
    // Sent before anything is counted or measured, because the owner may fill or change the menu
    // in answer to it.
    if (t.notify)
        SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(parentIndex, t.system ? 1 : 0));
    // The owner may also have called EndMenu while handling that message, which sets done; no
    // window must be opened then.
    if (GetMenuItemCount(menu) <= 0 || t.done)
        return false;
    Measured m = measure_popup(menu, t.owner);
    SIZE screen = display::current().screen_size();
    int x, y;
    if (beside) {
        // A submenu overlaps its parent by the frame width and flips to the left when it would run
        // off the screen. With an item from 150 to 250, a popup 100 wide and a screen 300 wide, x
        // is 247, which would end at 347, so it becomes 150 - 100 + 3 = 53.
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
        // A popup that would run off the bottom moves above the anchor if it fits there. With a
        // screen 600 high, an anchor from 500 to 520 and a height of 100, y goes from 520 to 400.
        if (y + m.size.cy > screen.cy && anchor.top - m.size.cy >= 0)
            y = anchor.top - m.size.cy;
    }
    // The inner max keeps the upper bound from going below zero, which std::clamp does not allow;
    // a popup larger than the screen starts at 0.
    x = std::clamp<int>(x, 0, std::max<int>(0, screen.cx - m.size.cx));
    y = std::clamp<int>(y, 0, std::max<int>(0, screen.cy - m.size.cy));
    HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP, x, y,
                                 m.size.cx, m.size.cy, t.owner, nullptr, nullptr, nullptr);
    if (!popup)
        return false;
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
    // The level goes on the stack before the window is shown, so that the first painting finds it
    // in the tracker.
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
    // The search starts at the deepest level because a submenu overlaps its parent, and in the
    // overlap the submenu must win.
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

// Only leaves marks. The levels stay on the stack until run sees done, so this can be called from
// inside a message handler while other functions still use them.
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
        // An open submenu is not opened again. A mouse click leaves it as it is, while the
        // keyboard moves into it if nothing there is selected yet.
        if (levelIndex + 1 >= t.levels.size())
            open_sub_of(t, levelIndex, byKeyboard);
        else if (byKeyboard && t.levels[levelIndex + 1].hot < 0)
            select_item(t, levelIndex + 1, 0, false);
        return;
    }
    // Taking a disabled command does nothing, and the menu stays open.
    if (!enabled(it))
        return;
    finish(t, true, it.id);
}

// Steps from an item to the next one that is not a separator, wrapping at both ends: with three
// items, from 2 by +1 gives (2 + 1 + 3) % 3 = 0. A negative start enters at the first item going
// forward and at the last going back. Disabled items are still visited. The answer is -1 when the
// menu is empty or holds separators alone, and may be the starting item itself when no other
// qualifies.
int next_selectable(const std::vector<Item>& items, int from, int step)
{
    int count = static_cast<int>(items.size());
    if (count == 0)
        return -1;
    int i = from;
    for (int n = 0; n < count; ++n) {
        i = i < 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
        if (selectable(items[static_cast<size_t>(i)]))
            return i;
    }
    return -1;
}

void open_sub_of(Tracker& t, size_t levelIndex, bool selectFirst)
{
    // Deeper levels are closed even if nothing opens afterwards, so the stack ends at this level
    // when the item has no submenu or is disabled.
    close_from(t, levelIndex + 1);
    Level& level = t.levels[levelIndex];
    auto items = items_of(level.menu);
    if (level.hot < 0 || static_cast<size_t>(level.hot) >= items.size())
        return;
    const Item& it = items[static_cast<size_t>(level.hot)];
    if (!it.sub || !enabled(it))
        return;
    // These are copied out because open_popup adds to the vector of levels, which may move its
    // elements and leave the reference dangling.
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
    // An index of -1, a gap between items, closes the deeper levels and clears the highlight.
    close_from(t, levelIndex + 1);
    select_item(t, levelIndex, index, true);
    if (index >= 0)
        open_sub_of(t, levelIndex, false);
}

POINT message_point(const MSG& msg)
{
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // Non-client mouse messages already carry screen coordinates; the others are relative to the
    // window they were sent to.
    if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCLBUTTONDBLCLK + 6)
        return p;
    ClientToScreen(msg.hwnd, &p);
    return p;
}

void handle_mouse(Tracker& t, const MSG& msg)
{
    UINT m = msg.message;
    // Non-client messages are shifted onto their client counterparts, which come in the same
    // order, so the tests below need one set of names: WM_NCLBUTTONDOWN, one past WM_NCMOUSEMOVE,
    // becomes WM_LBUTTONDOWN, one past WM_MOUSEMOVE.
    if (m >= WM_NCMOUSEMOVE && m <= WM_NCLBUTTONDBLCLK + 6)
        m = m - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    POINT p = message_point(msg);
    size_t levelIndex = 0;
    int index = -1;
    bool inside = hit(t, p, &levelIndex, &index);
    bool anyButton = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                     m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK;
    // The right button chooses an item only if the caller passed TPM_RIGHTBUTTON.
    bool release = m == WM_LBUTTONUP || (m == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
    if (m == WM_MOUSEMOVE) {
        if (!inside)
            return;
        Level& level = t.levels[levelIndex];
        if (level.bar) {
            // Moving along the bar while a popup is open opens the one under the mouse.
            if (index >= 0 && index != level.hot && t.levels.size() > 1)
                point_at(t, 0, index);
            return;
        }
        // Moving within the same item changes nothing, so its open submenu is not closed and
        // reopened with every mouse message.
        if (index != level.hot)
            point_at(t, levelIndex, index);
        return;
    }
    if (anyButton) {
        if (!inside) {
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
        // A press only selects. The command is taken on release, so one drag can go from the bar
        // into a popup and choose there.
        if (index != level.hot)
            point_at(t, levelIndex, index);
        return;
    }
    // A release outside the menu is ignored, unlike a press there, which closes it.
    if (release && inside) {
        Level& level = t.levels[levelIndex];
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
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& s = items[i].text;
        for (size_t k = 0; k + 1 < s.size(); ++k) {
            if (s[k] != '&')
                continue;
            // A doubled && is a literal ampersand and is stepped over. In "A && &B" the pair is
            // skipped and B is the mnemonic; the first single & settles the item, and later ones
            // are not looked at.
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
    size_t deepest = t.levels.size() - 1;
    Level& level = t.levels[deepest];
    auto items = items_of(level.menu);
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        char c = static_cast<char>(msg.wParam);
        int index = find_mnemonic(items, c);
        // The high word of the owner's reply is the action and the low word an item position.
        // MNC_SELECT only highlights that item, while MNC_EXECUTE falls through to take it as a
        // matching mnemonic would.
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
            if (HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT)
                index = LOWORD(r);
            // The position comes from the owner, so one past the end is treated as no item.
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
        // Escape goes back one level at a time; from a popup under the bar it returns to the bar,
        // and only at the last level does it end the menu.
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
        // On the bar either arrow opens the selected menu with its first selectable item
        // highlighted.
        if (level.bar) {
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
        if (right && level.hot >= 0 && static_cast<size_t>(level.hot) < items.size() &&
            items[static_cast<size_t>(level.hot)].sub) {
            open_sub_of(t, deepest, true);
            break;
        }
        // Left closes a submenu only if its parent is itself a popup. Directly under the bar it
        // falls through and moves to the previous top-level menu.
        if (!right && deepest > 0 && !t.levels[deepest - 1].bar) {
            close_from(t, deepest);
            break;
        }
        if (t.levels[0].bar) {
            // Across the bar: the next or previous top-level menu opens.
            auto barItems = items_of(t.levels[0].menu);
            int next = next_selectable(barItems, t.levels[0].hot, right ? 1 : -1);
            close_from(t, 1);
            // When the bar has a single selectable item, next is the item already hot, and
            // select_item would return early. No index passed to it is -2.
            t.levels[0].hot = -2; // forces the selection message
            select_item(t, 0, next, false);
            open_sub_of(t, 0, true);
        }
        break;
    }
    case VK_RETURN:
    case VK_SPACE:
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
    // The range also covers key releases and characters. All of them stay with the menu;
    // handle_key ignores the releases.
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

// The modal loop of a menu; answers the command chosen, 0 when none.
UINT run(Tracker& t)
{
    kinemo::testing::MenuScript script;
    {
        // The script is copied and the lock released before it runs, because it may call
        // SetMenuScript, which takes the same lock.
        std::lock_guard lock(g_scriptMutex);
        script = g_script;
    }
    bool headless = std::strcmp(display::current().name(), "headless") == 0;
    if (!t.levels.empty()) {
        // The mouse is captured by one window for the whole menu, the owner for a bar or the first
        // popup otherwise, so opening and closing submenus does not move it.
        t.capture = t.levels.back().bar ? t.owner : t.levels.front().window;
        SetCapture(t.capture);
    }
    if (script && !t.done) {
        HWND popup = nullptr;
        // Ends with the deepest popup; the script gets null when only the bar is open.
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
        if (!IsWindow(t.owner)) {
            finish(t, false, 0);
            break;
        }
        // A menu opened while nothing was active (its window never activated, as on a display
        // without a window manager) keeps going when its own clicks activate its window.
        if (active == nullptr && GetActiveWindow() == GetAncestor(t.owner, GA_ROOT))
            active = GetActiveWindow();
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
                SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(popup));
                continue;
            }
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
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            finish(t, false, 0);
            break;
        }
        // The message filter comes before the menu's own handling, and a message it claims goes no
        // further.
        if (call_msg_filter(&msg, MSGF_MENU))
            continue;
        if (is_mouse(msg.message)) {
            handle_mouse(t, msg);
            continue;
        }
        if (is_key(msg.message)) {
            // Translation posts the WM_CHAR or WM_SYSCHAR that handle_key needs to find mnemonics;
            // without it only the keys in its switch would work.
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
                TranslateMessage(&msg);
            handle_key(t, msg);
            continue;
        }
        DispatchMessageA(&msg);
    }
    if (t.levels.size() > 0 && t.levels[0].bar)
        t.levels[0].hot = -1;
    close_from(t, 0);
    // The capture is released only if it is still the menu's own, so a window that took it
    // meanwhile keeps it.
    if (GetCapture() == t.capture && t.capture)
        ReleaseCapture();
    if (t.notify && IsWindow(t.owner)) {
        // Flags of 0xFFFF with a null menu tell the owner that the menu has closed.
        SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(t.owner, WM_EXITMENULOOP, t.popupMenu ? TRUE : FALSE, 0);
    }
    // The loop took WM_QUIT off the queue, so it is posted again for the caller's own message
    // loop, after the menu has been cleaned up.
    if (quit)
        PostQuitMessage(quitCode);
    // A chosen item whose id is 0 cannot be told apart from no choice.
    return t.chosen ? t.command : 0;
}

} // namespace

} // namespace kinemo::user::menus

namespace kinemo::user {

using namespace menus;

void track_menu_bar(HWND window, UINT key, POINT screen, bool byMouse)
{
    // One bar at a time per thread: a call made from a message sent during tracking ends here.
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
    // An unknown mnemonic ends before WM_ENTERMENULOOP is sent, so no closing message is owed to
    // the owner.
    if (!byMouse && key) {
        index = find_mnemonic(items, static_cast<char>(key));
        if (index < 0) {
            MessageBeep(0);
            return;
        }
    }
    SendMessageA(top, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(top, WM_SETCURSOR, reinterpret_cast<WPARAM>(top), MAKELONG(HTMENU, 0));
    SendMessageA(top, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    RECT area{};
    Measured m = measure_bar(top, &area);
    POINT origin = window_to_screen_offset(*w);
    Level bar;
    bar.menu = menu;
    bar.window = top;
    bar.bar = true;
    bar.area = area;
    // measure_bar works in window coordinates, while the levels keep screen coordinates for hit
    // testing.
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
        // Without a key the first selectable item is highlighted and nothing opens; with a
        // mnemonic its menu opens too, with its first selectable item highlighted.
        select_item(t, 0, index >= 0 ? index : next_selectable(items, -1, 1), false);
        if (index >= 0)
            open_sub_of(t, 0, true);
    }
    UINT command = run(t);
    // Posted rather than sent, so the owner handles the command after this function has returned
    // and the tracker is gone. The window is checked because the messages sent while tracking may
    // have destroyed it.
    if (command && IsWindow(top))
        PostMessageA(top, WM_COMMAND, command, 0);
}

bool menu_tracking()
{
    return t_tracker != nullptr;
}

} // namespace kinemo::user

namespace kinemo::testing {

bool ChooseMenuCommand(UINT command)
{
    using namespace kinemo::user::menus;
    // The tracker is per thread, so this works only on the thread that runs the menu, such as from
    // a menu script.
    if (!t_tracker || t_tracker->levels.empty() || t_tracker->done)
        return false;
    // Found in the tracked menu or its submenus, and enabled all the way down.
    std::function<bool(HMENU, int)> allowed = [&](HMENU menu, int depth) {
        // The depth limit ends the search if a menu contains itself.
        if (depth > 16)
            return false;
        for (const Item& it : items_of(menu)) {
            if (!enabled(it) || (it.type & MF_SEPARATOR))
                continue;
            // An item with a submenu is searched but never matched by its own id, and the submenu
            // need not be open.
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

MenuScript SetMenuScript(MenuScript script)
{
    // The swap is made under the lock, and the old script is handed back so that a test can
    // restore it. A menu already in run keeps the copy it took.
    std::lock_guard lock(kinemo::user::menus::g_scriptMutex);
    MenuScript previous = std::move(kinemo::user::menus::g_script);
    kinemo::user::menus::g_script = std::move(script);
    return previous;
}

} // namespace kinemo::testing

using namespace kinemo::user;
using namespace kinemo::user::menus;

extern "C" {

BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, LPTPMPARAMS params)
{
    if (!get_checked(menu))
        return FALSE;
    if (!IsWindow(window)) {
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    // A second menu on the same thread is refused unless TPM_RECURSE allows nesting.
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
    // The point becomes an empty rectangle, so a popup placed below starts at y and one placed
    // above ends there.
    RECT anchor{x, y, x, y};
    // When nothing opens, run is never reached, so the message that pairs with WM_ENTERMENULOOP is
    // sent here.
    if (!open_popup(t, menu, anchor, false, 0, flags)) {
        if (t.notify)
            SendMessageA(window, WM_EXITMENULOOP, TRUE, 0);
        return FALSE;
    }
    UINT command = run(t);
    // With TPM_RETURNCMD the result is the command, 0 when none, and nothing is posted. Otherwise
    // TRUE means that the menu was shown, even if it closed with no choice.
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

BOOL WINAPI EndMenu(void)
{
    if (!t_tracker)
        return FALSE;
    // The menu is still open when this returns; run closes it the next time it checks done. With
    // nested menus only the innermost one ends.
    finish(*t_tracker, false, 0);
    return TRUE;
}

} // extern "C"
