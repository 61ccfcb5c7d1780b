// Exporting selected frames to numbered picture files.
#include <shell/frame_export.h>

#include <shell/animation_doc.h>
#include <shell/file_messages.h>
#include <shell/format_file_dialog.h>
#include <shell/kinemo_app.h>
#include <shell/temp_file.h>

#include "resources/file_commands_ids.h"
#include "resources/frame_export_ids.h"

#include <dialogs/option_dialogs.h>

#include <formats/filter_catalogue.h>
#include <formats/module_image_block.h>
#include <formats/module_jobs.h>
#include <model/frame.h>
#include <model/frame_selection.h>
#include <model/frame_set.h>
#include <vdibcore/packed_dib.h>

#include <afxdlgs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char kUnit[] = "frame_export.cpp";
// The profile section that holds the folder and picture type of the last accepted export.
// ExportSelectedFrames reads both before its dialog opens and writes them back after it is
// accepted.
constexpr char kExportSection[] = "Export Frames";

// A folder of that name counts as existing too, so it also leads to the overwrite question in
// ExportFrameFiles.
bool PathExists(const CString& path)
{
    return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// An empty folder gives the bare name, "/" gives "/a.png", and "pics" gives "pics/a.png".
CString JoinPath(const CString& folder, const CString& name)
{
    if (folder.IsEmpty())
        return name;
    if (folder[folder.GetLength() - 1] == '/')
        return folder + name;
    return folder + "/" + name;
}

// Copies of the current layer's image and mask (none when it has none).
VeloqErrorCode CopyCurrentLayer(const CAnimFrame& frame, MemoryHandle* image, MemoryHandle* mask)
{
    MemoryHandle sources[2] = {frame.GetLayerImageHandle(), frame.GetLayerMaskHandle()};
    MemoryHandle* targets[2] = {image, mask};
    // The targets are not written on this path, so the caller has to set both to null beforehand,
    // as WriteFrameFile does.
    if (!sources[0])
        return VE_NO_IMAGE;
    for (int i = 0; i < 2; ++i) {
        *targets[i] = nullptr;
        // Only the mask can be missing here, since the image was checked above. Its target stays
        // null, which the caller takes as "no mask".
        if (!sources[i])
            continue;
        VeloqErrorCode code = CopyDib(sources[i], targets[i]);
        if (code != VE_SUCCESS) {
            // A failure in the second pass means the image copy from the first already exists. It
            // is freed here and its target cleared, so the caller has no image to free after an
            // error.
            if (i == 1)
                PLK_GlobalFree(*image, kUnit, __LINE__);
            *image = nullptr;
            return code;
        }
    }
    return VE_SUCCESS;
}

} // namespace

std::vector<SaveTypeChoice> WritablePictureChoices(CFilterCatalogue* catalogue)
{
    // Only the types a module writes: the others would refuse every frame.
    std::vector<SaveTypeChoice> choices = FillChoiceList(catalogue, false);
    // A type is dropped both when it has no entry set and when its set has no write entry, so the
    // list can end up empty. ExportSelectedFrames allows for that before taking the first choice.
    std::erase_if(choices, [](const SaveTypeChoice& choice) {
        const FormatEntrySet* entries = FormatEntriesOf(choice.type);
        return !entries || !entries->write;
    });
    return choices;
}

// The class check comes before the static_cast because the running application may be of another
// class, which has no Catalogue() to ask.
CFilterCatalogue* AppCatalogue()
{
    CWinApp* app = AfxGetApp();
    // Without the application (a document on its own) the process's catalogue serves.
    return app && app->IsKindOf(RUNTIME_CLASS(CKinemoApp))
               ? &static_cast<CKinemoApp*>(app)->Catalogue()
               : CFilterCatalogue::Instance();
}

// Splits at the last separator of either kind and then at the last dot of the name:
// "pics\run/walk.v2.png" gives "pics\run", "walk.v2" and "png". A path without a separator gives
// an empty folder, and a name without a dot an empty extension. The folder is assigned while the
// path is still needed, so the two must not be the same string.
void SplitExportName(const CString& path, CString* folder, CString* base, CString* extension)
{
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    // The root keeps its separator.
    *folder = slash > 0 ? path.Left(slash) : (slash == 0 ? CString("/") : CString());
    CString name = path.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    *base = dot >= 0 ? name.Left(dot) : name;
    *extension = dot >= 0 ? name.Mid(dot + 1) : CString();
}

// The message is shown here, so a caller that gets false only has to leave.
bool LayeredExportPossible(bool layered, const char* path)
{
    if (!layered)
        return true;
    // The writing host hands a module one composed picture, never the layers: rather than write
    // a flat file under a layered type, nothing is written and the user is told why.
    ShowFileMessage(IDS_EXPORT_NO_LAYERED_WRITER, path, MB_ICONINFORMATION);
    return false;
}

// Runs the plan frame by frame, in the order of plan.frames, and leaves naming, asking and writing
// to its callbacks. A cancel or a failed write ends the run at once. Files written before that
// stay on disk and are listed in the result, while the frames after it are listed nowhere.
FrameExportResult ExportFrameFiles(const FrameExportPlan& plan)
{
    FrameExportResult result;
    CQuestionSeries series;
    for (int index : plan.frames) {
        const CString name = plan.name(index);
        const CString path = JoinPath(plan.folder, name);
        // Only a path already in use leads to a question. The question is handed to the series as
        // a callable, so it is the series that decides whether to show it. A free path counts as a
        // yes without involving the series.
        const int answer = PathExists(path)
                               ? series.Answer([&] { return plan.ask(plan.folder, name); })
                               : CQuestionDlg::kYes;
        if (answer == CQuestionDlg::kCancel) {
            result.code = VE_CANCELLED;
            return result;
        }
        // Cancel was dealt with above, so whatever is not a yes here passes over this one file and
        // the loop goes on.
        if (!CQuestionSeries::IsYes(answer)) {
            result.skipped.push_back(path);
        } else {
            VeloqErrorCode code = plan.write(index, path);
            if (code != VE_SUCCESS) {
                result.code = code;
                return result;
            }
            result.written.push_back(path);
        }
    }
    return result;
}

// Gets the frame's picture, either rendered or as a copy of its current layer, has the module save
// it to a temporary file, and commits that file to the wanted name only once the save has
// succeeded. The frame's own handles are never given to the module.
VeloqErrorCode WriteFrameFile(CFilterCatalogue* catalogue, const char* fileName,
                              const ModuleImageBlock& options, CFrameSet* frames, int index,
                              EFrameImage what)
{
    if (!catalogue || !frames || !fileName || !*fileName)
        return VE_INVALID_PARAMETER;
    CAnimFrame* frame = frames->GetFrame(index);
    if (!frame)
        return VE_INVALID_PARAMETER;
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    VeloqErrorCode code = what == EFrameImage::Flattened
                              ? frame->RenderToDib(&image, &mask, nullptr)
                              : CopyCurrentLayer(*frame, &image, &mask);
    if (code != VE_SUCCESS)
        return code;
    // The module works on a copy: it may change the record.
    ModuleImageBlock block = options;
    CTempFile temp(fileName, fileName);
    if (temp.GetTempPath().IsEmpty()) {
        code = VE_FILE_NOT_ACCESSIBLE;
    } else {
        code = CFormatJobs(catalogue).SaveImage(temp.GetTempPath(), &block, image, mask, nullptr,
                                                nullptr);
        // A failed save removes the temporary file and skips Commit, so a half-written picture
        // does not take the place of the target.
        if (code != VE_SUCCESS) {
            temp.DeleteTemp();
        } else {
            uint16_t committed = temp.Commit();
            // The picture was saved but could not be given its name, so the message tells the user
            // which temporary path holds it. The code VE_ALREADY_REPORTED keeps the write callback
            // in ExportSelectedFrames from showing a second message.
            if (committed == CTempFile::kRenameFailed) {
                ShowFileMessage(IDS_FILE_KEPT_AS, temp.GetTempPath(), MB_ICONSTOP);
                code = VE_ALREADY_REPORTED;
            } else if (committed != CTempFile::kCommitted) {
                code = VE_FILE_NOT_ACCESSIBLE;
            }
        }
    }
    // Both handles belong to this function, so the outcomes of the save all meet here instead of
    // returning early.
    PLK_GlobalFree(image, kUnit, __LINE__);
    if (mask)
        PLK_GlobalFree(mask, kUnit, __LINE__);
    return code;
}

void ExportSelectedFrames(CAnimationDoc* document)
{
    if (!document)
        return;
    if (document->IsDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    CFrameSet& frames = document->FrameSet();
    std::vector<int> selected;
    // Used for the suggested file name and as the frame to export when none is selected. A
    // negative current index from the selection is raised to 0.
    int current = 0;
    if (const CFrameSelection* selection = document->GetCommandSelection()) {
        for (int i = 0; i < frames.GetFrameCount(); ++i)
            if (selection->IsSelected(i))
                selected.push_back(i);
        current = std::max(0, selection->GetCurrent());
    }
    // In an animation without frames, 0 < 0 fails, the list stays empty and the command ends below
    // without a dialog.
    if (selected.empty() && current < frames.GetFrameCount())
        selected.push_back(current);
    if (selected.empty())
        return;

    // A document that has no path yet lends its title as the base name, and the folder then
    // usually comes out empty.
    CString documentName = document->GetPathName();
    CString folder, base, extension;
    SplitExportName(documentName.IsEmpty() ? document->GetTitle() : documentName, &folder, &base,
                    &extension);
    CString format;
    if (!format.LoadString(IDS_EXPORT_FRAME_NAME))
        format = "%s_%d";
    CString initialName;
    // The text from the resources must take the string first and the number second. With the
    // fallback, base "walk" and current frame 3 give "walk_3".
    initialName.Format(format, static_cast<LPCSTR>(base), current);

    CFilterCatalogue* catalogue = AppCatalogue();
    const bool several = selected.size() > 1;
    CWinApp* app = AfxGetApp();
    CNumberedSaveDialog dialog(initialName, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHOWHELP,
                               nullptr, app ? app->m_pMainWnd : nullptr, several);
    std::vector<SaveTypeChoice> choices = WritablePictureChoices(catalogue);
    // A missing or non-positive stored type is replaced by the first writable choice, if there is
    // one.
    int type = app ? app->GetProfileInt(kExportSection, "Type", -1) : -1;
    if (type <= 0 && !choices.empty())
        type = choices.front().type;
    dialog.SetChoices(catalogue, choices, type);
    CString title;
    // The dialog structure keeps a bare pointer into this string, so title must stay alive and
    // unchanged until DoModal returns. The same goes for storedFolder below.
    if (title.LoadString(several ? IDS_EXPORT_TITLE_MANY : IDS_EXPORT_TITLE_ONE))
        dialog.m_ofn.lpstrTitle = title;
    CString storedFolder = app ? app->GetProfileString(kExportSection, "Folder", "") : CString();
    // The folder of the last export comes first; the document's own folder serves only when none
    // is stored.
    if (storedFolder.IsEmpty())
        storedFolder = folder;
    if (!storedFolder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = storedFolder;
    if (dialog.DoModal() != IDOK)
        return;

    const CString chosen = dialog.GetPathName();
    // Comes before the profile is written, so a refused layered export does not change the
    // remembered folder and type.
    if (!LayeredExportPossible(dialog.IsLayered(), chosen))
        return;
    // From here on folder, base and extension describe the name picked in the dialog, no longer
    // the document's.
    SplitExportName(chosen, &folder, &base, &extension);
    if (app) {
        app->WriteProfileString(kExportSection, "Folder", folder);
        app->WriteProfileInt(kExportSection, "Type", dialog.GetChosenType());
    }
    const ModuleImageBlock options = dialog.GetOptions();
    const int count = frames.GetFrameCount();
    // The callbacks hold references to locals, among them the dialog, which BuildName still needs
    // after it has closed. The plan must therefore not outlive this function.
    FrameExportPlan plan;
    plan.frames = selected;
    plan.folder = folder;
    plan.name = [&](int index) { return dialog.BuildName(base, index, count, extension); };
    plan.ask = [&](const CString& where, const CString& name) {
        CQuestionDlg question(where, name, app ? app->m_pMainWnd : nullptr);
        return static_cast<int>(question.DoModal());
    };
    plan.write = [&](int index, const CString& path) {
        // The document is busy only while one file is being written, not while a question or
        // message is on screen. Keep the two calls paired: a return between them would leave the
        // document busy, and the next export would only beep.
        document->BeginDocumentBusy();
        VeloqErrorCode code = WriteFrameFile(catalogue, path, options, &frames, index);
        document->EndDocumentBusy();
        if (code != VE_SUCCESS && code != VE_ALREADY_REPORTED && code != VE_CANCELLED)
            ShowFileMessage(IDS_EXPORT_WRITE_FAILED, path, MB_ICONSTOP);
        return code;
    };
    // The result is not needed here: plan.write has dealt with its own failures, and a cancel
    // calls for no message.
    ExportFrameFiles(plan);
}

void CAnimationDoc::OnFileExportFrames()
{
    ExportSelectedFrames(this);
}
