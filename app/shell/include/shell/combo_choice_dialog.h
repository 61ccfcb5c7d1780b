#pragma once
// The language choice (template 30769): ten fixed entries in a combo box (0x801) whose item
// data are the language numbers 0 to 9.

#include <afxwin.h>

class CComboChoiceDlg : public CDialog
{
  public:
    explicit CComboChoiceDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    int GetChosenIndex() const { return m_nChosen; }
    const CString& GetChosenText() const { return m_strChosen; }

  private:
    CComboBox m_combo;
    int m_nChosen = -1;
    CString m_strChosen;
};

// The entries' texts in their order, each in its own language.
extern const char* const kLanguageNames[10];
