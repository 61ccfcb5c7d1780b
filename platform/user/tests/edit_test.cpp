// The EDIT class: typing by style, notifications, undo, limits, wrapping, the caret.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// Each typed character reports EN_UPDATE and then EN_CHANGE, so "ab" gives two pairs between
// gaining and losing the focus.
TEST(UserEdit, NotificationsArriveInThePlatformsOrder)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", WS_BORDER, {10, 10, 110, 30}, 1582);
    HWND other = parent.Add("Button", "Other", BS_PUSHBUTTON, {10, 40, 80, 60}, 2);
    kinemo::testing::Click(edit, 5, 5);
    PumpUntilIdle();
    kinemo::testing::TypeText("ab");
    PumpUntilIdle();
    // Moving the focus to a second control is what produces the closing EN_KILLFOCUS.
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
    // Zero leaves the control's own limit in place, since the test then sends no EM_LIMITTEXT.
    int limit;
    const char* expected;
};

class UserEditStyles : public ::testing::TestWithParam<EditCase>
{
};

// Types one string into an empty edit of the given style and compares what was kept. Refused
// characters are skipped one by one: with ES_NUMBER, "1a2b3" still yields "123" and does not stop
// at the first letter.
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
    // From 0 to -1 selects the whole text, so the replacement removes "start" completely. The TRUE
    // in the next message is what makes the replacement undoable.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("new"));
    EXPECT_TRUE(SendMessageA(edit, EM_CANUNDO, 0, 0));
    SendMessageA(edit, EM_UNDO, 0, 0);
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "start");
    // Both values start at 9, which neither check expects, so the test fails if the message does
    // not write them.
    DWORD start = 9, end = 9;
    SendMessageA(edit, EM_SETSEL, 1, 3);
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
}

// The limit of 3 does not shorten the six characters set by the program. Typing over the selected
// text first removes all six, so x, y and z fit and w is refused.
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

// Returns the lines as the control lays them out, cut from its full text by the offsets it
// reports. Line breaks are left out, but the space at which a line wraps stays part of that line.
// The text must fit the buffer of 512 bytes with its terminator, or the offsets may point past the
// copy.
std::vector<std::string> LinesOf(HWND edit)
{
    std::vector<std::string> out;
    char text[512];
    GetWindowTextA(edit, text, sizeof text);
    std::string all = text;
    int count = static_cast<int>(SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        auto start = static_cast<size_t>(SendMessageA(edit, EM_LINEINDEX, i, 0));
        // EM_LINELENGTH takes the index of a character in the line, not the line's number, so the
        // start found just before is passed on.
        auto length = static_cast<size_t>(SendMessageA(edit, EM_LINELENGTH, start, 0));
        out.push_back(all.substr(start, length));
    }
    return out;
}

// Wrapping depends on the font, so the test fixes no line breaks. It measures each line and checks
// the rules that any correct wrapping keeps.
TEST(UserEdit, MultiLineTextWrapsAtWordsWithinTheWidth)
{
    Parent parent;
    const char* text = "the quick brown fox jumps over the lazy dog";
    HWND edit = parent.Add("Edit", text, ES_MULTILINE, {10, 10, 90, 200}, 5);
    auto lines = LinesOf(edit);
    // Stops here if the text did not wrap, because the checks below would then prove little.
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    HDC dc = GetDC(edit);
    // The widths are only comparable when measured in the font the edit draws with. The old object
    // goes back into the device context before it is released.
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
            // When the next line holds a single word, no space is found and the whole line is
            // taken.
            std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            // The line still ends in its space, so adding the next word gives what would have
            // stood there without the wrap. The check is four pixels loose, so a word ending just
            // short of the edge also counts as not fitting.
            EXPECT_GT(width(line + next), client.right - 4) << line;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    // Wrapping may neither drop nor repeat a character: the lines joined together are the text
    // again.
    EXPECT_EQ(joined, text);

    // Paragraphs start new lines; a control that scrolls sideways does not wrap.
    HWND paragraphs = parent.Add("Edit", "first\r\nsecond line", ES_MULTILINE | ES_AUTOHSCROLL,
                                 {100, 10, 140, 100}, 6);
    EXPECT_EQ(LinesOf(paragraphs), (std::vector<std::string>{"first", "second line"}));
    EXPECT_EQ(SendMessageA(paragraphs, EM_LINEINDEX, 1, 0), 7);
    EXPECT_EQ(SendMessageA(paragraphs, EM_LINEFROMCHAR, 8, 0), 1);
}

// The lines start at 0, 5 and 10, since each break counts as two characters, and the text ends at
// 15. The caret goes from 1 to 6, then to 11 in the last line, to 15 with End, to 10 with Home and
// to 5 with Up.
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
    // Tells whether a pixel column of the edit holds pure black, which is how the test sees the
    // caret. It takes a new snapshot at each call, so the answer follows the current state of the
    // window.
    auto column_has_dark = [&](int x) {
        auto snap = kinemo::testing::SnapshotWindow(edit);
        for (int y = 0; y < snap.height; ++y)
            if (snap.at(x, y) == 0x000000u)
                return true;
        return false;
    };
    // Without the focus, column 1 of the empty edit must be free of black. Otherwise the check
    // after SetFocus would pass with no caret drawn.
    EXPECT_FALSE(column_has_dark(1));
    SetFocus(edit);
    PumpUntilIdle();
    EXPECT_TRUE(column_has_dark(1));
    kinemo::testing::TypeText("ii");
    PumpUntilIdle();
    // The position is asked for and not computed, since the width of "ii" depends on the font. It
    // must have moved right from column 1.
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_GT(caret.x, 1);
    EXPECT_TRUE(column_has_dark(caret.x));
    SetFocus(parent.window);
    PumpUntilIdle();
    EXPECT_FALSE(column_has_dark(caret.x)); // gone with the focus, the text left as it was
}

// ---- Keys, clipboard and the mouse ---------------------------------------------------------

// One input step: a key with modifiers held, or text typed.
struct Step
{
    // A virtual key code, ignored when text is set.
    int key = 0;
    int modifiers = 0; // kShift, kControl
    const char* text = nullptr;
};
// The modifiers are separate bits, so one step can hold both keys.
constexpr int kShift = 1;
constexpr int kControl = 2;

Step Key(int key, int modifiers = 0)
{
    return Step{key, modifiers, nullptr};
}

Step Type(const char* text)
{
    return Step{0, 0, text};
}

// Runs the steps in order. A text step ignores the key and the modifiers and does not pump, so its
// input is handled at the latest by the pump after the loop. A key step presses its modifiers,
// then the key, and releases them in reverse order, so no modifier stays down for the next step.
void Play(const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        if (step.text) {
            kinemo::testing::TypeText(step.text);
            continue;
        }
        if (step.modifiers & kShift)
            kinemo::testing::KeyDown(VK_SHIFT);
        if (step.modifiers & kControl)
            kinemo::testing::KeyDown(VK_CONTROL);
        kinemo::testing::PressKey(step.key);
        if (step.modifiers & kControl)
            kinemo::testing::KeyUp(VK_CONTROL);
        if (step.modifiers & kShift)
            kinemo::testing::KeyUp(VK_SHIFT);
        PumpUntilIdle();
    }
    PumpUntilIdle();
}

// Reads the selection through pointers, which give full 32-bit positions. The lower end comes
// first whichever end the caret is at: extending left from 2 to 0 reads as 0, 2.
std::pair<DWORD, DWORD> SelectionOf(HWND edit)
{
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// One row of the key table: an edit with its text and selection, the input played into it, and the
// text and selection that must result. Equal start and end values mean a bare caret.
struct KeyCase
{
    const char* name;
    DWORD style;
    const char* text;
    int selStart, selEnd; // EM_SETSEL before the keys
    std::vector<Step> steps;
    const char* expected;
    DWORD expectedStart, expectedEnd;
};

class UserEditKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(UserEditKeys, KeysEditTextAndMoveTheSelection)
{
    const KeyCase& c = GetParam();
    Parent parent;
    HWND edit = parent.Add("Edit", c.text, c.style, {10, 10, 300, 90}, 5);
    SetFocus(edit);
    // The selection is set after the focus, so the steps start from the row's values whatever
    // gaining the focus does to them.
    SendMessageA(edit, EM_SETSEL, c.selStart, c.selEnd);
    Play(c.steps);
    EXPECT_EQ(TextOf(edit), c.expected);
    EXPECT_EQ(SelectionOf(edit), std::make_pair(c.expectedStart, c.expectedEnd));
}

// ES_AUTOHSCROLL turns wrapping off, so the lines in these rows depend on the line breaks alone
// and not on the font.
const DWORD kMulti = ES_MULTILINE | ES_AUTOHSCROLL;

// Positions count a line break as two characters, but keys treat it as one. Return in "ab" at 1
// leaves the caret at 3, Left from 3 goes back to 1, and Backspace at 3 removes both characters.
// In the read-only row the keys that edit do nothing, while Home still moves the caret to 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, UserEditKeys,
    ::testing::Values(
        KeyCase{"backspace_at_end", 0, "abc", 3, 3, {Key(VK_BACK)}, "ab", 2, 2},
        KeyCase{"backspace_at_start", 0, "abc", 0, 0, {Key(VK_BACK)}, "abc", 0, 0},
        KeyCase{"backspace_removes_selection", 0, "abcd", 1, 3, {Key(VK_BACK)}, "ad", 1, 1},
        KeyCase{"delete_next", 0, "abc", 0, 0, {Key(VK_DELETE)}, "bc", 0, 0},
        KeyCase{"delete_at_end", 0, "abc", 3, 3, {Key(VK_DELETE)}, "abc", 3, 3},
        KeyCase{"typing_replaces_selection", 0, "abc", 0, 3, {Type("x")}, "x", 1, 1},
        KeyCase{"left_collapses_to_start", 0, "abcd", 1, 3, {Key(VK_LEFT)}, "abcd", 1, 1},
        KeyCase{"right_collapses_to_end", 0, "abcd", 1, 3, {Key(VK_RIGHT)}, "abcd", 3, 3},
        KeyCase{"shift_left_extends",
                0,
                "abcd",
                2,
                2,
                {Key(VK_LEFT, kShift), Key(VK_LEFT, kShift)},
                "abcd",
                0,
                2},
        KeyCase{"shift_end_selects_to_end", 0, "abcd", 1, 1, {Key(VK_END, kShift)}, "abcd", 1, 4},
        KeyCase{"home_and_type", 0, "bc", 2, 2, {Key(VK_HOME), Type("a")}, "abc", 1, 1},
        KeyCase{"control_a_selects_all", 0, "abcd", 2, 2, {Key('A', kControl)}, "abcd", 0, 4},
        KeyCase{"read_only_ignores_typing",
                ES_READONLY,
                "abc",
                3,
                3,
                {Type("x"), Key(VK_BACK), Key(VK_HOME), Key(VK_DELETE)},
                "abc",
                0,
                0},
        KeyCase{
            "multi_return_breaks_the_line", kMulti, "ab", 1, 1, {Key(VK_RETURN)}, "a\r\nb", 3, 3},
        KeyCase{"multi_tab_is_text", kMulti, "ab", 1, 1, {Key(VK_TAB)}, "a\tb", 2, 2},
        KeyCase{"single_return_is_not_text", 0, "ab", 1, 1, {Key(VK_RETURN)}, "ab", 1, 1},
        KeyCase{"multi_backspace_joins_lines", kMulti, "a\r\nb", 3, 3, {Key(VK_BACK)}, "ab", 1, 1},
        KeyCase{"multi_delete_joins_lines", kMulti, "a\r\nb", 1, 1, {Key(VK_DELETE)}, "ab", 1, 1},
        KeyCase{"multi_left_steps_over_the_line_break",
                kMulti,
                "a\r\nb",
                3,
                3,
                {Key(VK_LEFT)},
                "a\r\nb",
                1,
                1},
        KeyCase{"multi_right_steps_over_the_line_break",
                kMulti,
                "a\r\nb",
                1,
                1,
                {Key(VK_RIGHT)},
                "a\r\nb",
                3,
                3},
        KeyCase{"multi_home_and_end_keep_to_the_line",
                kMulti,
                "one\r\ntwo",
                6,
                6,
                {Key(VK_HOME, kShift)},
                "one\r\ntwo",
                5,
                6},
        KeyCase{"multi_control_end_goes_to_the_end",
                kMulti,
                "one\r\ntwo",
                0,
                0,
                {Key(VK_END, kControl)},
                "one\r\ntwo",
                8,
                8}),
    [](const auto& info) { return std::string(info.param.name); });

// Each step works on the text and the clipboard left by the one before, so the order matters.
// Copying "frame" and pasting it at the end gives "frame rateframe". Cutting the first six
// characters takes "frame " with its space, which is why the next paste ends in a space.
TEST(UserEdit, ClipboardCommandsAndTheirKeys)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "frame rate", 0, {10, 10, 300, 30}, 5);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, 5);
    Play({Key('C', kControl), Key(VK_END), Key('V', kControl)});
    EXPECT_EQ(TextOf(edit), "frame rateframe");
    SendMessageA(edit, EM_SETSEL, 0, 6);
    Play({Key('X', kControl)});
    EXPECT_EQ(TextOf(edit), "rateframe");
    Play({Key(VK_END), Key(VK_INSERT, kShift)}); // Shift+Insert pastes
    EXPECT_EQ(TextOf(edit), "rateframeframe ");
    // Cuts "rate", so the clipboard no longer holds "frame " and the next steps have to copy
    // again.
    SendMessageA(edit, EM_SETSEL, 0, 4);
    Play({Key(VK_DELETE, kShift)}); // Shift+Delete cuts
    EXPECT_EQ(TextOf(edit), "frameframe ");
    SendMessageA(edit, EM_SETSEL, 0, 5);
    Play({Key(VK_INSERT, kControl), Key(VK_END), Key(VK_INSERT, kShift)}); // Ctrl+Insert copies
    EXPECT_EQ(TextOf(edit), "frameframe frame");
    SendMessageA(edit, EM_SETSEL, 0, 5);
    // WM_CLEAR deletes the selected "frame" without putting it on the clipboard.
    SendMessageA(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(TextOf(edit), "frame frame");

    // A read-only edit copies but neither cuts, clears nor pastes.
    HWND locked = parent.Add("Edit", "locked", ES_READONLY, {10, 40, 300, 60}, 6);
    // The first three letters stay selected through the refused commands, so the later copy takes
    // "loc". Pasting that over the whole text of the first edit shows what reached the clipboard.
    SendMessageA(locked, EM_SETSEL, 0, 3);
    SendMessageA(locked, WM_CUT, 0, 0);
    SendMessageA(locked, WM_CLEAR, 0, 0);
    SendMessageA(locked, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(locked), "locked");
    SendMessageA(locked, WM_COPY, 0, 0);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(edit), "loc");
}

// Pasting filters character by character, as typing does: ES_NUMBER takes "123" out of "1a2 3" and
// does not refuse the whole text.
TEST(UserEdit, PastedTextKeepsToTheStyle)
{
    struct Case
    {
        DWORD style;
        const char* pasted;
        const char* expected;
    };
    const Case cases[] = {
        {ES_NUMBER, "1a2 3", "123"},
        {0, "one\r\ntwo", "onetwo"}, // a single line keeps no line breaks
        {ES_MULTILINE, "one\r\ntwo", "one\r\ntwo"},
        {ES_UPPERCASE, "Mixed", "MIXED"},
        {ES_LOWERCASE, "Mixed", "mixed"},
    };
    Parent parent;
    // The source is a multi-line edit so that line breaks reach the clipboard. A single-line
    // source could lose them before the paste under test.
    HWND source = parent.Add("Edit", "", ES_MULTILINE, {10, 40, 300, 60}, 6);
    for (const Case& c : cases) {
        SetWindowTextA(source, c.pasted);
        SendMessageA(source, EM_SETSEL, 0, -1);
        SendMessageA(source, WM_COPY, 0, 0);
        HWND edit = parent.Add("Edit", "", c.style, {10, 10, 300, 30}, 5);
        SendMessageA(edit, WM_PASTE, 0, 0);
        EXPECT_EQ(TextOf(edit), c.expected) << c.pasted;
        // Each case makes its own edit with the same id and place, so the last one has to go
        // first.
        DestroyWindow(edit);
    }
}

TEST(UserEdit, TheMouseSetsAndExtendsTheSelection)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "abcdefgh", 0, {10, 10, 300, 30}, 5);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // Gives the client x of the gap after the first count characters. The text starts one pixel in
    // from the left edge, hence the added 1.
    auto x_of = [&](int count) {
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, "abcdefgh", count, &size);
        return 1 + static_cast<int>(size.cx);
    };
    int x2 = x_of(2), x6 = x_of(6);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);

    kinemo::testing::Click(edit, x2, 8);
    PumpUntilIdle();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{2}, DWORD{2}));
    // From the other end: a second press where the first was would be a double click.
    kinemo::testing::Drag(edit, POINT{x6, 8}, POINT{x2, 8});
    PumpUntilIdle();
    // The drag ran from 6 back to 2, yet the ends are reported in ascending order.
    EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{2}, DWORD{6}));
    // The edit must let go of the mouse capture once the button is up, or later mouse input would
    // keep going to it.
    EXPECT_EQ(GetCapture(), nullptr);
    // Shift and a click extend from the anchor.
    kinemo::testing::Click(edit, x2, 8);
    kinemo::testing::KeyDown(VK_SHIFT);
    kinemo::testing::Click(edit, x6, 8);
    kinemo::testing::KeyUp(VK_SHIFT);
    PumpUntilIdle();
    EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{2}, DWORD{6}));
    // A click past the text puts the caret at its end.
    kinemo::testing::Click(edit, 280, 8);
    PumpUntilIdle();
    EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{8}, DWORD{8}));
}

// Positions past the five characters of "hello" are cut to 5, so 2 to 99 selects 2 to 5. An end of
// -1 means the end of the text, and reversed ends are swapped, so 3 to 1 reads as 1 to 3.
TEST(UserEdit, SetSelectionClampsAndMinusOneDeselects)
{
    struct Case
    {
        int start, end;
        DWORD gotStart, gotEnd;
    };
    const Case cases[] = {
        {1, 3, 1, 3}, {0, -1, 0, 5}, {2, 99, 2, 5}, {99, 99, 5, 5}, {3, 1, 1, 3},
    };
    Parent parent;
    HWND edit = parent.Add("Edit", "hello", 0, {10, 10, 300, 30}, 5);
    for (const Case& c : cases) {
        SendMessageA(edit, EM_SETSEL, c.start, c.end);
        EXPECT_EQ(SelectionOf(edit), std::make_pair(c.gotStart, c.gotEnd))
            << c.start << "," << c.end;
    }
    // Start -1 removes the selection and keeps the caret where it was.
    SendMessageA(edit, EM_SETSEL, 1, 4);
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(SelectionOf(edit), std::make_pair(DWORD{4}, DWORD{4}));
    // The packed answer holds both ends.
    SendMessageA(edit, EM_SETSEL, 1, 4);
    // With no pointers given, the result carries the start in its low word and the end in its high
    // word, which leaves 16 bits for each.
    LRESULT packed = SendMessageA(edit, EM_GETSEL, 0, 0);
    EXPECT_EQ(LOWORD(packed), 1);
    EXPECT_EQ(HIWORD(packed), 4);
}

// Typing sets the flag and SetWindowText clears it, even when the user had changed the text
// before. A program can also set the flag itself with EM_SETMODIFY.
TEST(UserEdit, ModifiedFlagFollowsTheUserNotTheProgram)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "start", 0, {10, 10, 300, 30}, 5);
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    SetFocus(edit);
    kinemo::testing::TypeText("x");
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    SetWindowTextA(edit, "again");
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    // SetWindowText of a program leaves nothing to undo.
    EXPECT_FALSE(SendMessageA(edit, EM_CANUNDO, 0, 0));
}

// Undo swaps the text with the saved one, so a second undo brings the change back: "one two",
// "one", "one two". EM_UNDO and WM_UNDO share that state, as the second message reverses the
// first.
TEST(UserEdit, UndoTwiceRedoesAndEmptyingForgets)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "one", 0, {10, 10, 300, 30}, 5);
    SendMessageA(edit, EM_SETSEL, 3, 3);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(" two"));
    EXPECT_TRUE(SendMessageA(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(TextOf(edit), "one");
    EXPECT_TRUE(SendMessageA(edit, WM_UNDO, 0, 0));
    EXPECT_EQ(TextOf(edit), "one two");
    SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageA(edit, EM_CANUNDO, 0, 0));
    // With nothing saved, the undo itself also answers FALSE.
    EXPECT_FALSE(SendMessageA(edit, EM_UNDO, 0, 0));
    // A replacement that is not undoable leaves nothing to undo either.
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("!"));
    EXPECT_FALSE(SendMessageA(edit, EM_CANUNDO, 0, 0));
}

TEST(UserEdit, TypingPastTheLimitTellsMaxText)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 300, 30}, 7);
    SendMessageA(edit, EM_LIMITTEXT, 2, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 2);
    SetFocus(edit);
    // Drops what was recorded while the edit was created and focused, so the counts below cover
    // the typing alone.
    parent.commands.clear();
    kinemo::testing::TypeText("abc");
    PumpUntilIdle();
    EXPECT_EQ(TextOf(edit), "ab");
    std::vector<int> codes = parent.CodesOf(7);
    // With a limit of 2, a and b each cause one EN_CHANGE. The refused c causes one EN_MAXTEXT and
    // no change.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 2);
    // Zero sets the largest limit.
    SendMessageA(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_GT(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 0x10000);
}

// Setting the same kind of text in both edits shows the difference: the single-line edit sends
// EN_UPDATE and EN_CHANGE, the multi-line edit sends neither. Code that relies on EN_CHANGE must
// not expect it after SetWindowText on a multi-line edit.
TEST(UserEdit, SetTextNotifiesOnlySingleLineEdits)
{
    Parent parent;
    HWND single = parent.Add("Edit", "", 0, {10, 10, 300, 30}, 8);
    HWND multi = parent.Add("Edit", "", ES_MULTILINE, {10, 40, 300, 90}, 9);
    parent.commands.clear();
    SetWindowTextA(single, "a");
    SetWindowTextA(multi, "b");
    EXPECT_EQ(parent.CodesOf(8), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    EXPECT_TRUE(parent.CodesOf(9).empty());
    EXPECT_EQ(SendMessageA(single, WM_GETTEXTLENGTH, 0, 0), 1);
}

// Masking affects only the drawing, and reading the text still gives "secret".
TEST(UserEdit, PasswordEditsShowTheCharacterAndKeepTheText)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "secret", ES_PASSWORD, {10, 10, 300, 30}, 5);
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_EQ(TextOf(edit), "secret");
    // Six stars match the six letters of "secret", and both edits have the same size, so the two
    // snapshots must agree in each pixel. Changing one rectangle alone would break the comparison.
    HWND plain = parent.Add("Edit", "******", 0, {10, 40, 300, 60}, 6);
    auto masked = kinemo::testing::SnapshotWindow(edit);
    auto stars = kinemo::testing::SnapshotWindow(plain);
    EXPECT_EQ(masked.pixels, stars.pixels);
    // A password character of zero ends the masking, so the letters are drawn and the picture
    // differs from the stars.
    SendMessageA(edit, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_NE(kinemo::testing::SnapshotWindow(edit).pixels, stars.pixels);
}

TEST(UserEdit, SetReadOnlyChangesTheStyleAndTheLook)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "", 0, {10, 10, 300, 30}, 5);
    auto writable = kinemo::testing::SnapshotWindow(edit);
    EXPECT_TRUE(SendMessageA(edit, EM_SETREADONLY, TRUE, 0));
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
    // The edit is empty, so the pixel at 5,5 shows its background, which must differ between the
    // writable and the read-only state.
    EXPECT_NE(kinemo::testing::SnapshotWindow(edit).at(5, 5), writable.at(5, 5));
    SendMessageA(edit, EM_SETREADONLY, FALSE, 0);
    EXPECT_FALSE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
}

// A dialog asks with WM_GETDLGCODE which keys a control wants for itself. The codes are compared
// for equality, so an additional flag fails the test as well as a missing one.
TEST(UserEdit, DialogCodesLetMultiLineEditsKeepTheirKeys)
{
    Parent parent;
    HWND single = parent.Add("Edit", "", 0, {10, 10, 300, 30}, 5);
    HWND multi = parent.Add("Edit", "", ES_MULTILINE, {10, 40, 300, 90}, 6);
    LRESULT base = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    EXPECT_EQ(SendMessageA(single, WM_GETDLGCODE, 0, 0), base);
    EXPECT_EQ(SendMessageA(multi, WM_GETDLGCODE, 0, 0), base | DLGC_WANTALLKEYS);
    // Escape still closes the dialog around a multi-line edit.
    MSG escape{multi, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    // The key is given in wParam and the message itself through lParam. For Escape the multi-line
    // edit must leave out DLGC_WANTALLKEYS, so its answer equals that of the single-line edit.
    EXPECT_EQ(SendMessageA(multi, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)),
              base);
}

// The four lines start at 0, 7, 15 and 22. The window is 30 pixels high and so shows only some of
// them, which gives the scrolling checks something to move.
TEST(UserEdit, LinesAreReadAndScrolledByMessage)
{
    Parent parent;
    HWND edit = parent.Add("Edit", "first\r\nsecond\r\nthird\r\nfourth",
                           ES_MULTILINE | ES_AUTOHSCROLL, {10, 10, 200, 40}, 5);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 4);
    char buffer[16] = {};
    WORD room = sizeof buffer;
    // EM_GETLINE reads the size of the buffer from its first word before overwriting it, so the
    // size has to be stored there before each call.
    std::memcpy(buffer, &room, sizeof room);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer)), 6);
    // The copied line has no terminator of its own, so the string is built from the returned
    // length.
    EXPECT_EQ(std::string(buffer, 6), "second");
    // The buffer's first word bounds the copy.
    char small[8] = {};
    room = 3;
    std::memcpy(small, &room, sizeof room);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 3, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_EQ(std::string(small, 3), "fou");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 9, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 16, 0), 5); // in "third"
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 9, 0), -1);
    SendMessageA(edit, EM_LINESCROLL, 0, 2);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    // Scrolling stops at the ends: 2 plus 10 is cut to 3, the last line, and going back 10 from
    // there gives 0.
    SendMessageA(edit, EM_LINESCROLL, 0, 10);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
    SendMessageA(edit, EM_LINESCROLL, 0, -10);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // The caret's line comes back into view.
    SendMessageA(edit, EM_SETSEL, 25, 25);
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    EXPECT_GE(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
}

} // namespace
