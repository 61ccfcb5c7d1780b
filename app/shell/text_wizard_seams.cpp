#include <shell/text_wizard_seams.h>

#include <shell/animation_files.h>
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
    if (code == VE_SUCCESS && target->GetFrameCount() == 0)
        code = VE_FILE_EMPTY;
    return code;
}

WizardFileReader g_previous = nullptr;

} // namespace

void InstallTextWizardSeams()
{
    g_previous = SetWizardFileReader(ReadWizardFile);
}

void RemoveTextWizardSeams()
{
    SetWizardFileReader(g_previous);
    g_previous = nullptr;
}
