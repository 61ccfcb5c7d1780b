// Framework threads, the application object with its profile and recent-file list, and the
// message boxes and exception reports of the framework.
#include <afxwin.h>
#include <winprofile.h>

#include "afx/doc_private.h"
#include "afx/window_private.h"
#include "kernel/thread.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The framework thread running on this OS thread. CWinThreadStart::Main sets it just before the
// thread's work begins and clears it after the last cleanup. On a thread that did not start
// through CreateThread it stays null, and AfxGetThread answers with the application object
// instead.
thread_local CWinThread* t_currentThread = nullptr;

// Thrown by AfxEndThread and caught at the bottom of the thread it ends.
struct ThreadEnd
{
    // Becomes the thread's exit code, in place of a value returned by the procedure or by Run.
    UINT exitCode;
    // Can hold deletion back but not cause it: Main combines it with m_bAutoDelete, and both must
    // be true.
    BOOL deleteThread;
};

} // namespace

// ---- Threads
// -------------------------------------------------------------------------------------

struct CWinThread::Start
{
    // Guards held, ended, exitCode and systemId between the new thread and its controllers, and
    // also m_nPriority once a Start exists.
    std::mutex lock;
    std::condition_variable changed;
    // True while a thread created suspended waits for ResumeThread. It goes from true to false
    // once and is never set again.
    bool held = false;
    // Once set, SetThreadPriority no longer uses systemId, since the system may give that number
    // to another thread after this one exits.
    bool ended = false;
    DWORD exitCode = 0;
    pid_t systemId = 0; // once the thread runs
    // Shared, because the thread needs it for finish() at a moment when the CWinThread may already
    // be on its way out.
    std::shared_ptr<kinemo::kernel::ThreadObject> object =
        std::make_shared<kinemo::kernel::ThreadObject>();
    // A std::thread destroyed while joinable ends the process, so ~CWinThread must join or detach
    // it first.
    std::thread thread;
};

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread() = default;

// Only records the procedure and its argument. Nothing runs until CreateThread, and Main then
// prefers the procedure to InitInstance and Run.
CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pThreadParams(pParam), m_pfnThreadProc(pfnThreadProc)
{
}

// Deleting the object from another thread blocks until the thread has ended. Deleting it from the
// thread itself, as Delete does at the end of Main, must not wait.
CWinThread::~CWinThread()
{
    if (m_hThread != nullptr)
        CloseHandle(m_hThread);
    // Nothing is left to wait for when the thread was never started or WaitForEnd has joined it
    // already.
    if (!m_start || !m_start->thread.joinable())
        return;
    // A thread cannot join itself, so in this case the std::thread is let go instead.
    if (m_start->thread.get_id() == std::this_thread::get_id()) {
        m_start->thread.detach(); // deleting itself as it ends
        return;
    }
    // A thread still held would never end and the join would block for good. Deleting a suspended
    // thread therefore lets its body run first.
    ResumeThread();
    m_start->thread.join();
}

struct CWinThreadStart
{
    // The body of each new thread: wait to be released, apply the stored priority, run the work,
    // clean up this thread's objects, publish the exit code, signal the handle, and last of all
    // perhaps delete the object. The order at the end matters, since each step gives up something
    // the earlier ones still use.
    static void Main(CWinThread* thread)
    {
        CWinThread::Start& start = *thread->m_start;
        {
            std::unique_lock guard(start.lock);
            start.systemId = gettid();
            // The predicate makes a thread that was not created suspended pass straight through,
            // and sends a spurious wakeup back to waiting.
            start.changed.wait(guard, [&] { return !start.held; });
            // Under the lock, so that a SetThreadPriority from now on comes after it. A failure
            // leaves the priority it was born with; there is no one to report it to.
            if (thread->m_nPriority != THREAD_PRIORITY_NORMAL)
                kinemo::kernel::set_thread_nice(start.systemId, thread->m_nPriority);
        }
        // Set before the work starts, so that AfxGetThread already finds this object inside
        // InitInstance or the procedure.
        t_currentThread = thread;
        DWORD exitCode = 0;
        // Read after the wait, so a creator may still change m_bAutoDelete while the thread is
        // held. Clearing it during the run also works, because Delete tests it again; setting it
        // during the run is not noticed here.
        BOOL deleteThread = thread->m_bAutoDelete;
        // With a procedure, its result is the exit code. Without one, InitInstance decides between
        // Run and ExitInstance. An exception leaving this function would terminate the process, so
        // every kind is caught below.
        try {
            if (thread->m_pfnThreadProc)
                exitCode = thread->m_pfnThreadProc(thread->m_pThreadParams);
            else if (thread->InitInstance())
                exitCode = (DWORD)thread->Run();
            else
                exitCode = (DWORD)thread->ExitInstance();
        } catch (ThreadEnd& end) {
            exitCode = end.exitCode;
            deleteThread = deleteThread && end.deleteThread;
        } catch (CException* exception) {
            // Framework exceptions are thrown as pointers, and whoever catches one must release
            // it. The exit code becomes 0xFFFFFFFF, as it does for foreign exceptions.
            exception->Delete();
            exitCode = (DWORD)-1;
        } catch (...) {
            exitCode = (DWORD)-1;
        }
        // Done on the ending thread itself, because the scroll-bar and tooltip cleanup works on
        // the calling thread's objects. t_currentThread stays valid until all of it is over.
        CWnd::DeleteTempMap();
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
        CMenu::DeleteTempMap();
        kinemo::afx::EndThreadToolTips();
        t_currentThread = nullptr;
        // A reference of its own keeps the kernel object alive through finish(), even if a waiter
        // deletes the CWinThread meanwhile.
        std::shared_ptr<kinemo::kernel::ThreadObject> object = start.object;
        {
            // Both fields change under one lock, so whoever sees ended also sees the final exit
            // code.
            std::lock_guard guard(start.lock);
            start.ended = true;
            start.exitCode = exitCode;
        }
        start.changed.notify_all();
        // Whoever waits on the handle may delete the object from here on.
        object->finish();
        // Must stay the last step: deleting the object also frees the Start that this function
        // refers to.
        if (deleteThread)
            thread->Delete();
    }
};

// Starts the thread once for each object; the stack size and the security attributes are ignored.
// On failure everything is undone, so the object is as it was before the call.
BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT, LPSECURITY_ATTRIBUTES)
{
    // m_start stays set after the thread has ended, so a finished object cannot be started again.
    if (m_start)
        return FALSE;
    m_start = std::make_unique<Start>();
    m_start->held = (dwCreateFlags & CREATE_SUSPENDED) != 0;
    // The handle and m_start must be in place before the thread starts, because Main reads m_start
    // at once.
    m_hThread = kinemo::kernel::insert_kernel_object(m_start->object);
    try {
        // The std::thread constructor throws when the system cannot provide a thread.
        m_start->thread = std::thread(&CWinThreadStart::Main, this);
    } catch (...) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_start.reset();
        return FALSE;
    }
    // The id is a hash of the std::thread id cut to 32 bits. It is not the system's thread number,
    // which is kept in systemId.
    std::hash<std::thread::id> hash;
    m_nThreadID = (DWORD)hash(m_start->thread.get_id());
    return TRUE;
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    // No second thread exists yet, so the value is stored without a lock. Main applies it when the
    // thread starts.
    if (!m_start) {
        m_nPriority = nPriority;
        return TRUE;
    }
    std::lock_guard guard(m_start->lock);
    m_nPriority = nPriority;
    // A thread not yet running takes it when it starts.
    if (m_start->systemId == 0 || m_start->held || m_start->ended)
        return TRUE;
    // Still under the lock: Main needs the same lock to set ended, so systemId names a live thread
    // during this call.
    return kinemo::kernel::set_thread_nice(m_start->systemId, nPriority);
}

// Answers the previous suspend count in the Win32 manner: 1 if the thread was held, 0 if it was
// already running, 0xFFFFFFFF if it was never started. Suspension does not nest, so one call is
// enough.
DWORD CWinThread::ResumeThread()
{
    if (!m_start)
        return 0xFFFFFFFF;
    std::lock_guard guard(m_start->lock);
    if (!m_start->held)
        return 0;
    m_start->held = false;
    m_start->changed.notify_all();
    return 1;
}

// Lets a held thread go, waits for it and returns its exit code, or 0 when none was started. The
// object must outlive the call, so m_bAutoDelete has to be off.
DWORD CWinThread::WaitForEnd()
{
    if (!m_start)
        return 0;
    ResumeThread();
    // A second call skips the join and just returns the code again. Called on the thread itself it
    // does not wait, and returns 0 because Main has not stored the code yet.
    if (m_start->thread.joinable() && m_start->thread.get_id() != std::this_thread::get_id())
        m_start->thread.join();
    return m_start->exitCode;
}

BOOL CWinThread::InitInstance()
{
    // An override must return TRUE for Run to be reached; otherwise the thread goes straight to
    // ExitInstance.
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    // Timers and paint come back by themselves; treating them as activity would never let
    // the idle work stop.
    return pMsg->message != WM_TIMER && pMsg->message != WM_PAINT && pMsg->message != WM_KICKIDLE;
}

// Alternates between idle work and messages. With an empty queue OnIdle gets 0, then 1, and so on
// until it returns FALSE; then PumpMessage blocks. A message that counts as activity starts the
// idle work again from 0.
int CWinThread::Run()
{
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        // Peeks without removing, so the message that ends the idle phase is still there for
        // PumpMessage.
        while (idle && !::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = FALSE;
        }
        do {
            // PumpMessage fails on WM_QUIT, which leaves the quit code in m_msgCur for
            // ExitInstance.
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

int CWinThread::ExitInstance()
{
    // After WM_QUIT this is the value given to PostQuitMessage.
    return (int)m_msgCur.wParam;
}

BOOL CWinThread::PumpMessage()
{
    if (!::GetMessageA(&m_msgCur, nullptr, 0, 0))
        return FALSE;
    // TRUE means the message was consumed, so it is neither translated into characters nor
    // dispatched.
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // A message posted to the thread has no window to be dispatched to, so it goes through the
    // thread object's own message map.
    if (!pMsg->hwnd) {
        AFX_MSGCALL call{pMsg->message, pMsg->wParam, pMsg->lParam, 0, 0, nullptr, 0};
        return DispatchToMap(call);
    }
    // From the message's window up to its top-level window, each object may take it.
    for (HWND window = pMsg->hwnd; window; window = ::GetParent(window)) {
        // Windows without a permanent object are passed over, and the walk goes on with their
        // parent.
        CWnd* object = CWnd::FromHandlePermanent(window);
        if (object && object->PreTranslateMessage(pMsg))
            return TRUE;
        // For a popup, GetParent answers the owner. Stopping here keeps a dialog's messages away
        // from the window that owns it.
        if (::GetWindowLongA(window, GWL_STYLE) & WS_POPUP)
            break;
    }
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    // The first round refreshes the state of the user interface and asks for another. The second
    // frees the temporary objects and returns FALSE, which lets Run block.
    if (lCount <= 0) {
        CWnd* mainWindow = GetMainWnd();
        if (mainWindow && mainWindow->m_hWnd && ::IsWindowVisible(mainWindow->m_hWnd)) {
            // Sent separately, because SendMessageToDescendants starts with the children and
            // leaves out the main window itself.
            mainWindow->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
            mainWindow->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        return TRUE;
    }
    // From here on, pointers obtained from FromHandle for windows without their own object are
    // dead, so they must not be kept across idle time.
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    CMenu::DeleteTempMap();
    return FALSE;
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd;
}

void CWinThread::Delete()
{
    // Needs an object made with new. CWinApp clears the flag, because an application object is
    // normally static.
    if (m_bAutoDelete)
        delete this;
}

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                                  UINT nStackSize, DWORD dwCreateFlags,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pfnThreadProc)
        return nullptr;
    auto* thread = new CWinThread(pfnThreadProc, pParam);
    // Before CreateThread this only stores the value, and Main applies it before the procedure
    // runs.
    thread->SetThreadPriority(nPriority);
    // Created held, so that nothing runs before the caller has the object.
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        // The failed CreateThread has dropped m_start, so the destructor finds no thread to wait
        // for.
        delete thread;
        return nullptr;
    }
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    // With m_bAutoDelete set, the pointer may dangle as soon as the thread ends. A caller who
    // needs it longer creates the thread suspended, clears the flag and then resumes it.
    return thread;
}

CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize,
                                  DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    // This check is what makes the static_cast below valid.
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    // The object has no procedure, so its InitInstance and Run are the thread's body.
    auto* thread = static_cast<CWinThread*>(pThreadClass->CreateObject());
    if (!thread)
        return nullptr;
    thread->SetThreadPriority(nPriority);
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete thread;
        return nullptr;
    }
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}

void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete)
{
    // Unwinds the stack, so local objects are destroyed, up to the handler in Main. It must be
    // called on a thread started by CreateThread, and a catch (...) on the way would stop it.
    throw ThreadEnd{nExitCode, bDelete};
}

CWinThread* AFXAPI AfxGetThread()
{
    return t_currentThread ? t_currentThread : AfxGetApp();
}

CWnd* AFXAPI AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

// ---- The application
// ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// Returns the part after the last separator of either kind. For "/opt/app/demo.exe" the last slash
// is at 8, so the name starts at 9: "demo.exe". Without a separator both searches give -1 and the
// whole text is kept.
CString FileNameOf(HMODULE module)
{
    char path[MAX_PATH] = {};
    if (!module || !GetModuleFileNameA(module, path, sizeof path))
        return CString();
    CString full(path);
    int slash = full.ReverseFind('/');
    int backslash = full.ReverseFind('\\');
    return full.Mid((slash > backslash ? slash : backslash) + 1);
}

} // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    // A static application object belongs to the module whose storage holds it, whatever
    // state is current while that module's constructors run.
    HMODULE module = KinemoModuleFromAddress(this);
    m_pModuleState = module ? KinemoModuleStateOf(module) : AfxGetModuleState();
    m_pModuleState->m_pCurrentWinApp = this;
    // The object is not made by AfxBeginThread, so Delete must leave it alone.
    m_bAutoDelete = FALSE;
    if (lpszAppName) {
        // Set before InitNamesFromModule, which fills in only names that are still null. The
        // pointer refers to the string member, so both change together.
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    InitNamesFromModule(m_pModuleState->m_hCurrentInstanceHandle);
}

CWinApp::~CWinApp()
{
    delete m_pRecentFileList;
    SelectPrinter(nullptr, nullptr); // frees the application's printer blocks
    // The exchange overwrites its expected value on failure, hence the local copy. The module's
    // pointer is cleared only if it still names this object and not a later one.
    CWinApp* self = this;
    m_pModuleState->m_pCurrentWinApp.compare_exchange_strong(self, nullptr);
}

// Runs in the constructor and again from AfxWinInit. Each name is filled only while its pointer is
// null, so names set earlier survive the second call.
void CWinApp::InitNamesFromModule(HINSTANCE hInstance)
{
    if (hInstance)
        m_hInstance = hInstance;
    CString file = FileNameOf(m_hInstance);
    if (file.IsEmpty())
        return;
    // "demo.exe" gives "demo". A dot in first place is not taken for an extension, so ".demo"
    // stays whole.
    int dot = file.ReverseFind('.');
    CString stem = dot > 0 ? file.Left(dot) : file;
    if (!m_pszExeName) {
        m_strExeName = stem;
        m_pszExeName = m_strExeName;
    }
    if (!m_pszAppName) {
        m_strAppName = stem;
        m_pszAppName = m_strAppName;
    }
    if (!m_pszProfileName) {
        m_strProfileName = stem + ".INI";
        m_pszProfileName = m_strProfileName;
    }
    if (!m_pszHelpFilePath) {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(m_hInstance, path, sizeof path);
        CString help(path);
        int pathDot = help.ReverseFind('.');
        // A dot counts only in the last path component: "/opt/my.app/demo" has its dot at 7 and
        // its last slash at 11, so it becomes "/opt/my.app/demo.HLP".
        if (pathDot > help.ReverseFind('/'))
            help = help.Left(pathDot);
        m_strHelpFilePath = help + ".HLP";
        m_pszHelpFilePath = m_strHelpFilePath;
    }
}

int CWinApp::Run()
{
    // Without a main window nothing would normally end the loop, so a quit message is posted in
    // advance and Run returns 0.
    if (!m_pMainWnd)
        ::PostQuitMessage(0);
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    return CWinThread::OnIdle(lCount);
}

int CWinApp::ExitInstance()
{
    // An override that does not call this one leaves the recent files and the preview setting
    // unsaved.
    SaveStdProfileSettings();
    return (int)m_msgCur.wParam;
}

// Moves the profile from the INI file to the registry, since the profile methods choose by
// m_pszRegistryKey. The profile name changes from the file name "demo.INI" to the application name
// "demo". Call it before LoadStdProfileSettings, or the recent files are read from the old place.
void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
    m_pszRegistryKey = m_strRegistryKey;
    m_strProfileName = m_pszAppName ? m_pszAppName : "";
    m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

// Opens Software\key\profile\section under the current user, or the application's own key when the
// section is null. The caller closes the result. Any failure gives null, and the readers then fall
// back to their defaults.
HKEY CWinApp::OpenKey(LPCSTR lpszSection, bool create)
{
    if (!m_pszRegistryKey || !m_pszProfileName)
        return nullptr;
    CString path("Software\\");
    path += m_pszRegistryKey;
    path += "\\";
    path += m_pszProfileName;
    if (lpszSection) {
        path += "\\";
        path += lpszSection;
    }
    HKEY key = nullptr;
    // Reading and deleting pass create as false, so that they leave no empty keys behind.
    LSTATUS status = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0,
                                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                            : RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ | KEY_WRITE, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

HKEY CWinApp::GetAppRegistryKey()
{
    return OpenKey(nullptr, true);
}

HKEY CWinApp::GetSectionKey(LPCSTR lpszSection)
{
    // A null section is refused here, because OpenKey would take it as a request for the
    // application key.
    return lpszSection ? OpenKey(lpszSection, true) : nullptr;
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    if (!m_pszRegistryKey)
        return GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, m_pszProfileName);
    HKEY key = OpenKey(lpszSection, false);
    if (!key)
        return (UINT)nDefault;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    LSTATUS status = RegQueryValueExA(key, lpszEntry, nullptr, &type, (LPBYTE)&value, &size);
    RegCloseKey(key);
    // A value of another type or size counts as missing and gives the default.
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value
                                                                                : (UINT)nDefault;
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    if (!m_pszRegistryKey) {
        CString text;
        text.Format("%d", nValue);
        return WritePrivateProfileStringA(lpszSection, lpszEntry, text, m_pszProfileName);
    }
    HKEY key = GetSectionKey(lpszSection);
    if (!key)
        return FALSE;
    // A negative number keeps its bits: -1 is stored as 0xFFFFFFFF and GetProfileInt returns the
    // same bits.
    DWORD value = (DWORD)nValue;
    LSTATUS status =
        RegSetValueExA(key, lpszEntry, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    CString fallback(lpszDefault ? lpszDefault : "");
    if (!m_pszRegistryKey) {
        // Grows until the whole value fits.
        for (DWORD size = 256; size <= (1u << 24); size *= 4) {
            std::vector<char> buffer(size);
            DWORD length = GetPrivateProfileStringA(lpszSection, lpszEntry, fallback, buffer.data(),
                                                    size, m_pszProfileName);
            // A result of size - 1 may mean that the value was cut off, so a value of exactly 255
            // characters is read again with 1024 bytes.
            if (length < size - 1)
                return CString(buffer.data(), (int)length);
        }
        return fallback;
    }
    HKEY key = OpenKey(lpszSection, false);
    if (!key)
        return fallback;
    DWORD type = 0;
    DWORD size = 0;
    CString result = fallback;
    // The first query asks only for type and size; the second fetches the text.
    if (RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // A registry string may be stored without its terminator, so strnlen limits the length to
        // the size reported.
        std::vector<char> buffer(size + 1);
        if (RegQueryValueExA(key, lpszEntry, nullptr, &type, (LPBYTE)buffer.data(), &size) ==
            ERROR_SUCCESS)
            result = CString(buffer.data(), (int)strnlen(buffer.data(), size));
    }
    RegCloseKey(key);
    return result;
}

// Follows the INI convention in the registry too: a null entry deletes the whole section, a null
// value deletes the entry, and deleting something that does not exist succeeds.
BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    if (!m_pszRegistryKey)
        return WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
    if (!lpszEntry) {
        HKEY appKey = OpenKey(nullptr, false);
        if (!appKey)
            return TRUE; // nothing to delete
        LSTATUS status = RegDeleteKeyA(appKey, lpszSection);
        RegCloseKey(appKey);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    if (!lpszValue) {
        HKEY key = OpenKey(lpszSection, false);
        if (!key)
            return TRUE;
        LSTATUS status = RegDeleteValueA(key, lpszEntry);
        RegCloseKey(key);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    HKEY key = GetSectionKey(lpszSection);
    if (!key)
        return FALSE;
    // The stored size includes the terminator, so "abc" is written as 4 bytes.
    LSTATUS status = RegSetValueExA(key, lpszEntry, 0, REG_SZ, (const BYTE*)lpszValue,
                                    (DWORD)strlen(lpszValue) + 1);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// On TRUE the caller owns *ppData and frees it with delete[]. On FALSE the pointer is null and the
// count is 0.
BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE* ppData, UINT* pBytes)
{
    *ppData = nullptr;
    *pBytes = 0;
    if (!m_pszRegistryKey) {
        // The private profile keeps the bytes as hex digit pairs.
        CString text = GetProfileString(lpszSection, lpszEntry, "");
        int length = text.GetLength();
        // Two digits make one byte, so an odd length is rejected. An empty value looks the same as
        // a missing one here.
        if (length == 0 || length % 2)
            return FALSE;
        // Accepts just the digits that WriteProfileBinary produces; lower-case letters make the
        // read fail.
        auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        std::vector<BYTE> bytes((size_t)length / 2);
        for (int i = 0; i < length; i += 2) {
            int high = digit(text[i]);
            int low = digit(text[i + 1]);
            if (high < 0 || low < 0)
                return FALSE;
            // "1F" becomes 1 * 16 + 15 = 31.
            bytes[(size_t)i / 2] = (BYTE)(high * 16 + low);
        }
        *ppData = new BYTE[bytes.size()];
        std::memcpy(*ppData, bytes.data(), bytes.size());
        *pBytes = (UINT)bytes.size();
        return TRUE;
    }
    HKEY key = OpenKey(lpszSection, false);
    if (!key)
        return FALSE;
    DWORD type = 0;
    DWORD size = 0;
    BOOL found = FALSE;
    if (RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_BINARY) {
        // An empty registry value still gets a non-null array, with a count of 0.
        auto* data = new BYTE[size ? size : 1];
        if (RegQueryValueExA(key, lpszEntry, nullptr, &type, data, &size) == ERROR_SUCCESS) {
            *ppData = data;
            *pBytes = size;
            found = TRUE;
        } else {
            delete[] data;
        }
    }
    RegCloseKey(key);
    return found;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    if (!m_pszRegistryKey) {
        static const char digits[] = "0123456789ABCDEF";
        CString text;
        for (UINT i = 0; i < nBytes; ++i) {
            // High half first: 31 gives '1' (31 >> 4) and then 'F' (31 & 15).
            text += digits[pData[i] >> 4];
            text += digits[pData[i] & 15];
        }
        return WriteProfileString(lpszSection, lpszEntry, text);
    }
    HKEY key = GetSectionKey(lpszSection);
    if (!key)
        return FALSE;
    LSTATUS status = RegSetValueExA(key, lpszEntry, 0, REG_BINARY, pData, nBytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    if (nMaxMRU > 16)
        nMaxMRU = 16;
    // The old list is dropped without being saved, so repeated calls are possible and a size of 0
    // leaves the application without a list.
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (nMaxMRU) {
        m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", (int)nMaxMRU);
        m_pRecentFileList->ReadList();
    }
    m_nNumPreviewPages = GetProfileInt("Settings", "PreviewPages", 0);
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    // Zero is the default on reading, so it is not written.
    if (m_nNumPreviewPages)
        WriteProfileInt("Settings", "PreviewPages", (int)m_nNumPreviewPages);
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT)
{
    // Without an icon the box gets the one its buttons suggest.
    if (!(nType & MB_ICONMASK)) {
        // Yes/No boxes get the question mark, all others the exclamation mark.
        UINT buttons = nType & MB_TYPEMASK;
        nType |=
            buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? MB_ICONQUESTION : MB_ICONEXCLAMATION;
    }
    HWND owner = nullptr;
    CWnd* mainWindow = AfxGetMainWnd();
    // The main window object may exist before its window is created or after it is gone, so the
    // handle is tested before it serves as owner.
    if (mainWindow && mainWindow->m_hWnd && ::IsWindow(mainWindow->m_hWnd))
        owner = mainWindow->m_hWnd;
    if (!owner)
        owner = ::GetActiveWindow();
    return ::MessageBoxA(owner, lpszPrompt, m_pszAppName ? m_pszAppName : "", nType);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    CWnd* mainWindow = AfxGetMainWnd();
    ::WinHelpA(mainWindow ? mainWindow->m_hWnd : nullptr, m_pszHelpFilePath, nCmd, dwData);
}

CWinApp* AFXAPI AfxGetApp()
{
    // The answer depends on the current module state, so a library with its own application object
    // gets that one.
    return AfxGetModuleState()->m_pCurrentWinApp;
}

LPCSTR AFXAPI AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : "";
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    app->InitNamesFromModule(hInstance);
    app->m_lpCmdLine = lpCmdLine;
    app->m_nCmdShow = nCmdShow;
    return TRUE;
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    CWinApp* app = AfxGetApp();
    if (!app || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return -1;
    // A failed InitInstance may have created the main window already. It is destroyed, and
    // ExitInstance still runs and supplies the return value.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

// ---- Message boxes and reports
// ----------------------------------------------------------------------

int AFXAPI AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp)
{
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(lpszText, nType, nIDHelp);
    return ::MessageBoxA(::GetActiveWindow(), lpszText, "", nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    // A missing string shows no box and returns 0, which is none of the button ids.
    if (!text.LoadString(nIDPrompt))
        return 0;
    // A help id of -1 stands for "same as the prompt".
    return AfxMessageBox(text, nType, nIDHelp == (UINT)-1 ? nIDPrompt : nIDHelp);
}

// Takes over the exception: it is deleted here, so the caller must not touch it afterwards. A
// CUserException is deleted without a message, as its thrower has already told the user.
void AFXAPI AfxReportException(CException* pException)
{
    if (!pException)
        return;
    if (!pException->IsKindOf(RUNTIME_CLASS(CUserException))) {
        CString text;
        if (auto* file = dynamic_cast<CFileException*>(pException))
            text.Format("A file error occurred (cause %d) with %s.", file->m_cause,
                        static_cast<LPCSTR>(file->m_strFileName));
        else if (pException->IsKindOf(RUNTIME_CLASS(CMemoryException)))
            text = "Out of memory.";
        else
            text = "The operation could not be completed.";
        OutputDebugStringA(text);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
    }
    pException->Delete();
}

// ---- Recent files
// ----------------------------------------------------------------------------------

CRecentFileList::CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat),
      m_nMaxDisplayLength(nMaxDispLen)
{
    // The size is fixed from here on. An empty string marks a free slot.
    m_arrNames.SetSize(nSize > 0 ? nSize : 0);
}

void CRecentFileList::Add(LPCSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName || GetSize() == 0)
        return;
    // Linux names differ by case: two files that differ only so are two entries.
    CString path = kinemo::afx::CanonicalPath(lpszPathName);
    // If the path is not in the list, the last slot is given up. With [a, b, c], adding c gives
    // [c, a, b], while adding d gives [d, a, b].
    int found = GetSize() - 1;
    for (int i = 0; i < GetSize(); ++i) {
        if (m_arrNames[i] == path) {
            found = i;
            break;
        }
    }
    // Shifts from the back, so no name is overwritten before it has been copied.
    for (int i = found; i > 0; --i)
        m_arrNames[i] = m_arrNames[i - 1];
    m_arrNames[0] = path;
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSize())
        return;
    for (int i = nIndex; i < GetSize() - 1; ++i)
        m_arrNames[i] = m_arrNames[i + 1];
    // The last slot was copied forward and is emptied: [a, b, c] without index 0 becomes [b, c,
    // empty].
    m_arrNames[GetSize() - 1].Empty();
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < GetSize(); ++i) {
        CString entry;
        // Entry numbers start at 1, so slot 0 is read from "File1". A missing entry leaves the
        // slot empty.
        entry.Format(m_strEntryFormat, i + 1);
        m_arrNames[i] = app->GetProfileString(m_strSectionName, entry, "");
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // The section is written afresh, so that removed names do not linger.
    app->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < GetSize(); ++i) {
        // Empty slots are not written, but the number comes from the slot, so ReadList puts each
        // name back in the same place.
        if (m_arrNames[i].IsEmpty())
            continue;
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        app->WriteProfileString(m_strSectionName, entry, m_arrNames[i]);
    }
}
