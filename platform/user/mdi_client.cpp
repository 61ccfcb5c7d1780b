// The MDI client: a child of a frame that holds document windows, activates, arranges and
// maximises them, and keeps their list in the frame's Window menu.

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user/controls.h"
#include "user/frame_classes.h"
#include "user/user_private.h"
#include "winuser.h"

namespace kinemo::user {

namespace {

// Keeps the state of an MDI client window and carries out the messages that drive it.
// mdi_client_proc serves the client itself, while DefFrameProcA, DefMDIChildProcA and
// TranslateMDISysAccel turn events at the frame, at a child or on the keyboard into the same few
// operations. These meet in activate, maximize, restore and child_gone, which change this shared
// state and then rebuild what is derived from it: the window list, the menu-bar buttons and the
// frame caption. The position of a child in the list fixes its id, so the children, their ids and
// the menu entries must change together.
struct MdiClientState : ControlState
{
    // Null until WM_CREATE or WM_MDISETMENU supplies one. The helpers test it with IsMenu before
    // use, as the menu may have been destroyed in the meantime.
    HMENU windowMenu = nullptr;
    UINT firstId = 0;
    std::vector<HWND> children; // creation order; child i has the id firstId + i
    std::vector<HWND> recent;   // activation order, most recent last
    HWND active = nullptr;
    // Describes the active child only. It is carried from one child to the next on activation, so
    // switching documents keeps the maximised view.
    bool maximized = false;
    HMENU barWithButtons = nullptr; // the frame menu that carries a maximised child's buttons
    std::string frameText;          // the frame's own caption, before a child's is merged
    // Stays false until the caption has been read or set once. An empty frameText is a valid
    // caption, so it can't serve as the "not yet read" mark.
    bool frameTextKnown = false;
};

// Compares without regard to case, because window class names are case-insensitive.
bool is_mdi_client(HWND window)
{
    char name[32] = {};
    return window && GetClassNameA(window, name, sizeof name) &&
           strcasecmp(name, MDICLIENT_CLASSA) == 0;
}

// Gives null for a window of another class, so that the typed state lookup is not made on some
// other control's state. Callers rely on this for handles passed in by applications.
MdiClientState* client_state(HWND client)
{
    if (!is_mdi_client(client))
        return nullptr;
    return &control_state<MdiClientState>(client);
}

HWND frame_of(HWND client)
{
    return GetParent(client);
}

// More children than this are not listed (nor numbered by id beyond it).
constexpr UINT kMaxListed = 0x100;

// A handle that find no longer knows counts as being destroyed too.
bool being_destroyed(HWND window)
{
    auto w = find(window);
    return !w || w->destroying;
}

// Guards the entry points that take a child handle from a message. It only compares handles and
// never dereferences, so a stale or null handle gives false.
bool owns(const MdiClientState& s, HWND child)
{
    return std::find(s.children.begin(), s.children.end(), child) != s.children.end();
}

std::string text_of(HWND window)
{
    int length = GetWindowTextLengthA(window);
    // One character more than the length leaves room for the terminator that GetWindowTextA
    // writes; the resize below cuts it off again. A text of 5 characters uses a buffer of 6 and
    // ends at size 5.
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

// The caption the frame shows: its own text, with a maximised child's title in brackets.
void show_frame_caption(HWND client, MdiClientState& s)
{
    HWND frame = frame_of(client);
    if (!frame)
        return;
    // Read once only. After the first merge the window's text holds the child's title as well, and
    // reading it again would nest the titles.
    if (!s.frameTextKnown) {
        s.frameText = text_of(frame);
        s.frameTextKnown = true;
    }
    std::string caption = s.frameText;
    if (s.maximized && s.active) {
        std::string child = text_of(s.active);
        if (!child.empty())
            caption += caption.empty() ? child : " - [" + child + "]";
    }
    // Goes straight to DefWindowProcA rather than through SendMessageA. Sent to the frame, the
    // text would come back through the WM_SETTEXT case of DefFrameProcA, which would store the
    // merged caption as the frame's own and call this function again.
    DefWindowProcA(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.c_str()));
}

// ---- The Window menu ----------------------------------------------------------------------

void remove_window_list(HMENU menu, UINT firstId)
{
    if (!menu || !IsMenu(menu))
        return;
    int count = GetMenuItemCount(menu);
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
        if (GetMenuItemID(menu, i) == firstId)
            first = i;
    if (first < 0)
        return;
    // The index stays put because each removal moves the next item into its place. The loop ends
    // at the end of the menu, at a separator or at the first id outside the list's range.
    while (first < GetMenuItemCount(menu)) {
        UINT id = GetMenuItemID(menu, first);
        if ((GetMenuState(menu, first, MF_BYPOSITION) & MF_SEPARATOR) || id < firstId ||
            id >= firstId + kMaxListed)
            break;
        RemoveMenu(menu, first, MF_BYPOSITION);
    }
    // The separator before the list is the list's own.
    if (first > 0 && first == GetMenuItemCount(menu) &&
        (GetMenuState(menu, first - 1, MF_BYPOSITION) & MF_SEPARATOR))
        RemoveMenu(menu, first - 1, MF_BYPOSITION);
}

// Rebuilds the list from scratch instead of patching it, so it can be called after any change of
// title, order or activation. An empty client leaves neither entries nor separator.
void refresh_window_menu(MdiClientState& s)
{
    if (!s.windowMenu || !IsMenu(s.windowMenu))
        return;
    remove_window_list(s.windowMenu, s.firstId);
    if (s.children.empty())
        return;
    // The separator is needed only when other items precede the list. Having it first in an
    // otherwise empty menu would set nothing apart.
    if (GetMenuItemCount(s.windowMenu) > 0)
        AppendMenuA(s.windowMenu, MF_SEPARATOR, 0, nullptr);
    // Only the first nine get a mnemonic digit, as the digit keys go no further.
    for (size_t i = 0; i < s.children.size(); ++i) {
        // The first child gives "&1 Title", the ninth "&9 Title" and the tenth "10 Title" without
        // a mnemonic.
        std::string title = text_of(s.children[i]);
        std::string label =
            i < 9 ? "&" + std::to_string(i + 1) + " " + title : std::to_string(i + 1) + " " + title;
        UINT flags = MF_STRING | (s.children[i] == s.active ? MF_CHECKED : MF_UNCHECKED);
        // The id is the same firstId + i that renumber gives the child, and DefFrameProcA
        // subtracts firstId to get back to the index.
        AppendMenuA(s.windowMenu, flags, s.firstId + i, label.c_str());
    }
}

// ---- The maximised child's buttons in the frame's menu bar -------------------------------------

constexpr UINT kButtonIds[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
// Matched by index with kButtonIds, so both arrays must keep the same order and length.
constexpr const char* kButtonTexts[] = {"_", "o", "x"};

void remove_buttons(MdiClientState& s)
{
    HMENU bar = s.barWithButtons;
    // Cleared before the checks, so a menu that has been destroyed is forgotten as well.
    s.barWithButtons = nullptr;
    if (!bar || !IsMenu(bar))
        return;
    // Removal goes by command, not position, so it works wherever the items ended up. It also
    // removes any item of the application's that uses the same SC_ ids.
    for (UINT id : kButtonIds)
        RemoveMenu(bar, id, MF_BYCOMMAND);
}

void add_buttons(HWND client, MdiClientState& s)
{
    HWND frame = frame_of(client);
    HMENU bar = frame ? GetMenu(frame) : nullptr;
    // The buttons are already on this bar, or there is neither a bar nor buttons. Without this
    // test each refresh would append another set.
    if (s.barWithButtons == bar)
        return;
    // The frame may have been given another menu since the last call, so the old bar loses its
    // buttons before the new one gets them.
    remove_buttons(s);
    if (!bar)
        return;
    for (size_t i = 0; i < std::size(kButtonIds); ++i)
        AppendMenuA(bar, MF_STRING | MF_RIGHTJUSTIFY, kButtonIds[i], kButtonTexts[i]);
    s.barWithButtons = bar;
}

// Brings the buttons and the caption into line with s.maximized and s.active. It derives both from
// the state alone, so callers must update the state first.
void refresh_frame(HWND client, MdiClientState& s)
{
    if (s.maximized && s.active)
        add_buttons(client, s);
    else
        remove_buttons(s);
    // Changes to a menu bar's items don't show until the bar is redrawn.
    if (HWND frame = frame_of(client))
        DrawMenuBar(frame);
    show_frame_caption(client, s);
}

// ---- Geometry ---------------------------------------------------------------------------

RECT client_area(HWND client)
{
    RECT area{};
    GetClientRect(client, &area);
    return area;
}

// The rectangle that puts a child's client area over the whole MDI client, its frame outside.
RECT maximized_rect(HWND client, HWND child)
{
    RECT area = client_area(client);
    DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
    // Scroll bars are left out of the insets, so they stay inside the visible area instead of
    // being pushed over the edge with the frame. With an area of 800 by 600 and insets of 4, 23, 4
    // and 4 (left, top, right, bottom) the result is -4, -23, 804, 604.
    RECT in = nonclient_insets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, false);
    return RECT{area.left - in.left, area.top - in.top, area.right + in.right,
                area.bottom + in.bottom};
}

void set_style_bits(HWND window, DWORD remove, DWORD add)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>((style & ~remove) | add));
}

// Gives the saved rectangle of a maximised or minimised child or, when none was saved, its present
// one. Both are in the coordinates of the client, as place expects.
RECT normal_rect_of(HWND child)
{
    auto* saved = static_cast<RECT*>(GetPropA(child, "KinemoMdiNormalRect"));
    if (saved)
        return *saved;
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Saves the rectangle on the child as a heap-allocated property, which forget_normal_rect must
// release. A rectangle already saved is kept, as the child's present one may then belong to a
// minimised or maximised state.
void remember_normal_rect(HWND child)
{
    if (GetPropA(child, "KinemoMdiNormalRect"))
        return;
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    SetPropA(child, "KinemoMdiNormalRect", new RECT(r));
}

// Does nothing harmful when no rectangle was saved: the property is then null, and deleting null
// has no effect.
void forget_normal_rect(HWND child)
{
    delete static_cast<RECT*>(RemovePropA(child, "KinemoMdiNormalRect"));
}

void place(HWND child, const RECT& r)
{
    SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Also serves a child that is already maximised, whose style is then left alone while its position
// and the frame are refreshed. Callers activate the child first, since s.maximized refers to the
// active one.
void maximize(HWND client, MdiClientState& s, HWND child)
{
    if (!child)
        return;
    if (!(GetWindowLongA(child, GWL_STYLE) & WS_MAXIMIZE)) {
        // A minimised child's present rectangle is that of its icon. Its normal one was saved when
        // it was minimised and stays in place for the later restore.
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_MINIMIZE))
            remember_normal_rect(child);
        set_style_bits(child, WS_MINIMIZE, WS_MAXIMIZE);
    }
    place(child, maximized_rect(client, child));
    RECT area = client_area(client);
    SendMessageA(child, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(area.right, area.bottom));
    s.maximized = true;
    refresh_frame(client, s);
}

// Undoes both maximising and minimising. With refresh false the frame is left as it is, for
// activate, which refreshes it once at its end.
void restore(HWND client, MdiClientState& s, HWND child, bool refresh = true)
{
    if (!child)
        return;
    DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
    if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
        set_style_bits(child, WS_MAXIMIZE | WS_MINIMIZE, 0);
        // The saved rectangle must be used before it is forgotten, or the child would stay at its
        // maximised or minimised size.
        place(child, normal_rect_of(child));
        forget_normal_rect(child);
    }
    // Restoring another child, such as a minimised one in the background, must not end the
    // maximised view of the active one.
    if (child == s.active)
        s.maximized = false;
    if (refresh)
        refresh_frame(client, s);
}

int cascade_step()
{
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
}

// Picks the children that tiling and cascading may move, in creation order: visible, not minimised
// and, on request, not disabled.
std::vector<HWND> arrangeable(const MdiClientState& s, bool skipDisabled)
{
    std::vector<HWND> out;
    for (HWND child : s.children) {
        DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE))
            continue;
        if (skipDisabled && (style & WS_DISABLED))
            continue;
        out.push_back(child);
    }
    return out;
}

// The area left for arranged windows: above the row of minimised ones, when there are any.
RECT arrange_area(HWND client, const MdiClientState& s)
{
    RECT area = client_area(client);
    for (HWND child : s.children) {
        if ((GetWindowLongA(child, GWL_STYLE) & (WS_MINIMIZE | WS_VISIBLE)) ==
            (WS_MINIMIZE | WS_VISIBLE)) {
            // One row's height comes off however many children are minimised, so the search stops
            // at the first.
            area.bottom -= GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
            break;
        }
    }
    return area;
}

// Restoring the active child is enough, as activate restores a maximised child when it hands over
// to another. This must come before the areas and sizes are set, or the child would keep its
// maximised style in a tiled place.
void restore_all_for_arranging(HWND client, MdiClientState& s)
{
    if (s.maximized && s.active)
        restore(client, s, s.active);
}

void tile(HWND client, MdiClientState& s, UINT how)
{
    restore_all_for_arranging(client, s);
    std::vector<HWND> kids = arrangeable(s, (how & MDITILE_SKIPDISABLED) != 0);
    if (kids.empty())
        return;
    RECT area = arrange_area(client, s);
    bool sideBySide = !(how & MDITILE_HORIZONTAL);
    int n = static_cast<int>(kids.size());
    // A grid as square as the count allows: the lines across the main axis, the later lines
    // holding one window more when the count does not divide.
    int lines = 1;
    // Finds the smallest number of lines whose square holds all windows: 2 windows give 2 lines, 5
    // give 3, 9 give 3.
    while (lines * lines < n)
        ++lines;
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    int along = sideBySide ? width : height;
    int across = sideBySide ? height : width;
    int k = 0;
    for (int line = 0; line < lines; ++line) {
        // The last n % lines lines take one window more. With 5 windows in 3 lines, n / lines is 1
        // and the remainder 2, so the lines hold 1, 2 and 2.
        int inLine = n / lines + (line >= lines - n % lines ? 1 : 0);
        // Each edge is computed from the whole length, not by adding up a rounded width, so
        // neighbours share an edge and the last one reaches the border. A length of 100 in 3 lines
        // gives edges at 0, 33, 66 and 100.
        int a0 = along * line / lines;
        int a1 = along * (line + 1) / lines;
        for (int j = 0; j < inLine; ++j, ++k) {
            int c0 = across * j / inLine;
            int c1 = across * (j + 1) / inLine;
            RECT r = sideBySide
                         ? RECT{area.left + a0, area.top + c0, area.left + a1, area.top + c1}
                         : RECT{area.left + c0, area.top + a0, area.left + c1, area.top + a1};
            place(kids[static_cast<size_t>(k)], r);
        }
    }
}

void cascade(HWND client, MdiClientState& s, UINT how)
{
    restore_all_for_arranging(client, s);
    std::vector<HWND> kids = arrangeable(s, (how & MDITILE_SKIPDISABLED) != 0);
    if (kids.empty())
        return;
    // The active window ends in front, at the last step.
    auto it = std::find(kids.begin(), kids.end(), s.active);
    // Moves the active window to the end and keeps the order of the others: A, B, C with A active
    // becomes B, C, A. As each window below is raised to the top in turn, the last one ends in
    // front.
    if (it != kids.end())
        std::rotate(it, it + 1, kids.end());
    RECT area = arrange_area(client, s);
    int step = cascade_step();
    int n = static_cast<int>(kids.size());
    // Leaves room for the offsets of all the windows: with a width of 800, a step of 24 and 3
    // windows, each is 752 wide and the last ends at 800. The lower bound keeps many windows in a
    // small client from shrinking to nothing.
    int width = std::max(area.right - area.left - step * (n - 1), 4 * step);
    int height = std::max(area.bottom - area.top - step * (n - 1), 2 * step);
    for (int i = 0; i < n; ++i) {
        HWND child = kids[static_cast<size_t>(i)];
        SetWindowPos(child, HWND_TOP, area.left + i * step, area.top + i * step, width, height,
                     SWP_NOACTIVATE);
    }
}

// Lays the minimised children out from the bottom left, in creation order, and starts a new row
// above when one is full.
void arrange_icons(HWND client, MdiClientState& s)
{
    RECT area = client_area(client);
    int width = 160;
    int height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    int x = area.left;
    int y = area.bottom - height;
    for (HWND child : s.children) {
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_MINIMIZE))
            continue;
        // The second test lets the first one in a row stay even when the client is narrower than
        // one icon; otherwise it would wrap without gaining any room.
        if (x + width > area.right && x > area.left) {
            x = area.left;
            y -= height;
        }
        place(child, RECT{x, y, x + width, y + height});
        x += width;
    }
}

void minimize(HWND client, MdiClientState& s, HWND child)
{
    // The restore must come first: it puts the child back at its normal rectangle and drops the
    // saved copy, so that the next line saves the normal rectangle again.
    if (child == s.active && s.maximized)
        restore(client, s, child);
    remember_normal_rect(child);
    set_style_bits(child, WS_MAXIMIZE, WS_MINIMIZE);
    arrange_icons(client, s);
}

// ---- Activation ---------------------------------------------------------------------------

void activate(HWND client, MdiClientState& s, HWND child)
{
    if (child && !owns(s, child))
        return;
    HWND old = s.active;
    // With no change of child no messages go out; only the focus is brought back, if the
    // application is active and the focus lies outside the child's descendants.
    if (old == child) {
        if (child && GetActiveWindow() == root_of(client) && !IsChild(child, GetFocus()))
            SetFocus(child);
        return;
    }
    bool wasMaximized = s.maximized && old;
    // Set before any message goes out. The messages and SetFocus below can re-enter through
    // DefMDIChildProcA, which activates a child that isn't s.active, and this stops the recursion.
    s.active = child;
    if (child) {
        s.recent.erase(std::remove(s.recent.begin(), s.recent.end(), child), s.recent.end());
        s.recent.push_back(child);
    }
    if (old && IsWindow(old)) {
        // As s.active has already changed, this restore leaves s.maximized alone. The outcome is
        // settled from wasMaximized at the end.
        if (wasMaximized)
            restore(client, s, old, false);
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        // The old child and then the new one receive the same pair of handles, the one losing
        // activation and the one gaining it, and tell their role by comparing with their own
        // handle.
        SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                     reinterpret_cast<LPARAM>(child));
    }
    if (child) {
        if (GetWindowLongA(child, GWL_STYLE) & WS_MINIMIZE)
            restore(client, s, child, false);
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (wasMaximized)
            maximize(client, s, child);
        SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                     reinterpret_cast<LPARAM>(child));
        // Focus moves only while the client's top-level window is the active one, so that
        // activating a document doesn't take the focus from another window.
        if (GetActiveWindow() == root_of(client) && !IsChild(child, GetFocus()))
            SetFocus(child);
    }
    // Settles the flag for both ways out: restoring a minimised child above may have cleared it,
    // and with no child left it must be false.
    s.maximized = wasMaximized && child;
    refresh_window_menu(s);
    refresh_frame(client, s);
}

// Goes through creation order and wraps at both ends. Of 3 children, the one before index 0 is (0
// + 3 - 1) % 3 = 2; adding n keeps the unsigned index from going below zero. An unknown window
// gives the first child.
HWND neighbour(const MdiClientState& s, HWND from, bool previous)
{
    if (s.children.empty())
        return nullptr;
    auto it = std::find(s.children.begin(), s.children.end(), from);
    if (it == s.children.end())
        return s.children.front();
    size_t i = static_cast<size_t>(it - s.children.begin());
    size_t n = s.children.size();
    return s.children[previous ? (i + n - 1) % n : (i + 1) % n];
}

// Must follow each change to s.children, so that ids stay consecutive from firstId and match the
// entries of the window list.
void renumber(MdiClientState& s)
{
    for (size_t i = 0; i < s.children.size(); ++i)
        SetWindowLongPtrA(s.children[i], GWLP_ID, static_cast<LONG_PTR>(s.firstId + i));
}

// ---- Creation and destruction -----------------------------------------------------------------

HWND create_child(HWND client, MdiClientState& s, const MDICREATESTRUCTA& mcs)
{
    DWORD style = mcs.style | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                  WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // A new child also starts maximised when the active one is, so the maximised view carries over
    // to it.
    bool wantMaximized = (style & WS_MAXIMIZE) || (s.maximized && s.active);
    // The child is made hidden and in its normal state, so that maximize can later save its normal
    // rectangle; ShowWindow shows it once it is in the list.
    style &= ~(WS_MAXIMIZE | WS_MINIMIZE | WS_VISIBLE);
    RECT area = client_area(client);
    int step = cascade_step();
    // Default positions step down and right and start again at the corner after eight children:
    // the ninth has k = 0.
    int k = static_cast<int>(s.children.size() % 8);
    int x = mcs.x == CW_USEDEFAULT ? k * step : mcs.x;
    int y = mcs.y == CW_USEDEFAULT ? k * step : mcs.y;
    int cx = mcs.cx == CW_USEDEFAULT ? std::max(area.right * 3 / 4, 4 * step) : mcs.cx;
    int cy = mcs.cy == CW_USEDEFAULT ? std::max(area.bottom * 3 / 4, 2 * step) : mcs.cy;
    UINT id = s.firstId + static_cast<UINT>(s.children.size());
    HINSTANCE instance = static_cast<HINSTANCE>(mcs.hOwner);
    HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs.szClass, mcs.szTitle, style, x, y, cx, cy,
                                 client, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 instance, const_cast<MDICREATESTRUCTA*>(&mcs));
    if (!child)
        return nullptr;
    // The state may have moved while the child was made (it could create children itself).
    MdiClientState* now = client_state(client);
    if (!now || !IsWindow(child))
        return nullptr;
    now->children.push_back(child);
    renumber(*now);
    ShowWindow(child, SW_SHOWNOACTIVATE);
    activate(client, *now, child);
    if (wantMaximized)
        maximize(client, *now, child);
    refresh_window_menu(*now);
    return child;
}

// Takes a child out of the books without destroying it. It may be reached twice for the same
// window, from destroy_child and then from WM_PARENTNOTIFY; the ownership test makes the second
// call do nothing.
void child_gone(HWND client, MdiClientState& s, HWND child)
{
    if (!owns(s, child))
        return;
    bool wasActive = child == s.active;
    bool wasMaximized = wasActive && s.maximized;
    s.children.erase(std::remove(s.children.begin(), s.children.end(), child), s.children.end());
    s.recent.erase(std::remove(s.recent.begin(), s.recent.end(), child), s.recent.end());
    forget_normal_rect(child);
    renumber(s);
    if (wasActive) {
        // Cleared first so that activate sees no old child and sends nothing to the window that is
        // going away. For that reason activate can't carry over the maximised view either, and it
        // is done here.
        s.active = nullptr;
        s.maximized = false;
        // The child used most recently before this one comes next, not its neighbour in creation
        // order.
        HWND next = s.recent.empty() ? nullptr : s.recent.back();
        if (next) {
            activate(client, s, next);
            if (wasMaximized)
                maximize(client, s, next);
        }
    }
    refresh_window_menu(s);
    refresh_frame(client, s);
}

void destroy_child(HWND client, MdiClientState& s, HWND child)
{
    if (!owns(s, child))
        return;
    // The books are closed while the window still exists, as its property with the saved rectangle
    // must still be reachable.
    child_gone(client, s, child);
    DestroyWindow(child);
}

// A null handle leaves the menu concerned as it is. The result is the frame's menu from before the
// call.
LRESULT set_menu(HWND client, MdiClientState& s, HMENU frameMenu, HMENU windowMenu)
{
    HWND frame = frame_of(client);
    HMENU old = frame ? GetMenu(frame) : nullptr;
    if (frameMenu) {
        // The buttons leave the old bar before it is replaced; refresh_frame puts them on the new
        // one if a child is maximised.
        remove_buttons(s);
        if (frame && frameMenu != old)
            SetMenu(frame, frameMenu);
    }
    if (windowMenu && windowMenu != s.windowMenu) {
        // Must come before the new handle is stored, or the old menu would keep a list that is no
        // longer updated.
        remove_window_list(s.windowMenu, s.firstId);
        s.windowMenu = windowMenu;
    }
    refresh_window_menu(s);
    refresh_frame(client, s);
    return reinterpret_cast<LRESULT>(old);
}

} // namespace

// The active child of a client looks active only while the top-level window around the client is
// active too.
bool mdi_child_looks_active(HWND window)
{
    auto w = find(window);
    if (!w || !(w->exStyle & WS_EX_MDICHILD) || !w->parent)
        return false;
    MdiClientState* s = client_state(w->parent);
    return s && s->active == window && GetActiveWindow() == root_of(w->parent);
}

LRESULT CALLBACK mdi_client_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* ccs = cs ? static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
        MdiClientState& s = control_state<MdiClientState>(window);
        if (ccs) {
            s.windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
            s.firstId = ccs->idFirstChild;
        }
        return 0;
    }
    case WM_MDICREATE: {
        auto* mcs = reinterpret_cast<MDICREATESTRUCTA*>(lParam);
        MdiClientState* s = client_state(window);
        return mcs && s ? reinterpret_cast<LRESULT>(create_child(window, *s, *mcs)) : 0;
    }
    case WM_MDIDESTROY:
        if (MdiClientState* s = client_state(window))
            destroy_child(window, *s, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDIACTIVATE:
        if (MdiClientState* s = client_state(window))
            activate(window, *s, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDIGETACTIVE: {
        MdiClientState* s = client_state(window);
        // The caller may pass null when it doesn't want the maximised flag.
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = s && s->maximized && s->active;
        return s ? reinterpret_cast<LRESULT>(s->active) : 0;
    }
    case WM_MDINEXT: {
        MdiClientState* s = client_state(window);
        if (!s)
            return 0;
        // Without a starting window the step is taken from the active child.
        HWND from = wParam ? reinterpret_cast<HWND>(wParam) : s->active;
        HWND next = neighbour(*s, from, lParam != 0);
        if (next && next != s->active)
            activate(window, *s, next);
        return 0;
    }
    case WM_MDIMAXIMIZE:
        if (MdiClientState* s = client_state(window)) {
            HWND child = reinterpret_cast<HWND>(wParam);
            if (owns(*s, child)) {
                // Activation comes first, since the maximised flag, buttons and caption belong to
                // the active child.
                activate(window, *s, child);
                maximize(window, *s, child);
            }
        }
        return 0;
    case WM_MDIRESTORE:
        if (MdiClientState* s = client_state(window)) {
            HWND child = reinterpret_cast<HWND>(wParam);
            if (owns(*s, child))
                restore(window, *s, child);
        }
        return 0;
    case WM_MDITILE:
        if (MdiClientState* s = client_state(window))
            tile(window, *s, static_cast<UINT>(wParam));
        return TRUE;
    case WM_MDICASCADE:
        if (MdiClientState* s = client_state(window))
            cascade(window, *s, static_cast<UINT>(wParam));
        return TRUE;
    case WM_MDIICONARRANGE:
        if (MdiClientState* s = client_state(window))
            arrange_icons(window, *s);
        return 0;
    case WM_MDISETMENU: {
        MdiClientState* s = client_state(window);
        return s ? set_menu(window, *s, reinterpret_cast<HMENU>(wParam),
                            reinterpret_cast<HMENU>(lParam))
                 : 0;
    }
    case WM_MDIREFRESHMENU: {
        MdiClientState* s = client_state(window);
        if (!s)
            return 0;
        refresh_window_menu(*s);
        HWND frame = frame_of(window);
        return frame ? reinterpret_cast<LRESULT>(GetMenu(frame)) : 0;
    }
    case WM_SIZE:
        if (MdiClientState* s = client_state(window)) {
            // A maximised child is sized from the client's area and must be fitted again each time
            // that changes.
            if (s->maximized && s->active)
                place(s->active, maximized_rect(window, s->active));
            arrange_icons(window, *s);
        }
        break;
    case WM_PARENTNOTIFY:
        // While the client itself is going down, the loss of its children is ignored; otherwise
        // each one would activate the next, which is about to go too.
        if (LOWORD(wParam) == WM_DESTROY && !being_destroyed(window)) {
            if (MdiClientState* s = client_state(window))
                child_gone(window, *s, reinterpret_cast<HWND>(lParam));
        }
        return 0;
    case WM_SETFOCUS:
        if (MdiClientState* s = client_state(window); s && s->active && IsWindow(s->active))
            SetFocus(s->active);
        return 0;
    case WM_DESTROY:
        if (MdiClientState* s = client_state(window)) {
            // The menus can outlive the client, so its buttons and list are taken out of them.
            remove_buttons(*s);
            remove_window_list(s->windowMenu, s->firstId);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

LRESULT WINAPI DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam)
{
    MdiClientState* s = client ? client_state(client) : nullptr;
    if (s) {
        switch (message) {
        case WM_COMMAND: {
            UINT id = LOWORD(wParam);
            // A zero lParam marks a command from a menu or accelerator, not from a control. With
            // firstId 100 and 3 children, the ids 100 to 102 select children and 103 goes on to
            // the tests below.
            if (lParam == 0 && id >= s->firstId && id < s->firstId + s->children.size()) {
                HWND child = s->children[id - s->firstId];
                activate(client, *s, child);
                return 0;
            }
            // The maximised child's buttons in the menu bar act on it.
            if (lParam == 0 && id >= 0xF000 && s->maximized && s->active) {
                SendMessageA(s->active, WM_SYSCOMMAND, id, 0);
                return 0;
            }
            break;
        }
        case WM_SETTEXT:
            // Keeps the frame's own text apart from the merged caption, so that the child's title
            // can be taken off again later.
            s->frameText = lParam ? reinterpret_cast<const char*>(lParam) : "";
            s->frameTextKnown = true;
            show_frame_caption(client, *s);
            return TRUE;
        case WM_SIZE: {
            RECT area{};
            GetClientRect(frame, &area);
            MoveWindow(client, 0, 0, area.right, area.bottom, TRUE);
            return 0;
        }
        case WM_SETFOCUS:
            SetFocus(s->active && IsWindow(s->active) ? s->active : client);
            return 0;
        case WM_NCACTIVATE:
            // The frame's title bar and the active child's change together; the frame's own is
            // left to the default handling.
            if (s->active)
                SendMessageA(s->active, WM_NCACTIVATE, wParam, 0);
            break;
        default:
            break;
        }
    }
    return DefWindowProcA(frame, message, wParam, lParam);
}

LRESULT WINAPI DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND client = GetParent(child);
    MdiClientState* s = client ? client_state(client) : nullptr;
    // A child still being created isn't in the list yet, and one being destroyed may have left it.
    // Both get the default handling, so their early and late messages don't touch the client's
    // state.
    if (!s || !owns(*s, child))
        return DefWindowProcA(child, message, wParam, lParam);
    switch (message) {
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
        if (s->active != child)
            activate(client, *s, child);
        break;
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A click on any part of a child, its title bar included, activates it before the default
        // handling runs.
        if (s->active != child)
            activate(client, *s, child);
        break;
    case WM_SETTEXT: {
        // The default handling must store the new title first, as the menu and the caption read it
        // back from the window.
        LRESULT result = DefWindowProcA(child, message, wParam, lParam);
        refresh_window_menu(*s);
        if (s->maximized && s->active == child)
            show_frame_caption(client, *s);
        return result;
    }
    case WM_CLOSE:
        SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off before
        // comparing.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
            SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
            return 0;
        case SC_RESTORE:
            SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
            return 0;
        case SC_MINIMIZE:
            minimize(client, *s, child);
            return 0;
        case SC_CLOSE:
            // Goes through WM_CLOSE rather than destroying the child at once, so its window
            // procedure can ask to save or refuse.
            SendMessageA(child, WM_CLOSE, 0, 0);
            return 0;
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            SendMessageA(client, WM_MDINEXT, reinterpret_cast<WPARAM>(child),
                         (wParam & 0xFFF0) == SC_PREVWINDOW);
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(child, message, wParam, lParam);
}

BOOL WINAPI TranslateMDISysAccel(HWND client, LPMSG msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    MdiClientState* s = client_state(client);
    if (!s || !s->active)
        return FALSE;
    // GetKeyState is negative while a key is down. This lets through Ctrl without Alt only, so
    // Alt+F4 and Alt+Tab keep their usual meaning.
    if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0)
        return FALSE;
    UINT command = 0;
    if (msg->wParam == VK_F4)
        command = SC_CLOSE;
    else if (msg->wParam == VK_F6 || msg->wParam == VK_TAB)
        command = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
    if (!command)
        return FALSE;
    // Sent to the active child, whose handling in DefMDIChildProcA closes it or asks the client
    // for the next one. TRUE tells the message loop that the key has been used.
    SendMessageA(s->active, WM_SYSCOMMAND, command, 0);
    return TRUE;
}

} // extern "C"
