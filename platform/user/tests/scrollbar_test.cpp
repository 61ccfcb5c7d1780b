// The SCROLLBAR class: range, position and the codes clicks send.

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
