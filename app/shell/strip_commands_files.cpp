// The strip's commands that reach outside the animation: frames inserted from picture and
// animation files (template 189), the document's file name shown for copying (247), and the
// frames written into a folder through the output-folder dialog.

#include <shell/strip_commands.h>

#include <shell/animation_doc.h>
#include <shell/animation_files.h>
#include <shell/doc_commands.h>
#include <shell/document_files.h>
#include <shell/external_edit.h>
#include <shell/file_messages.h>
#include <shell/format_file_dialog.h>
#include <shell/frame_export.h>
#include <shell/frame_sequence.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/output_folder_dialog.h>
#include <shell/progress_text_scope.h>
#include <shell/shell_utilities.h>

#include "resources/file_commands_ids.h"
#include "resources/frame_export_ids.h"
#include "resources/strip_commands_ids.h"

#include <dialogs/option_dialogs.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <shlobj.h>

#include <algorithm>
#include <filesystem>

namespace {

// The profile sections that this dialog and the folder export each keep for themselves. Renaming
// one, or an entry read under it, makes the stored choices fall back to their defaults.
constexpr char kInsertFilesSection[] = "Insert Files";
constexpr char kExportFolderSection[] = "Export Frames to Folder";

// The callback and its context belong together: SetInsertFilesPrompt writes both, and
// OnInsertFilesAsFrames hands both to the dialog. While the callback is null the dialog keeps the
// prompt it was built with.
InsertFilesPrompt g_pPrompt = nullptr;
void* g_pPromptContext = nullptr;

// The fallback serves two cases, an entry that is not stored and a process without an application
// object.
int ProfileInt(const char* section, const char* entry, int fallback)
{
    CWinApp* app = AfxGetApp();
    return app ? static_cast<int>(app->GetProfileInt(section, entry, fallback)) : fallback;
}

void WriteInt(const char* section, const char* entry, int value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(section, entry, value);
}

// The overload with an error code makes a path that cannot be queried count as no folder instead
// of throwing.
bool IsFolder(const CString& path)
{
    std::error_code error;
    return !path.IsEmpty() && std::filesystem::is_directory(static_cast<LPCSTR>(path), error);
}

} // namespace

// Values outside the choices are brought back into them: a stored Placement of 7 loads as 0, while
// EveryFrame takes any non-zero value as 1.
void InsertFilesSettings::Load()
{
    placement = ProfileInt(kInsertFilesSection, "Placement", 0) == 1 ? 1 : 0;
    colours = ProfileInt(kInsertFilesSection, "Colours", 0) == 1 ? 1 : 0;
    everyFrame = ProfileInt(kInsertFilesSection, "EveryFrame", 0) != 0 ? 1 : 0;
}

void InsertFilesSettings::Save() const
{
    WriteInt(kInsertFilesSection, "Placement", placement);
    WriteInt(kInsertFilesSection, "Colours", colours);
    WriteInt(kInsertFilesSection, "EveryFrame", everyFrame);
}

// Any choice but 1 places at the origin, so an unexpected number still gives a valid mode.
int PlacementModeOfChoice(int choice)
{
    return choice == 1 ? PLACE_CENTRED : PLACE_AT_ORIGIN;
}

// The callback alone is returned. Whoever wants to put the earlier pair back has to keep its
// context as well.
InsertFilesPrompt SetInsertFilesPrompt(InsertFilesPrompt prompt, void* context)
{
    InsertFilesPrompt previous = g_pPrompt;
    g_pPrompt = prompt;
    g_pPromptContext = context;
    return previous;
}

CString FileNameText(const CString& path, const CString& title)
{
    CString name = path;
    // ReverseFind gives -1 for a missing character, so the larger result is the last separator of
    // either kind, or -1 when the path is a bare name already.
    const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    if (slash >= 0)
        name = name.Mid(slash + 1);
    // A path that ends in a separator leaves nothing after the cut; the title then stands in.
    if (name.IsEmpty())
        name = title;
    CString format;
    // A text that cannot be loaded, or that has no place for the name, gives the bare name.
    if (!format.LoadString(IDS_FILE_NAME_TEXT) || format.Find("%s") < 0)
        return name;
    // The name is put in place, never read as a format.
    const int at = format.Find("%s");
    // With the text "Name: %s." and the name "a.gif", at is 6; the first 6 characters, the name
    // and the rest from 8 on give "Name: a.gif.".
    return format.Left(at) + name + format.Mid(at + 2);
}

// Tries the sources in order: the folder used last, the sub-folder beside the external editor, the
// user's pictures folder, and at last an empty string. The stored folder is returned without a
// look at the disk; the sub-folder is taken only if it exists.
CString ExportFramesFolder(const CString& stored, const CString& editor)
{
    if (!stored.IsEmpty())
        return stored;
    const int slash = editor.ReverseFind('/');
    // For "D:/tools/edit.exe" the slash is at 8, and kExportSubFolder is looked for under
    // "D:/tools". An empty editor path gives -1 and goes on to the pictures folder.
    if (slash > 0) {
        CString folder = editor.Left(slash) + "/" + kExportSubFolder;
        if (IsFolder(folder))
            return folder;
    }
    char pictures[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES, nullptr, 0, pictures)))
        return CString(pictures);
    return CString();
}

// ---- Insert frames from files ---------------------------------------------------------------

void CFrameStripView::OnInsertFilesAsFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy())
        return;
    CFrameSet& frames = document->FrameSet();
    const int count = frames.GetFrameCount();
    if (count >= CFrameSet::kFrameLimit)
        return;
    // Taken before the dialog opens and held to the end of the method, so it spans the choice, the
    // reading and the insertion.
    CDocumentBusyScope busy(document);
    InsertFilesSettings settings;
    settings.Load();
    CStringListDlg dialog(this);
    // Positions in the dialog count from 1, and count + 1 stands for the place behind the last
    // frame.
    dialog.m_nFrameCount = count + 1;
    const int current = m_selection.GetCurrent();
    const int firstSelected = m_selection.NextSelected(-1);
    // The preset position is the current frame's own number, so the new frames go in front of it:
    // current index 4 gives position 5, which becomes index 4 again below. The delay comes from
    // the first selected frame, which may be another one. Without a selection the frames are
    // appended with a delay of 10.
    if (firstSelected >= 0 && firstSelected < count) {
        dialog.m_nPosition = std::clamp(current + 1, 1, count + 1);
        dialog.m_nDelay = std::clamp<int>(frames.GetFrameDelay(firstSelected), 1, 32767);
    } else {
        dialog.m_nPosition = count + 1;
        dialog.m_nDelay = 10;
    }
    dialog.m_nPlacement = settings.placement;
    dialog.m_nSecondChoice = settings.colours;
    dialog.m_nOption = settings.everyFrame;
    if (g_pPrompt) {
        dialog.m_pPrompt = g_pPrompt;
        dialog.m_pPromptContext = g_pPromptContext;
    }
    if (dialog.DoModal() != IDOK)
        return;
    // Reduced to the same values that Load accepts, and stored before any file is read, so the
    // choices are kept even if the reading fails.
    settings.placement = dialog.m_nPlacement == 1 ? 1 : 0;
    settings.colours = dialog.m_nSecondChoice == 1 ? 1 : 0;
    settings.everyFrame = dialog.m_nOption != 0 ? 1 : 0;
    settings.Save();

    // The pictures are placed on frames of the animation's format.
    CFrameSet made;
    // All pictures are gathered in this separate set. The animation itself stays as it is until
    // InsertMadeFrames, which lets the steps before it simply return.
    if (made.CopySettingsFrom(frames) != VE_SUCCESS) {
        AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int files = static_cast<int>(dialog.m_strFiles.GetCount());
    ProgressRecord record;
    // The last argument allows three units for each file and is at least 3; four files give 12.
    CAnimationDoc::SetupProgress(&record, 100, nullptr, 0, document, 3 * std::max(1, files));
    CProgressTextScope ending(document, &record);
    const int insertion = ProfileInt(kImportSection, kInsertionModeEntry, 0);
    const int importValue = StoredImportValue();
    const int placement = PlacementModeOfChoice(settings.placement);
    for (POSITION at = dialog.m_strFiles.GetHeadPosition(); at != nullptr;) {
        const CString file = dialog.m_strFiles.GetNext(at);
        document->SetProgressText(&record, OpeningText(file));
        CFrameSet read;
        int type = 0;
        VeloqErrorCode code = ReadAnimation(AppCatalogue(), file, &record, &read, &type, insertion,
                                            importValue, 2, true);
        if (code == VE_SUCCESS) {
            // An animation without a size yet takes the first picture's.
            if (made.GetFrameCount() == 0 && (made.GetWidth() <= 0 || made.GetHeight() <= 0))
                made.SetSize(read.GetWidth(), read.GetHeight());
            code = AppendPicturesAsFrames(read, made, placement, FALSE, dialog.m_nDelay,
                                          settings.everyFrame != 0);
        }
        // This leaves the loop, not the method: frames that earlier files have put into the set
        // are still inserted. The same holds after the message for a file that cannot be read.
        if (code == VE_CANCELLED)
            break;
        if (code != VE_SUCCESS) {
            ShowFileMessage(IDS_FILE_READ_FAILED, file, MB_ICONHAND);
            break;
        }
        // All or nothing: past the model's limit no file more is read and nothing is inserted.
        if (count + made.GetFrameCount() > CFrameSet::kFrameLimit) {
            AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    if (made.GetFrameCount() == 0)
        return;
    // Position 1 becomes index 0, in front of everything; count + 1 becomes count, behind the last
    // frame.
    const int index = std::clamp(dialog.m_nPosition - 1, 0, count);
    InsertMadeFrames(made, index);
}

// ---- The file name for copying --------------------------------------------------------------

void CFrameStripView::OnShowFileNameText()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || document->GetPathName().IsEmpty())
        return;
    CTextCopyDialog dialog(FileNameText(document->GetPathName(), document->GetTitle()), this);
    dialog.DoModal();
}

// Tests the same conditions as OnShowFileNameText, so the command is enabled just when it would
// open its dialog. A change to one belongs in the other.
void CFrameStripView::UpdateNeedsPath(CCmdUI* pCmdUI)
{
    CAnimationDoc* document = GetAnimationDoc();
    pCmdUI->Enable(document && !document->IsDocumentBusy() && !document->GetPathName().IsEmpty());
}

// ---- Frames to a folder ---------------------------------------------------------------------

void CFrameStripView::OnExportFramesToFolder()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || GetFrameCount() == 0)
        return;
    CFrameSet& frames = document->FrameSet();
    const int count = frames.GetFrameCount();
    // The flag as the layers stand now: its stored start value (1) would refuse every export.
    if (CAnimFrame* first = frames.GetFrame(0); first && first->UpdateSingleLayerFlag() != 0) {
        AfxMessageBox(IDS_EXPORT_SINGLE_LAYER, MB_OK | MB_ICONSTOP);
        return;
    }
    CWinApp* app = AfxGetApp();
    const CString stored = app ? app->GetProfileString(kExportFolderSection, "Folder", "") : "";
    COutputFolderDialog dialog(this, 1, 1);
    dialog.m_strFolder = ExportFramesFolder(stored, GetExternalEditor());
    CString folder, stem, extension;
    // An unsaved document has no path, so its title is split instead. Of the three parts the stem
    // alone is used here.
    SplitExportName(document->GetPathName().IsEmpty() ? document->GetTitle()
                                                      : document->GetPathName(),
                    &folder, &stem, &extension);
    dialog.m_strStem = TitleAsFileName(stem);
    const int selected = m_selection.CountSelected();
    // Preset just for a real part of the animation: 3 of 10 frames selected sets it, none or all
    // 10 do not.
    dialog.m_bSelectedPreset = selected > 0 && selected < count;
    // The types a module writes, PNG first.
    std::vector<SaveTypeChoice> choices = WritablePictureChoices(AppCatalogue());
    // The stable form keeps the remaining types in the order in which the catalogue listed them.
    std::stable_partition(choices.begin(), choices.end(), [](const SaveTypeChoice& choice) {
        return choice.type == kSequencePngType;
    });
    // Names and extensions are filled in step with the choices, because m_nFileType is later used
    // as an index into choices. With no writable type the dialog keeps its own lists, and the
    // bounds test below skips the type.
    if (!choices.empty()) {
        dialog.m_typeNames.clear();
        dialog.m_typeExtensions.clear();
        for (const SaveTypeChoice& choice : choices) {
            dialog.m_typeNames.push_back(choice.label);
            dialog.m_typeExtensions.push_back("." + choice.extension);
        }
    }
    if (dialog.DoModal() != IDOK)
        return;
    std::vector<int> list;
    if (dialog.m_nFrames == 0) {
        list = FramesOfRange(1, count, 1, count);
    } else {
        for (int i = m_selection.NextSelected(-1); i >= 0 && i < count;
             i = m_selection.NextSelected(i))
            list.push_back(i);
    }
    // Reached when the selected frames were asked for and none is selected.
    if (list.empty())
        return;
    FramesToFolderValues values;
    values.baseName = dialog.m_strStem;
    values.extension = dialog.m_strExtension;
    // The dialog's extensions carry a leading dot and the name pattern adds one itself, so ".png"
    // has to become "png".
    values.extension.TrimLeft('.');
    if (dialog.m_nFileType >= 0 && static_cast<size_t>(dialog.m_nFileType) < choices.size())
        values.options.Reset(choices[static_cast<size_t>(dialog.m_nFileType)].type);
    // The dialog's value counts from 0: choice 0 means one digit, choice 3 means four.
    const int digits = std::clamp(dialog.m_nDigits + 1, 1, 9);
    // Base "walk", four digits, number 7 and "png" give "walk0007.png". The width is a minimum:
    // with two digits, 123 is still written in full.
    values.name = [digits](const CString& base, int number, int, const CString& ext) {
        CString path;
        path.Format("%s%0*d.%s", static_cast<LPCSTR>(base), digits, number,
                    static_cast<LPCSTR>(ext));
        return path;
    };
    values.flatten = dialog.m_bFlatten != 0;
    // Stored before the writing starts, so the folder is offered again even after a failed or
    // cancelled export.
    if (app)
        app->WriteProfileString(kExportFolderSection, "Folder", dialog.m_strFolder);
    VeloqErrorCode code =
        WriteFramesToFolder(document, dialog.m_strFolder, dialog.m_nStartNumber, list, values);
    // A cancelled export and an error that was already shown need no further message.
    if (code != VE_SUCCESS && code != VE_CANCELLED && code != VE_ALREADY_REPORTED)
        ShowFileMessage(IDS_EXPORT_WRITE_FAILED, dialog.m_strFolder, MB_ICONSTOP);
}
