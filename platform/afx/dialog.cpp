// Dialogs: modal through the window room's dialog loop (so scripted answers reach them) and
// modeless, with the framework's object attached at the dialog's first message.
#include <afxwin.h>

namespace {

// Runs dialogs built from resource or in-memory templates and ties each window to its CDialog.
// DoModal and CreateIndirect put the object in this thread's slot and call the system; the
// window's first message reaches AfxDlgProc, which takes the object from the slot, attaches it and
// subclasses the window so that later messages reach the message map. OnInitDialog then fills the
// controls, and OnOK or OnCancel finishes through EndDialog. A non-null m_hWnd also marks the
// object as in use, so it cannot be created a second time.
thread_local CDialog* t_dialogInit = nullptr;

// Keeps the dialog being made for the length of a creation, nested creations included.
class DialogInit
{
  public:
    // Saving the old value allows one dialog to be created while another creation is under way:
    // the slot goes back to what the outer creation left there, even if that was already null.
    explicit DialogInit(CDialog* dialog) : m_previous(t_dialogInit) { t_dialogInit = dialog; }
    ~DialogInit() { t_dialogInit = m_previous; }
    DialogInit(const DialogInit&) = delete;
    DialogInit& operator=(const DialogInit&) = delete;

  private:
    CDialog* m_previous;
};

} // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)),
      m_pParentWnd(pParentWnd)
{
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = (UINT)(UINT_PTR)lpszTemplateName;
}

CDialog::~CDialog()
{
    // A modal window belongs to the system's dialog loop, so only a modeless one is destroyed
    // here; otherwise it would outlive the object that handles its messages.
    if (m_hWnd && !m_bModal)
        DestroyWindow();
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
    if (!dialog) {
        dialog = t_dialogInit;
        if (!dialog)
            return FALSE;
        // Emptied at once, so that another dialog window created during initialisation cannot
        // claim the same object.
        t_dialogInit = nullptr;
        // Messages now pass the object's map first, then the dialog manager.
        if (!dialog->Attach(hWnd))
            return FALSE;
        // The procedure handed back is the dialog manager's own. It must be kept, since it does
        // the default work and calls AfxDlgProc again for later messages, which then find the
        // object by its handle.
        auto previous = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)&AfxWndProc);
        dialog->m_pfnSuper = previous;
    }
    if (message != WM_INITDIALOG)
        return FALSE;
    // An exception must not unwind through the system code that called this procedure, so it ends
    // here and the dialog stays up.
    try {
        return dialog->OnInitDialog();
    } catch (CException* exception) {
        AfxReportException(exception);
    } catch (...) {
    }
    return FALSE;
}

LPCDLGTEMPLATE CDialog::FindTemplate(HINSTANCE* phInst) const
{
    HINSTANCE resources = AfxGetResourceHandle();
    *phInst = resources;
    // A template in memory wins over a resource name; with neither, the null result makes DoModal
    // return -1 and CreateIndirect return FALSE.
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    if (!m_lpszTemplateName)
        return nullptr;
    HRSRC found = FindResourceA(resources, m_lpszTemplateName, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(resources, found) : nullptr;
    return loaded ? static_cast<LPCDLGTEMPLATE>(LockResource(loaded)) : nullptr;
}

HWND CDialog::PreModal()
{
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND window = parent ? parent->m_hWnd : nullptr;
    // The modal loop disables the owner, so it has to be a top-level window: from a child view
    // GA_ROOT climbs to the frame. A stale handle gives no owner.
    return window && ::IsWindow(window) ? ::GetAncestor(window, GA_ROOT) : nullptr;
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE instance = nullptr;
    LPCDLGTEMPLATE dialogTemplate = FindTemplate(&instance);
    if (!dialogTemplate || m_hWnd)
        return -1;
    HWND parent = PreModal();
    // Set before the window exists, because OnInitDialog may already call EndDialog, which chooses
    // its way of closing by this flag.
    m_bModal = TRUE;
    INT_PTR result;
    {
        DialogInit init(this);
        result =
            ::DialogBoxIndirectParamA(instance, dialogTemplate, parent, &AfxDlgProc, (LPARAM)this);
    }
    m_bModal = FALSE;
    // A handle left over from the finished loop would make the next DoModal return -1.
    if (m_hWnd)
        Detach();
    return result;
}

// Only the pointer is stored, so the template must stay in memory until DoModal is done with it.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd)
{
    m_lpDialogTemplate = lpDialogTemplate;
    m_pParentWnd = pParentWnd;
    return lpDialogTemplate != nullptr;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd)
{
    if (!lpDialogTemplate || m_hWnd)
        return FALSE;
    m_pParentWnd = pParentWnd;
    HWND parent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    if (!parent) {
        CWnd* mainWindow = AfxGetMainWnd();
        parent = mainWindow ? mainWindow->m_hWnd : nullptr;
    }
    HWND window;
    {
        DialogInit init(this);
        window = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), lpDialogTemplate, parent,
                                              &AfxDlgProc, (LPARAM)this);
    }
    // Creation can fail after the first message has attached the object; detaching lets Create be
    // tried again.
    if (!window && m_hWnd)
        Detach();
    return window != nullptr;
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    if (IS_INTRESOURCE(lpszTemplateName) && !m_nIDHelp)
        m_nIDHelp = (UINT)(UINT_PTR)lpszTemplateName;
    HINSTANCE instance = nullptr;
    LPCDLGTEMPLATE dialogTemplate = FindTemplate(&instance);
    return CreateIndirect(dialogTemplate, pParentWnd);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
}

// A modeless dialog is only hidden: its window and control contents remain, and nResult is
// dropped.
void CDialog::EndDialog(int nResult)
{
    if (!m_hWnd)
        return;
    if (m_bModal)
        ::EndDialog(m_hWnd, nResult);
    else
        ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::OnInitDialog()
{
    // The template's own initialisation data (a language module translates it with the
    // template), then the members into the controls.
    if (m_lpszTemplateName != nullptr && !m_lpDialogTemplate)
        ExecuteDlgInit(m_lpszTemplateName);
    UpdateData(FALSE);
    return TRUE;
}

BOOL CWnd::ExecuteDlgInit(LPCSTR lpszResourceName)
{
    HINSTANCE resources = AfxGetResourceHandle();
    HRSRC found =
        lpszResourceName ? FindResourceA(resources, lpszResourceName, RT_DLGINIT) : nullptr;
    if (!found)
        return TRUE;
    HGLOBAL loaded = LoadResource(resources, found);
    const auto* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const size_t size = data ? SizeofResource(resources, found) : 0;
    // Words are little-endian: bytes 43 01 read as 0x0143. The caller must have checked that at +
    // 1 is inside the data.
    auto word = [&](size_t at) { return static_cast<UINT>(data[at] | data[at + 1] << 8); };
    // Per entry: control id, message, a 32-bit byte count and the bytes; a zero word ends it.
    size_t at = 0;
    while (at + 2 <= size && word(at) != 0) {
        if (at + 8 > size)
            return FALSE;
        const UINT control = word(at);
        UINT message = word(at + 2);
        const size_t length = word(at + 4) | static_cast<size_t>(word(at + 6)) << 16;
        at += 8;
        // Compared with what is left, not as at + length, so a huge count cannot wrap round.
        // Entries before a damaged one have already been sent.
        if (length > size - at)
            return FALSE;
        const char* text = reinterpret_cast<const char*>(data + at);
        at += length;
        // The 16-bit numbers older compilers write stand for the same messages.
        if (message == 0x0401)
            message = LB_ADDSTRING;
        else if (message == 0x0403)
            message = CB_ADDSTRING;
        // Only strings are added, and only terminated ones.
        if ((message != CB_ADDSTRING && message != LB_ADDSTRING) || length == 0 ||
            text[length - 1] != '\0')
            continue;
        if (HWND item = ::GetDlgItem(m_hWnd, static_cast<int>(control)))
            ::SendMessageA(item, message, 0, reinterpret_cast<LPARAM>(text));
    }
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return; // the failed control has the focus and the dialog stays
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnHelp()
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(0x20000 + m_nIDHelp, HELP_CONTEXT);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A dialog's commands go to the dialog, then its owner, then the thread and application.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if ((nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) || nID == 0 || nID >= 0xF000)
        return FALSE;
    HWND ownerWindow = m_hWnd ? ::GetWindow(m_hWnd, GW_OWNER) : nullptr;
    if (!ownerWindow && m_hWnd)
        ownerWindow = ::GetParent(m_hWnd);
    // The owner's own OnCmdMsg runs, so a dialog owned by another dialog passes the command on
    // along that one's chain too.
    if (CWnd* owner = CWnd::FromHandlePermanent(ownerWindow);
        owner && owner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinThread* thread = AfxGetThread();
    if (thread && thread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    // In the main thread the application is the thread object itself; the comparison keeps it from
    // being asked twice.
    return app && app != thread && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDialog::NextDlgCtrl() const
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    // With a last argument of 1 the message takes a control handle; with 0, as in NextDlgCtrl and
    // PrevDlgCtrl, it takes a direction.
    if (pWndCtrl && pWndCtrl->m_hWnd)
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, (WPARAM)pWndCtrl->m_hWnd, 1);
}

void CDialog::SetDefID(UINT nID)
{
    ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0);
}

DWORD CDialog::GetDefID() const
{
    // The id is in the low word; the high word holds DC_HASDEFID when there is a default button.
    return (DWORD)::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0);
}

void CDialog::MapDialogRect(LPRECT lpRect) const
{
    ::MapDialogRect(m_hWnd, lpRect);
}
