/*
 * Exercises a toolbar with mouse clicks and messages, checking its layout, its commands and how a
 * disabled image is drawn. ToolbarWindow builds the parent, a strip of three images and six
 * buttons, and its parent handler writes commands and drop-down requests into one list in the
 * order they arrive. The tests find buttons by command, click them through ClickCommand and
 * compare that list or the window's pixels.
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

// The numbers show up in the recorded events, so ID_NEW is seen as "command 100" in the expected
// list.
enum : int
{
    ID_NEW = 100,
    ID_GRID = 101,
    ID_UNDO = 102,
    ID_LEFT = 103,
    ID_RIGHT = 104,
};

// A parent that records commands and drop-down requests of its toolbar.
struct ToolbarWindow
{
    HWND parent = nullptr;
    HWND bar = nullptr;
    std::vector<std::string> events;

    ToolbarWindow()
    {
        parent = MakeWindow(
            [this](HWND, UINT m, WPARAM w, LPARAM l, bool* handled) -> LRESULT {
                // Commands are only noted: handled stays false, so they still go on to
                // DefWindowProcA.
                if (m == WM_COMMAND)
                    events.push_back("command " + std::to_string(LOWORD(w)));
                if (m == WM_NOTIFY) {
                    auto* nm = reinterpret_cast<NMTOOLBARA*>(l);
                    // The header comes first in the structure, so its code can be read for any
                    // notification; iItem is read only once the code says it is there.
                    if (nm->hdr.code == TBN_DROPDOWN) {
                        events.push_back("dropdown " + std::to_string(nm->iItem));
                        *handled = true;
                        // The answer reaches the toolbar only because handled is set; otherwise
                        // the default procedure's result would be returned.
                        return TBDDRET_DEFAULT;
                    }
                }
                return 0;
            },
            WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {0, 0, 400, 200});
        bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 26,
                              parent, reinterpret_cast<HMENU>(59392), nullptr, nullptr);
        // The toolbar has to know the size of TBBUTTON before it is given any buttons.
        SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        // Three black images on the face colour.
        HDC screen = GetDC(nullptr);
        // 48 by 15 pixels are three images of 16 by 15 side by side.
        HBITMAP strip = CreateCompatibleBitmap(screen, 48, 15);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, strip);
        RECT all{0, 0, 48, 15};
        HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
        FillRect(dc, &all, face);
        DeleteObject(face);
        for (int i = 0; i < 3; ++i) {
            // The right and bottom edges are not filled, so the mark covers columns 5 to 10 and
            // rows 4 to 9 of its image; for i = 1 that is columns 21 to 26 of the strip.
            RECT mark{i * 16 + 5, 4, i * 16 + 11, 10};
            FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        // A bitmap can be selected into only one device context at a time, so the strip is
        // released before the toolbar gets it.
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(strip)};
        // The answer is the index of the first added image; 0 here, so the buttons can use 0, 1
        // and 2.
        EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&add)), 0);
        // The separator takes index 1, so indexes run ahead of the commands: ID_GRID is at 2 and
        // ID_RIGHT at 5. The last two form a group in which ID_LEFT starts checked.
        TBBUTTON buttons[] = {
            {0, ID_NEW, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
            {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
            {1, ID_GRID, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
            {2, ID_UNDO, TBSTATE_ENABLED, TBSTYLE_DROPDOWN, {}, 0, 0},
            {0, ID_LEFT, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECKGROUP, {}, 0, 0},
            {1, ID_RIGHT, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        };
        EXPECT_TRUE(SendMessageA(bar, TB_ADDBUTTONSA, 6, reinterpret_cast<LPARAM>(buttons)));
        PumpUntilIdle();
    }
    ~ToolbarWindow() { DestroyWindow(parent); }

    RECT Item(int index)
    {
        RECT r{};
        SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Turns a command into its button's middle and clicks there with the mouse. The command must
    // be on the bar, since an unknown one has the index -1 and no rectangle.
    void ClickCommand(int command)
    {
        int index = static_cast<int>(SendMessageA(bar, TB_COMMANDTOINDEX, command, 0));
        RECT r = Item(index);
        kinemo::testing::Click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PumpUntilIdle();
    }
    bool Checked(int command) { return SendMessageA(bar, TB_ISBUTTONCHECKED, command, 0) != 0; }
};

TEST(UserToolbar, ButtonsAndSeparatorsLieInARowAndCommandsFindTheirIndex)
{
    ToolbarWindow w;
    EXPECT_EQ(SendMessageA(w.bar, TB_BUTTONCOUNT, 0, 0), 6);
    struct Case
    {
        int command;
        int index;
        int left, right;
    };
    // Buttons are 23 wide and the separator 8: 0 + 23 + 8 puts ID_GRID at 31, then come 54, 77 for
    // ID_LEFT and 100 for ID_RIGHT.
    const Case cases[] = {
        {ID_NEW, 0, 0, 23}, {ID_GRID, 2, 31, 54}, {ID_UNDO, 3, 54, 77}, {ID_RIGHT, 5, 100, 123}};
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessageA(w.bar, TB_COMMANDTOINDEX, c.command, 0), c.index) << c.command;
        RECT r = w.Item(c.index);
        EXPECT_EQ(r.left, c.left) << c.command;
        EXPECT_EQ(r.right, c.right) << c.command;
        EXPECT_EQ(r.bottom - r.top, 22);
    }
    EXPECT_EQ(SendMessageA(w.bar, TB_COMMANDTOINDEX, 999, 0), -1);

    // Inserting before a button moves it along; deleting moves it back.
    TBBUTTON extra{2, 200, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0};
    SendMessageA(w.bar, TB_INSERTBUTTONA, 1, reinterpret_cast<LPARAM>(&extra));
    // The new button goes in before the separator, so ID_GRID moves from index 2 to 3 and from 31
    // to 31 + 23 = 54.
    EXPECT_EQ(SendMessageA(w.bar, TB_COMMANDTOINDEX, ID_GRID, 0), 3);
    EXPECT_EQ(w.Item(3).left, 54);
    SendMessageA(w.bar, TB_DELETEBUTTON, 1, 0);
    EXPECT_EQ(w.Item(2).left, 31);
    TBBUTTON read{};
    ASSERT_TRUE(SendMessageA(w.bar, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(read.idCommand, ID_UNDO);
    EXPECT_EQ(read.fsStyle, TBSTYLE_DROPDOWN);
    EXPECT_FALSE(SendMessageA(w.bar, TB_DELETEBUTTON, 40, 0));
}

TEST(UserToolbar, ClicksCommandCheckAndDropDownEachInTheirWay)
{
    ToolbarWindow w;
    w.ClickCommand(ID_NEW);
    w.ClickCommand(ID_GRID);
    EXPECT_TRUE(w.Checked(ID_GRID));
    w.ClickCommand(ID_GRID);
    EXPECT_FALSE(w.Checked(ID_GRID));
    // A drop-down button asks for its list instead of sending its command.
    w.ClickCommand(ID_UNDO);
    // One of a group: the other comes up.
    w.ClickCommand(ID_RIGHT);
    EXPECT_TRUE(w.Checked(ID_RIGHT));
    EXPECT_FALSE(w.Checked(ID_LEFT));
    // A disabled button does nothing.
    SendMessageA(w.bar, TB_ENABLEBUTTON, ID_NEW, FALSE);
    EXPECT_FALSE(SendMessageA(w.bar, TB_ISBUTTONENABLED, ID_NEW, 0));
    w.ClickCommand(ID_NEW);
    // ID_GRID appears twice because a check button sends its command both when it goes down and
    // when it comes up. The click on the disabled ID_NEW adds nothing.
    EXPECT_EQ(w.events, (std::vector<std::string>{"command 100", "command 101", "command 101",
                                                  "dropdown 102", "command 104"}));
    // Pressed and released outside: no command.
    RECT r = w.Item(2);
    // Press and release are made apart here, with a move between them, as ClickCommand would
    // release on the button.
    kinemo::testing::MouseDown(w.bar, r.left + 5, r.top + 5);
    PumpUntilIdle();
    kinemo::testing::MouseMove(w.bar, r.left + 5, r.bottom + 30);
    kinemo::testing::MouseUp(w.bar, r.left + 5, r.bottom + 30);
    PumpUntilIdle();
    EXPECT_EQ(w.events.size(), 5u);
    // Neither the pressed nor the checked bit may be left over from the abandoned click.
    EXPECT_EQ(SendMessageA(w.bar, TB_GETSTATE, ID_GRID, 0), TBSTATE_ENABLED);
}

TEST(UserToolbar, ADisabledImageIsDrawnEmbossed)
{
    ToolbarWindow w;
    RECT r = w.Item(0);
    // The image's black mark lies at (5..10, 4..9) of the image, centred in the button.
    int x = r.left + (23 - 16) / 2 + 5, y = r.top + (22 - 15) / 2 + 4;
    // Both margins round down to 3, so x is r.left + 8 and y is r.top + 7, the mark's first pixel.
    kinemo::testing::Snapshot enabled = kinemo::testing::SnapshotWindow(w.bar);
    EXPECT_EQ(enabled.at(x, y), 0x000000u);
    // Two pixels to the left is still inside the image but beside the mark, where the strip's grey
    // of 192, C0 in hex, shows.
    EXPECT_EQ(enabled.at(x - 2, y), 0xC0C0C0u);
    SendMessageA(w.bar, TB_ENABLEBUTTON, ID_NEW, FALSE);
    kinemo::testing::Snapshot disabled = kinemo::testing::SnapshotWindow(w.bar);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // A COLORREF keeps red in its lowest byte while the snapshot has it above green and blue, so
    // the channels are put in the other order.
    auto rgb = [](COLORREF c) {
        return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    };
    // The shadow copy stays where the mark was, from x to x + 5; the light one is shifted by one,
    // so only it reaches x + 6.
    EXPECT_EQ(disabled.at(x, y), rgb(shadow));
    // The light copy shows one pixel below and right of the shape's last row and column.
    EXPECT_EQ(disabled.at(x + 6, y + 6), rgb(light));
    EXPECT_EQ(disabled.at(x - 2, y), 0xC0C0C0u);
}

} // namespace
