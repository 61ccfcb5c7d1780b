/*
 * Builds and runs the main MDI frame window with its toolbar, status bar, palette bar and frame
 * tools bar. OnCreate registers the private clipboard formats and creates the bars; OnStartup
 * works on those bars, so it has to come after, applying the visibility flags read from the
 * application profile. It also starts a one-shot timer whose procedure sends a command back
 * through the message map to OnFrameToolsRefresh. Dropped files go to the application's strip
 * template, and closing goes ahead only once the application reports no busy document and its save
 * step succeeds.
 */
#include <shell/main_frame.h>

#include <shell/document_classes.h>
#include <shell/kinemo_app.h>
#include <shell/shell_ids.h>
#include <shell/shell_links.h>

#include <controls/controls_ids.h>

#include <shellapi.h>

#include <string>

// The order matches the pointer array in RegisterClipboardFormats, with Canvas B ahead of Canvas
// A. Windows gives every program that registers the same name the same id, so changing a string
// cuts off exchange with programs using the old one.
const char* const kPrivateClipFormatNames[5] = {"Kinemo Animation Document", "Kinemo Frame List",
                                                "Kinemo Canvas B", "Kinemo Canvas A",
                                                "Kinemo Image Mask"};

namespace {

// Each command takes the next image of the toolbar bitmap and separators take none. ID_TOGGLE_TOOL
// therefore sits at button index 11 but uses image 8, and inserting a command shifts the images of
// all those after it.
constexpr UINT kToolBarButtons[] = {ID_FILE_NEW,  ID_FILE_OPEN, ID_FILE_SAVE,  ID_SEPARATOR,
                                    ID_EDIT_CUT,  ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR,
                                    ID_EDIT_UNDO, ID_EDIT_REDO, ID_SEPARATOR,  ID_TOGGLE_TOOL,
                                    ID_SEPARATOR, ID_APP_ABOUT};

constexpr const char kBarsSection[] = "Main Window";

// Timer 325's procedure: once, then the frame tools refresh.
void CALLBACK FrameToolsTimerProc(HWND window, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(window, id);
    ::SendMessageA(window, WM_COMMAND, ID_FRAME_TOOLS_REFRESH, 0);
}

} // namespace

// ---- Bars -----------------------------------------------------------------------------------

BOOL CMainToolBar::CreateFor(CFrameWnd* parent)
{
    if (!Create(parent, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !LoadBitmap(IDR_MAINFRAME) ||
        !SetButtons(kToolBarButtons, static_cast<int>(std::size(kToolBarButtons))))
        return FALSE;
    // Styles can be set only once SetButtons has filled the bar, because CommandToIndex searches
    // the existing buttons.
    SetButtonStyle(CommandToIndex(ID_TOGGLE_TOOL), TBBS_CHECKBOX);
    SetButtonStyle(CommandToIndex(ID_EDIT_UNDO), TBBS_DROPDOWN);
    SetButtonStyle(CommandToIndex(ID_EDIT_REDO), TBBS_DROPDOWN);
    return TRUE;
}

BOOL CFrameToolsBar::CreateFor(CFrameWnd* parent)
{
    return Create(parent, IDD_FRAME_TOOLS, WS_CHILD | WS_VISIBLE | CBRS_LEFT, IDD_FRAME_TOOLS);
}

void CFrameToolsBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    CDialogBar::OnUpdateCmdUI(pTarget, bDisableIfNoHndler);
    // The tools change the active animation; a busy one is left alone.
    bool enable = true;
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(pTarget))
        if (CDocument* document = frame->GetActiveDocument())
            if (auto* animation = dynamic_cast<CAnimationDoc*>(document))
                enable = !animation->IsDocumentBusy();
    // Command updates recur during idle time, so the windows are touched only when the state
    // differs from the one last applied.
    if (enable == m_bEnabled)
        return;
    m_bEnabled = enable;
    if (CWnd* panel = GetDlgItem(IDC_TOOL_PANEL))
        panel->EnableWindow(enable);
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        child->EnableWindow(enable);
}

// ---- CMainFrame -----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_DROPFILES()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_COMMAND(ID_FRAME_TOOLS_REFRESH, OnFrameToolsRefresh)
ON_COMMAND(ID_TOGGLE_TOOL, OnToggleTool)
ON_UPDATE_COMMAND_UI(ID_TOGGLE_TOOL, OnUpdateToggleTool)
ON_NOTIFY(TBN_DROPDOWN, AFX_IDW_TOOLBAR, OnToolBarDropDown)
ON_COMMAND(ID_TOOL_BUTTON_SETTINGS, OnToolButtonSettings)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

void CMainFrame::RegisterClipboardFormats()
{
    uint16_t* formats[5] = {&ClipFormatDocument, &ClipFormatFrameList, &ClipFormatCanvasB,
                            &ClipFormatCanvasA, &ClipFormatImageMask};
    // Registered ids lie between 0xC000 and 0xFFFF, so the cast to 16 bits loses nothing. A failed
    // registration leaves 0 in that format.
    for (int i = 0; i < 5; ++i)
        *formats[i] = static_cast<uint16_t>(::RegisterClipboardFormatA(kPrivateClipFormatNames[i]));
}

// Returning -1 from any step makes the creation of the frame window fail.
int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMDIFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    RegisterClipboardFormats();
    if (!m_toolBar.CreateFor(this) || !m_statusBar.CreateFor(this))
        return -1;
    if (!m_paletteBar.Create(this, IDD_COLOR_PALETTE_BAR, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                             IDD_COLOR_PALETTE_BAR))
        return -1;
    if (!m_frameTools.CreateFor(this))
        return -1;
    // The idle text brings the status bar to its full layout, the panes without a document.
    m_statusBar.SetWindowText(m_statusBar.GetIdleText());
    return 0;
}

void CMainFrame::OnStartup()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // A missing entry counts as 1, so a bar with no stored flag is shown. The final FALSE applies
    // the change at once instead of delaying it.
    ShowControlBar(&m_toolBar, app->GetProfileInt(kBarsSection, "ToolBar", 1) != 0, FALSE);
    ShowControlBar(&m_paletteBar, app->GetProfileInt(kBarsSection, "PaletteBar", 1) != 0, FALSE);
    ShowControlBar(&m_frameTools, app->GetProfileInt(kBarsSection, "FrameTools", 1) != 0, FALSE);
    ColorsChanged(1);
    // The frame tools settle once the window is up.
    StartFrameToolsTimer(200);
}

// Overwrites whatever flags are stored. It touches only the profile and not the bars, so it must
// run before OnStartup to affect the same session.
void CMainFrame::OnFirstRun(BOOL first)
{
    CWinApp* app = AfxGetApp();
    if (!first || !app)
        return;
    // A new installation starts with every bar shown.
    app->WriteProfileInt(kBarsSection, "ToolBar", 1);
    app->WriteProfileInt(kBarsSection, "PaletteBar", 1);
    app->WriteProfileInt(kBarsSection, "FrameTools", 1);
}

void CMainFrame::RunAssociation()
{
    RunFileAssociation(this);
}

// The argument is ignored. The palette bar is only marked for repainting, without erasing its
// background, while the application's colour parameters are refreshed within the call.
void CMainFrame::ColorsChanged(int)
{
    if (CColorPaletteBar* bar = GetPaletteBar())
        bar->Invalidate(FALSE);
    if (CKinemoApp* app = GetKinemoApp())
        app->RefreshColorParameters();
}

// Calling this again while the timer is pending replaces it and restarts the delay, since window
// and id are the same; several quick calls end in one refresh.
void CMainFrame::StartFrameToolsTimer(UINT delay)
{
    ::SetTimer(m_hWnd, IDT_FRAME_TOOLS, delay, FrameToolsTimerProc);
}

void CMainFrame::SetCurrentTool(int tool)
{
    // Stored before the command is sent, because SendMessage returns only after handling and a
    // handler may read the new value.
    m_nCurrentTool = tool;
    SendMessage(WM_COMMAND, ID_CURRENT_TOOL, tool);
}

void CMainFrame::OnFrameToolsRefresh()
{
    ++m_nFrameToolsRefreshes;
    // Runs the bar's update directly instead of waiting for idle time. FALSE keeps controls that
    // have no command handler from being disabled for that reason.
    m_frameTools.OnUpdateCmdUI(this, FALSE);
    RecalcLayout();
}

void CMainFrame::OnToggleTool()
{
    // Only the flag flips here; the button's check mark follows when OnUpdateToggleTool next runs.
    m_bToolChecked = !m_bToolChecked;
}

void CMainFrame::OnUpdateToggleTool(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bToolChecked ? 1 : 0);
}

void CMainFrame::OnDropFiles(HDROP hDropInfo)
{
    CKinemoApp* app = GetKinemoApp();
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    UINT count = ::DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        UINT length = ::DragQueryFileA(hDropInfo, i, nullptr, 0);
        // An unusable name skips just that file, and the rest of the drop is still processed.
        if (length == 0 || length > 4096)
            continue;
        // The reported length excludes the terminating null, so a 10-character path needs an
        // 11-byte buffer. The later resize cuts the string back to 10.
        std::string name(length + 1, '\0');
        if (::DragQueryFileA(hDropInfo, i, name.data(), length + 1) != length)
            continue;
        name.resize(length);
        if (app && app->StripTemplate())
            app->StripTemplate()->OpenDocumentFile(name.c_str());
    }
    ::DragFinish(hDropInfo);
}

void CMainFrame::OnClose()
{
    CKinemoApp* app = GetKinemoApp();
    // A busy document refuses the close before any saving is tried, and the frame stays open.
    if (app && app->AnyDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    if (app && !app->SaveModifiedDocuments())
        return;
    CMDIFrameWnd::OnClose();
}

// The timer is stopped first, so a refresh still pending does not reach a frame that is being torn
// down.
void CMainFrame::OnDestroy()
{
    ::KillTimer(m_hWnd, IDT_FRAME_TOOLS);
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kBarsSection, "ToolBar", m_toolBar.IsWindowVisible() ? 1 : 0);
        app->WriteProfileInt(kBarsSection, "PaletteBar", m_paletteBar.IsWindowVisible() ? 1 : 0);
        app->WriteProfileInt(kBarsSection, "FrameTools", m_frameTools.IsWindowVisible() ? 1 : 0);
    }
    CMDIFrameWnd::OnDestroy();
}
