#pragma once
// The information of an animation file (template 123): sixteen texts and a caption that the
// opener fills before the dialog runs.

#include <afxwin.h>

class CFilterCatalogue;
class CFrameSet;

class CDocumentInfoDlg : public CDialog
{
  public:
    static constexpr int kControls[16] = {1169, 1114, 1108, 1160, 1168, 1155, 1147, 1103,
                                          1088, 1166, 1115, 1164, 1118, 1152, 1149, 1111};

    explicit CDocumentInfoDlg(CWnd* parent = nullptr);

    CString m_texts[16];
    CString m_strCaption;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

// The texts of a file read into frames: name, folder, type, size, frames, depth, colours, the
// playing time, loops, background and the three info texts.
void FillDocumentInfo(CDocumentInfoDlg* dialog, const CString& path, CFilterCatalogue* catalogue,
                      int type, const CFrameSet& frames);
