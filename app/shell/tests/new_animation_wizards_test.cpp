// The new-animation wizards behind SetNewAnimationWizards: the eleven wizard values to and from
// the settings, File › New from Pictures reaching the wizard, what a finished wizard asks of the
// animation (size from the first picture, background, loop count, first frames only), and the
// dialogs' room's wizard itself seeded, reopened on its files and finished.

#include "document_test_support.h"
#include "shell_test_support.h"
#include "strip_test_support.h"

#include <shell/animation_files.h>
#include <shell/document_files.h>
#include <shell/main_frame.h>
#include <shell/new_animation_wizards.h>

#include "resources/doc_commands_ids.h"

#include <model/frame_set.h>
#include <model/placed_image.h>

#include <afxdlgs.h>

#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// The wizard's controls (new_animation_ids.h of app/dialogs).
constexpr int kWizardWidth = 1087;
constexpr int kWizardFiles = 1011;

TEST(NewAnimationWizardValues, SettingsToPagesAndBack)
{
    NewAnimationSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.wizardValues[kWizardSizeChoice] = 1;
    settings.wizardValues[kWizardBackgroundFlag] = 1;
    settings.wizardValues[kWizardPlacement] = 1;
    settings.wizardValues[kWizardColours] = 0;
    settings.wizardValues[kWizardEveryFrame] = 1;
    settings.wizardDelay = 7;
    settings.wizardValue1 = 3;
    settings.wizardValue2 = 1;
    AnimationWizardValues values = WizardValuesOf(settings, RGB(1, 2, 3));
    EXPECT_EQ(values.width, 64);
    EXPECT_EQ(values.height, 48);
    EXPECT_EQ(values.sizeChoice, 1);
    EXPECT_EQ(values.backgroundFlag, 1);
    EXPECT_EQ(values.backgroundColour, RGB(1, 2, 3));
    EXPECT_EQ(values.placement, 1);
    EXPECT_EQ(values.option, 1);
    EXPECT_EQ(values.delay, 7);
    EXPECT_EQ(values.repeatCount, 3);
    EXPECT_EQ(values.repeatChoice, 1);

    // Back: what the pages say of the animation.
    struct Case
    {
        int sizeChoice, flag, placement, option, repeatChoice;
        bool fromFirst, transparent;
        int mode;
        bool every;
        int loops;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, false, true, PLACE_CENTRED, true, 3},
        {0, 0, 0, 0, 0, true, false, PLACE_AT_ORIGIN, false, 0},
    };
    for (const Case& c : cases) {
        values.sizeChoice = c.sizeChoice;
        values.backgroundFlag = c.flag;
        values.placement = c.placement;
        values.option = c.option;
        values.repeatChoice = c.repeatChoice;
        values.backgroundColour = RGB(9, 8, 7);
        NewAnimationSettings back;
        AnimationWizardResult result;
        TakeWizardValues(values, &back, &result);
        EXPECT_EQ(result.sizeFromFirst, c.fromFirst);
        EXPECT_EQ(result.transparent, c.transparent);
        EXPECT_EQ(result.background, RGB(9, 8, 7));
        EXPECT_EQ(result.placement, c.mode);
        EXPECT_EQ(result.everyFrame, c.every);
        EXPECT_EQ(result.loopCount, c.loops);
        EXPECT_EQ(result.delay, 7);
        EXPECT_EQ(back.wizardValues[kWizardSizeChoice], c.sizeChoice);
        EXPECT_EQ(back.wizardValue2, c.repeatChoice);
        EXPECT_EQ(WizardValuesOf(back, RGB(9, 8, 7)).placement, c.placement);
    }
}

// A wizard that answers as told and counts its runs.
class CScriptedWizards : public INewAnimationWizards
{
  public:
    std::vector<AnimationWizardResult> answers;
    int runs = 0;
    int RunAnimationWizard(NewAnimationSettings&, int, AnimationWizardResult& result) override
    {
        ++runs;
        if (answers.empty())
            return IDCANCEL;
        result = answers.front();
        answers.erase(answers.begin());
        return ID_WIZFINISH;
    }
    int RunTextWizard(CFrameSet&) override { return IDCANCEL; }
};

class NewFromPictures : public StripDocumentTest
{
  protected:
    // The documents of the strip template.
    std::vector<CAnimationDoc*> Documents()
    {
        std::vector<CAnimationDoc*> found;
        POSITION at = m_app->StripTemplate()->GetFirstDocPosition();
        while (at)
            found.push_back(static_cast<CAnimationDoc*>(m_app->StripTemplate()->GetNextDoc(at)));
        return found;
    }
    void NewFromPicturesCommand()
    {
        m_app->GetMainFrame()->SendMessage(WM_COMMAND, ID_FILE_NEW_FROM_PICTURES, 0);
        PumpUntilIdle();
    }
};

TEST_F(NewFromPictures, TheCommandRunsTheWizardAndBuildsWhatItAsks)
{
    const std::string folder = ScratchFolder("new_from_pictures");
    const std::string file = folder + "three.kinemo";
    CFrameSet three;
    MakeFrames(three, 3, 6, 5);
    ASSERT_EQ(SaveAnimationFile(&m_app->Catalogue(), file.c_str(), &three, kFileTypeOwn, nullptr,
                                nullptr),
              VE_SUCCESS);
    CScriptedWizards wizards;
    AnimationWizardResult answer;
    answer.files = {file.c_str(), file.c_str()};
    answer.sizeFromFirst = true;
    answer.transparent = true;
    answer.background = RGB(10, 20, 30);
    answer.everyFrame = false;
    answer.loopCount = 4;
    answer.delay = 33;
    wizards.answers = {answer};
    INewAnimationWizards* previous = SetNewAnimationWizards(&wizards);
    const size_t before = Documents().size();
    NewFromPicturesCommand();
    // Cancelled: no document, and the next New is a plain one again.
    NewFromPicturesCommand();
    SetNewAnimationWizards(previous);
    EXPECT_EQ(wizards.runs, 2);
    EXPECT_EQ(m_app->GetAnimationWizardRequest(), 0);
    std::vector<CAnimationDoc*> documents = Documents();
    ASSERT_EQ(documents.size(), before + 1);
    CAnimationDoc* made = documents.back();
    m_documents.push_back(made);
    const CFrameSet& frames = made->FrameSet();
    // The first frame of each file, on the first picture's canvas.
    ASSERT_EQ(frames.GetFrameCount(), 2);
    EXPECT_EQ(frames.GetWidth(), 6);
    EXPECT_EQ(frames.GetHeight(), 5);
    EXPECT_EQ(frames.GetFrameDelay(1), 33);
    EXPECT_EQ(frames.GetTransparentFlag(), 1);
    EXPECT_EQ(frames.GetBackgroundColour(), RGB(10, 20, 30));
    EXPECT_EQ(frames.GetLoopCount(), 4);
    EXPECT_FALSE(made->IsDocumentBusy());
}

TEST_F(NewFromPictures, TheProgramsWizardIsInstalledSeededAndReopensOnItsFiles)
{
    INewAnimationWizards* installed = GetNewAnimationWizards();
    ASSERT_NE(installed, nullptr);
    m_app->WriteProfileInt(kNewAnimationSection, kWizardWidthEntry, 64);
    // Through the command: the sheet opens on its first page with the stored width; Cancel.
    std::string width;
    int sheets = 0;
    {
        kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
            ++sheets;
            HWND page = HWND(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            char text[16] = {};
            ::GetDlgItemTextA(page, kWizardWidth, text, sizeof text);
            width = text;
            ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        const size_t before = Documents().size();
        NewFromPicturesCommand();
        EXPECT_EQ(Documents().size(), before);
    }
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(width, "64");
    // Reopened on the files page after a failed file: the list is there, Finish hands it back.
    NewAnimationSettings settings;
    settings.Load();
    AnimationWizardResult result;
    result.files = {"/pictures/a.png", "/pictures/b.png"};
    int listed = -1;
    kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
        HWND page = HWND(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        listed = static_cast<int>(::SendDlgItemMessageA(page, kWizardFiles, LB_GETCOUNT, 0, 0));
        FinishWizard(sheet);
    });
    EXPECT_EQ(installed->RunAnimationWizard(settings, kWizardFilesPage, result), ID_WIZFINISH);
    EXPECT_EQ(listed, 2);
    ASSERT_EQ(result.files.size(), 2u);
    EXPECT_EQ(std::string(result.files[1]), "/pictures/b.png");
    EXPECT_EQ(settings.width, 64);
}

} // namespace
} // namespace shell_test
