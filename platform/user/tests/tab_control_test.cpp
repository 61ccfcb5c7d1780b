// The tab control: items, selection by mouse and by program, notifications.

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

void AddTabs(HWND tabs, const std::vector<const char*>& names)
{
    for (size_t i = 0; i < names.size(); ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = const_cast<char*>(names[i]);
        item.lParam = static_cast<LPARAM>(100 + i);
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
}

void ClickTab(HWND tabs, int index)
{
    RECT r;
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
    kinemo::testing::Click(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpUntilIdle();
}

TEST(UserTabs, ClicksAskThenTellAndTheProgramSelectsQuietly)
{
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", WS_TABSTOP, {10, 10, 390, 250}, 0x3020);
    AddTabs(tabs, {"General", "Timing", "Colours"});
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    ClickTab(tabs, 2);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.notifications,
              (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, static_cast<UINT>(NM_CLICK)}));
    parent.notifications.clear();
    parent.refuse = TCN_SELCHANGING;
    ClickTab(tabs, 1);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    parent.refuse = 0;
    parent.notifications.clear();
    EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(parent.notifications.empty());
    SetFocus(tabs);
    kinemo::testing::PressKey(VK_RIGHT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
}

TEST(UserTabs, ItemsKeepTextAndDataAndAdjustRectRoundTrips)
{
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", 0, {10, 10, 390, 250}, 5);
    AddTabs(tabs, {"One", "Two"});
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("Second page");
    EXPECT_TRUE(SendMessageA(tabs, TCM_SETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    char text[8];
    TCITEMA out{};
    out.mask = TCIF_TEXT | TCIF_PARAM;
    out.pszText = text;
    out.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&out)));
    EXPECT_STREQ(text, "Second "); // cut to the buffer
    EXPECT_EQ(out.lParam, 101);
    EXPECT_FALSE(SendMessageA(tabs, TCM_GETITEMA, 5, reinterpret_cast<LPARAM>(&out)));
    RECT first, second;
    SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(second.left, first.right);
    TCHITTESTINFO hit{{second.left + 2, second.top + 2}, 0};
    EXPECT_EQ(SendMessageA(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEM));
    RECT r{0, 0, 380, 240};
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_GT(r.top, second.bottom - 1);
    SendMessageA(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 380);
    EXPECT_EQ(r.bottom, 240);
    EXPECT_TRUE(SendMessageA(tabs, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 1);
}

} // namespace
