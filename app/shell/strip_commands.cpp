// The frame strip's commands of going to a frame and of the history lists under the toolbar's
// Undo and Redo buttons, with the tips of those buttons, and the strip's end of an external
// edit's client binding.

#include <shell/strip_commands.h>

#include <shell/document_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/playback_view.h>
#include <shell/undo_history.h>

#include "resources/strip_commands_ids.h"

#include <dialogs/option_dialogs.h>
#include <drawing/shape_tools.h>

#include <algorithm>
#include <cstring>

// ---- The rules ------------------------------------------------------------------------------

int HistoryListRows(int screenHeight, int menuBarHeight)
{
    // Counts one pixel more than the menu bar's height for each row: 1080 and 20 give 1080 / 21 =
    // 51. Both lower limits of 1 matter: the inner one prevents a division by zero, the outer one
    // an empty column.
    return std::max(1, screenHeight / std::max(1, menuBarHeight + 1));
}

// Appends the entries from the next step onwards and returns how many were added. Ids run without
// gaps from the list's first id, because OnHistoryListItem derives the number of steps from them.
int FillHistoryList(HMENU popup, const CUndoHistory& history, EHistoryList list, int rows)
{
    UINT first = list == EHistoryList::Undo ? ID_UNDO_LIST_FIRST : ID_REDO_LIST_FIRST;
    UINT last = list == EHistoryList::Undo ? ID_UNDO_LIST_LAST : ID_REDO_LIST_LAST;
    rows = std::max(1, rows);
    int count = 0;
    // The id range caps the list; a longer history is cut at the last id.
    for (int i = 0; first + i <= last; ++i) {
        CUndoAction* action =
            list == EHistoryList::Undo ? history.GetUndoAction(i) : history.GetRedoAction(i);
        if (action == nullptr)
            break;
        CString text;
        // An action whose text is missing appears under its string number, so that the rows still
        // match the steps.
        if (!text.LoadString(action->GetMenuStringId()))
            text.Format("%u", action->GetMenuStringId());
        UINT flags = MF_STRING;
        // With 20 rows, items 20 and 40 each start a new column; item 0 needs no break.
        if (i > 0 && i % rows == 0)
            flags |= MF_MENUBARBREAK;
        if (!::AppendMenuA(popup, flags, first + i, text))
            break;
        ++count;
    }
    return count;
}

// Returns false and leaves the field untouched for other commands and for a null or zero-sized
// field.
bool HistoryTipText(const CUndoHistory* history, UINT commandId, char* field, size_t size)
{
    if ((commandId != ID_EDIT_UNDO && commandId != ID_EDIT_REDO) || field == nullptr || size == 0)
        return false;
    CString text;
    // No history and a history without a step give the same "nothing to do" tip.
    if (history == nullptr || !history->GetMenuText(commandId, text)) {
        if (!text.LoadString(commandId == ID_EDIT_UNDO ? IDS_TIP_NO_UNDO : IDS_TIP_NO_REDO))
            text.Empty();
    }
    // A tip shows no mnemonics and no accelerator.
    int tab = text.Find('\t');
    // For example, "&Undo Crop\tCtrl+Z" becomes "Undo Crop".
    if (tab >= 0)
        text = text.Left(tab);
    text.Remove('&');
    // Keeps one byte for the terminator: a text of 100 characters in a field of 80 is cut to 79.
    size_t length = std::min(static_cast<size_t>(text.GetLength()), size - 1);
    std::memcpy(field, static_cast<LPCSTR>(text), length);
    field[length] = '\0';
    return true;
}

// Gives the number, counted from 1, of the cell at the left edge, even if partly scrolled off: 250
// with a pitch of 100 gives 3. An unusable pitch or position gives 1.
int GoToFrameProposal(int scrollX, int cellPitch)
{
    if (cellPitch <= 0 || scrollX < 0)
        return 1;
    return scrollX / cellPitch + 1;
}

POINT SnapLineTo45(POINT start, POINT end)
{
    return SnapLineEnd45(start, end);
}

// Moves a coordinate to the middle of its enlarged pixel. At zoom 8, 21 has remainder 5 and
// becomes 20; -3 also has remainder 5 and becomes -4, the middle of -8 to -1.
int SnapToPixelCentre(int coordinate, int zoom)
{
    if (zoom <= 1)
        return coordinate;
    // The floor modulus, so that negative coordinates (left of the client) snap alike.
    int remainder = ((coordinate % zoom) + zoom) % zoom;
    return coordinate - remainder + zoom / 2;
}

void DrawTrackShape(CDC* dc, POINT first, POINT second, int kind)
{
    if (dc == nullptr)
        return;
    // Kinds 6 to 9 outline as 0 to 3 do.
    const int shape = kind >= 6 && kind <= 9 ? kind - 6 : kind;
    DrawToolShapeOutline(dc->GetSafeHdc(), first, second, shape);
}

// The top byte must be exactly 1 and the lower 24 bits at least 0x070000: 0x01070000 passes, while
// 0x01060000 and 0x02080000 do not.
bool IsBindableEditClient(const void* client, DWORD version)
{
    return client != nullptr && (version >> 24) == 1 && (version & 0xFFFFFF) >= 0x070000;
}

// One table serves all clients and lives until the program ends, so a bound client may keep the
// pointer.
const EditHostCallbackTable* GetEditHostCallbackTable()
{
    static const EditHostCallbackTable table;
    return &table;
}

// ---- Go to frame ----------------------------------------------------------------------------

void CFrameStripView::OnGoToFrame()
{
    CAnimationDoc* document = GetAnimationDoc();
    // The same condition as in OnUpdateGoToFrame; change both together. It also ensures that the
    // upper limit of the clamps below is not under 1.
    if (!document || document->IsDocumentBusy() || GetFrameCount() <= 1)
        return;
    CGoToFrameDlg dialog(this);
    dialog.m_nMaximum = GetFrameCount();
    dialog.m_nValue =
        std::clamp(GoToFrameProposal(GetScrollPosition().x, GetCellSize().cx), 1, GetFrameCount());
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog counts from 1 and ScrollToFrame from 0: entering 5 scrolls to index 4. The entry
    // is clamped again, against the count as it stands after the dialog.
    ScrollToFrame(std::clamp(dialog.m_nValue, 1, GetFrameCount()) - 1);
    Invalidate();
}

void CFrameStripView::OnUpdateGoToFrame(CCmdUI* pCmdUI)
{
    CAnimationDoc* document = GetAnimationDoc();
    pCmdUI->Enable(document && !document->IsDocumentBusy() && GetFrameCount() > 1);
}

// ---- The history lists ----------------------------------------------------------------------

void CFrameStripView::ShowHistoryList(bool redo)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        return;
    const CUndoHistory& history = document->UndoHistory();
    // Entry 0 is the next step; without it there is nothing to list and no popup opens.
    if ((redo ? history.GetRedoAction(0) : history.GetUndoAction(0)) == nullptr)
        return;
    CMenu menu;
    if (!menu.LoadMenu(redo ? IDR_REDO_LIST : IDR_UNDO_LIST))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    int rows = HistoryListRows(::GetSystemMetrics(SM_CYSCREEN), ::GetSystemMetrics(SM_CYMENU));
    FillHistoryList(popup->GetSafeHmenu(), history, redo ? EHistoryList::Redo : EHistoryList::Undo,
                    rows);
    // Removed by id, because the entries were appended after it.
    popup->DeleteMenu(redo ? ID_REDO_LIST_PLACEHOLDER : ID_UNDO_LIST_PLACEHOLDER, MF_BYCOMMAND);
    // Under the button, owned by the main frame, which routes the choice back to this view.
    CPoint at(0, 0);
    CWnd* owner = AfxGetMainWnd();
    if (auto* main = dynamic_cast<CMainFrame*>(owner)) {
        CMainToolBar& bar = main->ToolBar();
        if (bar.m_hWnd) {
            int index = bar.CommandToIndex(redo ? ID_EDIT_REDO : ID_EDIT_UNDO);
            CRect item(0, 0, 0, 0);
            if (index >= 0) {
                bar.GetItemRect(index, &item);
                // The item's rectangle is in toolbar coordinates, while TrackPopupMenu expects
                // screen coordinates.
                at = CPoint(item.left, item.bottom);
                bar.ClientToScreen(&at);
            }
        }
    } else {
        // Without the main frame, the view owns the popup itself and opens it at its own top left
        // corner.
        owner = this;
        CRect window;
        GetWindowRect(&window);
        at = window.TopLeft();
    }
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, owner ? owner : this);
    // The popup is part of this menu and goes with it.
    menu.DestroyMenu();
}

void CFrameStripView::OnHistoryListItem(UINT id)
{
    // Relies on the redo ids lying above the undo ids.
    bool redo = id >= ID_REDO_LIST_FIRST;
    UINT first = redo ? ID_REDO_LIST_FIRST : ID_UNDO_LIST_FIRST;
    // The third entry has id first + 2 and so means 3 steps. SendMessage finishes one step before
    // the next begins, and the loop stops if a command destroys the view's window.
    int steps = static_cast<int>(id - first) + 1;
    // One command at a time, as the menu's Undo or Redo would.
    for (int i = 0; i < steps && m_hWnd; ++i)
        SendMessage(WM_COMMAND, redo ? ID_EDIT_REDO : ID_EDIT_UNDO, 0);
}

// ---- The Redo item ----------------------------------------------------------------------------

void CFrameStripView::UpdateRedoMenuText(CCmdUI* pCmdUI)
{
    CAnimationDoc* document = GetAnimationDoc();
    CString text;
    bool redo = document && document->UndoHistory().GetMenuText(ID_EDIT_REDO, text);
    // Without a step the item says plainly that there is nothing to redo.
    if (!redo && !text.LoadString(IDS_NOTHING_TO_REDO))
        text = "&Redo";
    pCmdUI->SetText(text);
    // Testing redo first also protects the use of document, since redo cannot be true without one.
    // An open undo group keeps the item disabled.
    pCmdUI->Enable(redo && !IsBusy() && IsUndoOn() && !document->UndoHistory().InGroup());
}

// ---- The toolbar --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMainToolBar, CToolBar)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnNeedText)
END_MESSAGE_MAP()

BOOL CMainToolBar::OnNeedText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* info = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
    UINT id = static_cast<UINT>(pNMHDR->idFrom);
    // With this flag idFrom holds a window handle instead of a command id.
    if (info->uFlags & TTF_IDISHWND)
        id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(pNMHDR->idFrom)));
    // FALSE leaves the tips of the other buttons to further handling.
    if (id != ID_EDIT_UNDO && id != ID_EDIT_REDO)
        return FALSE;
    const CUndoHistory* history = nullptr;
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(GetParent())) {
        CMDIChildWnd* child = frame->MDIGetActive();
        CView* view = child ? child->GetActiveView() : nullptr;
        // Other kinds of view leave the history null, which yields the "nothing to do" tip.
        if (view && (view->IsKindOf(RUNTIME_CLASS(CFrameStripView)) ||
                     view->IsKindOf(RUNTIME_CLASS(CPlaybackView))))
            if (auto* document = dynamic_cast<CAnimationDoc*>(view->GetDocument()))
                history = &document->UndoHistory();
    }
    HistoryTipText(history, id, info->szText, sizeof info->szText);
    // Points at the buffer inside the notification, which is still there after the handler
    // returns.
    info->lpszText = info->szText;
    if (pResult)
        *pResult = 0;
    return TRUE;
}

void CMainFrame::OnToolBarDropDown(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* toolbar = reinterpret_cast<NMTOOLBARA*>(pNMHDR);
    *pResult = TBDDRET_DEFAULT;
    CMDIChildWnd* child = MDIGetActive();
    auto* strip = child ? dynamic_cast<CFrameStripView*>(child->GetActiveView()) : nullptr;
    // The lists open only over an active frame strip; for other views the default result set above
    // stands.
    if (!strip)
        return;
    if (toolbar->iItem == ID_EDIT_UNDO)
        strip->ShowUndoList();
    else if (toolbar->iItem == ID_EDIT_REDO)
        strip->ShowRedoList();
}

// ---- External edit: the client binding --------------------------------------------------------

const EditHostCallbackTable* CFrameStripView::BindEditClient(void* client, DWORD version)
{
    // A refused client leaves an earlier binding in place.
    if (!IsBindableEditClient(client, version))
        return nullptr;
    m_pEditClient = client;
    return GetEditHostCallbackTable();
}

// n counts selected frames from 0, not all frames: with frames 2, 5 and 7 selected, n = 1 records
// frame 5. Returns FALSE if n is negative or the selection has no such member.
BOOL CFrameStripView::AddEditEntry(int n, HWND window)
{
    if (n < 0)
        return FALSE;
    int found = -1;
    int seen = 0;
    for (int i = 0; i < GetFrameCount(); ++i) {
        if (!m_selection.IsSelected(i))
            continue;
        if (seen++ == n) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return FALSE;
    m_editEntries.push_back({found, window});
    return TRUE;
}

// Ends the edit when its last window closes: with windows A and B, closing A only clears its
// entry, and closing B unbinds the client and ends the busy state. A second notice for the same
// window matches nothing, so the busy state is not ended twice.
void CFrameStripView::OnEditClientClosed(HWND window)
{
    bool any = false;
    bool held = false;
    for (EditEntry& entry : m_editEntries) {
        // Closed entries hold null, so a null window must not be allowed to match them.
        if (window != nullptr && entry.window == window) {
            entry.window = nullptr;
            held = true;
        }
        // Tested after the clearing above, so that the window now closing no longer counts as
        // open.
        any = any || entry.window != nullptr;
    }
    // A window no entry holds is no client of this edit.
    if (!held || any)
        return;
    m_editEntries.clear();
    m_pEditClient = nullptr;
    if (CAnimationDoc* document = GetAnimationDoc())
        document->EndDocumentBusy();
    if (m_hWnd)
        SetFocus();
}
