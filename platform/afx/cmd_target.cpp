// Command targets: the search of the message maps and command routing, command state (CCmdUI)
// and the wait cursor.
#include <afxwin.h>

#include <atomic>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// The end of every chain: the root's table is empty and has no base.
const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

namespace {

bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, UINT code, UINT id)
{
    // A registered message gets its number at run time, so the entry points to the variable
    // holding it. While that is still 0 the entry must not match, or it would answer to message 0.
    UINT entryMessage = entry.pnRegisteredMessage ? *entry.pnRegisteredMessage : entry.nMessage;
    if (entryMessage != message || (entry.pnRegisteredMessage && entryMessage == 0))
        return false;
    // Commands and notifications, reflected ones too, must also agree in code and fall in the ID
    // range: an entry from 100 to 109 takes 105. Other messages match by number alone.
    if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_COMMAND ||
        message == WM_REFLECT_BASE + WM_NOTIFY)
        return entry.nCode == code && entry.nID <= id && id <= entry.nLastID;
    return true;
}

} // namespace

// Walks from the given map towards the root and returns the first match without calling it. An
// entry with a null pfn ends each table, so a table lacking one would be read past its end.
const AFX_MSGMAP_ENTRY* PASCAL CCmdTarget::FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage,
                                                            UINT nCode, UINT nID)
{
    for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = pMap->lpEntries; entry->pfn; ++entry) {
            if (Matches(*entry, nMessage, nCode, nID))
                return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::DispatchToMap(AFX_MSGCALL& call)
{
    // An entry that declines (the _EX forms) lets the search go on to later entries and bases.
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
            if (Matches(*entry, call.nMessage, call.nCode, call.nID) && entry->pfn(this, call))
                return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    AFX_MSGCALL call{};
    // CN_UPDATE_COMMAND_UI is kept whole. Any other nCode may carry a message in its high word and
    // the notification code in its low word: 0x004E0005 means WM_NOTIFY with code 5, while plain 5
    // has no high word and means WM_COMMAND with code 5.
    if (nCode == CN_UPDATE_COMMAND_UI) {
        call.nMessage = WM_COMMAND;
        call.nCode = (UINT)CN_UPDATE_COMMAND_UI;
    } else {
        call.nMessage = HIWORD((UINT)nCode) ? HIWORD((UINT)nCode) : WM_COMMAND;
        call.nCode = LOWORD((UINT)nCode);
    }
    call.nID = nID;
    call.pExtra = pExtra;
    // With pHandlerInfo the caller only asks who would handle the command, so the entry is looked
    // up and nothing runs. An entry reported here may still decline when it is really dispatched.
    if (pHandlerInfo) {
        const AFX_MSGMAP_ENTRY* entry =
            FindMessageEntry(GetMessageMap(), call.nMessage, call.nCode, nID);
        if (!entry)
            return FALSE;
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pfn = entry->pfn;
        return TRUE;
    }
    return DispatchToMap(call);
}

// ---- Wait cursor
// ---------------------------------------------------------------------------------

namespace {

// One count per thread, shared by the CCmdTarget methods and CWaitCursor, so the two can be nested
// in each other.
thread_local int t_waitCursorCount = 0;
thread_local HCURSOR t_cursorBeforeWait = nullptr;

// Only the steps from 0 and back to 0 touch the cursor. Two nested waits count 1, 2, 1, 0, with
// the hourglass set at the first and the old cursor restored at the last. A surplus end is held at
// 0 and changes nothing, so it can't cancel a later wait.
void ChangeWaitCursor(int delta)
{
    int before = t_waitCursorCount;
    t_waitCursorCount = before + delta < 0 ? 0 : before + delta;
    if (before == 0 && t_waitCursorCount > 0)
        t_cursorBeforeWait = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    else if (before > 0 && t_waitCursorCount == 0)
        SetCursor(t_cursorBeforeWait ? t_cursorBeforeWait : LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace

void CCmdTarget::BeginWaitCursor()
{
    ChangeWaitCursor(1);
}

void CCmdTarget::EndWaitCursor()
{
    ChangeWaitCursor(-1);
}

// Sets the wait cursor again after something else, such as a message box, has changed it. The
// count and the saved cursor stay as they are.
void CCmdTarget::RestoreWaitCursor()
{
    if (t_waitCursorCount > 0)
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

CWaitCursor::CWaitCursor()
{
    ChangeWaitCursor(1);
}

CWaitCursor::~CWaitCursor()
{
    ChangeWaitCursor(-1);
}

void CWaitCursor::Restore()
{
    if (t_waitCursorCount > 0)
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

// ---- Command state
// -------------------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn)
{
    // Set before the early returns, so DoUpdate learns that a handler made a decision even when
    // there is no menu or window to apply it to.
    m_bEnableChanged = TRUE;
    // A menu takes precedence over a control. m_nIndex is a position in the menu, not a command
    // ID, hence MF_BYPOSITION.
    if (m_pMenu) {
        if (m_pMenu->m_hMenu)
            ::EnableMenuItem(m_pMenu->m_hMenu, m_nIndex,
                             MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
        return;
    }
    if (!m_pOther || !m_pOther->m_hWnd)
        return;
    HWND control = m_pOther->m_hWnd;
    // A control about to be disabled gives the focus to the next one first, so the keyboard
    // never rests on a dead control.
    if (!bOn && ::GetFocus() == control) {
        HWND parent = ::GetParent(control);
        HWND next = parent ? ::GetNextDlgTabItem(parent, control, FALSE) : nullptr;
        if (next && next != control)
            ::SetFocus(next);
    }
    ::EnableWindow(control, bOn);
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        if (m_pMenu->m_hMenu)
            ::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex,
                            MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
        return;
    }
    if (!m_pOther || !m_pOther->m_hWnd)
        return;
    // BM_SETCHECK goes only to controls that identify themselves as buttons. They get nCheck
    // unchanged, so 2 can show a third state, while a menu item is just checked or not.
    if (::SendMessageA(m_pOther->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)
        ::SendMessageA(m_pOther->m_hWnd, BM_SETCHECK, (WPARAM)nCheck, 0);
}

void CCmdUI::SetRadio(BOOL bOn)
{
    if (m_pMenu) {
        // A radio item shows a bullet rather than a check mark.
        if (m_pMenu->m_hMenu) {
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE;
            // Setting MIIM_FTYPE replaces the whole type, so the current one is read first and the
            // radio flag added to it. The flag only selects the shape of the mark; SetCheck below
            // decides whether it shows.
            if (::GetMenuItemInfoA(m_pMenu->m_hMenu, m_nIndex, TRUE, &info)) {
                info.fType |= MFT_RADIOCHECK;
                ::SetMenuItemInfoA(m_pMenu->m_hMenu, m_nIndex, TRUE, &info);
            }
        }
        SetCheck(bOn ? 1 : 0);
        return;
    }
    SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCSTR lpszText)
{
    if (m_pMenu) {
        if (m_pMenu->m_hMenu) {
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_STRING;
            // The cast is needed because the structure serves for reading as well as setting; when
            // setting, the text is only read.
            info.dwTypeData = const_cast<LPSTR>(lpszText ? lpszText : "");
            ::SetMenuItemInfoA(m_pMenu->m_hMenu, m_nIndex, TRUE, &info);
        }
        return;
    }
    if (!m_pOther || !m_pOther->m_hWnd)
        return;
    CString current;
    m_pOther->GetWindowText(current);
    // Unchanged text is not set again: that would repaint and notify for nothing.
    if (current != (lpszText ? lpszText : ""))
        ::SetWindowTextA(m_pOther->m_hWnd, lpszText ? lpszText : "");
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // An ID of 0 or a missing target counts as handled, and no handler is asked.
    if (m_nID == 0 || !pTarget)
        return TRUE;
    // Cleared for each update, so that an Enable made for an earlier item doesn't count for this
    // one.
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // If no handler called Enable, the item is enabled exactly when a command handler exists;
    // passing info makes OnCmdMsg look it up without running it. This also covers a handler that
    // only set a check or text. With a command handler but no update handler, the item is enabled
    // and DoUpdate still returns FALSE.
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{};
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
