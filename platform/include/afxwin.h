#pragma once
// The framework's window half: command targets and routing, command state (CCmdUI), threads
// and the application object with its profile, windows, dialogs with data exchange, and the
// device-context and control wrappers (afxwnd.h, afxdd.h, afxctl.h).

#include "afx.h"
#include "afxmsg.h"
#include "winreg.h"
#include "winuser.h"

#include <memory>
#include <utility>
#include <vector>

class CCmdUI;
class CDataExchange;
class CDC;
class CMenu;
class CRecentFileList;
class CScrollBar;
class CWinApp;
class CWnd;
struct CCreateContext;

// ---- Command targets ---------------------------------------------------------------------------

// The root of everything that handles commands and messages through a message map.
class KINEMO_AFX_EXPORT CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
  public:
    CCmdTarget() = default;

    // Routes a command (nCode CN_COMMAND or a control notification), a state request
    // (CN_UPDATE_COMMAND_UI, pExtra the CCmdUI) or a notification (MAKELONG(code, WM_NOTIFY),
    // pExtra an AFX_NOTIFY) to this object's map. With pHandlerInfo it only finds the handler.
    // Overrides route on to other targets (a view to its document, a frame to its view).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The wait cursor, counted; no-ops without a screen.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();
    // Automation has no equivalent here; kept so that code calling it reads as written.
    void EnableAutomation() {}

    // The first entry of the map chain of pMap for the message, code and id; null for none.
    static const AFX_MSGMAP_ENTRY* PASCAL FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage,
                                                           UINT nCode, UINT nID);
    // Calls the entries of the chain that match until one accepts; TRUE when one did.
    BOOL DispatchToMap(AFX_MSGCALL& call);

  protected:
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state of one command's user interface element (a control, a menu item, a bar button),
// set by the ON_UPDATE_COMMAND_UI handler that the routing finds.
class KINEMO_AFX_EXPORT CCmdUI
{
  public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr; // the control, when the element is a window
    UINT m_nIndexMax = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);
    // From a handler: not handled here, let the next target answer.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks pTarget for the state; with bDisableIfNoHndler an element that no target handles
    // as a command and no handler enabled is disabled. TRUE when a handler answered.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

template <class Call> BOOL AfxCallUpdateHandler(CCmdUI* pCmdUI, Call&& call)
{
    pCmdUI->m_bContinueRouting = FALSE;
    call(pCmdUI);
    return !pCmdUI->m_bContinueRouting;
}

// Shows the wait cursor for its lifetime.
class KINEMO_AFX_EXPORT CWaitCursor
{
  public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

// ---- Threads and the application
// -----------------------------------------------------------------

typedef UINT (*AFX_THREADPROC)(LPVOID pParam);

#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif

class KINEMO_AFX_EXPORT CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
  public:
    CWinThread();
    // A worker: runs pfnThreadProc(pParam) on the new thread.
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    BOOL m_bAutoDelete = TRUE; // deleted when its thread ends
    // The thread's kernel handle from CreateThread on, signalled when the thread has ended
    // (WaitForSingleObject); closed with the object.
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    MSG m_msgCur{};
    LPVOID m_pThreadParams = nullptr;
    AFX_THREADPROC m_pfnThreadProc = nullptr;

    // Starts the thread; CREATE_SUSPENDED holds it until ResumeThread.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    // Below normal raises the thread's nice value above the process's (by 5, 10 at the lowest,
    // to 19 when idle); normal and above run at the process's. Takes effect when the thread
    // starts, or at once when it runs; FALSE when the system refuses.
    BOOL SetThreadPriority(int nPriority);
    int GetThreadPriority() const { return m_nPriority; }
    // Answers the previous suspend count (1 for a held thread), 0xFFFFFFFF when not held.
    DWORD ResumeThread();
    // The layer's own: waits for the thread to end (the object must not delete itself) and
    // answers its exit code.
    DWORD WaitForEnd();

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    // lCount counts the idle calls since the last message; TRUE asks for more idle time.
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual CWnd* GetMainWnd();
    virtual void Delete();

  protected:
    DECLARE_MESSAGE_MAP()

  private:
    friend struct CWinThreadStart;
    struct Start;
    std::unique_ptr<Start> m_start;
    int m_nPriority = THREAD_PRIORITY_NORMAL;
};

// Starts a worker thread running pfnThreadProc(pParam) at nPriority.
KINEMO_AFX_EXPORT CWinThread* AFXAPI AfxBeginThread(
    AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
    UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Starts a user-interface thread of a CWinThread class (its InitInstance, then Run).
KINEMO_AFX_EXPORT CWinThread* AFXAPI AfxBeginThread(
    CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
    DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Ends the calling framework thread with nExitCode (from its own code, not from a handler
// inside a plug-in).
[[noreturn]] KINEMO_AFX_EXPORT void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

// The recent-file list: most recent first, kept in the profile as "File1" ... of a section.
class KINEMO_AFX_EXPORT CRecentFileList
{
  public:
    CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize,
                    int nMaxDispLen = 30);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_arrNames.GetSize(); }
    CString& operator[](int nIndex) { return m_arrNames[nIndex]; }
    // Moves the path to the front; paths compare as canonical absolute paths, case and all.
    virtual void Add(LPCSTR lpszPathName);
    // The name shown in the File menu: the file name part.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;
    // Puts the names in the menu in place of the item of pCmdUI (ID_FILE_MRU_FILE1 ...).
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void Remove(int nIndex);
    virtual void ReadList();
    virtual void WriteList();

    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nMaxDisplayLength;
    CStringArray m_arrNames; // always GetSize() long; empty strings are unused places
};

// What the command line asks of the program: a shell command and its file, printer and flags.
// ParseParam sees each argument in order ("/p" and "-p" give the flag "p"); derived classes add
// flags of their own. On Linux a '/' argument is a flag only when it is one of the framework's
// flag names, so that absolute paths stay file names.
class KINEMO_AFX_EXPORT CCommandLineInfo : public CObject
{
  public:
    CCommandLineInfo() = default;
    ~CCommandLineInfo() override = default;

    virtual void ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    enum
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

    // The layer's own: whether text after a '/' is one of the framework's flags.
    static BOOL PASCAL IsKnownFlag(LPCSTR pszParam);

  protected:
    void ParseParamFlag(LPCSTR pszParam);
    void ParseParamNotFlag(LPCSTR pszParam);
    void ParseLast(BOOL bLast);
};

class CDocument;
class CDocTemplate;
class CDC;
class CPrintDialog;

#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108

class KINEMO_AFX_EXPORT CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)
  public:
    // Becomes the application object of the module whose storage holds it (the current
    // module's when it lives on the stack or the heap).
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    LPCSTR m_pszHelpFilePath = nullptr;
    LPCSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CRecentFileList* m_pRecentFileList = nullptr;

    // Sets the names from the module: the executable's name for the application and profile,
    // the help file beside it. Called by AfxWinInit before InitInstance.
    void InitNamesFromModule(HINSTANCE hInstance);

    int Run() override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;

    // The profile in the registry, HKEY_CURRENT_USER\Software\<key>\<application>, once a key
    // is set; else the private profile file m_pszProfileName.
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    // The application's key, created when missing; the caller closes it. Null without a key.
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCSTR lpszSection);

    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    // A null entry deletes the section, a null value the entry.
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    // *ppData is made with new[]; the caller deletes it with delete[].
    BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes);

    // Reads the recent-file list (nMaxMRU names, 0 for none) and the standard settings.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCSTR lpszPathName);

    // The message box of AfxMessageBox: captioned with the application's name, owned by the
    // main window (or the focus window's top-level window).
    virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);

    // Asks every document of every template (each frame, then to save); FALSE on a refusal.
    virtual BOOL SaveAllModified();

    // Splits m_lpCmdLine into arguments (the platform's quoting rules) and hands each to
    // rCmdInfo.ParseParam.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Carries out the shell command: FileNew calls OnFileNew; FileOpen, FilePrint and
    // FilePrintTo open the file with OpenDocumentFile (FALSE when that fails; the print
    // commands then send ID_FILE_PRINT_DIRECT to the main window and answer FALSE, so the
    // program ends after printing); AppRegister and AppUnregister have nothing to do on Linux
    // and answer FALSE; FileDDE and FileNothing answer TRUE.
    virtual BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // The document manager. File New offers the templates that have a file-new name: one
    // opens at once, several show the new-type dialog. A path already open activates its
    // document; another goes to the template that matches it best (the first on a tie).
    virtual void OnFileNew();
    virtual void OnFileOpen();
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    // Asks for a file name with the common-dialog room's plain file dialog, filtered by the
    // templates' types (pTemplate's alone when given) and all files; FALSE on Cancel.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags,
                                  BOOL bOpenFileDialog, CDocTemplate* pTemplate);
    // Closes the main window, which asks every document first.
    void OnAppExit();
    virtual void CloseAllDocuments(BOOL bEndSession);
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    // The document templates in the order added (the first serves File New and File Open); the
    // application keeps the list, the templates stay their creator's.
    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const
    {
        return static_cast<CDocTemplate*>(m_templateList.GetNext(pos));
    }
    int GetDocTemplateCount() const { return (int)m_templateList.GetCount(); }
    // Opening files from the desktop needs no registration here; kept so that code reads as
    // written, and remembered for the application shell.
    void EnableShellOpen() { m_bShellOpen = TRUE; }
    BOOL IsShellOpenEnabled() const { return m_bShellOpen; }

    // The application's printer: the catalogue's default at first use, then the one selected.
    // Fills hDevNames and hDevMode of the record with the application's blocks (still the
    // application's); FALSE when there is no printer.
    BOOL GetPrinterDeviceDefaults(struct tagPDA* pPrintDlg);
    // Makes these blocks the application's printer; the old ones are freed unless bFreeOld is
    // FALSE (they are then the caller's).
    void SelectPrinter(HANDLE hDevNames, HANDLE hDevMode, BOOL bFreeOld = TRUE);
    // A DC of the application's printer attached to dc; FALSE when none can be made.
    BOOL CreatePrinterDC(CDC& dc);
    // Runs the print (or print setup) dialog on the application's printer and keeps the
    // printer chosen in it.
    virtual INT_PTR DoPrintDialog(CPrintDialog* pPD);
    void OnFilePrintSetup();
    // Pages the print preview shows side by side (0 or 1: one, 2: two); kept between previews.
    UINT m_nNumPreviewPages = 0;

  protected:
    DECLARE_MESSAGE_MAP()

  private:
    HKEY OpenKey(LPCSTR lpszSection, bool create);
    AFX_MODULE_STATE* m_pModuleState = nullptr;
    CString m_strAppName;
    CString m_strRegistryKey;
    CString m_strProfileName;
    CString m_strHelpFilePath;
    CString m_strExeName;
    HGLOBAL m_hDevMode = nullptr;
    HGLOBAL m_hDevNames = nullptr;
    CPtrList m_templateList;
    BOOL m_bShellOpen = FALSE;
};

// The current module state's application object, and its (or the current thread's) main
// window.
KINEMO_AFX_EXPORT CWinApp* AFXAPI AfxGetApp();
KINEMO_AFX_EXPORT CWnd* AFXAPI AfxGetMainWnd();
// The framework thread running on the calling thread; the application object when there is none.
KINEMO_AFX_EXPORT CWinThread* AFXAPI AfxGetThread();
KINEMO_AFX_EXPORT LPCSTR AFXAPI AfxGetAppName();
// Prepares the application object of the current module: names, instance, command line.
KINEMO_AFX_EXPORT BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                         LPSTR lpCmdLine, int nCmdShow);
// The executable's main: AfxWinInit, InitInstance, Run (or ExitInstance when it failed).
KINEMO_AFX_EXPORT int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                        LPSTR lpCmdLine, int nCmdShow);

KINEMO_AFX_EXPORT int AFXAPI AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
KINEMO_AFX_EXPORT int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK,
                                           UINT nIDHelp = (UINT)-1);

// Reports a framework exception caught at a boundary (a message handler, a plug-in export):
// a message box unless it is a user exception (the user was told already), then Delete().
KINEMO_AFX_EXPORT void AFXAPI AfxReportException(CException* pException);

// The guard of a plug-in's exported function: runs body and answers its result; an exception
// of any kind stops here, is reported (framework exceptions) and turns into failure.
//
//     extern "C" int Export(int x) {
//         AFX_MANAGE_STATE(AfxGetStaticModuleState());
//         return AfxExportGuard(-1, [&] { return Work(x); });
//     }
template <class Result, class Body> Result AfxExportGuard(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (CException* exception) {
        AfxReportException(exception);
    } catch (...) {
    }
    return failure;
}
template <class Body> bool AfxExportGuard(Body&& body) noexcept
{
    return AfxExportGuard(false, [&] {
        body();
        return true;
    });
}

// The rest of the framework; each header brings the next at its end, so that any of them
// can be included first.
#include "afxwnd.h"
