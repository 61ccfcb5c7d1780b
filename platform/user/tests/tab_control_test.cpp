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

// Each tab carries 100 plus its starting index as data, so the second one holds 101 and can be
// recognised apart from its text.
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

// The click goes to the middle of the rectangle the control itself reports, so the helper doesn't
// depend on fonts or tab widths. A failed ASSERT leaves only this helper, not the test that called
// it.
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
    // Nothing has selected a tab yet: with the first insertions the control takes tab 0 by itself.
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    ClickTab(tabs, 2);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    // The order matters: the parent is asked first, told of the change second, and hears of the
    // click last.
    EXPECT_EQ(parent.notifications,
              (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, static_cast<UINT>(NM_CLICK)}));
    parent.notifications.clear();
    // With this code refused the parent says no to the question, so the click on tab 1 leaves tab
    // 2 selected.
    parent.refuse = TCN_SELCHANGING;
    ClickTab(tabs, 1);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    parent.refuse = 0;
    parent.notifications.clear();
    // The answer is the tab selected before, 2, and the parent hears nothing, unlike with a click.
    EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(parent.notifications.empty());
    SetFocus(tabs);
    kinemo::testing::PressKey(VK_RIGHT);
    PumpUntilIdle();
    // The arrow moves on from the tab the program chose: 0 becomes 1.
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
    // Eight bytes hold seven characters and the terminating zero, which is where "Second page"
    // gets cut.
    char text[8];
    TCITEMA out{};
    out.mask = TCIF_TEXT | TCIF_PARAM;
    out.pszText = text;
    out.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&out)));
    EXPECT_STREQ(text, "Second "); // cut to the buffer
    // The change above had only TCIF_TEXT in its mask, so the data from AddTabs must have survived
    // it.
    EXPECT_EQ(out.lParam, 101);
    EXPECT_FALSE(SendMessageA(tabs, TCM_GETITEMA, 5, reinterpret_cast<LPARAM>(&out)));
    RECT first, second;
    SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(second.left, first.right);
    // Two pixels in from the corner lie inside the second tab and clear of the edge it shares with
    // the first.
    TCHITTESTINFO hit{{second.left + 2, second.top + 2}, 0};
    EXPECT_EQ(SendMessageA(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEM));
    // FALSE turns the control's rectangle into the page area below the tabs, and TRUE turns a page
    // area back. Both work on the same r, so it must come back as 0, 0, 380, 240.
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

// One row of the key test: the tab selected first, the keys pressed, the notification code the
// parent refuses (0 for none) and the outcome.
struct TabKeyCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    int start;
    std::vector<int> keys;
    UINT refuse;
    int selected;
    size_t changes; // TCN_SELCHANGE told
};

class UserTabKeys : public ::testing::TestWithParam<TabKeyCase>
{
};

// Follows the keys from a starting tab and checks both where the selection ends and how often the
// parent was told. For "right_twice" it goes from 0 to 1 to 2 with two changes; for
// "right_at_the_end" it stays at 2 with none, as there is no wrapping round.
TEST_P(UserTabKeys, ArrowsMoveTheSelectionAsFarAsTheEnds)
{
    const TabKeyCase& c = GetParam();
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", WS_TABSTOP, {10, 10, 390, 250}, 6);
    AddTabs(tabs, {"General", "Timing", "Colours"});
    // Selecting by message tells the parent nothing, so this step doesn't add to the changes
    // counted below.
    SendMessageA(tabs, TCM_SETCURSEL, c.start, 0);
    parent.refuse = c.refuse;
    SetFocus(tabs);
    for (int key : c.keys)
        kinemo::testing::PressKey(key);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), c.selected);
    // Only completed changes are counted, since the list also holds other codes such as the
    // question before a change.
    EXPECT_EQ(static_cast<size_t>(std::count(parent.notifications.begin(),
                                             parent.notifications.end(), TCN_SELCHANGE)),
              c.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UserTabKeys,
    ::testing::Values(TabKeyCase{"right", 0, {VK_RIGHT}, 0, 1, 1},
                      TabKeyCase{"right_twice", 0, {VK_RIGHT, VK_RIGHT}, 0, 2, 2},
                      TabKeyCase{"right_at_the_end", 2, {VK_RIGHT}, 0, 2, 0},
                      TabKeyCase{"left", 2, {VK_LEFT}, 0, 1, 1},
                      TabKeyCase{"left_at_the_start", 0, {VK_LEFT}, 0, 0, 0},
                      TabKeyCase{"refused", 0, {VK_RIGHT}, TCN_SELCHANGING, 0, 0},
                      TabKeyCase{"other_keys", 1, {VK_UP, VK_HOME}, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Indexes shift when tabs come and go, while the selection should stay with its tab. "D" starts at
// 3 and slides to 2 once "A" is deleted; after "D" itself goes, nothing is selected.
TEST(UserTabs, DeletingKeepsTheSelectionAndFocusOnTheirTabs)
{
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", 0, {10, 10, 390, 250}, 7);
    AddTabs(tabs, {"A", "B", "C", "D"});
    SendMessageA(tabs, TCM_SETCURSEL, 3, 0);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURFOCUS, 0, 0), 3);
    EXPECT_TRUE(SendMessageA(tabs, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2); // still "D"
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURFOCUS, 0, 0), 2);
    // Three tabs are left with indexes 0 to 2, so 3 no longer names one.
    EXPECT_FALSE(SendMessageA(tabs, TCM_DELETEITEM, 3, 0));
    EXPECT_TRUE(SendMessageA(tabs, TCM_DELETEITEM, 2, 0)); // the selected one
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_LT(SendMessageA(tabs, TCM_GETCURFOCUS, 0, 0), 2); // no tab that is gone
    // Inserting before the selection keeps it on its tab.
    SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("First");
    EXPECT_EQ(SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
    // "B" and "C" were left and "C" at 1 was selected; the tab inserted at 0 pushes it to 2.
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURFOCUS, 0, 0), 2);
    // An index beyond the last tab is answered with -1.
    EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 9, 0), -1);
    EXPECT_TRUE(SendMessageA(tabs, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
    // Arrows in an empty control do nothing.
    SetFocus(tabs);
    kinemo::testing::PressKey(VK_RIGHT);
    kinemo::testing::PressKey(VK_LEFT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), -1);
}

TEST(UserTabs, TabsAreAsWideAsTheirTextUnlessFixed)
{
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", 0, {10, 10, 390, 250}, 8);
    AddTabs(tabs, {"A", "A much longer name"});
    RECT a, b;
    SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
    // Only a rough ratio is asked for, so the check holds without knowing exact text widths.
    EXPECT_GT(b.right - b.left, 3 * (a.right - a.left));
    EXPECT_EQ(b.left, a.right); // side by side
    EXPECT_FALSE(SendMessageA(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&a)));

    HWND fixed = parent.Add(WC_TABCONTROLA, "", TCS_FIXEDWIDTH, {10, 10, 390, 250}, 9);
    AddTabs(fixed, {"A", "A much longer name"});
    EXPECT_EQ(SendMessageA(fixed, TCM_SETITEMSIZE, 0, MAKELPARAM(80, 24)), 0);
    // The answer is the size set before, width in the low word and height in the high word. The
    // first call had none to report and gave 0.
    EXPECT_EQ(SendMessageA(fixed, TCM_SETITEMSIZE, 0, MAKELPARAM(90, 20)), MAKELONG(80, 24));
    SendMessageA(fixed, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
    SendMessageA(fixed, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a.right - a.left, 90);
    EXPECT_EQ(b.right - b.left, 90);
    EXPECT_EQ(a.bottom - a.top, 20);

    // Hit testing names the tab under a point, or none.
    TCHITTESTINFO info{};
    info.pt = POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    EXPECT_EQ(SendMessageA(fixed, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_EQ(info.flags, static_cast<UINT>(TCHT_ONITEM));
    // Two tabs of 90 by 20 end far left of 300 and far above 150, so this point is inside the
    // control but on no tab.
    info.pt = POINT{300, 150};
    EXPECT_EQ(SendMessageA(fixed, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), -1);
    EXPECT_EQ(info.flags, static_cast<UINT>(TCHT_NOWHERE));
}

// The button holds the focus while a tab is clicked: the tab must change and the focus must not.
// The second control lacks the style and does take the focus, which shows that the click would
// otherwise have moved it.
TEST(UserTabs, FocusNeverTabsKeepTheFocusWhereItWas)
{
    Parent parent;
    HWND tabs = parent.Add(WC_TABCONTROLA, "", TCS_FOCUSNEVER, {10, 10, 390, 100}, 10);
    HWND button = parent.Add("Button", "OK", BS_PUSHBUTTON, {10, 110, 90, 130}, 11);
    AddTabs(tabs, {"A", "B"});
    SetFocus(button);
    ClickTab(tabs, 1);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), button);
    HWND plain = parent.Add(WC_TABCONTROLA, "", 0, {10, 140, 390, 240}, 12);
    AddTabs(plain, {"A", "B"});
    ClickTab(plain, 1);
    EXPECT_EQ(GetFocus(), plain);
}

} // namespace
