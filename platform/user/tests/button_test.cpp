// The BUTTON class: push buttons, check boxes, radio buttons, group boxes.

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

TEST(UserButtons, CheckBoxesToggleAndThreeStateCycles)
{
    Parent parent;
    HWND check = parent.Add("Button", "Check", BS_AUTOCHECKBOX, {10, 10, 100, 30}, 1010);
    HWND three = parent.Add("Button", "Three", BS_AUTO3STATE, {10, 40, 100, 60}, 1011);
    std::vector<LRESULT> states;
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
    kinemo::testing::MouseMove(check, 300, 200);
    PumpUntilIdle();
    kinemo::testing::MouseUp(check, 300, 200);
    PumpUntilIdle();
    EXPECT_EQ(parent.CodesOf(1010).size(), 1u);
}

} // namespace
