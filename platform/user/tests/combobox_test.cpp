// The COMBOBOX class: the list by messages, the dropped list by mouse and keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;
using kinemo::user::test::Parent;
using kinemo::user::test::TextOf;

// Selecting by message is silent, while the Down key tells the parent.
TEST(UserComboBox, SelectionByMessageAndByKeyboard)
{
    Parent parent;
    HWND combo =
        parent.Add("ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, {10, 10, 150, 100}, 1126);
    for (const char* s : {"8 bits", "16 bits", "24 bits"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    // The program made this change itself, so the parent gets no CBN_SELCHANGE for it.
    EXPECT_TRUE(parent.CodesOf(1126).empty());
    SetFocus(combo);
    // Down moves the closed box from item 1 to item 2 without opening the list.
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    std::vector<int> codes = parent.CodesOf(1126);
    // Only CBN_SELCHANGE is counted, because taking the focus has added codes of its own to the
    // list.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 1);
    char text[16];
    SendMessageA(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "24 bits");
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "24 bits");
    // A start of -1 searches from the first item, and "16" matches the beginning of "16 bits" at
    // index 1.
    EXPECT_EQ(
        SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("16")),
        1);
}

// A point of the dropped list's item, in the combo box's client coordinates.
POINT DroppedItem(HWND combo, int index)
{
    RECT list;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    int height = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
    // The first row starts one pixel below the list's top, and half a row is added to hit the
    // middle. With rows 16 high, item 2 is at top + 1 + 32 + 8 = top + 41.
    POINT p{(list.left + list.right) / 2, list.top + 1 + height * index + height / 2};
    // The list's rectangle is in screen coordinates but the mouse helpers take the client
    // coordinates of the window they are given. The result may well lie outside the box.
    ScreenToClient(combo, &p);
    return p;
}

TEST(UserComboBox, DropDownListOpensBelowAndAClickChoosesAnItem)
{
    Parent parent;
    HWND combo = parent.Add("ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, {10, 10, 150, 120}, 7);
    for (const char* s : {"8 bits", "16 bits", "24 bits"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // A click on the closed field opens the list and also gives the box the focus, so CBN_SETFOCUS
    // heads the codes checked below.
    kinemo::testing::Click(combo, 20, 10);
    PumpUntilIdle();
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT box, list;
    GetWindowRect(combo, &box);
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    EXPECT_EQ(list.left, box.left);
    EXPECT_EQ(list.right, box.right);
    EXPECT_GT(list.top, box.top);
    // The list is a window of its own over everything, so it is seen on the screen.
    HWND shown = WindowFromPoint(POINT{(list.left + list.right) / 2, list.bottom - 2});
    // The window found near the list's lower edge must be neither the box nor the parent, so it is
    // the list itself.
    EXPECT_NE(shown, combo);
    EXPECT_NE(shown, parent.window);

    POINT item = DroppedItem(combo, 2);
    // The click is addressed to the box although the point lies over the list.
    kinemo::testing::Click(combo, item.x, item.y);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // The order matters to a parent that reads the choice in its handlers: the selection changes
    // first, then it is confirmed, then the list closes.
    EXPECT_EQ(parent.CodesOf(7), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE,
                                                   CBN_SELENDOK, CBN_CLOSEUP}));
    // The list window is destroyed on closing and not just hidden.
    EXPECT_FALSE(IsWindow(shown));
}

TEST(UserComboBox, ClickOutsideClosesWithoutChoosingAndTheEditPassesListKeys)
{
    Parent parent;
    HWND combo = parent.Add("ComboBox", "", CBS_DROPDOWN, {10, 10, 150, 120}, 8);
    for (const char* s : {"linear", "ease in"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // The point is to the right of the box, which ends at x 150, so it hits neither the field nor
    // the list.
    kinemo::testing::Click(parent.window, 300, 250);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Nothing had been selected before, so a cancelled list leaves no selection.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    std::vector<int> codes = parent.CodesOf(8);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELENDCANCEL), 1);

    // The keys of the list reach the box through its edit: F4 opens, Down selects, Enter closes.
    parent.commands.clear();
    SetFocus(combo); // the focus goes on to the box's edit
    kinemo::testing::PressKey(VK_F4);
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    // With nothing selected, the first Down goes to item 0, so Enter confirms "linear".
    kinemo::testing::PressKey(VK_DOWN);
    kinemo::testing::PressKey(VK_RETURN);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    char text[16];
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "linear");
    codes = parent.CodesOf(8);
    // This check sees only the codes of the key sequence, since the commands were cleared before
    // it.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELENDOK), 1);
}

// ---- The three kinds, keys, the edit and owner drawing ---------------------------------------

HWND MakeCombo(Parent& parent, DWORD style, const std::vector<const char*>& items, int id = 70)
{
    // The default id of 70 is what the tests below pass to CodesOf. Items are added in the order
    // given, unless the style sorts them.
    HWND combo = parent.Add("ComboBox", "", style | WS_TABSTOP, {10, 10, 150, 120}, id);
    for (const char* item : items)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    return combo;
}

// Gives null for a drop-down list, which has no edit, so callers must know the kind or test the
// result.
HWND EditOf(HWND combo)
{
    return FindWindowExA(combo, nullptr, "Edit", nullptr);
}

// What each kind of box is expected to have. The test chooses its edit checks by hasEdit, so one
// body serves all three kinds.
struct KindCase
{
    const char* name;
    DWORD style;
    bool hasEdit;
    // False for the simple kind, whose list is always in view and never counts as dropped.
    bool drops;
};

class UserComboBoxKinds : public ::testing::TestWithParam<KindCase>
{
};

// Fills a box, selects an item, opens and closes the list and then tries the edit messages, first
// as support and, for the list kind, as refusal.
TEST_P(UserComboBoxKinds, EachKindHasItsPartsAndText)
{
    const KindCase& c = GetParam();
    Parent parent;
    HWND combo = MakeCombo(parent, c.style, {"linear", "ease in", "ease out"});
    // The edit is looked up as a child window, so this also shows that a drop-down list is made
    // without one.
    EXPECT_EQ(EditOf(combo) != nullptr, c.hasEdit);
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(TextOf(combo), "ease out"); // the edit shows the selection, or the box does
    // "ease out" has 8 characters; the terminator is not counted.
    EXPECT_EQ(SendMessageA(combo, WM_GETTEXTLENGTH, 0, 0), 8);
    // The message reports success for the simple kind too, although nothing drops there, so the
    // state is asked for separately.
    EXPECT_TRUE(SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0, c.drops);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    if (c.hasEdit) {
        // The low word is the start and the high word the end, so characters 1 and 2 are selected.
        EXPECT_TRUE(SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 3)));
        DWORD start = 0, end = 0;
        SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 1u);
        EXPECT_EQ(end, 3u);
        EXPECT_TRUE(SetWindowTextA(combo, "custom"));
        EXPECT_EQ(TextOf(combo), "custom");
    } else {
        EXPECT_EQ(SendMessageA(combo, CB_GETEDITSEL, 0, 0), CB_ERR);
        // Without an edit the text is always that of the selected item, so setting another is
        // refused.
        EXPECT_EQ(SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), CB_ERR);
    }
    // Emptying the list empties the text too.
    EXPECT_EQ(SendMessageA(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(TextOf(combo), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserComboBoxKinds,
                         ::testing::Values(KindCase{"simple", CBS_SIMPLE, true, false},
                                           KindCase{"drop_down", CBS_DROPDOWN, true, true},
                                           KindCase{"drop_down_list", CBS_DROPDOWNLIST, false,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Marks above the low byte, where both virtual keys and typed characters fit, so one int can say
// what to press and how. The test takes the key out again with 0xFF.
constexpr int kLetter = 0x1000;
constexpr int kAlt = 0x2000;

// Letter('t') is 0x1074. The character must be plain ASCII, since a negative char would spread its
// sign over both marks.
constexpr int Letter(char c)
{
    return kLetter | c;
}

// Alt(VK_DOWN) is 0x2028: the mark and the key 0x28.
constexpr int Alt(int key)
{
    return kAlt | key;
}

// One run of keys on a closed box with the items one, two, three and four. The box must end with
// the given selection, open or closed, and have told exactly these codes.
struct ComboKeyCase
{
    const char* name;
    // The item selected before the keys, set by message and so without a code.
    int start;
    std::vector<int> keys; // virtual keys; Letter() and Alt() mark typed letters and Alt held
    int selected;
    bool dropped;
    std::vector<int> codes; // after CBN_SETFOCUS
};

class UserComboBoxKeys : public ::testing::TestWithParam<ComboKeyCase>
{
};

// Plays the keys one after another and compares the outcome as a whole.
TEST_P(UserComboBoxKeys, KeysOfADropDownList)
{
    const ComboKeyCase& c = GetParam();
    Parent parent;
    HWND combo = MakeCombo(parent, CBS_DROPDOWNLIST, {"one", "two", "three", "four"});
    SendMessageA(combo, CB_SETCURSEL, c.start, 0);
    SetFocus(combo);
    PumpUntilIdle();
    // The focus notification is delivered and then dropped, so the expected lists hold only what
    // the keys caused.
    parent.commands.clear();
    for (int key : c.keys) {
        // Alt is held around the key, so the box sees a system key and not a plain Down.
        if (key & kAlt) {
            kinemo::testing::KeyDown(VK_MENU);
            kinemo::testing::PressKey(key & 0xFF);
            kinemo::testing::KeyUp(VK_MENU);
        } else if (key & kLetter) {
            kinemo::testing::TypeText(std::string(1, static_cast<char>(key & 0xFF)));
        } else {
            kinemo::testing::PressKey(key);
        }
        // Each key is handled before the next one is sent, so the codes keep the order of the
        // keys.
        PumpUntilIdle();
    }
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.selected);
    EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0, c.dropped);
    EXPECT_EQ(parent.CodesOf(70), c.codes);
    // Some cases end with the list open; it is closed here before the parent goes out of scope.
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

// Up on the first item changes nothing and so tells nothing. A repeated letter goes on to the next
// match: "t" from "one" finds "two" at 1 and then "three" at 2. In an open list the arrows tell
// CBN_SELCHANGE at once, and closing adds either CBN_SELENDOK or CBN_SELENDCANCEL before
// CBN_CLOSEUP.
INSTANTIATE_TEST_SUITE_P(
    Keys, UserComboBoxKeys,
    ::testing::Values(
        ComboKeyCase{"down", 0, {VK_DOWN}, 1, false, {CBN_SELCHANGE}},
        ComboKeyCase{"up_at_the_top", 0, {VK_UP}, 0, false, {}},
        ComboKeyCase{
            "end_then_home", 1, {VK_END, VK_HOME}, 0, false, {CBN_SELCHANGE, CBN_SELCHANGE}},
        ComboKeyCase{"letter", 0, {Letter('t')}, 1, false, {CBN_SELCHANGE}},
        ComboKeyCase{"letter_again",
                     0,
                     {Letter('t'), Letter('t')},
                     2,
                     false,
                     {CBN_SELCHANGE, CBN_SELCHANGE}},
        ComboKeyCase{"f4_opens", 0, {VK_F4}, 0, true, {CBN_DROPDOWN}},
        ComboKeyCase{"alt_down_opens", 0, {Alt(VK_DOWN)}, 0, true, {CBN_DROPDOWN}},
        ComboKeyCase{"f4_twice_closes_choosing",
                     0,
                     {VK_F4, VK_DOWN, VK_F4},
                     1,
                     false,
                     {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}},
        ComboKeyCase{"escape_closes_cancelling",
                     0,
                     {VK_F4, VK_ESCAPE},
                     0,
                     false,
                     {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}},
        ComboKeyCase{"return_closes_choosing",
                     2,
                     {VK_F4, VK_UP, VK_RETURN},
                     1,
                     false,
                     {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserComboBox, TheDroppedListFollowsTheMouseAndWantsAllKeys)
{
    Parent parent;
    HWND combo = MakeCombo(parent, CBS_DROPDOWNLIST, {"one", "two", "three"});
    // A closed box leaves Return and Escape to the dialog, so its default and cancel buttons go on
    // working.
    EXPECT_EQ(SendMessageA(combo, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, 0);
    kinemo::testing::Click(combo, 20, 10);
    PumpUntilIdle();
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    // While dropped, Return and Escape belong to the box, not the dialog.
    EXPECT_TRUE(SendMessageA(combo, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
    RECT list;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    // Gives the index of the highlighted row, or -1 if there is none. It reads one pixel per row,
    // at half height and 4 pixels in from the right edge, where the short texts cannot cover the
    // background.
    auto hot_row = [&] {
        // The highlighted row of the dropped list on the screen, right of the text.
        auto screen = kinemo::testing::SnapshotScreen();
        int height = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
        for (int row = 0; row < 3; ++row) {
            int y = list.top + 1 + row * height + height / 2;
            if (screen.at(list.right - 4, y) ==
                kinemo::user::test::SnapshotSysColor(COLOR_HIGHLIGHT))
                return row;
        }
        return -1;
    };
    EXPECT_EQ(hot_row(), -1); // nothing chosen yet
    POINT item = DroppedItem(combo, 1);
    // No button is held here; the open list follows the pointer by itself.
    kinemo::testing::MouseMove(combo, item.x, item.y);
    PumpUntilIdle();
    EXPECT_EQ(hot_row(), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR); // only shown, not chosen
    // A release over an item is enough to choose it, so pressing on the field, dragging and
    // letting go works as well.
    kinemo::testing::MouseUp(combo, item.x, item.y);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
}

TEST(UserComboBox, EditChangesAreToldAndTheFocusStaysInside)
{
    Parent parent;
    HWND combo = MakeCombo(parent, CBS_DROPDOWN, {"one"});
    HWND other = parent.Add("Button", "Other", BS_PUSHBUTTON, {200, 10, 280, 30}, 2);
    SetFocus(combo);
    PumpUntilIdle();
    // The box passes the focus to its edit, so the focus is never found on the box itself.
    EXPECT_EQ(GetFocus(), EditOf(combo));
    // Each typed letter gives one CBN_EDITUPDATE and then one CBN_EDITCHANGE, hence two pairs for
    // "ab".
    kinemo::testing::TypeText("ab");
    PumpUntilIdle();
    SetFocus(other);
    PumpUntilIdle();
    // The focus moving on to the box's own edit is no loss of focus.
    EXPECT_EQ(parent.CodesOf(70),
              (std::vector<int>{CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE,
                                CBN_EDITCHANGE, CBN_KILLFOCUS}));
    EXPECT_EQ(TextOf(combo), "ab");
    // The limit reaches the edit.
    SendMessageA(combo, CB_LIMITTEXT, 3, 0);
    SetFocus(combo);
    // Two characters are there already and the limit is 3, so "c" fits and "d" is refused.
    kinemo::testing::TypeText("cd");
    PumpUntilIdle();
    EXPECT_EQ(TextOf(combo), "abc");
}

// Sorting ignores case, so the items stand as Apple, fig, pear with the indices 0, 1, 2 that the
// calls below rely on.
TEST(UserComboBox, ItemsAreKeptInTheListWithTheirData)
{
    Parent parent;
    HWND combo = MakeCombo(parent, CBS_DROPDOWNLIST | CBS_SORT, {"pear", "Apple", "fig"});
    char text[16];
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Apple");
    // Item 2 is "pear", 4 characters without the terminator.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 2, 0), 4);
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 1, 77), CB_OKAY);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 77);
    // The whole text must match, but case is ignored, so "FIG" finds "fig".
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>("FIG")),
              1);
    // Unlike the search above, this matches a beginning and also selects the item it finds.
    EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>("pe")),
              2);
    EXPECT_EQ(TextOf(combo), "pear");
    // The result is the number of items left. The selected item moves from index 2 to 1 because
    // one before it has gone.
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1); // still "pear"
    // Inserting at an index goes round the sorting, so "kiwi" comes to stand before "fig".
    EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("kiwi")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    // Index 9 is past the three items. Both reading and selecting answer CB_ERR.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 9, 0), CB_ERR);
}

TEST(UserComboBox, OwnerDrawnItemsAreDrawnByTheParentAsTheBoxs)
{
    Parent parent;
    // Without CBS_HASSTRINGS the box keeps no text: the value passed to CB_ADDSTRING is itself the
    // item's data.
    HWND combo = MakeCombo(parent, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, {}, 71);
    SendMessageA(combo, CB_ADDSTRING, 0, 0x11);
    SendMessageA(combo, CB_ADDSTRING, 0, 0x22);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 0x22);
    // Drops what was drawn for the closed field, so the entries below come from opening the list.
    parent.drawn.clear();
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    PumpUntilIdle();
    ASSERT_GE(parent.drawn.size(), 2u);
    for (const DRAWITEMSTRUCT& dis : parent.drawn) {
        EXPECT_EQ(dis.CtlType, static_cast<UINT>(ODT_COMBOBOX));
        EXPECT_EQ(dis.CtlID, 71u);
        // The rows are drawn in the list's window, but the parent only knows the box, so the box's
        // handle, id and type must be given.
        EXPECT_EQ(dis.hwndItem, combo);
    }
    // The rows are drawn from the top, so the second entry belongs to the second item.
    EXPECT_EQ(parent.drawn[1].itemData, 0x22u);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST(UserComboBox, DestroyingADroppedBoxTakesItsListAlong)
{
    Parent parent;
    HWND combo = MakeCombo(parent, CBS_DROPDOWNLIST, {"one", "two"});
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    RECT list;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    // Found by a point on the screen, since the list is a window of its own and not a child that
    // would be destroyed with the box as a matter of course.
    HWND popup = WindowFromPoint(POINT{(list.left + list.right) / 2, list.bottom - 2});
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup, parent.window);
    DestroyWindow(combo);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(popup));
    // An open list must not leave the mouse captured by a window that no longer exists.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(UserComboBox, ASimpleBoxShowsItsListBelowTheEdit)
{
    Parent parent;
    HWND combo = MakeCombo(parent, CBS_SIMPLE, {"one", "two", "three"});
    RECT box, dropped;
    GetWindowRect(combo, &box);
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.left, box.left);
    // The list belongs to the box's own area here, so its rectangle ends where the box ends and
    // not below it.
    EXPECT_EQ(dropped.bottom, box.bottom);
    // In a simple box the list is a child and can be found by its class, unlike the dropped list
    // of the other kinds.
    HWND list = FindWindowExA(combo, nullptr, "ListBox", nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    // A click on an item of the list chooses it, told as the box's.
    int height = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
    // One row and a half down is the middle of the second row, item 1.
    kinemo::testing::Click(list, 5, height + height / 2);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(TextOf(combo), "two");
    std::vector<int> codes = parent.CodesOf(70);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 1);
}

TEST(UserComboBox, AClickIntoTheEditFocusesTheBox)
{
    // Both kinds with an edit must act alike. A new parent for each starts with no recorded codes.
    for (DWORD style : {DWORD{CBS_DROPDOWN}, DWORD{CBS_SIMPLE}}) {
        Parent parent;
        HWND combo = MakeCombo(parent, style, {"one", "two"});
        HWND other = parent.Add("Button", "Other", BS_PUSHBUTTON, {200, 10, 280, 30}, 2);
        SetFocus(other);
        PumpUntilIdle();
        // The click goes to the edit itself and not to the box, so the box has to learn of the
        // focus from its child.
        kinemo::testing::Click(EditOf(combo), 5, 5);
        PumpUntilIdle();
        EXPECT_EQ(GetFocus(), EditOf(combo));
        // The arrows of the edit move the selection of the list.
        kinemo::testing::PressKey(VK_DOWN);
        PumpUntilIdle();
        // Nothing was selected, so Down picks the first item, with the list closed or always in
        // view.
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0) << style;
        EXPECT_EQ(TextOf(combo), "one");
        SetFocus(other);
        PumpUntilIdle();
        std::vector<int> codes = parent.CodesOf(70);
        // One visit gives one pair of focus codes, however the focus moves between the box and its
        // edit.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SETFOCUS), 1) << style;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_KILLFOCUS), 1) << style;
    }
}

} // namespace

// Closed, a drop-down box is its field alone: what lies below it shows and takes the clicks,
// and the height it was given is the dropped list's, also after it is resized.
TEST(UserComboBox, AClosedDropDownIsItsFieldAndLeavesWhatLiesBelowAlone)
{
    for (DWORD style : {DWORD{CBS_DROPDOWN}, DWORD{CBS_DROPDOWNLIST}}) {
        Parent parent;
        HWND combo = parent.Add("ComboBox", "", style | WS_TABSTOP, {10, 10, 150, 160}, 9);
        // The button lies at 40 to 60, inside the 10 to 160 that the box was given, so it is
        // reachable only if the closed box shrinks to its field.
        HWND below = parent.Add("Button", "Below", BS_PUSHBUTTON, {10, 40, 150, 60}, 10);
        for (const char* s : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"})
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        RECT box;
        GetWindowRect(combo, &box);
        EXPECT_LE(box.bottom - box.top, 20) << style;
        // Inside the button, in the parent's client coordinates, and turned into screen
        // coordinates for WindowFromPoint.
        POINT inBelow{20, 50};
        ClientToScreen(parent.window, &inBelow);
        EXPECT_EQ(WindowFromPoint(inBelow), below) << style;
        kinemo::testing::Click(below, 5, 5);
        PumpUntilIdle();
        EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << style;
        EXPECT_EQ(parent.CodesOf(10), std::vector<int>{BN_CLICKED}) << style;

        // The list drops over the sibling with the rows the given height leaves room for.
        int height = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
        RECT list;
        SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
        // The given height is 160 - 10 = 150. The integer division keeps whole rows only: with
        // rows 13 high, 128 / 13 is 9, so the list is 9 * 13 + 2 = 119 high.
        EXPECT_EQ(list.bottom - list.top, (150 - 22) / height * height + 2) << style;
        EXPECT_NE(WindowFromPoint(inBelow), below) << style;
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
        PumpUntilIdle();

        // Arguments are left, top, width, height. The width applies to the field, while the 80
        // becomes the new height for the dropped list.
        MoveWindow(combo, 10, 10, 160, 80, TRUE);
        GetWindowRect(combo, &box);
        EXPECT_EQ(box.right - box.left, 160) << style;
        EXPECT_LE(box.bottom - box.top, 20) << style;
        SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
        // The same sum with the new height: with rows 13 high, 58 / 13 is 4, which gives 4 * 13 +
        // 2 = 54.
        EXPECT_EQ(list.bottom - list.top, (80 - 22) / height * height + 2) << style;
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    }
}
