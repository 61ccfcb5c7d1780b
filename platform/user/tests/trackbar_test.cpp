// The trackbar: range, position, keys, the mouse and the selection range.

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

// Drives trackbars, and one progress bar, by messages, keys and the mouse, then checks the
// position, the painted pixels and what the parent was told. The parent collects each scroll
// message with its code in parent.scrolls, in order of arrival, and the positions in
// parent.scrollPositions. Most tests start from MakeSlider, whose range of 0 to 100, line of 5 and
// page of 25 explain the expected numbers. The key table runs every row on a horizontal and a
// vertical slider.
TEST(UserCommonControls, ProgressAndTrackbarKeepTheirRangesAndPositions)
{
    Parent parent;
    HWND progress = parent.Add(PROGRESS_CLASSA, "", 0, {10, 10, 210, 30}, 0x801);
    SendMessageA(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 40, 0), 0);
    // PBM_SETPOS answers the position before the call, hence 0 and then 40. The 150 itself is
    // clamped to the top of the range, 100.
    EXPECT_EQ(SendMessageA(progress, PBM_SETPOS, 150, 0), 40);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 100);
    HWND slider = parent.Add(TRACKBAR_CLASSA, "", TBS_AUTOTICKS, {10, 40, 210, 70}, 1239);
    SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 4));
    // Setting the position by message does not tell the parent, which is why the first entry in
    // parent.scrolls below belongs to the key.
    SendMessageA(slider, TBM_SETPOS, TRUE, 2);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 2);
    SetFocus(slider);
    kinemo::testing::PressKey(VK_RIGHT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 3);
    // An assertion that stops the test, since the next lines index the first two entries.
    ASSERT_GE(parent.scrolls.size(), 2u);
    EXPECT_EQ(parent.scrolls[0],
              std::make_pair(static_cast<UINT>(WM_HSCROLL), static_cast<int>(TB_LINEDOWN)));
    EXPECT_EQ(parent.scrolls[1].second, TB_ENDTRACK);
}

// Checks the selection range twice over: by the numbers the slider answers and by a pixel of its
// channel, which must change with the selection and return when it is cleared.
TEST(UserTrackbar, SelectionRangeIsKeptAndShownInTheChannel)
{
    Parent parent;
    HWND slider = parent.Add(TRACKBAR_CLASSA, "", TBS_ENABLESELRANGE, {10, 10, 210, 40}, 1239);
    SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    // Taken while there is no selection, as the reference for both pixel comparisons.
    auto before = kinemo::testing::SnapshotWindow(slider);
    SendMessageA(slider, TBM_SETSEL, TRUE, MAKELPARAM(40, 80));
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELSTART, 0, 0), 40);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELEND, 0, 0), 80);
    SendMessageA(slider, TBM_SETSELEND, TRUE, 90);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELEND, 0, 0), 90);
    RECT channel;
    SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    auto after = kinemo::testing::SnapshotWindow(slider);
    // A point 60% along the channel falls inside the selection of 40 to 90, and well away from the
    // thumb, which still sits at 0. Multiplying before dividing matters, as 60 / 100 alone is 0 in
    // integers. A channel from 10 to 190 would give 10 + 180 * 60 / 100 = 118.
    int x = channel.left + (channel.right - channel.left) * 60 / 100;
    int y = (channel.top + channel.bottom) / 2;
    EXPECT_NE(after.at(x, y), before.at(x, y));
    SendMessageA(slider, TBM_CLEARSEL, TRUE, 0);
    // -1 answers that there is no selection, as 0 would be a valid start.
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELSTART, 0, 0), -1);
    EXPECT_EQ(kinemo::testing::SnapshotWindow(slider).at(x, y), before.at(x, y));
}

// Makes the slider that most tests share, in a box laid along its direction. Line and page differ,
// so the resulting position shows which step was taken. The messages sent here leave
// parent.scrolls empty, which the exact comparisons later rely on.
HWND MakeSlider(Parent& parent, DWORD style = 0)
{
    bool vertical = (style & TBS_VERT) != 0;
    RECT r = vertical ? RECT{10, 10, 40, 210} : RECT{10, 10, 210, 40};
    HWND slider = parent.Add(TRACKBAR_CLASSA, "", style, r, 80);
    SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    SendMessageA(slider, TBM_SETLINESIZE, 0, 5);
    SendMessageA(slider, TBM_SETPAGESIZE, 0, 25);
    return slider;
}

// One row of the key table: a single key press from a start position, with the position and the
// code expected from it.
struct TrackKeyCase
{
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    int start;
    int key;
    int pos;
    // The code of the first scroll message; the TB_ENDTRACK that follows is the same for every row
    // and is added in the test.
    int code;
};

class UserTrackbarKeys : public ::testing::TestWithParam<TrackKeyCase>
{
};

// Runs one row for both directions, each with a new parent, so that the recorded scrolls start
// empty. The keys mean the same in both: right and down raise the position, left and up lower it.
TEST_P(UserTrackbarKeys, KeysMoveByLineAndPageAndTellTheParent)
{
    const TrackKeyCase& c = GetParam();
    for (DWORD style : {DWORD{0}, DWORD{TBS_VERT}}) {
        Parent parent;
        HWND slider = MakeSlider(parent, style);
        SendMessageA(slider, TBM_SETPOS, TRUE, c.start);
        SetFocus(slider);
        kinemo::testing::PressKey(c.key);
        PumpUntilIdle();
        EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), c.pos) << style;
        // The slider's direction alone decides the message, whichever arrow key was pressed.
        UINT message = style ? WM_VSCROLL : WM_HSCROLL;
        // The whole list is compared, so an extra or missing notification fails too.
        EXPECT_EQ(parent.scrolls,
                  (std::vector<std::pair<UINT, int>>{{message, c.code}, {message, TB_ENDTRACK}}))
            << style;
    }
}

// The clamped rows keep their usual code although the step is shortened: 2 - 5 stops at 0 and
// still reports TB_LINEUP, and 90 + 25 = 115 stops at 100 and still reports TB_PAGEDOWN.
INSTANTIATE_TEST_SUITE_P(
    Keys, UserTrackbarKeys,
    ::testing::Values(TrackKeyCase{"right", 50, VK_RIGHT, 55, TB_LINEDOWN},
                      TrackKeyCase{"down", 50, VK_DOWN, 55, TB_LINEDOWN},
                      TrackKeyCase{"left", 50, VK_LEFT, 45, TB_LINEUP},
                      TrackKeyCase{"up", 50, VK_UP, 45, TB_LINEUP},
                      TrackKeyCase{"left_at_the_start", 2, VK_LEFT, 0, TB_LINEUP},
                      TrackKeyCase{"page_down", 50, VK_NEXT, 75, TB_PAGEDOWN},
                      TrackKeyCase{"page_down_at_the_end", 90, VK_NEXT, 100, TB_PAGEDOWN},
                      TrackKeyCase{"page_up", 50, VK_PRIOR, 25, TB_PAGEUP},
                      TrackKeyCase{"home", 50, VK_HOME, 0, TB_TOP},
                      TrackKeyCase{"end", 50, VK_END, 100, TB_BOTTOM}),
    [](const auto& info) { return std::string(info.param.name); });

// First pages by clicking the channel on either side of the thumb, then drags the thumb to the
// end, and checks the codes sent each time.
TEST(UserTrackbar, ClicksBesideTheThumbPageAndDraggingItTracks)
{
    Parent parent;
    HWND slider = MakeSlider(parent);
    SendMessageA(slider, TBM_SETPOS, TRUE, 50);
    RECT thumb, channel;
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    int y = (thumb.top + thumb.bottom) / 2;
    // Near the right end of the channel, beyond the thumb at 50, so the click adds one page: 50 +
    // 25 = 75. The later click near the left end takes it back to 50.
    kinemo::testing::Click(slider, channel.right - 2, y);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 75);
    kinemo::testing::Click(parent.window, 300, 250); // apart, so that it is no double click
    kinemo::testing::Click(slider, channel.left + 2, y);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(parent.scrolls, (std::vector<std::pair<UINT, int>>{{WM_HSCROLL, TB_PAGEDOWN},
                                                                 {WM_HSCROLL, TB_ENDTRACK},
                                                                 {WM_HSCROLL, TB_PAGEUP},
                                                                 {WM_HSCROLL, TB_ENDTRACK}}));

    // Both lists are emptied together, so that the drag's entries start at index 0 and the two
    // stay in step.
    parent.scrolls.clear();
    parent.scrollPositions.clear();
    // Read again after the clicks, as the drag must begin on the thumb; beside it, the press would
    // page instead.
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    int x = (thumb.left + thumb.right) / 2;
    kinemo::testing::Click(parent.window, 300, 250);
    kinemo::testing::Drag(slider, POINT{x, y}, POINT{channel.right, y});
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
    ASSERT_GE(parent.scrolls.size(), 3u);
    // Covers all but the last two entries. Written as i + 2 < size, because size is unsigned and a
    // subtraction could wrap.
    for (size_t i = 0; i + 2 < parent.scrolls.size(); ++i)
        EXPECT_EQ(parent.scrolls[i].second, TB_THUMBTRACK);
    EXPECT_EQ(parent.scrolls[parent.scrolls.size() - 2].second, TB_THUMBPOSITION);
    EXPECT_EQ(parent.scrolls.back().second, TB_ENDTRACK);
    // The thumb's codes carry the position, rising with the drag.
    EXPECT_TRUE(std::is_sorted(parent.scrollPositions.begin(), parent.scrollPositions.end() - 1));
    // The last position belongs to TB_ENDTRACK, so the one before it, sent with TB_THUMBPOSITION,
    // is where the thumb was let go.
    EXPECT_EQ(parent.scrollPositions[parent.scrollPositions.size() - 2], 100);
    // The slider captures the mouse for the drag and must have released it by now.
    EXPECT_EQ(GetCapture(), nullptr);
}

// Narrows and moves the range under a set position, then checks that the page and line setters
// answer the old size.
TEST(UserTrackbar, RangesClampThePositionAndSizesAnswerTheOldOnes)
{
    Parent parent;
    HWND slider = MakeSlider(parent);
    SendMessageA(slider, TBM_SETPOS, TRUE, 80);
    SendMessageA(slider, TBM_SETRANGEMAX, TRUE, 60);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 60);
    // The new minimum lies above the maximum of 60 set before. It is accepted, and the position
    // rises with it from 60 to 70.
    SendMessageA(slider, TBM_SETRANGEMIN, TRUE, 70);
    EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), 70);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 70);
    // The range travels in two signed words, so -10 goes out as 0xFFF6 and must come back
    // negative. The position drops from 70 to the new maximum, 10.
    SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-10), 10));
    EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), -10);
    EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 10);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 10);
    SendMessageA(slider, TBM_SETPOS, TRUE, -50);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), -10);
    // 25 and, below, 5 are the sizes MakeSlider set.
    EXPECT_EQ(SendMessageA(slider, TBM_SETPAGESIZE, 0, 4), 25);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPAGESIZE, 0, 0), 4);
    EXPECT_EQ(SendMessageA(slider, TBM_SETLINESIZE, 0, 2), 5);
    EXPECT_EQ(SendMessageA(slider, TBM_GETLINESIZE, 0, 0), 2);
    SendMessageA(slider, TBM_SETTICFREQ, 5, 0);
    // From -10 to 10 in steps of 5 there are ticks at -10, -5, 0, 5 and 10, both ends included.
    EXPECT_EQ(SendMessageA(slider, TBM_GETNUMTICS, 0, 0), 5);
    // Tells a dialog to leave the arrow keys to the slider instead of moving the focus with them.
    EXPECT_EQ(SendMessageA(slider, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

// At either end of the range the thumb's centre must meet the channel's end, both in the rectangle
// it answers and in the picture.
TEST(UserTrackbar, TheThumbSitsWhereThePositionIs)
{
    Parent parent;
    HWND slider = MakeSlider(parent);
    RECT channel, low, high;
    SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageA(slider, TBM_SETPOS, TRUE, 0);
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&low));
    SendMessageA(slider, TBM_SETPOS, TRUE, 100);
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&high));
    // One pixel is allowed, since halving an odd sum drops a half.
    EXPECT_NEAR((low.left + low.right) / 2, channel.left, 1);
    EXPECT_NEAR((high.left + high.right) / 2, channel.right, 1);
    // The thumb is drawn where it is said to be.
    auto snap = kinemo::testing::SnapshotWindow(slider);
    int middle = (high.top + high.bottom) / 2;
    // The position is still 100, so the rectangle in high matches what the snapshot shows.
    EXPECT_EQ(snap.at((high.left + high.right) / 2, middle),
              kinemo::user::test::SnapshotSysColor(COLOR_BTNFACE));
}

} // namespace
