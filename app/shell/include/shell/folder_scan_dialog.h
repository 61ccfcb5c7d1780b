#pragma once
// The folder-scanning dialog: it owns the application's folder list, kept in the profile
// (section "Folders"), lets the user add, remove and include folders, and scans the included
// ones with a progress bar that its Cancel button stops.

#include "shell/folder_list.h"

#include <afxwin.h>

class CCheckListBox;

class CFolderScanDlg : public CDialog
{
  public:
    explicit CFolderScanDlg(CWnd* parent = nullptr);
    ~CFolderScanDlg() override;

    CFolderList& GetFolderList() { return m_folderList; }
    // The records from the profile (replacing the list's) and back.
    void LoadFolders();
    void SaveFolders();

    // The name of the working folder's sub-folder that GetDefaultFolder falls back to.
    virtual CString GetDefaultSubFolderName() const;
    // Scans one folder (no trailing '/'); false asks the walk to stop. This one counts the
    // folder's files, moves the progress on and answers false once the user cancelled.
    virtual BOOL ScanFolder(const char* path, LPARAM first, LPARAM second);
    // Scans the included folders: true when every one was scanned.
    BOOL RunScan(LPARAM first = 0, LPARAM second = 0);

    int m_nFilesFound = 0;
    BOOL m_bCancelled = FALSE;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAddFolder();
    afx_msg void OnRemoveFolder();
    afx_msg void OnScan();
    afx_msg void OnCheckChange();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    void FillList();
    void PumpWaitingMessages();

    CFolderList m_folderList;
    CCheckListBox* m_pList = nullptr;
    BOOL m_bScanning = FALSE;
    int m_nFoldersToScan = 0;
    int m_nFoldersScanned = 0;
};

// The path of a record of a folder list (the application's: its scanning dialog's), empty when
// there is none; with extend an index past the end appends an empty record first.
CString GetFolderRecordPath(CFolderList* list, int index, int extend);
