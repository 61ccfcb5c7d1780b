/*
 * Connects the shell to the wizards through two global hooks, one for the function that reads
 * picture files and one for the object that runs the wizards. Installing keeps what was there
 * before; requests for the animation wizard are passed on to it, while the text wizard runs here.
 * Removing puts the earlier reader and wizards back, so hooks set on top of these have to be
 * removed first.
 */
#include <shell/text_wizard_seams.h>

#include <shell/animation_files.h>
#include <shell/doc_commands.h>
#include <shell/document_files.h>
#include <shell/kinemo_app.h>

#include <dialogs/text_effect_wizard.h>
#include <model/frame_set.h>

namespace {

// A picture or animation through the catalogue with the stored load option, quietly: the
// wizard shows its own message.
VeloqErrorCode ReadWizardFile(const char* path, CFrameSet* target)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || !app->IsKindOf(RUNTIME_CLASS(CKinemoApp)))
        return VE_INVALID_PARAMETER;
    auto* kinemo = static_cast<CKinemoApp*>(app);
    int type = 0;
    VeloqErrorCode code = ReadAnimation(&kinemo->Catalogue(), path, nullptr, target, &type,
                                        StoredInsertionMode(), StoredImportValue(), 2, true);
    if (code == VE_SUCCESS)
        code = target->BuildFullFrames(nullptr);
    // A file that was read without error but gave no frames is reported as empty, so success means
    // at least one frame.
    if (code == VE_SUCCESS && target->GetFrameCount() == 0)
        code = VE_FILE_EMPTY;
    return code;
}

// The text-animation wizard in front of the wizards installed before: the animation wizard
// stays theirs.
class CTextWizards : public INewAnimationWizards
{
  public:
    int RunAnimationWizard(NewAnimationSettings& settings, int startPage,
                           AnimationWizardResult& result) override
    {
        return m_pNext != nullptr ? m_pNext->RunAnimationWizard(settings, startPage, result)
                                  : IDCANCEL;
    }
    int RunTextWizard(CFrameSet& frames) override
    {
        return static_cast<int>(RunTextEffectWizard(&frames, AfxGetMainWnd()));
    }

    INewAnimationWizards* m_pNext = nullptr;
};

CTextWizards g_wizards;
WizardFileReader g_previousReader = nullptr;
bool g_bInstalled = false;

} // namespace

void InstallTextWizardSeams()
{
    // A second installation would get g_wizards back as its own predecessor, and
    // RunAnimationWizard would then call itself without end.
    if (g_bInstalled)
        return;
    g_previousReader = SetWizardFileReader(ReadWizardFile);
    g_wizards.m_pNext = SetNewAnimationWizards(&g_wizards);
    g_bInstalled = true;
}

void RemoveTextWizardSeams()
{
    if (!g_bInstalled)
        return;
    SetNewAnimationWizards(g_wizards.m_pNext);
    g_wizards.m_pNext = nullptr;
    SetWizardFileReader(g_previousReader);
    g_previousReader = nullptr;
    g_bInstalled = false;
}
