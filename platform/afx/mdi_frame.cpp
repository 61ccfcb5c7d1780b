// MDI frames and their child frames over the window room's MDI client.
#include <afxwin.h>

#include "afx/doc_private.h"
#include "afx/window_private.h"

// Runs a multiple-document window: a frame owns an MDI client window, and child frames live inside
// it. Frame operations mostly become WM_MDI messages to m_hWndMDIClient, so CreateClient has to
// run first. The active child is asked for through MDIGetActive rather than cached, and commands,
// accelerators, titles and menus consult it before falling back to the frame. A child is created
// by sending WM_MDICREATE to the client, and on WM_MDIACTIVATE it has the frame update its menu.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_COMMAND_EX_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_NEW, ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                             CCreateContext* pContext)
{
    return CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext);
}

// Searches from the right, one level deep. A nested submenu reports the id 0xFFFFFFFF, which lies
// outside the range and is passed over. Null means no bar or no such popup.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar)
{
    if (!hMenuBar)
        return nullptr;
    // The popup that holds one of the window commands.
    int count = ::GetMenuItemCount(hMenuBar);
    for (int i = count - 1; i >= 0; --i) {
        HMENU popup = ::GetSubMenu(hMenuBar, i);
        if (!popup)
            continue;
        for (int j = 0; j < ::GetMenuItemCount(popup); ++j) {
            UINT id = ::GetMenuItemID(popup, j);
            if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT)
                return popup;
        }
    }
    return nullptr;
}

// The popup comes from m_hMenuDefault, so that has to be set before the client is created;
// otherwise the client gets no window list.
BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*)
{
    CMenu* windowMenu = CMenu::FromHandle(GetWindowMenuPopup(m_hMenuDefault));
    return CreateClient(lpcs, windowMenu);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu* pWindowMenu)
{
    // The client numbers its children from AFX_IDM_FIRST_MDICHILD up, so other commands must keep
    // clear of those ids.
    CLIENTCREATESTRUCT ccs{pWindowMenu ? pWindowMenu->m_hMenu : nullptr, AFX_IDM_FIRST_MDICHILD};
    m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, MDICLIENT_CLASSA, nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                        0, 0, 0, 0, m_hWnd, (HMENU)(UINT_PTR)AFX_IDW_PANE_FIRST,
                                        AfxGetInstanceHandle(), &ccs);
    return m_hWndMDIClient != nullptr;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

// Null when there is no client, no active child, or no permanent CMDIChildWnd for the active
// window. A temporary wrapper would not be the child's own object, so only permanent ones are
// looked up.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    BOOL maximized = FALSE;
    HWND active = m_hWndMDIClient ? (HWND)::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0,
                                                         (LPARAM)&maximized)
                                  : nullptr;
    if (pbMaximized)
        *pbMaximized = maximized;
    CWnd* object = CWnd::FromHandlePermanent(active);
    return object && object->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))
               ? static_cast<CMDIChildWnd*>(object)
               : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    if (pWndActivate)
        ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, (WPARAM)pWndActivate->m_hWnd, 0);
}

void CMDIFrameWnd::MDINext()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}

// A non-zero lParam turns WM_MDINEXT round to the previous child; the zero wParam starts from the
// active one.
void CMDIFrameWnd::MDIPrev()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1);
}

void CMDIFrameWnd::MDIMaximize(CWnd* pWnd)
{
    if (pWnd)
        ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, (WPARAM)pWnd->m_hWnd, 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* pWnd)
{
    if (pWnd)
        ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, (WPARAM)pWnd->m_hWnd, 0);
}

void CMDIFrameWnd::MDITile(int nType)
{
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, (WPARAM)nType, 0);
}

void CMDIFrameWnd::MDICascade()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0);
}

void CMDIFrameWnd::MDIIconArrange()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
}

// The returned object may be a temporary one, deleted at idle time, so the pointer must not be
// kept. Unlike UpdateMenus, this does not redraw the menu bar; that is left to the caller.
CMenu* CMDIFrameWnd::MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu)
{
    HMENU old = (HMENU)::SendMessageA(m_hWndMDIClient, WM_MDISETMENU,
                                      (WPARAM)(pFrameMenu ? pFrameMenu->m_hMenu : nullptr),
                                      (LPARAM)(pWindowMenu ? pWindowMenu->m_hMenu : nullptr));
    return CMenu::FromHandle(old);
}

void CMDIFrameWnd::UpdateMenus()
{
    if (!m_hWndMDIClient)
        return;
    CMDIChildWnd* child = MDIGetActive();
    HMENU menu = child && child->m_hMenuShared ? child->m_hMenuShared : m_hMenuDefault;
    if (!menu)
        return;
    ::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, (WPARAM)menu, (LPARAM)GetWindowMenuPopup(menu));
    ::DrawMenuBar(m_hWnd);
    OnUpdateFrameTitle(TRUE);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CView* CMDIFrameWnd::GetActiveView() const
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveView() : CFrameWnd::GetActiveView();
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

// Only a child that is not maximised has its document named here; the other cases pass null.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    CDocument* document = child ? child->GetActiveDocument() : nullptr;
    // A maximised child's title is merged into the caption by the window room.
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && child && !maximized && document)
        UpdateFrameTitleForDocument(document->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify)
{
    CFrameWnd::RecalcLayout(bNotify);
}

// The child's table replaces the frame's instead of adding to it, so shortcuts wanted while that
// child is active must be in its table.
HACCEL CMDIFrameWnd::GetDefaultAccelerator()
{
    CMDIChildWnd* child = MDIGetActive();
    if (child && child->m_hAccelTable)
        return child->m_hAccelTable;
    return m_hAccelTable;
}

// The active child goes first, so a command it handles never reaches the frame.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    CMDIChildWnd* child = MDIGetActive();
    if (child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // MDI system keys such as Ctrl+F4 come first, so a table entry for the same key is reached
        // only if the client does not take it.
        if (m_hWndMDIClient && ::TranslateMDISysAccel(m_hWndMDIClient, pMsg))
            return TRUE;
        HACCEL accel = GetDefaultAccelerator();
        if (accel && ::TranslateAcceleratorA(m_hWnd, accel, pMsg))
            return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

BOOL CMDIFrameWnd::CanCloseFrameNow()
{
    // Closing the frame closes every child: each document is asked for each of its frames.
    CWinApp* app = AfxGetApp();
    return !app || app->SaveAllModified();
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID)
{
    switch (nID) {
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        return TRUE;
    case ID_WINDOW_CASCADE:
        MDICascade();
        return TRUE;
    case ID_WINDOW_TILE_HORZ:
        MDITile(MDITILE_HORIZONTAL);
        return TRUE;
    case ID_WINDOW_TILE_VERT:
        MDITile(MDITILE_VERTICAL);
        return TRUE;
    default:
        // FALSE tells the ON_COMMAND_EX routing that the command is still unhandled, so the search
        // goes on.
        return FALSE;
    }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

// Opens another frame on the same document, not on a copy of it. Without an active child, its
// document or a template it does nothing.
void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* child = MDIGetActive();
    CDocument* document = child ? child->GetActiveDocument() : nullptr;
    CDocTemplate* docTemplate = document ? document->GetDocTemplate() : nullptr;
    if (!docTemplate)
        return;
    CFrameWnd* frame = docTemplate->CreateNewFrame(document, child);
    if (!frame) {
        AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_CREATE_DOC));
        return;
    }
    docTemplate->InitialUpdateFrame(frame, document);
}

// ---- Child frames ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivate)
END_MESSAGE_MAP()

BOOL CMDIChildWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CMDIFrameWnd* pParentWnd, CCreateContext* pContext)
{
    if (!pParentWnd) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
            pParentWnd = static_cast<CMDIFrameWnd*>(main);
    }
    // With no window, no WM_NCDESTROY will come to trigger PostNcDestroy, so the failure paths
    // call it themselves. An MFC frame deletes itself there, so after FALSE the caller must not
    // touch the object.
    if (!pParentWnd || !pParentWnd->m_hWndMDIClient) {
        PostNcDestroy();
        return FALSE;
    }
    CREATESTRUCT cs{};
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = (LONG)dwStyle;
    cs.hwndParent = pParentWnd->m_hWndMDIClient;
    cs.hInstance = AfxGetInstanceHandle();
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // CW_USEDEFAULT in left alone makes all four values default. Otherwise the corners become a
    // position and a size: {10, 20, 310, 220} gives x 10, y 20, width 300 and height 200.
    bool byDefault = rect.left == CW_USEDEFAULT;
    MDICREATESTRUCTA mcs{cs.lpszClass,
                         cs.lpszName,
                         cs.hInstance,
                         byDefault ? CW_USEDEFAULT : rect.left,
                         byDefault ? CW_USEDEFAULT : rect.top,
                         byDefault ? CW_USEDEFAULT : rect.right - rect.left,
                         byDefault ? CW_USEDEFAULT : rect.bottom - rect.top,
                         (DWORD)cs.style & ~(DWORD)(WS_MAXIMIZE | WS_VISIBLE),
                         (LPARAM)pContext};
    // Set before the send, because WM_MDICREATE returns only after the child's creation messages
    // have run, and their handlers may need the context.
    m_pCreateContext = pContext;
    CWnd* previous = kinemo::afx::BeginWindowInit(this);
    HWND window = (HWND)::SendMessageA(pParentWnd->m_hWndMDIClient, WM_MDICREATE, 0, (LPARAM)&mcs);
    bool pending = kinemo::afx::EndWindowInit(this, previous);
    if (!window) {
        // The handle may have been bound before creation failed; let go of it, as the window is
        // gone.
        if (m_hWnd)
            Detach();
        PostNcDestroy();
        return FALSE;
    }
    // Still pending means the window was created without being bound to this object, so it is
    // bound now.
    if (pending)
        SubclassWindow(window);
    return TRUE;
}

// Title, menu and accelerators are set before Create, since creation can already activate the
// child and lead UpdateMenus to read m_hMenuShared. A parent that is not an MDI frame becomes
// null, which makes Create try the main window.
BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                             CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    m_strTitle = kinemo::afx::ResourceTitle(nIDResource);
    // The menu and accelerators are the template's, shared by all its frames.
    if (pContext && pContext->m_pNewDocTemplate &&
        pContext->m_pNewDocTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
        auto* docTemplate = static_cast<CMultiDocTemplate*>(pContext->m_pNewDocTemplate);
        m_hMenuShared = docTemplate->m_hMenuShared;
        m_hAccelTable = docTemplate->m_hAccelTable;
    }
    CMDIFrameWnd* parent = pParentWnd && pParentWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))
                               ? static_cast<CMDIFrameWnd*>(pParentWnd)
                               : nullptr;
    return Create(nullptr, m_strTitle, dwDefaultStyle | WS_CHILD, rectDefault, parent, pContext);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    HWND client = ::GetParent(m_hWnd);
    CWnd* frame = client ? CWnd::FromHandlePermanent(::GetParent(client)) : nullptr;
    return frame && frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(frame)
                                                                 : nullptr;
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

// Goes through the client, as the calls below do, so that the client can choose the next active
// child and keep its window list right.
void CMDIChildWnd::MDIDestroy()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, (WPARAM)m_hWnd, 0);
}

void CMDIChildWnd::MDIActivate()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, (WPARAM)m_hWnd, 0);
}

void CMDIChildWnd::MDIMaximize()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, (WPARAM)m_hWnd, 0);
}

void CMDIChildWnd::MDIRestore()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, (WPARAM)m_hWnd, 0);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    // -1 asks for no particular show state: a visible child keeps its own, and a hidden one is
    // shown without activation, which MDIActivate then does in either case.
    if (nCmdShow == -1 && !IsWindowVisible())
        nCmdShow = SW_SHOWNOACTIVATE;
    if (nCmdShow != -1)
        ShowWindow(nCmdShow);
    MDIActivate();
}

LRESULT CMDIChildWnd::OnMDIActivate(WPARAM, LPARAM lParam)
{
    Default();
    bool activating = (HWND)lParam == m_hWnd;
    if (CView* view = GetActiveView())
        view->OnActivateView(activating, activating ? view : nullptr, view);
    // On a switch from A to B, A sees B in lParam and skips the menus, then B sees itself and
    // updates them, so the work is done once. When the last child goes, lParam is 0.
    CMDIFrameWnd* frame = GetMDIFrame();
    // The frame's menu follows the active child; with none left it is the frame's own.
    if (frame && (activating || lParam == 0))
        frame->UpdateMenus();
    return 0;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->OnUpdateFrameTitle(bAddToTitle);
    CDocument* document = GetActiveDocument();
    if (!(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle || !document)
        return;
    CString text = document->GetTitle();
    // A document titled Report in window 2 gives Report:2; a number of 0 adds nothing.
    if (m_nWindow > 0) {
        CString number;
        number.Format(":%d", m_nWindow);
        text += number;
    }
    // An unchanged title is not set again, which spares a repaint.
    if (text == m_strFrameTextSet)
        return;
    m_strFrameTextSet = text;
    SetWindowText(text);
}

void CMDIChildWnd::RecalcLayout(BOOL bNotify)
{
    CFrameWnd::RecalcLayout(bNotify);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG*)
{
    // The MDI frame translates the keys of its children.
    return FALSE;
}

BOOL CMDIChildWnd::CanCloseFrameNow()
{
    // The document decides, knowing which frame wants to close; without a document nothing stands
    // in the way.
    CDocument* document = GetActiveDocument();
    return !document || document->CanCloseFrame(this);
}
