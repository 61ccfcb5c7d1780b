#pragma once
// The About box (template 100): the product picture, the credits of string 5352 and the version
// drawn over it in the rectangles strings 5469 and 5470 give.

#include <afxwin.h>

class CAboutDlg : public CDialog
{
  public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;

  protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    CBitmap m_picture;
    CFont m_titleFont;
    CFont m_versionFont;
    CRect m_creditsRect;
    CRect m_versionRect;
};

// Four numbers of a string resource ("left top right bottom"); false when it has fewer.
bool ReadRectString(UINT id, CRect* rect);
