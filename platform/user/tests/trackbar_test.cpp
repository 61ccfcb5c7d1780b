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

TEST(UserTrackbar, SelectionRangeIsKeptAndShownInTheChannel)
{
    Parent parent;
    HWND slider = parent.Add(TRACKBAR_CLASSA, "", TBS_ENABLESELRANGE, {10, 10, 210, 40}, 1239);
    SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    auto before = kinemo::testing::SnapshotWindow(slider);
    SendMessageA(slider, TBM_SETSEL, TRUE, MAKELPARAM(40, 80));
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELSTART, 0, 0), 40);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELEND, 0, 0), 80);
    SendMessageA(slider, TBM_SETSELEND, TRUE, 90);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELEND, 0, 0), 90);
    RECT channel;
    SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    auto after = kinemo::testing::SnapshotWindow(slider);
    int x = channel.left + (channel.right - channel.left) * 60 / 100;
    int y = (channel.top + channel.bottom) / 2;
    EXPECT_NE(after.at(x, y), before.at(x, y));
    SendMessageA(slider, TBM_CLEARSEL, TRUE, 0);
    EXPECT_EQ(SendMessageA(slider, TBM_GETSELSTART, 0, 0), -1);
    EXPECT_EQ(kinemo::testing::SnapshotWindow(slider).at(x, y), before.at(x, y));
}

} // namespace
