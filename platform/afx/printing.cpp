// Printing in the framework: the print information, the view's print hooks and commands, the
// job routine with its abort procedure and printing dialog, and the application's printer.
#include <afxdlgs.h>
#include <winmodule.h>

#include <algorithm>
#include <optional>
#include <string>

// Runs a print job from the menu command to the last page. CView::OnFilePrint builds a CPrintInfo,
// DoPreparePrinting gets it a printer DC from the print dialog or from the default printer, and
// AfxPrintJob drives the view page by page through OnPrepareDC and OnPrint, between
// OnBeginPrinting and OnEndPrinting. During the job the GDI calls the abort procedure, which finds
// the status dialog through a thread-local pointer and learns from it whether Cancel was pressed.
// The application object keeps the handles of the current printer, which the print dialog, the
// setup dialog and direct printing share.
IMPLEMENT_DYNAMIC(CPrintingDialog, CDialog)

// ---- CPrintInfo -------------------------------------------------------------------------------

CPrintInfo::CPrintInfo()
    : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION))
{
    SetMinPage(1);
    // 0xFFFF doubles as "length unknown": CView::OnPrepareDC tests for this value and then ends
    // the job after page 1.
    SetMaxPage(0xFFFF);
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo()
{
    // The blocks are the application's; the DC was made for this job.
    if (m_pPD->m_pd.hDC)
        ::DeleteDC(m_pPD->m_pd.hDC);
    delete m_pPD;
}

void CPrintInfo::SetMinPage(UINT nMinPage)
{
    // The dialog structure holds page numbers as WORDs, so a larger number is capped: 70000
    // becomes 65535, where a plain cast would wrap it to 4464.
    m_pPD->m_pd.nMinPage = static_cast<WORD>(std::min<UINT>(nMinPage, 0xFFFF));
}

void CPrintInfo::SetMaxPage(UINT nMaxPage)
{
    m_pPD->m_pd.nMaxPage = static_cast<WORD>(std::min<UINT>(nMaxPage, 0xFFFF));
}

UINT CPrintInfo::GetMinPage() const
{
    return m_pPD->m_pd.nMinPage;
}

UINT CPrintInfo::GetMaxPage() const
{
    return m_pPD->m_pd.nMaxPage;
}

UINT CPrintInfo::GetFromPage() const
{
    // The dialog's From field counts only when a page range was chosen; otherwise the job starts
    // at the document's first page.
    return m_pPD->PrintRange() ? m_pPD->m_pd.nFromPage : GetMinPage();
}

UINT CPrintInfo::GetToPage() const
{
    return m_pPD->PrintRange() ? m_pPD->m_pd.nToPage : GetMaxPage();
}

// ---- The printing dialog ------------------------------------------------------------------------

CPrintingDialog::CPrintingDialog(CWnd* pParent) : m_pParent(pParent) {}

CPrintingDialog::~CPrintingDialog()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CPrintingDialog::CreateDialogWindow()
{
    HINSTANCE resources = AfxGetResourceHandle();
    // The application's own dialog with this id wins, which lets a program replace the layout; the
    // module holding the framework supplies the fallback below.
    if (resources && ::FindResourceA(resources, MAKEINTRESOURCEA(AFX_IDD_PRINTDLG), RT_DIALOG))
        return Create(AFX_IDD_PRINTDLG, m_pParent);
    HMODULE own = KinemoThisModule();
    HRSRC found = ::FindResourceA(own, MAKEINTRESOURCEA(AFX_IDD_PRINTDLG), RT_DIALOG);
    HGLOBAL loaded = found ? ::LoadResource(own, found) : nullptr;
    auto* dialogTemplate = loaded ? static_cast<LPCDLGTEMPLATE>(::LockResource(loaded)) : nullptr;
    return dialogTemplate && CreateIndirect(dialogTemplate, m_pParent);
}

BOOL CPrintingDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

void CPrintingDialog::SetTexts(LPCSTR lpszDocName, LPCSTR lpszPrinter, LPCSTR lpszPort)
{
    if (!m_hWnd)
        return;
    SetDlgItemText(AFX_IDC_PRINT_DOCNAME, lpszDocName ? lpszDocName : "");
    SetDlgItemText(AFX_IDC_PRINT_PRINTERNAME, lpszPrinter ? lpszPrinter : "");
    SetDlgItemText(AFX_IDC_PRINT_PORTNAME, lpszPort ? lpszPort : "");
}

void CPrintingDialog::SetPage(UINT nPage)
{
    if (!m_hWnd)
        return;
    CString text;
    text.Format(AfxLoadFrameworkString(AFX_IDS_PRINTPAGENUM), nPage);
    SetDlgItemText(AFX_IDC_PRINT_PAGENUM, text);
    UpdateWindow();
}

// Only raises the flag and does not end the dialog. The abort procedure reads the flag and
// AfxPrintJob destroys the window, so the window stays up, with its button greyed, until the job
// has wound down.
void CPrintingDialog::OnCancel()
{
    m_bUserAbort = TRUE;
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
}

// ---- The job
// --------------------------------------------------------------------------------------

namespace {

// An abort procedure gets no context argument, so the running job publishes its status dialog
// here. AfxPrintJob saves the previous value and puts it back, which keeps nested jobs on one
// thread apart.
thread_local CPrintingDialog* t_printing = nullptr;

// Called by the GDI at every page boundary: lets the printing dialog (and the rest of the
// thread's windows) handle what is queued; FALSE once Cancel was pressed.
BOOL CALLBACK AfxAbortProc(HDC, int)
{
    MSG msg;
    // The flag is tested before each message, so the pumping stops as soon as a dispatched click
    // has set it.
    while (!(t_printing && t_printing->m_bUserAbort) &&
           ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop that follows
            break;
        }
        // The status dialog sees each message first, so that Tab, Enter and Esc work in it
        // although no modal loop is running.
        if (!t_printing || !t_printing->m_hWnd || !::IsDialogMessageA(t_printing->m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return !(t_printing && t_printing->m_bUserAbort);
}

// At most 31 bytes, not cutting a UTF-8 sequence.
std::string JobTitle(LPCSTR title)
{
    std::string text = title ? title : "";
    if (text.size() <= 31)
        return text;
    // Backs up while the first byte to be dropped is a continuation byte. If a three-byte
    // character starts at index 30, bytes 31 and 32 are continuations, so end moves from 31 to 30
    // and the whole character goes.
    size_t end = 31;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A file name made from the title: no folder separators.
CString OutputName(const std::string& title)
{
    std::string name = title.empty() ? std::string("document") : title;
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pdf") != 0)
        name += ".pdf";
    return CString(name.c_str());
}

// Disables the window for the length of a scope and enables it again only if it was enabled
// before. EnableWindow returns nonzero for a window that was already disabled, hence the negation
// in the constructor.
struct MainWindowDisabled
{
    explicit MainWindowDisabled(CWnd* window) : m_window(window)
    {
        if (m_window && m_window->m_hWnd)
            m_wasEnabled = !m_window->EnableWindow(FALSE);
    }
    ~MainWindowDisabled()
    {
        if (m_window && m_window->m_hWnd && m_wasEnabled)
            m_window->EnableWindow(TRUE);
    }
    CWnd* m_window;
    bool m_wasEnabled = false;
};

} // namespace

// Expects pInfo to hold a DC already, from OnPreparePrinting, and leaves that DC to pInfo's
// destructor. Each path past OnBeginPrinting calls OnEndPrinting once and detaches the DC.
// pbCancelled is set only when the output file question is cancelled; pressing Cancel during the
// job just returns FALSE, without a message.
BOOL AFXAPI AfxPrintJob(CView* pView, CPrintInfo* pInfo, LPCSTR lpszTitle, LPCSTR lpszStatusText,
                        BOOL* pbCancelled)
{
    if (pbCancelled)
        *pbCancelled = FALSE;
    if (!pView || !pInfo || !pInfo->m_pPD->m_pd.hDC)
        return FALSE;
    CPrintDialog* pd = pInfo->m_pPD;
    std::string title = JobTitle(lpszTitle);

    // The file a printer without a queue writes, or print to file: asked before the job.
    CString output;
    if (pd->PrintToFile() || pd->GetDriverName() == "PDF") {
        CString filter = AfxLoadFrameworkString(AFX_IDS_PRINTFILTER);
        CString caption = AfxLoadFrameworkString(AFX_IDS_PRINTTOFILE);
        CFileDialog ask(FALSE, "pdf", OutputName(title),
                        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter,
                        AfxGetMainWnd());
        // The structure keeps only the pointer, so caption has to live until DoModal returns.
        ask.m_ofn.lpstrTitle = caption;
        if (ask.DoModal() != IDOK) {
            if (pbCancelled)
                *pbCancelled = TRUE;
            return FALSE;
        }
        output = ask.GetPathName();
    }

    CDC dc;
    dc.Attach(pd->m_pd.hDC);
    pView->OnBeginPrinting(&dc, pInfo);

    // Points into title and output, which therefore must not change or go away before StartDocA
    // has been called.
    DOCINFOA docInfo{sizeof(DOCINFOA), title.c_str(),
                     output.IsEmpty() ? nullptr : static_cast<LPCSTR>(output), nullptr, 0};
    CWnd* mainWindow = AfxGetMainWnd();
    bool userAbort = false;
    bool error = false;
    int ended = SP_ERROR;
    {
        // Held in an optional so that the failure path below can end the disabling before its
        // message box, ahead of the end of the scope.
        std::optional<MainWindowDisabled> disabled(std::in_place, mainWindow);
        CPrintingDialog status(mainWindow);
        status.CreateDialogWindow();
        status.SetTexts(lpszStatusText ? lpszStatusText : title.c_str(), pd->GetDeviceName(),
                        pd->GetPortName());
        if (status.m_hWnd)
            status.ShowWindow(SW_SHOW);
        CPrintingDialog* outer = t_printing;
        t_printing = &status;
        ::SetAbortProc(dc, AfxAbortProc);

        if (::StartDocA(dc, &docInfo) <= 0) {
            t_printing = outer;
            status.DestroyWindow();
            disabled.reset(); // the main window comes back before the message
            pView->OnEndPrinting(&dc, pInfo);
            dc.Detach();
            AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_START_PRINT),
                          MB_OK | MB_ICONEXCLAMATION, AFX_IDP_FAILED_TO_START_PRINT);
            return FALSE;
        }

        // Brings the chosen range inside the document: with pages 1 to 10 and a To of 65535, last
        // becomes 10.
        UINT first = std::clamp(pInfo->GetFromPage(), pInfo->GetMinPage(), pInfo->GetMaxPage());
        UINT last = std::clamp(pInfo->GetToPage(), pInfo->GetMinPage(), pInfo->GetMaxPage());
        pInfo->m_bContinuePrinting = TRUE;
        for (pInfo->m_nCurPage = first; pInfo->m_nCurPage <= last; ++pInfo->m_nCurPage) {
            // Comes before StartPage so that a view which finds it has no more pages can clear
            // m_bContinuePrinting without starting an empty sheet.
            pView->OnPrepareDC(&dc, pInfo);
            if (!pInfo->m_bContinuePrinting)
                break;
            status.SetPage(pInfo->m_nCurPage);
            // Must follow OnPrepareDC: the device rectangle is converted with the mapping mode the
            // view has just set.
            pInfo->m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
            dc.DPtoLP(&pInfo->m_rectDraw);
            if (::StartPage(dc) < 0) {
                error = true;
                break;
            }
            pView->OnPrint(&dc, pInfo);
            if (::EndPage(dc) < 0) {
                error = true;
                break;
            }
        }
        // Copied out because status is gone by the time the result is decided. A cancelled job may
        // also have set error, so userAbort is tested first and keeps the failure message away.
        userAbort = status.m_bUserAbort != FALSE;
        if (error || userAbort)
            ::AbortDoc(dc);
        else
            ended = ::EndDoc(dc);
        t_printing = outer;
        status.DestroyWindow();
    }
    pView->OnEndPrinting(&dc, pInfo);
    dc.Detach();
    if (userAbort)
        return FALSE;
    if (error || ended <= 0) {
        AfxMessageBox(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_PRINT), MB_OK | MB_ICONEXCLAMATION,
                      AFX_IDP_FAILED_TO_PRINT);
        return FALSE;
    }
    return TRUE;
}

// ---- The view's print hooks and commands
// ------------------------------------------------------------

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // Without a known length a document prints one page.
    if (pInfo && pInfo->GetMaxPage() == 0xFFFF)
        pInfo->m_bContinuePrinting = pInfo->m_nCurPage == 1;
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    CWinApp* app = AfxGetApp();
    if (!pInfo || !app)
        return FALSE;
    PRINTDLGA& pd = pInfo->m_pPD->m_pd;
    pd.nFromPage = pd.nMinPage;
    pd.nToPage = pd.nMaxPage;
    // Preview and direct printing show no dialog and take the application's current printer.
    if (pInfo->m_bPreview || pInfo->m_bDirect) {
        if (!pd.hDC) {
            if (!app->GetPrinterDeviceDefaults(&pd))
                return FALSE;
            pd.hDC = pInfo->m_pPD->CreatePrinterDC();
        }
    } else {
        // Asks the dialog for a full device context; an information context could measure but not
        // print.
        pd.Flags |= PD_RETURNDC;
        pd.Flags &= ~static_cast<DWORD>(PD_RETURNIC);
        if (app->DoPrintDialog(pInfo->m_pPD) != IDOK)
            return FALSE;
    }
    pInfo->m_nNumPreviewPages = app->m_nNumPreviewPages == 2 ? 2 : 1;
    return pd.hDC != nullptr;
}

void CView::OnFilePrint()
{
    CPrintInfo info;
    // Both print commands arrive here, and only the message being handled tells the direct one
    // apart.
    const MSG* current = GetCurrentMessage();
    if (current && current->message == WM_COMMAND &&
        LOWORD(current->wParam) == ID_FILE_PRINT_DIRECT)
        info.m_bDirect = TRUE;
    if (!OnPreparePrinting(&info))
        return;
    AfxPrintJob(this, &info, m_pDocument ? static_cast<LPCSTR>(m_pDocument->GetTitle()) : "");
}

// ---- The application's printer ------------------------------------------------------------------

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGA* pPrintDlg)
{
    // Asks the system only while no printer is stored, so an earlier choice made in a dialog or
    // through SelectPrinter stays in force.
    if (!m_hDevNames) {
        PRINTDLGA defaults{};
        defaults.lStructSize = sizeof defaults;
        // With this flag PrintDlgA shows nothing and just fills in the default printer's handles,
        // which must be null on entry.
        defaults.Flags = PD_RETURNDEFAULT;
        if (::PrintDlgA(&defaults)) {
            m_hDevNames = defaults.hDevNames;
            m_hDevMode = defaults.hDevMode;
        }
    }
    if (!m_hDevNames)
        return FALSE;
    if (pPrintDlg) {
        pPrintDlg->hDevNames = m_hDevNames;
        pPrintDlg->hDevMode = m_hDevMode;
    }
    return TRUE;
}

// With bFreeOld the stored blocks are freed, except one that is passed in again: a caller may
// change only the DEVMODE and hand back the same DEVNAMES.
void CWinApp::SelectPrinter(HANDLE hDevNames, HANDLE hDevMode, BOOL bFreeOld)
{
    if (bFreeOld) {
        if (m_hDevNames && m_hDevNames != hDevNames)
            ::GlobalFree(m_hDevNames);
        if (m_hDevMode && m_hDevMode != hDevMode)
            ::GlobalFree(m_hDevMode);
    }
    m_hDevNames = static_cast<HGLOBAL>(hDevNames);
    m_hDevMode = static_cast<HGLOBAL>(hDevMode);
}

BOOL CWinApp::CreatePrinterDC(CDC& dc)
{
    if (!GetPrinterDeviceDefaults(nullptr))
        return FALSE;
    CPrintDialog blocks(FALSE);
    blocks.m_pd.hDevNames = m_hDevNames;
    blocks.m_pd.hDevMode = m_hDevMode;
    HDC printer = blocks.CreatePrinterDC();
    return printer && dc.Attach(printer);
}

INT_PTR CWinApp::DoPrintDialog(CPrintDialog* pPD)
{
    if (!pPD)
        return IDCANCEL;
    // The result is not needed: with no default printer the handles stay null and the dialog still
    // opens.
    GetPrinterDeviceDefaults(nullptr);
    pPD->m_pd.hDevMode = m_hDevMode;
    pPD->m_pd.hDevNames = m_hDevNames;
    INT_PTR answer = pPD->DoModal();
    // The dialog may have replaced the blocks with ones of the printer chosen.
    m_hDevMode = pPD->m_pd.hDevMode;
    m_hDevNames = pPD->m_pd.hDevNames;
    return answer;
}

void CWinApp::OnFilePrintSetup()
{
    // TRUE asks for the setup form. Nothing is printed; the choice lasts because DoPrintDialog
    // stores the handles.
    CPrintDialog setup(TRUE);
    DoPrintDialog(&setup);
}
