#pragma once
// A dialog of one text value (template 181): its caption and the value, edited in control 1375.

#include <afxwin.h>

class CSingleValueDialog : public CDialog
{
  public:
    explicit CSingleValueDialog(CWnd* parent = nullptr);

    CString m_strCaption; // empty: the template's
    CString m_strValue;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
