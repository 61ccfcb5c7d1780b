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

// The first click also has to give the list the focus: the test never calls SetFocus, yet the Down
// key must reach the list. Codes arrive at the parent under the control's id, 1058.
TEST(UserListBox, ClicksAndKeysSelectAndNotify)
{
    Parent parent;
    HWND list = parent.Add("ListBox", "", LBS_NOTIFY | WS_BORDER, {10, 10, 110, 110}, 1058);
    for (const char* s : {"one", "two", "three"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(list, LB_SETITEMDATA, 1, 222);
    int height = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    // One and a half row heights down is the middle of the second row, which is item 1.
    kinemo::testing::Click(list, 5, height + height / 2);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 222);
    kinemo::testing::PressKey(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    std::vector<int> codes = parent.CodesOf(1058);
    // One notification comes from the click and one from the Down key.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 2);
    // LB_SETCURSEL selects without notifying.
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(std::count(parent.commands.begin(), parent.commands.end(),
                         std::make_pair(1058, static_cast<int>(LBN_SELCHANGE))),
              2);
}

// The items are added out of order and sort to Apple, fig, pear, so every index below is a sorted
// position and not the order of adding.
TEST(UserListBox, SortedListsAndMultipleSelection)
{
    Parent parent;
    HWND list = parent.Add("ListBox", "", LBS_SORT | LBS_EXTENDEDSEL, {10, 10, 110, 110}, 3);
    for (const char* s : {"pear", "Apple", "fig"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    char text[16];
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Apple");
    // A start of -1 searches from the first item; the prefix "fi" matches "fig" at index 1.
    EXPECT_EQ(
        SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("fi")),
        1);
    // LB_SETSEL takes the flag in wParam and the index in lParam, unlike the messages that carry
    // the index first.
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    SendMessageA(list, LB_SETSEL, TRUE, 2);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 2);
    // wParam gives the room in the array, and the answer is the number of indices written, in
    // ascending order.
    int items[4] = {};
    EXPECT_EQ(SendMessageA(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 2);
}

// ---- Items, selection and the keys and mouse that move it -----------------------------------

HWND MakeList(Parent& parent, DWORD style, const std::vector<const char*>& items, int id = 60)
{
    // The callers pass no LBS_SORT, so an item's index is its place in the vector they give.
    HWND list = parent.Add("ListBox", "", style | WS_BORDER, {10, 10, 150, 110}, id);
    for (const char* item : items)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    return list;
}

// Returns the selected indices in ascending order, up to 64 of them. LB_GETSELITEMS answers
// LB_ERR, which is negative, on a single-selection list; clamping that to 0 gives an empty vector
// instead of an invalid range.
std::vector<int> SelectedOf(HWND list)
{
    int items[64] = {};
    int count =
        static_cast<int>(SendMessageA(list, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(items)));
    return std::vector<int>(items, items + std::max(count, 0));
}

// A client point in the middle of an item's row.
POINT ItemPoint(HWND list, int index)
{
    RECT r{};
    // The rectangle is in client coordinates for the current scroll position, so the point can be
    // clicked only while the item is in view.
    SendMessageA(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// One click on an item; the modifier bits combine, so 3 holds both Shift and Control.
struct ClickStep
{
    int index;
    int modifiers; // 1 Shift, 2 Control
};

// Clicks made in order on a fresh list of six items, with the selection and the caret expected
// after the last one.
struct ExtendedCase
{
    const char* name;
    std::vector<ClickStep> clicks;
    std::vector<int> selected;
    int caret;
};

class UserListBoxExtended : public ::testing::TestWithParam<ExtendedCase>
{
};

TEST_P(UserListBoxExtended, ClicksWithShiftAndControlSelectRanges)
{
    Parent parent;
    HWND list = MakeList(parent, LBS_EXTENDEDSEL | LBS_NOTIFY, {"a", "b", "c", "d", "e", "f"});
    for (ClickStep step : GetParam().clicks) {
        // Apart from each other, so that no two presses make a double click.
        kinemo::testing::Click(parent.window, 300, 250);
        // The modifiers go down after the separating click and come up before the next step, so
        // they affect only the click on the item.
        if (step.modifiers & 1)
            kinemo::testing::KeyDown(VK_SHIFT);
        if (step.modifiers & 2)
            kinemo::testing::KeyDown(VK_CONTROL);
        POINT p = ItemPoint(list, step.index);
        kinemo::testing::Click(list, p.x, p.y);
        if (step.modifiers & 2)
            kinemo::testing::KeyUp(VK_CONTROL);
        if (step.modifiers & 1)
            kinemo::testing::KeyUp(VK_SHIFT);
        PumpUntilIdle();
    }
    EXPECT_EQ(SelectedOf(list), GetParam().selected);
    EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), GetParam().caret);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0),
              static_cast<LRESULT>(GetParam().selected.size()));
}

// In control_shift_adds_a_range, a plain click selects 0, a Control click adds 3 and makes it the
// anchor, and Control with Shift on 5 adds 3 to 5 while 0 stays, giving 0, 3, 4, 5. In
// control_removes the last click clears item 1, yet the caret still ends there. In
// shift_again_moves_the_end the anchor stays at 1, so the range shrinks from 1-4 to 1-2. The
// lambda turns each case's name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Clicks, UserListBoxExtended,
    ::testing::Values(
        ExtendedCase{"one_click", {{2, 0}}, {2}, 2},
        ExtendedCase{"click_replaces", {{2, 0}, {4, 0}}, {4}, 4},
        ExtendedCase{"control_adds", {{1, 0}, {3, 2}}, {1, 3}, 3},
        ExtendedCase{"control_removes", {{1, 0}, {3, 2}, {1, 2}}, {3}, 1},
        ExtendedCase{"shift_selects_from_the_anchor", {{1, 0}, {4, 1}}, {1, 2, 3, 4}, 4},
        ExtendedCase{"shift_backwards", {{4, 0}, {2, 1}}, {2, 3, 4}, 2},
        ExtendedCase{"shift_again_moves_the_end", {{1, 0}, {4, 1}, {2, 1}}, {1, 2}, 2},
        ExtendedCase{"control_shift_adds_a_range", {{0, 0}, {3, 2}, {5, 3}}, {0, 3, 4, 5}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// In this style the caret and the selection are separate: Down moves the caret from 1 to 2 without
// selecting, and Space then toggles the item under the caret.
TEST(UserListBox, MultipleSelectionTogglesByClickAndSpace)
{
    Parent parent;
    HWND list = MakeList(parent, LBS_MULTIPLESEL | LBS_NOTIFY, {"a", "b", "c"});
    POINT p = ItemPoint(list, 1);
    kinemo::testing::Click(list, p.x, p.y);
    PumpUntilIdle();
    EXPECT_EQ(SelectedOf(list), (std::vector<int>{1}));
    kinemo::testing::PressKey(VK_DOWN); // moves the caret only
    PumpUntilIdle();
    EXPECT_EQ(SelectedOf(list), (std::vector<int>{1}));
    kinemo::testing::PressKey(VK_SPACE);
    PumpUntilIdle();
    EXPECT_EQ(SelectedOf(list), (std::vector<int>{1, 2}));
    kinemo::testing::PressKey(VK_SPACE);
    PumpUntilIdle();
    EXPECT_EQ(SelectedOf(list), (std::vector<int>{1}));
    std::vector<int> codes = parent.CodesOf(60);
    // The click and the two presses of Space each notify; the Down key, which changes no
    // selection, does not.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 3);
    // Whole ranges by message; the single-selection messages refuse.
    SendMessageA(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 2));
    // The low word is the first item and the high word the last, both included.
    EXPECT_EQ(SelectedOf(list), (std::vector<int>{0, 1, 2}));
    // An index of -1 applies the flag to every item at once.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    EXPECT_TRUE(SelectedOf(list).empty());
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 0, 0), LB_ERR);
}

// The flag lies above the one-byte range of virtual keys, so both kinds fit in one list of ints.
// Without it 'e', 0x65, would be taken for VK_NUMPAD5; with it the value is 0x1065, and masking
// with 0xFF gives the letter back.
constexpr int kLetter = 0x1000; // a letter typed, not a virtual key

constexpr int Letter(char c)
{
    return kLetter | c;
}

// The keys are sent in order to a single-selection list of twelve items, 0 to 11; expected is the
// index selected after the last one.
struct KeyCase
{
    const char* name;
    int start; // LB_SETCURSEL first; -1 none
    std::vector<int> keys;
    int expected;
};

class UserListBoxKeys : public ::testing::TestWithParam<KeyCase>
{
};

// The selection is read only after all the keys have been handled. Every case ends with an item
// selected, so its index can also be used to ask for the item's rectangle.
TEST_P(UserListBoxKeys, KeysMoveTheSelectionAndKeepItInView)
{
    Parent parent;
    std::vector<const char*> items = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                                      "eta",   "theta", "iota",  "kappa", "lambda",  "mu"};
    HWND list = MakeList(parent, LBS_NOTIFY, items);
    // A start of -1 clears the selection, which is how the down_from_none case begins with nothing
    // selected.
    SendMessageA(list, LB_SETCURSEL, GetParam().start, 0);
    SetFocus(list);
    for (int key : GetParam().keys) {
        // Letters are typed as text, since the search by letter works on characters; the other
        // values are pressed as virtual keys.
        if (key & kLetter)
            kinemo::testing::TypeText(std::string(1, static_cast<char>(key & 0xFF)));
        else
            kinemo::testing::PressKey(key);
    }
    PumpUntilIdle();
    int current = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(current, GetParam().expected);
    // The selection is in view.
    RECT client, item{};
    GetClientRect(list, &client);
    SendMessageA(list, LB_GETITEMRECT, current, reinterpret_cast<LPARAM>(&item));
    // Both edges are checked, so a row cut off at the bottom of the list counts as out of view.
    EXPECT_GE(item.top, 0);
    EXPECT_LE(item.bottom, client.bottom);
}

// The letter cases search onward from the item after the selected one. From 0, 'e' finds "epsilon"
// at 4 and a second 'e' finds "eta" at 6; from 6 the search passes the end and comes back to 4. A
// letter that starts no item leaves the selection where it was. Moves past either end stop at 0 or
// 11.
INSTANTIATE_TEST_SUITE_P(
    Keys, UserListBoxKeys,
    ::testing::Values(KeyCase{"down", 0, {VK_DOWN}, 1}, KeyCase{"up_at_the_top", 0, {VK_UP}, 0},
                      KeyCase{"down_from_none", -1, {VK_DOWN}, 0},
                      KeyCase{"down_at_the_end", 11, {VK_DOWN}, 11},
                      KeyCase{"end", 2, {VK_END}, 11}, KeyCase{"home", 9, {VK_HOME}, 0},
                      KeyCase{"page_down_at_the_end", 8, {VK_NEXT}, 11},
                      KeyCase{"page_up_at_the_top", 3, {VK_PRIOR}, 0},
                      KeyCase{"letter_finds_the_next", 0, {Letter('e')}, 4},
                      KeyCase{"letter_again_finds_the_one_after", 0, {Letter('e'), Letter('e')}, 6},
                      KeyCase{"letter_wraps_round", 6, {Letter('e')}, 4},
                      KeyCase{"letter_of_no_item", 3, {Letter('x')}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The page size is worked out from the control's own measurements, so the test does not depend on
// the font's height. With 6 rows shown, for example, Page Down from 0 selects item 6 and scrolls
// just far enough, to top index 1, to show it as the last row.
TEST(UserListBox, PagesMoveByTheRowsShown)
{
    Parent parent;
    HWND list = MakeList(parent, 0, {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
                                     "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"});
    RECT client;
    GetClientRect(list, &client);
    // A client rectangle starts at 0, so its bottom is the height; the integer division leaves out
    // a partly shown row.
    int rows = client.bottom / static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    // Page Down must land before the last item, 19; otherwise stopping at the end would hide a
    // wrong page size.
    ASSERT_LT(rows, 19);
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    SetFocus(list);
    kinemo::testing::PressKey(VK_NEXT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), rows);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
    kinemo::testing::PressKey(VK_PRIOR);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    // The wheel scrolls three rows a notch, and no further than the last page.
    kinemo::testing::Wheel(list, -WHEEL_DELTA);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);
    // Ten more notches ask for 30 further rows, past the end of the 20 items, so the top index
    // must stop at 20 - rows: 14 if 6 rows are shown.
    for (int i = 0; i < 10; ++i)
        kinemo::testing::Wheel(list, -WHEEL_DELTA);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 20 - rows);
}

// Both lists get the same clicks, and their different ids, 61 and 62, keep their notifications
// apart at the parent.
TEST(UserListBox, NotificationsNeedTheNotifyStyle)
{
    Parent parent;
    HWND quiet = MakeList(parent, 0, {"a", "b"}, 61);
    HWND told = parent.Add("ListBox", "", LBS_NOTIFY, {160, 10, 300, 110}, 62);
    SendMessageA(told, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
    SendMessageA(told, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
    for (HWND list : {quiet, told}) {
        POINT p = ItemPoint(list, 1);
        // Nothing is clicked between these two clicks, so the second press counts as a double
        // click.
        kinemo::testing::Click(list, p.x, p.y);
        kinemo::testing::Click(list, p.x, p.y); // a double click
        PumpUntilIdle();
    }
    // Taking the focus away from the second list brings the final LBN_KILLFOCUS.
    SetFocus(parent.window);
    PumpUntilIdle();
    EXPECT_TRUE(parent.CodesOf(61).empty());
    // The order matters as well as the codes: the focus comes before the first selection, each
    // click reports LBN_SELCHANGE even though the second picks the same item, and the double click
    // is told after that.
    EXPECT_EQ(parent.CodesOf(62), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE,
                                                    LBN_DBLCLK, LBN_KILLFOCUS}));
}

// With three items, index 3 is the first one out of range, so most cases test the exact boundary.
// The others use a far index, a message meant for multiple selection, or a search that matches
// nothing.
TEST(UserListBox, MessagesOutsideTheItemsAnswerErrors)
{
    Parent parent;
    HWND list = MakeList(parent, 0, {"a", "b", "c"});
    char text[16];
    RECT r;
    struct Case
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text)},
        {LB_GETTEXT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)},
        {LB_GETTEXTLEN, 3, 0},
        {LB_GETITEMDATA, 7, 0},
        {LB_SETITEMDATA, 3, 5},
        {LB_SETCURSEL, 3, 0},
        {LB_DELETESTRING, 3, 0},
        {LB_SETTOPINDEX, 3, 0},
        {LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)},
        {LB_GETSEL, 3, 0},
        {LB_SETCARETINDEX, 3, 0},
        {LB_SETANCHORINDEX, 3, 0},
        {LB_SETSEL, TRUE, 0},   // a single-selection list
        {LB_GETSELCOUNT, 0, 0}, // likewise
        {LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")},
        {LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ab")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageA(list, c.message, c.wParam, c.lParam), LB_ERR)
            << std::hex << c.message << " " << c.wParam;
    // The refused messages, LB_DELETESTRING among them, must not have changed the items.
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
}

// The selection belongs to an item, not to an index. "b" starts at 1, moves to 2 when an item goes
// in before it, returns to 1 when that item is deleted, and leaves no selection once it is deleted
// itself.
TEST(UserListBox, InsertingAndDeletingKeepTheSelectionOnItsItem)
{
    Parent parent;
    HWND list = MakeList(parent, 0, {"a", "b", "c"});
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first")), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2); // still "b"
    // An index of -1 appends, and the answer is the new item's index: 4 for the fifth item.
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>("last")),
              4);
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 4); // the count left
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 1, 0), 3);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR); // its item went
    char text[16];
    // What remains is "a", "c" and "last", so index 2 is the appended item.
    SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "last");
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
}

// A click on "e" sets the anchor at 4, and an insertion above moves it to 5. Deleting "e" and then
// "d" leaves four items, 0 to 3, so an anchor still at 4 or 5 would make the later Shift click
// select a range beyond the end.
TEST(UserListBox, TheAnchorFollowsItsItemAndShiftClicksStayInTheList)
{
    Parent parent;
    HWND list = MakeList(parent, LBS_EXTENDEDSEL, {"a", "b", "c", "d", "e"});
    POINT p = ItemPoint(list, 4);
    kinemo::testing::Click(list, p.x, p.y);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(list, LB_GETANCHORINDEX, 0, 0), 4);
    SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
    EXPECT_EQ(SendMessageA(list, LB_GETANCHORINDEX, 0, 0), 5); // still "e"
    // The higher index goes first, so that deleting it does not shift the other.
    SendMessageA(list, LB_DELETESTRING, 5, 0);
    SendMessageA(list, LB_DELETESTRING, 4, 0);
    // Which item the anchor falls back to is left open; it only must not lie past the last item,
    // 3.
    EXPECT_LT(SendMessageA(list, LB_GETANCHORINDEX, 0, 0), 4);
    // A shift click reaches no item that is gone.
    kinemo::testing::Click(parent.window, 300, 250);
    kinemo::testing::KeyDown(VK_SHIFT);
    p = ItemPoint(list, 0);
    kinemo::testing::Click(list, p.x, p.y);
    kinemo::testing::KeyUp(VK_SHIFT);
    PumpUntilIdle();
    for (int index : SelectedOf(list))
        EXPECT_LT(index, 4);
    // The clicked item itself has to be selected; without this check an empty selection would pass
    // the loop above.
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 0, 0), TRUE);
}

// The index given is the item to search after, so -1 begins with item 0, and the search wraps past
// the end.
TEST(UserListBox, FindingMatchesPrefixesWithoutCaseFromAfterAnItem)
{
    Parent parent;
    HWND list = MakeList(parent, 0, {"Frame", "frame rate", "Fade", "frames"});
    struct Case
    {
        UINT message;
        int after;
        const char* text;
        LRESULT found;
    };
    // After item 0 the prefix "fra" finds "frame rate" at 1, and after item 3 it wraps to "Frame"
    // at 0. The exact search for "FRAME" after item 0 goes all the way round and matches item 0
    // itself, because the starting item is looked at last. "fram" is only a prefix, so the exact
    // search refuses it.
    const Case cases[] = {
        {LB_FINDSTRING, -1, "fra", 0},
        {LB_FINDSTRING, 0, "fra", 1},
        {LB_FINDSTRING, 3, "fra", 0},
        {LB_FINDSTRING, -1, "FADE", 2},
        {LB_FINDSTRINGEXACT, -1, "frame", 0},
        {LB_FINDSTRINGEXACT, 0, "FRAME", 0},
        {LB_FINDSTRINGEXACT, -1, "fram", LB_ERR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageA(list, c.message, c.after, reinterpret_cast<LPARAM>(c.text)), c.found)
            << c.text << " after " << c.after;
    // The search starts at item 2, passes over "Fade" and finds "frames" at 3, which it also
    // selects.
    EXPECT_EQ(SendMessageA(list, LB_SELECTSTRING, 1, reinterpret_cast<LPARAM>("fr")), 3);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
}

// An owner-drawn list without LBS_HASSTRINGS keeps the lParam of LB_ADDSTRING as the item's data
// and does not read it as a pointer to text, so plain numbers can be added.
TEST(UserListBox, ItemsWithoutStringsAreDrawnByTheParentWithTheirData)
{
    Parent parent;
    HWND list = parent.Add("ListBox", "", LBS_OWNERDRAWFIXED, {10, 10, 150, 110}, 63);
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, 0x1234), 0);
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, 0x5678), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0x5678);
    ULONG_PTR data = 0;
    // With no strings, LB_GETTEXT writes the item's data to the buffer and answers its size in
    // bytes, so the buffer must have room for a ULONG_PTR.
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&data)),
              static_cast<LRESULT>(sizeof data));
    EXPECT_EQ(data, 0x1234u);
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    // Earlier draw requests are dropped, so that the two counted below come from the one repaint
    // UpdateWindow forces.
    parent.drawn.clear();
    UpdateWindow(list);
    ASSERT_EQ(parent.drawn.size(), 2u);
    EXPECT_EQ(parent.drawn[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(parent.drawn[0].CtlID, 63u);
    EXPECT_EQ(parent.drawn[0].itemData, 0x1234u);
    EXPECT_EQ(parent.drawn[0].itemState & ODS_SELECTED, 0u);
    EXPECT_EQ(parent.drawn[1].itemID, 1u);
    EXPECT_TRUE(parent.drawn[1].itemState & ODS_SELECTED);
    // The second row starts exactly where the first ends, with no gap or overlap.
    EXPECT_EQ(parent.drawn[1].rcItem.top, parent.drawn[0].rcItem.bottom);
}

// The answer packs two values: the low word is the nearest item and the high word is 1 when the
// point lies outside the items.
TEST(UserListBox, ItemFromPointTellsRowsAndWhereTheListEnds)
{
    Parent parent;
    HWND list = MakeList(parent, 0, {"a", "b", "c"});
    int height = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    // One pixel past the first row's height is already inside item 1.
    EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, height + 1)), 1);
    EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, height * 5)),
              MAKELONG(2, 1)); // below the last item: the last, outside
    // The new height goes in the low word of lParam. At 30 pixels a row, y 45 lies in the second
    // row, 30 to 59, which is item 1.
    SendMessageA(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(30, 0));
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 30);
    EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 45)), 1);
    SendMessageA(list, LB_SETTOPINDEX, 1, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
    // The point is counted from the top of the view: with item 1 scrolled to the top, y 5 falls in
    // its row.
    EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 5)), 1);
}

// The list still takes the focus on a click, which lets the Down key and the typed "g" reach it
// and prove that they select nothing either.
TEST(UserListBox, ItemsOfANoSelectionListAreOnlyShown)
{
    Parent parent;
    HWND list = MakeList(parent, LBS_NOSEL | LBS_NOTIFY, {"alpha", "beta", "gamma"});
    POINT p = ItemPoint(list, 1);
    kinemo::testing::Click(list, p.x, p.y);
    kinemo::testing::Click(list, p.x, p.y); // a double click is still told
    PumpUntilIdle();
    EXPECT_EQ(GetFocus(), list);
    kinemo::testing::PressKey(VK_DOWN);
    kinemo::testing::TypeText("g");
    PumpUntilIdle();
    // LB_ERR here means that no item is selected, after the clicks, the arrow key and a letter
    // that "gamma" would match.
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    std::vector<int> codes = parent.CodesOf(60);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_DBLCLK), 1);
}

} // namespace
