// The document's saving: Save, Save As and the write itself, over the file commands.
#include <shell/animation_doc.h>

#include <shell/animation_files.h>
#include <shell/document_classes.h>
#include <shell/document_files.h>
#include <shell/file_commands.h>
#include <shell/file_messages.h>
#include <shell/frame_export.h>
#include <shell/kinemo_app.h>
#include <shell/shell_utilities.h>

#include "resources/file_commands_ids.h"

#include <dialogs/export_job.h>
#include <formats/filter_catalogue.h>
#include <model/frame_set.h>

#include <afxwin.h>

#include <list>

void CAnimationDoc::OnFileSave()
{
    if (IsDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // A type that is read but never written goes to Save As.
    if (SaveNeedsNewName(GetFileType())) {
        ShowFileMessage(IDS_FILE_TYPE_READ_ONLY, nullptr, MB_ICONEXCLAMATION);
        OnFileSaveAs();
        return;
    }
    DoFileSave();
}

void CAnimationDoc::OnFileSaveAs()
{
    if (IsDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    DoSave(nullptr, TRUE);
}

BOOL CAnimationDoc::DoFileSave()
{
    // A path the user may not write is asked for anew.
    if (!MayWritePath(GetPathName()) || SaveNeedsNewName(GetFileType()))
        return DoSave(nullptr, TRUE);
    return DoSave(GetPathName(), TRUE);
}

BOOL CAnimationDoc::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    CString name = lpszPathName ? lpszPathName : "";
    if (name.IsEmpty()) {
        name = GetPathName();
        if (name.IsEmpty() && bReplace)
            name = TitleAsFileName(GetTitle());
        int type = GetFileType();
        if (SaveNeedsNewName(type))
            type = kFileTypeGif;
        // Layers beyond the first survive only in the own file.
        if (GetPathName().IsEmpty() && m_frames.GetLayersPerFrame() > 1)
            type = kFileTypeOwn;
        if (!PromptForSaveFile(
                AppCatalogue(), name, AFX_IDS_SAVEFILE,
                OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHOWHELP | OFN_OVERWRITEPROMPT, &type))
            return FALSE;
        SetFileType(type);
    }
    BOOL saved;
    {
        CWaitCursor wait;
        saved = OnSaveDocument(name);
    }
    // A failed save has written nothing: there is no new file to take back.
    if (!saved)
        return FALSE;
    if (bReplace) {
        SetPathName(name);
        if (CFrameStripView* strip = FindFrameStripView())
            strip->Invalidate();
    }
    return TRUE;
}

BOOL CAnimationDoc::OnSaveDocument(LPCSTR lpszPathName)
{
    if (!lpszPathName || m_frames.GetFrameCount() == 0 || IsDocumentBusy())
        return FALSE;
    std::unique_ptr<CFrameSet> reduced;
    VeloqErrorCode code;
    {
        CDocumentBusyScope busy(this);
        ProgressRecord record;
        SetupProgress(&record, 100, SavingText(lpszPathName), 0, this, 0);
        code = SaveAnimationFile(AppCatalogue(), lpszPathName, &m_frames, GetFileType(), &record,
                                 &reduced);
        SetProgressText(&record, nullptr);
        // The frames written, reduced on a copy, become the document's as one undo step.
        if (code == VE_SUCCESS && reduced) {
            FrameCommandInfo info;
            info.undoName = IDS_UNDO_REDUCE_NAME;
            info.undoDescription = IDS_UNDO_REDUCE_TEXT;
            info.undoScope = kUndoAllFrames | kUndoSettings;
            info.hint = kHintFramesRebuilt;
            info.resetPalette = false;
            CFrameSelection* selection = GetCommandSelection();
            RecordFrameChange(info, selection, [&]() {
                std::list<int32_t> removed = reduced->GetRemovedIndices();
                m_frames.DeleteAllFrames();
                VeloqErrorCode copied = m_frames.CopyFrom(*reduced);
                m_frames.ClearRemovedIndices();
                // The selection follows the frames the reduction dropped.
                if (copied == VE_SUCCESS)
                    FixSelectionForRemovedFrames(selection, &removed);
                return copied;
            });
        }
    }
    if (code != VE_SUCCESS) {
        if (code != VE_CANCELLED && code != VE_ALREADY_REPORTED)
            ShowErrorCode(code);
        return FALSE;
    }
    MarkSaved();
    return TRUE;
}
