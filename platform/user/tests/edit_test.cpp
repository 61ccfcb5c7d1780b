// The EDIT class: typing by style, notifications, undo, limits, wrapping, the caret.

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

std::vector<std::string> LinesOf(HWND edit)
{
    std::vector<std::string> out;
    char text[512];
    GetWindowTextA(edit, text, sizeof text);
    std::string all = text;
    int count = static_cast<int>(SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        auto start = static_cast<size_t>(SendMessageA(edit, EM_LINEINDEX, i, 0));
        auto length = static_cast<size_t>(SendMessageA(edit, EM_LINELENGTH, start, 0));
        out.push_back(all.substr(start, length));
    }
    return out;
}

TEST(UserEdit, MultiLineTextWrapsAtWordsWithinTheWidth)
{
    Parent parent;
    const char* text = "the quick brown fox jumps over the lazy dog";
    HWND edit = parent.Add("Edit", text, ES_MULTILINE, {10, 10, 90, 200}, 5);
    auto lines = LinesOf(edit);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT client;
    GetClientRect(edit, &client);
    auto width = [&](const std::string& t) {
        SIZE size;
        GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &size);
        return static_cast<int>(size.cx);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        joined += line;
        // Each line fits, leaving out the spaces where it wraps, and breaks between words;
        // the next line's first word would not have fitted.
        EXPECT_LE(width(line.substr(0, line.find_last_not_of(' ') + 1)), client.right) << line;
        EXPECT_NE(line.front(), ' ') << line;
        if (i + 1 < lines.size()) {
            EXPECT_EQ(line.back(), ' ') << line;
            std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(width(line + next), client.right - 4) << line;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    EXPECT_EQ(joined, text);

    // Paragraphs start new lines; a control that scrolls sideways does not wrap.
    HWND paragraphs = parent.Add("Edit", "first\r\nsecond line", ES_MULTILINE | ES_AUTOHSCROLL,
                                 {100, 10, 140, 100}, 6);
    EXPECT_EQ(LinesOf(paragraphs), (std::vector<std::string>{"first", "second line"}));
    EXPECT_EQ(SendMessageA(paragraphs, EM_LINEINDEX, 1, 0), 7);
    EXPECT_EQ(SendMessageA(paragraphs, EM_LINEFROMCHAR, 8, 0), 1);
}

TEST(UserEdit, ArrowsMoveBetweenLinesAndTheViewFollowsTheCaret)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "one\r\ntwo\r\nthree", ES_MULTILINE | ES_AUTOHSCROLL,
                           {10, 10, 200, 40}, 5);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 1, 1);
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u); // "t|wo"
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    // Thirty pixels show two lines: the view scrolled to the caret's line.
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    kinemo::testing::PressKey(VK_END);
    PumpUntilIdle();
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 15u);
    kinemo::testing::PressKey(VK_HOME);
    kinemo::testing::PressKey(VK_UP);
    PumpUntilIdle();
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
}

TEST(UserEdit, TheFocusedEditDrawsItsCaretWhereTheTextEnds)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 110, 30}, 5);
    auto column_has_dark = [&](int x) {
        auto snap = kinemo::testing::SnapshotWindow(edit);
        for (int y = 0; y < snap.height; ++y)
            if (snap.at(x, y) == 0x000000u)
                return true;
        return false;
    };
    EXPECT_FALSE(column_has_dark(1));
    SetFocus(edit);
    PumpUntilIdle();
    EXPECT_TRUE(column_has_dark(1));
    kinemo::testing::TypeText("ii");
    PumpUntilIdle();
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_GT(caret.x, 1);
    EXPECT_TRUE(column_has_dark(caret.x));
    SetFocus(parent.window);
    PumpUntilIdle();
    EXPECT_FALSE(column_has_dark(caret.x)); // gone with the focus, the text left as it was
}

} // namespace
