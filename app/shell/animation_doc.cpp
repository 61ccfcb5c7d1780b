/*
 * Implements the document that owns a set of animation frames and its undo history. Frame commands
 * take the selection from the active strip view, capture an undo step, change the frames, record
 * the step and then notify the views. Long operations report through a progress record whose
 * static callbacks lead back to the document and on to a status display that has one owner at a
 * time. Because reporting progress dispatches window messages, a busy counter makes commands and
 * closing refuse to start while an operation is running.
 */
#include <shell/animation_doc.h>

#include <shell/document_classes.h>
#include <shell/document_files.h>
#include <shell/document_ids.h>
#include <shell/external_edit.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/progress_text_scope.h>
#include <shell/shell_ids.h>
#include <shell/shell_utilities.h>
#include <shell/status_bar.h>

#include "resources/doc_commands_ids.h"
#include "resources/frame_export_ids.h"

#include <dialogs/property_sheets.h>

#include <model/frame_selection.h>

#include <afxdlgs.h>
#include <nuvel.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char kGeneral[] = "General";
// The history's budget in megabytes.
constexpr const char kUndoMemoryKey[] = "UndoMemory";
constexpr int kPaletteModeNone = 6;

// Overrides the search in GetDocumentStatusDisplay while it is set. It is a plain pointer that is
// not deleted here, so whoever sets it must take it back before the display goes.
IDocumentStatusDisplay* g_pStatusDisplay = nullptr;

CMainFrame* FindMainFrame()
{
    if (CKinemoApp* app = GetKinemoApp())
        if (CMainFrame* frame = app->GetMainFrame())
            return frame;
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

// An undo or redo that failed: the error library's text in a stop box.
void ShowStepFailure(VeloqErrorCode code)
{
    char text[1024] = {};
    VeloqLibErrorMessageReturned(code, text, static_cast<short>(sizeof text));
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

} // namespace

// Turns a record into a percentage in whole numbers. Phase 1 of 4 at step 5 of 10 gives 100 / 4 =
// 25 plus 25 * 5 / 10 = 12, so 37. Phases count from 0, and rounding down can keep the end below
// 100: three phases finish at 66 + 33 = 99.
int ProgressPosition(const ProgressRecord& record)
{
    uint32_t step = static_cast<uint32_t>(record.GetStep());
    uint32_t steps = static_cast<uint32_t>(record.GetSteps());
    uint32_t phase = static_cast<uint32_t>(record.phase);
    uint32_t phases = static_cast<uint32_t>(record.phases);
    // No steps yet reads as the start and keeps the divisions below from dividing by zero.
    if (steps == 0)
        return 0;
    if (phases > 0)
        return static_cast<int>(phase * 100 / phases + (100 / phases) * step / steps);
    return static_cast<int>(step * 100 / steps);
}

// Hands back the earlier override so that a caller can restore it. Passing null returns to
// searching the main window.
IDocumentStatusDisplay* SetDocumentStatusDisplay(IDocumentStatusDisplay* display)
{
    IDocumentStatusDisplay* previous = g_pStatusDisplay;
    g_pStatusDisplay = display;
    return previous;
}

IDocumentStatusDisplay* GetDocumentStatusDisplay()
{
    if (g_pStatusDisplay != nullptr)
        return g_pStatusDisplay;
    // A main frame settles the search even when its bar has no window yet: the answer is then
    // null, so callers must test the result.
    if (CMainFrame* frame = FindMainFrame())
        return frame->StatusBar().m_hWnd != nullptr ? &frame->StatusBar() : nullptr;
    // Another main window with a bar that shows documents.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    CControlBar* bar = frame != nullptr ? frame->GetControlBar(AFX_IDW_STATUS_BAR) : nullptr;
    return dynamic_cast<IDocumentStatusDisplay*>(bar);
}

CDocumentBusyScope::CDocumentBusyScope(CAnimationDoc* document) : m_pDocument(document)
{
    if (m_pDocument != nullptr)
        m_pDocument->BeginDocumentBusy();
}

CDocumentBusyScope::~CDocumentBusyScope()
{
    if (m_pDocument != nullptr)
        m_pDocument->EndDocumentBusy();
}

// Two endless animations are equal even with counts of 1 and 5, because an unlimited loop ignores
// its count. The transparent values are compared as true or false, so 1 and 2 are equal.
bool AnimationProperties::operator==(const AnimationProperties& other) const
{
    // The count matters only while it is used.
    return limitedLoops == other.limitedLoops && (!limitedLoops || loopCount == other.loopCount) &&
           background == other.background && (transparent != 0) == (other.transparent != 0) &&
           title == other.title;
}

// ---- CAnimationDoc --------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CAnimationDoc, CDocument)

BEGIN_MESSAGE_MAP(CAnimationDoc, CDocument)
ON_COMMAND(ID_FRAMES_SELECT_ALL, OnSelectAll)
ON_COMMAND(ID_FRAMES_SELECT_NONE, OnSelectNone)
ON_COMMAND(ID_FRAMES_REVERSE, OnReverseFrames)
ON_COMMAND(ID_ANIMATION_PROPERTIES, OnAnimationProperties)
ON_COMMAND(ID_FRAME_PROPERTIES, OnFrameProperties)
ON_COMMAND(ID_SHOW_PLAYBACK, OnShowPlayback)
ON_UPDATE_COMMAND_UI(ID_FRAMES_SELECT_ALL, OnUpdateSelectAll)
ON_UPDATE_COMMAND_UI(ID_FRAMES_SELECT_NONE, OnUpdateSelectNone)
ON_UPDATE_COMMAND_UI(ID_FRAMES_REVERSE, OnUpdateReverseFrames)
ON_UPDATE_COMMAND_UI(ID_ANIMATION_PROPERTIES, OnUpdateAnimationProperties)
ON_UPDATE_COMMAND_UI(ID_FRAME_PROPERTIES, OnUpdateFrameProperties)
ON_UPDATE_COMMAND_UI(ID_SHOW_PLAYBACK, OnUpdateShowPlayback)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_EXPORT_FRAMES, OnFileExportFrames)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
ON_COMMAND(ID_ANIMATION_RESIZE, OnAnimationResize)
ON_COMMAND(ID_ANIMATION_ROTATE, OnAnimationRotate)
ON_COMMAND(ID_IMAGE_MIRROR, OnImageMirror)
ON_COMMAND(ID_IMAGE_FLIP, OnImageFlip)
ON_COMMAND(ID_FILE_REVERT, OnFileRevert)
ON_COMMAND(ID_FILE_SEND_MAIL, OnFileSendMail)
ON_COMMAND(ID_FRAME_TOOLS_FOCUS, OnFrameToolsFocus)
ON_COMMAND(ID_ANIMATION_CROP, OnAnimationCrop)
ON_COMMAND(ID_TOOL_CROP, OnToolCrop)
ON_UPDATE_COMMAND_UI(ID_ANIMATION_CROP, OnUpdateNeedsFrames)
ON_UPDATE_COMMAND_UI(ID_TOOL_CROP, OnUpdateToolCrop)
ON_UPDATE_COMMAND_UI(ID_ANIMATION_RESIZE, OnUpdateNeedsFrames)
ON_UPDATE_COMMAND_UI(ID_ANIMATION_ROTATE, OnUpdateNeedsFrames)
ON_UPDATE_COMMAND_UI(ID_IMAGE_MIRROR, OnUpdateNeedsSelection)
ON_UPDATE_COMMAND_UI(ID_IMAGE_FLIP, OnUpdateNeedsFrames)
ON_UPDATE_COMMAND_UI(ID_FILE_REVERT, OnUpdateFileRevert)
ON_UPDATE_COMMAND_UI(ID_FILE_SEND_MAIL, OnUpdateFileRevert)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateFileSave)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, OnUpdateFileSaveAs)
END_MESSAGE_MAP()

CAnimationDoc::CAnimationDoc()
{
    m_undo.SetOwner(this);
    if (CWinApp* app = AfxGetApp()) {
        // Shifting by 20 turns megabytes into bytes: 256 becomes 268435456. The value is widened
        // to 64 bits first, so 4096 and above do not overflow. Zero or a negative setting leaves
        // the history's budget as it was.
        int megabytes = static_cast<int>(app->GetProfileInt(kGeneral, kUndoMemoryKey, 256));
        if (megabytes > 0)
            m_undo.SetBudget(static_cast<uint64_t>(megabytes) << 20);
    }
    m_bExternalProgram = ExternalEditorAvailable() ? 1 : 0;
}

CAnimationDoc::~CAnimationDoc()
{
    IDocumentStatusDisplay* display = GetDocumentStatusDisplay();
    // The bar never keeps a document that is gone.
    if (display != nullptr && display->GetProgressOwner() == this)
        display->SetProgressOwner(nullptr);
}

BOOL CAnimationDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    m_nLastError = VE_SUCCESS;
    // The empty history gets its save point before any new animation is started, so IsModified
    // starts from a clean state.
    m_undo.Reset();
    m_undo.SetSavePoint();
    SetModifiedFlag(FALSE);
    // With a request pending, StartNewAnimation decides whether the new document counts as opened.
    if (TakeNewAnimationRequest())
        return StartNewAnimation();
    return TRUE;
}

BOOL CAnimationDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    // The old frames and history go first, since the reading below fills m_frames directly.
    DeleteContents();
    SetModifiedFlag(FALSE);
    // The reading shows its own failures; the type read becomes the document's.
    ProgressRecord record;
    SetupProgress(&record, 100, OpeningText(lpszPathName), 0, this, 0);
    int type = 0;
    m_nLastError = OpenDocumentFrames(lpszPathName, &m_frames, &type, &record);
    // A null text ends the progress display. This runs before the error check so that a failed
    // read also releases the display.
    SetProgressText(&record, nullptr);
    // Loading is not an undoable step; the loaded state becomes the point that IsModified compares
    // with.
    m_undo.Reset();
    m_undo.SetSavePoint();
    if (m_nLastError != VE_SUCCESS)
        return FALSE;
    SetFileType(type);
    SetUpExternalStorage(lpszPathName);
    return TRUE;
}

BOOL CAnimationDoc::CanCloseFrame(CFrameWnd* pFrame)
{
    // Any frame: an operation pumping messages must never find its document gone.
    if (IsDocumentBusy()) {
        CString format;
        // Without the resource string the message is just the document's title.
        if (!format.LoadString(IDS_DOCUMENT_BUSY))
            format = "%s";
        CString text;
        text.Format(format, static_cast<LPCSTR>(GetTitle()));
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return CDocument::CanCloseFrame(pFrame);
}

void CAnimationDoc::OnCloseDocument()
{
    // File Close does not ask the frames: a busy document stays open here too.
    if (IsDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // The display and the frame are told while the document still exists; the base class call
    // below may delete it.
    if (IDocumentStatusDisplay* display = GetDocumentStatusDisplay())
        display->DocumentClosing(this);
    if (CMainFrame* frame = FindMainFrame())
        frame->SetToolChecked(false);
    CString tempFile = m_strTempFile;
    CDocument::OnCloseDocument();
    // The document may be gone now: only the copy is used.
    if (!tempFile.IsEmpty())
        ::DeleteFileA(tempFile);
}

// The history is dropped together with the frames, because its steps describe frames that are no
// longer there.
void CAnimationDoc::DeleteContents()
{
    m_frames.DeleteAllFrames();
    m_undo.Reset();
    CDocument::DeleteContents();
}

// Either source is enough: the framework's flag, or a history position away from the save point.
// Undoing back to the save point therefore makes the document unmodified again, unless the flag
// was set as well.
BOOL CAnimationDoc::IsModified()
{
    return CDocument::IsModified() || m_undo.IsAwayFromSavePoint();
}

// Both sources read by IsModified have to be cleared; clearing one alone could still make closing
// ask.
void CAnimationDoc::MarkSaved()
{
    m_undo.SetSavePoint();
    SetModifiedFlag(FALSE);
}

// ---- Busy counter ---------------------------------------------------------------------------

int CAnimationDoc::EndDocumentBusy()
{
    // An end without a matching begin is ignored and answered with 0, so the counter cannot fall
    // below zero.
    if (m_nBusy <= 0)
        return 0;
    // Only the end that brings the counter to zero updates the tool buttons, since busy scopes may
    // be nested and the document is still busy until then.
    if (--m_nBusy == 0)
        if (CMainFrame* frame = FindMainFrame())
            if (frame->FrameTools().m_hWnd != nullptr)
                frame->FrameTools().OnUpdateCmdUI(frame, FALSE);
    return 1;
}

// ---- Progress -------------------------------------------------------------------------------

void CAnimationDoc::SetupProgress(ProgressRecord* record, int steps, const char* text, int step,
                                  CAnimationDoc* owner, int phases, int phase)
{
    // Fills the record and installs the static callbacks, even without an owner; the callbacks
    // then do nothing. With an owner the display is started too.
    if (record == nullptr)
        return;
    record->owner = owner;
    record->SetStep(step);
    record->SetSteps(steps);
    record->phase = phase;
    record->phases = phases;
    record->cancelled = 0;
    record->m_pfnProgress = &CAnimationDoc::ProgressUpdateCallback;
    record->m_pfnText = &CAnimationDoc::ProgressTextCallback;
    if (owner == nullptr)
        return;
    // The text goes first because a first text resets m_progress and puts the bar at 0. A start at
    // step 0 of phase 0 then needs no update of its own.
    if (text != nullptr)
        owner->SetProgressText(record, text);
    if (step != 0 || phase != 0)
        owner->UpdateProgress(record, FALSE);
}

void CAnimationDoc::SetupProgressById(ProgressRecord* record, int steps, UINT textId, int step,
                                      CAnimationDoc* owner, int phases, int phase)
{
    CString text;
    // A missing or empty string sets up nothing, and the record keeps the values its caller gave
    // it.
    if (!text.LoadString(textId) || text.IsEmpty())
        return;
    SetupProgress(record, steps, text, step, owner, phases, phase);
}

// The operation knows only the base block. The downcast holds because SetupProgress installs this
// callback on a ProgressRecord and nothing else. The result tells the operation whether to go on:
// 0 to continue, 1 once cancelled.
int CAnimationDoc::ProgressUpdateCallback(StatusControlBlock* block)
{
    auto* record = static_cast<ProgressRecord*>(block);
    if (record == nullptr || record->owner == nullptr)
        return 0;
    return record->owner->UpdateProgress(record, FALSE);
}

void CAnimationDoc::ProgressTextCallback(StatusControlBlock* block, const char* text)
{
    auto* record = static_cast<ProgressRecord*>(block);
    if (record != nullptr && record->owner != nullptr)
        record->owner->SetProgressText(record, text);
}

// Returns 1 when the operation should stop and 0 otherwise. Besides moving the bar it dispatches
// waiting messages, so other handlers can run inside this call. Operations that use it should hold
// a busy scope, which is what the commands and the closing code test.
int CAnimationDoc::UpdateProgress(ProgressRecord* record, BOOL forced)
{
    // Cancelling sticks: later calls also answer 1 until SetProgressText resets m_progress at the
    // end of this operation or the start of the next.
    if (m_progress.cancelled)
        return 1;
    // The high bit means that the key is down at this moment. Reading it directly works although
    // the operation is keeping the message loop from running.
    if (::GetAsyncKeyState(VK_ESCAPE) & 0x8000) {
        if (record != nullptr)
            record->cancelled = 1;
        m_progress.cancelled = 1;
        return 1;
    }
    if (record == nullptr)
        return 0;
    // A report that changes nothing returns early, without drawing or dispatching messages. Forced
    // calls skip this test so that an unchanged position can be drawn again.
    if (!forced && record->GetStep() == m_progress.GetStep() &&
        record->GetSteps() == m_progress.GetSteps() && record->phase == m_progress.phase &&
        record->phases == m_progress.phases)
        return 0;
    // The last report is kept for the comparison above and for RefreshProgressDisplay.
    if (record != &m_progress)
        m_progress = *record;
    IDocumentStatusDisplay* display = GetDocumentStatusDisplay();
    if (display != nullptr) {
        // A free display is claimed here, but one owned by another document is left alone, so the
        // bar does not jump between two operations.
        if (display->GetProgressOwner() == nullptr) {
            display->SetProgressOwner(this);
            display->BeginDocumentProgress(this);
        }
        if (display->GetProgressOwner() == this && record->GetSteps() > 0)
            display->SetProgressPosition(ProgressPosition(*record));
    }
    // The window stays live while the operation runs; nothing of this document is touched after.
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message was removed from the queue, so it is posted again for the main loop to
        // find.
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return 0;
}

// Works in three cases: an empty text ends the progress, the first text starts it, and a later
// text only replaces the words. Whether m_strProgressText is empty tells the last two apart, so
// each operation has to finish with an empty text.
void CAnimationDoc::SetProgressText(ProgressRecord*, const char* text)
{
    IDocumentStatusDisplay* display = GetDocumentStatusDisplay();
    // The display may be started or ended when it is free or already belongs to this document.
    bool mayShow = display != nullptr &&
                   (display->GetProgressOwner() == this || display->GetProgressOwner() == nullptr);
    if (text == nullptr || *text == '\0') {
        m_strProgressText.Empty();
        // This also clears the cancelled flag; otherwise the next operation would stop at its
        // first report.
        m_progress = ProgressRecord();
        if (mayShow) {
            display->SetProgressOwner(nullptr);
            display->EndDocumentProgress(this);
        }
        return;
    }
    if (m_strProgressText.IsEmpty()) {
        m_strProgressText = text;
        m_progress = ProgressRecord();
        if (mayShow) {
            display->SetProgressOwner(this);
            display->BeginDocumentProgress(this);
            display->SetProgressPosition(0);
        }
        return;
    }
    m_strProgressText = text;
    // Stricter than mayShow: replacing the words needs a display this document already owns, while
    // a free one is claimed by UpdateProgress.
    if (display != nullptr && display->GetProgressOwner() == this)
        display->SetProgressText(text);
}

// Brings the display in line with this document's state: it is released when no progress text is
// set and otherwise restarted from the last report.
void CAnimationDoc::RefreshProgressDisplay()
{
    IDocumentStatusDisplay* display = GetDocumentStatusDisplay();
    if (display == nullptr)
        return;
    if (m_strProgressText.IsEmpty()) {
        if (display->GetProgressOwner() == this || display->GetProgressOwner() == nullptr) {
            display->SetProgressOwner(nullptr);
            display->EndDocumentProgress(this);
        }
        return;
    }
    // Unlike UpdateProgress, this takes the display over even from another document.
    display->SetProgressOwner(this);
    display->BeginDocumentProgress(this);
    ProgressRecord shown = m_progress;
    // The copy equals m_progress, so without the forced flag the call would return before drawing.
    UpdateProgress(&shown, TRUE);
}

// An empty text ends the progress in hand instead of starting one without words.
void CAnimationDoc::RunWithCallbacks(ProgressRecord* record, const char* text, int steps)
{
    if (text != nullptr && *text != '\0')
        SetupProgress(record, steps, text, 0, this, 0);
    else
        SetProgressText(record, nullptr);
}

// Runs one operation under the busy counter with its own progress record and returns its error
// code. It refuses with VE_FUNCTION_BUSY rather than nest. A textId of 0 runs without words, and
// an empty function counts as success.
VeloqErrorCode
CAnimationDoc::RunWithCallbacks(UINT textId, int steps,
                                const std::function<VeloqErrorCode(ProgressRecord*)>& operation)
{
    if (IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CDocumentBusyScope busy(this);
    ProgressRecord record;
    CString text;
    if (textId != 0)
        text.LoadString(textId);
    SetupProgress(&record, steps, nullptr, 0, this, 0);
    // Locals are destroyed in reverse order, so this scope ends while the record is still alive
    // and the document is still busy, also when the operation throws.
    CProgressTextScope ending(this, &record);
    if (!text.IsEmpty())
        SetProgressText(&record, text);
    return operation ? operation(&record) : VE_SUCCESS;
}

// ---- Views and windows ----------------------------------------------------------------------

CFrameStripView* CAnimationDoc::FindFrameStripView() const
{
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
        CView* view = GetNextView(position);
        if (view != nullptr && view->IsKindOf(RUNTIME_CLASS(CFrameStripView)))
            return static_cast<CFrameStripView*>(view);
    }
    return nullptr;
}

CPlaybackView* CAnimationDoc::FindPlaybackView() const
{
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
        CView* view = GetNextView(position);
        if (view != nullptr && view->IsKindOf(RUNTIME_CLASS(CPlaybackView)))
            return static_cast<CPlaybackView*>(view);
    }
    return nullptr;
}

// A null view gives null, so callers can pass the result of GetActiveStripView without testing it
// first.
IFrameStripServices* CAnimationDoc::StripServices(CView* view)
{
    return dynamic_cast<IFrameStripServices*>(view);
}

void CAnimationDoc::RefreshStripViews()
{
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
        CView* view = GetNextView(position);
        if (view != nullptr && view->IsKindOf(RUNTIME_CLASS(CFrameStripView)))
            view->OnInitialUpdate();
    }
}

void CAnimationDoc::SetPlaybackLabels(bool show)
{
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
        CView* view = GetNextView(position);
        if (view == nullptr || !view->IsKindOf(RUNTIME_CLASS(CPlaybackView)))
            continue;
        // The setting is made before OnInitialUpdate so that the view is set up again with the new
        // value.
        static_cast<CPlaybackView*>(view)->SetShowFrameLabel(show ? TRUE : FALSE);
        view->OnInitialUpdate();
    }
}

// Activates the window of the first view of the class if there is one, and otherwise creates a
// frame on this document. Without a template only an existing window can be shown, and null is
// returned when there is none.
CFrameWnd* CAnimationDoc::ShowViewWindow(CDocTemplate* pTemplate, CRuntimeClass* viewClass)
{
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
        CView* view = GetNextView(position);
        if (view != nullptr && viewClass != nullptr && view->IsKindOf(viewClass)) {
            CFrameWnd* frame = view->GetParentFrame();
            if (frame != nullptr)
                frame->ActivateFrame();
            return frame;
        }
    }
    if (pTemplate == nullptr)
        return nullptr;
    CFrameWnd* frame = pTemplate->CreateNewFrame(this, nullptr);
    if (frame == nullptr)
        return nullptr;
    // CreateNewFrame alone does not run the views' initial update; this call does so and makes the
    // frame visible.
    pTemplate->InitialUpdateFrame(frame, this, TRUE);
    return frame;
}

void CAnimationDoc::ResetGlobalPalette()
{
    m_frames.SetGlobalPalette(nullptr, kPaletteModeNone);
}

void CAnimationDoc::MarkFrameRange(int state)
{
    // The flag is the reverse of the argument: state 0 passes 1, and other values pass 0.
    m_frames.MarkGlobalPaletteInUse(state == 0 ? 1 : 0, kPaletteModeNone);
}

// Gives the active view only if it is a frame strip of this document. With a playback view or
// another document's window in front the answer is null, which disables the commands that need a
// strip.
CView* CAnimationDoc::GetActiveStripView() const
{
    auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (frame == nullptr)
        return nullptr;
    CMDIChildWnd* child = frame->MDIGetActive();
    CView* view = child != nullptr ? child->GetActiveView() : nullptr;
    if (view == nullptr || view->GetDocument() != this ||
        !view->IsKindOf(RUNTIME_CLASS(CFrameStripView)))
        return nullptr;
    return view;
}

CFrameSelection* CAnimationDoc::GetCommandSelection() const
{
    CView* strip = GetActiveStripView();
    // With another kind of view in front, the first strip of the document supplies the selection.
    if (strip == nullptr)
        strip = FindFrameStripView();
    IFrameStripServices* services = StripServices(strip);
    return services != nullptr ? &services->GetFrameSelection() : nullptr;
}

void CAnimationDoc::RefreshStatusPanes(CView* view)
{
    if (IDocumentStatusDisplay* display = GetDocumentStatusDisplay())
        display->RefreshDocumentPanes(this, view);
}

// ---- The undo pattern -----------------------------------------------------------------------

bool CAnimationDoc::IsUndoEnabled() const
{
    CKinemoApp* app = GetKinemoApp();
    // Without the application object undo counts as enabled.
    return app == nullptr || app->GetUndoEnabled() != 0;
}

// Entry for commands that do not hold the busy counter yet. Code already inside a busy scope, such
// as EditAnimationProperties, has to call RecordFrameChange, since this method would refuse it as
// busy.
VeloqErrorCode CAnimationDoc::RunFrameCommand(const FrameCommandInfo& info,
                                              CFrameSelection* selection,
                                              const std::function<VeloqErrorCode()>& change)
{
    if (IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CDocumentBusyScope busy(this);
    return RecordFrameChange(info, selection, change);
}

VeloqErrorCode CAnimationDoc::RecordFrameChange(const FrameCommandInfo& info,
                                                CFrameSelection* selection,
                                                const std::function<VeloqErrorCode()>& change)
{
    // Owns the step until the history accepts it, so a failed or throwing change frees it.
    std::unique_ptr<CUndoAction> action;
    if (info.undoName != 0 && IsUndoEnabled()) {
        // The step is created before the change because it captures the frames as they are now.
        action.reset(m_undo.CreateAction(info.undoName, info.undoDescription, m_frames, selection,
                                         info.undoScope, nullptr, info.undoFrame));
        // The command goes on without undo; the history is reset after the change.
        if (!action)
            ShowErrorCode(VE_OUT_OF_MEMORY);
    }
    VeloqErrorCode code = change ? change() : VE_SUCCESS;
    // A failed change leaves the history as it was and sends no hint to the views.
    if (code != VE_SUCCESS)
        return code;
    if (action) {
        // When Add accepts the step, the history owns it and the pointer must let go. When it
        // refuses, the pointer frees the step, and the history is emptied because its older steps
        // no longer lead to the present frames.
        if (m_undo.Add(action.get(), selection))
            action.release();
        else
            m_undo.Reset();
    } else {
        // An unrecorded change also breaks the chain: undoing an older step would start from
        // frames it does not know.
        m_undo.Reset();
    }
    UpdateAllViews(nullptr, info.hint);
    // Commands that leave the colours alone turn this off, as EditFrameProperties does.
    if (info.resetPalette)
        ResetGlobalPalette();
    RefreshStatusPanes(GetActiveStripView());
    return VE_SUCCESS;
}

// Captures and records a step in one go, for callers that make the change themselves. The step
// takes the frames as they are at this call, so it has to come before the change. Unlike
// RecordFrameChange it neither updates the views nor touches the palette.
void CAnimationDoc::RecordUndoStep(const FrameCommandInfo& info, CFrameSelection* selection)
{
    CUndoAction* action = nullptr;
    if (info.undoName != 0 && IsUndoEnabled()) {
        action = m_undo.CreateAction(info.undoName, info.undoDescription, m_frames, selection,
                                     info.undoScope, nullptr, info.undoFrame);
        if (action == nullptr)
            ShowErrorCode(VE_OUT_OF_MEMORY);
    }
    // A refused step still belongs to this method, and deleting a null one is allowed. Either way
    // the history is emptied, because the coming change would not be in it.
    if (action == nullptr || !m_undo.Add(action, selection)) {
        delete action;
        m_undo.Reset();
    }
}

// Runs an operation as Begin, Run and End under the busy counter, starting at the first selected
// frame. End is called only after a successful Begin. No undo step is recorded here.
VeloqErrorCode CAnimationDoc::RunFrameRangeOperation(IFrameRangeOperation& operation, CView* view,
                                                     const CFrameSelection& selection)
{
    if (IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CDocumentBusyScope busy(this);
    VeloqErrorCode code = operation.Begin(this, view, selection.NextSelected(-1));
    if (code == VE_SUCCESS) {
        ProgressRecord record;
        // The total is 0 until the operation sets it, and UpdateProgress does not move the bar
        // before then.
        SetupProgress(&record, 0, nullptr, 0, this, 0);
        try {
            code = operation.Run(&record);
        } catch (...) {
            // End also has to run when Run throws; the exception then goes on to the caller
            // without a view update.
            operation.End();
            throw;
        }
        operation.End();
    }
    // The views are updated for error codes too, since a run that stopped halfway may have changed
    // some frames.
    UpdateAllViews(nullptr, kHintFramesChanged);
    return code;
}

// Swaps the last step back and restores the selection it is given. Returns false when the document
// is busy, nothing can be undone or the step failed; only the last case shows a message.
bool CAnimationDoc::UndoStep(CFrameSelection* selection)
{
    if (IsDocumentBusy() || m_undo.GetUndoCount() == 0)
        return false;
    CDocumentBusyScope busy(this);
    // Kept to tell afterwards whether the step changed the picture size, which needs a new layout
    // and not just a repaint.
    const SIZE before = {m_frames.GetWidth(), m_frames.GetHeight()};
    bool done = m_undo.Undo(selection);
    if (!done) {
        // The step could not be swapped back for want of memory; the frames are as they were.
        ShowStepFailure(VE_OUT_OF_MEMORY);
        return false;
    }
    // A step that changed the picture size (crop, resize, rotate) lays the strips out anew,
    // as the command did.
    if (m_frames.GetWidth() != before.cx || m_frames.GetHeight() != before.cy)
        RefreshStripViews();
    // The step brings back the palette it captured; resetting it now would lose that.
    UpdateAllViews(nullptr, kHintFramesRebuilt);
    RefreshStatusPanes();
    return true;
}

// Follows the same path as UndoStep in the other direction, so a change to the order of updates
// belongs in both.
bool CAnimationDoc::RedoStep(CFrameSelection* selection)
{
    if (IsDocumentBusy() || m_undo.GetRedoCount() == 0)
        return false;
    CDocumentBusyScope busy(this);
    const SIZE before = {m_frames.GetWidth(), m_frames.GetHeight()};
    bool done = m_undo.Redo(selection);
    if (!done) {
        // The step could not be swapped back for want of memory; the frames are as they were.
        ShowStepFailure(VE_OUT_OF_MEMORY);
        return false;
    }
    // A step that changed the picture size (crop, resize, rotate) lays the strips out anew,
    // as the command did.
    if (m_frames.GetWidth() != before.cx || m_frames.GetHeight() != before.cy)
        RefreshStripViews();
    // The step brings back the palette it captured; resetting it now would lose that.
    UpdateAllViews(nullptr, kHintFramesRebuilt);
    RefreshStatusPanes();
    return true;
}

CAnimationDoc* CAnimationDoc::OpenDocumentOnFrames(CFrameSet& frames, CDocTemplate* pTemplate)
{
    if (pTemplate == nullptr)
        if (CKinemoApp* app = GetKinemoApp())
            pTemplate = app->StripTemplate();
    if (pTemplate == nullptr)
        return nullptr;
    // A null path makes the template create a new untitled document with its window, which is
    // filled below.
    auto* document = dynamic_cast<CAnimationDoc*>(pTemplate->OpenDocumentFile(nullptr));
    if (document == nullptr)
        return nullptr;
    // The caller keeps its own frames. If the copy fails, the document just created is closed
    // again so that no empty window stays behind.
    if (document->m_frames.CopyFrom(frames) != VE_SUCCESS) {
        ShowErrorCode(VE_OUT_OF_MEMORY);
        document->OnCloseDocument();
        return nullptr;
    }
    // The history starts at the copied frames, so undo cannot go back to the empty document.
    document->m_undo.Reset();
    document->m_undo.SetSavePoint();
    // New, never saved frames: closing asks.
    document->SetModifiedFlag(TRUE);
    document->UpdateAllViews(nullptr, kHintFramesChanged);
    return document;
}

// ---- Handlers -------------------------------------------------------------------------------

bool CAnimationDoc::RunAnimationPropertiesDialog(AnimationProperties& values)
{
    AnimationPropertyValues sheet;
    sheet.loopCount = values.loopCount;
    sheet.limitedLoops = values.limitedLoops != FALSE;
    sheet.background = values.background;
    sheet.transparent = values.transparent != FALSE;
    sheet.title = values.title;
    // Cancelling the sheet leaves the caller's values untouched, since they are written back only
    // below.
    if (!RunAnimationPropertiesSheet(&sheet))
        return false;
    // An endless animation keeps the count it showed; the handler stores 0 for it.
    values.loopCount = sheet.limitedLoops ? sheet.loopCount : values.loopCount;
    values.limitedLoops = sheet.limitedLoops ? TRUE : FALSE;
    values.background = sheet.background;
    values.transparent = sheet.transparent ? TRUE : FALSE;
    values.title = sheet.title;
    return true;
}

bool CAnimationDoc::RunFramePropertiesDialog(int& delay, CString& comment)
{
    return RunFramePropertiesSheet(&delay, &comment);
}

void CAnimationDoc::AfterSelectionChange(CView* strip)
{
    if (IFrameStripServices* services = StripServices(strip))
        services->RepaintStrip();
    RefreshStatusPanes(strip);
}

void CAnimationDoc::SelectAllFrames()
{
    CView* strip = GetActiveStripView();
    IFrameStripServices* services = StripServices(strip);
    if (IsDocumentBusy() || services == nullptr)
        return;
    CFrameSelection& selection = services->GetFrameSelection();
    // An index of -1 addresses the whole selection, and 1 selects while 0 clears.
    selection.SelectIndexOrAll(-1, 1);
    // Selecting frames does not choose a current one, so the first becomes current unless there
    // are no frames.
    if (selection.GetCurrent() < 0 && selection.GetCount() > 0)
        selection.SetCurrent(0);
    AfterSelectionChange(strip);
}

void CAnimationDoc::SelectNoFrames()
{
    CView* strip = GetActiveStripView();
    IFrameStripServices* services = StripServices(strip);
    if (IsDocumentBusy() || services == nullptr ||
        services->GetFrameSelection().CountSelected() == 0)
        return;
    services->GetFrameSelection().SelectIndexOrAll(-1, 0);
    AfterSelectionChange(strip);
}

void CAnimationDoc::ReverseFrames()
{
    CView* strip = GetActiveStripView();
    IFrameStripServices* services = StripServices(strip);
    // Reversing fewer than two frames would change nothing but still add an undo step.
    if (IsDocumentBusy() || services == nullptr ||
        services->GetFrameSelection().CountSelected() < 2)
        return;
    CFrameSelection& selection = services->GetFrameSelection();
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_REVERSE;
    info.undoDescription = IDS_UNDO_REVERSE_INFO;
    // Only the selected frames trade places, so the step need not capture the others.
    info.undoScope = kUndoSelectedFrames;
    info.hint = 0;
    RunFrameCommand(info, &selection, [&]() {
        ProgressRecord record;
        SetupProgress(&record, selection.CountSelected(), nullptr, 0, this, 0);
        m_frames.ReverseSelectedFrames(&selection, &record);
        return VE_SUCCESS;
    });
    services->RepaintStrip();
}

void CAnimationDoc::EditAnimationProperties()
{
    CView* strip = GetActiveStripView();
    IFrameStripServices* services = StripServices(strip);
    if (IsDocumentBusy() || services == nullptr)
        return;
    // The dialog runs its own message loop. The busy counter keeps other commands and closing away
    // from the document while it is open.
    CDocumentBusyScope busy(this);
    AnimationProperties before;
    int16_t stored = m_frames.GetLoopCount();
    // A stored 0 means endless. The dialog then shows a count of 1 with the limit off, while a
    // stored 5 shows 5 with the limit on.
    before.loopCount = stored == 0 ? 1 : stored;
    before.limitedLoops = stored != 0;
    before.background = m_frames.GetBackgroundColour();
    before.transparent = m_frames.GetTransparentFlag() != 0;
    before.title = m_frames.GetInfoText1();
    AnimationProperties after;
    after.loopCount = before.loopCount;
    after.limitedLoops = before.limitedLoops;
    after.background = before.background;
    after.transparent = before.transparent;
    after.title = before.title;
    // Accepting the dialog without a real change adds no undo step.
    if (!RunAnimationPropertiesDialog(after) || after == before)
        return;
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_ANIMATION_PROPERTIES;
    info.undoDescription = IDS_UNDO_ANIMATION_PROPERTIES_INFO;
    info.undoScope = kUndoSettings;
    info.hint = 0;
    RecordFrameChange(info, &services->GetFrameSelection(), [&]() {
        // The count is stored in 16 bits. Without the limit 40000 would turn into -25536; with it
        // the count becomes 32767.
        int loops = after.loopCount < 0 ? 0 : (after.loopCount > 32767 ? 32767 : after.loopCount);
        m_frames.SetLoopCount(after.limitedLoops ? static_cast<int16_t>(loops) : 0);
        m_frames.SetBackgroundColour(after.background);
        m_frames.SetTransparentFlag(after.transparent ? 1 : 0);
        m_frames.SetInfoText1(after.title);
        return VE_SUCCESS;
    });
    services->RepaintStrip();
}

void CAnimationDoc::EditFrameProperties()
{
    CView* strip = GetActiveStripView();
    IFrameStripServices* services = StripServices(strip);
    if (IsDocumentBusy() || services == nullptr)
        return;
    CFrameSelection& selection = services->GetFrameSelection();
    // The dialog starts from the first selected frame, and its values then go to every selected
    // frame. With frames 2 and 5 at delays 10 and 20, accepting the dialog as shown sets both to
    // 10.
    int first = selection.NextSelected(-1);
    if (first < 0 || first >= m_frames.GetFrameCount())
        return;
    // Held through both the dialog and the change, which is why RecordFrameChange is called
    // directly.
    CDocumentBusyScope busy(this);
    int delay = m_frames.GetFrameDelay(first);
    CString comment = m_frames.GetFrameComment(first);
    if (!RunFramePropertiesDialog(delay, comment))
        return;
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_FRAME_PROPERTIES;
    info.undoDescription = IDS_UNDO_FRAME_PROPERTIES_INFO;
    info.undoScope = kUndoSelectedFrames;
    info.hint = 0;
    // Delay and comment do not affect the colours, so the global palette can stay.
    info.resetPalette = false;
    RecordFrameChange(info, &selection, [&]() {
        // NextSelected(-1) gives the first selected frame and a negative result ends the loop. The
        // upper test keeps an index beyond the last frame from being written.
        for (int i = selection.NextSelected(-1); i >= 0 && i < m_frames.GetFrameCount();
             i = selection.NextSelected(i)) {
            m_frames.SetFrameDelay(i, delay);
            m_frames.SetFrameComment(i, comment);
        }
        return VE_SUCCESS;
    });
    AfterSelectionChange(strip);
}

// A playback window that is already open is brought to the front rather than opened twice. Without
// the application object there is no template, so a new window cannot be made.
void CAnimationDoc::ShowPlaybackWindow()
{
    if (IsDocumentBusy() || m_frames.GetFrameCount() == 0)
        return;
    CKinemoApp* app = GetKinemoApp();
    ShowViewWindow(app != nullptr ? app->PlaybackTemplate() : nullptr,
                   RUNTIME_CLASS(CPlaybackView));
}

void CAnimationDoc::OnSelectAll()
{
    SelectAllFrames();
}

void CAnimationDoc::OnSelectNone()
{
    SelectNoFrames();
}

void CAnimationDoc::OnReverseFrames()
{
    ReverseFrames();
}

void CAnimationDoc::OnAnimationProperties()
{
    EditAnimationProperties();
}

void CAnimationDoc::OnFrameProperties()
{
    EditFrameProperties();
}

void CAnimationDoc::OnShowPlayback()
{
    TogglePlaybackWindow();
}

void CAnimationDoc::OnUpdateSelectAll(CCmdUI* pCmdUI)
{
    // This and the other update handlers repeat the tests of their commands, so a button is grey
    // when its command would do nothing. A changed condition belongs in both places.
    pCmdUI->Enable(!IsDocumentBusy() && StripServices(GetActiveStripView()) != nullptr);
}

void CAnimationDoc::OnUpdateSelectNone(CCmdUI* pCmdUI)
{
    IFrameStripServices* services = StripServices(GetActiveStripView());
    pCmdUI->Enable(!IsDocumentBusy() && services != nullptr &&
                   services->GetFrameSelection().CountSelected() > 0);
}

void CAnimationDoc::OnUpdateReverseFrames(CCmdUI* pCmdUI)
{
    IFrameStripServices* services = StripServices(GetActiveStripView());
    // The same limit of two frames as in ReverseFrames.
    pCmdUI->Enable(!IsDocumentBusy() && services != nullptr &&
                   services->GetFrameSelection().CountSelected() >= 2);
}

void CAnimationDoc::OnUpdateAnimationProperties(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsDocumentBusy() && StripServices(GetActiveStripView()) != nullptr);
}

void CAnimationDoc::OnUpdateFrameProperties(CCmdUI* pCmdUI)
{
    IFrameStripServices* services = StripServices(GetActiveStripView());
    pCmdUI->Enable(!IsDocumentBusy() && services != nullptr &&
                   services->GetFrameSelection().CountSelected() > 0);
}

void CAnimationDoc::OnUpdateShowPlayback(CCmdUI* pCmdUI)
{
    // The check mark follows the existence of a playback view, even while the command itself is
    // disabled.
    pCmdUI->SetCheck(FindPlaybackView() != nullptr ? 1 : 0);
    pCmdUI->Enable(!IsDocumentBusy() && m_frames.GetFrameCount() > 0);
}

void CAnimationDoc::OnEditUndo()
{
    // Only the frame strip undoes: its selection is what the step restores.
    if (IFrameStripServices* services = StripServices(GetActiveStripView()))
        UndoStep(&services->GetFrameSelection());
}

void CAnimationDoc::OnEditRedo()
{
    // Without an active strip there is no selection to restore, so nothing happens.
    if (IFrameStripServices* services = StripServices(GetActiveStripView()))
        RedoStep(&services->GetFrameSelection());
}

void CAnimationDoc::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    CString text;
    // GetMenuText comes last, so it is asked only when the other conditions hold. Its text goes
    // into the menu only if it succeeds. An open group keeps undo disabled because its steps are
    // not complete yet.
    bool enable = !IsDocumentBusy() && IsUndoEnabled() && m_undo.GetUndoCount() > 0 &&
                  !m_undo.InGroup() && m_undo.GetMenuText(ID_EDIT_UNDO, text);
    if (enable)
        pCmdUI->SetText(text);
    pCmdUI->Enable(enable);
}

void CAnimationDoc::OnUpdateEditRedo(CCmdUI* pCmdUI)
{
    CString text;
    // There is no test of the redo count here: GetMenuText decides, and RedoStep checks the count
    // again before it acts.
    bool enable = !IsDocumentBusy() && IsUndoEnabled() && m_undo.GetMenuText(ID_EDIT_REDO, text);
    if (enable)
        pCmdUI->SetText(text);
    pCmdUI->Enable(enable);
}
