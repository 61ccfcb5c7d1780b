// CVNumEdit in a modeless dialog of the headless window layer, on a virtual clock: attaching
// over a placeholder, typing, keys, wheel and spin, the notifications and their timing, the
// slider strip and the popup slider, painting.
#include <common_ui/num_edit.h>
#include <common_ui/num_edit_model.h>
#include <common_ui/num_edit_slider.h>
#include <common_ui/track_painter.h>

#include <kinemo_testing_ui.h>
#include <testing/virtual_clock.h>

#include "common_ui_test_ids.h"
#include "decimal_comma_locale.h"
#include "during_drag.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// A record of one notification as things stood when it arrived. The tests read the log after the
// messages are pumped, when the text and the capture may already be different.
struct Notification
{
    int id;
    UINT code;
    HWND from;
    std::string text; // the field's text when it was sent
    HWND capture;     // the window holding the capture then, and its place
    RECT captureRect;
};

class CNumbersDialog : public CDialog
{
  public:
    CNumbersDialog() : CDialog(IDD_NUMBERS) {}
    std::vector<Notification> log;
    std::vector<HWND> tipsFor;

    // Adds up the matches as 0 or 1 each. Without an id it counts for the first field only, so
    // fields attached to IDC_SECOND do not disturb the totals.
    int Count(UINT code, int id = IDC_FIRST) const
    {
        int n = 0;
        for (const Notification& e : log)
            n += e.code == code && e.id == id;
        return n;
    }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const UINT code = HIWORD(wParam);
        const int id = LOWORD(wParam);
        // Only these four codes from the two fields are logged, so commands from other controls
        // never reach the counts.
        if ((id == IDC_FIRST || id == IDC_SECOND) && (code == EN_SETFOCUS || code == EN_KILLFOCUS ||
                                                      code == EN_CHANGE || code == EN_UPDATE)) {
            // The handle in lParam is the composite's, and its window text is that of its edit
            // part. Texts longer than 63 characters are cut off.
            char text[64] = {};
            ::GetWindowTextA(reinterpret_cast<HWND>(lParam), text, sizeof text);
            HWND capture = ::GetCapture();
            // The rectangle stays all zero when no window holds the capture.
            RECT where{};
            if (capture)
                ::GetWindowRect(capture, &where);
            log.push_back({id, code, reinterpret_cast<HWND>(lParam), text, capture, where});
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == TTN_NEEDTEXTA) {
            // For this request idFrom carries a window handle and not a control id, which is why
            // it is cast back to HWND.
            tipsFor.push_back(reinterpret_cast<HWND>(header->idFrom));
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            std::snprintf(info->szText, sizeof info->szText, "Amount");
            *pResult = 77;
            // The result 77 set above is what the tooltip test expects back from the field, which
            // shows that the parent's answer is handed through.
            return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
};

class NumEdit : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.Create(IDD_NUMBERS, nullptr));
        m_dialog.ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // Key state and work area belong to the test layer and not to the fixture, so they are
        // reset here even when a test ended early at a failed ASSERT.
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
        kinemo::testing::SetWorkAreaForTesting(nullptr);
        m_dialog.DestroyWindow();
        PumpUntilIdle();
    }
    // The common effect-dialog call: 0 .. 100, 500 ms delay, a slider strip of 3 pixels.
    void AttachField(int minimum = 0, int maximum = 100, int value = 42, int precision = 3,
                     CTrackPainter* painter = nullptr, bool slider = true, int scale = 0)
    {
        // The -1 leaves the popup's track length to be worked out from the range, for example 100
        // for 0 to 100. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(m_field.Attach(IDC_FIRST, &m_dialog, minimum, maximum, value, painter, -1, 3,
                                   500, scale, precision, slider, true));
        PumpUntilIdle();
        // Attaching may itself send notifications. Clearing the log after the pump lets each test
        // count from zero.
        m_dialog.log.clear();
    }
    void AttachDoubleField(double minimum, double maximum, double value, int precision)
    {
        ASSERT_TRUE(m_field.AttachDouble(IDC_FIRST, &m_dialog, minimum, maximum, value, nullptr, -1,
                                         3, 500, 0, precision, true, true));
        PumpUntilIdle();
        m_dialog.log.clear();
    }
    // Reads the edit part's raw text, which may lie outside the range, whereas GetValue clamps
    // what it reads.
    std::string Text()
    {
        CString text;
        m_field.GetEditPart()->GetWindowText(text);
        return static_cast<LPCSTR>(text);
    }
    HWND Edit() { return m_field.GetEditPart()->GetSafeHwnd(); }
    // No window is named here, so the keys go to the focused one and FocusField has to come first.
    void Type(const std::string& keys)
    {
        kinemo::testing::TypeText(keys);
        PumpUntilIdle();
    }
    void FocusField()
    {
        ::SetFocus(Edit());
        // With everything selected, the next typed key replaces the old text instead of being
        // added to it.
        m_field.GetEditPart()->SetSel(0, -1);
        PumpUntilIdle();
    }
    void Press(int key, bool ctrl = false)
    {
        // Ctrl is set both as a key state and as a key press, and the state is dropped only after
        // the pump, so that messages still queued see it held.
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, ctrl);
        if (ctrl)
            kinemo::testing::KeyDown(VK_CONTROL);
        kinemo::testing::PressKey(key);
        if (ctrl)
            kinemo::testing::KeyUp(VK_CONTROL);
        PumpUntilIdle();
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
    }

    // The field is declared after the dialog and so is destroyed before it. The clock outlives
    // them all.
    kinemo::testing::VirtualClock m_clock;
    CWinApp m_app{"NumEdit Test"};
    CNumbersDialog m_dialog;
    CVNumEdit m_field;
};

TEST_F(NumEdit, TakesOverThePlaceholder)
{
    HWND label = ::GetDlgItem(m_dialog, IDC_LABEL);
    // The rectangle has to be read before AttachField, which replaces the placeholder. Mapping it
    // as two points turns it into dialog coordinates.
    CRect placeholder;
    ::GetClientRect(::GetDlgItem(m_dialog, IDC_FIRST), &placeholder);
    ::MapWindowPoints(::GetDlgItem(m_dialog, IDC_FIRST), m_dialog, (POINT*)&placeholder, 2);
    AttachField();
    HWND composite = m_field.GetSafeHwnd();
    EXPECT_EQ(::GetDlgItem(m_dialog, IDC_FIRST), composite);
    EXPECT_EQ(::GetWindow(composite, GW_HWNDPREV), label); // the tab order stays
    CRect where;
    m_field.GetWindowRect(&where);
    m_dialog.ScreenToClient(&where);
    EXPECT_EQ(where, placeholder);
    char name[64] = {};
    ::GetClassNameA(composite, name, sizeof name);
    EXPECT_STRCASENE(name, "EDIT");
    // Only the upper half is compared: it holds the general window styles, while the lower half
    // depends on the window class.
    EXPECT_EQ(m_field.GetStyle() & 0xFFFF0000u, 0x52010000u);
    EXPECT_STREQ(m_field.GetRuntimeClass()->m_lpszClassName, "CVNumEdit");
    EXPECT_TRUE(m_field.IsKindOf(RUNTIME_CLASS(CWnd)));
    struct Part
    {
        int id;
        DWORD style;
    };
    // The mask leaves bits 12 to 15 of the style out of the comparison on both sides.
    for (Part part : {Part{1029, 0x50000000}, Part{1030, 0x500000A0}, Part{1031, 0x50000F80}}) {
        HWND child = ::GetDlgItem(composite, part.id);
        ASSERT_NE(child, nullptr) << part.id;
        EXPECT_EQ(static_cast<DWORD>(::GetWindowLongA(child, GWL_STYLE)) & 0xFFFF0FFFu,
                  part.style & 0xFFFF0FFFu)
            << part.id;
    }
    // The edit part has the dialog's font; the texts of the composite are the edit part's.
    EXPECT_EQ(::SendMessageA(Edit(), WM_GETFONT, 0, 0), m_dialog.SendMessage(WM_GETFONT));
    EXPECT_EQ(Text(), "42");
    char shown[16] = {};
    m_dialog.GetDlgItemText(IDC_FIRST, shown, sizeof shown);
    EXPECT_STREQ(shown, "42");
    // The spin counts display steps from 1000, so 42 at a step of 1 stands at 1042. The mask keeps
    // the position and drops the high word, where the control reports errors.
    EXPECT_EQ(m_field.GetSpinPart()->GetPos() & 0xFFFF, 1042);
    // Text set from outside through the composite's id reaches the edit part, and both the value
    // and the spin follow it.
    m_dialog.SetDlgItemText(IDC_FIRST, "17");
    EXPECT_EQ(m_field.GetIntValue(), 17);
    EXPECT_EQ(m_field.GetSpinPart()->GetPos() & 0xFFFF, 1017);
    EXPECT_EQ(m_field.GetPopupTrackLength(), 100);

    CVNumEdit other;
    // Attaching fails when the dialog has no control of that id, and in the next line when there
    // is no parent.
    EXPECT_FALSE(other.Attach(4321, &m_dialog, 0, 1, 0, nullptr, -1, 3, 0, 0, 3, true, true));
    EXPECT_FALSE(other.Attach(IDC_SECOND, nullptr, 0, 1, 0, nullptr, -1, 3, 0, 0, 3, true, true));
    other.SetValue(3, true, true); // no window yet: nothing happens
    EXPECT_EQ(other.GetValue(), 0);
}

TEST_F(NumEdit, PopupLengthFollowsTheRangeAndTheDialog)
{
    struct Case
    {
        int minimum, maximum, expected;
    };
    // A short range is stretched to a whole number of pixels per step: 7 steps at 14 pixels give
    // 98, the largest multiple not above 100. An empty range gets 100, and 255 steps take one
    // pixel each.
    for (const Case& c : {Case{0, 7, 98}, Case{0, 0, 100}, Case{0, 255, 255}}) {
        CVNumEdit field;
        ASSERT_TRUE(field.Attach(IDC_SECOND, &m_dialog, c.minimum, c.maximum, 0, nullptr, -1, 3, 0,
                                 0, 3, true, true));
        EXPECT_EQ(field.GetPopupTrackLength(), c.expected) << c.maximum;
        // The field has taken the place of the control with this id, so a new placeholder is made
        // for the next round's Attach to find.
        HWND placeholder =
            ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 12, m_dialog,
                              (HMENU)(INT_PTR)IDC_SECOND, nullptr, nullptr);
        field.DestroyWindow();
        ASSERT_NE(placeholder, nullptr);
    }
}

TEST_F(NumEdit, TypingNotifiesEachChangeAndUpdatesOnceAfterAPause)
{
    AttachField(0, 1000, 0);
    FocusField();
    m_dialog.log.clear();
    for (char digit : std::string("123")) {
        Type(std::string(1, digit));
        // Each pause is shorter than the 500 ms delay, and each key starts the wait afresh.
        // Counted from the first key alone, the update would come at 500 ms, while the checks
        // below expect none until 800.
        m_clock.AdvanceAndPump(150);
    }
    EXPECT_EQ(Text(), "123");
    EXPECT_EQ(m_dialog.Count(EN_CHANGE), 3);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 0);
    // 150 ms have passed since the last key, so 349 more make 499, one short of the delay.
    m_clock.AdvanceAndPump(500 - 150 - 1);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 0);
    m_clock.AdvanceAndPump(1);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 1);
    // The update is sent once for each pause and does not repeat while the text stays the same.
    m_clock.AdvanceAndPump(5000);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 1);
    // The parent sees the composite as the sender and never the edit part inside it.
    for (const Notification& n : m_dialog.log)
        EXPECT_EQ(n.from, m_field.GetSafeHwnd());
}

TEST_F(NumEdit, SetValueWithoutNotifyStillUpdatesLater)
{
    AttachField();
    // The second argument forces the write and the third allows EN_CHANGE. Without the latter the
    // delayed EN_UPDATE still comes.
    m_field.SetValue(64, true, false);
    EXPECT_EQ(Text(), "64");
    EXPECT_EQ(m_dialog.Count(EN_CHANGE), 0);
    m_clock.AdvanceAndPump(500);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 1);
    // The suppression covered that one change: the next one is reported.
    m_field.SetValue(65, true, true);
    EXPECT_EQ(m_dialog.Count(EN_CHANGE), 1);
    m_field.SetValue(65, false, true); // not focused, same text: nothing written
    EXPECT_EQ(m_dialog.Count(EN_CHANGE), 1);
}

TEST_F(NumEdit, SetValueLeavesWhatTheUserTypesAlone)
{
    AttachField();
    FocusField();
    Type("55");
    // The caret is placed between the two digits because a rewrite would move it to the end and so
    // give itself away, even with the same text.
    m_field.GetEditPart()->SetSel(1, 1);
    m_dialog.log.clear();
    // While the field has the focus, an unforced value is ignored whether it equals the typed one,
    // as 55 does, or differs, as 70 does.
    m_field.SetValue(55, false, true);
    m_field.SetValue(70, false, true);
    EXPECT_EQ(Text(), "55");
    int start = -1, end = -1;
    m_field.GetEditPart()->GetSel(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(m_dialog.Count(EN_CHANGE), 0);
    m_field.SetValue(70, true, true); // forced: written, caret at the end
    EXPECT_EQ(Text(), "70");
    m_field.GetEditPart()->GetSel(start, end);
    EXPECT_EQ(start, 2);
}

TEST_F(NumEdit, OutOfRangeTextReadsClampedAndIsRewrittenOnLeaving)
{
    AttachField();
    FocusField();
    Type("250");
    // Reading clamps 250 to 100 but leaves the text as typed. Only losing the focus to a window
    // outside the field writes the clamped value back.
    EXPECT_EQ(m_field.GetValue(), 100);
    EXPECT_EQ(Text(), "250");
    ::SetFocus(::GetDlgItem(m_dialog, IDC_SECOND));
    PumpUntilIdle();
    EXPECT_EQ(Text(), "100");
    EXPECT_EQ(m_dialog.Count(EN_KILLFOCUS), 1);
    // Not a number reads as 0, then clamps.
    m_field.SetRange(5, 10);
    m_dialog.SetDlgItemText(IDC_FIRST, "abc");
    EXPECT_EQ(m_field.GetValue(), 5);
}

TEST_F(NumEdit, FocusNotificationsOnlyForForeignWindows)
{
    AttachField();
    HWND second = ::GetDlgItem(m_dialog, IDC_SECOND);
    ::SetFocus(second);
    PumpUntilIdle();
    // The log is cleared with the focus already on the second control, so the counts below start
    // from outside the field.
    m_dialog.log.clear();
    ::SetFocus(m_field.GetSafeHwnd()); // the composite passes it to its edit part
    PumpUntilIdle();
    EXPECT_EQ(::GetFocus(), Edit());
    EXPECT_EQ(m_dialog.Count(EN_SETFOCUS), 1);
    ::SetFocus(m_field.GetSpinPart()->GetSafeHwnd());
    ::SetFocus(m_field.GetArrowButton()->GetSafeHwnd());
    ::SetFocus(Edit());
    PumpUntilIdle();
    // Moving between the edit part, the spin and the arrow button stays within the field, so the
    // parent hears of neither a gain nor a loss.
    EXPECT_EQ(m_dialog.Count(EN_SETFOCUS), 1);
    EXPECT_EQ(m_dialog.Count(EN_KILLFOCUS), 0);
    ::SetFocus(second);
    PumpUntilIdle();
    EXPECT_EQ(m_dialog.Count(EN_KILLFOCUS), 1);
    // No window counts as foreign, as when the focus goes to another application and Windows
    // passes a null handle.
    EXPECT_TRUE(m_field.IsForeignWindow(nullptr));
    EXPECT_TRUE(m_field.IsForeignWindow(&m_dialog));
    EXPECT_FALSE(m_field.IsForeignWindow(m_field.GetSpinPart()));
}

TEST_F(NumEdit, TooltipTextIsAskedOfTheParentForTheComposite)
{
    AttachField();
    NMTTDISPINFOA info{};
    // The request comes from the spin part under its own id 1030. The field asks the parent again
    // with the composite's handle, and the text arrives in this same structure.
    info.hdr.hwndFrom = m_field.GetSpinPart()->GetSafeHwnd();
    info.hdr.idFrom = 1030;
    info.hdr.code = TTN_NEEDTEXTA;
    const LRESULT answer = m_field.SendMessage(WM_NOTIFY, 1030, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(answer, 77);
    ASSERT_EQ(m_dialog.tipsFor.size(), 1u);
    EXPECT_EQ(m_dialog.tipsFor[0], m_field.GetSafeHwnd());
    EXPECT_STREQ(info.szText, "Amount");
}

TEST_F(NumEdit, KeysWheelAndFilter)
{
    // Precision 2 shows one decimal, so a plain key or wheel step is 0.1.
    AttachDoubleField(-10, 10, 7.5, 2);
    FocusField();
    Press(VK_UP, true);
    EXPECT_EQ(Text(), "8.5"); // Ctrl+Up: one whole unit, no rounding
    Press(VK_DOWN);
    EXPECT_EQ(Text(), "8.4");
    m_field.SetValue(7.5, true, true);
    ::SendMessageA(Edit(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0);
    // From 7.5 the wheel goes to 8, whereas Ctrl+Up above went from 7.5 to 8.5.
    EXPECT_EQ(Text(), "8.0"); // Ctrl+wheel: the next whole number
    ::SendMessageA(Edit(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    // A delta of 60 is half a notch and truncates to no step at all.
    EXPECT_EQ(Text(), "8.0");
    ::SendMessageA(Edit(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
    // A delta of -240 is two notches down, so 8.0 loses two steps of 0.1.
    EXPECT_EQ(Text(), "7.8");
    kinemo::testing::Wheel(Edit(), 120);
    PumpUntilIdle();
    EXPECT_EQ(Text(), "7.9");

    struct Typed
    {
        int precision;
        const char* keys;
        const char* text;
        double value;
    };
    // Refused characters are dropped one by one and the rest stays. The values are still clamped
    // to -10 to 10: "12" reads as 10, and so does the hexadecimal "f", which is 15.
    const Typed cases[] = {
        {3, "1-2", "12", 10},       {3, "-5-", "-5", -5},  {3, "1.5", "15", 10},
        {2, "1.2.3", "1.23", 1.23}, {3, "1e2", "1e2", 10}, {4, "fz", "f", 10},
    };
    for (const Typed& c : cases) {
        m_field.SetPrecision(c.precision);
        FocusField();
        Type(c.keys);
        EXPECT_EQ(Text(), c.text) << c.keys;
        EXPECT_DOUBLE_EQ(m_field.GetValue(), c.value) << c.keys;
    }
    // The wider range lets "1e2" read as its full 100, which the table above could only see
    // clamped to 10.
    m_field.SetRange(0, 1000);
    m_field.SetPrecision(3);
    FocusField();
    Type("1e2");
    EXPECT_EQ(m_field.GetValue(), 100);
    // Control characters, those of clipboard shortcuts among them, are swallowed.
    ::SendMessageA(Edit(), WM_CHAR, 22, 0);
    ::SendMessageA(Edit(), WM_CHAR, 3, 0);
    EXPECT_EQ(Text(), "1e2");
}

TEST_F(NumEdit, SpinClicksCommitAndStep)
{
    AttachField();
    HWND spin = m_field.GetSpinPart()->GetSafeHwnd();
    CRect area;
    ::GetClientRect(spin, &area);
    m_dialog.SetDlgItemText(IDC_FIRST, "60"); // typed, not yet committed
    // One pixel below the top edge is the upper arrow; the later click 2 pixels above the bottom
    // is the lower one. The step starts from the text just set, so 60 becomes 61.
    kinemo::testing::Click(spin, area.Width() / 2, 1);
    PumpUntilIdle();
    EXPECT_EQ(Text(), "61");
    // The dialog reads the value and the field repaints between two clicks: the direction of
    // the next click is still told right.
    for (const char* typed : {"6", "90"}) {
        m_dialog.SetDlgItemText(IDC_FIRST, typed);
        m_field.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        m_field.GetValue();
    }
    kinemo::testing::Click(spin, area.Width() / 2, 1);
    PumpUntilIdle();
    EXPECT_EQ(Text(), "91");
    m_dialog.SetDlgItemText(IDC_FIRST, "61");
    EXPECT_EQ(m_field.GetSpinPart()->GetPos() & 0xFFFF, 1061); // the spin follows the text
    kinemo::testing::Click(spin, area.Width() / 2, area.Height() - 2);
    PumpUntilIdle();
    EXPECT_EQ(Text(), "60");
    // Clicking the spin leaves the keyboard focus in the edit part.
    EXPECT_EQ(::GetFocus(), Edit());
}

TEST_F(NumEdit, EnablingReachesEveryPart)
{
    AttachField();
    // Disabling a parent window does not clear the enabled state of its children, so the field has
    // to pass the change on to each part itself.
    m_field.EnableWindow(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(Edit()));
    EXPECT_FALSE(::IsWindowEnabled(m_field.GetSpinPart()->GetSafeHwnd()));
    EXPECT_FALSE(::IsWindowEnabled(m_field.GetArrowButton()->GetSafeHwnd()));
    m_field.EnableWindow(TRUE);
    EXPECT_TRUE(::IsWindowEnabled(Edit()));
}

TEST_F(NumEdit, DecimalCommaLocaleChangesNothing)
{
    DecimalCommaLocale comma;
    // Unlike the model's test, which then checks the C locale alone, this one is skipped when no
    // such locale can be had.
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale installed or compiled";
    AttachDoubleField(0, 10, 2.5, 1);
    EXPECT_EQ(Text(), "2.50");
    // Read by the rules of a decimal-comma locale, the number would end at the point and give 3.
    m_dialog.SetDlgItemText(IDC_FIRST, "3.25");
    EXPECT_DOUBLE_EQ(m_field.GetValue(), 3.25);
    FocusField();
    Type("1.5");
    EXPECT_EQ(Text(), "1.5");
    EXPECT_DOUBLE_EQ(m_field.GetValue(), 1.5);
}

// ---- The slider strip -------------------------------------------------------------------------

TEST_F(NumEdit, StripPressLeftOfTheTrackSetsTheMinimum)
{
    // A minimum of 10 and a maximum of 90 tell the ends of the range apart from a plain 0 and 100.
    AttachField(10, 90, 50);
    CRect client;
    m_field.GetClientRect(&client);
    // The strip is 3 pixels high, so 2 pixels above the bottom edge lies within it. Presses beyond
    // either end of the track take the nearest bound.
    kinemo::testing::MouseDown(m_field, 0, client.bottom - 2);
    kinemo::testing::MouseUp(m_field, 0, client.bottom - 2);
    PumpUntilIdle();
    EXPECT_EQ(Text(), "10");
    kinemo::testing::MouseDown(m_field, client.right - 1, client.bottom - 2);
    kinemo::testing::MouseUp(m_field, client.right - 1, client.bottom - 2);
    PumpUntilIdle();
    EXPECT_EQ(Text(), "90");
    EXPECT_EQ(::GetFocus(), Edit());
    // A press above the strip does nothing.
    kinemo::testing::MouseDown(m_field, 5, 3);
    kinemo::testing::MouseUp(m_field, 5, 3);
    PumpUntilIdle();
    EXPECT_EQ(Text(), "90");
}

TEST_F(NumEdit, CtrlDragOnTheStripGivesWholeValuesAndOneUpdate)
{
    AttachDoubleField(0, 10, 0, 2);
    CRect client;
    m_field.GetClientRect(&client);
    const int y = client.bottom - 2;
    // Ctrl has to be held before the press, so that the first value of the drag is already a whole
    // one.
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, true);
    kinemo::testing::MouseDown(m_field, 0, y); // the minimum's edge
    for (int x = 8; x < client.right - 4; x += 7)
        kinemo::testing::MouseMove(m_field, x, y);
    kinemo::testing::MouseUp(m_field, client.right - 5, y);
    PumpUntilIdle();
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
    // Without enough changes in the log the loop below would prove nothing, hence the ASSERT.
    ASSERT_GE(m_dialog.Count(EN_CHANGE), 3);
    for (const Notification& n : m_dialog.log) {
        if (n.code == EN_CHANGE) {
            EXPECT_EQ(n.text.substr(n.text.size() - 2), ".0") << n.text;
        }
    }
    // The virtual clock has not moved during the drag, so no update can be due yet. One delay
    // later a single update covers the whole drag.
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 0);
    m_clock.AdvanceAndPump(500);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 1);
}

TEST_F(NumEdit, StripPaintsTheValueInSystemColours)
{
    AttachField(0, 100, 50);
    CRect client;
    m_field.GetClientRect(&client);
    CRect inDialog = client;
    m_field.MapWindowPoints(&m_dialog, &inDialog);
    // Takes a new snapshot on each call, so the same points can be checked again after a repaint.
    auto pixel = [&](int x, int y) {
        const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(m_field);
        return shot.at(x, y);
    };
    // A COLORREF keeps red in its lowest byte while the snapshot has it highest, so red and blue
    // change places: 0x0000FF becomes 0xFF0000.
    auto rgb = [](COLORREF c) {
        return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    };
    const int y = client.bottom - 3;
    // At 50 of 100 the fill ends near the middle, so a point close to the left edge lies in the
    // fill and one close to the right edge in the rest.
    const int fillX = client.left + 3, restX = client.right - 4;
    EXPECT_EQ(pixel(fillX, y), rgb(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(pixel(restX, y), rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(pixel(0, 5), rgb(GetSysColor(COLOR_BTNSHADOW)));
    // A scheme whose highlight equals its button highlight: the rest takes highlight text.
    const INT indices[] = {COLOR_HIGHLIGHT, COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHTTEXT};
    // The system colours are shared beyond this window, so they are saved here and put back below.
    // Only EXPECT checks stand in between, so a failed one cannot skip the restore.
    const COLORREF saved[] = {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT),
                              GetSysColor(COLOR_HIGHLIGHTTEXT)};
    const COLORREF scheme[] = {RGB(200, 200, 200), RGB(200, 200, 200), RGB(0, 0, 0)};
    SetSysColors(3, indices, scheme);
    // Repaints at once, since changing the colours is not relied on to redraw the field.
    m_field.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(pixel(fillX, y), rgb(RGB(200, 200, 200)));
    EXPECT_EQ(pixel(restX, y), rgb(RGB(0, 0, 0)));
    SetSysColors(3, indices, saved);
    // With a painter the strip is the painter's.
    CVNumEdit painted;
    CRedTrackPainter red;
    ASSERT_TRUE(
        painted.Attach(IDC_SECOND, &m_dialog, 0, 255, 255, &red, -1, 4, 0, 0, 3, true, true));
    painted.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CRect second;
    painted.GetClientRect(&second);
    const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(painted);
    // With the value at its maximum of 255 the strip is filled to the end, in the red of the
    // painter.
    EXPECT_EQ(shot.at(second.left + 4, second.bottom - 3), 0xFF0000u);
}

// A painter laid out from bottom to top.
class CUprightPainter : public CTrackPainter
{
  public:
    // Both drawing methods are left empty because the test needs only the orientation, which
    // decides how the arrow image is turned.
    void DrawPopupTrack(CDC*, const RECT*, int, int, int) override {}
    void DrawStripTrack(CDC*, const RECT*, int, int, int) override {}
    bool IsHorizontal() override { return false; }
};

// The arrow image's rows from the top, '#' for the button text colour, '.' for the face.
std::vector<std::string> ArrowRows(HBITMAP image)
{
    std::vector<std::string> rows;
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, image);
    for (int y = 0; y < 5; ++y) {
        std::string row;
        // A pixel of any other colour becomes '?', so an unexpected one shows up in the failed
        // comparison instead of passing for the face.
        for (int x = 0; x < 5; ++x) {
            const COLORREF c = GetPixel(memory, x, y);
            row += c == GetSysColor(COLOR_BTNTEXT)   ? '#'
                   : c == GetSysColor(COLOR_BTNFACE) ? '.'
                                                     : '?';
        }
        rows.push_back(row);
    }
    // The image is taken out of the memory context before that is deleted. It still belongs to the
    // field, and a bitmap can be selected into only one context at a time.
    SelectObject(memory, previous);
    DeleteDC(memory);
    return rows;
}

TEST_F(NumEdit, ArrowButtonShowsATriangleAndABar)
{
    AttachField();
    HBITMAP image = m_field.GetArrowButton()->GetBitmap();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ArrowRows(image),
              (std::vector<std::string>{"#####", ".###.", "..#..", ".....", "#####"}));
    CUprightPainter upright;
    CVNumEdit turned;
    ASSERT_TRUE(
        turned.Attach(IDC_SECOND, &m_dialog, 0, 10, 0, &upright, -1, 3, 0, 0, 3, true, true));
    // The upright image is the first one mirrored along its diagonal: the second column there,
    // read downwards as "##..#", is the second row here.
    HBITMAP right = turned.GetArrowButton()->GetBitmap();
    EXPECT_EQ(ArrowRows(right),
              (std::vector<std::string>{"#...#", "##..#", "###.#", "##..#", "#...#"}));
    // The image goes with the field's window.
    turned.DestroyWindow();
    BITMAP description{};
    // GetObject returns 0 for a handle that no longer names an object, which shows that the bitmap
    // was deleted along with the window.
    EXPECT_EQ(GetObjectA(right, sizeof description, &description), 0);
}

// ---- The popup slider -------------------------------------------------------------------------

TEST_F(NumEdit, PopupOpensUnderTheFieldAndFollowsThePointer)
{
    AttachField(0, 100, 20);
    HWND arrow = m_field.GetArrowButton()->GetSafeHwnd();
    CRect arrowRect;
    ::GetWindowRect(arrow, &arrowRect);
    HWND popupSeen = nullptr;
    // The callback has to be in place before the press below, since that press opens the popup
    // whose handle it receives.
    RunDuringDrag(m_dialog, [&](HWND popup) {
        popupSeen = popup;
        // The thumb came under the press at (5, 5) of the arrow: move 30 and 40 pixels on.
        POINT p{arrowRect.left + 5, arrowRect.top + 5};
        ::ScreenToClient(popup, &p);
        kinemo::testing::MouseMove(popup, p.x + 30, p.y);
        kinemo::testing::MouseMove(popup, p.x + 40, p.y);
        kinemo::testing::MouseUp(popup, p.x + 40, p.y);
    });
    kinemo::testing::MouseDown(arrow, 5, 5);
    PumpUntilIdle();
    std::vector<Notification> changes;
    for (const Notification& n : m_dialog.log)
        if (n.code == EN_CHANGE)
            changes.push_back(n);
    // Two moves give two changes. The release at the place of the second move adds none.
    ASSERT_EQ(changes.size(), 2u);
    // The thumb starts under the pointer, so the value moves by the pointer's travel.
    EXPECT_EQ(changes[0].text, "50");
    // 100 values on a 100-pixel track make one unit per pixel, so from 20 the travel of 30 and 40
    // pixels gives 50 and 60.
    EXPECT_EQ(changes[1].text, "60");
    // The popup held the capture under the field: 20 high, the track length plus 7 wide.
    ASSERT_NE(popupSeen, nullptr);
    EXPECT_EQ(changes[0].capture, popupSeen);
    const RECT& popup = changes[0].captureRect;
    EXPECT_EQ(popup.top, arrowRect.bottom + 4 + 2);
    EXPECT_EQ(popup.bottom - popup.top, 20);
    EXPECT_EQ(popup.right - popup.left, 107);
    // The popup starts 19 pixels left of the arrow: 20 for the thumb's place, less the 5 of the
    // press, plus 4. That puts the thumb under the pointer.
    EXPECT_EQ(popup.left, arrowRect.left - (20 - 5 + 4));
    EXPECT_EQ(m_field.GetArrowButton()->m_pPopup, nullptr);
    // The button keeps the old handle after closing, so the check is that it no longer names a
    // window.
    EXPECT_FALSE(::IsWindow(m_field.GetArrowButton()->m_hPopup));
    EXPECT_EQ(::GetFocus(), Edit());
    EXPECT_EQ(::GetCapture(), nullptr);
    // Exactly one EN_UPDATE after the release.
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 0);
    m_clock.AdvanceAndPump(500);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 1);
    m_clock.AdvanceAndPump(2000);
    EXPECT_EQ(m_dialog.Count(EN_UPDATE), 1);
}

TEST_F(NumEdit, PopupAtTheWorkAreasEdgeMovesInAndTakesThePointerAlong)
{
    // A panel takes the screen's right 150 pixels: the popup keeps out of it.
    const RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN) - 150, GetSystemMetrics(SM_CYSCREEN)};
    kinemo::testing::SetWorkAreaForTesting(&work);
    CRect dialogRect;
    m_dialog.GetWindowRect(&dialogRect);
    // Leaves the dialog's right edge 120 pixels beyond the work area, so that a popup under the
    // arrow does not fit without being moved.
    m_dialog.SetWindowPos(nullptr, work.right - dialogRect.Width() + 120, 100, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER);
    AttachField(0, 100, 10);
    HWND arrow = m_field.GetArrowButton()->GetSafeHwnd();
    CRect arrowRect;
    ::GetWindowRect(arrow, &arrowRect);
    ASSERT_LT(arrowRect.right, work.right) << "the arrow itself must be on the screen";
    const common_ui::PopupPlacement expected =
        common_ui::PlacePopup(arrowRect, POINT{3, 4}, 10, 0, 100, 100, 4, true, work);
    // If the popup fitted without a shift, the pointer checks below would hold even when the
    // pointer was never moved along.
    ASSERT_LT(expected.offset.x, 0);
    POINT pointer{};
    RunDuringDrag(m_dialog, [&](HWND popup) {
        // The pointer is read during the drag, after the popup has opened and moved it. Releasing
        // at that very spot ends the drag without a further move.
        GetCursorPos(&pointer);
        POINT p = pointer;
        ::ScreenToClient(popup, &p);
        kinemo::testing::MouseUp(popup, p.x, p.y);
    });
    kinemo::testing::MouseDown(arrow, 3, 4);
    PumpUntilIdle();
    // The pointer ends up at the press point (3, 4) of the arrow, shifted by as much as the popup
    // was pushed inwards.
    EXPECT_EQ(pointer.x, arrowRect.left + 3 + expected.offset.x);
    EXPECT_EQ(pointer.y, arrowRect.top + 4 + expected.offset.y);
    EXPECT_FALSE(::IsWindow(m_field.GetArrowButton()->m_hPopup));
    kinemo::testing::SetWorkAreaForTesting(nullptr);
}

TEST_F(NumEdit, LogarithmicPopupMidTrack)
{
    // A popup track of 99 + 7 pixels leaves 100 between the frames.
    ASSERT_TRUE(
        m_field.Attach(IDC_FIRST, &m_dialog, 1, 1000, 1, nullptr, 99, 3, 0, 1, 2, true, true));
    PumpUntilIdle();
    HWND arrow = m_field.GetArrowButton()->GetSafeHwnd();
    // Value 1 puts the thumb at the track's start under the pointer; half the track is 50.
    RunDuringDrag(m_dialog, [&](HWND popup) {
        // The track starts 3 pixels in and is 100 wide: its middle.
        kinemo::testing::MouseMove(popup, 3 + 50, 10);
        kinemo::testing::MouseUp(popup, 3 + 50, 10);
    });
    kinemo::testing::MouseDown(arrow, 2, 4);
    PumpUntilIdle();
    // Halfway along a logarithmic track from 1 to 1000 lies the square root of 1000, about 31.62,
    // shown with one decimal as 31.6. One pixel there changes the value by about 7 percent, or
    // 2.2, so the tolerance of 0.5 does not let a thumb one pixel off pass.
    EXPECT_NEAR(m_field.GetValue(), 31.6, 0.5);
}

} // namespace
} // namespace common_ui_test
