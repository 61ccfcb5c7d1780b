// The new-animation wizard run headless: the pages' buttons, the files page (Finish only with a
// file), the values handed back and stored, and the reopening on the files page.
#include <dialogs/new_animation_wizard.h>

#include "resources/new_animation_ids.h"
#include "resources/property_sheets_ids.h"
#include "wizard_fixtures.h"

#include <common_ui/num_edit.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kinemo::testing::ScopedDialogScript;
using wizard_tests::Click;
using wizard_tests::CurrentPage;
using wizard_tests::ExpectDrawn;
using wizard_tests::PromptScript;
using wizard_tests::ShownButtons;
using wizard_tests::TestAppServices;

// Reads the texts of the list box in the order shown, without touching the selection, so the order
// and the selection can be checked one after the other.
std::vector<std::string> ListNames(HWND page)
{
    std::vector<std::string> names;
    HWND list = GetDlgItem(page, IDC_NEW_FILES_LIST);
    for (int i = 0; i < int(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i) {
        // LB_GETTEXT takes no buffer size, so names in these tests must stay under 256 characters.
        // Zero filling gives an empty string if a read fails.
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        names.push_back(text);
    }
    return names;
}

TEST(AnimationWizard, ThroughEveryPageAndFinishOnlyWithAFile)
{
    TestAppServices app;
    // Set before the sheet runs, because the size and timing pages take their starting values from
    // the profile.
    app.profile["New Animation/Width"] = "320";
    app.profile["New Animation/Height"] = "200";
    app.profile["New Animation/WizardDelay"] = "25";
    app.profile["New Animation/WizardValue1"] = "6";
    AnimationWizardValues settings;
    settings.width = 77; // page 1 reads the profile again
    settings.sizeChoice = 1;
    settings.repeatChoice = 0;
    CAnimationWizard wizard;
    wizard.Seed(settings);
    // One scripted answer with three paths from two folders. The list shows just the file names,
    // while the wizard hands back the full paths.
    PromptScript prompt{{{"/pics/a.png", "/pics/b.png", "/other/c.gif"}}};
    // The files page calls the prompt through a plain function pointer plus a context, so the
    // local prompt must live until DoModal returns.
    wizard.m_files.m_pPrompt = &PromptScript::Prompt;
    wizard.m_files.m_pPromptContext = &prompt;
    // The script runs inside DoModal, while the sheet and its pages exist. Window handles and edit
    // fields are therefore checked here, and the values handed back are checked after it.
    ScopedDialogScript script([&](HWND sheet) {
        EXPECT_EQ(CurrentPage(sheet), wizard.m_size.m_hWnd);
        // The letters name the buttons shown: N for Next, B for Back, F for Finish.
        EXPECT_EQ(ShownButtons(sheet), "N");
        EXPECT_EQ(wizard.m_size.GetWidthEdit()->GetIntValue(), 320);
        // Making the width field must not take the height from a field not made yet.
        EXPECT_EQ(wizard.m_size.GetHeightEdit()->GetIntValue(), 200);
        EXPECT_TRUE(IsWindowEnabled(wizard.m_size.GetWidthEdit()->m_hWnd));
        ExpectDrawn(sheet, "new-animation-105.bmp");
        // Taking the size from an image disables the width field. The choice is switched back
        // before the height is typed, so the typed values count.
        Click(CurrentPage(sheet), IDC_NEW_SIZE_IMAGE);
        EXPECT_FALSE(IsWindowEnabled(wizard.m_size.GetWidthEdit()->m_hWnd));
        Click(CurrentPage(sheet), IDC_NEW_SIZE_VALUES);
        wizard.m_size.GetHeightEdit()->SetIntValue(240, true, true);

        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        EXPECT_EQ(ShownButtons(sheet), "BN");
        HWND background = CurrentPage(sheet);
        EXPECT_TRUE(IsDlgButtonChecked(background, IDC_BACKGROUND_COLOUR));
        ExpectDrawn(sheet, "new-animation-106.bmp");
        // The page starts with the colour checked; choosing none is what the backgroundFlag of 1
        // below comes from.
        Click(background, IDC_BACKGROUND_NONE);

        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        ExpectDrawn(sheet, "new-animation-107.bmp");
        Click(CurrentPage(sheet), IDC_NEW_PLACE_CENTRED);
        Click(CurrentPage(sheet), IDC_NEW_OPTION);

        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        HWND timing = CurrentPage(sheet);
        EXPECT_EQ(wizard.m_timing.GetDelayEdit()->GetIntValue(), 25);
        EXPECT_EQ(wizard.m_timing.GetRepeatEdit()->GetIntValue(), 6);
        // The seeded repeatChoice of 0 keeps the count disabled, though it already shows the 6
        // from the profile. Choosing a counted repeat enables it.
        EXPECT_FALSE(IsWindowEnabled(wizard.m_timing.GetRepeatEdit()->m_hWnd));
        ExpectDrawn(sheet, "new-animation-108.bmp");
        Click(timing, IDC_NEW_REPEAT_COUNTED);
        EXPECT_TRUE(IsWindowEnabled(wizard.m_timing.GetRepeatEdit()->m_hWnd));
        wizard.m_timing.GetRepeatEdit()->SetIntValue(4, true, true);

        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        HWND files = CurrentPage(sheet);
        EXPECT_EQ(ShownButtons(sheet), "B");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(files, IDC_NEW_FILES_REMOVE)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(files, IDC_NEW_FILES_UP)));
        // Next is refused without a file.
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        // The message reaches the sheet even though no Next button is shown, so the page itself
        // has to refuse to be left.
        EXPECT_EQ(CurrentPage(sheet), files);
        Click(files, IDC_NEW_FILES_ADD);
        EXPECT_EQ(ShownButtons(sheet), "BN");
        EXPECT_EQ(ListNames(files), (std::vector<std::string>{"a.png", "b.png", "c.gif"}));
        ExpectDrawn(sheet, "new-animation-109.bmp");
        SendDlgItemMessageA(files, IDC_NEW_FILES_LIST, LB_SETCURSEL, 0, 0);
        Click(files, IDC_NEW_FILES_UP); // the first goes to the end
        // The move is a rotation, not a swap: a, b, c becomes b, c, a, where a swap of the ends
        // would give c, b, a. The selection travels with the file, from 0 to 2.
        EXPECT_EQ(ListNames(files), (std::vector<std::string>{"b.png", "c.gif", "a.png"}));
        EXPECT_EQ(SendDlgItemMessageA(files, IDC_NEW_FILES_LIST, LB_GETCURSEL, 0, 0), 2);
        Click(files, IDC_NEW_FILES_DOWN); // the last goes to the top
        EXPECT_EQ(ListNames(files), (std::vector<std::string>{"a.png", "b.png", "c.gif"}));
        SendDlgItemMessageA(files, IDC_NEW_FILES_LIST, LB_SETCURSEL, 1, 0);
        Click(files, IDC_NEW_FILES_REMOVE);
        EXPECT_EQ(ListNames(files), (std::vector<std::string>{"a.png", "c.gif"}));
        // Removing index 1 of three leaves the selection at 1, which is now c.gif.
        EXPECT_EQ(SendDlgItemMessageA(files, IDC_NEW_FILES_LIST, LB_GETCURSEL, 0, 0), 1);

        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        EXPECT_EQ(ShownButtons(sheet), "BF");
        ExpectDrawn(sheet, "new-animation-124.bmp");
        // Back to the files: the list is shown again.
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);
        // The entries are filled in again from the files the wizard keeps, without the one removed
        // before.
        EXPECT_EQ(ListNames(CurrentPage(sheet)), (std::vector<std::string>{"a.png", "c.gif"}));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    });
    // An assertion, because the values read below have a meaning just after Finish.
    ASSERT_EQ(wizard.DoModal(), ID_WIZFINISH);
    AnimationWizardValues out;
    wizard.Read(&out);
    // The width is the profile's 320 and not the seeded 77, since the page read the profile again.
    // The height is the 240 typed over the stored 200.
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 240);
    EXPECT_EQ(out.sizeChoice, 1);
    EXPECT_EQ(out.backgroundFlag, 1);
    EXPECT_EQ(out.placement, 1);
    EXPECT_EQ(out.option, 1);
    EXPECT_EQ(out.delay, 25);
    EXPECT_EQ(out.repeatChoice, 1);
    EXPECT_EQ(out.repeatCount, 4);
    CStringList paths;
    wizard.GetFiles(&paths);
    // The count is settled before GetHead and GetTail are asked, as both need a list that is not
    // empty.
    ASSERT_EQ(paths.GetCount(), 2);
    EXPECT_STREQ(paths.GetHead(), "/pics/a.png");
    EXPECT_STREQ(paths.GetTail(), "/other/c.gif");
}

// The files page removes its last file: Back only again; the wizard reopens on the files.
TEST(AnimationWizard, ReopensOnTheFilesAndRemovingTheLastFileTakesNextAway)
{
    TestAppServices app;
    // Page indexes count from 0: size, background, placement and timing are 0 to 3, so 4 opens on
    // the files.
    CAnimationWizard wizard(nullptr, 4);
    PromptScript prompt{{{"/pics/only.bmp"}}};
    wizard.m_files.m_pPrompt = &PromptScript::Prompt;
    wizard.m_files.m_pPromptContext = &prompt;
    ScopedDialogScript script([&](HWND sheet) {
        EXPECT_EQ(CurrentPage(sheet), wizard.m_files.m_hWnd);
        HWND files = CurrentPage(sheet);
        EXPECT_EQ(ShownButtons(sheet), "B");
        Click(files, IDC_NEW_FILES_ADD);
        EXPECT_EQ(ShownButtons(sheet), "BN");
        // No entry is selected by hand here, so adding a file has to leave it selected for Remove
        // to act on.
        Click(files, IDC_NEW_FILES_REMOVE);
        EXPECT_EQ(ShownButtons(sheet), "B");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(files, IDC_NEW_FILES_REMOVE)));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_NE(wizard.DoModal(), ID_WIZFINISH);
    // The page object belongs to the wizard and outlives its window, so its list can still be read
    // after the sheet has closed.
    EXPECT_EQ(wizard.m_files.m_files.GetCount(), 0);
}

} // namespace
