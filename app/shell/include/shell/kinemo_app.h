#pragma once
// The editor's one application object: start-up and shutdown, the language, the checks of the
// libraries and the working folder, the application's commands and the services the rooms
// below reach through their host interfaces.

#include <shell/color_environment.h>
#include <shell/path_object.h>

#include <effecthost/effect_list.h>
#include <formats/filter_catalogue.h>

#include <afxwin.h>

#include <cstdint>

class CFrameSet;
class CMainFrame;
class CPageRegistry;
struct ColorPickerSettings;

// The language libraries' names: ten entries of 255 characters. Entry 0 is the program's
// resources, 4 the error messages', 7 and 8 the effect libraries'; 1, 2, 3, 5 and 6 belong to
// libraries this program does not have and stay empty; 9 is never filled.
inline constexpr int kResourceDllEntries = 10;
inline constexpr int kResourceDllNameLength = 255;
extern char ResourceDllPaths[kResourceDllEntries * kResourceDllNameLength];
// Entry k of the block.
const char* ResourceDllPath(int index);

// The seven cursors of the editor, loaded at start-up: 240, 239, 242, 241, 244, 246, no-entry.
inline constexpr int kEditorCursorCount = 7;
extern HCURSOR EditorCursors[kEditorCursorCount];

// The version of the program: major << 24 | minor << 16 | minor << 8 | build.
inline constexpr uint32_t kKinemoVersionMajor = 3;
inline constexpr uint32_t kKinemoVersionMinor = 0;
inline constexpr uint32_t kKinemoVersionBuild = 1;
uint32_t KinemoVersionNumber();

// The text after the last '/' is cut: what the converter lookup keeps of a registered command.
// kind 1 is the first key's rule, 2 the second's; empty when nothing usable is left.
CString CutConverterCommand(const CString& text, int kind);
// The show command of the main window: a plain SW_SHOWNORMAL takes the stored state; a
// minimised state, stored or asked for, becomes the normal one.
int ResolveShowCommand(int requested, int stored);
// Whether the new-document switch is one of the arguments (a whole argument, never part of a
// name).
bool HasNewDocumentSwitch(const char* commandLine);
// The language of a system language identifier: German 1, French 2, Italian 3, Dutch 4,
// Korean 5, Chinese 7, Japanese 9; sublanguage 2 gives 8, 3 to 13 give 6; else 0.
int LanguageOfLangId(LANGID language);
// Completes a name without a dot with the first extension of the chosen type (at most six
// characters); the name as given otherwise.
CString CompleteExtension(const CString& name, const CString& extension);

class CKinemoApp : public CColorEnvironment
{
    DECLARE_DYNAMIC(CKinemoApp)
  public:
    CKinemoApp();
    ~CKinemoApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CDocument* OpenDocumentFile(LPCSTR lpszFileName) override;
    void AddToRecentFileList(LPCSTR lpszPathName) override;

    bool CheckLibraryVersions() override;

    // The start-up's parts, in their order.
    void SetupLanguage();
    int ChooseLanguage();
    void LoadLanguageResources(const char* paths);
    bool CheckWorkingFolder();
    VeloqErrorCode CheckResourceVersion();

    // Application services.
    void ChangeForegroundColor(COLORREF colour);
    void ChangeBackgroundColor(COLORREF colour);
    void ChangeForegroundColor(BYTE red, BYTE green, BYTE blue);
    void ChangeBackgroundColor(BYTE red, BYTE green, BYTE blue);
    // 1 and *chosen on OK; 0 on Cancel or without an output.
    virtual int ChooseColorDlg(COLORREF current, COLORREF* chosen, UINT flags);
    int FillSettingsRecord(ColorPickerSettings* record);
    // Installs a frame set into the active document (the active child's, whichever of its views
    // is active) as one undo step of the strings (0: the history is reset); 110 without an
    // active document with a strip.
    VeloqErrorCode SetActiveFrames(CFrameSet* frames, UINT undoName = 0, UINT undoDescription = 0);
    void RefreshColorParameters();
    // The open-file prompt: one name, or several into names; 1 on OK.
    virtual int PromptForFiles(CString* name, CStringList* names, UINT titleId, DWORD flags);
    void RemoveFromRecentList(CDocument* document);
    bool AnyDocumentBusy();
    // Asks each modified animation to be saved, unless "General" turns that off; false when the
    // user cancels.
    bool SaveModifiedDocuments();

    CDocTemplate* StripTemplate() const { return m_pStripTemplate; }
    CDocTemplate* PlaybackTemplate() const { return m_pPlaybackTemplate; }
    CAppFilterCatalogue& Catalogue() { return m_catalogue; }
    CEffectList& EffectList() { return m_effectList; }
    uint32_t GetVersionNumber() const { return m_nVersion; }
    uint32_t GetLastRunVersion() const { return m_nLastRunVersion; }
    const CString& GetVersionText() const { return m_strVersion; }
    const CString& GetConverterPath() const { return m_strConverterPath; }
    const CString& GetServiceFolder() const { return m_serviceObject.m_strText; }
    int GetUndoEnabled() const { return m_bUndoEnabled; }
    int GetLoadOption() const { return m_nLoadOption; }
    int GetHostOptionSetting() const { return m_nHostOptionSetting; }
    int GetRequestedOpenType() const { return m_nRequestedOpenType; }
    CPageRegistry* GetPageRegistry() const { return m_pPageRegistry; }
    const double* CorrectionFactors() const { return m_correction; }
    const BYTE* CheckerColours() const { return m_checkerColours; }
    BYTE CheckerSize() const { return m_nCheckerSize; }
    CFrameSet* FramesBeingInstalled() const { return m_pFramesInstalling; }
    // The wizard the next new document runs instead of the plain new animation.
    void SetWizardRequests(int animation, int text)
    {
        m_bAnimationWizard = animation;
        m_bTextWizard = text;
    }
    int GetAnimationWizardRequest() const { return m_bAnimationWizard; }
    int GetTextWizardRequest() const { return m_bTextWizard; }
    CMainFrame* GetMainFrame() const;
    // The folder the language libraries are looked for in: the program folder's lang/.
    void SetLanguageFolder(const char* folder) { m_strLanguageFolder = folder; }
    const CString& GetLanguageFolder() const { return m_strLanguageFolder; }

  protected:
    // What start-up asks of the system and of the user, overridden by tests.
    virtual LANGID QueryUserLanguage();
    // The language dialog: the chosen index, or -1 on Cancel.
    virtual int RunLanguageDialog();
    // The folder browser on folder with the title string; false when cancelled.
    virtual bool BrowseForWorkingFolder(CString& folder, UINT titleId);
    // One of the eight version checks, in order 1..8, with its major number.
    virtual bool CheckLibraryVersion(int order, unsigned long major);
    // Makes the main window: null when it cannot be loaded.
    virtual CMainFrame* CreateMainFrame();

    afx_msg void OnFileNew();
    afx_msg void OnFileNewFromPictures();
    afx_msg void OnFileOpen();
    afx_msg void OnAppAbout();
    afx_msg void OnAppExit();
    afx_msg void OnViewOptions();
    DECLARE_MESSAGE_MAP()

  private:
    void InstallStartupSeams();
    void RemoveStartupSeams();
    void FindConverter();
    void LoadCursorsAndFont();
    void CreateTemplates();
    void FirstRunAssociation();

    // The object of a part of the program that keeps the pictures folder as its text.
    struct ServiceObject
    {
        explicit ServiceObject(int) {}
        void Open();
        void Close() { m_strText.Empty(); }
        CString m_strText;
    };

    CFrameSet* m_pFramesInstalling = nullptr;
    int m_bAnimationWizard = 0;
    int m_bTextWizard = 0;
    int m_bUndoEnabled = 1;
    int m_reserved1 = 0;
    short m_nInterfaceTextHeight = 0;
    int m_nRequestedOpenType = 0;
    int m_reserved2 = 0;
    CString m_strEmpty;
    CDocTemplate* m_pStripTemplate = nullptr;
    CDocTemplate* m_pPlaybackTemplate = nullptr;
    CString m_strSpare;
    CAppFilterCatalogue m_catalogue;
    CEffectList m_effectList;
    uint32_t m_nVersion = 0;
    uint32_t m_nLastRunVersion = 0;
    CString m_strVersion;
    CPathObject m_pathObject;
    double m_correction[3] = {1.0, 1.0, 1.0};
    BYTE m_checkerColours[6] = {255, 192, 255, 192, 255, 192};
    BYTE m_nCheckerSize = 4;
    CString m_strConverterPath;
    ServiceObject m_serviceObject{0};
    CPageRegistry* m_pPageRegistry = nullptr;
    int m_nRecentListSwitch = -1;

    int m_nLoadOption = 1;
    int m_nHostOptionSetting = 0;
    CString m_strLanguageFolder;
    CString m_strOriginalHelpPath;
    bool m_bSeamsInstalled = false;
};

// The application object of the process (the one the executable defines); null when the
// current application is another.
CKinemoApp* GetKinemoApp();

// The executable's main: the command line rebuilt from the argument vector for the framework,
// then the framework's main over the application object.
int KinemoRunApplication(int argc, char** argv);

// The command line the framework parses, made from arguments: each one quoted so that
// splitting it again gives the same arguments.
CString BuildCommandLine(int argc, const char* const* argv);
