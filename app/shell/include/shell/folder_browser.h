#pragma once
// The folder chooser of the editor over the shell room's folder browser. All browsers share one
// start folder: each constructor sets it and each pick replaces it, so the next browser opens
// where the last one ended.

#include <afxwin.h>

class CFolderBrowser
{
  public:
    // A null parent stands for the main window.
    CFolderBrowser(const char* startFolder, CWnd* parent);
    virtual ~CFolderBrowser() = default;

    // 1 when a folder was chosen, 2 when the user cancelled or no browser could be shown.
    int Run();
    // The shared start folder: after a successful Run, the chosen folder.
    void GetPath(CString& path) const;

    CString m_strTitle; // string 5361 when left empty
    CWnd* m_pParent = nullptr;

    // Selects the start folder when the browser opens; ignores everything else.
    static int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);
};

// The start folder all browsers share.
const CString& FolderBrowserStartFolder();
