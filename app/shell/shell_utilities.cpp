/*
 * Holds small helpers for the shell: limiting values, testing and splitting paths, prompting for
 * an image file, translating between a filter table's types and the file dialog's filter indices,
 * and a splash window. The image prompt takes its starting filter from the application's profile
 * and writes the new choice back after OK. The splash is tracked by one file-level pointer:
 * showing sets it, closing clears it, and the window object deletes itself. A message loop can
 * offer its messages to SplashScreenConsumes, which closes the splash on a key or mouse press.
 */
#include <shell/shell_utilities.h>

#include <afxfile.h>
#include <windows.h>

// Returns 1 when the value had to be changed. The upper limit comes before the lower one in the
// parameter list: 12 with limits 10 and 0 becomes 10 and gives 1, while 10 stays and gives 0.
int ClampValue(int* value, int upper, int lower)
{
    if (!value)
        return 0;
    if (*value > upper) {
        *value = upper;
        return 1;
    }
    if (*value < lower) {
        *value = lower;
        return 1;
    }
    return 0;
}

int FileExists(const char* path)
{
    if (!path || !*path)
        return 0;
    DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    // The file must also open for reading, so one that exists but is denied to the process counts
    // as absent. Sharing writes lets the test succeed while another program holds the file open
    // for writing.
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    ::CloseHandle(file);
    return 1;
}

// Negative zooms are reductions: -4 gives 0.25, 3 gives 3.0 and 0 counts as 1.0.
double ZoomScaleFactor(int zoom)
{
    if (zoom < 0)
        return 1.0 / -static_cast<double>(zoom);
    return zoom == 0 ? 1.0 : static_cast<double>(zoom);
}

// The result points into the caller's text and lives no longer than it does. A path that ends in a
// separator gives an empty tail.
const char* TextTailFrom(const char* path)
{
    if (!path)
        return "";
    const char* tail = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            tail = p + 1;
    return tail;
}

#include <shell/about_dialog.h>
#include <shell/color_environment.h>
#include <shell/shell_ids.h>

#include <formats/filter_table.h>

#include <nuvel.h>

#include <afxcomdlg.h>
#include <afxwin.h>

namespace {

constexpr const char kGeneral[] = "General";
constexpr const char kImageFilterKey[] = "ImageFilterIndex";
constexpr const char kImageFolderKey[] = "ImageFolder";
constexpr const char kLastImageKey[] = "LastImageFile";

CString FolderPart(const CString& path)
{
    int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

} // namespace

void ShowErrorCode(VeloqErrorCode code)
{
    VeloqLibErrorMessage(AfxGetAppName(), code);
}

// On cancel it returns 0 and leaves both arguments as they came.
int BrowseForImageFile(CString& path, CString& title)
{
    CWinApp* app = AfxGetApp();
    CString filter;
    filter.LoadString(IDS_IMAGE_FILTER);
    // MFC splits this text at the bars, and the double bar ends the list.
    if (filter.IsEmpty())
        filter = "Pictures|*.bmp;*.png;*.gif;*.jpg|All files|*.*||";
    CFileDialog dialog(TRUE, "png", "*.png", OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       filter, app ? app->m_pMainWnd : nullptr);
    // The dialog structure keeps a bare pointer to the caption's buffer, so the string must live,
    // unchanged, until DoModal returns. The same holds for the folder below.
    CString caption;
    if (caption.LoadString(IDS_BROWSE_IMAGE_TITLE))
        dialog.m_ofn.lpstrTitle = caption;
    // The dialog counts filters from 1, so the default 1 selects the first.
    int filterIndex = app ? static_cast<int>(app->GetProfileInt(kGeneral, kImageFilterKey, 1)) : 1;
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(filterIndex);
    CString program;
    // The kind test guards the static_cast; with another application class the program folder
    // stays empty.
    if (app && app->IsKindOf(RUNTIME_CLASS(CColorEnvironment)))
        program = static_cast<CColorEnvironment*>(app)->GetProgramFolder();
    CString folder = app ? app->GetProfileString(kGeneral, kImageFolderKey, program) : program;
    // A caller's path that names a folder starts there.
    DWORD attributes = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        folder = path;
    dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK)
        return 0;
    CString chosen = dialog.GetPathName();
    CString chosenFolder = FolderPart(chosen);
    if (app) {
        if (!chosenFolder.IsEmpty())
            app->WriteProfileString(kGeneral, kImageFolderKey, chosenFolder);
        app->WriteProfileInt(kGeneral, kImageFilterKey,
                             static_cast<int>(dialog.m_ofn.nFilterIndex));
        app->WriteProfileString(kGeneral, kLastImageKey, chosen);
    }
    path = chosen;
    title = dialog.GetFileTitle();
    return 1;
}

int BrowseForImageFileIn(CString& folder, CString& name)
{
    // Working on a copy keeps the caller's folder and name untouched on cancel.
    CString path = folder;
    CString title;
    if (!BrowseForImageFile(path, title))
        return 0;
    folder = FolderPart(path);
    name = TextTailFrom(path);
    return 1;
}

CString BuildOpenFilter(CFilterTable& table)
{
    CString filter = table.GetFilterString();
    if (filter.IsEmpty())
        filter = "All files (*.*)|*.*||";
    return filter;
}

// The table counts from 0 and the dialog from 1, so table index 2 becomes filter index 3. The
// result 0 means that the type is 0 or unknown.
int FilterIndexOfType(CFilterTable& table, int type)
{
    int index = 0;
    if (type == 0 || table.IndexOfType(type, &index) != VE_SUCCESS)
        return 0;
    return index + 1;
}

int TypeOfFilterIndex(CFilterTable& table, int filterIndex)
{
    int type = 0;
    // Filter index 1 answers type 0 without asking the table, just as a failed lookup does; index
    // 3 asks for table index 2.
    if (filterIndex <= 1 || table.TypeAtIndex(filterIndex - 1, &type) != VE_SUCCESS)
        return 0;
    return type;
}

CString FirstExtensionOfType(CFilterTable& table, int type)
{
    CString extension;
    if (type == 0 || table.ExtensionOfType(type, extension) != VE_SUCCESS)
        return CString();
    return extension;
}

// One font object serves the whole process. No GDI font is created here, so its handle is null
// until a caller creates one.
CFont& InterfaceFont()
{
    static CFont font;
    return font;
}

// ---- The splash screen ------------------------------------------------------------------------

namespace {

// Must be allocated with new, since PostNcDestroy deletes the object; no pointer to it may be used
// after DestroyWindow.
class CSplashWnd : public CWnd
{
  public:
    bool Open(CWnd* owner)
    {
        if (!m_picture.LoadBitmap(IDB_ABOUT))
            return false;
        BITMAP info{};
        m_picture.GetBitmap(&info);
        CRect area(0, 0, info.bmWidth, info.bmHeight);
        int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
        int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
        // Centres the picture on the primary screen: 400 by 300 on 1920 by 1080 starts at 760,
        // 390.
        area.OffsetRect((screenWidth - area.Width()) / 2, (screenHeight - area.Height()) / 2);
        LPCSTR windowClass = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
        return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClass, "", WS_POPUP | WS_VISIBLE,
                        area, owner, 0) != FALSE;
    }
    void PostNcDestroy() override { delete this; }

  protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap* old = memory.SelectObject(&m_picture);
        CRect client;
        GetClientRect(&client);
        dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
        // The picture must leave the memory context before that is deleted, or it could not be
        // selected cleanly for the next paint.
        memory.SelectObject(old);
    }
    DECLARE_MESSAGE_MAP()

  private:
    CBitmap m_picture;
};

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CSplashWnd* g_splash = nullptr;

} // namespace

void ShowSplashScreen(CWnd* owner)
{
    if (g_splash)
        return;
    auto* splash = new CSplashWnd;
    if (!splash->Open(owner)) {
        delete splash;
        return;
    }
    g_splash = splash;
}

void RaiseSplashScreen()
{
    if (g_splash)
        ::SetWindowPos(g_splash->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CloseSplashScreen()
{
    if (!g_splash)
        return;
    // The global is cleared first, so that messages handled during destruction do not find a
    // window that is about to delete itself.
    CSplashWnd* splash = g_splash;
    g_splash = nullptr;
    splash->DestroyWindow();
}

// True means that the message was used up by closing the splash and should not be dispatched
// further.
bool SplashScreenConsumes(const MSG* message)
{
    if (!g_splash || !message)
        return false;
    switch (message->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        CloseSplashScreen();
        return true;
    default:
        return false;
    }
}
