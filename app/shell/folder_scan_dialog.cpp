// The folder-scanning dialog over the application's folder list.
#include "shell/folder_scan_dialog.h"

#include "resources/shell_services_ids.h"
#include "shell/folder_browser.h"

#include <shell/app_services.h>

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr char kFolderSection[] = "Folders";
// Bounds both loading and saving, so a damaged "Count" value in the profile cannot make the load
// loop run on.
constexpr int kMostFolders = 200;

// Asks the application services first and the MFC application object second; with neither, the
// result is empty. The three helpers that follow choose their store in the same order.
CString ProfileString(const char* entry)
{
    if (IAppServices* services = GetAppServices())
        return services->GetProfileString(kFolderSection, entry, "");
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(kFolderSection, entry, "") : CString();
}

int ProfileInt(const char* entry, int defaultValue)
{
    if (IAppServices* services = GetAppServices())
        return services->GetProfileInt(kFolderSection, entry, defaultValue);
    CWinApp* app = AfxGetApp();
    return app ? (int)app->GetProfileInt(kFolderSection, entry, defaultValue) : defaultValue;
}

void WriteString(const char* entry, const char* text)
{
    if (IAppServices* services = GetAppServices())
        services->WriteProfileString(kFolderSection, entry, text);
    else if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(kFolderSection, entry, text);
}

void WriteInt(const char* entry, int value)
{
    if (IAppServices* services = GetAppServices())
        services->WriteProfileInt(kFolderSection, entry, value);
    else if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kFolderSection, entry, value);
}

CString Entry(const char* name, int index)
{
    CString text;
    text.Format("%s%d", name, index);
    return text;
}

int CountFiles(const char* folder)
{
    // Looks at the folder's own entries without descending. Directories and reparse points add 0
    // to the count, which also leaves out "." and "..". A folder that cannot be opened counts as 0
    // files.
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA(CString(folder) + "/*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        count +=
            !(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    while (FindNextFileA(find, &entry));
    FindClose(find);
    return count;
}

} // namespace

BEGIN_MESSAGE_MAP(CFolderScanDlg, CDialog)
ON_BN_CLICKED(IDC_FOLDER_ADD, OnAddFolder)
ON_BN_CLICKED(IDC_FOLDER_REMOVE, OnRemoveFolder)
ON_BN_CLICKED(IDC_FOLDER_SCAN, OnScan)
ON_CONTROL(CLBN_CHKCHANGE, IDC_FOLDER_LIST, OnCheckChange)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFolderScanDlg::CFolderScanDlg(CWnd* parent)
    : CDialog(IDD_FOLDER_SCAN, parent), m_folderList(10, this)
{
    LoadFolders();
}

CFolderScanDlg::~CFolderScanDlg()
{
    // OnDestroy has already deleted the list and set the pointer to null if the window was shown,
    // so this delete then does nothing.
    delete m_pList;
}

// Rebuilds the records from the profile, dropping unsaved edits and queued changes. It runs at
// construction and again on Cancel, which is how Cancel takes back what was done in the dialog.
void CFolderScanDlg::LoadFolders()
{
    m_folderList.RemoveAllRecords();
    m_folderList.ClearQueues();
    int count = std::clamp(ProfileInt("Count", 0), 0, kMostFolders);
    for (int i = 0; i < count; ++i) {
        CString path = ProfileString(Entry("Path", i));
        if (path.IsEmpty())
            continue;
        // Bit 1 is include, bit 2 is second and bit 4 is isDefault. A value of 5 gives an included
        // default folder; a missing entry reads as 1, so the folder is included.
        int flags = ProfileInt(Entry("Flags", i), 1);
        m_folderList.AddRecord(path, flags & 1 ? 1 : 0, flags & 2 ? 1 : 0);
        // AddRecord takes no default flag, so it is set afterwards on the last record, the one
        // just added.
        m_folderList.RecordAt(m_folderList.GetRecordCount() - 1)->isDefault = flags & 4 ? 1 : 0;
    }
}

void CFolderScanDlg::SaveFolders()
{
    int count = std::min(m_folderList.GetRecordCount(), kMostFolders);
    // Counts separately from i so that skipped records leave no gap in the numbering. With records
    // A, empty, B the entries become Path0 and Path1, and Count is 2.
    int written = 0;
    for (int i = 0; i < count; ++i) {
        FolderRecord* record = m_folderList.RecordAt(i);
        if (!record || record->path.IsEmpty())
            continue;
        WriteString(Entry("Path", written), record->path);
        WriteInt(Entry("Flags", written), (record->include ? 1 : 0) | (record->second ? 2 : 0) |
                                              (record->isDefault ? 4 : 0));
        ++written;
    }
    // Written last with the number of entries really stored. Higher-numbered entries from a longer
    // earlier list may remain in the profile, but LoadFolders stops at Count.
    WriteInt("Count", written);
}

CString CFolderScanDlg::GetDefaultSubFolderName() const
{
    return "Scans";
}

BOOL CFolderScanDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pList = new CCheckListBox;
    // Attaches the MFC object to the list box the dialog template created; this must come before
    // FillList, which works through m_pList.
    m_pList->SubclassDlgItem(IDC_FOLDER_LIST, this);
    m_pList->SetCheckStyle(BS_AUTOCHECKBOX);
    FillList();
    SendDlgItemMessage(IDC_FOLDER_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    return TRUE;
}

void CFolderScanDlg::FillList()
{
    m_pList->ResetContent();
    for (int i = 0; i < m_folderList.GetRecordCount(); ++i) {
        FolderRecord* record = m_folderList.RecordAt(i);
        // A sorted list box may insert elsewhere than at i, so the returned index is the one to
        // use for the data and the check mark.
        int item = m_pList->AddString(record->path);
        // Each row carries a pointer to its record in m_folderList. Rows and records must
        // therefore stay in step: while the dialog is open, removal hides the row and leaves the
        // record until OnOK.
        m_pList->SetItemData(item, (DWORD_PTR)record);
        m_pList->SetCheck(item, record->include ? 1 : 0);
    }
}

void CFolderScanDlg::OnAddFolder()
{
    CString start;
    m_folderList.GetDefaultFolder(start);
    CFolderBrowser browser(start, this);
    if (browser.Run() != 1)
        return;
    CString path;
    browser.GetPath(path);
    // An empty path or one already shown is ignored. The list box compares without regard to case.
    if (path.IsEmpty() || m_pList->FindStringExact(-1, path) != LB_ERR)
        return;
    // A folder removed before OK still has its record: adding it back cancels the removal.
    FolderRecord* record = nullptr;
    for (int i = 0; !record && i < m_folderList.GetRecordCount(); ++i)
        if (m_folderList.RecordAt(i)->path == path)
            record = m_folderList.RecordAt(i);
    if (!record) {
        m_folderList.AddRecord(path, 1, 0);
        record = m_folderList.RecordAt(m_folderList.GetRecordCount() - 1);
    }
    record->include = 1;
    m_folderList.QueueAdded(path);
    int item = m_pList->AddString(path);
    m_pList->SetItemData(item, (DWORD_PTR)record);
    m_pList->SetCheck(item, 1);
}

void CFolderScanDlg::OnRemoveFolder()
{
    int item = m_pList->GetCurSel();
    if (item == LB_ERR)
        return;
    CString path;
    m_pList->GetText(item, path);
    // The removal is queued for OnOK to carry out. Until then the record exists with include
    // cleared, so a scan started in the meantime passes over it in its folder count.
    m_folderList.QueueRemoved(path);
    auto* record = (FolderRecord*)m_pList->GetItemData(item);
    if (record)
        record->include = 0; // a removed folder is no longer scanned
    m_pList->DeleteString(item);
}

void CFolderScanDlg::OnCheckChange()
{
    int item = m_pList->GetCurSel();
    if (item == LB_ERR)
        return;
    if (auto* record = (FolderRecord*)m_pList->GetItemData(item))
        record->include = m_pList->GetCheck(item) ? 1 : 0;
}

void CFolderScanDlg::PumpWaitingMessages()
{
    // Keeps the dialog alive during a scan, which runs on the same thread. The Cancel button's
    // click is delivered here, and OnCancel then sets m_bCancelled for ScanFolder to return.
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // PeekMessage has taken the quit message off the queue, so it is posted again for the
            // outer message loop, and the scan is cancelled as well.
            m_bCancelled = TRUE;
            ::PostQuitMessage((int)message.wParam);
            return;
        }
        if (!m_hWnd || !::IsDialogMessageA(m_hWnd, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }
}

BOOL CFolderScanDlg::ScanFolder(const char* path, LPARAM, LPARAM)
{
    // Handles one folder: adds its files, moves the progress bar and lets waiting messages
    // through. FALSE reports that the scan was cancelled.
    m_nFilesFound += CountFiles(path);
    ++m_nFoldersScanned;
    if (m_hWnd) {
        // With 3 folders to scan, the first gives 1 * 100 / 3 = 33 and the last gives 100. A total
        // of zero shows 100 instead of dividing by it.
        int percent = m_nFoldersToScan ? m_nFoldersScanned * 100 / m_nFoldersToScan : 100;
        SendDlgItemMessage(IDC_FOLDER_PROGRESS, PBM_SETPOS, (WPARAM)percent);
        CString status;
        status.Format(CString(MAKEINTRESOURCE(IDS_FOLDER_SCAN_STATUS)), m_nFoldersScanned,
                      m_nFoldersToScan, m_nFilesFound);
        SetDlgItemText(IDC_FOLDER_STATUS, status);
        PumpWaitingMessages();
    }
    return !m_bCancelled;
}

BOOL CFolderScanDlg::RunScan(LPARAM first, LPARAM second)
{
    // Everything the previous run left must be reset first, as ScanFolder adds to these counters.
    // The total is counted beforehand because the percentage needs it from the first folder on.
    m_bCancelled = FALSE;
    m_nFilesFound = 0;
    m_nFoldersScanned = 0;
    m_nFoldersToScan = 0;
    for (int i = 0; i < m_folderList.GetRecordCount(); ++i)
        m_nFoldersToScan += m_folderList.RecordAt(i)->include ? 1 : 0;
    m_bScanning = TRUE;
    // A scan can also run without a window; the counters still work, and the controls are left
    // alone.
    if (m_hWnd) {
        GetDlgItem(IDC_FOLDER_SCAN)->EnableWindow(FALSE);
        // OK is disabled because it would remove records and close the dialog while the
        // enumeration is still walking them.
        GetDlgItem(IDOK)->EnableWindow(FALSE);
        SendDlgItemMessage(IDC_FOLDER_PROGRESS, PBM_SETPOS, 0);
    }
    bool stopped = m_folderList.EnumerateFolders(first, second);
    m_bScanning = FALSE;
    if (m_hWnd) {
        GetDlgItem(IDC_FOLDER_SCAN)->EnableWindow(TRUE);
        GetDlgItem(IDOK)->EnableWindow(TRUE);
        if (stopped)
            SetDlgItemText(IDC_FOLDER_STATUS, CString(MAKEINTRESOURCE(IDS_FOLDER_SCAN_STOPPED)));
    }
    return stopped ? FALSE : TRUE;
}

void CFolderScanDlg::OnScan()
{
    // Messages are handled during a scan, so this check keeps a second one from starting inside
    // the first.
    if (!m_bScanning)
        RunScan();
}

void CFolderScanDlg::OnOK()
{
    // Takes queued removals one by one until the queue reports the last or returns an error, and
    // deletes the first record with each path. Saving comes afterwards so that removed folders are
    // not written back.
    int last = 0;
    while (!last) {
        CString path;
        if (m_folderList.NextRemoved(path, nullptr, nullptr, &last) != VE_SUCCESS)
            break;
        for (int i = 0; i < m_folderList.GetRecordCount(); ++i) {
            if (m_folderList.RecordAt(i)->path == path) {
                m_folderList.RemoveRecordAt(i);
                break;
            }
        }
    }
    m_folderList.ClearQueues();
    SaveFolders();
    CDialog::OnOK();
}

void CFolderScanDlg::OnCancel()
{
    if (m_bScanning) {
        m_bCancelled = TRUE; // Cancel stops the scan; the dialog stays
        return;
    }
    LoadFolders();
    CDialog::OnCancel();
}

void CFolderScanDlg::OnDestroy()
{
    if (m_pList) {
        // The window must be detached before its MFC object is deleted, and the null pointer keeps
        // the destructor from deleting it again.
        m_pList->UnsubclassWindow();
        delete m_pList;
        m_pList = nullptr;
    }
    CDialog::OnDestroy();
}

CString GetFolderRecordPath(CFolderList* list, int index, int extend)
{
    if (!list)
        return CString();
    // Turns a thrown VeloqErrorCode into an empty string, the same answer as for a null list, so
    // callers need no handler for it.
    try {
        return list->GetFolderRecordPath(index, extend);
    } catch (VeloqErrorCode) {
        return CString();
    }
}
