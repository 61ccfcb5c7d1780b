/*
 * Exercises the application shell from its lookup helpers up to a running main window. The first
 * tests feed tables to free functions; the next ones call single start-up stages (language,
 * working folder) on a TestApp whose dialog, folder browser and version checks are answered from
 * its fields. The ShellStarted tests run the whole of InitInstance and then drive the frame with
 * window messages. Settings, the resource handle and library memory outlive a single call, so the
 * order is PrepareApp, settings, start-up, checks, EndApp, and destruction of the app last.
 */
#include "shell_test_support.h"

#include <shell/association_dialog.h>
#include <shell/document_classes.h>
#include <shell/main_frame.h>
#include <shell/page_registry.h>
#include <shell/shell_ids.h>
#include <shell/shell_links.h>
#include <shell/shell_utilities.h>

#include <formats/own_animation_format.h>
#include <model/pattern_tiling.h>
#include <vdibcore/dib_view.h>

#include <nuvel.h>
#include <palisk.h>

#include <afxdocview.h>
#include <testing/common_dialogs.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;

// File names are appended to this folder as they stand, with no separator put in between.
constexpr const char kLanguages[] = SHELL_TEST_LANGUAGES;

// ---- Tables ---------------------------------------------------------------------------------

TEST(ShellTables, LanguageOfTheSystemLanguageIdentifier)
{
    // The low ten bits of an identifier are the primary language, the bits above them the
    // sublanguage. For some languages the primary part decides alone (0x0407 and 0x0807 both give
    // 1), for others it does not: 0x0409, 0x0809 and 0x3409 share primary 9 and give 0, 8 and 6.
    struct Case
    {
        LANGID id;
        int language;
    } cases[] = {
        {0x0407, 1}, {0x0807, 1}, {0x040C, 2}, {0x0410, 3}, {0x0413, 4}, {0x0412, 5},
        {0x0804, 7}, {0x0404, 7}, {0x0411, 9}, {0x0409, 0}, {0x0809, 8}, {0x0C0A, 6},
        {0x3409, 6}, {0x3809, 0}, {0x0416, 0}, {0x0816, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageOfLangId(c.id), c.language) << std::hex << c.id;
}

TEST(ShellTables, ShowStateOfTheCallerAndTheStoredState)
{
    // A stored 3 (maximised) replaces a plain SW_SHOWNORMAL request. A stored 2 (minimised) is not
    // brought back, so the window opens normally. A request to minimise with 3 stored gives 1,
    // while explicit maximise and hide requests pass through whatever is stored.
    struct Case
    {
        int requested, stored, shown;
    } cases[] = {
        {SW_SHOWNORMAL, 3, 3},    {SW_SHOWNORMAL, 2, SW_SHOWNORMAL},
        {SW_SHOWMINIMIZED, 3, 1}, {SW_SHOWMAXIMIZED, 2, SW_SHOWMAXIMIZED},
        {SW_SHOWNORMAL, 1, 1},    {SW_HIDE, 3, SW_HIDE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveShowCommand(c.requested, c.stored), c.shown)
            << c.requested << " with " << c.stored << " stored";
}

TEST(ShellTables, ConverterCommandCuts)
{
    // Traced for "/usr/bin/conv": the first '/' past the start is at index 4, the cut falls one
    // character ahead of it, and three characters "/us" remain. With key 2, "\"quoted\" /x" has
    // its next quote at index 7, so six characters remain, the opening quote among them.
    struct Case
    {
        const char* text;
        int kind;
        const char* cut;
    } cases[] = {
        {"\"/opt/conv/kinemo-convert.cvt\" \"%1\"", 1, "/opt/conv/kinemo-convert.cvt"},
        {"/opt/conv/kinemo-convert.cvt /p %1", 1, "/opt/conv/kinemo-convert.cvt"},
        // No extension: the text before the character ahead of the first '/' past the start.
        {"convert /p", 1, "convert"},
        // A leading '/' is no switch (it made a negative length).
        {"/usr/bin/conv", 1, "/us"},
        {"/", 1, "/"},
        {"", 1, ""},
        // The second key cuts at a quote, then at a '/', each past the start.
        {"/opt/tool \"%1\"", 2, "/op"},
        {"\"quoted\" /x", 2, "\"quote"},
        {"tool /x", 2, "tool"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CutConverterCommand(c.text, c.kind), c.cut)
            << c.text << " (key " << c.kind << ")";
}

TEST(ShellTables, ExtensionCompletionOfNamesWithoutADot)
{
    // Only a dot after the last '/' counts as an extension, so "/a.b/walk" is still completed. A
    // dot leading the given extension is not doubled, an extension of eight characters is cut to
    // six, and an empty one adds no lone dot.
    struct Case
    {
        const char* name;
        const char* extension;
        const char* completed;
    } cases[] = {
        {"/pics/walk", "gif", "/pics/walk.gif"},
        {"/pics/walk.gif", "png", "/pics/walk.gif"},
        {"/a.b/walk", "gif", "/a.b/walk.gif"},
        {"/pics/walk", ".png", "/pics/walk.png"},
        {"/pics/walk", "abcdefgh", "/pics/walk.abcdef"},
        {"/pics/walk", "", "/pics/walk"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CompleteExtension(c.name, c.extension), c.completed) << c.name;
}

TEST(ShellTables, NewDocumentSwitchIsAWholeArgument)
{
    EXPECT_TRUE(HasNewDocumentSwitch("-new"));
    EXPECT_TRUE(HasNewDocumentSwitch("\"/a b/x.gif\" -new"));
    EXPECT_FALSE(HasNewDocumentSwitch("/home/me/my-new-walk.gif"));
    // The quotes make "-new walk.gif" one argument, which is a file name and not the switch
    // followed by a name.
    EXPECT_FALSE(HasNewDocumentSwitch("\"-new walk.gif\""));
    EXPECT_FALSE(HasNewDocumentSwitch("-newer"));
    EXPECT_FALSE(HasNewDocumentSwitch(""));
}

TEST(ShellTables, CommandLineKeepsEveryArgumentAsItWas)
{
    // These are the arguments that quoting damages most easily: a blank, an inner quote, and a
    // backslash at the very end, which could swallow a closing quote. The first element is an
    // ordinary argument here, not the program's name, so four must come back.
    const char* arguments[] = {"/a b/walk.gif", "quote\"inside", "back\\slash\\", "-new"};
    CString line = BuildCommandLine(4, arguments);
    CWinApp app;
    // The command line member is a pointer to writable text, so it gets a copy that lives until
    // parsing is over.
    std::string text(line);
    app.m_lpCmdLine = text.data();
    struct Collect : CCommandLineInfo
    {
        std::vector<std::string> seen;
        void ParseParam(const char* param, BOOL flag, BOOL last) override
        {
            // Parsing strips the switch character and reports it through the flag. Putting the
            // dash back lets the result be compared with the argument as it was given.
            seen.push_back(std::string(flag ? "-" : "") + param);
        }
    } info;
    app.ParseCommandLine(info);
    ASSERT_EQ(info.seen.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(info.seen[i], arguments[i]);
}

// ---- Language -------------------------------------------------------------------------------

class ShellLanguage : public ::testing::Test
{
  protected:
    // The resource handle belongs to the whole process. Without this reset, a later test would
    // load its strings from the language container chosen here. It also runs when an ASSERT has
    // ended the test early.
    void TearDown() override
    {
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
        SetNuvelLanguage("");
    }
};

TEST_F(ShellLanguage, StoredIndexAskSwitchAndSystemLanguage)
{
    TestApp app;
    PrepareApp(app);
    app.SetRegistryKey("Veloq");
    app.userLanguage = 0x040C;
    // Nothing is stored yet, so the user's language decides: 0x040C is index 2, as in the table
    // above. From the next write on, the stored index has precedence over it.
    EXPECT_EQ(app.ChooseLanguage(), 2);
    EXPECT_EQ(app.dialogRuns, 0);
    app.WriteProfileInt("Language", "Index", 4);
    EXPECT_EQ(app.ChooseLanguage(), 4);
    // The ask switch runs the dialog; its choice wins, its Cancel leaves the stored index.
    app.WriteProfileInt("Language", "Ask", 1);
    app.dialogAnswer = 9;
    EXPECT_EQ(app.ChooseLanguage(), 9);
    app.dialogAnswer = -1;
    // Getting 4 again shows that the earlier answer 9 was used for that call without replacing the
    // stored index.
    EXPECT_EQ(app.ChooseLanguage(), 4);
    // Two runs for four calls: the dialog appears only while the ask switch is set.
    EXPECT_EQ(app.dialogRuns, 2);
}

TEST_F(ShellLanguage, ContainerOfTheChosenLanguageSuppliesTheStrings)
{
    TestApp app;
    PrepareApp(app);
    app.SetRegistryKey("Veloq");
    app.SetLanguageFolder(kLanguages);
    app.userLanguage = 0x0407;
    app.SetupLanguage();
    EXPECT_EQ(app.GetLanguageIndex(), 1);
    CString title;
    // LoadString is given no module, so it reads through the current resource handle. The German
    // title therefore proves that SetupLanguage switched that handle, not only the index.
    ASSERT_TRUE(title.LoadString(IDR_MAINFRAME));
    EXPECT_STREQ(title, "Kinemo (Deutsch)");
    EXPECT_EQ(CString(ResourceDllPath(0)), CString(kLanguages) + "kinemo_de.kres");
    EXPECT_EQ(CString(ResourceDllPath(4)), CString(kLanguages) + "nuvel_de.kres");
    for (int outside : {1, 2, 3, 5, 6, 9})
        EXPECT_STREQ(ResourceDllPath(outside), "") << outside;
}

TEST_F(ShellLanguage, MissingContainerOrIndexAboveNineIsLanguageZero)
{
    struct Case
    {
        int stored;
        // Null stands for the ordinary language folder.
        const char* folder;
    } cases[] = {{4, nullptr}, {12, nullptr}, {1, "/nonexistent/"}};
    // The rows fail for different reasons: 4 is a valid index without a container in the folder,
    // 12 is out of range, and 1 has a container but is looked up in a folder that does not exist.
    // Each must end in the same state: index 0, no container paths, and the program's own
    // resources.
    for (const Case& c : cases) {
        TestApp app;
        PrepareApp(app);
        app.SetRegistryKey("Veloq");
        app.SetLanguageFolder(c.folder ? c.folder : kLanguages);
        app.WriteProfileInt("Language", "Index", c.stored);
        app.SetupLanguage();
        EXPECT_EQ(app.GetLanguageIndex(), 0) << c.stored;
        for (int i = 0; i < kResourceDllEntries; ++i)
            EXPECT_STREQ(ResourceDllPath(i), "") << c.stored << " entry " << i;
        EXPECT_EQ(AfxGetResourceHandle(), ::GetModuleHandleA(nullptr));
        // The error messages keep their own language.
        char text[200] = {};
        VeloqLibErrorMessageReturned(VE_OUT_OF_MEMORY, text, sizeof text);
        EXPECT_NE(text[0], '\0');
    }
}

// ---- Working folder -------------------------------------------------------------------------

TEST(ShellWorkingFolder, WritableFolderIsStoredWithItsSlash)
{
    TestApp app;
    PrepareApp(app);
    app.SetRegistryKey("Veloq");
    std::string folder = ScratchFolder("work");
    // A file planted before the check, so that a write probe which overwrote or deleted an
    // existing file would show in the count and the content compared below.
    std::ofstream(folder + "kinemo.tmp") << "a user's file";
    // The scratch path ends in a slash; it is stored without one to show that the check adds the
    // slash and writes the corrected path back to the settings.
    std::string stored = folder.substr(0, folder.size() - 1);
    app.WriteProfileString("General", "WorkingFolder", stored.c_str());
    ASSERT_TRUE(app.CheckWorkingFolder());
    EXPECT_STREQ(app.GetWorkingFolder(), folder.c_str());
    EXPECT_STREQ(app.GetProfileString("General", "WorkingFolder", ""), folder.c_str());
    EXPECT_TRUE(app.browserStarts.empty());
    // The probe left nothing behind and took no file of the user's.
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    std::ifstream kept(folder + "kinemo.tmp");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "a user's file");
}

TEST(ShellWorkingFolder, ProgramFolderIsNeverStored)
{
    TestApp app;
    PrepareApp(app);
    app.SetRegistryKey("Veloq");
    ASSERT_TRUE(app.CheckWorkingFolder());
    EXPECT_EQ(app.GetWorkingFolder(), app.GetProgramFolder());
    // The default "none" comes back only if the entry is absent, so this tells a folder never
    // written from one written as some other text.
    EXPECT_STREQ(app.GetProfileString("General", "WorkingFolder", "none"), "none");
}

TEST(ShellWorkingFolder, UnusableFolderLoopsThroughTheBrowser)
{
    TestApp app;
    PrepareApp(app);
    app.SetRegistryKey("Veloq");
    app.WriteProfileString("General", "WorkingFolder", "/nonexistent/work/");
    std::string good = ScratchFolder("chosen");
    // The answers are used in turn. The first is unusable as well, which must send the check round
    // to a second browser; the second lacks its slash and is accepted with the slash added.
    app.browserAnswers = {"/still/not/there", CString(good.substr(0, good.size() - 1).c_str())};
    ASSERT_TRUE(app.CheckWorkingFolder());
    ASSERT_EQ(app.browserStarts.size(), 2u);
    EXPECT_STREQ(app.browserStarts[0], "/nonexistent/work/");
    EXPECT_STREQ(app.GetWorkingFolder(), good.c_str());
}

TEST(ShellWorkingFolder, CancelledBrowserEndsWithTheProgramFolder)
{
    TestApp app;
    PrepareApp(app);
    app.SetRegistryKey("Veloq");
    app.WriteProfileString("General", "WorkingFolder", "/nonexistent/work/");
    // No browser answer is queued, which counts as Cancel. The loop ends after this one browser
    // instead of asking again.
    EXPECT_FALSE(app.CheckWorkingFolder());
    EXPECT_EQ(app.GetWorkingFolder(), app.GetProgramFolder());
    EXPECT_EQ(app.browserStarts.size(), 1u);
}

// ---- Start-up -------------------------------------------------------------------------------

// A block of the memory-handle library made before start-up: the leak report at exit frees it.
struct StartupFailure
{
    const char* name;
    // Runs after the registry key is set and before InitInstance, so it can write settings that
    // start-up will read.
    void (*arrange)(TestApp& app);
    const char* commandLine;
    const char* expectedBox; // part of a message box's text, or null for none
    // Tells at which stage start-up stopped, by what earlier stages have left behind and later
    // ones have not yet touched.
    bool (*failedThere)(const TestApp& app);
};

TEST(ShellStartup, FailuresEndWithoutMainWindowAndWithTheLeakReport)
{
    // The rows follow the stages of InitInstance. A language failure comes before any version
    // check, a refused folder before there is a main frame, a missing frame after the strip
    // template exists, and a bad file name when the frame is already up but no document is open.
    const StartupFailure cases[] = {
        {"resource version 3",
         [](TestApp& app) {
             app.SetLanguageFolder(SHELL_TEST_LANGUAGES);
             app.WriteProfileInt("Language", "Index", 2);
         },
         "", "Ressources d'une autre version.",
         [](const TestApp& app) { return app.checksAsked.empty(); }},
        {"a refusing version check", [](TestApp& app) { app.refusingCheck = 6; }, "", nullptr,
         [](const TestApp& app) { return app.browserStarts.empty(); }},
        {"the working folder refused",
         [](TestApp& app) { app.WriteProfileString("General", "WorkingFolder", "/nonexistent/"); },
         "", nullptr,
         [](const TestApp& app) {
             return app.browserStarts.size() == 1 && app.GetMainFrame() == nullptr;
         }},
        {"no main frame", [](TestApp& app) { app.noMainFrame = true; }, "", nullptr,
         [](const TestApp& app) {
             return app.StripTemplate() != nullptr && app.m_pMainWnd == nullptr;
         }},
        {"a failed shell command", [](TestApp&) {}, "/nonexistent/walk.kinemo", nullptr,
         [](const TestApp& app) {
             return app.GetMainFrame() != nullptr &&
                    app.StripTemplate()->GetFirstDocPosition() == nullptr;
         }},
    };
    for (const StartupFailure& c : cases) {
        std::vector<MessageBoxCall> boxes;
        // Answers each message box at once, so that a failing start-up does not wait for a user,
        // and keeps the calls for the checks below.
        ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        auto app = std::make_unique<TestApp>();
        PrepareApp(*app, c.commandLine);
        app->SetRegistryKey("Veloq");
        c.arrange(*app);
        // Allocated before start-up and deliberately not freed here: the end of the application
        // has to release it even when InitInstance failed.
        MemoryHandle block = PLK_GlobalAlloc(2, 64, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        EXPECT_FALSE(app->InitInstance()) << c.name;
        EXPECT_TRUE(c.failedThere(*app)) << c.name;
        EndApp(*app);
        // Starts at -1 so that a statistics call which filled in nothing could not pass for zero
        // live blocks. It is read after EndApp because the blocks are released there.
        int live = -1;
        PLK_GetStatistics(nullptr, nullptr, nullptr, &live, nullptr);
        EXPECT_EQ(live, 0) << c.name;
        EXPECT_FALSE(PLK_VerifyPLKHandle(block, __FILE__, __LINE__)) << c.name;
        if (c.expectedBox) {
            ASSERT_FALSE(boxes.empty()) << c.name;
            EXPECT_NE(boxes[0].text.find(c.expectedBox), std::string::npos) << boxes[0].text;
            EXPECT_TRUE(boxes[0].style & MB_ICONSTOP) << c.name;
        }
        if (std::string(c.name) == "a refusing version check") {
            // The checks stop at the first refusal, in their order.
            EXPECT_EQ(app->checksAsked, (std::vector<int>{1, 2, 3, 4, 5, 6}));
            ASSERT_FALSE(boxes.empty());
            char text[300] = {};
            VeloqLibErrorMessageReturned(VE_INCOMPATIBLE_LIBRARIES, text, sizeof text);
            EXPECT_EQ(boxes[0].text, text);
        }
        // A case that selected a language can leave the handle on its container; the next case
        // must begin with the program's own resources.
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
        app.reset();
    }
}

// Fixture for tests that need a running main window. The test calls Start itself, because some
// must first write the file named on the command line or register a settings page.
class ShellStarted : public ::testing::Test
{
  protected:
    void Start(const char* commandLine = "")
    {
        m_app = std::make_unique<TestApp>();
        PrepareApp(*m_app, commandLine);
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        kinemo::testing::PumpUntilIdle();
    }
    void TearDown() override
    {
        // The app is already gone when a test ended it itself to look at the state after exit; the
        // check keeps it from being ended twice.
        if (m_app)
            EndApp(*m_app);
        m_app.reset();
    }
    std::unique_ptr<TestApp> m_app;
    // Borrowed from the application and not deleted here; it is of no use once the app has ended.
    CMainFrame* m_frame = nullptr;
};

TEST_F(ShellStarted, FrameTemplatesAndClipboardFormatsInTheirOrder)
{
    Start();
    EXPECT_STREQ(m_app->GetProfileString("Main Window", "x", "ok"), "ok");
    ASSERT_EQ(m_app->GetDocTemplateCount(), 2);
    POSITION position = m_app->GetFirstDocTemplatePosition();
    EXPECT_EQ(m_app->GetNextDocTemplate(position), m_app->StripTemplate());
    EXPECT_EQ(m_app->GetNextDocTemplate(position), m_app->PlaybackTemplate());
    // The order must match kPrivateClipFormatNames, since the loop pairs the two by index.
    uint16_t formats[5] = {m_frame->ClipFormatDocument, m_frame->ClipFormatFrameList,
                           m_frame->ClipFormatCanvasB, m_frame->ClipFormatCanvasA,
                           m_frame->ClipFormatImageMask};
    for (int i = 0; i < 5; ++i) {
        // Registering a name again returns the identifier it already has, so equality proves that
        // each member was registered under the name at its own index.
        EXPECT_EQ(formats[i], ::RegisterClipboardFormatA(kPrivateClipFormatNames[i])) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(formats[i], formats[j]);
    }
    // No document without one asked for; the first run starts maximised.
    EXPECT_EQ(m_app->StripTemplate()->GetFirstDocPosition(), nullptr);
    EXPECT_TRUE(m_frame->IsZoomed());
    // The version of the last run was read before the entry was overwritten: the app still reports
    // 0 for a first run while the settings already hold the current version.
    EXPECT_EQ(m_app->GetLastRunVersion(), 0u);
    EXPECT_EQ(static_cast<uint32_t>(m_app->GetProfileInt("General", "LastRunVersion", 0)),
              KinemoVersionNumber());
}

TEST_F(ShellStarted, FileOnTheCommandLineOpensThroughTheStripTemplate)
{
    std::string path = ScratchFolder("open") + "walk.kinemo";
    {
        // One frame: a file without frames opens no document.
        static const bool palisk = PLK_Initialize(0, 1, 0);
        (void)palisk;
        CFrameSet one;
        one.SetSize(4, 4);
        ASSERT_NE(one.InsertFrames(), nullptr);
        std::vector<BYTE> bytes;
        ASSERT_EQ(WriteOwnAnimation(one, &bytes, nullptr), VE_SUCCESS);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The quotes keep the path a single argument even if the scratch folder has a blank in its
    // name.
    Start(("\"" + path + "\"").c_str());
    POSITION position = m_app->StripTemplate()->GetFirstDocPosition();
    ASSERT_NE(position, nullptr);
    CDocument* document = m_app->StripTemplate()->GetNextDoc(position);
    // GetNextDoc moves the position on and sets it to null after the last document, so this means
    // that exactly one was opened.
    EXPECT_EQ(position, nullptr);
    EXPECT_STREQ(document->GetPathName(), path.c_str());
    EXPECT_NE(dynamic_cast<CAnimationDoc*>(document), nullptr);
    EXPECT_EQ(m_app->PlaybackTemplate()->GetFirstDocPosition(), nullptr);
}

// A 2 x 1 24-bit BMP, blue then red: the model's patterns read it through the modules.
TEST_F(ShellStarted, PatternsReadStillImagesThroughTheFormatModules)
{
    // The size of 62 is 54 header bytes plus one pixel row. Two pixels of three bytes make 6,
    // padded to 8 because BMP rows end on a multiple of four.
    const uint8_t bmp[] = {
        'B', 'M', 62, 0, 0, 0, 0, 0, 0,   0, 54, 0, 0, 0,          // file header
        40,  0,   0,  0, 2, 0, 0, 0, 1,   0, 0,  0, 1, 0,   24, 0, // info header
        0,   0,   0,  0, 8, 0, 0, 0, 0,   0, 0,  0, 0, 0,   0,  0,
        0,   0,   0,  0, 0, 0, 0, 0, 255, 0, 0,  0, 0, 255, 0,  0}; // blue, red, row padding
    std::string path = ScratchFolder("pattern") + "two.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    Start();
    CPattern pattern;
    ASSERT_EQ(pattern.Load(path.c_str()), VE_SUCCESS);
    ASSERT_NE(pattern.GetImage(), nullptr);
    vdibcore::DibView image(pattern.GetImage(), "test");
    ASSERT_TRUE(image);
    EXPECT_EQ(image.layout().width, 2);
    EXPECT_EQ(image.layout().height, 1);
    const BYTE* row = image.RowFromTop(0);
    // The bytes of a 24-bit pixel lie in the order blue, green, red, so blue reads 255, 0, 0 and
    // red 0, 0, 255.
    EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[3], row[4], row[5]}),
              (std::vector<int>{255, 0, 0, 0, 0, 255}));
    EndApp(*m_app);
    m_app.reset();
    EXPECT_NE(CPattern().Load(path.c_str()), VE_SUCCESS); // no reader once the hosts are gone
}

TEST_F(ShellStarted, ViewOptionsOpensTheSheetWithTheRegisteredPages)
{
    // Registered before Start, so the page is already known when the application sets up its
    // registry.
    RegisterSettingsPage(
        23977, [](UINT) -> CPropertyPage* { return new CPropertyPage(31000); }, "Test page");
    Start();
    ASSERT_NE(GetPageRegistry(), nullptr);
    EXPECT_EQ(GetPageRegistry(), m_app->GetPageRegistry());
    int shown = 0;
    kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
        ++shown;
        EXPECT_NE(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
        ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    // The sheet is modal, so this call returns only after the script has closed it, and the count
    // is final by then.
    m_frame->SendMessage(WM_COMMAND, ID_VIEW_OPTIONS, 0);
    EXPECT_EQ(shown, 1);
}

TEST_F(ShellStarted, TimerProcedureSendsTheRefreshOnce)
{
    Start();
    int before = m_frame->FrameToolsRefreshes();
    m_frame->StartFrameToolsTimer(10);
    // Waits for the first tick for at most 200 rounds of 5 ms, about a second, so that a timer
    // which never fires fails the test instead of hanging it.
    for (int i = 0; i < 200 && m_frame->FrameToolsRefreshes() == before; ++i) {
        kinemo::testing::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Killed on its first tick: no second refresh however long the loop runs.
    for (int i = 0; i < 10; ++i) {
        kinemo::testing::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m_frame->FrameToolsRefreshes(), before + 1);
}

TEST_F(ShellStarted, StartUpInstallsTheFilterListBehindTheAssociationDialog)
{
    Start();
    // The setter returns the opener it replaces, which is the way to read it here. The next line
    // puts it back at once so that the running app keeps its opener.
    const FilterListOpener installed = SetFilterListOpener(nullptr);
    SetFilterListOpener(installed);
    EXPECT_EQ(installed, &OpenFilterList);
    EndApp(*m_app);
    m_app.reset();
    // Null as the previous opener shows that ending the app withdrew it, leaving no pointer to a
    // function whose application is gone.
    EXPECT_EQ(SetFilterListOpener(nullptr), nullptr);
}

TEST_F(ShellStarted, SetActiveFramesWithoutAnActiveAnimationIsRefused)
{
    Start();
    CFrameSet frames;
    EXPECT_EQ(m_app->SetActiveFrames(&frames), VE_NO_IMAGE);
    // The frame set is a local of this test, so a refused call must not leave its address behind
    // in the application.
    EXPECT_EQ(m_app->FramesBeingInstalled(), nullptr);
}

TEST_F(ShellStarted, ExitIsRefusedWhileADocumentIsBusy)
{
    Start();
    // A null path makes a new, untitled document instead of opening a file.
    CDocument* document = m_app->StripTemplate()->OpenDocumentFile(nullptr);
    auto* animation = dynamic_cast<CAnimationDoc*>(document);
    ASSERT_NE(animation, nullptr);
    animation->BeginDocumentBusy();
    EXPECT_TRUE(m_app->AnyDocumentBusy());
    m_frame->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
    kinemo::testing::PumpUntilIdle();
    // The exit command has been handled and the queue emptied, so a window that still exists means
    // the exit was refused, not just delayed.
    EXPECT_TRUE(::IsWindow(m_frame->m_hWnd));
    animation->EndDocumentBusy();
    EXPECT_FALSE(m_app->AnyDocumentBusy());
}

TEST_F(ShellStarted, MainFrameLooksAsStored)
{
    Start();
    // The first run starts maximised. The frame is restored before it gets a fixed size, so that
    // the picture does not depend on the size of the screen.
    m_frame->ShowWindow(SW_RESTORE);
    m_frame->SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOZORDER);
    kinemo::testing::PumpUntilIdle();
    ExpectLooksAsStored(kinemo::testing::SnapshotWindow(m_frame->m_hWnd), "main_frame");
}

TEST_F(ShellStarted, AboutBoxLooksAsStored)
{
    Start();
    kinemo::testing::Snapshot shot;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        kinemo::testing::PumpUntilIdle();
        // Taken inside the script, because the dialog's window is gone once the command returns.
        shot = kinemo::testing::SnapshotWindow(dialog);
        ::EndDialog(dialog, IDOK);
    });
    m_frame->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
    // A width of zero would mean that the script never ran and there is nothing to compare.
    ASSERT_GT(shot.width, 0);
    ExpectLooksAsStored(shot, "about");
}

TEST_F(ShellStarted, BrowsingForAnImageRemembersOnlyWhatWasChosen)
{
    Start();
    std::filesystem::path folder = std::filesystem::path(std::getenv("KINEMO_HOME")) / "browse";
    std::filesystem::create_directories(folder);
    // The content is no real picture: browsing needs a file that exists and does not decode it.
    std::ofstream(folder / "tile.png") << "x";
    m_app->WriteProfileString("General", "ImageFolder", folder.c_str());

    CString path = "kept", title = "kept too";
    {
        // The inner scope removes this script before the next one is installed, so each browse
        // call meets only its own answer.
        kinemo::testing::ScopedDialogScripts cancel(
            {[](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDCANCEL); }});
        EXPECT_EQ(BrowseForImageFile(path, title), 0);
        EXPECT_EQ(cancel.ran(), 1);
    }
    // Cancel must leave both strings as the caller passed them, neither emptied nor half filled.
    EXPECT_STREQ(path, "kept");
    EXPECT_STREQ(title, "kept too");
    EXPECT_STREQ(m_app->GetProfileString("General", "LastImageFile", "none"), "none");

    {
        kinemo::testing::ScopedDialogScripts choose(
            {kinemo::testing::FileNameAnswer((folder / "tile.png").string())});
        ASSERT_EQ(BrowseForImageFile(path, title), 1);
    }
    EXPECT_EQ(std::filesystem::path((LPCSTR)path), folder / "tile.png");
    EXPECT_STREQ(title, "tile"); // the title has no extension
    EXPECT_EQ(
        std::filesystem::path((LPCSTR)m_app->GetProfileString("General", "LastImageFile", "")),
        folder / "tile.png");
}

} // namespace
} // namespace shell_test
