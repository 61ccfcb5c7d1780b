/*
 * Tests edits, list boxes, combo boxes, buttons, progress bars, trackbars and scroll bars through
 * the messages and input a program and its user would send. A test adds controls to a Parent,
 * sends input and pumps until idle, then compares the control's state with the commands or scroll
 * codes Parent recorded. A recurring rule is that changes by the user notify the parent while
 * those made by message stay quiet. LinesOf and DroppedItem work out text lines and click points
 * from what the control itself reports, so the tests do not depend on fixed font sizes.
 */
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

    // The handler captures this, so the object must not move while its window exists. It only
    // records: its answer is 0 for whatever arrives.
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
    // Takes the child controls down as well, while the vectors the handler writes to still exist.
    ~Parent() { DestroyWindow(window); }

    HWND Add(const char* cls, const char* text, DWORD style, RECT r, int id)
    {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, window,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                               nullptr);
    }
    // Filters by control id and keeps the order of arrival, so a whole sequence of notifications
    // can be compared at once.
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
    // The click gives the edit the focus, which accounts for EN_SETFOCUS at the head of the list.
    kinemo::testing::Click(edit, 5, 5);
    PumpUntilIdle();
    // Each character gives EN_UPDATE before the redraw and EN_CHANGE after it, so two characters
    // make two pairs.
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
    // 0 leaves the control's own limit in place, as no EM_LIMITTEXT is sent then.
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

// ES_NUMBER drops the letters of "1a2b3" and keeps "123", the limit of 4 cuts "abcdef" to "abcd",
// and the backspace in "abc\b" removes the c. The lambda turns the case name into the test's
// suffix, so names must be unique and free of spaces.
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
    // From 0 to -1 selects the whole text, so the replacement below swaps "start" for "new".
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // TRUE in wParam makes the replacement undoable; with FALSE there would be nothing for EM_UNDO
    // to restore.
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("new"));
    EXPECT_TRUE(SendMessageA(edit, EM_CANUNDO, 0, 0));
    SendMessageA(edit, EM_UNDO, 0, 0);
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "start");
    // 9 is neither expected value, so the checks show that the control wrote both.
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
    // The middle of the second row: with rows 13 high this is y = 13 + 6 = 19, inside 13 to 26.
    kinemo::testing::Click(list, 5, height + height / 2);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 222);
    // The click has already given the list the focus, so the key needs no SetFocus and moves the
    // selection from 1 to 2.
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    std::vector<int> codes = parent.CodesOf(1058);
    // One LBN_SELCHANGE from the click and one from the key.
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
    // Sorting ignores case, so the order becomes Apple, fig, pear; by character codes "Apple"
    // would come first as well, but the items below rely on fig at 1 and pear at 2.
    for (const char* s : {"pear", "Apple", "fig"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    char text[16];
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Apple");
    // A start of -1 searches from the top, and the text need only match the beginning of an item.
    EXPECT_EQ(
        SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("fi")),
        1);
    // LB_SETSEL is for lists with multiple selection; it takes the state in wParam and the index
    // in lParam.
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    SendMessageA(list, LB_SETSEL, TRUE, 2);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 2);
    int items[4] = {};
    // 4 is the room in the buffer; the answer is the number of indices written, in ascending
    // order.
    EXPECT_EQ(SendMessageA(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 2);
}

TEST(UserEdit, LimitBoundsTypingButNotTextSetByTheProgram)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 200, 30}, 5);
    SendMessageA(edit, EM_LIMITTEXT, 3, 0);
    // Six characters go in although the limit is 3, because the limit applies to what the user
    // enters.
    SetWindowTextA(edit, "abcdef");
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "abcdef");
    SetFocus(edit);
    // With all six characters selected, x replaces them, y and z fill the limit of 3, and w is
    // refused.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    kinemo::testing::TypeText("xyzw");
    PumpUntilIdle();
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "xyz");
}

// Cuts the text into the lines the control shows, using its own line starts and lengths. Line
// breaks are not part of a line's length, but the spaces at a wrap are, which lets a wrapped text
// be joined again without loss.
std::vector<std::string> LinesOf(HWND edit)
{
    std::vector<std::string> out;
    char text[512];
    GetWindowTextA(edit, text, sizeof text);
    std::string all = text;
    int count = static_cast<int>(SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        auto start = static_cast<size_t>(SendMessageA(edit, EM_LINEINDEX, i, 0));
        // EM_LINELENGTH takes the index of a character in the line, not the line number, hence
        // start and not i.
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
    // The widths below are worth comparing only if the control wraps with this same font.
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
            // On a line with a single word find gives npos, and substr then takes all of it.
            std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            // The 4 pixels let the control wrap a little inside its client area without failing
            // the check.
            EXPECT_GT(width(line + next), client.right - 4) << line;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    // Nothing was lost, repeated or inserted by wrapping.
    EXPECT_EQ(joined, text);

    // Paragraphs start new lines; a control that scrolls sideways does not wrap.
    HWND paragraphs = parent.Add("Edit", "first\r\nsecond line", ES_MULTILINE | ES_AUTOHSCROLL,
                                 {100, 10, 140, 100}, 6);
    EXPECT_EQ(LinesOf(paragraphs), (std::vector<std::string>{"first", "second line"}));
    // "first" takes 5 characters and the line break 2, so the second line starts at 7 and
    // character 8 lies on it.
    EXPECT_EQ(SendMessageA(paragraphs, EM_LINEINDEX, 1, 0), 7);
    EXPECT_EQ(SendMessageA(paragraphs, EM_LINEFROMCHAR, 8, 0), 1);
}

TEST(UserEdit, ArrowsMoveBetweenLinesAndTheViewFollowsTheCaret)
{
    Parent parent;
    // Character indices count the line breaks: "one" starts at 0, "two" at 5 and "three" at 10,
    // and the text ends at 15.
    HWND edit = parent.Add("Edit", "one\r\ntwo\r\nthree", ES_MULTILINE | ES_AUTOHSCROLL,
                           {10, 10, 200, 40}, 5);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 1, 1);
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The caret keeps its column: one character into the line that starts at 5.
    EXPECT_EQ(start, 6u); // "t|wo"
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    // Thirty pixels show two lines: the view scrolled to the caret's line.
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    kinemo::testing::PressKey(VK_END);
    PumpUntilIdle();
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The end of "three", 10 + 5.
    EXPECT_EQ(start, 15u);
    // Home goes to 10, the start of "three", and Up to 5, the start of "two".
    kinemo::testing::PressKey(VK_HOME);
    kinemo::testing::PressKey(VK_UP);
    PumpUntilIdle();
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 5u);
    // The second line was already in view, so moving up to it does not scroll.
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
}

TEST(UserEdit, TheFocusedEditDrawsItsCaretWhereTheTextEnds)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 110, 30}, 5);
    // Looks for pure black anywhere in one pixel column, which is how both caret and text show up
    // in a fresh snapshot.
    auto column_has_dark = [&](int x) {
        auto snap = kinemo::testing::SnapshotWindow(edit);
        for (int y = 0; y < snap.height; ++y)
            if (snap.at(x, y) == 0x000000u)
                return true;
        return false;
    };
    // Without focus or text the column is clear, so black found there later must be the caret.
    EXPECT_FALSE(column_has_dark(1));
    SetFocus(edit);
    PumpUntilIdle();
    EXPECT_TRUE(column_has_dark(1));
    kinemo::testing::TypeText("ii");
    PumpUntilIdle();
    // Kept from before the focus moves away, because the position is needed once more when the
    // caret is gone.
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_GT(caret.x, 1);
    EXPECT_TRUE(column_has_dark(caret.x));
    SetFocus(parent.window);
    PumpUntilIdle();
    EXPECT_FALSE(column_has_dark(caret.x)); // gone with the focus, the text left as it was
}

TEST(UserComboBox, SelectionByMessageAndByKeyboard)
{
    Parent parent;
    HWND combo =
        parent.Add("ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, {10, 10, 150, 100}, 1126);
    for (const char* s : {"8 bits", "16 bits", "24 bits"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    // Unlike TCM_SETCURSEL, this returns the new index and not the old one. No command reaches the
    // parent, as the empty list below shows.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(parent.CodesOf(1126).empty());
    SetFocus(combo);
    // Moves the selection of the closed box from 1 to 2 and, being the user's doing, notifies
    // once.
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
    // The 1 steps over the list's border. With a top of 30 and items 13 high, item 2 is hit at 30
    // + 1 + 26 + 6 = 63. This holds while the list is not scrolled.
    POINT p{(list.left + list.right) / 2, list.top + 1 + height * index + height / 2};
    ScreenToClient(combo, &p);
    return p;
}

TEST(UserComboBox, DropDownListOpensBelowAndAClickChoosesAnItem)
{
    Parent parent;
    // The height given to a combo box covers its dropped list too, so 110 pixels leave room for
    // the items.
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
    // The point lies below the box, outside its client area, yet the click goes to the combo box
    // and picks the item.
    kinemo::testing::Click(combo, item.x, item.y);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // The choice is reported before the list closes: selection change, acceptance, then
    // CBN_CLOSEUP.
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
    // CB_ERR stands for no selection: a cancelled list leaves the box as it was.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    std::vector<int> codes = parent.CodesOf(8);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELENDCANCEL), 1);

    // The keys of the list reach the box through its edit: F4 opens, Down selects, Enter closes.
    parent.commands.clear();
    SetFocus(combo); // the focus goes on to the box's edit
    kinemo::testing::PressKey(VK_F4);
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Nothing is selected yet, so Down goes to the first item, "linear".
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

TEST(UserButtons, CheckBoxesToggleAndThreeStateCycles)
{
    Parent parent;
    HWND check = parent.Add("Button", "Check", BS_AUTOCHECKBOX, {10, 10, 100, 30}, 1010);
    HWND three = parent.Add("Button", "Three", BS_AUTO3STATE, {10, 40, 100, 60}, 1011);
    std::vector<LRESULT> states;
    // Three clicks go once round the states: checked, indeterminate, unchecked.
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
    // Far outside a button 90 by 20. The release there is reported to the button all the same, but
    // the count stays at the one click made before.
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
    // PBM_SETPOS answers with the position it replaces: 0 here, then 40. The 150 is held at the
    // upper limit of 100.
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 150, 0), 40);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 100);
    HWND slider = parent.Add(TRACKBAR_CLASSA, "", TBS_AUTOTICKS, {10, 40, 210, 70}, 1239);
    SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 4));
    SendMessageA(slider, TBM_SETPOS, TRUE, 2);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 2);
    SetFocus(slider);
    // One arrow key moves the slider one step, from 2 to 3, within the range from 1 to 4.
    kinemo::testing::PressKey(VK_RIGHT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 3);
    ASSERT_GE(parent.scrolls.size(), 2u);
    // A key press reports the step first and TB_ENDTRACK after it, both as WM_HSCROLL since the
    // slider is horizontal.
    EXPECT_EQ(parent.scrolls[0],
              std::make_pair(static_cast<UINT>(WM_HSCROLL), static_cast<int>(TB_LINEDOWN)));
    EXPECT_EQ(parent.scrolls[1].second, TB_ENDTRACK);
}

TEST(UserScrollBars, ControlKeepsRangeAndClicksSendScrollCodes)
{
    Parent parent;
    HWND bar = parent.Add("ScrollBar", "", SBS_HORZ, {10, 10, 210, 26}, 9);
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    // Puts the thumb near the middle of the track, so that x = 30 below lies between the left
    // arrow and the thumb.
    SetScrollPos(bar, SB_CTL, 50, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
    kinemo::testing::Click(bar, 3, 8);   // the left arrow
    kinemo::testing::Click(bar, 196, 8); // the right arrow
    kinemo::testing::Click(bar, 30, 8);  // the track left of the thumb
    PumpUntilIdle();
    std::vector<int> codes;
    // A click also sends SB_ENDSCROLL when it is over; leaving those out gives one code for each
    // click.
    for (auto [m, c] : parent.scrolls)
        if (c != SB_ENDSCROLL)
            codes.push_back(c);
    EXPECT_EQ(codes, (std::vector<int>{SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT}));
}

} // namespace
