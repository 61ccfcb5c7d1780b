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
    EXPECT_TRUE(parent.CodesOf(1126).empty());
    SetFocus(combo);
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    std::vector<int> codes = parent.CodesOf(1126);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 1);
    char text[16];
    SendMessageA(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "24 bits");
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "24 bits");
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
    POINT p{(list.left + list.right) / 2, list.top + 1 + height * index + height / 2};
    ScreenToClient(combo, &p);
    return p;
}

TEST(UserComboBox, DropDownListOpensBelowAndAClickChoosesAnItem)
{
    Parent parent;
    HWND combo = parent.Add("ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, {10, 10, 150, 120}, 7);
    for (const char* s : {"8 bits", "16 bits", "24 bits"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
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
    EXPECT_NE(shown, combo);
    EXPECT_NE(shown, parent.window);

    POINT item = DroppedItem(combo, 2);
    kinemo::testing::Click(combo, item.x, item.y);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.CodesOf(7), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE,
                                                   CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_FALSE(IsWindow(shown));
}

TEST(UserComboBox, ClickOutsideClosesWithoutChoosingAndTheEditPassesListKeys)
{
    Parent parent;
    HWND combo = parent.Add("ComboBox", "", CBS_DROPDOWN, {10, 10, 150, 120}, 8);
    for (const char* s : {"linear", "ease in"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    kinemo::testing::Click(parent.window, 300, 250);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    std::vector<int> codes = parent.CodesOf(8);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELENDCANCEL), 1);

    // The keys of the list reach the box through its edit: F4 opens, Down selects, Enter closes.
    parent.commands.clear();
    SetFocus(combo); // the focus goes on to the box's edit
    kinemo::testing::PressKey(VK_F4);
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    kinemo::testing::PressKey(VK_DOWN);
    kinemo::testing::PressKey(VK_RETURN);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    char text[16];
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "linear");
    codes = parent.CodesOf(8);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELENDOK), 1);
}

} // namespace
