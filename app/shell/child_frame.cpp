/*
 * Builds the title of an MDI child window and the right-click menus of its frame strip and
 * playback views. A right click goes from OnContextMenu to ShowViewContextMenu, which picks a menu
 * by the type of the active view. For the strip it first takes a FrameMenuState snapshot of view,
 * document, application and clipboard, then passes it to one of two rule functions that gray,
 * rename or remove items. Those functions decide from the snapshot alone and never look at the
 * view or document. Error codes thrown on the way end in OnContextMenu, which displays them.
 */
#include <shell/child_frame.h>

#include <shell/document_classes.h>
#include <shell/frame_clipboard.h>
#include <shell/frame_strip_ids.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/shell_utilities.h>
#include <shell/undo_history.h>

#include <model/frame_selection.h>

namespace {

void EnableItem(CMenu& menu, UINT id, bool enable)
{
    menu.EnableMenuItem(id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// ModifyMenu overwrites an item's flags together with its text, so the gray and disabled bits are
// read first and passed back in. Without them a grayed item would come back enabled.
void SetItemText(CMenu& menu, UINT id, const CString& text)
{
    UINT state = menu.GetMenuState(id, MF_BYCOMMAND);
    // GetMenuState answers 0xFFFFFFFF when the menu has no item with this id; there is then
    // nothing to rename.
    if (state == 0xFFFFFFFF)
        return;
    menu.ModifyMenu(id, MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_DISABLED)), id, text);
}

CString LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

// Title "Walk", window 2, view "Strip", zoom -3 and modified give "Walk:2 * (1:3 Strip)". A window
// number of 0 or below adds no suffix.
CString FormatChildFrameTitle(const CString& documentTitle, int windowNumber,
                              const CString& viewName, int zoom, bool modified)
{
    CString text = documentTitle;
    if (windowNumber > 0) {
        CString number;
        number.Format(":%d", windowNumber);
        text += number;
    }
    // A positive zoom becomes the left side of the ratio and a negative one the right: 4 gives
    // 4:1, -3 gives 1:3, and 0 falls back to 1:1.
    int num = zoom > 0 ? zoom : 1;
    int den = zoom < 0 ? -zoom : 1;
    CString ratio;
    ratio.Format(modified ? " * (%d:%d %s)" : " (%d:%d %s)", num, den,
                 static_cast<LPCSTR>(viewName));
    return text + ratio;
}

void ApplySelectedFramesMenuRules(CMenu& popup, const FrameMenuState& state)
{
    bool selected = state.selectedCount > 0;
    EnableItem(popup, ID_FRAME_PROPERTIES, state.hasCurrent && selected);
    SetItemText(
        popup, ID_FRAME_PROPERTIES,
        LoadText(state.selectedCount > 1 ? IDS_FRAME_PROPERTIES_MANY : IDS_FRAME_PROPERTIES_ONE));
    // Without an action the items keep the texts of the menu resource.
    bool undo = state.undoEnabled && !state.undoText.IsEmpty();
    bool redo = state.undoEnabled && !state.redoText.IsEmpty();
    EnableItem(popup, ID_EDIT_UNDO, undo);
    EnableItem(popup, ID_EDIT_REDO, redo);
    if (undo)
        SetItemText(popup, ID_EDIT_UNDO, state.undoText);
    if (redo)
        SetItemText(popup, ID_EDIT_REDO, state.redoText);
    for (UINT id : {UINT(ID_EDIT_CUT), UINT(ID_EDIT_COPY), UINT(ID_FRAME_DUPLICATE),
                    UINT(ID_FRAME_DELETE), UINT(ID_FRAME_INSERT_COPY), UINT(ID_FRAME_MOVE_LEFT),
                    UINT(ID_FRAME_MOVE_RIGHT), UINT(ID_FRAME_SAVE_SELECTED)})
        EnableItem(popup, id, selected);
    // The first two paste items need a valid current frame, whereas ID_FRAME_PASTE_INTO needs
    // exactly one selected frame, whether or not a frame is current.
    bool paste = state.clipboardPaste && state.hasCurrent;
    EnableItem(popup, ID_FRAME_PASTE_AFTER, paste);
    EnableItem(popup, ID_FRAME_PASTE_NEW, paste);
    EnableItem(popup, ID_FRAME_PASTE_INTO, state.clipboardPaste && state.selectedCount == 1);
    EnableItem(popup, ID_FRAME_EXTERNAL_EDIT, selected && state.externalProgram);
    // While an external edit runs the item that starts one is removed, otherwise the item that
    // ends one, so one of the pair stays. Removal can't be undone on the same popup, so apply
    // these rules once to a freshly loaded menu.
    popup.RemoveMenu(state.externalEditRunning ? ID_FRAME_EXTERNAL_EDIT : ID_FRAME_EXTERNAL_END,
                     MF_BYCOMMAND);
}

void ApplyNoFramesMenuRules(CMenu& popup, const FrameMenuState& state)
{
    EnableItem(popup, ID_FRAME_SELECT_ALL, state.frameCount > 1);
    EnableItem(popup, ID_FRAME_PLAY, state.frameCount > 1);
}

// View and document may each be null; the fields that depend on a missing one keep their initial
// values.
FrameMenuState GatherFrameMenuState(CFrameStripView* view, CAnimationDoc* document)
{
    FrameMenuState state;
    if (document)
        state.frameCount = document->FrameSet().GetFrameCount();
    if (view) {
        const CFrameSelection& selection = view->GetSelection();
        state.selectedCount = selection.CountSelected();
        int current = selection.GetCurrent();
        // Uses the frameCount filled in above, so the document has to be read before the view.
        // With 5 frames a current index of 4 counts, while 5 or -1 doesn't.
        state.hasCurrent = current >= 0 && current < state.frameCount;
        state.externalEditRunning = view->IsExternalEditRunning();
    }
    auto* app = dynamic_cast<CKinemoApp*>(AfxGetApp());
    state.undoEnabled = app && app->GetUndoEnabled() != 0;
    if (document) {
        state.externalProgram = document->HasExternalProgram();
        // Without an action a text stays empty and the item keeps the resource's.
        document->UndoHistory().GetMenuText(ID_EDIT_UNDO, state.undoText);
        document->UndoHistory().GetMenuText(ID_EDIT_REDO, state.redoText);
    }
    // The items follow what Paste can read, not a format or two of its nine.
    state.clipboardPaste = FirstPasteFormat() != 0;
    return state;
}

// ---- CAnimChildFrame ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CAnimChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CAnimChildFrame, CMDIChildWnd)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CAnimChildFrame::CAnimChildFrame() = default;

CAnimChildFrame::~CAnimChildFrame() = default;

// The MDI frame updates its own title first, even when this window then leaves its caption alone
// for lack of FWS_ADDTOTITLE, bAddToTitle or a document.
void CAnimChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->OnUpdateFrameTitle(bAddToTitle);
    CDocument* document = GetActiveDocument();
    if (!(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle || !document)
        return;
    CView* view = GetActiveView();
    int zoom = 1;
    UINT nameId = 0;
    if (dynamic_cast<CFrameStripView*>(view))
        nameId = IDS_VIEW_NAME_STRIP;
    else if (dynamic_cast<CPlaybackView*>(view))
        nameId = IDS_VIEW_NAME_PLAYBACK;
    if (auto* zoomed = dynamic_cast<CZoomView*>(view))
        zoom = zoomed->GetViewZoom();
    // A view that is neither strip nor playback has no name id; its title shows 1:1 and no
    // modified mark, whatever its zoom or the document's state.
    CString text;
    if (nameId != 0)
        text = FormatChildFrameTitle(document->GetTitle(), m_nWindow, LoadText(nameId), zoom,
                                     document->IsModified() != 0);
    else
        text = FormatChildFrameTitle(document->GetTitle(), m_nWindow, "", 1, false);
    // Compares with the text set last, so repeated title updates don't redraw an unchanged
    // caption.
    if (text == m_strFrameTextSet)
        return;
    m_strFrameTextSet = text;
    SetWindowText(text);
}

// Throws VE_NO_IMAGE when a strip or playback view has no animation document, so callers need a
// handler for VeloqErrorCode. No active view, or one of another type, shows no menu.
void CAnimChildFrame::ShowViewContextMenu(CPoint screen)
{
    CView* view = GetActiveView();
    auto* document = view ? dynamic_cast<CAnimationDoc*>(view->GetDocument()) : nullptr;
    if (auto* strip = dynamic_cast<CFrameStripView*>(view)) {
        if (!document)
            throw VE_NO_IMAGE;
        FrameMenuState state = GatherFrameMenuState(strip, document);
        // The same snapshot chooses the menu and drives its rules, so the items can't disagree
        // with the menu they stand in.
        if (state.selectedCount > 0)
            TrackContextMenu(IDR_STRIP_MENU_SELECTED, screen, TPM_LEFTALIGN, view, view,
                             [&](CMenu& popup) { ApplySelectedFramesMenuRules(popup, state); });
        else
            TrackContextMenu(IDR_STRIP_MENU_NONE, screen, TPM_LEFTALIGN, view, view,
                             [&](CMenu& popup) { ApplyNoFramesMenuRules(popup, state); });
    } else if (dynamic_cast<CPlaybackView*>(view)) {
        if (!document)
            throw VE_NO_IMAGE;
        TrackContextMenu(IDR_PLAYBACK_MENU, screen, TPM_LEFTALIGN, view, view, [](CMenu&) {});
    }
}

void CAnimChildFrame::OnContextMenu(CWnd*, CPoint point)
{
    // Turns a thrown VeloqErrorCode into an error display here, so it doesn't travel on into the
    // message dispatch; other exception types still pass through.
    try {
        ShowViewContextMenu(point);
    } catch (VeloqErrorCode code) {
        ShowErrorCode(code);
    }
}
