// Frame windows: creation from a resource number, the view and its activation, bars laid out
// at their sides, the message line, titles, command routing and closing.
#include <afxwin.h>

#include <cstring>

#include "afx/doc_private.h"

// Runs a frame window from creation to self-deletion. Create leads to OnCreate, which makes the
// view and then lays out the bars around it; later layouts come from sizing, showing bars or the
// idle pass. Commands go to the active view, then the frame, and from a top-level frame to the
// application. Titles and the message line are compared with what was last set or is shown, so
// frequent refreshes paint nothing new. Closing asks first and ends in PostNcDestroy, which
// deletes the object, so code that may destroy the window must not read members afterwards.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_NCDESTROY()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_WM_DROPFILES()
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_MENUSELECT, OnMenuSelect)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

// Supplies a window class only if the caller named none. The brush is a system colour number plus
// one, the form in which a window class takes it.
BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           (HBRUSH)(COLOR_WINDOW + 1));
    return TRUE;
}

// Loads the menu, settles the rectangle and makes the window. On failure the object may already be
// deleted, which is why the menu handle is kept in a local variable for cleaning up.
BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle,
                       CCreateContext* pContext)
{
    if (lpszMenuName) {
        m_hMenuDefault = ::LoadMenuA(AfxGetResourceHandle(), lpszMenuName);
    }
    m_pCreateContext = pContext;
    // The left edge alone decides. The four values are then replaced together, because subtracting
    // CW_USEDEFAULT from the zero right edge of rectDefault would overflow.
    bool byDefault = rect.left == CW_USEDEFAULT;
    int x = byDefault ? CW_USEDEFAULT : rect.left;
    int y = byDefault ? CW_USEDEFAULT : rect.top;
    int cx = byDefault ? CW_USEDEFAULT : rect.right - rect.left;
    int cy = byDefault ? CW_USEDEFAULT : rect.bottom - rect.top;
    // A frame that fails to be made deletes itself; its menu is nobody's then.
    HMENU menu = m_hMenuDefault;
    BOOL created = CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy,
                            pParentWnd ? pParentWnd->m_hWnd : nullptr, menu, pContext);
    if (!created && menu)
        ::DestroyMenu(menu);
    return created;
}

// One resource number serves for the title, the menu and the accelerator table. A resource without
// a menu is allowed and makes a frame without one.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    m_strTitle = kinemo::afx::ResourceTitle(nIDResource);
    HINSTANCE instance = AfxGetResourceHandle();
    bool hasMenu = ::FindResourceA(instance, MAKEINTRESOURCEA(nIDResource), RT_MENU) != nullptr;
    if (!Create(nullptr, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd,
                hasMenu ? MAKEINTRESOURCEA(nIDResource) : nullptr, 0, pContext))
        return FALSE;
    // Loaded after creation, because a failed Create leaves no object to store it in. Without a
    // table the handle is null and PreTranslateMessage skips the translation.
    m_hAccelTable = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(nIDResource));
    return TRUE;
}

// Returning -1 makes the window's creation fail. The client is made before the layout, since the
// view starts with an empty rectangle and gets its size from RecalcLayout.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    // An MDI child is made with the client's record, which carries the context.
    if ((lpcs->dwExStyle & WS_EX_MDICHILD) && lpcs->lpCreateParams)
        context = reinterpret_cast<CCreateContext*>(
            static_cast<MDICREATESTRUCTA*>(lpcs->lpCreateParams)->lParam);
    if (!OnCreateClient(lpcs, context))
        return -1;
    RecalcLayout();
    return 0;
}

// A missing context or view class is no error; the frame is then made without a view.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

// The class in the context must be derived from CWnd, as the cast is not checked. The number given
// to the view matters: RecalcLayout finds the pane to fill by AFX_IDW_PANE_FIRST.
CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    auto* view = static_cast<CWnd*>(pContext->m_pNewViewClass->CreateObject());
    if (!view)
        return nullptr;
    // A view that fails to be made deletes itself.
    if (!view->CreateEx(WS_EX_CLIENTEDGE, nullptr, nullptr, WS_CHILD | WS_VISIBLE,
                        CRect(0, 0, 0, 0), this, nID, pContext))
        return nullptr;
    return view;
}

// The search starts above this window, so a frame does not find itself. Null means top-level, and
// the message line, idle pass and command routing rely on that.
CFrameWnd* CFrameWnd::GetParentFrame() const
{
    for (HWND window = ::GetParent(m_hWnd); window; window = ::GetParent(window)) {
        CWnd* object = CWnd::FromHandlePermanent(window);
        if (object && object->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(object);
    }
    return nullptr;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (old == pViewNew)
        return;
    // Stored before the views are told, so a handler that asks for the active view already gets
    // the new one. The old view hears of the change before the new one does.
    m_pViewActive = pViewNew;
    if (!bNotify)
        return;
    if (old)
        old->OnActivateView(FALSE, pViewNew, old);
    if (pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

// With -1 an iconic frame is restored and another is simply shown; other values go to ShowWindow
// as they are.
void CFrameWnd::ActivateFrame(int nCmdShow)
{
    ShowWindow(nCmdShow == -1 ? (IsIconic() ? SW_RESTORE : SW_SHOW) : nCmdShow);
    BringWindowToTop();
}

// Finishes a frame once its views exist: each view of this frame gets its first update, an active
// view is chosen, and the frame is shown. Views of the same document in other frames are passed
// over.
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // The first view made becomes the active one.
    CView* first = nullptr;
    if (pDoc) {
        POSITION pos = pDoc->GetFirstViewPosition();
        while (pos) {
            CView* view = pDoc->GetNextView(pos);
            if (view->GetParentFrame() != this)
                continue;
            if (!first)
                first = view;
            view->OnInitialUpdate();
        }
    }
    // Set without notice here, because the view is told below, after the frame has become visible.
    if (!GetActiveView() && first)
        SetActiveView(first, FALSE);
    if (bMakeVisible) {
        ActivateFrame();
        if (first && first->m_hWnd)
            first->OnActivateView(TRUE, first, first);
    }
    // Comes after showing, since UpdateFrameCounts gives the lower numbers to frames whose views
    // are visible.
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

// ---- Bars and layout -----------------------------------------------------------------------

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    // A bar listed twice would be placed twice and take its space from the client area twice.
    if (!m_listControlBars.Find(pBar))
        m_listControlBars.AddTail(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    if (POSITION pos = m_listControlBars.Find(pBar))
        m_listControlBars.RemoveAt(pos);
}

// Bars are found by their window's control number; bars without a window are passed over.
CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar->m_hWnd && (UINT)bar->GetDlgCtrlID() == nID)
            return bar;
    }
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay)
{
    if (!pBar || !pBar->m_hWnd)
        return;
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    // A delayed change leaves the layout to the next idle pass, so switching several bars costs
    // one layout.
    if (bDelay)
        m_nIdleFlags |= idleLayout;
    else
        RecalcLayout();
}

// The side where the bar ends up is read from its own m_dwStyle by RecalcLayout.
void CFrameWnd::DockControlBar(CControlBar* pBar, UINT, LPCRECT)
{
    AddControlBar(pBar);
    RecalcLayout();
}

// Each visible bar takes a strip off the free area, and the view gets the rest. With a client area
// of 800 by 600, a status bar 20 high takes 580 to 600, a top bar 30 high takes 0 to 30, and the
// view is left with 800 by 550 starting at 30.
void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CRect area;
    GetClientRect(&area);
    // Bottom bars stack upwards from the status bar, which stays lowest; the others stack
    // from their side inwards in the order they were made.
    auto place = [&](CControlBar* bar) {
        if (!bar->m_hWnd || !bar->IsVisible())
            return;
        DWORD side = bar->m_dwStyle & CBRS_ALIGN_ANY;
        bool horizontal = side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM;
        CSize size = bar->CalcFixedLayout(TRUE, horizontal);
        // Starting from what is left of the area means that earlier bars get the full length and
        // later ones only the space between them.
        CRect r = area;
        switch (side) {
        case CBRS_ALIGN_TOP:
            r.bottom = r.top + size.cy;
            area.top = r.bottom;
            break;
        case CBRS_ALIGN_LEFT:
            r.right = r.left + size.cx;
            area.left = r.right;
            break;
        case CBRS_ALIGN_RIGHT:
            r.left = r.right - size.cx;
            area.right = r.left;
            break;
        default:
            r.top = r.bottom - size.cy;
            area.bottom = r.top;
            break;
        }
        bar->MoveWindow(&r);
    };
    // The status bar goes first whatever its place in the list, so that it keeps the bottom edge
    // and the full width.
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar->m_hWnd && (UINT)bar->GetDlgCtrlID() == AFX_IDW_STATUS_BAR)
            place(bar);
    }
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar->m_hWnd && (UINT)bar->GetDlgCtrlID() != AFX_IDW_STATUS_BAR)
            place(bar);
    }
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        ::MoveWindow(pane, area.left, area.top, area.Width(), area.Height(), TRUE);
}

void CFrameWnd::OnSize(UINT nType, int, int)
{
    // The frame lays out its client itself; nothing is passed on.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

// ---- Titles ---------------------------------------------------------------------------------

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* document = GetActiveDocument();
    // A frame without an active document falls back to its own title.
    if (bAddToTitle && document)
        UpdateFrameTitleForDocument(document->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCSTR lpszDocName)
{
    // Builds the caption from the frame's title and the document's name. With title "App",
    // document "a.txt" and window number 2, FWS_PREFIXTITLE gives "a.txt:2 - App", and without it
    // the result is "App - a.txt:2". Lacking FWS_ADDTOTITLE or a name, the caption is the frame's
    // title alone.
    CString text = m_strTitle;
    if ((GetStyle() & FWS_ADDTOTITLE) && lpszDocName && *lpszDocName) {
        CString name = lpszDocName;
        if (m_nWindow > 0) {
            CString number;
            number.Format(":%d", m_nWindow);
            name += number;
        }
        if (GetStyle() & FWS_PREFIXTITLE)
            text = m_strTitle.IsEmpty() ? name : name + " - " + m_strTitle;
        else
            text = m_strTitle.IsEmpty() ? name : m_strTitle + " - " + name;
    }
    // An unchanged title is not set again, so that idle passes paint nothing.
    if (text == m_strFrameTextSet)
        return;
    // The comparison uses this remembered text and not the window's, so a caption set directly
    // with SetWindowText goes unnoticed here.
    m_strFrameTextSet = text;
    SetWindowText(text);
}

// ---- The message line -----------------------------------------------------------------------

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    // The message is the part before the newline; OnToolTipText takes the part after it. "Save the
    // document\nSave" gives a long message and the tip "Save".
    CString full = AfxLoadFrameworkString(nID);
    int newline = full.Find('\n');
    rMessage = newline >= 0 ? full.Left(newline) : full;
}

void CFrameWnd::SetMessageText(LPCSTR lpszText)
{
    // The line belongs to the top-level frame.
    CFrameWnd* top = this;
    while (CFrameWnd* parent = top->GetParentFrame())
        top = parent;
    if (CControlBar* bar = top->GetControlBar(AFX_IDW_STATUS_BAR)) {
        CString current;
        bar->GetWindowText(current);
        // Setting the same text again would only repaint the bar. Null counts as empty text.
        if (current != (lpszText ? lpszText : ""))
            bar->SetWindowText(lpszText ? lpszText : "");
    }
}

// The number 0 clears the line.
void CFrameWnd::SetMessageText(UINT nID)
{
    CString text;
    if (nID)
        GetMessageString(nID, text);
    SetMessageText(text);
}

// Text in lParam takes precedence over the string number in wParam, but the number is remembered
// for tracking either way.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    if (lParam)
        SetMessageText(reinterpret_cast<LPCSTR>(lParam));
    else
        SetMessageText((UINT)wParam);
    m_nIDTracking = (UINT)wParam;
    return 0;
}

LRESULT CFrameWnd::OnMenuSelect(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    UINT flags = HIWORD(wParam);
    // Has to be tested first: 0xFFFF also contains the popup and separator bits, so the next
    // branch would catch a closing menu.
    if (flags == 0xFFFF && lParam == 0) {
        // The menu closed: back to the idle message.
        m_nIDTracking = AFX_IDS_IDLEMESSAGE;
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    } else if (flags & (MF_POPUP | MF_SEPARATOR)) {
        // For a popup the low word is a position in the menu and not a command, so no string is
        // looked up.
        m_nIDTracking = 0;
        SetMessageText("");
    } else {
        // Numbers from 0xF000 up are the system menu's commands; 0 clears the line for them.
        m_nIDTracking = id >= 0xF000 ? 0 : id;
        SetMessageText(m_nIDTracking);
    }
    return 0;
}

LRESULT CFrameWnd::OnEnterIdle(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    if (m_nIdleFlags & idleLayout) {
        // Cleared before the layout runs, so that a request made during it stays for the next
        // pass.
        m_nIdleFlags &= ~idleLayout;
        RecalcLayout();
    }
    m_nIdleFlags &= ~idleTitle;
    // The message line starts with the idle message, unless something was shown already.
    if (!m_bMessageLineStarted && !GetParentFrame()) {
        if (CControlBar* bar = GetControlBar(AFX_IDW_STATUS_BAR)) {
            // Set only once a status bar has been found, so a bar added later still gets its first
            // message. Text already in the bar is kept.
            m_bMessageLineStarted = TRUE;
            if (bar->GetWindowTextLength() == 0)
                SetMessageText(AFX_IDS_IDLEMESSAGE);
        }
    }
    // Titles follow the document (name, window number, modified mark of a derived frame);
    // an unchanged one is not set again.
    if (GetStyle() & FWS_ADDTOTITLE)
        OnUpdateFrameTitle(TRUE);
    return 0;
}

// The command number is also the bar's control number. FALSE for an unknown bar lets the command
// go on to other handlers.
BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (!bar) {
        // Without such a bar here, another handler may still have an answer for the item.
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(bar->IsVisible());
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* info = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
    UINT_PTR id = pNMHDR->idFrom;
    // With this flag idFrom holds a window handle instead of a number, so the control's number is
    // asked from that window.
    if (info->uFlags & TTF_IDISHWND)
        id = (UINT_PTR)::GetDlgCtrlID((HWND)id);
    if (id == 0 || id > 0xFFFF)
        return FALSE;
    // The tip is the prompt string's second part (all of it when it has one part).
    CString full = AfxLoadFrameworkString((UINT)id);
    int newline = full.Find('\n');
    CString tip = newline >= 0 ? full.Mid(newline + 1) : full;
    // One byte is kept back for the terminator, and a longer tip is cut to fit the fixed buffer.
    size_t length = std::min<size_t>((size_t)tip.GetLength(), sizeof info->szText - 1);
    std::memcpy(info->szText, static_cast<LPCSTR>(tip), length);
    info->szText[length] = '\0';
    info->lpszText = info->szText;
    if (pResult)
        *pResult = 0;
    return TRUE;
}

// ---- Commands, menus, keys --------------------------------------------------------------------

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active view gets the first chance, so it can override a command that the frame also
    // handles.
    CView* view = GetActiveView();
    if (view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Child frames leave the application to the frame above them.
    if (GetParentFrame())
        return FALSE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
{
    CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
    // The system menu is left out, as its items are not commands of the program.
    if (!bSysMenu && m_bAutoMenuEnable)
        KinemoUpdateMenuCommandUI(pPopupMenu, this, TRUE);
}

HACCEL CFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // Other messages skip the accelerator table. A translated key stops here, or it would also
    // reach the focused window as ordinary input.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        HACCEL accel = GetDefaultAccelerator();
        if (accel && ::TranslateAcceleratorA(m_hWnd, accel, pMsg))
            return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // The frame passes the focus on, so that keys reach the view after the window is activated.
    if (m_pViewActive && m_pViewActive->m_hWnd)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo)
{
    ::SetActiveWindow(m_hWnd);
    // The index 0xFFFFFFFF asks for the number of files instead of a name. The drop handle must
    // stay valid until the last name has been read.
    UINT count = ::DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    CWinApp* app = AfxGetApp();
    for (UINT i = 0; i < count && app; ++i) {
        char name[MAX_PATH] = {};
        if (::DragQueryFileA(hDropInfo, i, name, sizeof name))
            app->OpenDocumentFile(name);
    }
    ::DragFinish(hDropInfo);
}

// ---- Closing ----------------------------------------------------------------------------------

BOOL CFrameWnd::CanCloseFrameNow()
{
    CWinApp* app = AfxGetApp();
    // Closing the main window ends the program, so it asks for the documents of the whole
    // application and not just its own.
    if (app && app->m_pMainWnd == this)
        return app->SaveAllModified();
    CDocument* document = GetActiveDocument();
    return !document || document->CanCloseFrame(this);
}

// The main frame closes the application's documents, the last frame of a document closes that
// document, and one of several frames closes only itself.
void CFrameWnd::OnClose()
{
    // Every way of closing asks first; a refusal leaves every window as it is.
    if (!CanCloseFrameNow())
        return;
    CWinApp* app = AfxGetApp();
    // Kept in a local variable because closing the documents may destroy this frame and delete the
    // object; the handle can still be tested then.
    HWND window = m_hWnd;
    if (app && app->m_pMainWnd == this) {
        app->CloseAllDocuments(FALSE);
        if (::IsWindow(window))
            DestroyWindow();
        return;
    }
    CDocument* document = GetActiveDocument();
    if (document) {
        bool otherFrame = false;
        POSITION pos = document->GetFirstViewPosition();
        while (pos) {
            // A single view in another frame is enough to keep the document open.
            CFrameWnd* frame = document->GetNextView(pos)->GetParentFrame();
            if (frame && frame != this)
                otherFrame = true;
        }
        if (!otherFrame) {
            // Destroys this frame along with the document's views, so nothing of the object is
            // used after it.
            document->OnCloseDocument();
            return;
        }
        document->PreCloseFrame(this);
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    CWnd::OnDestroy();
}

void CFrameWnd::OnNcDestroy()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // Cleared before the window is gone, so that the application does not keep a pointer to a
        // deleted frame.
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    // The window room destroys the bar with the window: it must be the frame's own, never a
    // template's shared menu.
    if (IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) && m_hMenuDefault &&
        ::GetMenu(m_hWnd) != m_hMenuDefault)
        ::SetMenu(m_hWnd, m_hMenuDefault);
    // Looked up while this window still exists; after CWnd::OnNcDestroy the object may be deleted,
    // and only the local pointer is used from there on.
    CMDIFrameWnd* mdiFrame = nullptr;
    if (IsKindOf(RUNTIME_CLASS(CMDIChildWnd)))
        mdiFrame = static_cast<CMDIChildWnd*>(this)->GetMDIFrame();
    CWnd::OnNcDestroy();
    // The MDI client has chosen the next child already; the menus follow it.
    if (mdiFrame && mdiFrame->m_hWnd)
        mdiFrame->UpdateMenus();
}

// The frame must therefore have been made with new, and nobody may delete it a second time.
void CFrameWnd::PostNcDestroy()
{
    // Frames belong to their windows.
    delete this;
}
