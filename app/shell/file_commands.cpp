/*
 * Supplies the real dialogs behind the hooks through which other code asks for file names, export
 * settings and colour reduction. Two process-wide objects do this work; InstallFileCommands hands
 * them out together with the filter catalogue and withdraws them when given a null one. The save
 * and open prompts at the end are called directly. Throughout, the caller's name and type change
 * only after the user has confirmed.
 */
#include <shell/file_commands.h>

#include <shell/file_info_dialog.h>
#include <shell/file_open_dialog.h>
#include <shell/format_file_dialog.h>

#include <shell/animation_files.h>
#include <shell/animation_save.h>

#include <dialogs/export_job.h>
#include <dialogs/export_wizard.h>
#include <dialogs/image_file_prompt.h>
#include <dialogs/optimize_settings.h>
#include <dialogs/optimize_wizard.h>
#include <dialogs/progress_dialog.h>
#include <formats/export_settings.h>
#include <formats/image_file_services.h>
#include <formats/module_image_block.h>
#include <model/frame_set.h>

#include <afxcoll.h>
#include <afxwin.h>

#include <cstring>
#include <list>
#include <memory>
#include <vector>

namespace {

constexpr char kSaveSection[] = "Save Animation";

CWnd* MainWindow()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

// A request carries values both ways. It is written only after the dialog is confirmed, which also
// keeps valid the pointers into its strings that the dialog holds while it runs.
class CShellImageDialogs : public IImageFileDialogs
{
  public:
    CFilterCatalogue* catalogue = nullptr;

    bool RunSaveDialog(ImageFileDialogRequest& request) override
    {
        // The request's hook flag is masked out because no hook procedure is passed along with it.
        CFormatFileDialog dialog(FALSE, nullptr, request.fileName.c_str(),
                                 request.flags & ~static_cast<DWORD>(OFN_ENABLEHOOK), nullptr,
                                 MainWindow());
        std::vector<SaveTypeChoice> choices = FillChoiceList(catalogue, false);
        int type = 0;
        // Filter indices count from one, so 3 picks choices[2]. Zero or an index past the end
        // leaves type at 0, meaning no preselected type.
        if (request.filterIndex >= 1 && request.filterIndex <= static_cast<int>(choices.size()))
            type = choices[request.filterIndex - 1].type;
        dialog.SetChoices(catalogue, choices, type);
        if (!request.title.empty())
            dialog.m_ofn.lpstrTitle = request.title.c_str();
        if (!request.initialFolder.empty())
            dialog.m_ofn.lpstrInitialDir = request.initialFolder.c_str();
        if (dialog.DoModal() != IDOK)
            return false;
        request.fileName = static_cast<LPCSTR>(dialog.GetPathName());
        request.filterIndex = static_cast<int>(dialog.m_ofn.nFilterIndex);
        if (request.record) {
            // The type is set after the copy; the other way round, the copied block would
            // overwrite it.
            std::memcpy(request.record->bytes, dialog.GetOptions().bytes, ModuleImageBlock::kSize);
            request.record->SetType(dialog.GetChosenType());
        }
        return true;
    }

    bool RunOpenDialog(ImageFileDialogRequest& request) override
    {
        // The copy stops one byte short of the buffer, so the last byte stays zero and even a cut
        // name is terminated.
        std::vector<char> buffer(MAX_PATH * 4, '\0');
        std::strncpy(buffer.data(), request.fileName.c_str(), buffer.size() - 1);
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        CWnd* owner = MainWindow();
        ofn.hwndOwner = owner ? owner->m_hWnd : nullptr;
        std::string filter = request.filter;
        // The filter list must end with two zero bytes: one is added here, the other is the
        // terminator that c_str provides.
        filter.push_back('\0');
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        ofn.lpstrInitialDir =
            request.initialFolder.empty() ? nullptr : request.initialFolder.c_str();
        ofn.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
        // The structure is filled with neither hook nor template, so flags announcing them must
        // not get through.
        ofn.Flags = (request.flags | OFN_EXPLORER | OFN_FILEMUSTEXIST) &
                    ~static_cast<DWORD>(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
        if (!::GetOpenFileNameA(&ofn))
            return false;
        request.fileName = buffer.data();
        request.filterIndex = static_cast<int>(ofn.nFilterIndex);
        return true;
    }
};

CShellImageDialogs g_imageDialogs;

// The optimisation job's output type of a file type.
int JobOutputType(int type)
{
    // A type without a case of its own gives 1, so a newly added file type lands there until it
    // gets one.
    switch (type) {
    case kFileTypeGif:
        return 0;
    case kFileTypeFli:
        return 2;
    case kFileTypeFlc:
        return 3;
    case kFileTypeAvi:
        return 4;
    default:
        return 1;
    }
}

// The save's steps over the dialogs room: the export wizard for videos; the colour reduction
// through the optimisation wizard, or straight through the progress dialog with the remembered
// settings when the user chose to skip the wizard.
class CShellExportSteps : public IExportSteps
{
  public:
    // The wizard is lent the address of this member, which works because the object lives as long
    // as the program.
    CImageFileServices imageFiles;

    // Leaving the wizard by any way but Finish returns false, with neither the remembered settings
    // nor the caller's changed.
    bool RunExportWizard(const char* fileName, CFrameSet* working,
                         ExportSettings* settings) override
    {
        CExportWizard wizard(MainWindow(), working, fileName);
        if (wizard.DoModal() != ID_WIZFINISH)
            return false;
        wizard.SaveSettings();
        *settings = wizard.GetSettings();
        return true;
    }

    // Either path ends with the reduced frames in the working copy. A cancelled wizard, or one
    // without a result, returns before anything here is written to that copy.
    VeloqErrorCode ReduceColours(const char* fileName, int type, int, CFrameSet* working) override
    {
        OptimizeSettings settings = LoadOptimizeSettings();
        if (settings.skipWizard)
            return RunRemembered(fileName, type, settings, working);
        COptimizeWizard wizard(working, MainWindow(), JobOutputType(type));
        wizard.SetImageFileServices(&imageFiles);
        if (wizard.DoModal() != ID_WIZFINISH)
            return VE_CANCELLED;
        std::unique_ptr<CFrameSet> result = wizard.TakeResult();
        if (!result)
            return VE_CANCELLED;
        // CopyFrom may or may not bring the removed indices along. Saving them first, then
        // clearing and adding them again, leaves exactly the result's list in both cases.
        const std::list<int32_t> removed = result->GetRemovedIndices();
        working->DeleteAllFrames();
        VeloqErrorCode code = working->CopyFrom(*result);
        if (code != VE_SUCCESS)
            return code;
        working->SetPaletteMode(wizard.GetPaletteMode());
        working->ClearRemovedIndices();
        for (int32_t index : removed)
            working->AddRemovedIndex(index);
        return VE_SUCCESS;
    }

  private:
    // Settings come by value, so the output type set here holds for this run and does not reach
    // the remembered settings.
    static VeloqErrorCode RunRemembered(const char* fileName, int type, OptimizeSettings settings,
                                        CFrameSet* working)
    {
        settings.outputType = JobOutputType(type);
        // The dialog puts the job's result into the working copy itself, only when it completes.
        CProgressDlg dialog(fileName, working, MainWindow());
        dialog.SetSettings(settings);
        // A cancel and a failure both end without IDOK. A failure is returned as already reported,
        // so that the caller does not show a second message.
        if (dialog.DoModal() != IDOK)
            return dialog.WasCancelled() ? VE_CANCELLED : VE_ALREADY_REPORTED;
        return VE_SUCCESS;
    }
};

CShellExportSteps g_exportSteps;

} // namespace

// Both objects keep the bare catalogue pointer, so call this with null before the catalogue is
// destroyed.
void InstallFileCommands(CFilterCatalogue* catalogue)
{
    g_imageDialogs.catalogue = catalogue;
    g_exportSteps.imageFiles.SetCatalogue(catalogue);
    SetImageFileDialogs(catalogue ? &g_imageDialogs : nullptr);
    SetFileInfoDialogSeam(catalogue ? ShowFileInfoDialog : nullptr);
    SetExportSteps(catalogue ? &g_exportSteps : nullptr);
}

// Type is optional and works both ways: it preselects a choice and receives the chosen one. False
// means cancelled, with name and type unchanged.
bool PromptForSaveFile(CFilterCatalogue* catalogue, CString& name, UINT titleId, DWORD flags,
                       int* type)
{
    CFormatFileDialog dialog(FALSE, nullptr, nullptr, flags, nullptr, MainWindow());
    std::vector<SaveTypeChoice> choices = FillChoiceList(catalogue, true);
    int initial = type ? *type : 0;
    dialog.SetChoices(catalogue, choices, initial);
    const SaveTypeChoice* choice = nullptr;
    // Positions count from one and 0 means that the type is not on offer; the proposed name then
    // keeps its own extension.
    int position = SaveChoicePosition(choices, initial);
    if (position > 0)
        choice = &choices[position - 1];
    // The proposed name carries the type's extension; the folder is the one last saved to.
    CString proposed = name;
    // Either separator is accepted. "dir/a.gif" splits into "dir" and "a.gif"; for "/a.gif" the
    // slash is at 0, and keeping one character gives "/" where an empty folder would be replaced
    // by the remembered one.
    int slash = std::max(proposed.ReverseFind('/'), proposed.ReverseFind('\\'));
    CString folder = slash >= 0 ? proposed.Left(slash == 0 ? 1 : slash) : CString();
    CString part = slash >= 0 ? proposed.Mid(slash + 1) : proposed;
    if (choice)
        part = ReplaceNameExtension(part, choice->extension);
    std::strncpy(dialog.m_ofn.lpstrFile, part, dialog.m_ofn.nMaxFile - 1);
    CWinApp* app = AfxGetApp();
    if (folder.IsEmpty() && app)
        folder = app->GetProfileString(kSaveSection, "Folder", "");
    // The dialog structure stores only a pointer to the text, so folder and title must stay alive
    // and unchanged until DoModal returns.
    if (!folder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = folder;
    CString title;
    if (titleId && title.LoadString(titleId))
        dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return false;
    name = dialog.GetPathName();
    if (type)
        *type = dialog.GetChosenType();
    // A file saved directly under the root has its slash at 0 and leaves the remembered folder as
    // it was.
    if (app) {
        CString chosenFolder = dialog.GetPathName();
        int cut = chosenFolder.ReverseFind('/');
        if (cut > 0)
            app->WriteProfileString(kSaveSection, "Folder", chosenFolder.Left(cut));
    }
    return true;
}

bool RunFileOpenDialog(CFilterCatalogue* catalogue, const CString& filter, const CString& folder,
                       const CString& title, DWORD flags, int* filterIndex, CStringList* names)
{
    CFileOpenDialog dialog(TRUE, nullptr, nullptr, flags, filter, MainWindow(), catalogue);
    // When several files are picked, all their names come back in this one buffer, hence its size.
    // It must outlive the dialog's use, as the names are still read from it after DoModal.
    std::vector<char> buffer(64512, '\0');
    dialog.m_ofn.lpstrFile = buffer.data();
    dialog.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    // The index counts from one; null or a value of zero or less leaves the dialog's own default
    // in place.
    if (filterIndex && *filterIndex > 0)
        dialog.m_ofn.nFilterIndex = static_cast<DWORD>(*filterIndex);
    if (!folder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = folder;
    if (!title.IsEmpty())
        dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK || dialog.WasClosed())
        return false;
    if (filterIndex)
        *filterIndex = static_cast<int>(dialog.m_ofn.nFilterIndex);
    for (POSITION position = dialog.GetStartPosition(); position;)
        if (names)
            names->AddTail(dialog.GetNextPathName(position));
    return true;
}
