// The document's frame commands: a new animation (plain, through its dialog or one of the two
// wizards), resize, rotate, mirror and flip, revert, mail, the playback toggle, the frame tools'
// focus, the empty-animation save rule and the commands' update handlers. Each command holds the
// busy counter for its whole run and ends it on every way out.

#include <shell/animation_doc.h>

#include <shell/animation_files.h>
#include <shell/doc_dialogs.h>
#include <shell/document_classes.h>
#include <shell/document_files.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/shell_ids.h>
#include <shell/shell_utilities.h>

#include "resources/doc_commands_ids.h"

#include <model/frame.h>
#include <model/frame_selection.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <kinemo_desktop.h>
#include <palisk_guards.h>

#include <afxdlgs.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr const char kUnit[] = "doc_commands";

// One request for the next new animation: RequestNewAnimation sets it and TakeNewAnimationRequest
// clears it as it reads.
bool g_bNewAnimationRequested = false;
// Not owned here: whoever sets it keeps it alive and can put the previous one back. Null makes
// both wizards answer IDCANCEL.
INewAnimationWizards* g_pWizards = nullptr;

// The application's own frame comes first; the main window is the fallback and gives null when it
// is of another class.
CMainFrame* FindMainFrame()
{
    if (CKinemoApp* app = GetKinemoApp())
        if (CMainFrame* frame = app->GetMainFrame())
            return frame;
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

// A message box with a string of the program; the formatted text when an argument is given.
void ShowStringMessage(UINT id, UINT type = MB_OK | MB_ICONEXCLAMATION,
                       const char* argument = nullptr)
{
    CString text;
    if (!text.LoadString(id))
        text.Format("%u", id);
    // With an argument the loaded string serves as the format, so it may hold one string
    // conversion and no other.
    if (argument != nullptr) {
        CString formatted;
        formatted.Format(text, argument);
        text = formatted;
    }
    AfxMessageBox(text, type);
}

// The panels come back on every way out of a command that reshapes the frames.
class CToolPanelScope
{
  public:
    CToolPanelScope(CAnimationDoc* document, std::function<void(bool)> enable)
        : m_pDocument(document), m_enable(std::move(enable))
    {
        m_enable(false);
    }
    // Asked of the frame count rather than simply switched on: an animation left without frames
    // keeps its panels disabled.
    ~CToolPanelScope() { m_enable(m_pDocument->FrameSet().GetFrameCount() > 0); }
    CToolPanelScope(const CToolPanelScope&) = delete;
    CToolPanelScope& operator=(const CToolPanelScope&) = delete;

  private:
    CAnimationDoc* m_pDocument;
    std::function<void(bool)> m_enable;
};

// Gives ascending indices below count; a selection that reaches further is cut there. The search
// starts from -1 so that frame 0 can be found.
std::vector<int> SelectedFrames(const CFrameSelection& selection, int count)
{
    std::vector<int> list;
    for (int i = selection.NextSelected(-1); i >= 0 && i < count; i = selection.NextSelected(i))
        list.push_back(i);
    return list;
}

std::vector<int> EveryFrame(int count)
{
    std::vector<int> list;
    for (int i = 0; i < count; ++i)
        list.push_back(i);
    return list;
}

// Kinds other than the two named ones take the application's background colour. Without a colour
// environment, black stands for the foreground and white for the background.
COLORREF BackgroundOfKind(int kind)
{
    auto* app = dynamic_cast<CColorEnvironment*>(AfxGetApp());
    switch (kind) {
    case kForegroundColour:
        return app != nullptr ? app->GetForeColor() : RGB(0, 0, 0);
    case kWhiteBackground:
        return RGB(255, 255, 255);
    default:
        return app != nullptr ? app->GetBackColor() : RGB(255, 255, 255);
    }
}

} // namespace

// Renders frames of read and inserts them into made with the same delay for each. It stops at the
// first error and returns it; frames already inserted stay in made, so a caller that wants all or
// nothing has to discard made. A null frame is skipped.
VeloqErrorCode AppendPicturesAsFrames(CFrameSet& read, CFrameSet& made, int placement, BOOL fit,
                                      int delay, bool everyFrame)
{
    // Either the whole animation or its first frame; std::min gives 0 for an empty one, so the
    // loop does not run.
    const int count = everyFrame ? read.GetFrameCount() : std::min(1, read.GetFrameCount());
    for (int i = 0; i < count; ++i) {
        CAnimFrame* source = read.GetFrame(i);
        if (source == nullptr)
            continue;
        palisk::OwnedBlock image(kUnit), mask(kUnit);
        VeloqErrorCode code = source->RenderToDib(image.place(), mask.place(), nullptr);
        if (code != VE_SUCCESS)
            return code;
        CPlacedImage placed;
        // The block gives up the handle before placed takes it, so that the two do not both free
        // it. When SetImageHandle fails, a new block takes the handle back and frees it on return;
        // the mask goes the same way.
        MemoryHandle handle = image.Release();
        code = placed.SetImageHandle(&handle);
        if (code != VE_SUCCESS) {
            palisk::OwnedBlock back(handle, kUnit);
            return code;
        }
        // Rendering may give no mask, and then the placed image goes without one.
        if (mask.get() != nullptr) {
            MemoryHandle maskHandle = mask.Release();
            code = placed.SetMaskHandle(&maskHandle);
            if (code != VE_SUCCESS) {
                palisk::OwnedBlock back(maskHandle, kUnit);
                return code;
            }
        }
        CAnimFrame* frame = nullptr;
        code = made.InsertFrameFromPlacedImage(&placed, -1, placement, FALSE, fit, &frame);
        if (code != VE_SUCCESS)
            return code;
        if (frame != nullptr)
            frame->SetDelay(delay);
    }
    return VE_SUCCESS;
}

INewAnimationWizards* SetNewAnimationWizards(INewAnimationWizards* wizards)
{
    INewAnimationWizards* previous = g_pWizards;
    g_pWizards = wizards;
    return previous;
}

INewAnimationWizards* GetNewAnimationWizards()
{
    return g_pWizards;
}

// ---- New animation ------------------------------------------------------------------------

void CAnimationDoc::RequestNewAnimation(bool request)
{
    g_bNewAnimationRequested = request;
}

bool CAnimationDoc::TakeNewAnimationRequest()
{
    bool requested = g_bNewAnimationRequested;
    g_bNewAnimationRequested = false;
    return requested;
}

// Makes the strip's selection match a frame set that was filled anew: Init gives it the new count
// before frame 0 is marked, made current and made the anchor. Without a strip view or frames
// nothing happens.
void CAnimationDoc::SelectFirstFrame()
{
    CView* strip = FindFrameStripView();
    IFrameStripServices* services = StripServices(strip);
    if (services == nullptr || m_frames.GetFrameCount() == 0)
        return;
    CFrameSelection& selection = services->GetFrameSelection();
    selection.Init(m_frames.GetFrameCount());
    selection.Select(0, 1);
    selection.SetCurrent(0);
    selection.SetAnchor(0);
}

// Fills a new document from the first source that applies: a requested animation wizard, a
// requested text wizard, frames being installed, or the stored settings. FALSE means that a wizard
// was left or the first frame could not be made.
BOOL CAnimationDoc::StartNewAnimation()
{
    CKinemoApp* app = GetKinemoApp();
    if (app != nullptr && app->GetAnimationWizardRequest()) {
        // The request is cleared before the wizard runs, so that it counts for one document; a
        // text wizard request is kept for the next.
        app->SetWizardRequests(0, app->GetTextWizardRequest());
        return RunAnimationWizardCommand();
    }
    if (app != nullptr && app->GetTextWizardRequest()) {
        app->SetWizardRequests(app->GetAnimationWizardRequest(), 0);
        return RunTextWizardCommand();
    }
    CDocumentBusyScope busy(this);
    if (app != nullptr && app->FramesBeingInstalled() != nullptr) {
        // The frames come with the installation: only their size is taken now.
        const CFrameSet* installing = app->FramesBeingInstalled();
        m_frames.SetSize(installing->GetWidth(), installing->GetHeight());
        return TRUE;
    }
    NewAnimationSettings settings;
    settings.Load();
    // Leaving the dialog gives TRUE all the same: the document opens, but without frames, and the
    // settings are not saved.
    if (settings.ask == 1) {
        if (!RunNewAnimationDialog(settings))
            return TRUE;
    }
    settings.ask = 0;
    settings.Save();
    m_frames.SetSize(settings.width, settings.height);
    m_frames.SetBackgroundColour(BackgroundOfKind(settings.backgroundKind));
    m_frames.SetTransparentFlag(settings.transparent ? 1 : 0);
    CAnimFrame* frame = m_frames.InsertFrame(0, FALSE, FALSE);
    if (frame == nullptr) {
        ShowStringMessage(IDS_DOC_COMMAND_FAILED);
        return FALSE;
    }
    if (!settings.transparent)
        frame->CreateBottomLayerMask(BOTTOM_MASK_OPAQUE, nullptr);
    SelectFirstFrame();
    return TRUE;
}

// Shows the wizard until its files can be read or the user leaves. The frames are gathered in a
// local set and reach m_frames only after the last file, so that a cancel or an unreadable file
// leaves the document as it was.
BOOL CAnimationDoc::RunAnimationWizardCommand()
{
    CDocumentBusyScope busy(this);
    NewAnimationSettings settings;
    settings.Load();
    CKinemoApp* app = GetKinemoApp();
    CFilterCatalogue* catalogue = app != nullptr ? &app->Catalogue() : nullptr;
    int page = 0;
    // Kept over a reopening, so that the wizard shows the list that failed.
    AnimationWizardResult wizard;
    wizard.background = BackgroundOfKind(settings.backgroundKind);
    wizard.transparent = settings.transparent != FALSE;
    for (;;) {
        wizard.delay = settings.wizardDelay;
        if (RunAnimationWizard(settings, page, wizard) != ID_WIZFINISH)
            return FALSE;
        // Made anew on each pass, so that frames from a failed attempt do not turn up in the next
        // one.
        CFrameSet made;
        made.SetSize(settings.width, settings.height);
        made.SetBackgroundColour(wizard.background);
        made.SetTransparentFlag(wizard.transparent ? 1 : 0);
        // Clamped before the cast to 16 bits: 40000 becomes 32767 and -1 becomes 0, where the cast
        // alone would turn 40000 negative.
        made.SetLoopCount(static_cast<int16_t>(std::clamp(wizard.loopCount, 0, 32767)));
        ProgressRecord record;
        SetupProgressById(&record, 100, IDS_WIZARD_PROGRESS, 0, this, 0);
        CWinApp* profile = AfxGetApp();
        const int insertion =
            profile != nullptr
                ? static_cast<int>(profile->GetProfileInt(kImportSection, kInsertionModeEntry, 0))
                : 0;
        const int importValue = StoredImportValue();
        CString failed;
        bool stopped = false;
        for (const CString& file : wizard.files) {
            SetProgressText(&record, OpeningText(file));
            CFrameSet read;
            int type = 0;
            // Either reading or appending leaves its error in code, and the checks below tell a
            // cancel, which ends the command, from a failure, which reopens the wizard.
            VeloqErrorCode code = ReadAnimation(catalogue, file, &record, &read, &type, insertion,
                                                importValue, 2, true);
            // The canvas of the first picture, when the wizard was asked for that size.
            if (code == VE_SUCCESS && wizard.sizeFromFirst && made.GetFrameCount() == 0 &&
                read.GetWidth() > 0 && read.GetHeight() > 0)
                made.SetSize(read.GetWidth(), read.GetHeight());
            if (code == VE_SUCCESS)
                code = AppendPicturesAsFrames(read, made, wizard.placement, wizard.fit,
                                              wizard.delay, wizard.everyFrame);
            if (code == VE_CANCELLED) {
                stopped = true;
                break;
            }
            if (code != VE_SUCCESS) {
                ShowErrorCode(code);
                failed = file;
                break;
            }
        }
        SetProgressText(&record, nullptr);
        if (stopped)
            return FALSE;
        // A file that failed brings the wizard back on its file page with the same result record,
        // so the choices made so far are still there.
        if (!failed.IsEmpty()) {
            ShowStringMessage(IDS_WIZARD_FILE_FAILED, MB_OK | MB_ICONEXCLAMATION, failed);
            page = kWizardFilesPage;
            continue;
        }
        // Only a pass that read its files saves the settings and the delay offered next time.
        settings.wizardDelay = wizard.delay;
        settings.Save();
        // A failure of either copy empties the document rather than leaving it half filled, and
        // the modified flag below then comes out clear.
        VeloqErrorCode code = m_frames.CopySettingsFrom(made);
        if (code == VE_SUCCESS)
            code = m_frames.CopyFrom(made);
        if (code != VE_SUCCESS) {
            ShowErrorCode(code);
            m_frames.DeleteAllFrames();
        }
        // Steps recorded for the former frames would not fit the new ones.
        m_undo.Reset();
        SetModifiedFlag(m_frames.GetFrameCount() > 0);
        SelectFirstFrame();
        return TRUE;
    }
}

// Takes over the text wizard's frames as RunAnimationWizardCommand does, but in one pass: there
// are no files whose failure would reopen the wizard.
BOOL CAnimationDoc::RunTextWizardCommand()
{
    CFrameSet fresh;
    if (RunTextWizard(fresh) != ID_WIZFINISH)
        return FALSE;
    CDocumentBusyScope busy(this);
    VeloqErrorCode code = m_frames.CopySettingsFrom(fresh);
    if (code == VE_SUCCESS)
        code = m_frames.CopyFrom(fresh);
    if (code != VE_SUCCESS) {
        ShowErrorCode(code);
        m_frames.DeleteAllFrames();
    }
    m_undo.Reset();
    SetModifiedFlag(m_frames.GetFrameCount() > 0);
    SelectFirstFrame();
    return TRUE;
}

bool CAnimationDoc::RunNewAnimationDialog(NewAnimationSettings& settings)
{
    CNewAnimationDlg dialog(settings);
    return dialog.DoModal() == IDOK;
}

// With no wizards set the answer is IDCANCEL, which the command treats like a user who left.
int CAnimationDoc::RunAnimationWizard(NewAnimationSettings& settings, int startPage,
                                      AnimationWizardResult& result)
{
    INewAnimationWizards* wizards = GetNewAnimationWizards();
    return wizards != nullptr ? wizards->RunAnimationWizard(settings, startPage, result) : IDCANCEL;
}

int CAnimationDoc::RunTextWizard(CFrameSet& frames)
{
    INewAnimationWizards* wizards = GetNewAnimationWizards();
    return wizards != nullptr ? wizards->RunTextWizard(frames) : IDCANCEL;
}

// ---- The undo action of the reshaping commands --------------------------------------------

bool CAnimationDoc::MakeUndoAction(UINT name, UINT description, unsigned scope,
                                   CFrameSelection* selection, std::unique_ptr<CUndoAction>& action)
{
    // True does not promise an action: with undo switched off it is left empty and the command
    // goes ahead without one. False means that the action could not be made and the error has been
    // shown; the command has to stop before it changes frames.
    action.reset();
    if (!IsUndoEnabled())
        return true;
    action.reset(m_undo.CreateAction(name, description, m_frames, selection, scope));
    if (!action) {
        ShowErrorCode(VE_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

void CAnimationDoc::CommitUndoAction(std::unique_ptr<CUndoAction>& action,
                                     CFrameSelection* selection)
{
    // On success the history owns the action, hence release instead of reset. An empty or refused
    // action clears the history, because its steps would no longer match the frames just changed.
    if (action && m_undo.Add(action.get(), selection))
        action.release();
    else
        m_undo.Reset();
    action.reset();
}

void CAnimationDoc::EnableToolPanels(bool enable)
{
    CMainFrame* frame = FindMainFrame();
    if (frame == nullptr)
        return;
    if (frame->FrameTools().m_hWnd != nullptr)
        frame->FrameTools().EnableWindow(enable ? TRUE : FALSE);
    if (CWnd* panel = frame->GetDlgItem(IDC_TOOL_PANEL))
        panel->EnableWindow(enable ? TRUE : FALSE);
}

// ---- Resize -------------------------------------------------------------------------------

VeloqErrorCode CAnimationDoc::ResizeAnimation()
{
    if (IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CDocumentBusyScope busy(this);
    // Declared after busy, so it is destroyed first: the panels are set again while the document
    // still counts as busy.
    CToolPanelScope panels(this, [this](bool enable) { EnableToolPanels(enable); });
    if (m_frames.GetFrameCount() == 0) {
        ShowStringMessage(IDS_RESIZE_EMPTY, MB_OK);
        return VE_NO_IMAGE;
    }
    const DWORD oldWidth = static_cast<DWORD>(m_frames.GetWidth());
    const DWORD oldHeight = static_cast<DWORD>(m_frames.GetHeight());
    ResizeSettings settings;
    settings.Load();
    // The stored size gives way to the animation's own, so the dialog starts from the current size
    // and an unchanged one can be told below.
    settings.width = oldWidth;
    settings.height = oldHeight;
    if (CAnimFrame* first = m_frames.GetFrame(0)) {
        const CLayerList& layers = first->GetLayers();
        settings.layerFlag = first->GetLayerCount() > 1 && layers.GetCurrent() == 0 &&
                             first->GetLayerMaskHandle() != nullptr;
    }
    if (!RunResizeDialog(settings))
        return VE_CANCELLED;
    settings.Save();
    // A zero or unchanged size ends the command as a success, with no undo step and no redraw.
    if (settings.width == 0 || settings.height == 0 ||
        (settings.width == oldWidth && settings.height == oldHeight))
        return VE_SUCCESS;
    const int percentage = ResizePercentage(oldWidth, oldHeight, settings.width, settings.height);
    const bool bicubic = ResizeUsesBicubic(settings.method, percentage);

    // Every frame is captured: the change gives all of them, and the animation, a new size.
    CFrameSelection* strip = GetCommandSelection();
    CFrameSelection all(m_frames.GetFrameCount());
    // The range includes both ends: 5 frames give 0 to 4. The check for an empty animation above
    // keeps the end from becoming -1.
    all.SetRange(0, m_frames.GetFrameCount() - 1, 1);
    std::unique_ptr<CUndoAction> action;
    if (!MakeUndoAction(IDS_UNDO_RESIZE, IDS_UNDO_RESIZE_INFO, kUndoAllFrames | kUndoSettings, &all,
                        action))
        return VE_OUT_OF_MEMORY;

    ProgressRecord record;
    SetupProgressById(&record, 0, IDS_RESIZE_PROGRESS, 0, this, 0);
    VeloqErrorCode code = ResizeFrames(m_frames, static_cast<LONG>(settings.width),
                                       static_cast<LONG>(settings.height), bicubic, &record);
    SetProgressText(&record, nullptr);
    // A cancel is not reported as an error. In either case the action goes unused and is destroyed
    // with the scope, so no step enters the history.
    if (code != VE_SUCCESS) {
        if (code != VE_CANCELLED)
            ShowStringMessage(IDS_DOC_COMMAND_FAILED);
        return code;
    }
    // A selection rectangle is given in pixels of the old size and would be wrong on the new one.
    if (CView* view = FindFrameStripView())
        if (auto* stripView = dynamic_cast<CFrameStripView*>(view))
            stripView->RemoveSelectionRect();
    RefreshStripViews();
    CWinApp* app = AfxGetApp();
    SetPlaybackLabels(app == nullptr || app->GetProfileInt("Playback", "ShowLabel", 1) != 0);
    UpdateAllViews(nullptr, kHintFramesRebuilt);
    ResetGlobalPalette();
    // The capture used a selection of every frame; the step itself is added with the strip's real
    // selection.
    CommitUndoAction(action, strip);
    RefreshStatusPanes(GetActiveStripView());
    return VE_SUCCESS;
}

bool CAnimationDoc::RunResizeDialog(ResizeSettings& settings)
{
    CResizeDlg dialog(settings);
    return dialog.DoModal() == IDOK;
}

// ---- Rotate -------------------------------------------------------------------------------

VeloqErrorCode CAnimationDoc::RotateAnimation()
{
    if (IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CDocumentBusyScope busy(this);
    if (m_frames.GetFrameCount() == 0)
        return VE_NO_IMAGE;
    RotateSettings settings;
    settings.Load();
    if (!RunRotateDialog(settings))
        return VE_CANCELLED;
    settings.Save();
    CFrameSelection* selection = GetCommandSelection();
    const int count = m_frames.GetFrameCount();
    // Single frames are turned only with the option set and a selection object at hand; otherwise
    // the whole animation is. A selection with nothing marked gives an empty list, which ends the
    // command before an undo step is made.
    std::vector<int> list;
    if (RotatesSelectedOnly(settings) && selection != nullptr)
        list = SelectedFrames(*selection, count);
    else
        list = EveryFrame(count);
    if (list.empty())
        return VE_SUCCESS;
    const bool fit = settings.fitCanvas != 0;
    std::unique_ptr<CUndoAction> action;
    // Every frame is captured, even when the list names only some of them.
    CFrameSelection all(count);
    all.SetRange(0, count - 1, 1);
    if (!MakeUndoAction(IDS_UNDO_ROTATE, IDS_UNDO_ROTATE_INFO, kUndoAllFrames | kUndoSettings, &all,
                        action))
        return VE_OUT_OF_MEMORY;
    // Disabled only from here, so the exits above leave the panels untouched.
    CToolPanelScope panels(this, [this](bool enable) { EnableToolPanels(enable); });
    ProgressRecord record;
    SetupProgressById(&record, 0, IDS_ROTATE_PROGRESS, 0, this, 0);
    VeloqErrorCode code = RotateFrames(m_frames, list, settings.EffectiveAngle(), fit,
                                       settings.edgeBlend != 0, &record);
    SetProgressText(&record, nullptr);
    if (code != VE_SUCCESS) {
        if (code != VE_CANCELLED)
            ShowStringMessage(IDS_DOC_COMMAND_FAILED);
        return code;
    }
    if (fit)
        RefreshStripViews();
    UpdateAllViews(nullptr, kHintFramesRebuilt);
    ResetGlobalPalette();
    CommitUndoAction(action, selection);
    RefreshStatusPanes(GetActiveStripView());
    return VE_SUCCESS;
}

bool CAnimationDoc::RunRotateDialog(RotateSettings& settings)
{
    CRotateDlg dialog(settings);
    return dialog.DoModal() == IDOK;
}

// ---- Mirror and flip ----------------------------------------------------------------------

VeloqErrorCode CAnimationDoc::TransformImages(int transform)
{
    if (IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CDocumentBusyScope busy(this);
    CFrameSelection* selection = GetCommandSelection();
    const int count = m_frames.GetFrameCount();
    std::vector<int> list;
    if (selection != nullptr)
        list = SelectedFrames(*selection, count);
    if (list.empty()) {
        // Mirror works on a selection only; flip takes every frame without one.
        if (transform == kMirrorImage || count == 0)
            return VE_SUCCESS;
        list = EveryFrame(count);
    }
    const bool one = list.size() == 1;
    // Holds just the frames to change, which for a flip without a selection is every frame; the
    // undo step is made from these.
    CFrameSelection chosen(count);
    for (int index : list)
        chosen.Select(index, 1);
    std::unique_ptr<CUndoAction> action;
    if (!MakeUndoAction(one ? IDS_UNDO_MIRROR_ONE : IDS_UNDO_MIRROR_MANY,
                        one ? IDS_UNDO_MIRROR_ONE_INFO : IDS_UNDO_MIRROR_MANY_INFO,
                        kUndoSelectedFrames | kUndoSettings, &chosen, action))
        return VE_OUT_OF_MEMORY;
    ProgressRecord record;
    SetupProgressById(&record, 0,
                      transform == kMirrorImage ? IDS_MIRROR_PROGRESS : IDS_FLIP_PROGRESS, 0, this,
                      0);
    VeloqErrorCode code = TransformFrames(m_frames, list, transform, &record);
    SetProgressText(&record, nullptr);
    if (code != VE_SUCCESS) {
        if (code != VE_CANCELLED)
            ShowStringMessage(IDS_DOC_COMMAND_FAILED);
        UpdateAllViews(nullptr, 0);
        // Callers can tell a cancel from a failure, but the failures share one general code.
        return code == VE_CANCELLED ? VE_CANCELLED : VE_OPERATION_FAILED;
    }
    CommitUndoAction(action, selection);
    UpdateAllViews(nullptr, 0);
    ResetGlobalPalette();
    RefreshStatusPanes(GetActiveStripView());
    return VE_SUCCESS;
}

// ---- Revert -------------------------------------------------------------------------------

bool CAnimationDoc::RevertToFile()
{
    const CString path = GetPathName();
    // A busy document, a missing path or a No to the question leaves everything as it is.
    if (IsDocumentBusy() || path.IsEmpty())
        return false;
    if (AfxMessageBox(IDS_REVERT_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    CDocumentBusyScope busy(this);
    // Read beside the frames: a file that cannot be read leaves the animation and its history.
    CFrameSet read;
    ProgressRecord record;
    SetupProgress(&record, 100, OpeningText(path), 0, this, 0);
    int type = 0;
    VeloqErrorCode code = OpenDocumentFrames(path, &read, &type, &record);
    SetProgressText(&record, nullptr);
    // m_frames has not been touched yet, so a failed or cancelled read needs no repair.
    if (code != VE_SUCCESS)
        return false;
    // The frames move aside first, so that a failed move brings them back unchanged.
    CFrameSet previous;
    code = previous.CopyFrom(m_frames);
    if (code == VE_SUCCESS)
        code = m_frames.CopyFrom(read);
    if (code != VE_SUCCESS) {
        m_frames.DeleteAllFrames();
        m_frames.CopyFrom(previous);
        ShowErrorCode(code);
        return false;
    }
    SetFileType(type);
    // The strips' selections refer to the frames just replaced, so they are emptied before
    // SelectFirstFrame sets one up for the new frames.
    POSITION position = GetFirstViewPosition();
    while (position != nullptr)
        if (IFrameStripServices* services = StripServices(GetNextView(position)))
            services->GetFrameSelection().Init(0);
    SelectFirstFrame();
    // The animation now equals its file: the emptied history takes this state as its save point
    // and the modified flag is cleared, so closing asks nothing.
    m_undo.Reset();
    m_undo.SetSavePoint();
    SetModifiedFlag(FALSE);
    UpdateAllViews(nullptr, kHintFramesRebuilt);
    RefreshStatusPanes(GetActiveStripView());
    return true;
}

// ---- Mail, playback, focus ----------------------------------------------------------------

int CAnimationDoc::StartMail(const char* path)
{
    // 0 is done, 1 a missing mail tool and 2 anything else; SendByMail chooses its message by
    // these numbers.
    switch (kinemo::shell::SendMailWithAttachment(path)) {
    case kinemo::shell::DesktopResult::Done:
        return 0;
    case kinemo::shell::DesktopResult::ToolMissing:
        return 1;
    default:
        return 2;
    }
}

VeloqErrorCode CAnimationDoc::SendByMail()
{
    const CString path = GetPathName();
    if (IsDocumentBusy() || path.IsEmpty())
        return VE_INVALID_PARAMETER;
    CDocumentBusyScope busy(this);
    const int result = StartMail(path);
    if (result == 0)
        return VE_SUCCESS;
    ShowStringMessage(result == 1 ? IDS_MAIL_UNAVAILABLE : IDS_MAIL_FAILED, MB_OK | MB_ICONSTOP);
    return VE_OPERATION_FAILED;
}

void CAnimationDoc::TogglePlaybackWindow()
{
    if (IsDocumentBusy())
        return;
    if (CPlaybackView* playback = FindPlaybackView()) {
        // Posted, not sent: the frame closes after this command has returned, not in the middle of
        // it.
        if (CFrameWnd* frame = playback->GetParentFrame())
            frame->PostMessage(WM_CLOSE);
        return;
    }
    ShowPlaybackWindow();
}

void CAnimationDoc::FocusFrameTools()
{
    CMainFrame* frame = FindMainFrame();
    if (frame != nullptr && frame->FrameTools().m_hWnd != nullptr)
        frame->FrameTools().SetFocus();
}

BOOL CAnimationDoc::SaveModified()
{
    // Nothing to keep: closing an empty animation never asks.
    if (m_frames.GetFrameCount() == 0) {
        // The base class asks only when the modified flag is set; the save point makes the history
        // agree with the cleared flag.
        SetModifiedFlag(FALSE);
        m_undo.SetSavePoint();
    }
    return CDocument::SaveModified();
}

// ---- Handlers -----------------------------------------------------------------------------

void CAnimationDoc::OnAnimationResize()
{
    ResizeAnimation();
}

void CAnimationDoc::OnAnimationRotate()
{
    RotateAnimation();
}

void CAnimationDoc::OnImageMirror()
{
    TransformImages(kMirrorImage);
}

void CAnimationDoc::OnImageFlip()
{
    TransformImages(kFlipImage);
}

void CAnimationDoc::OnFileRevert()
{
    RevertToFile();
}

void CAnimationDoc::OnFileSendMail()
{
    SendByMail();
}

void CAnimationDoc::OnFrameToolsFocus()
{
    FocusFrameTools();
}

void CAnimationDoc::OnUpdateNeedsFrames(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsDocumentBusy() && m_frames.GetFrameCount() > 0);
}

void CAnimationDoc::OnUpdateNeedsSelection(CCmdUI* pCmdUI)
{
    // An active view that is not a frame strip offers no services, and the command is then
    // disabled as with an empty selection.
    IFrameStripServices* services = StripServices(GetActiveStripView());
    pCmdUI->Enable(!IsDocumentBusy() && services != nullptr &&
                   services->GetFrameSelection().CountSelected() > 0);
}

void CAnimationDoc::OnUpdateFileRevert(CCmdUI* pCmdUI)
{
    // These are the conditions RevertToFile checks for itself before it asks its question.
    pCmdUI->Enable(!IsDocumentBusy() && !GetPathName().IsEmpty());
}

void CAnimationDoc::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    // Without a path or a change Save is disabled; Save As below asks for frames instead of
    // either.
    pCmdUI->Enable(GetActiveStripView() != nullptr && !IsDocumentBusy() && IsModified() &&
                   !GetPathName().IsEmpty());
}

void CAnimationDoc::OnUpdateFileSaveAs(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsDocumentBusy() && m_frames.GetFrameCount() > 0);
}
