/*
 * Turns member calls into window messages, so the control itself holds the state and a getter asks
 * it afresh each time. An object is therefore useful only while it is attached to a window,
 * whether through Create or by attaching to an existing one. Failures come back as the control's
 * own codes, LB_ERR and CB_ERR being -1, and are passed on unchanged. CCheckListBox departs from
 * this pattern: it keeps check and enabled states in the object and steps into the message flow.
 * CScrollBar goes through CWnd's scroll functions instead of sending messages itself.
 */
#pragma once
// The standard controls' wrappers: each a CWnd over a window of the control's class, its
// members sending the control's messages. Included by afxwnd.h.

#include "afxwnd.h"

#include <vector>

class KINEMO_AFX_EXPORT CButton : public CWnd
{
    DECLARE_DYNAMIC(CButton)
  public:
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
    void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, (WPARAM)nCheck); }
    // A bit mask, not a plain check value: the low two bits hold the check, 4 means pushed and 8
    // means focused. A checked box with the focus gives 9, so mask with 3 before comparing.
    UINT GetState() const { return (UINT)SendMessage(BM_GETSTATE); }
    void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, (WPARAM)bHighlight); }
    // Button styles occupy the low word and the general window styles the high word: 0x50010003
    // gives 3, BS_AUTOCHECKBOX.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE)
    {
        SendMessage(BM_SETSTYLE, nStyle, (LPARAM)bRedraw);
    }
    // Returns the bitmap shown before, or null. The button does not delete it, so the caller must
    // keep track of both handles.
    HBITMAP SetBitmap(HBITMAP hBitmap)
    {
        return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap);
    }
    HBITMAP GetBitmap() const { return (HBITMAP)SendMessage(BM_GETIMAGE, IMAGE_BITMAP); }
    // Owner-drawn buttons draw here (reflected WM_DRAWITEM).
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {}
    // WM_DRAWITEM goes to a control's parent; this is where it comes back to the button. DrawItem
    // does nothing by default, so a BS_OWNERDRAW button needs an override.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class KINEMO_AFX_EXPORT CEdit : public CWnd
{
    DECLARE_DYNAMIC(CEdit)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void GetSel(int& nStartChar, int& nEndChar) const;
    // Packs the start into the low word and the end, one past the last selected character, into
    // the high word: characters 2 to 4 give 0x00050002. Positions above 65535 do not fit; use the
    // overload with references for long text.
    DWORD GetSel() const { return (DWORD)SendMessage(EM_GETSEL); }
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // With no selection the text is inserted at the caret. By default the user cannot undo the
    // replacement.
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE)
    {
        SendMessage(EM_REPLACESEL, (WPARAM)bCanUndo, (LPARAM)lpszNewText);
    }
    // Limits what the user can type or paste; text already present or set by the program is not
    // cut. Zero stands for the control's maximum, not for no input.
    void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, (WPARAM)nChars); }
    void SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
    UINT GetLimitText() const { return (UINT)SendMessage(EM_GETLIMITTEXT); }
    BOOL GetModify() const { return (BOOL)SendMessage(EM_GETMODIFY); }
    void SetModify(BOOL bModified = TRUE) { SendMessage(EM_SETMODIFY, (WPARAM)bModified); }
    // The result tells whether the call succeeded, not what the previous setting was.
    BOOL SetReadOnly(BOOL bReadOnly = TRUE)
    {
        return (BOOL)SendMessage(EM_SETREADONLY, (WPARAM)bReadOnly);
    }
    BOOL CanUndo() const { return (BOOL)SendMessage(EM_CANUNDO); }
    BOOL Undo() { return (BOOL)SendMessage(EM_UNDO); }
    // An empty edit control still counts as one line, so the result is never 0.
    int GetLineCount() const { return (int)SendMessage(EM_GETLINECOUNT); }
    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
};

class KINEMO_AFX_EXPORT CStatic : public CWnd
{
    DECLARE_DYNAMIC(CStatic)
  public:
    // The default identifier suits labels that are never looked up, since several of them can
    // share it.
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID = 0xFFFF);
    HBITMAP SetBitmap(HBITMAP hBitmap)
    {
        return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap);
    }
    HBITMAP GetBitmap() const { return (HBITMAP)SendMessage(STM_GETIMAGE, IMAGE_BITMAP); }
    // STM_SETICON takes the handle in wParam, unlike STM_SETIMAGE above, where wParam names the
    // image type.
    HICON SetIcon(HICON hIcon) { return (HICON)SendMessage(STM_SETICON, (WPARAM)hIcon); }
    HICON GetIcon() const { return (HICON)SendMessage(STM_GETICON); }
};

class KINEMO_AFX_EXPORT CListBox : public CWnd
{
    DECLARE_DYNAMIC(CListBox)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
    int GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
    // Passing -1 clears the selection, and the control then answers LB_ERR although nothing
    // failed. No selection notification reaches the parent.
    int SetCurSel(int nSelect) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect); }
    // Compare with > 0: a bad index gives -1, which would also pass as true.
    int GetSel(int nIndex) const { return (int)SendMessage(LB_GETSEL, (WPARAM)nIndex); }
    // The message takes the flag first and the index second, the reverse of this signature. It
    // works on multiple-selection lists only, and index -1 applies to all items.
    int SetSel(int nIndex, BOOL bSelect = TRUE)
    {
        return (int)SendMessage(LB_SETSEL, (WPARAM)bSelect, (LPARAM)nIndex);
    }
    int GetSelCount() const { return (int)SendMessage(LB_GETSELCOUNT); }
    int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
    int SetTopIndex(int nIndex) { return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)nIndex); }
    // An item whose data is -1 cannot be told from an error by the result alone.
    DWORD_PTR GetItemData(int nIndex) const
    {
        return (DWORD_PTR)SendMessage(LB_GETITEMDATA, (WPARAM)nIndex);
    }
    int SetItemData(int nIndex, DWORD_PTR dwItemData)
    {
        return (int)SendMessage(LB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
    }
    // The control cannot check the buffer's size. It needs GetTextLen plus one for the terminator:
    // "Blue" has length 4 and takes 5 bytes.
    int GetText(int nIndex, LPSTR lpszBuffer) const
    {
        return (int)SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)lpszBuffer);
    }
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const { return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)nIndex); }
    // Use the returned index for SetItemData: in a sorted list the item need not land at the end.
    // InsertString ignores sorting, and its index -1 appends.
    int AddString(LPCSTR lpszItem) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem); }
    int InsertString(int nIndex, LPCSTR lpszItem)
    {
        return (int)SendMessage(LB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszItem);
    }
    // Returns the number of items left. Later items move down by one, so delete several from the
    // highest index downwards.
    int DeleteString(UINT nIndex) { return (int)SendMessage(LB_DELETESTRING, nIndex); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    // Matches a prefix without regard to case, starting after the given index and wrapping round;
    // -1 searches from the top. FindStringExact requires the whole text to match.
    int FindString(int nStartAfter, LPCSTR lpszItem) const
    {
        return (int)SendMessage(LB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
    }
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const
    {
        return (int)SendMessage(LB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
    }
    int SelectString(int nStartAfter, LPCSTR lpszItem)
    {
        return (int)SendMessage(LB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
    }
};

// The notification a check list box sends its parent when the user changes a check.
#define CLBN_CHKCHANGE 40

// An owner-drawn list box with a check box before each item: two states, or three with
// BS_AUTO3STATE / BS_3STATE (0 clear, 1 checked, 2 indeterminate). Each item's check and
// enabled state follow it through insertions, deletions and sorting; the item data stay the
// caller's. A click on the box or the space bar changes the check (automatic styles only) and
// sends CLBN_CHKCHANGE.
class KINEMO_AFX_EXPORT CCheckListBox : public CListBox
{
    DECLARE_DYNAMIC(CCheckListBox)
  public:
    CCheckListBox() = default;
    // Owner drawing is added when the style names none.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // BS_CHECKBOX, BS_AUTOCHECKBOX, BS_3STATE or BS_AUTO3STATE.
    void SetCheckStyle(UINT nStyle);
    // Answers from the member because button style values would collide with list box bits:
    // BS_AUTOCHECKBOX is 3, the same as LBS_NOTIFY | LBS_SORT.
    UINT GetCheckStyle() const { return m_nStyle; }
    void SetCheck(int nIndex, int nCheck);
    // The item's check; -1 for an index outside the list.
    int GetCheck(int nIndex) const;
    void Enable(int nIndex, BOOL bEnabled = TRUE);
    BOOL IsEnabled(int nIndex) const;
    // The box of an item in client coordinates.
    CRect GetCheckRect(int nIndex) const;

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  protected:
    // The inherited AddString, DeleteString and the like are not virtual and merely send messages,
    // so this is the level at which their effect on the items can be seen.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // The defaults give a new item a clear box that the user can change.
    struct ItemState
    {
        int check = 0;
        bool enabled = true;
    };
    bool IsThreeState() const;
    bool IsAutomatic() const;
    // The user's change of an item's check.
    void ToggleCheck(int nIndex);

    UINT m_nStyle = BS_AUTOCHECKBOX;
    // Kept apart from LB_SETITEMDATA, which leaves that value free for the caller.
    std::vector<ItemState> m_states;
};

class KINEMO_AFX_EXPORT CComboBox : public CWnd
{
    DECLARE_DYNAMIC(CComboBox)
  public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const { return (int)SendMessage(CB_GETCOUNT); }
    // Gives CB_ERR when no list item is selected, which includes text the user typed into the edit
    // field.
    int GetCurSel() const { return (int)SendMessage(CB_GETCURSEL); }
    int SetCurSel(int nSelect) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)nSelect); }
    DWORD_PTR GetItemData(int nIndex) const
    {
        return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)nIndex);
    }
    int SetItemData(int nIndex, DWORD_PTR dwItemData)
    {
        return (int)SendMessage(CB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
    }
    // The buffer needs GetLBTextLen plus one bytes, as with the list box.
    int GetLBText(int nIndex, LPSTR lpszText) const
    {
        return (int)SendMessage(CB_GETLBTEXT, (WPARAM)nIndex, (LPARAM)lpszText);
    }
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const { return (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)nIndex); }
    int AddString(LPCSTR lpszString)
    {
        return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)lpszString);
    }
    int InsertString(int nIndex, LPCSTR lpszString)
    {
        return (int)SendMessage(CB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszString);
    }
    int DeleteString(UINT nIndex) { return (int)SendMessage(CB_DELETESTRING, nIndex); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int FindString(int nStartAfter, LPCSTR lpszString) const
    {
        return (int)SendMessage(CB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
    }
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const
    {
        return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
    }
    int SelectString(int nStartAfter, LPCSTR lpszString)
    {
        return (int)SendMessage(CB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
    }
    void ShowDropDown(BOOL bShowIt = TRUE) { SendMessage(CB_SHOWDROPDOWN, (WPARAM)bShowIt); }
    BOOL GetDroppedState() const { return (BOOL)SendMessage(CB_GETDROPPEDSTATE); }
    // Applies to typing in the edit field; longer list items can still be selected.
    BOOL LimitText(int nMaxChars) { return (BOOL)SendMessage(CB_LIMITTEXT, (WPARAM)nMaxChars); }
};

class KINEMO_AFX_EXPORT CScrollBar : public CWnd
{
    DECLARE_DYNAMIC(CScrollBar)
  public:
    // The scroll bar's own CScrollBar when it has one, else a temporary one; null for none.
    static CScrollBar* PASCAL FromHandle(HWND hWnd);
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // SB_CTL addresses the control itself rather than a window's built-in bars. The CWnd:: prefix
    // is required because this member hides the base's function of the same name.
    int GetScrollPos() const { return CWnd::GetScrollPos(SB_CTL); }
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE)
    {
        return CWnd::SetScrollPos(SB_CTL, nPos, bRedraw);
    }
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE)
    {
        CWnd::SetScrollRange(SB_CTL, nMinPos, nMaxPos, bRedraw);
    }
    // With a page size set, the highest position is nMax - nPage + 1: range 0 to 99 with page 10
    // stops at 90.
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE)
    {
        return CWnd::SetScrollInfo(SB_CTL, lpScrollInfo, bRedraw);
    }
    // nMask selects which fields are fetched; the default asks for all of them.
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL)
    {
        return CWnd::GetScrollInfo(SB_CTL, lpScrollInfo, nMask);
    }
};
