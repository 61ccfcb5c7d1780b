#pragma once
// The editor's main window: the MDI frame loaded from resource 131.

#include <afxwin.h>

class CMainFrame : public CMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)
  public:
    CMainFrame();
    ~CMainFrame() override;

  protected:
    DECLARE_MESSAGE_MAP()
};
