// The text-animation wizard's seams in the program: the command's run goes to the wizard while
// the animation wizard stays with the wizards installed before, and everything comes back out.
#include <shell/doc_commands.h>
#include <shell/text_wizard_seams.h>

#include <dialogs/text_effect_wizard.h>
#include <model/frame_set.h>

#include <afxdlgs.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingWizards : public INewAnimationWizards
{
  public:
    int RunAnimationWizard(NewAnimationSettings&, int startPage, AnimationWizardResult&) override
    {
        pages.push_back(startPage);
        return ID_WIZFINISH;
    }
    int RunTextWizard(CFrameSet&) override
    {
        ++texts;
        return ID_WIZFINISH;
    }
    std::vector<int> pages;
    int texts = 0;
};

TEST(TextWizardSeams, TheTextWizardRunsInFrontOfTheAnimationWizard)
{
    RecordingWizards before;
    INewAnimationWizards* outer = SetNewAnimationWizards(&before);
    InstallTextWizardSeams();
    INewAnimationWizards* installed = GetNewAnimationWizards();
    ASSERT_NE(installed, &before);
    NewAnimationSettings settings;
    AnimationWizardResult result;
    EXPECT_EQ(installed->RunAnimationWizard(settings, 4, result), ID_WIZFINISH);
    EXPECT_EQ(before.pages, std::vector<int>{4});
    // The wizard itself opens on its first page; Cancel there.
    bool opened = false;
    {
        kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
            opened = true;
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        CFrameSet frames;
        EXPECT_EQ(installed->RunTextWizard(frames), IDCANCEL);
        EXPECT_EQ(frames.GetFrameCount(), 0);
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(before.texts, 0);
    // Without the application the reader refuses rather than reading anything.
    CFrameSet frames;
    EXPECT_NE(ReadFileIntoFrameSet("/nowhere/picture.gif", &frames), VE_SUCCESS);
    RemoveTextWizardSeams();
    EXPECT_EQ(GetNewAnimationWizards(), &before);
    EXPECT_EQ(ReadFileIntoFrameSet("/nowhere/picture.gif", &frames), VE_UNKNOWN_FILE_TYPE);
    SetNewAnimationWizards(outer);
}

} // namespace
