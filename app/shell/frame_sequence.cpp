/*
 * Writes chosen frames of an animation as numbered picture files into one folder. The strip's
 * command gathers folder, name, type and range through two dialogs, FramesOfRange turns the range
 * into indices, and WriteFramesToFolder writes one file per index under the document's progress
 * display. Users count frames from 1, while the index list counts from 0. Folder and type are kept
 * in the application's profile for the next run.
 */
#include <shell/frame_sequence.h>

#include <shell/animation_doc.h>
#include <shell/file_messages.h>
#include <shell/format_file_dialog.h>
#include <shell/frame_export.h>
#include <shell/frame_strip_view.h>

#include "resources/frame_export_ids.h"
#include "resources/strip_commands_ids.h"

#include <formats/filter_catalogue.h>

#include <algorithm>

namespace {

constexpr char kSequenceSection[] = "Frame Sequence";

// Only a trailing "/" counts as a separator; after any other ending one is inserted. An empty
// folder yields the bare name.
CString JoinFolder(const CString& folder, const CString& name)
{
    if (folder.IsEmpty())
        return name;
    return folder[folder.GetLength() - 1] == '/' ? folder + name : folder + "/" + name;
}

} // namespace

FramesToFolderValues::FramesToFolderValues()
{
    options.Reset(kSequencePngType);
}

// Takes one-based numbers with both ends included and returns zero-based indices. The range is cut
// to 1 to count and the step raised to 1: first 2, last 9, step 3 with 8 frames visits 2, 5, 8 and
// returns 1, 4, 7. If first ends up beyond last, the list is empty.
std::vector<int> FramesOfRange(int first, int last, int step, int count)
{
    std::vector<int> frames;
    first = std::max(1, first);
    last = std::min(last, count);
    step = std::max(1, step);
    for (int number = first; number <= last; number += step)
        frames.push_back(number - 1);
    return frames;
}

VeloqErrorCode WriteFramesToFolder(CAnimationDoc* document, const CString& folder, int startNumber,
                                   const std::vector<int>& frames,
                                   const FramesToFolderValues& values,
                                   std::vector<CString>* written)
{
    if (!document || frames.empty())
        return VE_INVALID_PARAMETER;
    CFrameSet& set = document->FrameSet();
    // Every index is checked before the first file is written, so a bad list leaves no partial
    // output.
    for (int index : frames)
        if (index < 0 || index >= set.GetFrameCount())
            return VE_INVALID_PARAMETER;
    CFilterCatalogue* catalogue = AppCatalogue();
    // One past the last number used: 12 frames from 0 are numbered 0 to 11 with a total of 12.
    const int total = startNumber + static_cast<int>(frames.size());
    CString base = JoinFolder(folder, values.baseName);
    return document->RunWithCallbacks(
        IDS_WRITE_FRAMES_PROGRESS, static_cast<int>(frames.size()), [&](ProgressRecord* progress) {
            for (size_t k = 0; k < frames.size(); ++k) {
                const int number = startNumber + static_cast<int>(k);
                CString path;
                // A naming function, when set, takes the place of the scheme in values.names.
                if (values.name)
                    path = values.name(base, number, total, values.extension);
                else
                    BuildSequenceFileName(values.names, base, number, total, values.extension,
                                          &path);
                VeloqErrorCode code = WriteFrameFile(
                    catalogue, path, values.options, &set, frames[k],
                    values.flatten ? EFrameImage::Flattened : EFrameImage::CurrentLayer);
                // The first failure ends the run; this loop does not remove the files already
                // written.
                if (code != VE_SUCCESS)
                    return code;
                if (written)
                    written->push_back(path);
                progress->SetStep(static_cast<int32_t>(k + 1));
                // Cancelling is noticed after a frame is complete, so that frame's path is already
                // in the written list.
                if (progress->Update() == 1)
                    return VE_CANCELLED;
            }
            return VE_SUCCESS;
        });
}

// ---- The command ----------------------------------------------------------------------------

void CFrameStripView::OnWriteFrameSequence()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || GetFrameCount() == 0)
        return;
    CWinApp* app = AfxGetApp();
    CFilterCatalogue* catalogue = AppCatalogue();
    CString folder = app ? app->GetProfileString(kSequenceSection, "Folder", "") : CString();
    // Nothing remembered yet: start in the folder of the document itself.
    if (folder.IsEmpty()) {
        CString documentFolder, name, extension;
        SplitExportName(document->GetPathName(), &documentFolder, &name, &extension);
        folder = documentFolder;
    }
    CString initial = document->GetTitle();
    CNumberedSaveDialog dialog(initial, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, nullptr, this, true);
    std::vector<SaveTypeChoice> choices = WritablePictureChoices(catalogue);
    int type =
        app ? app->GetProfileInt(kSequenceSection, "Type", kSequencePngType) : kSequencePngType;
    dialog.SetChoices(catalogue, choices, type);
    // The dialog structure keeps only a pointer into this string, so folder must not change until
    // DoModal has returned.
    if (!folder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return;
    CFrameRangeDlg range(this);
    range.m_nFrameCount = GetFrameCount();
    range.m_strPath = dialog.GetPathName();
    range.m_nFirst = 1;
    range.m_nLast = GetFrameCount();
    if (range.DoModal() != IDOK)
        return;
    FramesToFolderValues values;
    CString extension;
    SplitExportName(dialog.GetPathName(), &folder, &values.baseName, &extension);
    // With no extension in the chosen name, the default one in values stays.
    if (!extension.IsEmpty())
        values.extension = extension;
    values.options = dialog.GetOptions();
    // The function holds the dialog by reference; values must therefore not be used after this
    // handler returns.
    values.name = [&dialog](const CString& base, int number, int total, const CString& ext) {
        return dialog.BuildName(base, number, total, ext);
    };
    values.flatten = range.m_nOption != 0;
    if (app) {
        // Stored before writing, so the choice is remembered even if the export fails or is
        // cancelled.
        app->WriteProfileString(kSequenceSection, "Folder", folder);
        app->WriteProfileInt(kSequenceSection, "Type", dialog.GetChosenType());
    }
    std::vector<int> frames =
        range.m_bAllFrames
            ? FramesOfRange(1, GetFrameCount(), 1, GetFrameCount())
            : FramesOfRange(range.m_nFirst, range.m_nLast, range.m_nStep, GetFrameCount());
    // File numbers start at 0 whichever frames were picked: exporting frames 5 to 7 gives numbers
    // 0 to 2.
    VeloqErrorCode code = WriteFramesToFolder(document, folder, 0, frames, values);
    // A cancelled run and an error the user has already been told about bring up no second
    // message.
    if (code != VE_SUCCESS && code != VE_CANCELLED && code != VE_ALREADY_REPORTED)
        ShowFileMessage(IDS_EXPORT_WRITE_FAILED, folder, MB_ICONSTOP);
}
