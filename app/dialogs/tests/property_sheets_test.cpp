// The animation's, the frames' and the option pages' property sheets run headless: repeat
// validation as a table, the background page's radios following picked colours, the limits of
// the texts, and the values handed back.
#include <dialogs/property_sheets.h>

#include "resources/property_sheets_ids.h"
#include "wizard_fixtures.h"

#include <common_ui/num_edit.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;
using wizard_tests::ExpectDrawn;
using wizard_tests::TestAppServices;

// Asks the sheet itself for its active page's window. Each page has a window of its own, so a
// handle taken before PSM_SETCURSEL still means the old page, and the tests call this again after
// each switch.
HWND CurrentPage(HWND sheet)
{
    return HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Sends the dialog the notification a click would produce, without touching the button. The check
// mark of a radio button is therefore set separately with CheckRadioButton where a test needs
// both.
void Press(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The accepted range is 1 to 32767 and the whole text has to be digits: a sign, a leading space or
// a trailing letter refuses it, while leading zeros are fine, so "00012" gives 12. The twenty
// nines exceed even a 64-bit integer and must be refused rather than wrap into the range.
TEST(RepeatCount, Validation)
{
    struct Case
    {
        const char* text;
        bool valid;
        // Looked at in valid rows alone; the 0 in the refused rows is a filler.
        int count;
    } cases[] = {
        {"", false, 0},
        {"abc", false, 0},
        {"0", false, 0},
        {"32768", false, 0},
        {"1a", false, 0},
        {"-5", false, 0},
        {" 7", false, 0},
        {"00012", true, 12},
        {"32767", true, 32767},
        {"1", true, 1},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No valid row expects -1, so a parser that returned true without storing a count would be
        // caught.
        int count = -1;
        EXPECT_EQ(ParseRepeatCount(c.text, &count), c.valid);
        if (c.valid) {
            EXPECT_EQ(count, c.count);
        }
    }
}

// An endless animation opens on 1012 with the count 1; a bad count keeps the sheet open with
// message 5354; a good one comes back as the loop count.
TEST(AnimationPropertiesSheet, RepeatsAndTheRefusedCount)
{
    // Declared first, so it is destroyed last, after the responder and the script that run on top
    // of it.
    TestAppServices app;
    std::vector<std::string> messages;
    // Answers every message box with OK, as nobody is there to close it, and keeps the text for
    // the checks below.
    ScopedMessageBoxResponder boxes([&](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    AnimationPropertyValues values;
    // A count of 0 goes with limitedLoops false; the repeat page must turn it into a valid
    // starting count rather than show 0.
    values.loopCount = 0;
    values.limitedLoops = false;
    values.background = RGB(10, 20, 30);
    values.transparent = true;
    values.title = "walk cycle";
    // Has to exist before the sheet is run: the modal call further down does not return until the
    // sheet closes, and this lambda does the user's part meanwhile. It captures by reference, so
    // the locals above must outlive it.
    ScopedDialogScript script([&](HWND sheet) {
        HWND background = CurrentPage(sheet);
        EXPECT_TRUE(Checked(background, IDC_BACKGROUND_NONE));
        ExpectDrawn(sheet, "animation-properties-190.bmp");
        // Pages are selected by index: 0 is the background, 1 the info text and 2 the repeat
        // count.
        SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        HWND info = CurrentPage(sheet);
        // Larger than the 254 characters the field accepts, so the buffer cannot be what cuts the
        // text.
        char text[300] = {};
        GetDlgItemTextA(info, IDC_INFO_TEXT, text, sizeof text);
        EXPECT_STREQ(text, "walk cycle");
        EXPECT_EQ(SendDlgItemMessageA(info, IDC_INFO_TEXT, EM_GETLIMITTEXT, 0, 0), 254);
        ExpectDrawn(sheet, "animation-properties-112.bmp");
        SetDlgItemTextA(info, IDC_INFO_TEXT, "run cycle");
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        HWND repeat = CurrentPage(sheet);
        EXPECT_TRUE(Checked(repeat, IDC_REPEAT_ENDLESS));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(repeat, IDC_REPEAT_COUNT)));
        ExpectDrawn(sheet, "animation-properties-111.bmp");
        // CheckRadioButton moves the mark but sends no notification. The Press after it is what
        // lets the page react and enable the count field, so the mark must be in place first.
        CheckRadioButton(repeat, IDC_REPEAT_ENDLESS, IDC_REPEAT_COUNTED, IDC_REPEAT_COUNTED);
        Press(repeat, IDC_REPEAT_COUNTED);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(repeat, IDC_REPEAT_COUNT)));
        // FromHandlePermanent finds only a C++ object already attached to the window and never
        // makes a temporary wrapper, which is what makes the downcast to the page class valid.
        auto* page = static_cast<CRepeatPage*>(CWnd::FromHandlePermanent(repeat));
        // A failed ASSERT in here leaves the lambda only; the test body carries on after the modal
        // call.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetCountEdit()->GetIntValue(), 1);
        // One count just past the maximum, one with a trailing letter and an empty one. Each is
        // tried on the same open sheet, so a refusal must also leave the page usable for the next
        // attempt.
        for (const char* bad : {"32768", "1x", ""}) {
            SCOPED_TRACE(bad);
            messages.clear();
            // Writes raw text into the edit part instead of going through SetIntValue, so that
            // text which is no number can reach the check made on OK.
            page->GetCountEdit()->GetEditPart()->SetWindowText(bad);
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
            // Fatal on purpose, because the next line indexes the first message.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("between 1 and 32767"), std::string::npos);
            EXPECT_TRUE(IsWindow(sheet));
            EXPECT_EQ(CurrentPage(sheet), repeat);
        }
        messages.clear();
        page->GetCountEdit()->GetEditPart()->SetWindowText("00012");
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        EXPECT_TRUE(messages.empty());
    });
    // Returns true for OK; the values below are then what the pages wrote back.
    ASSERT_TRUE(RunAnimationPropertiesSheet(&values));
    EXPECT_TRUE(values.limitedLoops);
    EXPECT_EQ(values.loopCount, 12);
    EXPECT_STREQ(values.title, "run cycle");
    // Nobody touched the background page, so its two values must come back as they went in.
    EXPECT_TRUE(values.transparent);
    EXPECT_EQ(values.background, RGB(10, 20, 30));
}

// A colour confirmed in the swatch, or picked elsewhere while the page is the active colour
// receiver, becomes the background and chooses 1249.
TEST(AnimationPropertiesSheet, PickedColoursChooseTheColourRadio)
{
    TestAppServices app;
    struct Case
    {
        const char* what;
        bool throughReceiver;
    } cases[] = {{"the swatch", false}, {"picked elsewhere", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationPropertyValues values;
        values.loopCount = 3;
        values.limitedLoops = true;
        // Starting out transparent means the colour radio is not the initial choice, so finding it
        // checked later proves that the picked colour moved it.
        values.transparent = true;
        // Set inside the script, while the page exists, and checked after the sheet has closed.
        bool registered = false;
        ScopedDialogScript script([&](HWND sheet) {
            HWND page = CurrentPage(sheet);
            auto* background = static_cast<CBackgroundPage*>(CWnd::FromHandlePermanent(page));
            ASSERT_NE(background, nullptr);
            registered = CColorReceiver::GetTop() == background;
            if (c.throughReceiver) {
                // Dispatch names no target: the colour reaches the page because the page is the
                // top receiver while it is open.
                CColorReceiver::Dispatch(RGB(200, 0, 0), 0);
            } else {
                // Here the colour is put into the swatch, and the page hears of it through the
                // swatch's WM_COMMAND, sent by hand below.
                background->Swatch().SetColor(RGB(200, 0, 0), true);
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_BACKGROUND_SWATCH, 0),
                             LPARAM(background->Swatch().m_hWnd));
            }
            EXPECT_FALSE(Checked(page, IDC_BACKGROUND_NONE));
            EXPECT_TRUE(Checked(page, IDC_BACKGROUND_COLOUR));
            EXPECT_EQ(background->Swatch().GetColor(), RGB(200, 0, 0));
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
        ASSERT_TRUE(RunAnimationPropertiesSheet(&values));
        EXPECT_TRUE(registered);
        // The page left the receiver stack with its window.
        EXPECT_FALSE(CColorReceiver::HasActive());
        EXPECT_FALSE(values.transparent);
        EXPECT_EQ(values.background, RGB(200, 0, 0));
        // The repeat page was never opened, yet its count has to survive OK.
        EXPECT_EQ(values.loopCount, 3);
    }
}

TEST(AnimationPropertiesSheet, CancelChangesNothing)
{
    TestAppServices app;
    AnimationPropertyValues values;
    values.loopCount = 5;
    values.limitedLoops = true;
    values.title = "kept";
    ScopedDialogScript script([&](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        // The repeat choice really is altered before Cancel, so there is something to discard; the
        // same edit followed by OK would have to change the values.
        Press(CurrentPage(sheet), IDC_REPEAT_ENDLESS);
        CheckRadioButton(CurrentPage(sheet), IDC_REPEAT_ENDLESS, IDC_REPEAT_COUNTED,
                         IDC_REPEAT_ENDLESS);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_FALSE(RunAnimationPropertiesSheet(&values));
    EXPECT_EQ(values.loopCount, 5);
    EXPECT_TRUE(values.limitedLoops);
    EXPECT_STREQ(values.title, "kept");
}

TEST(FramePropertiesSheet, DelayAndCommentComeBackAndLongCommentsAreRefused)
{
    TestAppServices app;
    std::vector<std::string> messages;
    ScopedMessageBoxResponder boxes([&](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    int delay = 35;
    CString comment = "first";
    ScopedDialogScript script([&](HWND sheet) {
        HWND delayPage = CurrentPage(sheet);
        auto* page = static_cast<CFrameDelayPage*>(CWnd::FromHandlePermanent(delayPage));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetDelayEdit()->GetIntValue(), 35);
        double minimum = 0, maximum = 0;
        page->GetDelayEdit()->GetRange(&minimum, &maximum);
        EXPECT_EQ(minimum, 1);
        EXPECT_EQ(maximum, 32767);
        ExpectDrawn(sheet, "frame-properties-119.bmp");
        // 0 cannot be entered.
        page->GetDelayEdit()->SetIntValue(0, true, true);
        EXPECT_EQ(page->GetDelayEdit()->GetIntValue(), 1);
        // Well inside 1 to 32767, so it is kept as it is and is the delay expected back at the
        // end.
        page->GetDelayEdit()->SetIntValue(250, true, true);
        SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        HWND commentPage = CurrentPage(sheet);
        ExpectDrawn(sheet, "frame-properties-134.bmp");
        // One character over the limit of 4096. Setting the text from code is not held back by an
        // edit control's typing limit, so the overlong comment does reach the check on OK.
        SetDlgItemTextA(commentPage, IDC_FRAME_COMMENT_TEXT, std::string(4097, 'c').c_str());
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(IsWindow(sheet));
        // Exactly the limit, which must pass and close the sheet.
        SetDlgItemTextA(commentPage, IDC_FRAME_COMMENT_TEXT, std::string(4096, 'c').c_str());
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    ASSERT_TRUE(RunFramePropertiesSheet(&delay, &comment));
    EXPECT_EQ(delay, 250);
    EXPECT_EQ(comment.GetLength(), 4096);
}

TEST(OptionPagesSheet, DefaultsRangesAndValues)
{
    TestAppServices app;
    // The pages are public members holding the values, so the test sets them before DoModal and
    // reads them afterwards from the same object.
    COptionPagesSheet sheet;
    EXPECT_EQ(sheet.GetPageCount(), 3);
    // -1 stands for no radio button chosen; otherwise the value is the zero-based position in the
    // group.
    EXPECT_EQ(sheet.m_choice.m_nChoice, -1);
    EXPECT_EQ(sheet.m_values.m_nValue, 1);
    EXPECT_EQ(sheet.m_values.m_nList1, -1);
    EXPECT_EQ(sheet.m_range.m_nFirst, 1);
    EXPECT_EQ(sheet.m_range.m_nChoice, -1);
    sheet.m_range.m_nSecond = 9000; // past its range: shown as 5000
    ScopedDialogScript script([&](HWND window) {
        HWND choice = CurrentPage(window);
        ExpectDrawn(window, "option-pages-238.bmp");
        // The third button of the group, hence m_nChoice 2 after OK.
        CheckRadioButton(choice, IDC_OPTION_CHOICE_FIRST, IDC_OPTION_CHOICE_THIRD,
                         IDC_OPTION_CHOICE_THIRD);
        SendMessageA(window, PSM_SETCURSEL, 1, 0);
        HWND values = CurrentPage(window);
        ExpectDrawn(window, "option-pages-315.bmp");
        double minimum = 0, maximum = 0;
        sheet.m_values.GetValueEdit()->GetRange(&minimum, &maximum);
        EXPECT_EQ(maximum, 32767);
        sheet.m_values.GetValueEdit()->SetIntValue(640, true, true);
        CheckDlgButton(values, IDC_OPTION_CHECK3, BST_CHECKED);
        SendMessageA(window, PSM_SETCURSEL, 2, 0);
        ExpectDrawn(window, "option-pages-194.bmp");
        sheet.m_range.GetFirstEdit()->GetRange(&minimum, &maximum);
        EXPECT_EQ(maximum, 5000);
        EXPECT_EQ(sheet.m_range.GetSecondEdit()->GetIntValue(), 5000);
        sheet.m_range.GetFirstEdit()->SetIntValue(12, true, true);
        // The second button of its group, hence m_nChoice 1 after OK.
        CheckRadioButton(CurrentPage(window), IDC_OPTION_RANGE_CHOICE, IDC_OPTION_RANGE_CHOICE2,
                         IDC_OPTION_RANGE_CHOICE2);
        SendMessageA(window, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(sheet.m_choice.m_nChoice, 2);
    EXPECT_EQ(sheet.m_values.m_nValue, 640);
    EXPECT_EQ(sheet.m_values.m_nCheck3, 1);
    EXPECT_EQ(sheet.m_values.m_nCheck1, 0);
    EXPECT_EQ(sheet.m_range.m_nFirst, 12);
    // The limited value is what comes back, not the 9000 put in, even though the script never
    // edited this field.
    EXPECT_EQ(sheet.m_range.m_nSecond, 5000);
    EXPECT_EQ(sheet.m_range.m_nChoice, 1);
}

} // namespace
