#pragma once
// A dialog base for dialogs that keep their edit fields in step with each other: while the
// program writes an item, every command of that item is swallowed, so that handlers never see
// the program's own writes; the changes and focus losses of edit fields reach one hook.

#include <afxwin.h>

class CEditNotifyDialog : public CDialog
{
  public:
    CEditNotifyDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // An edit item's EN_CHANGE (killFocus FALSE) or EN_KILLFOCUS (TRUE); TRUE when handled, so
    // that the notification goes no further.
    virtual BOOL OnEditNotify(UINT id, BOOL killFocus);

    // Writes text only when the item shows something else.
    void SetDlgItemTextIfChanged(int id, const char* text);
    // Shows value, through an integer printf format when one is given; a text that already
    // reads as the value ("007" for 7 without a format) stays.
    void SetDlgItemNumber(int id, int value, const char* format);
    // The item's number: hexadecimal when the format holds an x or X, else signed decimal; 0
    // when none reads.
    int GetDlgItemNumber(int id, const char* format);
    // GetDlgItemNumber limited to minimum .. maximum (the lower bound tested first).
    int GetDlgItemIntClamped(int id, int minimum, int maximum, const char* format);

    int m_nUpdatingId = -1;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
