// The common dialogs' wrappers. The framework's hook attaches the object that runs the dialog
// to the hook's window at WM_INITDIALOG and subclasses it, so that the object's message map
// sees the window's messages before the common dialog does; OK and Cancel go on to the common
// dialog's own handling after the data exchange.
#include <afxdlgs.h>

#include <cstring>

namespace {

// Runs the system's file, colour, font, print and page setup dialogs behind CDialog-like objects.
// A DoModal fills in the owner, has PrepareHook install HookProc and calls the system function
// through RunHooked, which leaves the object in t_pending for HookProc to pick up. The pointer is
// per thread because the hook runs on the thread that opened the dialog. While m_hWnd is set the
// dialog is on screen and some getters ask the window; afterwards they read the system record,
// which also carries the choices from one run to the next.
thread_local CCommonDialog* t_pending = nullptr;

// The three names of a DEVNAMES block, with its offsets checked against its size.
CString NameFromDevNames(HGLOBAL devNames, int which)
{
    if (!devNames)
        return CString();
    size_t size = GlobalSize(devNames);
    const char* base = static_cast<const char*>(GlobalLock(devNames));
    CString name;
    // A block smaller than its header yields an empty name instead of a read past its end.
    if (base && size >= sizeof(DEVNAMES)) {
        // Copied out rather than read in place, so the offsets do not depend on the block's
        // alignment.
        DEVNAMES header;
        std::memcpy(&header, base, sizeof header);
        WORD offset = which == 0   ? header.wDriverOffset
                      : which == 1 ? header.wDeviceOffset
                                   : header.wOutputOffset;
        // The search for the NUL stops at the block's end, so an unterminated name is cut there.
        // An offset at or beyond the size gives an empty name.
        if (offset < size)
            name = CString(base + offset, static_cast<int>(strnlen(base + offset, size - offset)));
    }
    if (base)
        GlobalUnlock(devNames);
    return name;
}

HDC DcFromBlocks(HGLOBAL devNames, HGLOBAL devMode)
{
    CString driver = NameFromDevNames(devNames, 0);
    CString device = NameFromDevNames(devNames, 1);
    CString port = NameFromDevNames(devNames, 2);
    // Without a device name there is no printer to open; the driver and port may be empty.
    if (device.IsEmpty())
        return nullptr;
    // A missing or too small block passes null, which makes the driver use its default settings.
    // The lock is held until the DC exists, because the driver reads the block during the call.
    const void* mode =
        devMode && GlobalSize(devMode) >= sizeof(DEVMODEA) ? GlobalLock(devMode) : nullptr;
    HDC dc = ::CreateDCA(driver, device, port, mode);
    if (mode)
        GlobalUnlock(devMode);
    return dc;
}

// Runs a dialog function with this object pending for the hook, and detaches it afterwards.
template <typename Run> BOOL RunHooked(CCommonDialog* dialog, Run run)
{
    // Saved and put back so that a dialog opened from within another one on this thread does not
    // lose the outer one's pending object.
    CCommonDialog* previous = t_pending;
    t_pending = dialog;
    BOOL result = run();
    t_pending = previous;
    // The handle is still set if the window's destruction did not clear it. Detaching lets the
    // object run again, since DoModal refuses while m_hWnd is set.
    if (dialog->m_hWnd)
        dialog->Detach();
    return result;
}

} // namespace

// ---- CCommonDialog --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)

CCommonDialog::CCommonDialog(CWnd* pParentWnd)
{
    m_pParentWnd = pParentWnd;
}

void CCommonDialog::OnOK()
{
    // A failed exchange keeps the dialog open, as the common dialog never hears of the OK.
    if (!UpdateData(TRUE))
        return;
    // Passes the current message on to the procedure saved in m_pfnSuper. The common dialog must
    // close itself, because that is when it writes the results into its record.
    Default();
}

void CCommonDialog::OnCancel()
{
    Default();
}

UINT_PTR CALLBACK CCommonDialog::HookProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return 0;
    CCommonDialog* dialog = t_pending;
    // Nothing is waiting, or the object already has a window: TRUE just lets the dialog set its
    // default focus.
    if (!dialog || dialog->m_hWnd)
        return TRUE;
    // Taken once, so that another hooked window opened during this run does not claim the same
    // object.
    t_pending = nullptr;
    if (!dialog->Attach(hWnd))
        return TRUE;
    // Attach comes first, so that AfxWndProc finds the object for the messages it now receives.
    // The old procedure has to be kept, as Default ends there.
    dialog->m_pfnSuper = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)&AfxWndProc);
    // An exception must not travel through the system's dialog code that called this hook, so it
    // stops here and the dialog opens with its default focus.
    try {
        return dialog->OnInitDialog();
    } catch (CException* exception) {
        AfxReportException(exception);
    } catch (...) {
    }
    return TRUE;
}

// Refuses when the caller has enabled a hook of its own. The dialogs here run all the same, but
// then this object is not attached to the window and its message map sees nothing. HookProc left
// over from an earlier run is accepted, so DoModal can be repeated.
BOOL CCommonDialog::PrepareHook(DWORD* pFlags, DWORD dwHookFlag, LPOFNHOOKPROC* ppfnHook)
{
    if ((*pFlags & dwHookFlag) && *ppfnHook && *ppfnHook != &HookProc)
        return FALSE; // the caller's own hook
    *pFlags |= dwHookFlag;
    *ppfnHook = &HookProc;
    return TRUE;
}

HWND CCommonDialog::OwnerWindow() const
{
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND window = parent ? parent->m_hWnd : nullptr;
    // The top-level ancestor is used because a modal dialog disables its owner, and disabling just
    // a child would leave the rest of the frame usable. A destroyed window gives no owner.
    return window && ::IsWindow(window) ? ::GetAncestor(window, GA_ROOT) : nullptr;
}

// ---- CFileDialog ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog)
{
    m_ofn.lStructSize = sizeof m_ofn;
    // The record points into this object's own buffers here and below, so a bytewise copy of the
    // object would still refer to the first one.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    m_ofn.hInstance = AfxGetResourceHandle();
    if (lpszDefExt) {
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (lpszFileName)
        std::strncpy(m_szFileName, lpszFileName, sizeof m_szFileName - 1);
    if (lpszFilter) {
        // '|' separates labels and patterns; the record wants NULs and a final empty string.
        m_strFilter = lpszFilter;
        std::string filter(static_cast<const char*>(m_strFilter));
        for (char& c : filter)
            if (c == '|')
                c = '\0';
        // Two NULs end the list even if the caller left out the closing bars: "Text|*.txt" becomes
        // Text, NUL, *.txt, NUL, NUL.
        filter.push_back('\0');
        filter.push_back('\0');
        // The length is given explicitly, as the text now holds NULs and would otherwise end after
        // the first label. The member keeps it alive for the record's pointer.
        m_strFilter = CString(filter.data(), static_cast<int>(filter.size()));
        m_ofn.lpstrFilter = m_strFilter;
    }
}

INT_PTR CFileDialog::DoModal()
{
    // The object is already attached to an open dialog and cannot run a second one.
    if (m_hWnd)
        return -1;
    m_ofn.hwndOwner = OwnerWindow();
    if (m_ofn.lpstrDefExt == nullptr && !m_strDefExt.IsEmpty())
        m_ofn.lpstrDefExt = m_strDefExt;
    PrepareHook(&m_ofn.Flags, OFN_ENABLEHOOK, &m_ofn.lpfnHook);
    BOOL chosen = RunHooked(this, [&] {
        return m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    });
    return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::AskParent(UINT message) const
{
    // In an Explorer-style dialog the hook's window is a child of the real dialog, and the CDM_
    // messages are answered by the latter.
    HWND parent = ::GetParent(m_hWnd);
    char buffer[4096] = "";
    LRESULT needed = ::SendMessageA(parent, message, sizeof buffer, (LPARAM)buffer);
    // The answer is the size needed, including the NUL, or negative on failure. A text longer than
    // the buffer is reported as empty rather than cut short.
    if (needed <= 0 || needed > (LRESULT)sizeof buffer)
        return CString();
    return CString(buffer);
}

CString CFileDialog::GetPathName() const
{
    if (m_hWnd && (m_ofn.Flags & OFN_EXPLORER))
        return AskParent(CDM_GETFILEPATH);
    // After the run the buffer is read directly, with the search for the NUL bounded by its size.
    return CString(m_ofn.lpstrFile, static_cast<int>(strnlen(m_ofn.lpstrFile, m_ofn.nMaxFile)));
}

CString CFileDialog::GetFileName() const
{
    if (m_hWnd && (m_ofn.Flags & OFN_EXPLORER))
        return AskParent(CDM_GETSPEC);
    CString path = GetPathName();
    int slash = path.ReverseFind('/');
    // Without a slash the path is already a bare name.
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // A dot in first place starts a hidden file's name and not an extension: ".profile" has none,
    // while "a.tar.gz" gives "gz".
    return dot <= 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // The counterpart of GetFileExt: "a.tar.gz" gives "a.tar", and ".profile" stays whole.
    return dot <= 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    if (m_hWnd && (m_ofn.Flags & OFN_EXPLORER))
        return AskParent(CDM_GETFOLDERPATH);
    CString path = GetPathName();
    int slash = path.ReverseFind('/');
    // The root keeps its slash: "/a.txt" gives "/", "/home/a.txt" gives "/home", and a bare name
    // gives an empty folder.
    return slash <= 0 ? CString(slash == 0 ? "/" : "") : path.Left(slash);
}

void CFileDialog::SetDefExt(LPCSTR lpsz)
{
    m_strDefExt = lpsz ? lpsz : "";
    // Assigning the string may move its text, so the record's pointer has to be renewed each time.
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : (LPCSTR)m_strDefExt;
    if (m_hWnd && (m_ofn.Flags & OFN_EXPLORER))
        ::SendMessageA(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, (LPARAM)(LPCSTR)m_strDefExt);
}

POSITION CFileDialog::GetStartPosition() const
{
    // A position is the address of an entry in the file buffer, so it is good only while the
    // buffer's contents stay as they are.
    return m_ofn.lpstrFile && m_ofn.lpstrFile[0] ? (POSITION)m_ofn.lpstrFile : nullptr;
}

// Several choices lie in the buffer as the folder, then the names, each ended by a NUL, with an
// empty string last. For "/d", "a.txt", "b.txt" the first call returns "/d/a.txt" and moves pos to
// "b.txt" at offset 9; the second returns "/d/b.txt", finds the empty string at offset 15 and sets
// pos to null.
CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const char* start = m_ofn.lpstrFile;
    const char* end = start + m_ofn.nMaxFile;
    const char* at = reinterpret_cast<const char*>(pos);
    // A position outside this buffer ends the walk instead of being followed.
    if (!at || at < start || at >= end) {
        pos = nullptr;
        return CString();
    }
    size_t folderLength = strnlen(start, m_ofn.nMaxFile);
    // A single choice is stored as one full path with an empty string behind it, even when
    // multiple selection is allowed.
    bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && start + folderLength + 1 < end &&
                   start[folderLength + 1] != '\0';
    if (!several) {
        pos = nullptr;
        return CString(start, static_cast<int>(folderLength));
    }
    // The start position stands on the folder, which is not a file; the first name follows it.
    if (at == start)
        at = start + folderLength + 1;
    size_t nameLength = strnlen(at, static_cast<size_t>(end - at));
    CString path = CString(start, static_cast<int>(folderLength));
    // A root folder already ends in a slash and must not get a second one.
    if (folderLength == 0 || start[folderLength - 1] != '/')
        path += "/";
    path += CString(at, static_cast<int>(nameLength));
    const char* next = at + nameLength + 1;
    pos = next < end && *next ? (POSITION)next : nullptr;
    return path;
}

BOOL CFileDialog::OnFileNameOK()
{
    // Zero accepts the name and lets the dialog close; an override returns nonzero to keep it
    // open.
    return FALSE;
}

void CFileDialog::OnInitDone() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}

// Turns the Explorer dialog's notifications into the virtual calls above, so that a derived class
// can override one without touching the message map. The answer to CDN_FILEOK travels back through
// pResult, where the dialog finds whether the name was refused. Other notifications go to the base
// class.
BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* notify = reinterpret_cast<OFNOTIFYA*>(lParam);
    if (notify && notify->lpOFN == &m_ofn) {
        switch (notify->hdr.code) {
        case CDN_INITDONE:
            OnInitDone();
            return TRUE;
        case CDN_SELCHANGE:
            OnFileNameChange();
            return TRUE;
        case CDN_FOLDERCHANGE:
            OnFolderChange();
            return TRUE;
        case CDN_TYPECHANGE:
            OnTypeChange();
            return TRUE;
        case CDN_FILEOK:
            *pResult = OnFileNameOK();
            return TRUE;
        case CDN_HELP:
            return TRUE;
        default:
            break;
        }
    }
    return CCommonDialog::OnNotify(wParam, lParam, pResult);
}

// ---- CColorDialog ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)

COLORREF* PASCAL CColorDialog::GetSavedCustomColors()
{
    // One array for the whole process: the colour dialog reads the custom colours from it and
    // writes changes back, so they carry over to the next CColorDialog.
    static COLORREF colours[16] = {
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    };
    return colours;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_cc{}
{
    m_cc.lStructSize = sizeof m_cc;
    m_cc.lpCustColors = GetSavedCustomColors();
    m_cc.Flags = dwFlags;
    m_cc.rgbResult = clrInit;
    // Black needs no flag, because the dialog starts from black when CC_RGBINIT is absent.
    if (clrInit != 0)
        m_cc.Flags |= CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    m_cc.hwndOwner = OwnerWindow();
    PrepareHook(&m_cc.Flags, CC_ENABLEHOOK, &m_cc.lpfnHook);
    return RunHooked(this, [&] { return ::ChooseColorA(&m_cc); }) ? IDOK : IDCANCEL;
}

// ---- CFontDialog ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)

CFontDialog::CFontDialog(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_cf{}
{
    m_cf.lStructSize = sizeof m_cf;
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = dwFlags;
    m_cf.lpszStyle = m_szStyleName;
    m_cf.hInstance = AfxGetResourceHandle();
    if (lplfInitial) {
        m_lf = *lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
    if (pdcPrinter) {
        // The attribute DC is preferred because it is the one that describes the printer when
        // output goes elsewhere, as in a preview.
        m_cf.hDC = pdcPrinter->m_hAttribDC ? pdcPrinter->m_hAttribDC : pdcPrinter->m_hDC;
        m_cf.Flags |= CF_PRINTERFONTS;
    }
}

INT_PTR CFontDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    m_cf.hwndOwner = OwnerWindow();
    PrepareHook(&m_cf.Flags, CF_ENABLEHOOK, &m_cf.lpfnHook);
    return RunHooked(this, [&] { return ::ChooseFontA(&m_cf); }) ? IDOK : IDCANCEL;
}

void CFontDialog::GetCurrentFont(LPLOGFONTA lplf)
{
    if (!lplf)
        return;
    // While open, the window holds the current selection; m_lf catches up at OK.
    if (m_hWnd)
        SendMessage(WM_CHOOSEFONT_GETLOGFONT, 0, (LPARAM)lplf);
    else
        *lplf = m_lf;
}

void CFontDialog::OnOK()
{
    // Fetched before the base class runs the data exchange, so that DoDataExchange already sees
    // the chosen font in m_lf.
    GetCurrentFont(&m_lf);
    CCommonDialog::OnOK();
}

// ---- CPrintDialog -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_pd{}
{
    m_pd.lStructSize = sizeof m_pd;
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
    m_pd.nMinPage = 1;
    // The widest range a WORD can hold, so a caller who sets no limits allows any page number.
    m_pd.nMaxPage = 0xFFFF;
    m_pd.nFromPage = 1;
    m_pd.nToPage = 0xFFFF;
    m_pd.nCopies = 1;
    m_pd.hInstance = AfxGetResourceHandle();
}

INT_PTR CPrintDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    m_pd.hwndOwner = OwnerWindow();
    // Setup and print are different dialogs with separate hook flags and fields, and the wrong
    // pair would leave this object unattached.
    bool setup = (m_pd.Flags & PD_PRINTSETUP) != 0;
    if (setup)
        PrepareHook(&m_pd.Flags, PD_ENABLESETUPHOOK, &m_pd.lpfnSetupHook);
    else
        PrepareHook(&m_pd.Flags, PD_ENABLEPRINTHOOK, &m_pd.lpfnPrintHook);
    return RunHooked(this, [&] { return ::PrintDlgA(&m_pd); }) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults()
{
    // Fills hDevMode and hDevNames for the default printer without showing a dialog. Both must be
    // null beforehand, or the system call fails.
    m_pd.Flags |= PD_RETURNDEFAULT;
    BOOL ok = ::PrintDlgA(&m_pd);
    // Cleared again, or a later DoModal would return the defaults without opening.
    m_pd.Flags &= ~static_cast<DWORD>(PD_RETURNDEFAULT);
    return ok;
}

HDC CPrintDialog::CreatePrinterDC()
{
    // The record and the caller get the same handle, so it must be deleted once and not through
    // both.
    m_pd.hDC = DcFromBlocks(m_pd.hDevNames, m_pd.hDevMode);
    return m_pd.hDC;
}

LPDEVMODEA CPrintDialog::GetDevMode() const
{
    // On success the block is left locked; the caller has to unlock hDevMode when done, as
    // GetCopies and PrintCollate do.
    if (!m_pd.hDevMode || GlobalSize(m_pd.hDevMode) < sizeof(DEVMODEA))
        return nullptr;
    return static_cast<LPDEVMODEA>(GlobalLock(m_pd.hDevMode));
}

CString CPrintDialog::GetDriverName() const
{
    return NameFromDevNames(m_pd.hDevNames, 0);
}

CString CPrintDialog::GetDeviceName() const
{
    return NameFromDevNames(m_pd.hDevNames, 1);
}

CString CPrintDialog::GetPortName() const
{
    return NameFromDevNames(m_pd.hDevNames, 2);
}

int CPrintDialog::GetCopies() const
{
    // With this flag the copy count is kept in the device mode; nCopies serves when the flag is
    // off or the block cannot be read.
    if (m_pd.Flags & PD_USEDEVMODECOPIES) {
        if (LPDEVMODEA mode = GetDevMode()) {
            int copies = mode->dmCopies;
            GlobalUnlock(m_pd.hDevMode);
            return copies;
        }
    }
    return m_pd.nCopies;
}

BOOL CPrintDialog::PrintCollate() const
{
    // Collation follows the same rule as the copies: the device mode if the flag is set and the
    // block is readable, else the record's own flag.
    if (m_pd.Flags & PD_USEDEVMODECOPIES) {
        if (LPDEVMODEA mode = GetDevMode()) {
            BOOL collate = mode->dmCollate == DMCOLLATE_TRUE;
            GlobalUnlock(m_pd.hDevMode);
            return collate;
        }
    }
    return (m_pd.Flags & PD_COLLATE) != 0;
}

// ---- CPageSetupDialog ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPageSetupDialog, CCommonDialog)

CPageSetupDialog::CPageSetupDialog(DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_psd{}
{
    m_psd.lStructSize = sizeof m_psd;
    m_psd.Flags = dwFlags;
    m_psd.hInstance = AfxGetResourceHandle();
}

INT_PTR CPageSetupDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    m_psd.hwndOwner = OwnerWindow();
    PrepareHook(&m_psd.Flags, PSD_ENABLEPAGESETUPHOOK, &m_psd.lpfnPageSetupHook);
    return RunHooked(this, [&] { return ::PageSetupDlgA(&m_psd); }) ? IDOK : IDCANCEL;
}

void CPageSetupDialog::GetMargins(LPRECT lpRectMargins, LPRECT lpRectMinMargins) const
{
    // Either pointer may be null when the caller wants just one of the rectangles.
    if (lpRectMargins)
        *lpRectMargins = m_psd.rtMargin;
    if (lpRectMinMargins)
        *lpRectMinMargins = m_psd.rtMinMargin;
}

LPDEVMODEA CPageSetupDialog::GetDevMode() const
{
    // As in CPrintDialog, a non-null result comes locked and the caller must unlock hDevMode.
    if (!m_psd.hDevMode || GlobalSize(m_psd.hDevMode) < sizeof(DEVMODEA))
        return nullptr;
    return static_cast<LPDEVMODEA>(GlobalLock(m_psd.hDevMode));
}

CString CPageSetupDialog::GetDriverName() const
{
    return NameFromDevNames(m_psd.hDevNames, 0);
}

CString CPageSetupDialog::GetDeviceName() const
{
    return NameFromDevNames(m_psd.hDevNames, 1);
}

CString CPageSetupDialog::GetPortName() const
{
    return NameFromDevNames(m_psd.hDevNames, 2);
}

HDC CPageSetupDialog::CreatePrinterDC()
{
    // Unlike CPrintDialog's method, this keeps no copy in the record, so the returned handle is
    // the sole one and the caller must delete it.
    return DcFromBlocks(m_psd.hDevNames, m_psd.hDevMode);
}
