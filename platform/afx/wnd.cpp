// Window objects: the handle maps, creation and subclassing, dispatch through the message maps
// with reflection to controls, and the wrappers of the window room.
#include <afxwin.h>
#include <commctrl.h>

#include "afx/handle_maps.h"
#include "afx/window_private.h"

#include <mutex>
#include <set>
#include <string>

namespace {

using PermanentWindows = kinemo::afx::PermanentHandleMap<HWND, CWnd>;
using TemporaryWindows = kinemo::afx::TemporaryHandleMap<HWND, CWnd>;

// The object whose window is being created on this thread. CreateEx or BeginWindowInit sets it,
// and AfxWndProc takes and clears it at the first message from a window that has no object yet. If
// it is still set after the creation, the window's class uses some other procedure and must be
// subclassed.
thread_local CWnd* t_windowInit = nullptr;
// The message now being handled on this thread. CallWindowObject fills it and Default sends it on,
// so a handler need not pass its arguments back.
thread_local MSG t_lastMessage{};

} // namespace

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    // Only the permanent owner destroys the window; a temporary object merely refers to one. The
    // derived parts are already gone here, so their overrides do not see the last messages. A
    // class that needs them must destroy its window earlier.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this)
        DestroyWindow();
    // Covers a window that survived, so that the permanent map does not keep a pointer to a
    // deleted object.
    if (m_hWnd)
        Detach();
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? PermanentWindows::Find(hWnd) : nullptr;
}

// Prefers the object that owns the window and otherwise supplies a temporary one. A temporary
// object lives only until DeleteTempMap, which idle processing and the end of a thread both call,
// so the pointer must not be stored.
CWnd* PASCAL CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* permanent = FromHandlePermanent(hWnd))
        return permanent;
    return TemporaryWindows::Find(hWnd, [hWnd] {
        auto* temporary = new CWnd;
        // Set directly and not through Attach, so that the object does not enter the permanent map
        // and its messages are not routed to it.
        temporary->m_hWnd = hWnd;
        return temporary;
    });
}

void PASCAL CWnd::DeleteTempMap()
{
    kinemo::afx::DeleteTemporaryScrollBars();
    // Clearing the handle first keeps the destructor from doing anything to the window.
    TemporaryWindows::DeleteAll([](CWnd& object) { object.m_hWnd = nullptr; });
}

// Ties object and handle together one to one, and refuses when the object already has a window.
// Messages still go to the window's old procedure; SubclassWindow is what redirects them.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew || m_hWnd)
        return FALSE;
    // Registered before m_hWnd is set, so a refusal leaves the object unchanged.
    if (!PermanentWindows::Add(hWndNew, this, false))
        return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

// Ends the tie but neither destroys the window nor gives it back its procedure.
HWND CWnd::Detach()
{
    HWND window = m_hWnd;
    if (window)
        PermanentWindows::Remove(window, this);
    m_hWnd = nullptr;
    return window;
}

void CWnd::AttachCreated(HWND hWnd, WNDPROC pfnSuper)
{
    // With a null pfnSuper, unhandled messages go to DefWindowProcA, which suits windows of the
    // framework's own classes.
    if (Attach(hWnd))
        m_pfnSuper = pfnSuper;
}

// Attaches first and redirects second, so that AfxWndProc finds the object from the first
// redirected message on.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    // The override already sees a valid m_hWnd, but messages sent now still reach the old
    // procedure.
    PreSubclassWindow();
    auto previous = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)&AfxWndProc);
    // If the window already used AfxWndProc, storing it as the super procedure would make
    // DefWindowProc call back into the same object without end.
    if (previous != &AfxWndProc)
        m_pfnSuper = previous;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent || !pParent->m_hWnd)
        return FALSE;
    HWND control = ::GetDlgItem(pParent->m_hWnd, (int)nID);
    return control && SubclassWindow(control);
}

// The old procedure goes back before the object detaches. In the other order, messages in between
// would find no object and miss the control's own handling.
HWND CWnd::UnsubclassWindow()
{
    if (m_hWnd && m_pfnSuper)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    m_pfnSuper = nullptr;
    return Detach();
}

// The class name is built from all the attributes, so equal arguments share one class and
// different ones cannot collide. Null means that the registration failed.
LPCSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground,
                                  HICON hIcon)
{
    static std::mutex lock;
    // Never freed, so the returned name stays valid for the life of the process. Adding to a
    // std::set does not move the strings it already holds.
    static auto* names = new std::set<std::string>;
    HINSTANCE instance = AfxGetInstanceHandle();
    CString name;
    name.Format("Afx:%p:%x:%p:%p:%p", (void*)instance, nClassStyle, (void*)hCursor,
                (void*)hbrBackground, (void*)hIcon);
    // Held across the look-up and the registration, so two threads asking for the same class do
    // not both try to register it.
    std::lock_guard guard(lock);
    auto [place, added] = names->emplace(static_cast<LPCSTR>(name));
    WNDCLASSA existing{};
    if (!GetClassInfoA(instance, place->c_str(), &existing)) {
        WNDCLASSA windowClass{};
        windowClass.style = nClassStyle;
        windowClass.lpfnWndProc = &AfxWndProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = hIcon;
        windowClass.hCursor = hCursor;
        windowClass.hbrBackground = hbrBackground;
        windowClass.lpszClassName = place->c_str();
        if (!RegisterClassA(&windowClass))
            return nullptr;
    }
    return place->c_str();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // Without a class name the window gets a default one with double clicks, an arrow cursor and
    // the window colour. A class background is given as colour index plus one, so that 0 can mean
    // no brush.
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                           (HBRUSH)(COLOR_WINDOW + 1));
    }
    return cs.lpszClass != nullptr;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam)
{
    // One object owns at most one window.
    if (m_hWnd)
        return FALSE;
    // The structure lists the height before the width and y before x, the reverse of this method's
    // parameters.
    CREATESTRUCT cs{
        lpParam, AfxGetInstanceHandle(), nIDorHMenu,     hWndParent,    nHeight,  nWidth, y,
        x,       (LONG)dwStyle,          lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs)) {
        // PostNcDestroy also runs when creation is refused, so an object that deletes itself there
        // is gone by the time the caller sees FALSE.
        PostNcDestroy();
        return FALSE;
    }
    // Windows of the framework's classes attach at their first message, so the object sees
    // WM_CREATE; others are subclassed as soon as they exist.
    CWnd* previousInit = t_windowInit;
    // Creations can nest, for example when a WM_CREATE handler makes child windows, so the
    // previous value is restored afterwards.
    t_windowInit = this;
    HWND window =
        ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, (DWORD)cs.style, cs.x, cs.y,
                          cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Still set means that no message reached AfxWndProc, as with a system class such as "BUTTON".
    bool pending = t_windowInit == this;
    t_windowInit = previousInit;
    if (!window) {
        if (m_hWnd)
            Detach();
        PostNcDestroy();
        return FALSE;
    }
    if (pending)
        SubclassWindow(window);
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // Turns the corners into position and size: {10, 20, 110, 70} becomes 10, 20 with 100 by 50.
    // For a child window the menu parameter carries its id.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr, (HMENU)(UINT_PTR)nID, lpParam);
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    // WS_CHILD is always added, so a top-level window has to go through CreateEx. The context
    // travels as the creation parameter and arrives in the CREATESTRUCT.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID,
                    pContext);
}

BOOL CWnd::DestroyWindow()
{
    HWND window = m_hWnd;
    if (!window)
        return FALSE;
    // A window whose messages come here detaches at its last message, and the object may
    // delete itself then (frames and views do): it is not touched after. A window only
    // attached sends its last message elsewhere, so it is detached here.
    bool routedHere = (WNDPROC)::GetWindowLongPtrA(window, GWLP_WNDPROC) == &AfxWndProc;
    BOOL destroyed = ::DestroyWindow(window);
    // routedHere is tested first: when it is true the object may already have deleted itself, and
    // m_hWnd must not be read.
    if (!routedHere && m_hWnd == window && !::IsWindow(window))
        Detach();
    return destroyed;
}

// ---- Dispatch ---------------------------------------------------------------------------------

namespace {

// Runs one message through the object. It records the message for Default, turns exceptions into
// results, and separates object and window after the window's last message.
LRESULT CallWindowObject(CWnd* window, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handlers send further messages, so calls nest. Restoring the outer message lets its handler
    // still call Default correctly after an inner one has been processed.
    MSG previous = t_lastMessage;
    t_lastMessage = MSG{hWnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT result = 0;
    // Nothing may unwind into the window room: a framework exception is reported here.
    try {
        result = window->WindowProc(message, wParam, lParam);
    } catch (CException* exception) {
        AfxReportException(exception);
        // For WM_CREATE, -1 makes the creation fail; for other messages 0 is the neutral answer.
        result = message == WM_CREATE ? -1 : 0;
    } catch (...) {
        OutputDebugStringA("An exception was stopped at a window procedure.");
        result = message == WM_CREATE ? -1 : 0;
    }
    if (message == WM_NCDESTROY && window->m_hWnd == hWnd) {
        // A subclassed window gets its original procedure back, so anything still sent to it no
        // longer comes here.
        if ((WNDPROC)::GetWindowLongPtrA(hWnd, GWLP_WNDPROC) == &AfxWndProc &&
            window->GetSuperProc())
            ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)window->GetSuperProc());
        // Detached before PostNcDestroy, because an override may delete the object there. The
        // object is not touched after that call.
        window->Detach();
        window->PostNcDestroy();
    }
    t_lastMessage = previous;
    return result;
}

} // namespace

namespace kinemo::afx {

CWnd* BeginWindowInit(CWnd* window)
{
    CWnd* previous = t_windowInit;
    t_windowInit = window;
    return previous;
}

bool EndWindowInit(CWnd* window, CWnd* previous)
{
    // Compared before the old value is restored. AfxWndProc clears the variable when it attaches,
    // so equality means that the object is still waiting.
    bool pending = t_windowInit == window;
    t_windowInit = previous;
    return pending;
}

} // namespace kinemo::afx

// The window procedure shared by all framework windows: it finds the object for the handle and
// passes the message to it.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* window = CWnd::FromHandlePermanent(hWnd);
    if (!window) {
        // A window without an object belongs to the creation under way on this thread. If there is
        // none, the message gets the system's default treatment.
        window = t_windowInit;
        if (!window)
            return ::DefWindowProcA(hWnd, message, wParam, lParam);
        // Cleared before the message is handled, so that a child window created inside the handler
        // is not attached to this object.
        t_windowInit = nullptr;
        window->AttachCreated(hWnd, nullptr);
    }
    return CallWindowObject(window, hWnd, message, wParam, lParam);
}

const MSG* PASCAL CWnd::GetCurrentMessage()
{
    // Points at the thread's current record, so its contents change with the next message. Time
    // and cursor position are zero, because CallWindowObject does not fill them.
    return &t_lastMessage;
}

LRESULT CWnd::Default()
{
    // Sends on the message as it arrived, so arguments changed by a handler have no effect here.
    return DefWindowProc(t_lastMessage.message, t_lastMessage.wParam, t_lastMessage.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window falls back to the procedure it had before, which keeps a control
    // behaving as its class intends.
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // FALSE means that nobody handled the message, and it then gets the default processing.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

namespace {

// Offers a control's message to the control's own object before the parent handles it. A control
// without a permanent object answers FALSE, and the parent carries on.
BOOL ReflectTo(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CWnd* control = CWnd::FromHandlePermanent(child);
    return control && control->OnChildNotify(message, wParam, lParam, pResult);
}

} // namespace

// Sorts a message by kind. Commands and notifications go to their own routes, messages from
// controls are first reflected to the control, and the rest is looked up in the message map. FALSE
// asks the caller for default processing.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT ignored = 0;
    if (!pResult)
        pResult = &ignored;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* header = (NMHDR*)lParam;
        return header && OnNotify(wParam, lParam, pResult);
    }
    AFX_MSGCALL call{message, wParam, lParam, 0, 0, nullptr, 0};
    // The separate colour messages share one map entry, WM_CTLCOLOR, with the control type in
    // nCode. WM_CTLCOLORSTATIC (0x138) minus WM_CTLCOLORMSGBOX (0x132) gives 6, which is
    // CTLCOLOR_STATIC.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        if (lParam && ReflectTo((HWND)lParam, message, wParam, lParam, pResult))
            return TRUE;
        call.nMessage = WM_CTLCOLOR;
        call.nCode = message - WM_CTLCOLORMSGBOX;
    } else if (message == WM_DRAWITEM || message == WM_MEASUREITEM) {
        auto* item = (LPDRAWITEMSTRUCT)lParam;
        // For a menu, hwndItem holds a menu handle and not a window, so menu items are not
        // reflected. WM_MEASUREITEM has a different structure without a window handle, so its
        // fields are not read here.
        if (message == WM_DRAWITEM && item && item->CtlType != ODT_MENU &&
            ReflectTo(item->hwndItem, message, wParam, lParam, pResult))
            return TRUE;
    } else if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam) {
        // lParam names a scroll-bar control. It is null for the window's own scroll bars, which
        // are left to the map.
        if (ReflectTo((HWND)lParam, message, wParam, lParam, pResult))
            return TRUE;
    }
    if (!DispatchToMap(call))
        return FALSE;
    *pResult = call.lResult;
    return TRUE;
}

namespace {

// Asks for a command's state without a user interface element, so that a disabled command
// is not carried out from an accelerator.
class CommandEnabledProbe : public CCmdUI
{
  public:
    // Starts as TRUE, so a command that has no update handler counts as enabled.
    BOOL m_bEnabled = TRUE;
    // Only records the answer, since there is no menu item or button to change.
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        // Tells CCmdUI that a handler has decided the state.
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetText(LPCSTR) override {}
};

} // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the command or control id and the high word the notification code. lParam
    // names the control, or is null for menus and accelerators.
    UINT id = LOWORD(wParam);
    auto control = (HWND)lParam;
    int code = HIWORD(wParam);
    if (!control) {
        // A menu item or an accelerator: only when its command is enabled.
        CommandEnabledProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(this, FALSE);
        // A disabled command counts as handled, so neither a handler nor the default processing
        // sees it.
        if (!probe.m_bEnabled)
            return TRUE;
        // The high word is 0 for a menu and 1 for an accelerator. One common code lets the same
        // map entry serve both.
        code = CN_COMMAND;
    } else if (ReflectTo(control, WM_COMMAND, wParam, lParam, nullptr)) {
        // The control's own object has handled it, so the parent's handlers are not asked.
        return TRUE;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* header = (NMHDR*)lParam;
    if (header->hwndFrom && ReflectTo(header->hwndFrom, WM_NOTIFY, 0, lParam, pResult))
        return TRUE;
    AFX_NOTIFY notify{pResult, header};
    // Putting WM_NOTIFY in the high word keeps these codes apart from command codes. NM_CLICK is
    // -2, its low word 0xFFFE, and the result 0x004EFFFE.
    int code = (int)MAKELONG(LOWORD(header->code), WM_NOTIFY);
    if (OnCmdMsg((UINT)header->idFrom, code, &notify, nullptr))
        return TRUE;
    // A tooltip names a window tool by its handle, which no map entry can name: the entries of
    // id 0 hear the tooltip's notifications of every tool.
    bool fromToolTip =
        header->code == TTN_NEEDTEXTA || header->code == TTN_SHOW || header->code == TTN_POP;
    return fromToolTip && header->idFrom != 0 && OnCmdMsg(0, code, &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The place for a control class to step in before its message map is searched.
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Looks the message up in the control's own map under numbers raised by WM_REFLECT_BASE, so a
// control's handler for its own notification differs from a parent's handler for a child's.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT ignored = 0;
    if (!pResult)
        pResult = &ignored;
    // Only the control's own map: the reflected forms never route on.
    if (message == WM_COMMAND) {
        // Named with its class on purpose: the call bypasses any override that would route the
        // command further. Id 0 is used because the control is asking about itself.
        return CCmdTarget::OnCmdMsg(0, (int)MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND),
                                    nullptr, nullptr);
    }
    if (message == WM_NOTIFY) {
        auto* header = (NMHDR*)lParam;
        AFX_NOTIFY notify{pResult, header};
        return CCmdTarget::OnCmdMsg(
            0, (int)MAKELONG(LOWORD(header->code), WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    AFX_MSGCALL call{WM_REFLECT_BASE + message, wParam, lParam, 0, 0, nullptr, 0};
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        call.nMessage = WM_REFLECT_BASE + WM_CTLCOLOR;
        // The control type takes the place of the control handle, which the control knows already:
        // 6 for a static control.
        call.lParam = (LPARAM)(message - WM_CTLCOLORMSGBOX);
    }
    if (!DispatchToMap(call))
        return FALSE;
    *pResult = call.lResult;
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

// Visits the children in z-order, each one before its own descendants. The window itself is not
// included.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                    BOOL bOnlyPerm)
{
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // With bOnlyPerm the object is called directly, so windows without their own object are
        // left out.
        if (!bOnlyPerm)
            ::SendMessageA(child, message, wParam, lParam);
        else if (CWnd* object = FromHandlePermanent(child))
            object->WindowProc(message, wParam, lParam);
        // Goes down through children without a permanent object too, because there may be windows
        // further below that have one.
        if (bDeep)
            CWnd::FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, TRUE,
                                                              bOnlyPerm);
    }
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    CCmdUI state;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        int id = ::GetDlgCtrlID(child);
        // These ids name no command; -1 and its 16-bit form 0xFFFF are the usual id of static
        // labels.
        if (id == 0 || id == 0xFFFF || id == -1)
            continue;
        state.m_pOther = FromHandle(child);
        state.m_nID = (UINT)id;
        // A control that answers for itself is left to do so.
        if (CWnd* own = FromHandlePermanent(child);
            own && own->CCmdTarget::OnCmdMsg(
                       0, (int)MAKELONG((WORD)CN_UPDATE_COMMAND_UI, WM_REFLECT_BASE + WM_COMMAND),
                       &state, nullptr))
            continue;
        // Only buttons are disabled for want of a handler; labels and edits stay as they are.
        BOOL isButton = (::SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) != 0;
        // The target's handlers set the state. With bDisableIfNoHndler a button without any
        // handler is greyed.
        state.DoUpdate(pTarget, bDisableIfNoHndler && isButton);
    }
}

// Copies between controls and members, in the direction given by bSaveAndValidate. An exception
// from DoDataExchange ends the exchange and gives FALSE, but fields transferred before it keep
// their new values.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange exchange(this, bSaveAndValidate);
    try {
        DoDataExchange(&exchange);
        return TRUE;
    } catch (CUserException* exception) {
        exception->Delete(); // the user was told already
    } catch (CException* exception) {
        AfxReportException(exception);
    }
    return FALSE;
}

// ---- Default processing of the mapped messages
// ------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // This and the following handlers ignore their arguments and pass the current message on
    // through Default, so they belong inside the handling of that message. An override of this one
    // returns -1 to make the creation fail.
    return (int)Default();
}
void CWnd::OnDestroy()
{
    Default();
}
void CWnd::OnNcDestroy()
{
    // The object is not detached here. CallWindowObject does that once the message is finished, so
    // overrides can still use m_hWnd.
    Default();
}
void CWnd::OnClose()
{
    // The system's default closes by destroying the window, so an override that does not come here
    // keeps it open.
    Default();
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
void CWnd::OnMove(int, int)
{
    Default();
}
void CWnd::OnSetFocus(CWnd*)
{
    Default();
}
void CWnd::OnKillFocus(CWnd*)
{
    Default();
}
void CWnd::OnEnable(BOOL)
{
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
void CWnd::OnPaint()
{
    // An override that does not call this must use BeginPaint and EndPaint, or the area stays
    // invalid and WM_PAINT keeps coming.
    Default();
}
void CWnd::OnNcPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    // Nonzero tells the system that the background has been erased.
    return (BOOL)Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    // TRUE ends the search for a cursor, so the windows further down do not change it again.
    return (BOOL)Default();
}
LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseHover(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseLeave()
{
    Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcMButtonDown(UINT, CPoint)
{
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    return (BOOL)Default();
}
void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*)
{
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*)
{
    Default();
}
void CWnd::OnSettingChange(UINT, LPCSTR)
{
    Default();
}
void CWnd::OnSysColorChange()
{
    Default();
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT)
{
    Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT)
{
    Default();
}
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    // The control paints with the returned brush after this call, so an override must return one
    // that lives on.
    return (HBRUSH)Default();
}
UINT CWnd::OnGetDlgCode()
{
    // The answer tells a dialog which keys the control wants. UpdateDialogControls also uses it to
    // recognise buttons.
    return (UINT)Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}
int CWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    return (int)Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*)
{
    Default();
}
void CWnd::OnWindowPosChanged(WINDOWPOS*)
{
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
void CWnd::OnCancelMode()
{
    Default();
}

// ---- Wrappers
// ----------------------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    ::SetWindowTextA(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const
{
    // The length excludes the terminator, hence the extra place. ReleaseBuffer then gets the
    // number actually copied, because the reported length may be larger than the text.
    int length = ::GetWindowTextLengthA(m_hWnd);
    LPSTR buffer = rString.GetBuffer(length + 1);
    int got = ::GetWindowTextA(m_hWnd, buffer, length + 1);
    rString.ReleaseBuffer(got < 0 ? 0 : got);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthA(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    // May be a temporary object, as with the other wrappers here that return a CWnd. Null if there
    // is no such control.
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

int CWnd::SetDlgCtrlID(int nID)
{
    // Returns the previous id.
    return (int)::SetWindowLongPtrA(m_hWnd, GWLP_ID, nID);
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}

int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const
{
    return (int)::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing control gives an empty string and a length of 0.
    rString.Empty();
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (item)
        FromHandle(item)->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    // Tests each id in the range, so the buttons of a group need consecutive ids. 0 means that
    // none is checked.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        if (::IsDlgButtonChecked(m_hWnd, id))
            return id;
    }
    return 0;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}

CWnd* CWnd::GetParent() const
{
    // For a popup window this is its owner, not a parent.
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    // Returns the former parent. A null argument makes the window a child of the desktop.
    return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}

CWnd* CWnd::GetOwner() const
{
    // A child window has no owner, so its parent is returned instead.
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    return FromHandle(owner ? owner : ::GetParent(m_hWnd));
}

CWnd* CWnd::GetTopLevelParent() const
{
    // Follows the chain of parents only and not that of owners, so inside a dialog it stops at the
    // dialog.
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    return FromHandle(
        ::GetNextDlgGroupItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    return pWnd && ::IsChild(m_hWnd, pWnd->m_hWnd);
}

CWnd* PASCAL CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}

CWnd* CWnd::SetFocus()
{
    // Returns the window that had the focus before, or null.
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* PASCAL CWnd::GetCapture()
{
    return FromHandle(::GetCapture());
}

CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}

CWnd* PASCAL CWnd::GetActiveWindow()
{
    return FromHandle(::GetActiveWindow());
}

CWnd* PASCAL CWnd::WindowFromPoint(POINT point)
{
    return FromHandle(::WindowFromPoint(point));
}

CWnd* PASCAL CWnd::GetDesktopWindow()
{
    return FromHandle(::GetDesktopWindow());
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    // The result tells whether the window was visible before, not whether the call succeeded.
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    // Nonzero means that the window was disabled before the call.
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsZoomed() const
{
    return ::IsZoomed(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // The special places (HWND_TOP, HWND_TOPMOST ...) come as pointers of their values.
    auto after = reinterpret_cast<HWND>(const_cast<CWnd*>(pWndInsertAfter));
    auto special = reinterpret_cast<INT_PTR>(pWndInsertAfter);
    // Values from -16 to 16 and 0xffff are markers, for example HWND_TOPMOST as -1, and must not
    // be dereferenced. Any other pointer is a real object whose handle is used.
    if (pWndInsertAfter && (special < -16 || special > 16) && special != 0xffff)
        after = pWndInsertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

void CWnd::BringWindowToTop()
{
    ::BringWindowToTop(m_hWnd);
}

// Centres on the given window, otherwise on the parent of a child or the owner of a top-level
// window, and without any of these on the screen.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    HWND around = pAlternateOwner ? pAlternateOwner->m_hWnd : nullptr;
    if (!around)
        around = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (around)
        ::GetWindowRect(around, &area);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    // Half of the free space goes on each side: a 200 wide window in an area from 0 to 1000 starts
    // at 400. A window larger than the area gets a negative offset and overlaps it on both sides.
    POINT place{area.left + (area.right - area.left - width) / 2,
                area.top + (area.bottom - area.top - height) / 2};
    // The calculation uses screen coordinates, but a child is positioned in its parent's client
    // coordinates.
    if (GetStyle() & WS_CHILD) {
        HWND parent = ::GetParent(m_hWnd);
        ::ScreenToClient(parent, &place);
    }
    ::SetWindowPos(m_hWnd, nullptr, place.x, place.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}

// A RECT is treated as two points, left with top and right with bottom, and each is converted on
// its own.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect),
                      2);
}

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    ::ValidateRect(m_hWnd, lpRect);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hRgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hRgnUpdate, flags);
}

DWORD CWnd::GetStyle() const
{
    return (DWORD)::GetWindowLongA(m_hWnd, GWL_STYLE);
}

DWORD CWnd::GetExStyle() const
{
    return (DWORD)::GetWindowLongA(m_hWnd, GWL_EXSTYLE);
}

namespace {

// Changes a style word and tells whether it differed. Bits are removed before others are added, so
// a bit named in both ends up set: 6 without 2 and with 8 gives 12.
BOOL ModifyLong(HWND window, int index, DWORD remove, DWORD add, UINT flags)
{
    auto style = (DWORD)::GetWindowLongA(window, index);
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongA(window, index, (LONG)changed);
    // A frame is recalculated only on request, so callers pass SWP_FRAMECHANGED when the change
    // affects borders or the caption.
    if (flags)
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    // The topmost mark is a place in the z-order, not only a bit.
    if ((dwAdd | dwRemove) & WS_EX_TOPMOST) {
        ::SetWindowPos(m_hWnd, (dwAdd & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    return ModifyLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

CDC* CWnd::GetDC()
{
    // The device context must go back through ReleaseDC. The CDC may be a temporary object, which
    // idle processing deletes.
    return CDC::FromHandle(::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC()
{
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC)
{
    // Null is accepted and returns 0.
    return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0;
}

CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint)
{
    // Must be matched by EndPaint with the same structure, within the handling of WM_PAINT.
    return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint));
}

void CWnd::EndPaint(LPPAINTSTRUCT lpPaint)
{
    ::EndPaint(m_hWnd, lpPaint);
}

void CWnd::SetFont(HFONT hFont, BOOL bRedraw)
{
    // The window does not take over the font, so the caller keeps it alive for as long as the
    // window uses it.
    SendMessage(WM_SETFONT, (WPARAM)hFont, bRedraw);
}

HFONT CWnd::GetFontHandle() const
{
    return (HFONT)SendMessage(WM_GETFONT);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    // Without a caption the box carries the application's name.
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}

int CWnd::GetScrollPos(int nBar) const
{
    return ::GetScrollPos(m_hWnd, nBar);
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    // The system function returns the scroll position, where 0 is a valid answer, so its result is
    // not used as a sign of success.
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    // The mask chooses which fields are filled in; the others keep what the caller had in them.
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
{
    // Read into local values first, so that either pointer may be null.
    int low = 0, high = 0;
    ::GetScrollRange(m_hWnd, nBar, &low, &high);
    if (lpMinPos)
        *lpMinPos = low;
    if (lpMaxPos)
        *lpMaxPos = high;
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    ::ShowScrollBar(m_hWnd, (int)nBar, bShow);
}

BOOL CWnd::EnableScrollBar(int nSBFlags, UINT nArrowFlags)
{
    return ::EnableScrollBar(m_hWnd, (UINT)nSBFlags, nArrowFlags);
}

void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect)
{
    ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase)
{
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
}

void CWnd::SetRedraw(BOOL bRedraw)
{
    // Turning drawing on again does not repaint what changed meanwhile; the caller invalidates the
    // window.
    SendMessage(WM_SETREDRAW, (WPARAM)bRedraw);
}

BOOL CWnd::LockWindowUpdate()
{
    // The system locks one window at a time, so this fails while another is locked.
    return ::LockWindowUpdate(m_hWnd);
}

void CWnd::UnlockWindowUpdate()
{
    ::LockWindowUpdate(nullptr);
}

BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}

CWnd* PASCAL CWnd::GetForegroundWindow()
{
    return CWnd::FromHandle(::GetForegroundWindow());
}

CWnd* CWnd::ChildWindowFromPoint(POINT point) const
{
    return CWnd::FromHandle(::ChildWindowFromPoint(m_hWnd, point));
}

namespace {

// Searches depth first: each child is tested before its own descendants, and its whole branch
// before the next sibling. With repeated ids the first match in that order wins.
HWND FindDescendant(HWND parent, int id, BOOL onlyPermanent)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // A child that fails the test for a permanent object is still searched below, so a match
        // deeper in its branch is found.
        if (::GetDlgCtrlID(child) == id && (!onlyPermanent || CWnd::FromHandlePermanent(child)))
            return child;
        if (HWND found = FindDescendant(child, id, onlyPermanent))
            return found;
    }
    return nullptr;
}

} // namespace

CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    // A null handle gives a null object, so a failed search returns null.
    return CWnd::FromHandle(FindDescendant(m_hWnd, nID, bOnlyPerm));
}

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    ::DragAcceptFiles(m_hWnd, bAccept);
}

void CWnd::OnDropFiles(HDROP)
{
    // Without an override the drop gets the default processing. An override that takes the files
    // releases the handle with DragFinish.
    Default();
}
