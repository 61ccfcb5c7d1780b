#pragma once
// The editor's main window: the MDI frame loaded from resource 131 with its toolbar, status
// bar, colour palette bar and frame-tools panel; the five private clipboard formats; the
// current tool, drag and progress owner; dropped files opened through template 210.

#include <shell/status_bar.h>

#include <controls/palette_bar.h>

#include <afxwin.h>

#include <cstdint>

class CToolManager;

// The toolbar: button 20081 checkable, Undo and Redo with drop-down arrows.
class CMainToolBar : public CToolBar
{
  public:
    BOOL CreateFor(CFrameWnd* parent);

  protected:
    // The Undo and Redo tips name the next step of the active animation (strip_commands.cpp).
    afx_msg BOOL OnNeedText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};

// The frame tools beside the MDI client, with the tool panel (control 1443); usable only while
// the active document is not busy.
class CFrameToolsBar : public CDialogBar
{
  public:
    BOOL CreateFor(CFrameWnd* parent);
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    // Whether the panel's controls are enabled, as the last update left them.
    bool PanelEnabled() const { return m_bEnabled; }

  private:
    bool m_bEnabled = true;
};

class CMainFrame : public CMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)
  public:
    CMainFrame();
    ~CMainFrame() override;

    // What start-up runs once the frame is loaded: the bars' saved state.
    void OnStartup();
    // The first run of a new installation (no earlier version recorded).
    void OnFirstRun(BOOL first);
    // The file-association dialog of the first run.
    void RunAssociation();
    // The colours changed: 1 after a pick, an edit or a swap, 2 after a recent colour.
    void ColorsChanged(int code);
    // Sends WM_COMMAND 20275 once, after delay milliseconds, through timer 325.
    void StartFrameToolsTimer(UINT delay);

    CColorPaletteBar* GetPaletteBar() { return m_paletteBar.m_hWnd ? &m_paletteBar : nullptr; }
    CMainStatusBar& StatusBar() { return m_statusBar; }
    CMainToolBar& ToolBar() { return m_toolBar; }
    CFrameToolsBar& FrameTools() { return m_frameTools; }
    // A painting tool's rectangle in the position pane; null shows the idle text.
    void UpdateToolStatusPane(const RECT* rect) { m_statusBar.UpdateToolStatusPane(rect); }

    // The current painting tool (command 219 tells the frame), the current drag and the owner
    // of the status bar's progress display.
    int GetCurrentTool() const { return m_nCurrentTool; }
    void SetCurrentTool(int tool);
    // The drawing tools' manager that the frame strip hands mouse events to; null for none.
    CToolManager* GetToolManager() const { return m_pToolManager; }
    void SetToolManager(CToolManager* manager) { m_pToolManager = manager; }
    void* GetCurrentDrag() const { return m_pCurrentDrag; }
    void SetCurrentDrag(void* drag) { m_pCurrentDrag = drag; }
    CAnimationDoc* GetProgressOwner() const { return m_statusBar.GetProgressOwner(); }
    void SetProgressOwner(CAnimationDoc* owner) { m_statusBar.SetProgressOwner(owner); }
    // Button 20081's state (a closing document unchecks it).
    void SetToolChecked(bool checked) { m_bToolChecked = checked; }
    // How often command 20275 arrived (the frame tools refreshed).
    int FrameToolsRefreshes() const { return m_nFrameToolsRefreshes; }

    // The private clipboard formats in their order.
    uint16_t ClipFormatDocument = 0;
    uint16_t ClipFormatFrameList = 0;
    uint16_t ClipFormatCanvasB = 0;
    uint16_t ClipFormatCanvasA = 0;
    uint16_t ClipFormatImageMask = 0;

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg void OnFrameToolsRefresh();
    afx_msg void OnUpdateToggleTool(CCmdUI* pCmdUI);
    afx_msg void OnToggleTool();
    afx_msg void OnToolBarDropDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnToolButtonSettings();
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    void RegisterClipboardFormats();

    CMainToolBar m_toolBar;
    CMainStatusBar m_statusBar;
    CColorPaletteBar m_paletteBar;
    CFrameToolsBar m_frameTools;
    int m_nCurrentTool = 219; // the frame-selection tool until a drawing tool is chosen
    CToolManager* m_pToolManager = nullptr;
    void* m_pCurrentDrag = nullptr;
    int m_nFrameToolsRefreshes = 0;
    bool m_bToolChecked = false;
};

// The names the five formats are registered by, in their order.
extern const char* const kPrivateClipFormatNames[5];
