// The command line's shell command: arguments parsed into a CCommandLineInfo, and the command
// carried out through the application's document seams.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Overrides the two document seams so a test can see what the shell command asked for without
// opening anything. Both log into m_calls in the order they run.
class CShellApp : public CWinApp
{
  public:
    CShellApp() : CWinApp("Shell Test") {}
    std::vector<std::string> m_calls;
    void OnFileNew() override { m_calls.push_back("new"); }
    CDocument* OpenDocumentFile(LPCSTR lpszFileName) override
    {
        // The entry goes in before the answer is chosen, so a failed open leaves its trace too:
        // "missing.gif" logs "open missing.gif" and then returns null. The pointer returned for
        // "good.gif" is really the application, so it may be compared with null but never used as
        // a document.
        m_calls.push_back(std::string("open ") + lpszFileName);
        // Any non-null answer stands for an opened document here.
        return std::string(lpszFileName) == "good.gif" ? reinterpret_cast<CDocument*>(this)
                                                       : nullptr;
    }
};

// The rows pin the awkward cases. A path that begins with a slash, "/home/u/anim.gif", must be
// taken as a file although a slash also introduces switches. An unknown switch is passed over and
// the file after it is still opened. Switches match in either letter case, as "/p" and "-P" show.
TEST(AfxCommandLine, ArgumentsGiveTheShellCommandItsFileAndFlags)
{
    using Info = CCommandLineInfo;
    struct Case
    {
        const char* line;
        int command;
        const char* file;
        const char* printer;
        const char* port;
        BOOL splash;
    } cases[] = {
        {"", Info::FileNew, "", "", "", TRUE},
        {"anim.gif", Info::FileOpen, "anim.gif", "", "", TRUE},
        {"\"/home/u/my anim.gif\"", Info::FileOpen, "/home/u/my anim.gif", "", "", TRUE},
        {"/home/u/anim.gif", Info::FileOpen, "/home/u/anim.gif", "", "", TRUE},
        {"/p anim.gif", Info::FilePrint, "anim.gif", "", "", TRUE},
        {"-P anim.gif", Info::FilePrint, "anim.gif", "", "", TRUE},
        {"/pt anim.gif Plotter drv lpt9", Info::FilePrintTo, "anim.gif", "Plotter", "lpt9", TRUE},
        {"/Embedding", Info::FileNew, "", "", "", FALSE},
        {"-automation x.gif", Info::FileOpen, "x.gif", "", "", FALSE},
        {"/unregserver", Info::AppUnregister, "", "", "", TRUE},
        {"-Register", Info::AppRegister, "", "", "", TRUE},
        {"-unknown x.gif", Info::FileOpen, "x.gif", "", "", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CShellApp app;
        // The copy gives the command line writable storage, which a literal would not. It has to
        // stay alive until ParseCommandLine has read it through m_lpCmdLine.
        std::string line = c.line;
        app.m_lpCmdLine = line.data();
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(c.command, (int)info.m_nShellCommand);
        EXPECT_STREQ(c.file, info.m_strFileName);
        EXPECT_STREQ(c.printer, info.m_strPrinterName);
        EXPECT_STREQ(c.port, info.m_strPortName);
        EXPECT_EQ(c.splash, info.m_bShowSplash);
    }
}

// TRUE lets start-up go on. Printing depends on the open, so a missing file gives FALSE after one
// logged attempt, while AppUnregister gives FALSE without touching a document.
TEST(AfxCommandLine, TheShellCommandAnswersWhetherStartUpGoesOn)
{
    using Info = CCommandLineInfo;
    struct Case
    {
        int command;
        const char* file;
        BOOL expected;
        std::vector<std::string> calls;
    } cases[] = {
        {Info::FileNew, "", TRUE, {"new"}},
        {Info::FileNothing, "", TRUE, {}},
        {Info::FileOpen, "good.gif", TRUE, {"open good.gif"}},
        {Info::FileOpen, "missing.gif", FALSE, {"open missing.gif"}},
        {Info::FilePrint, "missing.gif", FALSE, {"open missing.gif"}},
        {Info::AppUnregister, "", FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CShellApp app;
        CCommandLineInfo info;
        // Taking the type from the field itself lets the table hold plain ints without naming the
        // enumeration.
        info.m_nShellCommand = static_cast<decltype(info.m_nShellCommand)>(c.command);
        info.m_strFileName = c.file;
        EXPECT_EQ(c.expected, app.ProcessShellCommand(info));
        EXPECT_EQ(c.calls, app.m_calls);
    }
}

TEST(AfxCommandLine, DocumentTemplatesAreKeptInTheOrderAdded)
{
    // The templates are the application shell's classes; only their addresses matter here.
    static char first, second;
    auto* a = reinterpret_cast<CDocTemplate*>(&first);
    auto* b = reinterpret_cast<CDocTemplate*>(&second);
    CShellApp app;
    app.AddDocTemplate(a);
    app.AddDocTemplate(b);
    app.AddDocTemplate(a); // once only
    app.AddDocTemplate(nullptr);
    ASSERT_EQ(2, app.GetDocTemplateCount());
    // GetNextDocTemplate moves pos on as it returns each entry, so after the second of the two
    // templates pos must be null.
    POSITION pos = app.GetFirstDocTemplatePosition();
    EXPECT_EQ(a, app.GetNextDocTemplate(pos));
    EXPECT_EQ(b, app.GetNextDocTemplate(pos));
    EXPECT_EQ(nullptr, pos);
    EXPECT_FALSE(app.IsShellOpenEnabled());
    app.EnableShellOpen();
    EXPECT_TRUE(app.IsShellOpenEnabled());
}

} // namespace
