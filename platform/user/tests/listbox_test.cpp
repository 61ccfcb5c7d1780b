// The LISTBOX class: items, selection by mouse, keys and messages, notifications.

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

TEST(UserListBox, ClicksAndKeysSelectAndNotify)
{
    Parent parent;
    HWND list = parent.Add("ListBox", "", LBS_NOTIFY | WS_BORDER, {10, 10, 110, 110}, 1058);
    for (const char* s : {"one", "two", "three"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(list, LB_SETITEMDATA, 1, 222);
    int height = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    kinemo::testing::Click(list, 5, height + height / 2);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 222);
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    std::vector<int> codes = parent.CodesOf(1058);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 2);
    // LB_SETCURSEL selects without notifying.
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(std::count(parent.commands.begin(), parent.commands.end(),
                         std::make_pair(1058, static_cast<int>(LBN_SELCHANGE))),
              2);
}

TEST(UserListBox, SortedListsAndMultipleSelection)
{
    Parent parent;
    HWND list = parent.Add("ListBox", "", LBS_SORT | LBS_EXTENDEDSEL, {10, 10, 110, 110}, 3);
    for (const char* s : {"pear", "Apple", "fig"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    char text[16];
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Apple");
    EXPECT_EQ(
        SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("fi")),
        1);
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    SendMessageA(list, LB_SETSEL, TRUE, 2);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 2);
    int items[4] = {};
    EXPECT_EQ(SendMessageA(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 2);
}

} // namespace
