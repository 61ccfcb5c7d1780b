/*
 * Tests menus at three levels: the item functions on bare handles, loading from resources and
 * templates, and the modal loop that shows a menu and takes input. TrackPopupMenu returns only
 * after the menu has closed, so a test that wants to act on an open menu installs a
 * ScopedMenuScript beforehand, and its callback clicks, types or ends the menu. MenuOwner logs
 * what its window is told in the meantime. Chosen commands are posted, so the queue is pumped
 * before they are checked, unless TPM_RETURNCMD asks for the id as the return value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "resources/user_test_ids.h"
#include "test_window.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

// The instance whose resources hold the IDM_ menus and under which the class with a menu is
// registered.
HINSTANCE Module()
{
    return KinemoThisModule();
}

// The flags decide whether item is an id or a position. A missing item gives an empty string
// because the buffer starts zeroed; longer text is cut at 63 characters.
std::string TextOf(HMENU menu, UINT item, UINT flags)
{
    char text[64] = {};
    GetMenuStringA(menu, item, text, sizeof text, flags);
    return text;
}

// A window that records the menu messages it gets.
struct MenuOwner
{
    // Parameters are kept raw, so a window or menu handle in them may already be gone when a test
    // reads the log.
    struct Entry
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // In order of arrival, sent and posted messages mixed; the order tests rely on that.
    std::vector<Entry> log;
    HWND window = nullptr;

    // The procedure captures this, so the object must not move while its window lives. It leaves
    // the handled flag alone: recording a message does not claim it.
    explicit MenuOwner(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE)
    {
        window = MakeWindow(
            [this](HWND, UINT m, WPARAM w, LPARAM l, bool*) -> LRESULT {
                if (m == WM_COMMAND || m == WM_INITMENU || m == WM_INITMENUPOPUP ||
                    m == WM_MENUSELECT || m == WM_ENTERMENULOOP || m == WM_EXITMENULOOP ||
                    m == WM_ENTERIDLE)
                    log.push_back({m, w, l});
                return 0;
            },
            style, nullptr, {50, 50, 450, 350});
    }
    ~MenuOwner() { DestroyWindow(window); }

    // The id is in the low word of wParam.
    std::vector<UINT> Commands() const
    {
        std::vector<UINT> out;
        for (const Entry& e : log)
            if (e.message == WM_COMMAND)
                out.push_back(LOWORD(e.wParam));
        return out;
    }
    // WM_INITMENUPOPUP carries the popup's handle in wParam, so this lists the popups in the order
    // they were opened.
    std::vector<HMENU> PopupsInitialised() const
    {
        std::vector<HMENU> out;
        for (const Entry& e : log)
            if (e.message == WM_INITMENUPOPUP)
                out.push_back(reinterpret_cast<HMENU>(e.wParam));
        return out;
    }
};

// Clicks the item at a position of the popup shown for menu.
void ClickItem(HWND popup, HMENU menu, UINT position)
{
    RECT r;
    // A null window means that the menu is shown as a popup, so it must be open by now. The
    // rectangle is in screen coordinates while Click wants client ones. A failed assertion leaves
    // this helper but not the test that called it.
    ASSERT_TRUE(GetMenuItemRect(nullptr, menu, position, &r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(popup, &p);
    kinemo::testing::Click(popup, p.x, p.y);
}

// Many tests depend on these places: Cut 10 at 0, grayed Copy 11 at 1, the separator at 2, Paste
// 12 at 3. The caller destroys the menu unless it has become part of another one.
HMENU MakeEditMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 10, "&Cut");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 11, "&Copy");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 12, "&Paste");
    return menu;
}

TEST(UserMenus, ItemsKeepTheirStateAndAnswerThePreviousOne)
{
    HMENU menu = MakeEditMenu();
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 0), 10u);
    EXPECT_EQ(GetMenuItemID(menu, 2), 0u); // separator
    // There is no position 9; the error value differs from the 0 of a separator.
    EXPECT_EQ(GetMenuItemID(menu, 9), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuState(menu, 11, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    // The answer is the state before the call, so the pair of calls proves that the first one took
    // effect.
    EXPECT_EQ(EnableMenuItem(menu, 11, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(menu, 11, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu, 99, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(menu, 12, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 12, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    // MF_BYCOMMAND is zero, so leaving it out still looks for an id.
    EXPECT_EQ(CheckMenuItem(menu, 99, MF_CHECKED), static_cast<DWORD>(-1));

    // Replaces the id together with the text; from here on the item is found as 13 and not as 10.
    EXPECT_TRUE(ModifyMenuA(menu, 10, MF_BYCOMMAND | MF_STRING, 13, "Cu&t all"));
    EXPECT_EQ(TextOf(menu, 13, MF_BYCOMMAND), "Cu&t all");
    // Without a buffer the length is returned, 8 for "Cu&t all" with the ampersand counted.
    EXPECT_EQ(GetMenuStringA(menu, 13, nullptr, 0, MF_BYCOMMAND), 8);
    EXPECT_TRUE(InsertMenuA(menu, 12, MF_BYCOMMAND | MF_STRING, 14, "&Undo"));
    // Inserting before Paste takes over its position 3 and moves it to 4. The menu then has five
    // items, and removing the first brings it back to four.
    EXPECT_EQ(GetMenuItemID(menu, 3), 14u);
    EXPECT_TRUE(RemoveMenu(menu, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_FALSE(DeleteMenu(menu, 99, MF_BYCOMMAND));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST(UserMenus, CommandsAreFoundInSubmenusAndDeletingDestroysTheSubmenu)
{
    HMENU bar = CreateMenu();
    HMENU edit = MakeEditMenu();
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit"));
    EXPECT_EQ(GetSubMenu(bar, 0), edit);
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));
    // For a popup the high byte holds the number of items inside: four items give 0x400, plus
    // MF_POPUP.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), static_cast<UINT>((4 << 8) | MF_POPUP));
    // A lookup by command goes down into submenus, so the bar's handle is enough to reach Paste.
    EXPECT_EQ(EnableMenuItem(bar, 12, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(edit, 12, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
    // DeleteMenu destroyed the submenu, so the test must not destroy it again.
    EXPECT_FALSE(IsMenu(edit));
    DestroyMenu(bar);
}

TEST(UserMenus, RadioItemsCheckOneOfARange)
{
    HMENU menu = CreatePopupMenu();
    for (UINT id = 20; id < 24; ++id)
        AppendMenuA(menu, MF_STRING, id, "x");
    // The range 20 to 23 is inclusive and 22 sits at position 2, where it is read back below.
    EXPECT_TRUE(CheckMenuRadioItem(menu, 20, 23, 22, MF_BYCOMMAND));
    for (UINT id = 20; id < 24; ++id)
        EXPECT_EQ((GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0, id == 22) << id;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    // The radio look is part of the type and the mark part of the state, so the two fields are
    // asked for and checked separately.
    ASSERT_TRUE(GetMenuItemInfoA(menu, 2, TRUE, &info));
    EXPECT_EQ(info.fType, static_cast<UINT>(MFT_RADIOCHECK));
    EXPECT_EQ(info.fState, static_cast<UINT>(MFS_CHECKED));
    EXPECT_EQ(info.wID, 22u);
    // The same items addressed by position; the mark moves to the first item and must leave 22.
    EXPECT_TRUE(CheckMenuRadioItem(menu, 0, 3, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuState(menu, 22, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // The range runs past the four items, which makes the call fail.
    EXPECT_FALSE(CheckMenuRadioItem(menu, 0, 7, 1, MF_BYPOSITION));
    DestroyMenu(menu);
}

TEST(UserMenus, MenuResourceGivesTheTreeWithItsStates)
{
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_MAIN));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(TextOf(menu, 0, MF_BYPOSITION), "&File");
    // The third top entry is a plain command in the bar, so it has an id where a popup would give
    // -1.
    EXPECT_EQ(GetMenuItemID(menu, 2), static_cast<UINT>(IDM_ABOUT));
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(file), 4);
    // The shortcut text stays in the item's string, parted from the label by a tab.
    EXPECT_EQ(TextOf(file, IDM_NEW, MF_BYCOMMAND), "&New\tCtrl+N");
    EXPECT_EQ(GetMenuState(file, IDM_OPEN, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    // Two levels down: the second top menu, then the popup at its position 1.
    HMENU zoom = GetSubMenu(GetSubMenu(menu, 1), 1);
    EXPECT_EQ(GetMenuItemID(zoom, 1), static_cast<UINT>(IDM_ZOOM_OUT));
    // Asked of the top menu although the item lies in a submenu.
    EXPECT_EQ(GetMenuState(menu, IDM_GRID, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    DestroyMenu(menu);
}

TEST(UserMenus, ExtendedMenuResourceKeepsTypesStatesAndWideIds)
{
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_EXTENDED));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    HMENU edit = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(edit), 3);
    EXPECT_EQ(TextOf(edit, 0, MF_BYPOSITION), "&Undo");
    EXPECT_EQ(GetMenuState(edit, 301, MF_BYCOMMAND) & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));
    EXPECT_EQ(GetMenuState(edit, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoA(edit, 2, TRUE, &info));
    // Larger than 16 bits can hold: cut to a WORD it would read 4464, so this shows that the
    // extended format's wide ids survive loading.
    EXPECT_EQ(info.wID, 70000u);
    EXPECT_EQ(info.fType, static_cast<UINT>(MFT_RADIOCHECK));
    EXPECT_EQ(info.fState, static_cast<UINT>(MFS_CHECKED));
    EXPECT_EQ(GetMenuItemID(menu, 1), 302u);
    DestroyMenu(menu);
}

TEST(UserMenus, MalformedTemplatesAreRefused)
{
    // A popup whose items never end, an item whose text never ends, an unknown version. Each
    // is followed by filler up to the limit an indirect template is read to.
    const std::vector<std::vector<uint8_t>> templates = {
        {0, 0, 0, 0, 0x10, 0, 'F', 0, 0, 0},
        {0, 0, 0, 0, 0x80, 0, 1, 0, 'A', 0},
        {7, 0, 0, 0},
    };
    for (const auto& t : templates) {
        // Filler of 0xFF contains no zero character, so a text that runs into it finds no end
        // before the limit. The template with the unknown version is refused for its first word,
        // and zeros will do there.
        std::vector<uint8_t> buffer(0x10000, t[0] == 7 ? 0 : 0xFF);
        std::copy(t.begin(), t.end(), buffer.begin());
        EXPECT_EQ(LoadMenuIndirectA(buffer.data()), nullptr);
    }
}

TEST(UserMenus, MenuBarTakesItsRowFromTheClientArea)
{
    MenuOwner owner;
    // Measured while the window has no menu, so the difference afterwards is the bar's row.
    RECT before;
    GetClientRect(owner.window, &before);
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_MAIN));
    ASSERT_TRUE(SetMenu(owner.window, menu));
    EXPECT_EQ(GetMenu(owner.window), menu);
    RECT after;
    GetClientRect(owner.window, &after);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
    RECT item;
    ASSERT_TRUE(GetMenuItemRect(owner.window, menu, 0, &item));
    // Two pixels inside the first item. GetMenuItemRect answers in screen coordinates, which is
    // also what WM_NCHITTEST expects.
    POINT inBar{item.left + 2, item.top + 2};
    EXPECT_EQ(SendMessageA(owner.window, WM_NCHITTEST, 0, MAKELPARAM(inBar.x, inBar.y)), HTMENU);
    DestroyWindow(owner.window);
    EXPECT_FALSE(IsMenu(menu)); // the window's menu goes with it
    // Tells the owner's destructor that the window is already gone.
    owner.window = nullptr;
}

TEST(UserMenus, PopupChosenByClickPostsTheCommandAfterInitialisingThePopup)
{
    MenuOwner owner;
    HMENU menu = MakeEditMenu();
    HWND shown = nullptr;
    // Must be in place before TrackPopupMenu, which blocks until the menu closes. The popup's
    // handle is carried out to check that the window is gone afterwards.
    kinemo::testing::ScopedMenuScript script([&](HWND popup, HMENU tracked) {
        shown = popup;
        EXPECT_EQ(tracked, menu);
        ClickItem(popup, menu, 3);
    });
    // Without TPM_RETURNCMD the result says whether tracking worked, not which item was chosen.
    EXPECT_TRUE(
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, 100, 100, 0, owner.window, nullptr));
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_TRUE(owner.Commands().empty()); // posted, not sent
    PumpUntilIdle();
    EXPECT_EQ(owner.Commands(), (std::vector<UINT>{12}));
    EXPECT_EQ(owner.PopupsInitialised(), (std::vector<HMENU>{menu}));
    // Runs of the same message are folded into one, so a varying number of idle or selection
    // messages does not disturb the check.
    std::vector<UINT> order;
    for (const auto& e : owner.log)
        if (order.empty() || order.back() != e.message)
            order.push_back(e.message);
    EXPECT_EQ(order.front(), static_cast<UINT>(WM_ENTERMENULOOP));
    EXPECT_EQ(order.back(), static_cast<UINT>(WM_COMMAND));
    DestroyMenu(menu);
}

struct KeyCase
{
    const char* name;
    // Values up to 0x100 are virtual keys. Above that the rest is a character to type: 0x100 + 'p'
    // types a p.
    std::vector<int> keys;
    UINT expected; // 0: nothing chosen
};

class UserMenuKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(UserMenuKeys, KeyboardChoosesSkippingSeparators)
{
    MenuOwner owner;
    HMENU menu = MakeEditMenu();
    HMENU more = CreatePopupMenu();
    AppendMenuA(more, MF_STRING, 30, "&First");
    AppendMenuA(more, MF_STRING, 31, "&Second");
    // Goes to position 4 as the last item, which is where Up lands first when nothing is selected
    // yet.
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
    SetFocus(owner.window);
    kinemo::testing::ScopedMenuScript script([&](HWND, HMENU) {
        // The whole sequence is fed from one call of the script, while TrackPopupMenu is still
        // running.
        for (int key : GetParam().keys) {
            if (key > 0x100)
                kinemo::testing::TypeText(std::string(1, static_cast<char>(key - 0x100)));
            else
                kinemo::testing::PressKey(key);
        }
    });
    UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner.window, nullptr));
    EXPECT_EQ(chosen, GetParam().expected);
    PumpUntilIdle();
    EXPECT_TRUE(owner.Commands().empty()); // TPM_RETURNCMD answers instead of posting
    DestroyMenu(menu);
}

// Down stops on grayed Copy but not on the separator, so three Downs go Cut, Copy, Paste and give
// 12, while Return on Copy gives 0. Up twice goes More, Paste. For 31, Up selects More, Right
// opens it on First and Down moves to Second. The names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Keys, UserMenuKeys,
    ::testing::Values(KeyCase{"first", {VK_DOWN, VK_RETURN}, 10},
                      KeyCase{"pastSeparator", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 12},
                      KeyCase{"upWraps", {VK_UP, VK_UP, VK_RETURN}, 12},
                      KeyCase{"grayedTakesNothing", {VK_DOWN, VK_DOWN, VK_RETURN}, 0},
                      KeyCase{"escape", {VK_DOWN, VK_ESCAPE}, 0},
                      KeyCase{"mnemonic", {0x100 + 'p'}, 12},
                      KeyCase{"submenu", {VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 31},
                      KeyCase{"submenuMnemonic", {0x100 + 'm', 0x100 + 'f'}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserMenus, MenuWithNobodyToAnswerClosesWhenIdle)
{
    MenuOwner owner;
    HMENU menu = MakeEditMenu();
    ::testing::internal::CaptureStderr();
    // No script and no input: the menu has to close by itself, or this call would not return. The
    // notice on stderr shows that it did so for this reason.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner.window, nullptr), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("menu closed"), std::string::npos);
    // A capture left behind would draw later mouse input to a window that no longer exists.
    EXPECT_EQ(GetCapture(), nullptr);
    // Before giving up, the owner was told the menu waits (its chance of idle work).
    auto idle = std::find_if(owner.log.begin(), owner.log.end(),
                             [](const auto& e) { return e.message == WM_ENTERIDLE; });
    ASSERT_NE(idle, owner.log.end());
    EXPECT_EQ(idle->wParam, static_cast<WPARAM>(MSGF_MENU));
    // For a menu, lParam of WM_ENTERIDLE is the window that shows it.
    EXPECT_NE(idle->lParam, 0);
    DestroyMenu(menu);
}

TEST(UserMenus, ClickOnTheBarOpensThePopupAndAClickThereChooses)
{
    MenuOwner owner;
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_MAIN));
    ASSERT_TRUE(SetMenu(owner.window, menu));
    HMENU file = GetSubMenu(menu, 0);
    HWND popupSeen = nullptr;
    HMENU trackedSeen = nullptr;
    kinemo::testing::ScopedMenuScript script([&](HWND popup, HMENU tracked) {
        popupSeen = popup;
        trackedSeen = tracked;
        // The popup is null while just the bar is active, and then there is nothing to click yet.
        if (popup)
            ClickItem(popup, file, 3); // Exit
    });
    // The bar lies above the client area, so after ScreenToClient the y value is negative. Click
    // is given that point all the same, and it still has to open the menu.
    RECT item;
    ASSERT_TRUE(GetMenuItemRect(owner.window, menu, 0, &item));
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ScreenToClient(owner.window, &p);
    kinemo::testing::Click(owner.window, p.x, p.y);
    PumpUntilIdle();
    EXPECT_NE(popupSeen, nullptr);
    // For a menu opened from the bar the script receives the bar, not the popup; ClickItem
    // therefore needs the File menu's own handle.
    EXPECT_EQ(trackedSeen, menu);
    EXPECT_EQ(owner.PopupsInitialised(), (std::vector<HMENU>{file}));
    EXPECT_EQ(owner.Commands(), (std::vector<UINT>{IDM_EXIT}));
    // The last selection message says the menu closed.
    const MenuOwner::Entry* last = nullptr;
    for (const auto& e : owner.log)
        if (e.message == WM_MENUSELECT)
            last = &e;
    ASSERT_NE(last, nullptr);
    // Flags of 0xFFFF with a null menu are the signal that the menu has closed.
    EXPECT_EQ(HIWORD(last->wParam), 0xFFFF);
    EXPECT_EQ(last->lParam, 0);
}

// Without a window manager nothing may be active when a menu opens; the click in the popup that
// activates the menu's window must still choose.
TEST(UserMenus, AClickThatActivatesTheMenusWindowStillChooses)
{
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_MAIN));
    HMENU file = GetSubMenu(menu, 0);
    std::vector<UINT> commands;
    bool clicked = false;
    HWND window = MakeWindow(
        [&](HWND self, UINT m, WPARAM w, LPARAM l, bool*) -> LRESULT {
            // The idle message brings the popup's handle and may come more than once, so the flag
            // lets the click happen a single time.
            if (m == WM_ENTERIDLE && !clicked && l) {
                clicked = true;
                SetActiveWindow(self); // what the display does when the press reaches the popup
                ClickItem(reinterpret_cast<HWND>(l), file, 3);
            }
            if (m == WM_COMMAND)
                commands.push_back(LOWORD(w));
            return 0;
        },
        WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {50, 50, 450, 350});
    ASSERT_TRUE(SetMenu(window, menu));
    // This script chooses nothing; it takes the activation away as the menu opens, and the click
    // comes later from WM_ENTERIDLE.
    kinemo::testing::ScopedMenuScript script([&](HWND, HMENU) { SetActiveWindow(nullptr); });
    RECT item;
    ASSERT_TRUE(GetMenuItemRect(window, menu, 0, &item));
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ScreenToClient(window, &p);
    kinemo::testing::Click(window, p.x, p.y);
    PumpUntilIdle();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(commands, (std::vector<UINT>{IDM_EXIT}));
    DestroyWindow(window);
}

TEST(UserMenus, AltAndAMnemonicOpensTheBarsMenu)
{
    MenuOwner owner;
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_MAIN));
    ASSERT_TRUE(SetMenu(owner.window, menu));
    SetFocus(owner.window);
    // Runs once a popup is open, so the letter goes to the items of the View menu and not to the
    // bar.
    kinemo::testing::ScopedMenuScript script(
        [&](HWND, HMENU) { kinemo::testing::TypeText("g"); }); // View > Grid
    // Alt stays down while V is pressed, which makes V a mnemonic of the bar.
    kinemo::testing::KeyDown(VK_MENU);
    kinemo::testing::PressKey('V');
    kinemo::testing::KeyUp(VK_MENU);
    PumpUntilIdle();
    EXPECT_EQ(owner.Commands(), (std::vector<UINT>{IDM_GRID}));
}

TEST(UserMenus, AltAloneSelectsTheBarAndArrowsOpenItsMenus)
{
    MenuOwner owner;
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_MAIN));
    ASSERT_TRUE(SetMenu(owner.window, menu));
    SetFocus(owner.window);
    kinemo::testing::ScopedMenuScript script([&](HWND popup, HMENU) {
        EXPECT_EQ(popup, nullptr);           // the bar alone, its first item selected
        kinemo::testing::PressKey(VK_RIGHT); // View
        kinemo::testing::PressKey(VK_DOWN);  // opens it on Grid
        kinemo::testing::PressKey(VK_RETURN);
    });
    // Pressed and released with no key in between, which is what selects the bar.
    kinemo::testing::KeyDown(VK_MENU);
    kinemo::testing::KeyUp(VK_MENU);
    PumpUntilIdle();
    EXPECT_EQ(owner.Commands(), (std::vector<UINT>{IDM_GRID}));
    // Alt used with another key does not.
    owner.log.clear();
    kinemo::testing::KeyDown(VK_MENU);
    kinemo::testing::PressKey(VK_F2);
    kinemo::testing::KeyUp(VK_MENU);
    PumpUntilIdle();
    EXPECT_TRUE(owner.PopupsInitialised().empty());
    // The log takes just menu messages, so an empty one means that the menu loop was not even
    // entered.
    EXPECT_TRUE(owner.log.empty());
}

TEST(UserMenus, PopupsAreToolWindowsOnTop)
{
    MenuOwner owner;
    HMENU menu = MakeEditMenu();
    // Filled in by the script, as the popup no longer exists when TrackPopupMenu returns.
    DWORD exStyle = 0, style = 0;
    int textPixels = 0;
    char className[32] = {};
    kinemo::testing::ScopedMenuScript script([&](HWND popup, HMENU) {
        exStyle = static_cast<DWORD>(GetWindowLongA(popup, GWL_EXSTYLE));
        style = static_cast<DWORD>(GetWindowLongA(popup, GWL_STYLE));
        GetClassNameA(popup, className, sizeof className);
        EXPECT_EQ(GetActiveWindow(), owner.window); // showing a menu does not activate it
        // The items are drawn from the first paint: the first one's text is there.
        auto snap = kinemo::testing::SnapshotWindow(popup);
        RECT item;
        GetMenuItemRect(nullptr, menu, 0, &item);
        POINT origin{0, 0};
        ClientToScreen(popup, &origin);
        // Moves the item from screen coordinates to the popup's own, in which the snapshot is
        // read.
        OffsetRect(&item, -origin.x, -origin.y);
        // Counts pure black pixels as text. The check below asks for more than ten, so it does not
        // depend on the exact shape of the letters.
        for (int y = item.top; y < item.bottom; ++y)
            for (int x = item.left; x < item.right; ++x)
                textPixels += snap.at(x, y) == 0x000000u;
        // Closes the menu with nothing chosen; otherwise the test would run into the idle close.
        EndMenu();
    });
    // Has to come before tracking, since the script compares the active window with the owner.
    SetActiveWindow(owner.window);
    TrackPopupMenu(menu, 0, 10, 10, 0, owner.window, nullptr);
    // The system's class name for menu windows.
    EXPECT_STREQ(className, "#32768");
    EXPECT_GT(textPixels, 10);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              static_cast<DWORD>(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    DestroyMenu(menu);
}

TEST(UserMenus, AClassMenuIsTheBarOfItsWindows)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = Module();
    wc.lpszClassName = "KinemoMenuClassTest";
    // Windows of this class that are created without a menu handle get this resource as their bar.
    wc.lpszMenuName = MAKEINTRESOURCEA(IDM_MAIN);
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "KinemoMenuClassTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                  nullptr, nullptr, Module(), nullptr);
    HMENU menu = GetMenu(window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemID(menu, 2), static_cast<UINT>(IDM_ABOUT));
    // The window goes first: a class cannot be unregistered while a window of it exists. Its menu
    // is destroyed along with it.
    DestroyWindow(window);
    UnregisterClassA("KinemoMenuClassTest", Module());
}

TEST(UserMenus, ContextMenuRequestsComeFromTheRightButtonAndTheKeyboard)
{
    std::vector<std::pair<HWND, LPARAM>> requests;
    HWND parent = MakeWindow([&](HWND, UINT m, WPARAM w, LPARAM l, bool*) -> LRESULT {
        if (m == WM_CONTEXTMENU)
            requests.emplace_back(reinterpret_cast<HWND>(w), l);
        return 0;
    });
    // Has no procedure of its own, so the requests it gets take the default path.
    HWND child = MakeWindow(nullptr, WS_CHILD | WS_VISIBLE, parent, {10, 10, 110, 60}, 3);
    kinemo::testing::MouseDown(child, 5, 6, 1);
    kinemo::testing::MouseUp(child, 5, 6, 1);
    SetFocus(child);
    // Shift+F10 is the keyboard's way to ask for a context menu and goes to the window with the
    // focus.
    kinemo::testing::KeyDown(VK_SHIFT);
    kinemo::testing::PressKey(VK_F10);
    kinemo::testing::KeyUp(VK_SHIFT);
    PumpUntilIdle();
    ASSERT_EQ(requests.size(), 2u);
    POINT screen{5, 6};
    ClientToScreen(child, &screen);
    EXPECT_EQ(requests[0].first, child); // a child passes the request to its parent
    // The click was given in the child's coordinates, the request reports it in screen
    // coordinates.
    EXPECT_EQ(requests[0].second, MAKELPARAM(screen.x, screen.y));
    // A position of -1 marks a request from the keyboard, which has no mouse point.
    EXPECT_EQ(requests[1].second, -1);
    DestroyWindow(parent);
}

TEST(UserMenus, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner)
{
    std::vector<UINT> measured, drawn;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM, LPARAM l, bool* handled) -> LRESULT {
        // Asked before the popup is laid out; the size written into the structure decides the
        // item's room. Setting the handled flag makes TRUE the answer.
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            EXPECT_EQ(mis->CtlType, static_cast<UINT>(ODT_MENU));
            EXPECT_EQ(mis->itemData, 0x77u);
            mis->itemWidth = 60;
            mis->itemHeight = 30;
            measured.push_back(mis->itemID);
            *handled = true;
            return TRUE;
        }
        if (m == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_MENU));
            drawn.push_back(dis->itemID);
            *handled = true;
            return TRUE;
        }
        return 0;
    });
    HMENU menu = CreatePopupMenu();
    // With MF_OWNERDRAW the last argument is not text but a value that comes back as itemData,
    // here 0x77.
    AppendMenuA(menu, MF_OWNERDRAW, 55, reinterpret_cast<LPCSTR>(0x77));
    AppendMenuA(menu, MF_STRING, 56, "Plain");
    RECT item{};
    kinemo::testing::ScopedMenuScript script([&](HWND, HMENU) {
        // Must be read while the menu is open, because the rectangle belongs to the shown popup.
        GetMenuItemRect(nullptr, menu, 0, &item);
        EndMenu();
    });
    TrackPopupMenu(menu, 0, 10, 10, 0, window, nullptr);
    // The plain item 56 is measured by the menu itself, so the owner is asked for 55 alone.
    EXPECT_EQ(measured, (std::vector<UINT>{55}));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), 55u);
    EXPECT_EQ(item.bottom - item.top, 30);
    DestroyMenu(menu);
    DestroyWindow(window);
}

TEST(UserMenus, ScriptsMayChooseACommandOfTheTrackedMenu)
{
    MenuOwner owner;
    HMENU menu = LoadMenuA(Module(), MAKEINTRESOURCEA(IDM_MAIN));
    HMENU view = GetSubMenu(menu, 1);
    std::vector<bool> answers;
    kinemo::testing::ScopedMenuScript script([&](HWND, HMENU) {
        // A refused command leaves the menu open, which is why the second call can still choose.
        answers.push_back(kinemo::testing::ChooseMenuCommand(IDM_OPEN)); // not in this menu
        // Lies one level below the tracked menu, so the search covers its submenus too.
        answers.push_back(kinemo::testing::ChooseMenuCommand(IDM_ZOOM_OUT));
    });
    EXPECT_EQ(
        static_cast<UINT>(TrackPopupMenu(view, TPM_RETURNCMD, 10, 10, 0, owner.window, nullptr)),
        static_cast<UINT>(IDM_ZOOM_OUT));
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_FALSE(kinemo::testing::ChooseMenuCommand(IDM_ZOOM_OUT)); // no menu open now
    // Takes the View menu with it, which was tracked on its own but still belongs to this one.
    DestroyMenu(menu);
}

// ---- The item API --------------------------------------------------------------------------

TEST(UserMenus, AMenuThatIsGoneAnswersErrorsEverywhere)
{
    HMENU menu = MakeEditMenu();
    ASSERT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    char text[16];
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    // A valid size and mask, so that the dead handle is the one reason left for GetMenuItemInfoA
    // to fail.
    info.fMask = MIIM_ID;
    struct Case
    {
        const char* name;
        std::function<bool()> failed;
    };
    // The lambdas translate the different failure values (FALSE, -1, 0) into true, so a single
    // loop can check them. TrackPopupMenu also gets a null owner, yet the error must be the one
    // for the menu.
    const Case cases[] = {
        {"DestroyMenu", [&] { return !DestroyMenu(menu); }},
        {"AppendMenuA", [&] { return !AppendMenuA(menu, MF_STRING, 1, "x"); }},
        {"InsertMenuA", [&] { return !InsertMenuA(menu, 0, MF_BYPOSITION, 1, "x"); }},
        {"ModifyMenuA", [&] { return !ModifyMenuA(menu, 10, MF_BYCOMMAND, 1, "x"); }},
        {"DeleteMenu", [&] { return !DeleteMenu(menu, 10, MF_BYCOMMAND); }},
        {"GetMenuItemCount", [&] { return GetMenuItemCount(menu) == -1; }},
        {"GetMenuState", [&] { return GetMenuState(menu, 10, MF_BYCOMMAND) == UINT(-1); }},
        {"GetMenuStringA", [&] { return GetMenuStringA(menu, 10, text, 16, MF_BYCOMMAND) == 0; }},
        {"GetMenuItemInfoA", [&] { return !GetMenuItemInfoA(menu, 10, FALSE, &info); }},
        {"SetMenuDefaultItem", [&] { return !SetMenuDefaultItem(menu, 10, FALSE); }},
        {"TrackPopupMenu", [&] { return !TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the error of the case before could pass for this one's.
        SetLastError(0);
        EXPECT_TRUE(c.failed()) << c.name;
        EXPECT_EQ(GetLastError(), 1401u) << c.name; // ERROR_INVALID_MENU_HANDLE
    }
}

TEST(UserMenus, RemovingKeepsASubmenuAndDeletingDestroysIt)
{
    HMENU bar = CreateMenu();
    HMENU first = CreatePopupMenu();
    HMENU second = CreatePopupMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(first), "&First");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(second), "&Second");
    EXPECT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(first)); // the caller owns it again
    EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(second));
    EXPECT_EQ(GetMenuItemCount(bar), 0);
    // The bar is empty by now, so position 0 does not exist.
    EXPECT_FALSE(RemoveMenu(bar, 0, MF_BYPOSITION));
    // The removed submenu is no longer reached from the bar and needs a call of its own.
    DestroyMenu(first);
    DestroyMenu(bar);
}

TEST(UserMenus, InsertingAndModifyingByPositionAndByCommand)
{
    HMENU menu = MakeEditMenu(); // Cut 10, Copy 11, separator, Paste 12
    EXPECT_TRUE(InsertMenuA(menu, 12, MF_BYCOMMAND | MF_STRING, 13, "&Delete"));
    EXPECT_EQ(GetMenuItemID(menu, 3), 13u); // before Paste
    EXPECT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 9, "&Undo"));
    EXPECT_EQ(GetMenuItemID(menu, 0), 9u);
    // Position -1 means the end of the menu.
    EXPECT_TRUE(InsertMenuA(menu, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 20, "&All"));
    EXPECT_EQ(GetMenuItemID(menu, GetMenuItemCount(menu) - 1), 20u);
    SetLastError(0);
    EXPECT_FALSE(InsertMenuA(menu, 99, MF_BYCOMMAND | MF_STRING, 21, "x"));
    EXPECT_EQ(GetLastError(), 1456u); // ERROR_MENU_ITEM_NOT_FOUND
    EXPECT_TRUE(ModifyMenuA(menu, 10, MF_BYCOMMAND | MF_STRING, 15, "Cu&t all"));
    EXPECT_EQ(TextOf(menu, 15, MF_BYCOMMAND), "Cu&t all");
    EXPECT_EQ(GetMenuState(menu, 10, MF_BYCOMMAND), static_cast<UINT>(-1));
    // Undo went in at the front, so the separator has moved from position 2 to 3.
    EXPECT_EQ(GetMenuItemID(menu, 3), 0u); // the separator
    // A popup item has no command of its own.
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 40, "Inner");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Sub");
    int last = GetMenuItemCount(menu) - 1;
    EXPECT_EQ(GetMenuItemID(menu, last), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(menu, last), sub);
    EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
    // The high byte counts the submenu's items; the low byte with the flags is masked off.
    EXPECT_EQ(GetMenuState(menu, last, MF_BYPOSITION) & 0xFF00, 1u << 8); // one item inside
    DestroyMenu(menu);
}

TEST(UserMenus, ItemTextIsCopiedUpToTheBuffer)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "Frame rate\tCtrl+R");
    char small[6] = {};
    // Six bytes hold five characters and the closing zero, and the answer counts the characters
    // copied.
    EXPECT_EQ(GetMenuStringA(menu, 1, small, sizeof small, MF_BYCOMMAND), 5);
    EXPECT_STREQ(small, "Frame");
    // Ten characters for the label, one for the tab and six for the shortcut.
    EXPECT_EQ(GetMenuStringA(menu, 1, nullptr, 0, MF_BYCOMMAND), 17); // the length
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    EXPECT_TRUE(GetMenuItemInfoA(menu, 1, FALSE, &info));
    EXPECT_EQ(info.cch, 17u); // no buffer: the length
    char text[8] = {};
    info.dwTypeData = text;
    // On the way in cch is the size of the buffer, on the way out the number of characters copied.
    // The call above left 17 in it, more than this buffer holds, so it must be set again.
    info.cch = sizeof text;
    EXPECT_TRUE(GetMenuItemInfoA(menu, 0, TRUE, &info));
    EXPECT_STREQ(text, "Frame r");
    EXPECT_EQ(info.cch, 7u);
    // Too small a structure is refused.
    info.cbSize = 8;
    SetLastError(0);
    EXPECT_FALSE(GetMenuItemInfoA(menu, 0, TRUE, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DestroyMenu(menu);
}

TEST(UserMenus, TheDefaultItemIsOneAndAMissingItemLeavesIt)
{
    HMENU menu = MakeEditMenu();
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(-1));
    EXPECT_TRUE(SetMenuDefaultItem(menu, 12, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 12u);
    // TRUE as the second argument asks for the position instead of the id, so Paste answers 3 here
    // and 12 above.
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 3u);
    EXPECT_TRUE(SetMenuDefaultItem(menu, 0, TRUE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 10u); // one default only
    EXPECT_FALSE(SetMenuDefaultItem(menu, 99, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 10u);
    // An item of -1 takes the default away without naming a new one.
    EXPECT_TRUE(SetMenuDefaultItem(menu, static_cast<UINT>(-1), FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(-1));
    DestroyMenu(menu);
}

TEST(UserMenus, TrackingWithoutNotificationsAndNotTwiceAtOnce)
{
    MenuOwner owner;
    HMENU menu = MakeEditMenu();
    HMENU other = MakeEditMenu();
    // Starts as TRUE so that the check for FALSE holds only if the nested call really ran and was
    // refused.
    BOOL nested = TRUE;
    DWORD nestedError = 0;
    kinemo::testing::ScopedMenuScript script([&](HWND, HMENU tracked) {
        // Keeps the script from starting another nested menu if it is called for the second one.
        if (tracked != menu)
            return;
        // A second menu while one is tracked needs TPM_RECURSE.
        nested = TrackPopupMenu(other, TPM_RETURNCMD, 0, 0, 0, owner.window, nullptr);
        // Read at once, before another call can replace the error.
        nestedError = GetLastError();
        // Ends the outer menu with a choice, which also shows that the refused call did not
        // disturb it.
        kinemo::testing::ChooseMenuCommand(10);
    });
    UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 10, 10, 0, owner.window, nullptr));
    EXPECT_EQ(chosen, 10u);
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedError, 1444u);
    // TPM_NONOTIFY: the owner heard nothing of the menu.
    EXPECT_TRUE(owner.log.empty());
    DestroyMenu(other);
    DestroyMenu(menu);
}

TEST(UserMenus, ClicksOnGrayedItemsAndSeparatorsChooseNothingAndEndMenuCloses)
{
    MenuOwner owner;
    HMENU menu = MakeEditMenu();
    bool stillOpen = false;
    kinemo::testing::ScopedMenuScript script([&](HWND popup, HMENU) {
        ClickItem(popup, menu, 1); // grayed
        ClickItem(popup, menu, 2); // the separator
        PumpUntilIdle();
        // Looked at after pumping, so a close that was merely queued by the clicks would show. The
        // result is kept for the check after tracking.
        stillOpen = IsWindow(popup) && IsWindowVisible(popup);
        EXPECT_TRUE(EndMenu());
    });
    // Zero because EndMenu closes without a choice; the two clicks before it must not have set
    // one.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner.window, nullptr), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(EndMenu()); // nothing is tracked now
    DestroyMenu(menu);
}

} // namespace
