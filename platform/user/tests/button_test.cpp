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

// The two buttons carry different ids, so the notifications of the check box can be read apart
// from those of the three state one.
TEST(UserButtons, CheckBoxesToggleAndThreeStateCycles)
{
    Parent parent;
    HWND check = parent.Add("Button", "Check", BS_AUTOCHECKBOX, {10, 10, 100, 30}, 1010);
    HWND three = parent.Add("Button", "Three", BS_AUTO3STATE, {10, 40, 100, 60}, 1011);
    std::vector<LRESULT> states;
    // Three clicks take the button once round its cycle: from unchecked to checked, to
    // indeterminate and back to unchecked. The state is noted after each click, so a wrong order
    // fails as well as a wrong end.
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
    // The rectangle is left, top, right, bottom, so the button is 90 by 20 and the point 300, 200
    // lies well outside it.
    kinemo::testing::MouseMove(check, 300, 200);
    PumpUntilIdle();
    kinemo::testing::MouseUp(check, 300, 200);
    PumpUntilIdle();
    // The recorded codes are not cleared in between. The one left is the BN_CLICKED of the first
    // click, and a second would mean that the abandoned press had counted.
    EXPECT_EQ(parent.CodesOf(1010).size(), 1u);
}

// What one click, a space bar press and BM_CLICK do to each kind of button: the auto kinds
// change their state before telling the parent, the others only tell it.
struct ClickCase
{
    const char* name;
    DWORD style;
    LRESULT checkAfter; // BM_GETCHECK after one click from unchecked
    bool notifies;
};

// Carries no state of its own; it only hands each ClickCase to the test below.
class UserButtonClicks : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P(UserButtonClicks, MouseSpaceAndBmClickAgree)
{
    const ClickCase& c = GetParam();
    // The value is printed by SCOPED_TRACE, so a failure reads 0 for the mouse, 1 for the space
    // bar and 2 for BM_CLICK.
    enum class Input
    {
        mouse,
        space,
        message
    };
    // A new parent and button for each input start again from unchecked and with no recorded
    // codes. With a shared button the second input would turn an auto check box off again and
    // checkAfter would not hold.
    for (Input input : {Input::mouse, Input::space, Input::message}) {
        Parent parent;
        HWND button = parent.Add("Button", "Button", c.style, {10, 10, 110, 34}, 40);
        if (input == Input::mouse) {
            kinemo::testing::Click(button, 5, 5);
        } else if (input == Input::space) {
            // Keys go to the window with the focus, so without this the space bar would never
            // reach the button.
            SetFocus(button);
            kinemo::testing::PressKey(VK_SPACE);
        } else {
            SendMessageA(button, BM_CLICK, 0, 0);
        }
        PumpUntilIdle();
        SCOPED_TRACE(static_cast<int>(input));
        EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), c.checkAfter);
        // The whole list is compared, so a doubled click fails, and so does a focus or highlight
        // code, which a button without BS_NOTIFY must not send.
        EXPECT_EQ(parent.CodesOf(40),
                  c.notifies ? std::vector<int>{BN_CLICKED} : std::vector<int>{});
        // Each of the three inputs ends with a release, so the pushed bit has to be gone whatever
        // happened to the check.
        EXPECT_FALSE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    }
}

// Only the auto kinds leave unchecked after a click. BS_AUTO3STATE ends at BST_CHECKED because
// that is the first step of its cycle. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UserButtonClicks,
    ::testing::Values(ClickCase{"push", BS_PUSHBUTTON, BST_UNCHECKED, true},
                      ClickCase{"default_push", BS_DEFPUSHBUTTON, BST_UNCHECKED, true},
                      ClickCase{"check", BS_CHECKBOX, BST_UNCHECKED, true},
                      ClickCase{"auto_check", BS_AUTOCHECKBOX, BST_CHECKED, true},
                      ClickCase{"three_state", BS_3STATE, BST_UNCHECKED, true},
                      ClickCase{"auto_three_state", BS_AUTO3STATE, BST_CHECKED, true},
                      ClickCase{"radio", BS_RADIOBUTTON, BST_UNCHECKED, true},
                      ClickCase{"auto_radio", BS_AUTORADIOBUTTON, BST_CHECKED, true},
                      ClickCase{"owner_draw", BS_OWNERDRAW, BST_UNCHECKED, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserButtons, GroupBoxesTakeNoInputAndLetTheMouseThrough)
{
    Parent parent;
    HWND group = parent.Add("Button", "Group", BS_GROUPBOX, {10, 10, 200, 100}, 41);
    kinemo::testing::Click(group, 50, 50);
    PumpUntilIdle();
    EXPECT_TRUE(parent.CodesOf(41).empty());
    EXPECT_NE(GetFocus(), group);
    // HTTRANSPARENT makes the system look for another window of the same thread under the point,
    // which is how controls drawn inside a group box get their clicks.
    EXPECT_EQ(SendMessageA(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessageA(group, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// The dialog manager reads these codes to move the default button and to let the arrow keys walk
// through radio buttons. An owner drawn button counts as a push button that is not the default.
TEST(UserButtons, DialogCodesTellTheDialogManagerTheKind)
{
    struct Case
    {
        DWORD style;
        LRESULT code;
    };
    const Case cases[] = {
        {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {BS_OWNERDRAW, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {BS_AUTOCHECKBOX, DLGC_BUTTON},
        {BS_AUTO3STATE, DLGC_BUTTON},
        {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_GROUPBOX, DLGC_STATIC},
    };
    Parent parent;
    for (const Case& c : cases) {
        HWND button = parent.Add("Button", "", c.style, {10, 10, 60, 30}, 1);
        // The style is printed on failure, since it alone tells which row of the table went wrong.
        EXPECT_EQ(SendMessageA(button, WM_GETDLGCODE, 0, 0), c.code) << c.style;
        // All rows use id 1, so each button goes before the next one is made.
        DestroyWindow(button);
    }
}

// Each row sends a value with BM_SETCHECK and reads back what the button kept. A value the kind
// does not have becomes BST_CHECKED: 2 does so on a two state box, and 7 on a three state one,
// where it is neither masked nor taken as indeterminate. Push buttons and group boxes stay at
// unchecked.
TEST(UserButtons, SetCheckKeepsTheStatesEachKindHas)
{
    struct Case
    {
        DWORD style;
        WPARAM set;
        LRESULT got;
    };
    const Case cases[] = {
        {BS_AUTOCHECKBOX, BST_CHECKED, BST_CHECKED},
        {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_CHECKED}, // two states only
        {BS_CHECKBOX, BST_INDETERMINATE, BST_CHECKED},
        {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
        {BS_AUTO3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
        {BS_AUTO3STATE, 7, BST_CHECKED},
        {BS_RADIOBUTTON, BST_CHECKED, BST_CHECKED},
        {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED}, // a push button has no check
        {BS_GROUPBOX, BST_CHECKED, BST_UNCHECKED},
    };
    Parent parent;
    for (const Case& c : cases) {
        HWND button = parent.Add("Button", "", c.style, {10, 10, 60, 30}, 1);
        SendMessageA(button, BM_SETCHECK, c.set, 0);
        EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), c.got) << c.style << " " << c.set;
        // The low two bits of BM_GETSTATE hold the check state. The mask drops the pushed and
        // focus bits, which would otherwise spoil the comparison.
        EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & 3, c.got);
        DestroyWindow(button);
    }
}

// A group runs from a control with WS_GROUP up to the next one that has it. Here it is A, B, C and
// D, and E begins another. The check box C stands in the middle to show that it neither ends the
// group nor is cleared with it.
TEST(UserButtons, AutoRadioButtonsClearTheOthersOfTheirGroupOnly)
{
    Parent parent;
    HWND a = parent.Add("Button", "A", BS_AUTORADIOBUTTON | WS_GROUP, {10, 10, 100, 30}, 1);
    HWND b = parent.Add("Button", "B", BS_AUTORADIOBUTTON, {10, 40, 100, 60}, 2);
    HWND check = parent.Add("Button", "C", BS_AUTOCHECKBOX, {10, 70, 100, 90}, 3);
    HWND c = parent.Add("Button", "D", BS_AUTORADIOBUTTON, {10, 100, 100, 120}, 4);
    HWND other = parent.Add("Button", "E", BS_AUTORADIOBUTTON | WS_GROUP, {10, 130, 100, 150}, 5);
    // The states are set by message, so three buttons are checked before the click and each can
    // show whether it was touched.
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
    // The search for the others has to pass over the check box to reach A and must stop before E.
    kinemo::testing::Click(c, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED); // not a radio button
    EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED); // another group
    // The checked button of the group is its tab stop.
    EXPECT_TRUE(GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongA(a, GWL_STYLE) & WS_TABSTOP);
    // Clicking B clears a button that comes later in the group, where the first click cleared an
    // earlier one, so both directions are covered.
    kinemo::testing::Click(b, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST(UserButtons, NotifyStyleTellsFocusAndHighlightInOrder)
{
    Parent parent;
    HWND button = parent.Add("Button", "OK", BS_PUSHBUTTON | BS_NOTIFY, {10, 10, 110, 34}, 42);
    HWND plain = parent.Add("Button", "Other", BS_PUSHBUTTON, {10, 40, 110, 64}, 43);
    // The press brings the focus and then the highlight; the release takes the highlight away
    // before the click is told. BN_KILLFOCUS comes only with the SetFocus further down.
    kinemo::testing::Click(button, 5, 5);
    PumpUntilIdle();
    SetFocus(plain);
    PumpUntilIdle();
    EXPECT_EQ(parent.CodesOf(42),
              (std::vector<int>{BN_SETFOCUS, BN_HILITE, BN_UNHILITE, BN_CLICKED, BN_KILLFOCUS}));
    // Without BS_NOTIFY only the click is told.
    kinemo::testing::Click(plain, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(parent.CodesOf(43), (std::vector<int>{BN_CLICKED}));
}

TEST(UserButtons, ThePressFollowsTheMouseWhileItIsHeld)
{
    Parent parent;
    HWND button = parent.Add("Button", "OK", BS_PUSHBUTTON, {10, 10, 110, 34}, 44);
    // The press and the release are sent apart, so the state can be read while the mouse is held.
    kinemo::testing::MouseDown(button, 5, 5);
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The capture keeps the mouse messages coming to the button while the pointer is outside it.
    // Without it the move to x 200, past the width of 100, would not be noticed.
    EXPECT_EQ(GetCapture(), button);
    kinemo::testing::MouseMove(button, 200, 5);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    kinemo::testing::MouseMove(button, 6, 6); // back inside before the release: still a click
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    kinemo::testing::MouseUp(button, 6, 6);
    PumpUntilIdle();
    EXPECT_EQ(parent.CodesOf(44), (std::vector<int>{BN_CLICKED}));
    // A capture kept after the release would take the mouse away from the other windows.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(UserButtons, SpaceHeldWhenTheFocusLeavesIsNoClick)
{
    Parent parent;
    HWND button = parent.Add("Button", "OK", BS_AUTOCHECKBOX, {10, 10, 110, 34}, 45);
    HWND other = parent.Add("Button", "Other", BS_PUSHBUTTON, {10, 40, 110, 64}, 46);
    SetFocus(button);
    kinemo::testing::KeyDown(VK_SPACE);
    PumpUntilIdle();
    EXPECT_TRUE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The focus moves while the key is still down, so the release goes to the other button and the
    // first must end its press on losing the focus.
    SetFocus(other);
    kinemo::testing::KeyUp(VK_SPACE);
    PumpUntilIdle();
    EXPECT_FALSE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(parent.CodesOf(45).empty());
}

TEST(UserButtons, DisabledButtonsIgnoreTheMouseAndBmClick)
{
    Parent parent;
    HWND button =
        parent.Add("Button", "Check", BS_AUTOCHECKBOX | WS_DISABLED, {10, 10, 110, 34}, 47);
    kinemo::testing::Click(button, 5, 5);
    // BM_CLICK goes straight to the window and not through mouse input, so the disabled state has
    // to hold on this path too.
    SendMessageA(button, BM_CLICK, 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(parent.CodesOf(47).empty());
}

TEST(UserButtons, OwnerDrawnButtonsAskTheParentWithTheirState)
{
    Parent parent;
    HWND button = parent.Add("Button", "", BS_OWNERDRAW, {10, 10, 110, 34}, 48);
    // Paints at once, so the parent has been asked to draw before its list is read.
    UpdateWindow(button);
    ASSERT_FALSE(parent.drawn.empty());
    // A copy is taken because later drawing adds to the list, which could leave a reference
    // dangling.
    DRAWITEMSTRUCT first = parent.drawn.back();
    EXPECT_EQ(first.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(first.CtlID, 48u);
    EXPECT_EQ(first.hwndItem, button);
    EXPECT_EQ(first.itemState & ODS_SELECTED, 0u);
    // The item rectangle is in the button's own coordinates: 110 - 10 is 100 wide and 34 - 10 is
    // 24 high.
    EXPECT_EQ(first.rcItem.right, 100);
    EXPECT_EQ(first.rcItem.bottom, 24);
    kinemo::testing::MouseDown(button, 5, 5);
    PumpUntilIdle();
    EXPECT_TRUE(parent.drawn.back().itemState & ODS_SELECTED);
    // The press also gives the button the focus, so both bits show up in the same drawing.
    EXPECT_TRUE(parent.drawn.back().itemState & ODS_FOCUS);
    kinemo::testing::MouseUp(button, 5, 5);
    PumpUntilIdle();
    EXPECT_FALSE(parent.drawn.back().itemState & ODS_SELECTED);
}

TEST(UserButtons, PushLikeCheckBoxesDrawSunkWhenChecked)
{
    Parent parent;
    HWND button = parent.Add("Button", "", BS_AUTOCHECKBOX | BS_PUSHLIKE, {10, 10, 110, 34}, 49);
    // Only the change between the two pictures is tested, not fixed colours, so the system colours
    // may differ.
    auto before = kinemo::testing::SnapshotWindow(button);
    kinemo::testing::Click(button, 5, 5);
    PumpUntilIdle();
    auto after = kinemo::testing::SnapshotWindow(button);
    // The raised edge's light top-left line becomes the sunken edge's shadow.
    EXPECT_NE(after.at(0, 0), before.at(0, 0));
    EXPECT_NE(after.at(1, 1), before.at(1, 1));
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST(UserButtons, BitmapPushButtonsShowTheirImageInPlaceOfTheCaption)
{
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, 8, 8);
    HDC paint = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(paint, image);
    RECT all{0, 0, 8, 8};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(paint, &all, red);
    // The bitmap has to leave the memory DC before the DC is deleted and the image is used by the
    // buttons.
    SelectObject(paint, old);
    DeleteDC(paint);
    DeleteObject(red);
    ReleaseDC(nullptr, screen);

    Parent parent;
    HWND withImage = parent.Add("Button", "", BS_PUSHBUTTON | BS_BITMAP, {10, 10, 50, 34}, 60);
    HWND plain = parent.Add("Button", "", BS_PUSHBUTTON, {60, 10, 100, 34}, 61);
    HWND noImage = parent.Add("Button", "", BS_PUSHBUTTON | BS_BITMAP, {110, 10, 150, 34}, 62);
    SendMessageA(withImage, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    SendMessageA(plain, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    PumpUntilIdle();
    // 40 x 24 client: the 8 x 8 image covers 16..23 by 8..15.
    EXPECT_EQ(kinemo::testing::SnapshotWindow(withImage).at(20, 12), 0xFF0000u);
    EXPECT_EQ(kinemo::testing::SnapshotWindow(withImage).at(16, 8), 0xFF0000u);
    // One pixel up and left of the image's corner, so an image that is stretched or placed too
    // early fails here.
    EXPECT_NE(kinemo::testing::SnapshotWindow(withImage).at(15, 7), 0xFF0000u);
    // Without the style, or without an image, the face shows.
    EXPECT_NE(kinemo::testing::SnapshotWindow(plain).at(20, 12), 0xFF0000u);
    EXPECT_NE(kinemo::testing::SnapshotWindow(noImage).at(20, 12), 0xFF0000u);
    // The buttons that were given the bitmap go first, so neither can paint from a deleted handle.
    DestroyWindow(withImage);
    DestroyWindow(plain);
    DeleteObject(image);
}

} // namespace
