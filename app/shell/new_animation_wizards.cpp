// The new-animation wizards the program installs, and File › New from Pictures, which sets the
// application's animation-wizard request before it opens a new document.

#include <shell/new_animation_wizards.h>

#include <shell/kinemo_app.h>

#include <model/placed_image.h>

#include <dialogs/new_animation_wizard.h>

#include <algorithm>

namespace {

class CProgramWizards : public INewAnimationWizards
{
  public:
    int RunAnimationWizard(NewAnimationSettings& settings, int startPage,
                           AnimationWizardResult& result) override
    {
        // The colour the command proposes (the background kind's), or the last one chosen.
        const COLORREF background = result.background;
        CAnimationWizard wizard(AfxGetMainWnd(), static_cast<UINT>(std::max(0, startPage)));
        wizard.Seed(WizardValuesOf(settings, background));
        // Reopened after a failed file: the list the user made is still there.
        wizard.m_files.m_files.Add(result.files, CFileListModel::Duplicates::kKeep);
        const int answer = static_cast<int>(wizard.DoModal());
        if (answer != ID_WIZFINISH)
            return answer;
        AnimationWizardValues values;
        wizard.Read(&values);
        TakeWizardValues(values, &settings, &result);
        result.files = wizard.m_files.m_files.Paths();
        return answer;
    }
    // The text-animation wizard is put in front of these by InstallTextWizardSeams.
    int RunTextWizard(CFrameSet&) override { return IDCANCEL; }
};

CProgramWizards g_wizards;
INewAnimationWizards* g_pPrevious = nullptr;
bool g_bInstalled = false;

} // namespace

AnimationWizardValues WizardValuesOf(const NewAnimationSettings& settings, COLORREF background)
{
    AnimationWizardValues values;
    values.width = static_cast<int>(settings.width);
    values.height = static_cast<int>(settings.height);
    values.sizeChoice = settings.wizardValues[kWizardSizeChoice] == 1 ? 1 : 0;
    values.backgroundFlag = settings.wizardValues[kWizardBackgroundFlag] != 0 ? 1 : 0;
    values.backgroundColour = background;
    values.placement = settings.wizardValues[kWizardPlacement] == 1 ? 1 : 0;
    values.secondChoice = settings.wizardValues[kWizardColours] == 1 ? 1 : 0;
    values.option = settings.wizardValues[kWizardEveryFrame] != 0 ? 1 : 0;
    values.delay = std::clamp(settings.wizardDelay, 1, 32767);
    values.repeatCount = std::clamp(settings.wizardValue1, 1, 32767);
    values.repeatChoice = settings.wizardValue2 == 1 ? 1 : 0;
    return values;
}

void TakeWizardValues(const AnimationWizardValues& values, NewAnimationSettings* settings,
                      AnimationWizardResult* result)
{
    settings->width = std::clamp<LONG>(values.width, 1, kLargestCanvasSide);
    settings->height = std::clamp<LONG>(values.height, 1, kLargestCanvasSide);
    settings->wizardValues[kWizardSizeChoice] = values.sizeChoice == 1 ? 1 : 0;
    settings->wizardValues[kWizardBackgroundFlag] = values.backgroundFlag != 0 ? 1 : 0;
    settings->wizardValues[kWizardPlacement] = values.placement == 1 ? 1 : 0;
    settings->wizardValues[kWizardColours] = values.secondChoice == 1 ? 1 : 0;
    settings->wizardValues[kWizardEveryFrame] = values.option != 0 ? 1 : 0;
    settings->wizardDelay = std::clamp(values.delay, 1, 32767);
    settings->wizardValue1 = std::clamp(values.repeatCount, 1, 32767);
    settings->wizardValue2 = values.repeatChoice == 1 ? 1 : 0;

    result->placement = values.placement == 1 ? PLACE_CENTRED : PLACE_AT_ORIGIN;
    result->fit = FALSE;
    result->delay = settings->wizardDelay;
    result->sizeFromFirst = values.sizeChoice != 1;
    result->background = values.backgroundColour;
    result->transparent = values.backgroundFlag != 0;
    result->everyFrame = values.option != 0;
    result->loopCount = values.repeatChoice == 1 ? settings->wizardValue1 : 0;
}

void InstallNewAnimationWizards()
{
    if (g_bInstalled)
        return;
    g_pPrevious = SetNewAnimationWizards(&g_wizards);
    g_bInstalled = true;
}

void RemoveNewAnimationWizards()
{
    if (!g_bInstalled)
        return;
    // Only when nobody (a test) put other wizards in place meanwhile.
    if (GetNewAnimationWizards() == &g_wizards)
        SetNewAnimationWizards(g_pPrevious);
    g_pPrevious = nullptr;
    g_bInstalled = false;
}

void CKinemoApp::OnFileNewFromPictures()
{
    SetWizardRequests(1, 0);
    OnFileNew();
    // A wizard that did not run (no document was made) leaves no request for the next New.
    SetWizardRequests(0, GetTextWizardRequest());
}
