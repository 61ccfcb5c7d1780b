// The popup slider on a real X server (a private Xvfb for this test process): it opens under
// its field where the program put it and takes the keyboard, the X pointer moves with it when
// the work area pushes it in, and a drag by XTest sets the value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <common_ui/num_edit.h>
#include <common_ui/num_edit_model.h>
#include <common_ui/num_edit_slider.h>
#include <kinemo_testing_ui.h>

#include "common_ui_test_ids.h"

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <display/tests/private_x_server.h>

namespace common_ui_test {
namespace {

using kinemo::display::testing::pump;
using kinemo::display::testing::pump_until;
using kinemo::display::testing::shared_server;
using kinemo::display::testing::XHand;

void Rest(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// What the hand saw of the popup while it was open.
struct Seen
{
    bool opened = false;
    bool overrideRedirect = false;
    RECT rect{};          // the popup's X window, screen coordinates
    bool focused = false; // it held the X keyboard focus
    POINT pointer{};      // the X pointer once it had opened
};

class PopupSliderOnX : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        const std::string& server = shared_server(&whyNot);
        if (server.empty())
            GTEST_SKIP() << whyNot;
        m_server = server;
        m_wm = std::make_unique<XHand>(server);
        ASSERT_TRUE(m_wm->ok()) << "no XTest on the private server";
        ASSERT_TRUE(m_dialog.Create(IDD_NUMBERS, nullptr));
        m_dialog.SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_dialog.ShowWindow(SW_SHOW);
        pump();
    }
    void TearDown() override
    {
        if (m_hand.joinable())
            m_hand.join();
        if (m_dialog.GetSafeHwnd())
            m_dialog.DestroyWindow();
        pump();
        if (m_wm)
            m_wm->set_work_area({});
    }

    void AttachField(int minimum, int maximum, int value)
    {
        ASSERT_TRUE(m_field.Attach(IDC_FIRST, &m_dialog, minimum, maximum, value, nullptr, -1, 3,
                                   500, 0, 3, true, true));
        pump();
    }

    RECT ArrowRect()
    {
        RECT r{};
        ::GetWindowRect(m_field.GetArrowButton()->GetSafeHwnd(), &r);
        return r;
    }

    // A hand on its own connection presses the arrow at pressAt (its client coordinates),
    // waits for the popup, looks at it, moves by travel pixels and lets go; the test's thread
    // meanwhile pumps the field's messages, the popup's loop among them.
    Seen PressDragRelease(POINT pressAt, int travel)
    {
        const RECT arrow = ArrowRect();
        Seen seen;
        std::atomic<bool> done{false};
        m_hand = std::thread([&, arrow] {
            XHand hand(m_server);
            if (!hand.ok()) {
                done = true;
                return;
            }
            const unsigned long dialog = hand.focus();
            hand.move(arrow.left + pressAt.x, arrow.top + pressAt.y);
            hand.button(true);
            // The popup is the window that takes the keyboard from the dialog.
            unsigned long popup = 0;
            for (int round = 0; round < 600 && !popup; ++round) {
                unsigned long now = hand.focus();
                if (now != dialog && now > 1)
                    popup = now;
                else
                    Rest(5);
            }
            if (popup) {
                Rest(50); // the pointer's move with it has reached the server
                seen.focused = true;
                seen.opened = hand.window_rect(popup, &seen.rect, &seen.overrideRedirect);
                seen.pointer = hand.pointer();
                for (int step = 1; step <= 5; ++step) {
                    hand.move(seen.pointer.x + travel * step / 5, seen.pointer.y);
                    Rest(20);
                }
            }
            hand.button(false);
            done = true;
        });
        EXPECT_TRUE(pump_until([&] { return done.load(); }));
        m_hand.join();
        EXPECT_TRUE(pump_until([&] { return m_field.GetArrowButton()->m_pPopup == nullptr; }));
        return seen;
    }

    std::string m_server;
    std::unique_ptr<XHand> m_wm; // the window manager's part: the work area
    std::thread m_hand;
    CWinApp m_app{"Popup Slider X Test"};
    CDialog m_dialog{IDD_NUMBERS};
    CVNumEdit m_field;
};

TEST_F(PopupSliderOnX, OpensUnderTheFieldTakesTheKeyboardAndADragSetsTheValue)
{
    AttachField(0, 100, 10);
    const RECT arrow = ArrowRect();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(
        MonitorFromPoint(POINT{arrow.left, arrow.top}, MONITOR_DEFAULTTONEAREST), &monitor));
    const common_ui::PopupPlacement expected = common_ui::PlacePopup(
        arrow, POINT{3, 4}, 10, 0, 100, m_field.GetPopupTrackLength(), 4, true, monitor.rcWork);
    ASSERT_EQ(expected.offset.x, 0) << "the field must leave the popup room on the screen";

    const Seen seen = PressDragRelease(POINT{3, 4}, 30);
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(seen.focused);
    EXPECT_TRUE(seen.overrideRedirect);
    EXPECT_TRUE(EqualRect(&seen.rect, &expected.rect))
        << seen.rect.left << "," << seen.rect.top << " " << seen.rect.right << ","
        << seen.rect.bottom;
    EXPECT_GE(seen.rect.top, arrow.bottom); // under the field
    // The value is the one under where the X pointer let go: the popup's track lies 3 pixels
    // inside it, the thumb started under the pointer, so 30 pixels on is about 30 more.
    const int released = seen.pointer.x + 30 - seen.rect.left - 3;
    const double value = common_ui::SliderValue(common_ui::SliderScale::Linear, released,
                                                seen.rect.right - seen.rect.left - 6, 0, 100);
    EXPECT_NEAR(value, 10 + 30, 1.5);
    EXPECT_NEAR(m_field.GetValue(), value, 0.5); // the field shows whole numbers
    EXPECT_FALSE(::IsWindow(m_field.GetArrowButton()->m_hPopup));
}

TEST_F(PopupSliderOnX, AtTheWorkAreasEdgeThePopupAndTheXPointerMoveTogether)
{
    // A panel of the window manager takes the screen's right 40 pixels.
    m_wm->set_work_area({0, 0, 600, 480});
    AttachField(0, 100, 10);
    // The dialog moves so that the arrow ends just inside the work area.
    RECT arrow = ArrowRect();
    CRect dialog;
    m_dialog.GetWindowRect(&dialog);
    m_dialog.SetWindowPos(nullptr, dialog.left + (595 - arrow.right), dialog.top, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER);
    pump();
    arrow = ArrowRect();
    ASSERT_EQ(arrow.right, 595);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(
        MonitorFromPoint(POINT{arrow.left, arrow.top}, MONITOR_DEFAULTTONEAREST), &monitor));
    ASSERT_EQ(monitor.rcWork.right, 600);
    const common_ui::PopupPlacement expected = common_ui::PlacePopup(
        arrow, POINT{3, 4}, 10, 0, 100, m_field.GetPopupTrackLength(), 4, true, monitor.rcWork);
    ASSERT_LT(expected.offset.x, 0);

    const Seen seen = PressDragRelease(POINT{3, 4}, 0);
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(EqualRect(&seen.rect, &expected.rect))
        << seen.rect.left << "," << seen.rect.top << " " << seen.rect.right << ","
        << seen.rect.bottom;
    EXPECT_LE(seen.rect.right, 600);
    // The real pointer moved by the popup's offset and so stayed over the thumb.
    EXPECT_EQ(seen.pointer.x, arrow.left + 3 + expected.offset.x);
    EXPECT_EQ(seen.pointer.y, arrow.top + 4 + expected.offset.y);
    // Let go where it opened: the value is still about where it was.
    EXPECT_NEAR(m_field.GetValue(), 10, 1);
}

} // namespace
} // namespace common_ui_test
