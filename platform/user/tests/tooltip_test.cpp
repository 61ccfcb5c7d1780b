// Tooltips: tools, delays on the virtual clock, text from the owner.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "testing/virtual_clock.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;
using kinemo::user::test::Parent;
using kinemo::user::test::TextOf;

TEST(UserToolTips, TipAppearsAfterTheDelayWithTheOwnersTextAndGoesAgain)
{
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND button = parent.Add("Button", "Rate", BS_PUSHBUTTON, {20, 20, 120, 50}, 7);
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               parent.window, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(GetWindowLongA(tip, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent.window;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    kinemo::testing::MouseMove(button, 10, 10);
    clock.AdvanceAndPump(499);
    EXPECT_FALSE(IsWindowVisible(tip));
    clock.AdvanceAndPump(1);
    EXPECT_TRUE(IsWindowVisible(tip));
    ASSERT_EQ(parent.tipRequests.size(), 1u);
    EXPECT_EQ(parent.tipRequests[0].first, tip);
    EXPECT_EQ(parent.tipRequests[0].second, reinterpret_cast<UINT_PTR>(button));
    RECT tipRect, buttonRect;
    GetWindowRect(tip, &tipRect);
    GetWindowRect(button, &buttonRect);
    EXPECT_GT(tipRect.top, buttonRect.top + 10); // below the mouse
    // A snapshot shows the tip's colour.
    auto snap = kinemo::testing::SnapshotWindow(tip);
    ASSERT_GT(snap.width, 4);
    COLORREF back = GetSysColor(COLOR_INFOBK);
    EXPECT_EQ(snap.at(2, 2), static_cast<uint32_t>((GetRValue(back) << 16) |
                                                   (GetGValue(back) << 8) | GetBValue(back)));

    clock.AdvanceAndPump(5000);
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_NE(std::find(parent.notifications.begin(), parent.notifications.end(),
                        static_cast<UINT>(TTN_POP)),
              parent.notifications.end());
    DestroyWindow(tip);
}

TEST(UserToolTips, ClickHidesAndRectangleToolsAnswerTheirText)
{
    kinemo::testing::VirtualClock clock;
    Parent parent;
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, parent.window,
                               nullptr, nullptr, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = parent.window;
    ti.uId = 3;
    ti.rect = RECT{200, 200, 260, 240};
    ti.lpszText = const_cast<char*>("Onion skin");
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    char text[80] = {};
    TOOLINFOA query{};
    query.cbSize = sizeof query;
    query.hwnd = parent.window;
    query.uId = 3;
    query.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(text, "Onion skin");

    kinemo::testing::MouseMove(parent.window, 10, 10); // outside the tool
    clock.AdvanceAndPump(1000);
    EXPECT_FALSE(IsWindowVisible(tip));
    kinemo::testing::MouseMove(parent.window, 210, 210);
    clock.AdvanceAndPump(600);
    EXPECT_TRUE(IsWindowVisible(tip));
    kinemo::testing::MouseDown(parent.window, 210, 210);
    kinemo::testing::MouseUp(parent.window, 210, 210);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(tip));
    clock.AdvanceAndPump(1000);
    EXPECT_FALSE(IsWindowVisible(tip)); // not again until the mouse goes to another tool
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
}

} // namespace
