#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

// A parent that records the WM_COMMAND notifications of its controls.
struct Parent
{
    std::vector<std::pair<int, int>> commands; // id, code
    std::vector<std::pair<UINT, int>> scrolls; // message, code
    HWND window = nullptr;

    Parent()
    {
        window = MakeWindow(
            [this](HWND, UINT m, WPARAM w, LPARAM, bool*) -> LRESULT {
                if (m == WM_COMMAND)
                    commands.emplace_back(LOWORD(w), HIWORD(w));
                if (m == WM_HSCROLL || m == WM_VSCROLL)
                    scrolls.emplace_back(m, LOWORD(w));
                return 0;
            },
            WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    }
    ~Parent() { DestroyWindow(window); }

    HWND Add(const char* cls, const char* text, DWORD style, RECT r, int id)
    {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, window,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                               nullptr);
    }
    std::vector<int> CodesOf(int id) const
    {
        std::vector<int> out;
        for (auto [i, c] : commands)
            if (i == id)
                out.push_back(c);
        return out;
    }
};

TEST(UserEdit, NotificationsArriveInThePlatformsOrder)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", WS_BORDER, {10, 10, 110, 30}, 1582);
    HWND other = parent.Add("Button", "Other", BS_PUSHBUTTON, {10, 40, 80, 60}, 2);
    kinemo::testing::Click(edit, 5, 5);
    PumpUntilIdle();
    kinemo::testing::TypeText("ab");
    PumpUntilIdle();
    SetFocus(other);
    PumpUntilIdle();
    EXPECT_EQ(parent.CodesOf(1582), (std::vector<int>{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE,
                                                      EN_CHANGE, EN_KILLFOCUS}));
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "ab");
}

struct EditCase
{
    const char* name;
    DWORD style;
    const char* typed;
    int limit;
    const char* expected;
};

class UserEditStyles : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(UserEditStyles, TypingFollowsTheStyle)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", GetParam().style, {10, 10, 200, 30}, 5);
    if (GetParam().limit)
        SendMessageA(edit, EM_LIMITTEXT, GetParam().limit, 0);
    SetFocus(edit);
    kinemo::testing::TypeText(GetParam().typed);
    PumpUntilIdle();
    char text[64];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Styles, UserEditStyles,
                         ::testing::Values(EditCase{"plain", 0, "Kinemo 1", 0, "Kinemo 1"},
                                           EditCase{"number", ES_NUMBER, "1a2b3", 0, "123"},
                                           EditCase{"limit", 0, "abcdef", 4, "abcd"},
                                           EditCase{"upper", ES_UPPERCASE, "abC", 0, "ABC"},
                                           EditCase{"readonly", ES_READONLY, "abc", 0, ""},
                                           EditCase{"backspace", 0, "abc\b", 0, "ab"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserEdit, UndoRestoresTheTextBeforeTheLastEdit)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "start", 0, {10, 10, 200, 30}, 5);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("new"));
    EXPECT_TRUE(SendMessageA(edit, EM_CANUNDO, 0, 0));
    SendMessageA(edit, EM_UNDO, 0, 0);
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "start");
    DWORD start = 9, end = 9;
    SendMessageA(edit, EM_SETSEL, 1, 3);
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
}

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

TEST(UserEdit, LimitBoundsTypingButNotTextSetByTheProgram)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 200, 30}, 5);
    SendMessageA(edit, EM_LIMITTEXT, 3, 0);
    SetWindowTextA(edit, "abcdef");
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abcdef");
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    kinemo::testing::TypeText("xyzw");
    PumpUntilIdle();
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "xyz");
}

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

TEST(UserButtons, CheckBoxesToggleAndThreeStateCycles)
{
    Parent parent;
    HWND check = parent.Add("Button", "Check", BS_AUTOCHECKBOX, {10, 10, 100, 30}, 1010);
    HWND three = parent.Add("Button", "Three", BS_AUTO3STATE, {10, 40, 100, 60}, 1011);
    std::vector<LRESULT> states;
    for (int i = 0; i < 3; ++i) {
        kinemo::testing::Click(three, 5, 5);
        PumpUntilIdle();
        states.push_back(SendMessageA(three, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ(states, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
    kinemo::testing::Click(check, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(parent.CodesOf(1010), (std::vector<int>{BN_CLICKED}));
    // A press that leaves the button before the release is no click.
    kinemo::testing::MouseDown(check, 5, 5);
    PumpUntilIdle();
    kinemo::testing::MouseMove(check, 300, 200);
    PumpUntilIdle();
    kinemo::testing::MouseUp(check, 300, 200);
    PumpUntilIdle();
    EXPECT_EQ(parent.CodesOf(1010).size(), 1u);
}

TEST(UserCommonControls, ProgressAndTrackbarKeepTheirRangesAndPositions)
{
    Parent parent;
    HWND progress = parent.Add(PROGRESS_CLASSA, "", 0, {10, 10, 210, 30}, 0x801);
    SendMessageA(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 150, 0), 40);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 100);
    HWND slider = parent.Add(TRACKBAR_CLASSA, "", TBS_AUTOTICKS, {10, 40, 210, 70}, 1239);
    SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 4));
    SendMessageA(slider, TBM_SETPOS, TRUE, 2);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 2);
    SetFocus(slider);
    kinemo::testing::PressKey(VK_RIGHT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 3);
    ASSERT_GE(parent.scrolls.size(), 2u);
    EXPECT_EQ(parent.scrolls[0],
              std::make_pair(static_cast<UINT>(WM_HSCROLL), static_cast<int>(TB_LINEDOWN)));
    EXPECT_EQ(parent.scrolls[1].second, TB_ENDTRACK);
}

TEST(UserScrollBars, ControlKeepsRangeAndClicksSendScrollCodes)
{
    Parent parent;
    HWND bar = parent.Add("ScrollBar", "", SBS_HORZ, {10, 10, 210, 26}, 9);
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    SetScrollPos(bar, SB_CTL, 50, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
    kinemo::testing::Click(bar, 3, 8);   // the left arrow
    kinemo::testing::Click(bar, 196, 8); // the right arrow
    kinemo::testing::Click(bar, 30, 8);  // the track left of the thumb
    PumpUntilIdle();
    std::vector<int> codes;
    for (auto [m, c] : parent.scrolls)
        if (c != SB_ENDSCROLL)
            codes.push_back(c);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT}));
}

} // namespace
