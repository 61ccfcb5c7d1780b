// The frame strip's frame-editing commands: effect results inserted after the current frame or
// put in place of the selected frames, blank frames, thinning out, fitting the window, and the
// update handlers that enable them.

#include <shell/strip_edit_commands.h>

#include <shell/frame_number_prompt.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/shell_ids.h>
#include <shell/shell_utilities.h>
#include <shell/undo_history.h>

#include "resources/strip_commands_ids.h"

#include <effecthost/chooser_ids.h>
#include <effecthost/choosers.h>
#include <effecthost/effect_host.h>

#include <dialogs/optimize_wizard.h>
#include <dialogs/option_dialogs.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <algorithm>
#include <utility>

namespace {

// The function-local static is built at the first call, so a paster can be installed at any point
// of the start-up. It is empty until SetClipboardFramePaster fills it, and OnPasteAtFrameNumber
// then reads the clipboard itself.
ClipboardFramePaster& Paster()
{
    static ClipboardFramePaster paster;
    return paster;
}

// Held in the same way as the paster; MakeEffectChooser asks it before it builds a dialog of its
// own.
EffectChooserFactory& Factory()
{
    static EffectChooserFactory factory;
    return factory;
}

// The program's choosers: the dialog of the template with the effect list and its folder.
template <class Dialog> class CChooserRun : public IEffectChooserRun
{
  public:
    // The effect list and the folder are set here, so they are in place before Prepare and Run use
    // the dialog.
    template <class... Args> explicit CChooserRun(Args&&... args) : m_dialog(args...)
    {
        IEffectHost& host = GetEffectHost();
        m_dialog.SetEffectList(host.GetEffectList());
        if (CKinemoApp* app = GetKinemoApp())
            m_dialog.SetEffectFolder(app->GetProgramFolder());
    }
    int Prepare(CFrameSet* animation, CFrameSelection* selection) override
    {
        return m_dialog.PrepareSourceDocuments(animation, selection);
    }
    INT_PTR Run() override { return m_dialog.DoModal(); }
    void GetResult(CFrameSet** result, int* first, int* last) override
    {
        m_dialog.GetResult(result, first, last);
    }
    bool ReplacesCurrent() const override
    {
        // Just the one-image dialog is asked for its check box. The compile-time test drops the
        // call for the other dialogs, which therefore need no GetCheckState.
        if constexpr (std::is_same_v<Dialog, COneImageEffectChooser>)
            return m_dialog.GetCheckState() != 0;
        return false;
    }

  private:
    Dialog m_dialog;
};

} // namespace

// Returns the paster that was installed before, so a caller can put it back later. An empty one
// restores the strip's own clipboard reading.
ClipboardFramePaster SetClipboardFramePaster(ClipboardFramePaster paster)
{
    return std::exchange(Paster(), std::move(paster));
}

EffectChooserFactory SetEffectChooserFactory(EffectChooserFactory factory)
{
    return std::exchange(Factory(), std::move(factory));
}

// An installed factory decides alone: even a null from it is returned, with no fall back to the
// dialogs below. An unknown template gives null too, which RunEffectChooser treats like a
// cancelled dialog.
std::unique_ptr<IEffectChooserRun> MakeEffectChooser(UINT templateId, CWnd* parent)
{
    if (Factory())
        return Factory()(templateId, parent);
    switch (templateId) {
    case IDD_EFFECT_CHOOSER:
        return std::make_unique<CChooserRun<CPreviewDialog>>(IDD_EFFECT_CHOOSER, parent);
    case IDD_TEXT_EFFECT_CHOOSER:
        return std::make_unique<CChooserRun<CTextEffectChooser>>(parent);
    case IDD_ONE_IMAGE_CHOOSER:
        return std::make_unique<CChooserRun<COneImageEffectChooser>>(parent);
    case IDD_RANGE_CHOOSER:
        return std::make_unique<CChooserRun<CRangeEffectChooser>>(parent);
    case IDD_RANGE_TEXT_CHOOSER:
        return std::make_unique<CChooserRun<CRangeTextEffectChooser>>(parent);
    default:
        return nullptr;
    }
}

// ---- Shared steps ---------------------------------------------------------------------------

bool CFrameStripView::IsUndoOn() const
{
    // Without the application object undo counts as switched on.
    CKinemoApp* app = GetKinemoApp();
    return app == nullptr || app->GetUndoEnabled() != 0;
}

// Each strip keeps a selection of its own over the same frames. Edits use this walk to shift them
// all, this strip's included, whenever frames are added or removed.
void CFrameStripView::ForEachDocumentStrip(const std::function<void(CFrameStripView*)>& visit)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        return;
    POSITION position = document->GetFirstViewPosition();
    while (position)
        if (auto* strip = dynamic_cast<CFrameStripView*>(document->GetNextView(position)))
            visit(strip);
}

// Runs a change as one undo step: the action is created, the change is made, and the action goes
// into the history only if the change succeeded. The result of the change is passed on, and
// VE_ALREADY_REPORTED means that the user has seen a message and the change was not run. Callers
// must have made sure that there is a document.
VeloqErrorCode CFrameStripView::RecordEdit(UINT name, UINT description, unsigned scope,
                                           EUndoMissing missing,
                                           const std::function<VeloqErrorCode()>& change, int frame)
{
    CAnimationDoc* document = GetAnimationDoc();
    CUndoHistory& history = document->UndoHistory();
    std::unique_ptr<CUndoAction> action;
    if (IsUndoOn()) {
        // Has to come before the change, since it is given the frames and the selection as they
        // stand until then.
        action.reset(history.CreateAction(name, description, document->FrameSet(), &m_selection,
                                          scope, nullptr, frame));
        if (!action) {
            // Decides what happens when no undo action can be made: GoOn edits without one, the
            // other two show their message and give up before anything is changed.
            switch (missing) {
            case EUndoMissing::GoOn:
                break;
            case EUndoMissing::Message5435:
                AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
                return VE_ALREADY_REPORTED;
            case EUndoMissing::ErrorCode102:
                ShowErrorCode(VE_OUT_OF_MEMORY);
                return VE_ALREADY_REPORTED;
            }
        }
    }
    VeloqErrorCode code = change();
    if (code != VE_SUCCESS)
        return code;
    // The history owns the action once Add has accepted it, hence the release. Otherwise, also
    // with undo switched off, the history is emptied: its older steps describe frames from before
    // a change it knows nothing of.
    if (action && history.Add(action.get(), &m_selection))
        action.release();
    else
        history.Reset();
    return VE_SUCCESS;
}

// The common end of a successful edit. A negative frame number skips the scrolling.
void CFrameStripView::AfterFramesEdited(int current)
{
    CAnimationDoc* document = GetAnimationDoc();
    document->ResetGlobalPalette();
    // The layouts come first, because the visibility test and the scrolling below depend on where
    // the cells lie after the edit.
    ForEachDocumentStrip([](CFrameStripView* strip) { strip->UpdateStripLayout(); });
    if (current >= 0 && !IsCellVisible(current))
        ScrollToFrame(current);
    Invalidate();
    document->UpdateAllViews(nullptr, kHintFramesChanged);
    document->RefreshStatusPanes(this);
}

// Puts frames first to last of the source behind the current one and leaves them as this strip's
// selection. With five frames, current 2 and four new ones, they land at 3 to 6; if the current
// frame is replaced, they end up at 2 to 5. It is meant to run as the change of RecordEdit and
// shows no message itself.
VeloqErrorCode CFrameStripView::InsertFramesAfterCurrent(const CFrameSet& source, int first,
                                                         int last, bool replaceCurrent)
{
    CFrameSet& frames = GetAnimationDoc()->FrameSet();
    int count = frames.GetFrameCount();
    int current = m_selection.GetCurrent();
    // No current frame: after the last.
    int after = current >= 0 && current < count ? current : count - 1;
    // Replacing needs a real current frame. When the last frame merely stood in for a missing one,
    // it is kept.
    replaceCurrent = replaceCurrent && after >= 0 && after == current;
    int inserted = last - first + 1;
    // An empty animation has no frame to insert behind, so the frames go in at 0 instead.
    VeloqErrorCode code = after >= 0 ? frames.InsertFramesFrom(TRUE, after, &source, first, last)
                                     : frames.InsertFramesFrom(FALSE, 0, &source, first, last);
    if (code != VE_SUCCESS)
        return code;
    int at = after + 1;
    // Each strip's selection gets the new entries at the same place, so the marks behind them stay
    // with their frames.
    ForEachDocumentStrip(
        [&](CFrameStripView* strip) { strip->m_selection.InsertItems(inserted, at); });
    if (replaceCurrent) {
        // Deleted after the insertion has succeeded, so a failed insertion does not cost the
        // current frame. The new frames then move down by one, and at follows them.
        frames.DeleteFrame(current);
        ForEachDocumentStrip(
            [&](CFrameStripView* strip) { strip->m_selection.RemoveItems(1, current); });
        at = current;
    }
    // Clears the old selection, so that just the new frames are selected, with the first of them
    // as current frame and anchor. Other strips keep their own marks.
    m_selection.SelectIndexOrAll(-1, 0);
    m_selection.SetRange(at, at + inserted - 1, 1);
    m_selection.SetCurrent(at);
    m_selection.SetAnchor(at);
    m_selection.FlushChanges();
    return VE_SUCCESS;
}

// ---- Effect insertion and replacement -------------------------------------------------------

bool CFrameStripView::RunEffectChooser(UINT templateId, EffectRun* run)
{
    // The chooser is kept in run and not in a local, because the caller still asks it afterwards
    // whether the current frame is to be replaced.
    run->chooser = MakeEffectChooser(templateId, this);
    if (!run->chooser)
        return false;
    CFrameSet& frames = GetAnimationDoc()->FrameSet();
    // A failed preparation and a cancelled dialog both end here as false, without a message from
    // this method.
    if (run->chooser->Prepare(&frames, &m_selection) != 0 || run->chooser->Run() != IDOK)
        return false;
    run->chooser->GetResult(&run->result, &run->first, &run->last);
    // The rendered frames must be there, first to last.
    return run->result && run->first >= 0 && run->last >= run->first &&
           run->last < run->result->GetFrameCount();
}

// The common path of the three inserting commands: choose an effect, check the room, insert as one
// undo step, refresh. A template that is not in the table does nothing.
void CFrameStripView::RunEffectInsertion(UINT templateId)
{
    struct Texts
    {
        UINT id;
        UINT name;
        UINT description;
        // The three commands differ in how they react when no undo action can be made; RecordEdit
        // acts on this value.
        EUndoMissing missing;
    };
    static constexpr Texts kTexts[] = {
        {IDD_EFFECT_CHOOSER, IDS_TRANSITION_UNDO, IDS_TRANSITION_UNDO_DESCRIPTION,
         EUndoMissing::GoOn},
        {IDD_TEXT_EFFECT_CHOOSER, IDS_TEXT_EFFECT_UNDO, IDS_TEXT_EFFECT_UNDO_DESCRIPTION,
         EUndoMissing::Message5435},
        {IDD_ONE_IMAGE_CHOOSER, IDS_ONE_IMAGE_UNDO, IDS_ONE_IMAGE_UNDO_DESCRIPTION,
         EUndoMissing::ErrorCode102},
    };
    const Texts* texts = nullptr;
    for (const Texts& entry : kTexts)
        if (entry.id == templateId)
            texts = &entry;
    CAnimationDoc* document = GetAnimationDoc();
    if (!texts || !document || document->IsDocumentBusy())
        return;
    CDocumentBusyScope busy(document);
    CFrameSet& frames = document->FrameSet();
    EffectRun run;
    if (!RunEffectChooser(templateId, &run))
        return;
    CFrameSet* result = run.result;
    const int first = run.first, last = run.last;
    bool replace = templateId == IDD_ONE_IMAGE_CHOOSER && run.chooser->ReplacesCurrent();
    // Counts the net growth: frames 0 to 9 add ten, or nine when one of them takes the place of
    // the current frame.
    int added = last - first + 1 - (replace && m_selection.GetCurrent() >= 0 ? 1 : 0);
    // All or nothing: the model's limit is checked before anything is recorded.
    if (frames.GetFrameCount() + added > CFrameSet::kFrameLimit) {
        AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    VeloqErrorCode code =
        RecordEdit(texts->name, texts->description, kUndoAllFrames, texts->missing,
                   [&]() { return InsertFramesAfterCurrent(*result, first, last, replace); });
    // RecordEdit has shown its message already, and a second one for the same failure would follow
    // without this return.
    if (code == VE_ALREADY_REPORTED)
        return;
    if (code != VE_SUCCESS) {
        AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    AfterFramesEdited(m_selection.GetCurrent());
}

// Overwrites the selected frames with the effect's frames. The number of frames stays the same, so
// no selection has to be shifted and the undo step covers the selected frames alone.
void CFrameStripView::RunEffectReplacement(UINT templateId)
{
    UINT name = templateId == IDD_RANGE_CHOOSER ? IDS_RANGE_EFFECT_UNDO : IDS_RANGE_TEXT_UNDO;
    UINT description = templateId == IDD_RANGE_CHOOSER ? IDS_RANGE_EFFECT_UNDO_DESCRIPTION
                                                       : IDS_RANGE_TEXT_UNDO_DESCRIPTION;
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || m_selection.CountSelected() == 0)
        return;
    CDocumentBusyScope busy(document);
    CFrameSet& frames = document->FrameSet();
    EffectRun run;
    if (!RunEffectChooser(templateId, &run))
        return;
    CFrameSet* result = run.result;
    const int first = run.first, last = run.last;
    VeloqErrorCode code =
        RecordEdit(name, description, kUndoSelectedFrames, EUndoMissing::Message5435, [&]() {
            // Pairwise: a short result replaces as many selected frames as it has.
            int next = first;
            // With frames 1, 3 and 6 selected and a result of two frames, 1 and 3 are replaced and
            // 6 stays. Result frames beyond the number of selected ones are left unused.
            for (int index = 0; index < frames.GetFrameCount() && next <= last; ++index) {
                if (!m_selection.IsSelected(index))
                    continue;
                CAnimFrame* frame = frames.GetFrame(index);
                // The assignment of a frame yields an error code, and the first failure ends the
                // loop. RunEffectChooser has checked that first to last lie within the result.
                VeloqErrorCode copied = *frame = *result->GetFrame(next++);
                if (copied != VE_SUCCESS)
                    return copied;
            }
            return VE_SUCCESS;
        });
    if (code == VE_ALREADY_REPORTED)
        return;
    if (code != VE_SUCCESS) {
        AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    AfterFramesEdited(m_selection.GetCurrent());
}

void CFrameStripView::OnInsertTransition()
{
    RunEffectInsertion(IDD_EFFECT_CHOOSER);
}

void CFrameStripView::OnInsertTextEffect()
{
    RunEffectInsertion(IDD_TEXT_EFFECT_CHOOSER);
}

void CFrameStripView::OnInsertOneImageEffect()
{
    RunEffectInsertion(IDD_ONE_IMAGE_CHOOSER);
}

void CFrameStripView::OnApplyRangeEffect()
{
    RunEffectReplacement(IDD_RANGE_CHOOSER);
}

void CFrameStripView::OnApplyRangeTextEffect()
{
    RunEffectReplacement(IDD_RANGE_TEXT_CHOOSER);
}

// ---- Blank frames, thinning out -------------------------------------------------------------

void CFrameStripView::OnInsertBlankFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy())
        return;
    CFrameSet& frames = document->FrameSet();
    const int count = frames.GetFrameCount();
    // Besides refusing a full animation, this leaves room for at least one frame, which the clamp
    // of the wanted number below relies on.
    if (count >= CFrameSet::kFrameLimit)
        return;
    CDocumentBusyScope busy(document);
    // The count and the choice come from the dialog's own settings.
    CNumericOptionsDlg dialog(this);
    dialog.m_nFrameCount = count;
    dialog.m_nPositionLimit = count + 1;
    // A current index beyond the last frame is pulled back; -1, for none, is let through and
    // becomes position 1 below.
    const int current = std::clamp(m_selection.GetCurrent(), -1, count - 1);
    dialog.m_nPosition = count == 0 ? 1 : std::max(current, 0) + 1;
    // The delay of the frame before the current one (frame 0's at 0), 10 without frames.
    dialog.m_nDelay = count == 0 ? 10 : frames.GetFrameDelay(std::max(0, current - 1));
    if (dialog.DoModal() != IDOK)
        return;
    // Limited to the room that is left: 20 frames wanted with room for 5 gives 5.
    const int wanted = std::clamp(dialog.m_nCount, 1, CFrameSet::kFrameLimit - count);
    const int index = std::clamp(dialog.m_nPosition - 1, 0, count);
    // Blank frames of the animation's format, or copies of the frame before the position.
    const CAnimFrame* model =
        dialog.m_nChoice == 1 && index > 0 ? frames.GetFrame(index - 1) : nullptr;
    // The frames are built in a set of their own, so a failure halfway returns with the animation
    // unchanged. It also keeps the model frame, which belongs to the animation, in place while it
    // is being copied.
    CFrameSet made;
    made.CopySettingsFrom(frames);
    for (int i = 0; i < wanted; ++i) {
        CAnimFrame* frame = nullptr;
        if (model) {
            // The copy is appended at the end, so the last frame of the set is the one just made.
            if (made.AppendCopyOfFrame(model) == VE_SUCCESS)
                frame = made.GetFrame(made.GetFrameCount() - 1);
        } else {
            frame = made.InsertFrames();
        }
        if (!frame) {
            AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Applies to copies as well: the delay from the dialog replaces the one copied from the
        // model frame.
        frame->SetDelay(dialog.m_nDelay);
    }
    InsertMadeFrames(made, index);
}

// The shared last step for blank frames and for frames from files. It inserts the set at the index
// as one undo step, then makes the first new frame current and anchor, and refreshes the views. A
// failure is shown here, unless it was reported already.
void CFrameStripView::InsertMadeFrames(CFrameSet& made, int index)
{
    VeloqErrorCode code =
        InsertFramesAt(made, index, IDS_INSERT_FRAME_UNDO, IDS_FRAME_CHANGE_UNDO, true);
    if (code != VE_SUCCESS) {
        if (code != VE_ALREADY_REPORTED)
            AfxMessageBox(IDS_FRAME_COMMAND_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_selection.SetCurrent(index);
    m_selection.SetAnchor(index);
    AfterFramesEdited(index);
}

void CFrameStripView::OnInsertFrameHere()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || GetFrameCount() >= CFrameSet::kFrameLimit)
        return;
    InsertFrameAfterCurrent();
}

// Thin out: every n-th frame of the selected frames (of all without a selection) leaves, as one
// step, after the dialog showed how many go and how many stay.
void CFrameStripView::OnThinOutFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || GetFrameCount() < 2)
        return;
    // A single selected frame is no range to thin, so it counts like no selection and the whole
    // animation is used.
    const CFrameSelection* selection = m_selection.CountSelected() > 1 ? &m_selection : nullptr;
    CFrameNumberDialog dialog(selection, GetFrameCount(), 2, this);
    if (dialog.DoModal() != IDOK || dialog.m_framesToRemove.empty())
        return;
    // No busy scope is held here, because ThinOutFrames refuses a busy document and takes a scope
    // itself.
    VeloqErrorCode code = ThinOutFrames(dialog.m_framesToRemove);
    if (code != VE_SUCCESS && code != VE_CANCELLED)
        ShowErrorCode(code);
}

void CFrameStripView::OnUpdateThinOutFrames(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsBusy() && GetFrameCount() >= 2);
}

// Removes the listed frames, given by index from 0, as one undo step, and returns the code without
// a message. The list may be unsorted and may hold duplicates: 5, 2, 5 becomes 2, 5. An empty list
// or an index outside the animation is refused before anything changes.
VeloqErrorCode CFrameStripView::ThinOutFrames(const std::vector<int>& listed)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CFrameSet& frames = document->FrameSet();
    std::vector<int> list = listed;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    // Once the list is sorted, its two ends are enough to check the whole of it.
    if (list.empty() || list.front() < 0 || list.back() >= frames.GetFrameCount())
        return VE_INVALID_PARAMETER;
    CDocumentBusyScope busy(document);
    VeloqErrorCode code = RecordEdit(IDS_THIN_OUT_UNDO, IDS_THIN_OUT_UNDO_DESCRIPTION,
                                     kUndoAllFrames, EUndoMissing::GoOn, [&]() {
                                         // Last first, so that the listed indices stay where they
                                         // were.
                                         for (auto it = list.rbegin(); it != list.rend(); ++it) {
                                             // With 2 and 5 listed, 5 goes first. Were 2 removed
                                             // first, the frame once at 5 would be at 4, and the
                                             // wrong one would go next.
                                             VeloqErrorCode deleted = frames.DeleteFrame(*it);
                                             if (deleted != VE_SUCCESS)
                                                 return deleted;
                                             int index = *it;
                                             ForEachDocumentStrip([&](CFrameStripView* strip) {
                                                 strip->m_selection.RemoveItems(1, index);
                                             });
                                         }
                                         int current =
                                             std::min(list.front(), frames.GetFrameCount() - 1);
                                         m_selection.SelectIndexOrAll(-1, 0);
                                         if (current >= 0) {
                                             m_selection.SetCurrent(current);
                                             m_selection.SetAnchor(current);
                                             m_selection.Select(current, 1);
                                         }
                                         m_selection.FlushChanges();
                                         return VE_SUCCESS;
                                     });
    if (code == VE_SUCCESS)
        AfterFramesEdited(m_selection.GetCurrent());
    return code;
}

// ---- Paste at a number, the wizard, the second tool ------------------------------------------

void CFrameStripView::OnPasteAtFrameNumber()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy())
        return;
    int count = GetFrameCount();
    CWinApp* app = AfxGetApp();
    int number = app ? app->GetProfileInt(kStripSettingsSection, "PasteNumber", 1) : 1;
    // The upper limit is at least 1, so the range stays valid for an empty animation, where 1 is
    // the one number allowed.
    number = std::clamp(number, 1, std::max(1, count));
    // A prompt that is not confirmed ends the command before the number is stored.
    if (!RunFrameNumberPrompt(this, EFrameNumberPrompt::PasteAt, std::max(1, count), &number))
        return;
    if (app)
        app->WriteProfileInt(kStripSettingsSection, "PasteNumber", number);
    if (!Paster()) {
        // The clipboard's frames through the strip's own reading, inserted at the number.
        CFrameSet pasted;
        // The set takes over the animation's settings before the clipboard is read into it. Each
        // later step runs only if the one before succeeded.
        VeloqErrorCode code = pasted.CopySettingsFrom(document->FrameSet());
        if (code == VE_SUCCESS)
            code = ReadClipboardFrames(&pasted);
        if (code == VE_SUCCESS)
            code = InsertFramesAt(pasted, std::min(number - 1, count), IDS_PASTE_AT_UNDO,
                                  IDS_PASTE_AT_UNDO_DESCRIPTION, false);
        pasted.DeleteAllFrames();
        if (code != VE_SUCCESS && code != VE_CANCELLED && code != VE_ALREADY_REPORTED)
            ShowErrorCode(code);
        return;
    }
    // An installed paster writes straight into the animation. The recording therefore wraps its
    // call, and the progress record is handed through to it.
    VeloqErrorCode code =
        document->RunWithCallbacks(IDS_PASTE_AT_PROGRESS, 0, [&](ProgressRecord* progress) {
            return RecordEdit(IDS_PASTE_AT_UNDO, IDS_PASTE_AT_UNDO_DESCRIPTION, kUndoAllFrames,
                              EUndoMissing::GoOn, [&]() {
                                  // The number of pasted frames is found from the count before and
                                  // after. With 10 frames, number 4 and three pasted, the new
                                  // frames are 3 to 5 and become the selection.
                                  int before = document->FrameSet().GetFrameCount();
                                  CFrameSelection pasted;
                                  VeloqErrorCode pasteCode =
                                      Paster()(document->FrameSet(), pasted, number - 1, progress);
                                  if (pasteCode != VE_SUCCESS)
                                      return pasteCode;
                                  int added = document->FrameSet().GetFrameCount() - before;
                                  int at = std::min(number - 1, before);
                                  ForEachDocumentStrip([&](CFrameStripView* strip) {
                                      strip->m_selection.InsertItems(added, at);
                                  });
                                  m_selection.SelectIndexOrAll(-1, 0);
                                  // If the paster succeeds without adding a frame, there is no
                                  // range to select and the selection stays empty.
                                  if (added > 0) {
                                      m_selection.SetRange(at, at + added - 1, 1);
                                      m_selection.SetCurrent(at);
                                      m_selection.SetAnchor(at);
                                  }
                                  m_selection.FlushChanges();
                                  return VE_SUCCESS;
                              });
        });
    // A success refreshes the views. A cancelled paste and an error that was already shown end
    // quietly.
    if (code == VE_SUCCESS)
        AfterFramesEdited(m_selection.GetCurrent());
    else if (code != VE_CANCELLED && code != VE_ALREADY_REPORTED)
        ShowErrorCode(code);
}

void CFrameStripView::OnReplaceByWizard()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || GetFrameCount() == 0)
        return;
    CFrameSet& frames = document->FrameSet();
    // The wizard works on this copy, so leaving it at any page does not touch the animation.
    CFrameSet working;
    VeloqErrorCode code = working.CloneFrom(frames);
    if (code != VE_SUCCESS) {
        ShowErrorCode(code);
        return;
    }
    CDocumentBusyScope busy(document);
    std::unique_ptr<CFrameSet> result;
    int mode = 0;
    // Error codes and a failed allocation can come out of the wizard as exceptions; both are
    // turned into a message here, before the animation has been changed.
    try {
        COptimizeWizard wizard(&working, this);
        // A property sheet run as a wizard returns ID_WIZFINISH for its last button; any other
        // value means that it was left.
        if (wizard.DoModal() != ID_WIZFINISH)
            return;
        // The result is taken over into a pointer declared outside the block, because the wizard
        // is destroyed at the end of it.
        result = wizard.TakeResult();
        mode = std::clamp(wizard.GetPaletteMode(), 0, 4);
    } catch (VeloqErrorCode thrown) {
        ShowErrorCode(thrown);
        return;
    } catch (const std::bad_alloc&) {
        ShowErrorCode(VE_OUT_OF_MEMORY);
        return;
    }
    if (!result)
        return;
    // The animation changes only once the wizard has its result: one undo step.
    code = RecordEdit(IDS_WIZARD_UNDO, IDS_WIZARD_UNDO_DESCRIPTION, kUndoAllFrames | kUndoSettings,
                      EUndoMissing::GoOn, [&]() {
                          VeloqErrorCode copied = frames.CopyFrom(*result);
                          if (copied != VE_SUCCESS)
                              return copied;
                          // The palette mode is a setting and not part of a frame, which is why
                          // the undo step covers the settings too.
                          frames.SetPaletteMode(mode);
                          int count = frames.GetFrameCount();
                          // The old marks have no meaning for the new frames, so each strip's
                          // selection is set up anew for the new count, with frame 0 selected if
                          // there is one.
                          ForEachDocumentStrip([count](CFrameStripView* strip) {
                              strip->m_selection.Init(count);
                              if (count > 0) {
                                  strip->m_selection.Select(0, 1);
                                  strip->m_selection.SetCurrent(0);
                                  strip->m_selection.SetAnchor(0);
                              }
                          });
                          return VE_SUCCESS;
                      });
    if (code != VE_SUCCESS) {
        if (code != VE_ALREADY_REPORTED)
            ShowErrorCode(code);
        return;
    }
    AfterFramesEdited(0);
}

// The strip shares ownership of the tool, and the panel is enabled just while there is one.
// Setting a null tool has the same effect as ReleaseSecondaryTool.
void CFrameStripView::SetSecondaryTool(std::shared_ptr<IStripSecondaryTool> tool)
{
    m_secondaryTool = std::move(tool);
    EnableToolPanel(m_secondaryTool != nullptr);
}

void CFrameStripView::ReleaseSecondaryTool()
{
    m_secondaryTool.reset();
    EnableToolPanel(false);
}

// Without a tool the notification is dropped, so callers need not ask first.
void CFrameStripView::NotifySecondaryTool(WPARAM first, LPARAM second)
{
    if (m_secondaryTool)
        m_secondaryTool->Notify(first, second);
}

// Each step may find nothing: a main window of another class or none, a tool bar whose window does
// not exist, or a bar without the panel. The call then has no effect.
void CFrameStripView::EnableToolPanel(bool enable)
{
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        if (main->FrameTools().m_hWnd)
            if (CWnd* panel = main->FrameTools().GetDlgItem(IDC_TOOL_PANEL))
                panel->EnableWindow(enable);
}

void CFrameStripView::OnFitFrameToStrip()
{
    ResizeFrameWindow();
}

// ---- Update handlers ------------------------------------------------------------------------

bool CFrameStripView::IsBusy() const
{
    // No document counts as busy, so the handlers that ask here disable their commands without a
    // test of their own.
    CAnimationDoc* document = GetAnimationDoc();
    return document == nullptr || document->IsDocumentBusy();
}

void CFrameStripView::UpdateNotBusy(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsBusy());
}

// Disables inserting at the limit, where OnInsertBlankFrames and OnInsertFrameHere would return at
// once.
void CFrameStripView::UpdateCanInsert(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsBusy() && GetFrameCount() < CFrameSet::kFrameLimit);
}

void CFrameStripView::UpdateHasFrames(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsBusy() && GetFrameCount() > 0);
}

void CFrameStripView::UpdateHasSelection(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsBusy() && m_selection.CountSelected() > 0);
}

void CFrameStripView::UpdateSelectionInRange(CCmdUI* pCmdUI)
{
    int count = GetFrameCount();
    int first = -1;
    // Stops at the first selected entry. The selection has its own length, so the index found is
    // compared with the number of frames below.
    for (int i = 0; i < m_selection.GetCount() && first < 0; ++i)
        if (m_selection.IsSelected(i))
            first = i;
    pCmdUI->Enable(!IsBusy() && count > 0 && m_selection.GetCurrent() >= 0 && first >= 0 &&
                   first < count);
}

void CFrameStripView::UpdateMultiFrames(CCmdUI* pCmdUI)
{
    // Enabled with no selection or with at least two frames selected; a single selected frame is
    // the one case ruled out.
    pCmdUI->Enable(!IsBusy() && GetFrameCount() >= 2 && m_selection.CountSelected() != 1);
}
