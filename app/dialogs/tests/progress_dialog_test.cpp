// The progress dialogs headless: the export progress run to its end, cancelled before and
// during the job, each failure's message; the percentage dialog's owner, text and steps.
#include "wizard_fixtures.h"

#include <dialogs/progress_dialog.h>

#include "resources/wizards_ids.h"

#include <model/frame_selection.h>
#include <model/frame_set.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace wizard_tests;
using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;

// Frames 0 and 1 are identical and frame 2 differs in a single pixel, so there is exactly one
// frame that repeats its predecessor.
std::vector<Plane> TwoStillsAndAMove()
{
    Plane still = Filled(12, 10, 0xFF3060C0);
    Plane moved = still;
    moved.at(5, 5) = 0xFFFFFF00;
    return {still, still, moved};
}

// The percentage is the share of the range covered: 20 in 10..30 is 10 of 20, so 50. Past the end
// it starts over, so 130 gives 30, while exactly 100 stays 100. An empty range such as 7..7 gives
// 0 instead of a division by zero.
TEST(ProgressDialog, PercentText)
{
    const struct
    {
        int position, minimum, maximum, percent;
    } cases[] = {{0, 0, 100, 0}, {50, 0, 100, 50}, {100, 0, 100, 100}, {130, 0, 100, 30},
                 {5, 0, 10, 50}, {7, 7, 7, 0},     {20, 10, 30, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.position, c.minimum, c.maximum), c.percent)
            << c.position << " in " << c.minimum << ".." << c.maximum;
}

// Below 100 items each one moves the bar by 100 / count, rounded: 100 / 8 = 12.5 becomes 13, and
// itemsPerStep is 0. From 100 on the bar moves by 1 and itemsPerStep tells how many items that
// takes, 250 / 100 = 2.5 becoming 3.
TEST(ProgressDialog, ItemCountSteps)
{
    const struct
    {
        unsigned count;
        int step, perStep;
    } cases[] = {{3, 33, 0}, {8, 13, 0}, {1, 100, 0}, {99, 1, 0}, {100, 1, 1}, {250, 1, 3}};
    for (const auto& c : cases) {
        const ItemCountSteps steps = StepsForItemCount(c.count);
        EXPECT_EQ(steps.step, c.step) << c.count;
        EXPECT_EQ(steps.itemsPerStep, c.perStep) << c.count;
    }
}

TEST(ProgressDialog, RunsTheJobAndReplacesTheFrames)
{
    TestAppServices app;
    auto animation = MakeAnimation(TwoStillsAndAMove());
    CFrameSelection selection(3);
    // The last frame is current and selected, so dropping frame 1 has to shift it from 2 to 1. The
    // dialog works on this object through the pointer, and the checks below read it directly.
    selection.SetCurrent(2);
    selection.Select(2, 1);
    CProgressDlg dialog("walk.gif", animation.get());
    dialog.SetSelection(&selection);
    bool shown = false;
    // The script just looks and presses nothing; the dialog ends itself with IDOK when the job is
    // done.
    ScopedDialogScript script([&](HWND window) {
        shown = true;
        ExpectDrawn(window, "export-progress-147.bmp");
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(shown);
    // The unchanged second frame went; the strip follows.
    EXPECT_EQ(animation->GetFrameCount(), 2);
    EXPECT_EQ(animation->GetFrameDelay(0), 20);
    EXPECT_EQ(selection.GetCount(), 2);
    EXPECT_EQ(selection.GetCurrent(), 1);
    EXPECT_TRUE(animation->GetRemovedIndices().empty());
    EXPECT_TRUE(app.errors.empty());
}

TEST(ProgressDialog, CancelBeforeTheJobLeavesTheAnimation)
{
    TestAppServices app;
    auto animation = MakeAnimation(TwoStillsAndAMove());
    CProgressDlg dialog("walk.gif", animation.get());
    QueuedActions actions;
    // Posted before DoModal, so it is already waiting when the message loop starts and comes ahead
    // of the job. The window handle is fetched when the action runs, as there is no window yet at
    // this point.
    actions.Post([&] { SendMessageA(dialog.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(animation->GetFrameCount(), 3);
}

// Each failure's message: code 3 (Cancel while running), code 4 (no palette file).
TEST(ProgressDialog, FailuresShowTheirMessages)
{
    struct Case
    {
        const char* name;
        bool cancelWhileRunning;
        // Goes into paletteKind; 4 is the value that makes the job fail over the palette file.
        int kind;
        const char* text;
    };
    for (const Case& c :
         {Case{"stopped", true, 0, "stopped"}, Case{"impossible", false, 4, "palette file"}}) {
        TestAppServices app;
        auto animation = MakeAnimation(TwoStillsAndAMove());
        CProgressDlg dialog("walk.gif", animation.get());
        OptimizeSettings settings;
        settings.paletteKind = c.kind;
        dialog.SetSettings(settings);
        std::vector<std::string> boxes;
        ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            return IDOK;
        });
        QueuedActions actions;
        if (c.cancelWhileRunning) {
            // Posted behind the dialog's work: the job's pump delivers it at the first frame.
            actions.Post([&] {
                // A single post would arrive before the job, as in the test above. Posting again
                // from inside an action puts the Cancel behind what has been queued by then.
                actions.Post([&] { SendMessageA(dialog.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0); });
            });
        }
        // Both failures end like a Cancel, with one message box, and leave the three frames as
        // they were.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.name;
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_NE(boxes[0].find(c.text), std::string::npos) << boxes[0];
        EXPECT_EQ(animation->GetFrameCount(), 3) << c.name;
    }
}

// Codes 1 and 2 go to the application's error display (102, 203).
TEST(ProgressDialog, UnreadableFramesShowError203)
{
    TestAppServices app;
    // A set without frames gives the job nothing to read. The failure is expected in app.errors,
    // and the dialog closes without any script.
    CFrameSet empty;
    CProgressDlg dialog("walk.gif", &empty);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(app.errors, (std::vector<VeloqErrorCode>{VE_FILE_WRITE}));
}

TEST(PercentProgressDialog, OwnerTextAndSteps)
{
    // Runs with the owner enabled and disabled beforehand, because closing must bring back the
    // earlier state and not simply enable the owner.
    for (bool disabledBefore : {false, true}) {
        CWnd owner;
        ASSERT_TRUE(
            owner.CreateEx(0, "STATIC", "owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
        if (disabledBefore)
            owner.EnableWindow(FALSE);
        auto* dialog = new CPercentProgressDlg(0);
        ASSERT_TRUE(dialog->Create(&owner));
        EXPECT_FALSE(owner.IsWindowEnabled());
        char caption[128] = {};
        GetWindowTextA(dialog->GetSafeHwnd(), caption, sizeof caption);
        EXPECT_STREQ(caption, "Progress");
        dialog->SetItemCount(8);
        EXPECT_EQ(dialog->GetStep(), 13);
        // Taken as a baseline, since setting up the dialog may already have written the text.
        const int writes = dialog->GetTextWrites();
        dialog->SetPos(40);
        dialog->SetPos(40);
        EXPECT_EQ(dialog->GetTextWrites(), writes + 1) << "the same position writes once";
        dialog->SetPos(100);
        char percent[16] = {};
        GetDlgItemTextA(dialog->GetSafeHwnd(), IDC_PERCENT_TEXT, percent, sizeof percent);
        EXPECT_STREQ(percent, "100%");
        dialog->SetProgressText();
        dialog->SetCaptionPrefix("Pictures");
        GetWindowTextA(dialog->GetSafeHwnd(), caption, sizeof caption);
        EXPECT_STREQ(caption, "Pictures - Progress");
        if (!disabledBefore)
            ExpectDrawn(dialog->GetSafeHwnd(), "percent-progress-636.bmp");
        dialog->Close();
        // An owner that was disabled before Create stays disabled; one that was enabled is usable
        // again.
        EXPECT_EQ(owner.IsWindowEnabled() != FALSE, !disabledBefore);
        // Close ends the window but not the object, so the test deletes it, and does so while the
        // owner still exists.
        delete dialog;
        owner.DestroyWindow();
    }
}

} // namespace
