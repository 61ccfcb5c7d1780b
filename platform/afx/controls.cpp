// The standard controls' wrappers.
#include <afxwin.h>

#include "afx/handle_maps.h"
#include "afx/window_private.h"

// Registers the runtime classes of the standard control wrappers, creates their windows and copies
// selections and item text out of them through window messages. The Create methods share one
// helper, so the child style is added in a single place. Scroll bars also have a table of
// temporary wrappers, which FromHandle fills and DeleteTemporaryScrollBars empties.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace {

BOOL CreateControl(CWnd& control, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect,
                   CWnd* parent, UINT id)
{
    return control.CreateEx(0, className, text, style | WS_CHILD, rect, parent, id);
}

// Kept apart from the windows' temporary objects so that each has its true class.
using TemporaryScrollBars = kinemo::afx::TemporaryHandleMap<HWND, CScrollBar>;

} // namespace

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID)
{
    return CreateControl(*this, "BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // An owner-drawn button's drawing request ends here in DrawItem and is reported as handled;
    // the caller may pass no result pointer.
    if (message == WM_DRAWITEM) {
        DrawItem((LPDRAWITEMSTRUCT)lParam);
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(*this, "EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD start = 0;
    DWORD end = 0;
    // The bounds come back through the two pointers because the message's return value has just 16
    // bits for each, too few for positions above 65535.
    SendMessage(EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    nStartChar = (int)start;
    nEndChar = (int)end;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    // A range of 0 to -1 selects the whole text. EM_SETSEL does not scroll, hence the separate
    // caret message.
    SendMessage(EM_SETSEL, (WPARAM)nStartChar, (LPARAM)nEndChar);
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(*this, "STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(*this, "LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    rString.Empty();
    int length = GetTextLen(nIndex);
    // A bad index gives a negative length and leaves the string empty.
    if (length < 0)
        return;
    // One more than the length makes room for the terminator: "abc" needs 4.
    LPSTR buffer = rString.GetBuffer(length + 1);
    int got = GetText(nIndex, buffer);
    rString.ReleaseBuffer(got < 0 ? 0 : got);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(*this, "COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    rString.Empty();
    int length = GetLBTextLen(nIndex);
    if (length < 0)
        return;
    LPSTR buffer = rString.GetBuffer(length + 1);
    int got = GetLBText(nIndex, buffer);
    rString.ReleaseBuffer(got < 0 ? 0 : got);
}

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(*this, "SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}

CScrollBar* PASCAL CScrollBar::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    // A permanent object of another class fails the cast, and the handle then gets a temporary
    // CScrollBar.
    if (auto* own = dynamic_cast<CScrollBar*>(CWnd::FromHandlePermanent(hWnd)))
        return own;
    return TemporaryScrollBars::Find(hWnd, [hWnd] {
        auto* temporary = new CScrollBar;
        temporary->m_hWnd = hWnd;
        return temporary;
    });
}

void kinemo::afx::DeleteTemporaryScrollBars()
{
    // The handles are only borrowed, so each wrapper lets go of its own.
    TemporaryScrollBars::DeleteAll([](CScrollBar& object) { object.m_hWnd = nullptr; });
}
