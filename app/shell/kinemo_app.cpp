/*
 * Starts, runs and ends the application around one CKinemoApp object. KinemoRunApplication
 * rebuilds a command line and enters the framework, which calls InitInstance; its numbered steps
 * choose the language, check resources and working folder, read the profile, create templates and
 * the main window, and then open what the command line names. The order matters: the profile key
 * comes before the first setting read, the language before the first resource, and the hooks,
 * templates and file types before the first document. ExitInstance takes this down again. In
 * between, the command handlers open files, guard the exit, change colours and install frames into
 * the active animation. ResourceDllPaths and EditorCursors are the process-wide state filled
 * during the start.
 */
#include <shell/kinemo_app.h>

#include <shell/about_dialog.h>
#include <shell/app_hosts.h>
#include <shell/association_dialog.h>
#include <shell/combo_choice_dialog.h>
#include <shell/crop_tracker.h>
#include <shell/document_classes.h>
#include <shell/file_commands.h>
#include <shell/frame_clipboard.h>
#include <shell/main_frame.h>
#include <shell/new_animation_wizards.h>
#include <shell/shell_ids.h>
#include <shell/shell_links.h>
#include <shell/shell_utilities.h>
#include <shell/text_wizard_seams.h>

#include "resources/doc_commands_ids.h"

#include <common_ui/color_picker_settings.h>
#include <common_ui/colour_dialog.h>
#include <common_ui/colour_memory.h>
#include <model/frame_set.h>
#include <vdibcore/division_tables.h>

#include <nuvel.h>
#include <palisk.h>

#include <commdlg.h>
#include <shlobj.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// One flat block of fixed-width names: entry i starts at i * kResourceDllNameLength, and an entry
// of zero bytes means no library. SetupLanguage fills entries 0, 4, 7 and 8 and clears them again
// when the language cannot be used.
char ResourceDllPaths[kResourceDllEntries * kResourceDllNameLength] = {};
// Filled by LoadCursorsAndFont: indices 0 to 5 come from the resources and index 6 is the system's
// "no" cursor, so the order is fixed by the ids array there.
HCURSOR EditorCursors[kEditorCursorCount] = {};

namespace {

constexpr const char kGeneral[] = "General";
constexpr const char kLanguageSection[] = "Language";
constexpr const char kCheckerSection[] = "Checker";
constexpr const char kWindowSection[] = "Main Window";
constexpr const char kOpenSection[] = "Open";
// The resource whose two bytes say which resources the code expects.
constexpr const char kResourceVersionName[] = "KINEMOVERSION";
// The registered commands of the external converter and its file beside the program.
constexpr const char kConverterKey1[] = "Applications\\kinemo-convert.cvt\\shell\\open\\command";
constexpr const char kConverterKey2[] = "KinemoConverter\\shell\\open\\command";
constexpr const char kConverterExtension[] = ".cvt";
constexpr const char kConverterFileName[] = "kinemo-convert.cvt";
// The first-run test: the program's file class under the classes root.
constexpr const char kFileClassKey[] = "Kinemo.Animation";
constexpr const char kFileClassValue[] = "FriendlyTypeName";
// Compared with whole arguments and with case, so neither "-newer" nor "-NEW" counts.
constexpr const char kNewDocumentSwitch[] = "-new";
constexpr const char kHelpSuffix[] = ">main";
// The recent-list switch: 1 turns the recent files off.
constexpr const char kRecentListKey[] = "Software\\Veloq\\Kinemo 3\\Policies";
constexpr const char kRecentListValue[] = "NoRecentFiles";

// The nine names of each language 1 to 9 (entries 0 to 8); the libraries this program does
// not have keep their entries empty.
constexpr const char* kLanguageCodes[10] = {"",   "de", "fr", "it", "nl",
                                            "ko", "es", "zh", "pt", "ja"};

// Does no range check; the index must lie below kResourceDllEntries.
char* Entry(char* block, int index)
{
    return block + index * kResourceDllNameLength;
}

void CopyEntry(char* block, int index, const CString& text)
{
    char* entry = Entry(block, index);
    // The whole entry is zeroed first, and one byte fewer than its width is copied, so the name
    // stays terminated whatever its length. A longer name is cut to the full
    // kResourceDllNameLength - 1 characters, which is how LanguageNamesUsable recognises it.
    std::memset(entry, 0, kResourceDllNameLength);
    std::strncpy(entry, text, kResourceDllNameLength - 1);
}

void EmptyEntries(char* block)
{
    // Stops one short of the end: the last entry keeps its contents.
    for (int i = 0; i < kResourceDllEntries - 1; ++i)
        std::memset(Entry(block, i), 0, kResourceDllNameLength);
}

// The language names: each non-empty entry must be a file of the language folder, and whole.
bool LanguageNamesUsable(const char* block, int count)
{
    for (int i = 0; i < count; ++i) {
        const char* entry = block + i * kResourceDllNameLength;
        // strnlen keeps the read inside the entry even if it holds no terminator.
        size_t length = strnlen(entry, kResourceDllNameLength);
        if (length == 0)
            continue;
        // A name that fills the entry may have been cut by CopyEntry, so it is refused without
        // asking the disk. A name that happens to be exactly that long is refused with it.
        if (length >= static_cast<size_t>(kResourceDllNameLength - 1) || !FileExists(entry))
            return false;
    }
    return true;
}

bool IsExecutableFile(const CString& path)
{
    std::error_code error;
    // The error_code form reports a missing or unreadable path as an error instead of throwing.
    // The status is that of a link's target, so a link to an executable file passes.
    auto status = std::filesystem::status(static_cast<LPCSTR>(path), error);
    if (error || status.type() != std::filesystem::file_type::regular)
        return false;
    using std::filesystem::perms;
    // One execute bit of owner, group or others is enough; whether the present user holds it is
    // not asked.
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
           perms::none;
}

CString WithTrailingSlash(CString folder)
{
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += '/';
    return folder;
}

// The default value of a classes-root key, at most 260 characters; empty when missing.
CString ClassesRootDefault(const char* path, const char* valueName = nullptr)
{
    HKEY key = OpenRegistryKey(HKEY_CLASSES_ROOT, KEY_READ, path);
    if (!key)
        return CString();
    char text[261] = {};
    // One byte less than the buffer is offered, so text[260] stays zero even when the stored data
    // has no terminator. A longer value makes the query fail and gives an empty string, not a cut
    // one.
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    LSTATUS status =
        ::RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return CString();
    text[sizeof text - 1] = '\0';
    return CString(text);
}

} // namespace

const char* ResourceDllPath(int index)
{
    if (index < 0 || index >= kResourceDllEntries)
        return "";
    // Points into the shared block, not at a copy: the text behind the pointer changes when
    // SetupLanguage runs again.
    return ResourceDllPaths + index * kResourceDllNameLength;
}

uint32_t KinemoVersionNumber()
{
    return kKinemoVersionMajor << 24 | kKinemoVersionMinor << 16 | kKinemoVersionMinor << 8 |
           kKinemoVersionBuild;
}

CString CutConverterCommand(const CString& text, int kind)
{
    CString cut = text;
    if (kind == 1) {
        int extension = cut.Find(kConverterExtension);
        if (extension >= 0) {
            // Everything after the extension goes, with the switches and placeholders in it. For
            // example "/opt/k/kinemo-convert.cvt" "%1" is first cut to "/opt/k/kinemo-convert.cvt
            // with its opening quote, and the next step drops that quote, leaving a plain path.
            cut = cut.Left(extension + static_cast<int>(std::strlen(kConverterExtension)));
            if (!cut.IsEmpty() && cut[0] == '"')
                cut = cut.Mid(1);
            if (!cut.IsEmpty() && cut[cut.GetLength() - 1] == '"')
                cut = cut.Left(cut.GetLength() - 1);
            return cut;
        }
        // Only a switch after the name is cut: a '/' at the start made a negative length.
        int slash = cut.Find('/', 1);
        if (slash > 0)
            cut = cut.Left(slash - 1);
        return cut;
    }
    int quote = cut.Find('"', 1);
    if (quote > 0)
        cut = cut.Left(quote - 1);
    int slash = cut.Find('/', 1);
    if (slash > 0)
        cut = cut.Left(slash - 1);
    return cut;
}

int ResolveShowCommand(int requested, int stored)
{
    // SW_SHOWNORMAL is taken as no particular wish, so the stored state wins; another request wins
    // over the stored one. Requested 1 with stored 3 gives 3 (maximised). A minimised result from
    // either source becomes normal, so requested 2 gives 1.
    int show = requested == SW_SHOWNORMAL ? stored : requested;
    return show == SW_SHOWMINIMIZED ? SW_SHOWNORMAL : show;
}

// InitInstance calls this as its last step and posts ID_FILE_NEW on true, so the new document is
// made once the message loop runs.
bool HasNewDocumentSwitch(const char* commandLine)
{
    if (!commandLine)
        return false;
    std::string line = std::string("program ") + commandLine;
    // The framework's splitting, so that a quoted name holding the text is not the switch.
    std::vector<std::string> arguments;
    std::string current;
    // any records that quotes were seen, so "" counts as an empty argument while a run of blanks
    // adds none.
    bool quoted = false, any = false;
    // Runs one step past the end with a blank in place of a character, which pushes the last
    // argument without a second copy of that code.
    for (size_t i = 0; i <= line.size(); ++i) {
        char c = i < line.size() ? line[i] : ' ';
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current += '"';
            ++i;
            any = true;
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any || !current.empty())
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    for (size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == kNewDocumentSwitch)
            return true;
    return false;
}

// The answer is an index into kLanguageCodes and the number SetupLanguage works with, so a new
// case here needs its entry there. 0 means the program's own resources.
int LanguageOfLangId(LANGID language)
{
    switch (PRIMARYLANGID(language)) {
    case LANG_GERMAN:
        return 1;
    case LANG_FRENCH:
        return 2;
    case LANG_ITALIAN:
        return 3;
    case LANG_DUTCH:
        return 4;
    case LANG_KOREAN:
        return 5;
    case LANG_CHINESE:
        return 7;
    case LANG_JAPANESE:
        return 9;
    default:
        break;
    }
    int sub = SUBLANGID(language);
    if (sub == 2)
        return 8;
    if (sub >= 3 && sub <= 13)
        return 6;
    return 0;
}

CString CompleteExtension(const CString& name, const CString& extension)
{
    // The dot is looked for after the last '/' only, so a dot in a folder name does not count:
    // "/a.b/cat" with ".gif" gives "/a.b/cat.gif". Without a slash ReverseFind gives -1 and the
    // search starts at 0.
    if (extension.IsEmpty() || name.Find('.', name.ReverseFind('/') + 1) >= 0)
        return name;
    CString ext = extension;
    if (!ext.IsEmpty() && ext[0] == '.')
        ext = ext.Mid(1);
    // At most six characters of the extension are added, its leading dot not counted.
    return name + "." + ext.Left(6);
}

// ---- The application ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CKinemoApp, CColorEnvironment)

BEGIN_MESSAGE_MAP(CKinemoApp, CColorEnvironment)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_NEW_FROM_PICTURES, OnFileNewFromPictures)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND(ID_VIEW_OPTIONS, OnViewOptions)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CKinemoApp::CKinemoApp()
{
    // Threshold 0: no block is backed by a file.
    PLK_Initialize(0, 1, 0);
    std::setlocale(LC_ALL, "");
    // Joined without a separator, so GetProgramFolder has to end in '/'. FindConverter relies on
    // the same.
    m_strLanguageFolder = GetProgramFolder() + "lang/";
}

CKinemoApp::~CKinemoApp()
{
    // Does nothing after a normal ExitInstance, which has already cleared m_bSeamsInstalled; it
    // matters for an object destroyed without that call.
    RemoveStartupSeams();
    // The framework's list keeps the templates; they are their creator's.
    delete m_pPlaybackTemplate;
    delete m_pStripTemplate;
}

CKinemoApp* GetKinemoApp()
{
    // Null when there is no application object or it is of another class, so callers have to test
    // the answer.
    CWinApp* app = AfxGetApp();
    return app && app->IsKindOf(RUNTIME_CLASS(CKinemoApp)) ? static_cast<CKinemoApp*>(app)
                                                           : nullptr;
}

CMainFrame* CKinemoApp::GetMainFrame() const
{
    // Null until step 14 of InitInstance has set m_pMainWnd. The colour and palette methods test
    // for this, so they can be called before the window exists.
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

BOOL CKinemoApp::InitInstance()
{
    // 1. The version.
    m_nVersion = KinemoVersionNumber();
    m_strVersion.Format("%u.%u.%u", kKinemoVersionMajor, kKinemoVersionMinor, kKinemoVersionMinor);
    // 2. The help window's name after the help path.
    m_strOriginalHelpPath = m_pszHelpFilePath ? m_pszHelpFilePath : "";
    if (m_pszHelpFilePath) {
        // Counts the path, the suffix and the terminator: "/k/help.chm" becomes
        // "/k/help.chm>main". Afterwards m_pszHelpFilePath and m_pszPreviousHelpPath point at the
        // same block, so it may be freed through one of them only; the path without the suffix
        // stays in m_strOriginalHelpPath.
        size_t length = std::strlen(m_pszHelpFilePath) + std::strlen(kHelpSuffix) + 1;
        m_pszPreviousHelpPath = new char[length];
        std::strcpy(m_pszPreviousHelpPath, m_pszHelpFilePath);
        std::strcat(m_pszPreviousHelpPath, kHelpSuffix);
        m_pszHelpFilePath = m_pszPreviousHelpPath;
    }
    // 3. Every setting under HKCU\Software\Veloq\Kinemo 3.
    m_pszAppName = "Kinemo 3";
    // Has to come before SetupLanguage, which makes the first profile reads; those would otherwise
    // look in another place.
    SetRegistryKey("Veloq");
    // 4. The language, before any resource is loaded.
    SetupLanguage();
    // Loaded after SetupLanguage, so the suffix comes from the language library when one is in
    // use.
    CString versionSuffix;
    if (versionSuffix.LoadString(IDS_VERSION_SUFFIX))
        m_strVersion += " " + versionSuffix;
    // 5. The libraries and the working folder.
    if (!CheckWorkingFolder())
        return FALSE;
    // 6. The recent files, unless the switch turns them off.
    HKEY policies = nullptr;
    // A negative value means not yet read. One set beforehand is kept, and the registry is then
    // not asked.
    if (m_nRecentListSwitch < 0) {
        m_nRecentListSwitch = 0;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRecentListKey, 0, KEY_READ, &policies) ==
            ERROR_SUCCESS) {
            DWORD value = 0, size = sizeof value, type = 0;
            if (::RegQueryValueExA(policies, kRecentListValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                type == REG_DWORD && value == 1)
                m_nRecentListSwitch = 1;
            ::RegCloseKey(policies);
        }
    }
    // With a count of 0 the framework makes no list and m_pRecentFileList stays null;
    // AddToRecentFileList and RemoveFromRecentList test for exactly that.
    LoadStdProfileSettings(m_nRecentListSwitch == 1 ? 0 : 4);
    // 7. The last run's version, then this one's.
    m_nLastRunVersion = CWinApp::GetProfileInt(kGeneral, "LastRunVersion", 0);
    // Written at once, after the old value was read into m_nLastRunVersion. Step 21 therefore uses
    // the member: a second read of the profile would no longer give 0 on a new installation. A
    // start that fails further down has still stored its version.
    CWinApp::WriteProfileInt(kGeneral, "LastRunVersion", static_cast<int>(m_nVersion));
    // 8. The undo switch and the service object.
    m_bUndoEnabled = static_cast<int>(CWinApp::GetProfileInt(kGeneral, "Undo", 1));
    m_serviceObject.Open();
    // 9. The checker behind transparent parts.
    const char* checkerKeys[6] = {"Red1", "Red2", "Green1", "Green2", "Blue1", "Blue2"};
    // In pairs of first and second colour: white (255, 255, 255) and light grey (192, 192, 192).
    const int checkerDefaults[6] = {255, 192, 255, 192, 255, 192};
    // Read as first colour red, green, blue, second colour red, green, blue; kept interleaved.
    const int order[6] = {0, 2, 4, 1, 3, 5};
    // i indexes keys, defaults and stored bytes alike, so "Green2" with default 192 lands in
    // m_checkerColours[3]. The order changes the sequence of reads, not the layout. Only the low
    // byte of a stored number is kept: 256 becomes 0.
    for (int i : order)
        m_checkerColours[i] = static_cast<BYTE>(
            CWinApp::GetProfileInt(kCheckerSection, checkerKeys[i], checkerDefaults[i]));
    m_nCheckerSize = static_cast<BYTE>(CWinApp::GetProfileInt(kCheckerSection, "Size", 4));
    // 10. The external converter.
    FindConverter();
    // 11. Page registry, cursors and the interface font.
    m_pPageRegistry = CreateAppPageRegistry();
    LoadCursorsAndFont();
    // Before the templates and the command line, so that the hooks are in place when the first
    // document opens.
    InstallStartupSeams();
    // 12. The two templates.
    CreateTemplates();
    // 13. The command line.
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    if (commandLine.m_bShowSplash)
        ShowSplashScreen(nullptr);
    // 14. The main window.
    CMainFrame* frame = CreateMainFrame();
    // After a FALSE from InitInstance the framework still calls ExitInstance, so the steps there
    // must also work on a start that stopped half way.
    if (!frame)
        return FALSE;
    m_pMainWnd = frame;
    frame->OnStartup();
    // 15. The file types.
    m_catalogue.SetFolderSource(&ProfileSettings());
    // Has to be done before ProcessShellCommand, which may open a file straight away.
    m_catalogue.Init(kAppFileTypes, kAppFileTypeCount, kLoadInstalledFilters, nullptr,
                     kInstalledFilterSection);
    // 16. Files given by the desktop.
    EnableShellOpen();
    // 17. No document unless one is asked for.
    if (commandLine.m_nShellCommand == CCommandLineInfo::FileNew)
        commandLine.m_nShellCommand = CCommandLineInfo::FileNothing;
    if (!ProcessShellCommand(commandLine)) {
        // A failed command ends the start only when it left nothing open. One open document under
        // either template is enough to go on.
        bool anyOpen = false;
        for (POSITION t = GetFirstDocTemplatePosition(); t && !anyOpen;)
            anyOpen = GetNextDocTemplate(t)->GetFirstDocPosition() != nullptr;
        if (!anyOpen)
            return FALSE;
    }
    // 18. Dropped files.
    frame->DragAcceptFiles(TRUE);
    // 19. The first run's association.
    FirstRunAssociation();
    // 20. The show state.
    int stored = static_cast<int>(CWinApp::GetProfileInt(kWindowSection, "ShowState", 3));
    // The stored state defaults to 3, maximised, when no run has saved one.
    m_nCmdShow = ResolveShowCommand(m_nCmdShow, stored);
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    RaiseSplashScreen();
    // 21. A new installation.
    if (m_nLastRunVersion == 0)
        frame->OnFirstRun(TRUE);
    // 22. The new-document switch.
    if (HasNewDocumentSwitch(m_lpCmdLine))
        frame->PostMessage(WM_COMMAND, ID_FILE_NEW, 0);
    return TRUE;
}

int CKinemoApp::ExitInstance()
{
    CloseSplashScreen();
    // 1. The page registry.
    DestroyAppPageRegistry(m_pPageRegistry);
    m_pPageRegistry = nullptr;
    // 2. The hooks given to the rooms below; copied frames stay on the clipboard, rendered.
    ReleaseClipboardSource();
    // Tests its own flag, so it also passes when the start ended before the hooks were installed.
    RemoveStartupSeams();
    // 3. The file types.
    m_catalogue.Reset();
    // 5. The service object.
    m_serviceObject.Close();
    // 6. The base.
    ResetEnvironment();
    // 7. Every block still alive is reported and freed; the blending tables first, so that no
    // address of a freed block is left behind for the next start in the process.
    FreeDivisionTables();
    PLK_ReportLeaks();
    // 8. The framework.
    return CColorEnvironment::ExitInstance();
}

CMainFrame* CKinemoApp::CreateMainFrame()
{
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        // A frame whose window was made destroys itself with it.
        if (!frame->m_hWnd)
            delete frame;
        return nullptr;
    }
    return frame;
}

void CKinemoApp::CreateTemplates()
{
    // The strip template stands for both: they are made together, and a second call adds nothing
    // to the framework's list.
    if (m_pStripTemplate)
        return;
    // Both templates make the same document class and differ in the view. When a file matches them
    // equally the framework takes the one added first, so this order makes it open as a frame
    // strip.
    m_pStripTemplate =
        new CMultiDocTemplate(IDR_STRIP_TEMPLATE, RUNTIME_CLASS(CAnimationDoc),
                              RUNTIME_CLASS(CAnimChildFrame), RUNTIME_CLASS(CFrameStripView));
    AddDocTemplate(m_pStripTemplate);
    m_pPlaybackTemplate =
        new CMultiDocTemplate(IDR_PLAYBACK_TEMPLATE, RUNTIME_CLASS(CAnimationDoc),
                              RUNTIME_CLASS(CAnimChildFrame), RUNTIME_CLASS(CPlaybackView));
    AddDocTemplate(m_pPlaybackTemplate);
}

void CKinemoApp::LoadCursorsAndFont()
{
    const UINT ids[6] = {IDC_CURSOR_HAND, IDC_CURSOR_MOVE,   IDC_CURSOR_DRAG,
                         IDC_CURSOR_COPY, IDC_CURSOR_INSERT, IDC_CURSOR_PICK};
    // From the language library when it has them, else the program's own.
    for (int i = 0; i < 6; ++i) {
        EditorCursors[i] = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(ids[i]));
        if (!EditorCursors[i])
            EditorCursors[i] = ::LoadCursorA(m_hInstance, MAKEINTRESOURCEA(ids[i]));
    }
    // A null instance asks for a system cursor, which is why this one stays outside the loop and
    // has no fallback.
    EditorCursors[6] = ::LoadCursorA(nullptr, IDC_NO);
    // The font object must be empty before CreateFontIndirect attaches a new handle; this also
    // lets the method run again.
    InterfaceFont().DeleteObject();
    LOGFONTA font{};
    if (::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font) &&
        InterfaceFont().CreateFontIndirect(&font)) {
        HDC screen = ::GetDC(nullptr);
        HGDIOBJ old = ::SelectObject(screen, InterfaceFont().m_hObject);
        TEXTMETRICA metrics{};
        // One less than the font's cell height: a tmHeight of 16 is kept as 15. When the stock
        // font cannot be read, the member keeps its earlier value.
        if (::GetTextMetricsA(screen, &metrics))
            m_nInterfaceTextHeight = static_cast<short>(metrics.tmHeight - 1);
        ::SelectObject(screen, old);
        ::ReleaseDC(nullptr, screen);
    }
}

void CKinemoApp::FindConverter()
{
    m_strConverterPath.Empty();
    // The first key has precedence. A command that is registered but does not lead to an
    // executable file leaves the path empty, so the search goes on to the second key and then to
    // the file beside the program. If that fails too, the path stays empty.
    for (int kind = 1; kind <= 2 && m_strConverterPath.IsEmpty(); ++kind) {
        CString text = ClassesRootDefault(kind == 1 ? kConverterKey1 : kConverterKey2);
        if (text.IsEmpty())
            continue;
        CString path = CutConverterCommand(text, kind);
        // It is run later: only a regular executable file by its full path.
        if (!path.IsEmpty() && path[0] == '/' && IsExecutableFile(path))
            m_strConverterPath = path;
    }
    if (m_strConverterPath.IsEmpty()) {
        CString beside = GetProgramFolder() + kConverterFileName;
        if (IsExecutableFile(beside))
            m_strConverterPath = beside;
    }
}

void CKinemoApp::FirstRunAssociation()
{
    // Needs the main window, whose RunAssociation does the work, so it is called after step 14.
    if (CWinApp::GetProfileInt(kGeneral, "FirstRunDone", 0) != 0)
        return;
    HKEY key = OpenRegistryKey(HKEY_CLASSES_ROOT, KEY_READ, kFileClassKey);
    bool registered = false;
    if (key) {
        // Asks only whether the value exists; null pointers for type, data and size mean its
        // content is not read.
        registered = ::RegQueryValueExA(key, kFileClassValue, nullptr, nullptr, nullptr, nullptr) ==
                     ERROR_SUCCESS;
        ::RegCloseKey(key);
    }
    if (!registered)
        if (CMainFrame* frame = GetMainFrame())
            frame->RunAssociation();
    // Set whatever the outcome, also when the association was declined, so the question comes at
    // most once per profile.
    CWinApp::WriteProfileInt(kGeneral, "FirstRunDone", 1);
}

void CKinemoApp::ServiceObject::Open()
{
    // FALSE means that a missing pictures folder is not created; the text is then left empty.
    char folder[MAX_PATH] = {};
    if (::SHGetSpecialFolderPathA(nullptr, folder, CSIDL_MYPICTURES, FALSE))
        m_strText = folder;
    else
        m_strText.Empty();
}

// ---- Language -------------------------------------------------------------------------------

LANGID CKinemoApp::QueryUserLanguage()
{
    return ::GetUserDefaultLangID();
}

int CKinemoApp::RunLanguageDialog()
{
    // The chosen index is used directly as the language number. -1 stands for a cancelled dialog
    // and lets ChooseLanguage fall through to the stored or system language.
    CComboChoiceDlg dialog;
    if (dialog.DoModal() != IDOK)
        return -1;
    return dialog.GetChosenIndex();
}

int CKinemoApp::ChooseLanguage()
{
    int stored = static_cast<int>(CWinApp::GetProfileInt(kLanguageSection, "Index", -1));
    int ask = static_cast<int>(CWinApp::GetProfileInt(kLanguageSection, "Ask", -1));
    LANGID system = QueryUserLanguage();
    // A missing "Ask" reads as -1; a stored value other than that opens the dialog, 0 included.
    // The sequence is dialog, stored index, system language, and nothing is written back here.
    if (ask != -1) {
        int chosen = RunLanguageDialog();
        if (chosen >= 0)
            return chosen;
    }
    if (stored != -1)
        return stored;
    return LanguageOfLangId(system);
}

void CKinemoApp::SetupLanguage()
{
    m_nLanguage = ChooseLanguage();
    EmptyEntries(ResourceDllPaths);
    if (m_nLanguage >= 1 && m_nLanguage <= 9) {
        CString code = kLanguageCodes[m_nLanguage];
        CString folder = WithTrailingSlash(m_strLanguageFolder);
        // Language 1, for example, gives "kinemo_de.kres" in the language folder for entry 0 and
        // "nuvel_de.kres" for entry 4. The positions matter: LoadLanguageResources loads entry 0
        // and hands entry 4 to SetNuvelLanguage.
        CopyEntry(ResourceDllPaths, 0, folder + "kinemo_" + code + ".kres");
        CopyEntry(ResourceDllPaths, 4, folder + "nuvel_" + code + ".kres");
        CopyEntry(ResourceDllPaths, 7, folder + "tessary_" + code + ".kres");
        CopyEntry(ResourceDllPaths, 8, folder + "orrelis_" + code + ".kres");
    } else {
        // A stored or chosen number outside 1 to 9 ends here too, which keeps kLanguageCodes from
        // being read past its end.
        m_nLanguage = 0;
    }
    std::vector<char> copy(ResourceDllPaths, ResourceDllPaths + sizeof ResourceDllPaths);
    // One missing or cut name drops the whole language, so the program does not start with some
    // libraries translated and others not. Empty entries pass, which is why language 0 gets
    // through.
    if (!LanguageNamesUsable(copy.data(), 9)) {
        m_nLanguage = 0;
        EmptyEntries(ResourceDllPaths);
    }
    std::vector<char> block(ResourceDllPaths, ResourceDllPaths + sizeof ResourceDllPaths);
    LoadLanguageResources(block.data());
}

void CKinemoApp::LoadLanguageResources(const char* paths)
{
    if (m_nLanguage != 0) {
        // A full path, loaded as data: never a search of the library path.
        HMODULE library = ::LoadLibraryA(paths);
        // From here on AfxGetResourceHandle gives the language library, so strings, cursors and
        // the version resource are looked up in it first.
        if (library)
            AfxSetResourceHandle(library);
        else
            m_nLanguage = 0;
    }
    SetNuvelLanguage(paths + 4 * kResourceDllNameLength);
}

// ---- Checks ---------------------------------------------------------------------------------

VeloqErrorCode CKinemoApp::CheckResourceVersion()
{
    HMODULE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, kResourceVersionName, kResourceVersionName);
    HGLOBAL loaded = found ? ::LoadResource(resources, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
    // The size is checked before the bytes are read. A missing or wrongly sized resource gives
    // another code than a wrong number, and CheckWorkingFolder stops the start for the wrong
    // number only.
    if (!data || ::SizeofResource(resources, found) != 2)
        return VE_INVALID_PARAMETER;
    // Low byte first: the bytes 2 and 1 make 0x0102, that is 258.
    int value = data[0] | data[1] << 8;
    return value == KINEMO_RESOURCE_VERSION ? VE_SUCCESS : VE_NO_IMAGE;
}

bool CKinemoApp::CheckLibraryVersion(int order, unsigned long major)
{
    if (order == 4)
        return NuvelCheckVersion(major, 0, 0, 1, false);
    if (order == 5)
        return PLK_CheckVersion(major, 0, 0, 1, false);
    // The other libraries are not part of this program.
    return true;
}

bool CKinemoApp::CheckLibraryVersions()
{
    // Position i holds the major number for order i + 1, so the Nuvel check (order 4) gets 9 and
    // the PLK check (order 5) gets 3. The other positions are not compared with anything.
    const unsigned long majors[8] = {3, 4, 3, 9, 3, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        if (!CheckLibraryVersion(i + 1, majors[i]))
            return false;
    return true;
}

bool CKinemoApp::BrowseForWorkingFolder(CString& folder, UINT titleId)
{
    return RunFolderBrowser(folder, titleId, nullptr);
}

bool CKinemoApp::CheckWorkingFolder()
{
    // Runs after SetupLanguage, so the resources judged are the ones in use, a language library
    // included.
    if (CheckResourceVersion() == VE_NO_IMAGE) {
        CString text;
        if (!text.LoadString(IDS_RESOURCE_TOO_OLD))
            text = "The resources of this program belong to another version.";
        ::MessageBoxA(nullptr, text, m_pszAppName, MB_OK | MB_ICONSTOP);
        return false;
    }
    if (!CheckLibraryVersions()) {
        VeloqLibErrorMessage(m_pszAppName, VE_INCOMPATIBLE_LIBRARIES);
        return false;
    }
    CString program = GetProgramFolder();
    CString candidate = CWinApp::GetProfileString(kGeneral, "WorkingFolder", program);
    // Repeats until a folder passes the write test or the user cancels. Each folder the user picks
    // goes through the same test as the stored one.
    for (;;) {
        // A name of our own: a fixed one could overwrite and delete a user's file.
        char probe[MAX_PATH + 16] = {};
        // With 0 as its number GetTempFileName creates the file itself, so success proves that the
        // folder can be written to, and the delete removes the trace. An empty candidate skips the
        // test and goes straight to the browser.
        if (!candidate.IsEmpty() && ::GetTempFileNameA(candidate, "kin", 0, probe) != 0 &&
            ::DeleteFileA(probe))
            break;
        CString chosen = candidate;
        if (!BrowseForWorkingFolder(chosen, IDS_WORKING_FOLDER_TITLE)) {
            // A cancel still leaves a usable folder name in the member, although the false answer
            // makes InitInstance give up.
            m_strWorkingFolder = program;
            return false;
        }
        candidate = chosen;
    }
    // Both sides get their slash first, so "/opt/k" and "/opt/k/" count as the same folder.
    if (WithTrailingSlash(candidate) != WithTrailingSlash(program)) {
        candidate = WithTrailingSlash(candidate);
        CWinApp::WriteProfileString(kGeneral, "WorkingFolder", candidate);
        m_strWorkingFolder = candidate;
    } else {
        m_strWorkingFolder = program;
    }
    return true;
}

// ---- Commands -------------------------------------------------------------------------------

void CKinemoApp::OnFileNew()
{
    if (::GetKeyState(VK_SHIFT) < 0 && ::GetKeyState(VK_SHIFT) < 0)
        CWinApp::WriteProfileInt("New Animation", "AskSettings", 1);
    // The document makes its first frame (or runs a wizard) as it starts.
    CAnimationDoc::RequestNewAnimation(true);
    if (m_pStripTemplate)
        m_pStripTemplate->OpenDocumentFile(nullptr);
    // Taken back whether or not a document was made; a request left standing could reach the next
    // document opened.
    CAnimationDoc::RequestNewAnimation(false);
}

void CKinemoApp::OnFileOpen()
{
    CStringList names;
    if (!PromptForFiles(nullptr, &names, IDS_OPEN_TITLE,
                        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT |
                            OFN_HIDEREADONLY))
        return;
    // Each file goes to the strip template directly and not through CKinemoApp::OpenDocumentFile,
    // which would clear the type that PromptForFiles has just put into m_nRequestedOpenType.
    for (POSITION p = names.GetHeadPosition(); p;) {
        CString name = names.GetNext(p);
        if (m_pStripTemplate)
            m_pStripTemplate->OpenDocumentFile(name);
    }
}

// Answers 1 after a choice and 0 after a cancel, when neither output nor the profile is touched.
// Both outputs may be null: names receives every file, name the first one as the dialog gave it,
// without a completed extension.
int CKinemoApp::PromptForFiles(CString* name, CStringList* names, UINT titleId, DWORD flags)
{
    CFilterTable& table = m_catalogue.OpenTable();
    CString filter = BuildOpenFilter(table);
    int storedType = static_cast<int>(CWinApp::GetProfileInt(kOpenSection, "Type", 0));
    CString folder = CWinApp::GetProfileString(kOpenSection, "Folder", GetServiceFolder());
    CString title;
    title.LoadString(titleId);

    // The program's open dialog: its panel tells each selected file's size and colours.
    int filterIndex = FilterIndexOfType(table, storedType);
    CStringList picked;
    if (!RunFileOpenDialog(&m_catalogue, filter, folder, title, flags | OFN_HIDEREADONLY,
                           &filterIndex, &picked))
        return 0;
    int type = TypeOfFilterIndex(table, filterIndex);
    std::vector<CString> chosen;
    for (POSITION p = picked.GetHeadPosition(); p;)
        chosen.push_back(picked.GetNext(p));
    if (chosen.empty())
        return 0;
    // The folder keeps its slash: "/pics/cat.gif" gives "/pics/". A name without a slash stores an
    // empty folder.
    int slash = chosen.front().ReverseFind('/');
    CString chosenFolder = slash >= 0 ? chosen.front().Left(slash + 1) : CString();
    CWinApp::WriteProfileString(kOpenSection, "Folder", chosenFolder);
    // A selection of several files may mix types, so it neither stores a type nor requests one.
    if (chosen.size() == 1) {
        CWinApp::WriteProfileInt(kOpenSection, "Type", type);
        m_nRequestedOpenType = type;
    }
    // Only a filter after the first names a type whose extension can be added; under filter 1
    // names stay as typed.
    CString extension = filterIndex > 1 ? FirstExtensionOfType(table, type) : CString();
    for (const CString& one : chosen) {
        // Completion is for multiple selections only; a single name is taken as the dialog
        // returned it.
        CString completed = chosen.size() > 1 ? CompleteExtension(one, extension) : one;
        if (names)
            names->AddTail(completed);
    }
    if (name && !chosen.empty())
        *name = chosen.front();
    return 1;
}

void CKinemoApp::OnAppAbout()
{
    CAboutDlg about(m_pMainWnd);
    about.DoModal();
}

void CKinemoApp::OnAppExit()
{
    // Nothing may end under a running operation.
    if (AnyDocumentBusy()) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    CWinApp::OnAppExit();
}

void CKinemoApp::OnViewOptions()
{
    OpenSettingsSheet(m_pMainWnd);
}

BOOL CKinemoApp::PreTranslateMessage(MSG* pMsg)
{
    // The splash screen sees each message first; one it consumes is neither translated nor
    // dispatched further.
    if (SplashScreenConsumes(pMsg))
        return TRUE;
    return CColorEnvironment::PreTranslateMessage(pMsg);
}

CDocument* CKinemoApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    // An opening by name alone has no type chosen in a dialog, so one left from an earlier open
    // command must not be applied to it.
    m_nRequestedOpenType = 0;
    return CColorEnvironment::OpenDocumentFile(lpszFileName);
}

void CKinemoApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    // The framework's method expects a list, and there is none when recent files are turned off.
    if (m_pRecentFileList)
        CColorEnvironment::AddToRecentFileList(lpszPathName);
}

void CKinemoApp::RemoveFromRecentList(CDocument* document)
{
    if (!document || !m_pRecentFileList)
        return;
    CString path = document->GetPathName();
    // Unused places of the recent list hold empty strings, so a document without a path would
    // otherwise match one of them.
    if (path.IsEmpty())
        return;
    for (int i = 0; i < m_pRecentFileList->GetSize(); ++i) {
        if ((*m_pRecentFileList)[i] == path) {
            m_pRecentFileList->Remove(i);
            // Leaves at once, since Remove moves the later entries down and the index would skip
            // one.
            return;
        }
    }
}

bool CKinemoApp::AnyDocumentBusy()
{
    for (POSITION t = GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* docTemplate = GetNextDocTemplate(t);
        for (POSITION d = docTemplate->GetFirstDocPosition(); d;) {
            // Each template keeps its own documents, so both lists are walked. A document of
            // another class gives null and is passed over.
            auto* animation = dynamic_cast<CAnimationDoc*>(docTemplate->GetNextDoc(d));
            if (animation && animation->IsDocumentBusy())
                return true;
        }
    }
    return false;
}

bool CKinemoApp::SaveModifiedDocuments()
{
    // A non-zero "NoSavePrompt" answers true without asking and without saving; true tells the
    // caller to go on.
    if (CWinApp::GetProfileInt(kGeneral, "NoSavePrompt", 0) != 0)
        return true;
    return SaveAllModified() != FALSE;
}

// ---- Services -------------------------------------------------------------------------------

void CKinemoApp::ChangeForegroundColor(COLORREF colour)
{
    // Stored before the frame is told, so whatever reads the colour during ColorsChanged finds the
    // new one.
    SetForeColor(colour);
    if (CMainFrame* frame = GetMainFrame())
        frame->ColorsChanged(1);
}

void CKinemoApp::ChangeBackgroundColor(COLORREF colour)
{
    SetBackColor(colour);
    if (CMainFrame* frame = GetMainFrame())
        frame->ColorsChanged(1);
}

void CKinemoApp::ChangeForegroundColor(BYTE red, BYTE green, BYTE blue)
{
    ChangeForegroundColor(RGB(red, green, blue));
}

void CKinemoApp::ChangeBackgroundColor(BYTE red, BYTE green, BYTE blue)
{
    ChangeBackgroundColor(RGB(red, green, blue));
}

int CKinemoApp::ChooseColorDlg(COLORREF current, COLORREF* chosen, UINT flags)
{
    // Answers 1 with *chosen set after OK. On 0 *chosen keeps its value, so the caller can leave
    // its present colour there.
    if (!chosen)
        return 0;
    COLORREF custom[16] = {};
    ReadCustomColors(custom);
    HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    if (CWinApp::GetProfileInt(kGeneral, "UseStdClrPicker", 0) != 0) {
        CHOOSECOLORA cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = owner;
        cc.rgbResult = current;
        cc.lpCustColors = custom;
        // CC_RGBINIT makes the dialog start on rgbResult; without it the current colour would be
        // ignored.
        cc.Flags = flags | CC_RGBINIT;
        if (!::ChooseColorA(&cc))
            return 0;
        // The custom colours are stored after OK only; changes made in a cancelled dialog are lost
        // with the local array.
        WriteCustomColors(custom);
        *chosen = cc.rgbResult;
        return 1;
    }
    CColorDlg dialog(current, flags, m_pMainWnd);
    dialog.SetHexDisplay(
        static_cast<int>(CWinApp::GetProfileInt("ColorPalette", "DisplayMode", 0)));
    if (dialog.DoModal() != IDOK)
        return 0;
    *chosen = dialog.GetColor();
    return 1;
}

int CKinemoApp::FillSettingsRecord(ColorPickerSettings* record)
{
    if (!record)
        return 0;
    record->app = this;
    record->sortOrder = static_cast<int>(CWinApp::GetProfileInt("Palette", "SortOrder", 0));
    // The record describes plain 24-bit colour without a palette, not the active animation: grey
    // flags off and no palette entries adopted.
    record->paletteIsGrey = 0;
    record->bitDepth = 24;
    record->screenDepth = static_cast<short>(GetScreenDepth());
    record->colorMode = static_cast<int>(CWinApp::GetProfileInt("ColorPalette", "ColorMode", 0));
    record->displayMode =
        static_cast<int>(CWinApp::GetProfileInt("ColorPalette", "DisplayMode", 0));
    record->scales[2] = m_correction[2];
    record->scales[1] = m_correction[1];
    record->scales[0] = m_correction[0];
    record->greyscale = 0;
    record->storeSortOrder = 0;
    record->AdoptPalette(nullptr, 0);
    record->foreground = GetForeColor();
    record->background = GetBackColor();
    return 1;
}

// Replaces the active animation's frames with a copy of the given ones as one undoable change. The
// given set is only copied from and is not freed here. VE_NO_IMAGE means there was nothing to
// install or nowhere to put it.
VeloqErrorCode CKinemoApp::SetActiveFrames(CFrameSet* frames, UINT undoName, UINT undoDescription)
{
    CMainFrame* frame = GetMainFrame();
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    auto* document = child ? dynamic_cast<CAnimationDoc*>(child->GetActiveDocument()) : nullptr;
    // The playback window is a child of the document too: its strip takes the selection.
    auto* strip = child ? dynamic_cast<CFrameStripView*>(child->GetActiveView()) : nullptr;
    if (!strip && document)
        strip = document->FindFrameStripView();
    // Without an active animation and its strip there is nothing to install into.
    if (!frames || !document || !strip)
        return VE_NO_IMAGE;
    FrameCommandInfo info;
    info.undoName = undoName;
    info.undoDescription = undoDescription;
    // The new set may differ in number and order of frames, so copies of the selected frames alone
    // could not bring the old state back.
    info.undoScope = kUndoAllFrames;
    info.hint = 0;
    // The change runs inside RecordFrameChange so that the old frames are recorded along with it.
    // The code returned by the lambda tells it whether the change succeeded.
    VeloqErrorCode code = document->RecordFrameChange(info, &strip->GetSelection(), [&]() {
        // Set only while CopyFrom runs and cleared before its result is looked at, so a failed
        // copy leaves no pointer to the caller's frames behind.
        m_pFramesInstalling = frames;
        VeloqErrorCode copied = document->FrameSet().CopyFrom(*frames);
        m_pFramesInstalling = nullptr;
        if (copied != VE_SUCCESS)
            return copied;
        // Every strip of the document starts again on frame 0 of the new frames.
        const int count = document->FrameSet().GetFrameCount();
        POSITION position = document->GetFirstViewPosition();
        while (position != nullptr) {
            auto* view = dynamic_cast<CFrameStripView*>(document->GetNextView(position));
            if (view == nullptr)
                continue;
            CFrameSelection& selection = view->GetSelection();
            // The old selection was sized for the old frames and has to be made anew before the
            // layout uses it. With no frames it stays empty, without a current frame or anchor
            // being set.
            selection.Init(count);
            if (count > 0) {
                selection.Select(0, 1);
                selection.SetCurrent(0);
                selection.SetAnchor(0);
            }
            view->UpdateStripLayout();
        }
        return VE_SUCCESS;
    });
    if (code != VE_SUCCESS)
        return code;
    // Reached after a successful change only, so a failed one does not mark the document as
    // modified.
    document->SetModifiedFlag(TRUE);
    strip->Invalidate();
    return VE_SUCCESS;
}

void CKinemoApp::RefreshColorParameters()
{
    CMainFrame* frame = GetMainFrame();
    CColorPaletteBar* bar = frame ? frame->GetPaletteBar() : nullptr;
    if (!bar)
        return;
    BYTE red, green, blue;
    GetForeColor(&red, &green, &blue);
    bar->CacheParams(true, red, green, blue, -1, 255);
}

// ---- Seams ----------------------------------------------------------------------------------

void CKinemoApp::InstallStartupSeams()
{
    // The flag makes repeated calls harmless; without it a second call would install each hook
    // again.
    if (m_bSeamsInstalled)
        return;
    InstallAppHosts(this);
    InstallCropSeams();
    InstallNewAnimationWizards();
    SetFilterListOpener(OpenFilterList);
    InstallTextWizardSeams();
    m_bSeamsInstalled = true;
}

void CKinemoApp::RemoveStartupSeams()
{
    if (!m_bSeamsInstalled)
        return;
    // The exact reverse of InstallStartupSeams, so that hooks laid over others go first. A hook
    // added there needs its mirrored place here.
    RemoveTextWizardSeams();
    SetFilterListOpener(nullptr);
    RemoveNewAnimationWizards();
    RemoveCropSeams();
    RemoveAppHosts(this);
    m_bSeamsInstalled = false;
}

// ---- Entry ----------------------------------------------------------------------------------

CString BuildCommandLine(int argc, const char* const* argv)
{
    // Every argument is put in quotes, so blanks inside it survive the later splitting, and a null
    // argument becomes an empty quoted one.
    CString line;
    for (int i = 0; i < argc; ++i) {
        if (i)
            line += ' ';
        line += '"';
        const char* text = argv[i] ? argv[i] : "";
        int backslashes = 0;
        for (const char* p = text; *p; ++p) {
            if (*p == '\\') {
                // Backslashes are only counted here, because how many to write depends on the
                // character that follows them.
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled and the quote escaped.
            int repeat = *p == '"' ? backslashes * 2 + 1 : backslashes;
            // One backslash before a quote gives 1 * 2 + 1 = 3, so a\"b is written as a\\\"b.
            // Before another character the count stays as it was, and a path such as x\y is
            // unchanged.
            for (int k = 0; k < repeat; ++k)
                line += '\\';
            backslashes = 0;
            line += *p;
        }
        // And before the closing quote.
        for (int k = 0; k < backslashes * 2; ++k)
            line += '\\';
        line += '"';
    }
    return line;
}

int KinemoRunApplication(int argc, char** argv)
{
    // The framework's line holds the arguments after the program's name.
    CString line = argc > 1 ? BuildCommandLine(argc - 1, argv + 1) : CString();
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    // The framework keeps the pointer as its command line, which HasNewDocumentSwitch reads during
    // the start, so line has to live until AfxWinMain returns. SW_SHOWNORMAL lets
    // ResolveShowCommand use the stored window state.
    return AfxWinMain(instance, nullptr, line.GetBuffer(line.GetLength()), SW_SHOWNORMAL);
}
