#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "kinemo_desktop.h"
#include "shell_test_support.h"
#include "shellapi.h"
#include "windows.h"

namespace {

using Strings = std::vector<std::string>;

class ShellExecuteTest : public ShellTest
{
  protected:
    // Runs and waits for the program; answers FALSE without waiting when it did not start.
    BOOL Run(SHELLEXECUTEINFOA& info)
    {
        info.cbSize = sizeof info;
        // Without this flag hProcess is not handed back. With it the caller owns the handle, hence
        // the CloseHandle after the wait.
        info.fMask |= SEE_MASK_NOCLOSEPROCESS;
        BOOL started = ShellExecuteExA(&info);
        if (started) {
            EXPECT_NE(info.hProcess, nullptr);
            EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
            CloseHandle(info.hProcess);
        }
        return started;
    }
};

// The parameters mix quoting rules with text a shell would act on. Only spaces outside quotes
// split, so $(touch pwned) arrives as two plain arguments, and a backslash is special only before
// a quote: back\slash stays, while the doubled one at the end of tail becomes one.
TEST_F(ShellExecuteTest, AProgramGetsExactlyTheArgumentsItWasGiven)
{
    std::string work = m_root + "/work folder";
    mkdir(work.c_str(), 0700);
    SHELLEXECUTEINFOA info{};
    info.lpFile = KINEMO_ARGV_RECORDER;
    info.lpParameters = "plain \"two words\" \"a \\\"quote\\\"\" ; $(touch pwned) `id` 'single' "
                        "back\\slash \"tail\\\\\"";
    info.lpDirectory = work.c_str();
    ASSERT_TRUE(Run(info));
    // By the ShellExecute convention values above 32 mean success and lower ones are error codes.
    EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
    EXPECT_EQ(Recorded(),
              (Strings{work, KINEMO_ARGV_RECORDER, "plain", "two words", "a \"quote\"", ";",
                       "$(touch", "pwned)", "`id`", "'single'", "back\\slash", "tail\\"}));
    struct stat s;
    // The program ran in the work folder, so a touch by a shell would have left its file there.
    EXPECT_NE(stat((work + "/pwned").c_str(), &s), 0) << "nothing was interpreted";
}

TEST_F(ShellExecuteTest, DocumentsAndFoldersGoToTheDesktopOpener)
{
    StandIn("xdg-open");
    std::string document = m_root + "/my $(frame) ; 'one'.gif";
    Write(document, "GIF89a");
    // The cast gives the list one element type; a bare nullptr beside string literals could not be
    // deduced.
    for (const char* verb : {static_cast<const char*>(nullptr), "open", "edit"}) {
        SHELLEXECUTEINFOA info{};
        info.lpVerb = verb;
        info.lpFile = document.c_str();
        info.lpParameters = "--ignored";
        ASSERT_TRUE(Run(info));
        Strings got = Recorded();
        // Folder, tool and document make three; a fourth entry would mean that the parameters had
        // been passed to the opener.
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1], m_bin + "/xdg-open");
        EXPECT_EQ(got[2], document);
    }
    // A relative name is taken from the given folder; '\' is read as '/'.
    mkdir((m_root + "/docs").c_str(), 0700);
    Write(m_root + "/docs/sheet.txt", "x");
    SHELLEXECUTEINFOA info{};
    info.lpFile = "docs\\sheet.txt";
    info.lpDirectory = m_root.c_str();
    ASSERT_TRUE(Run(info));
    EXPECT_EQ(Recorded().back(), m_root + "/docs/sheet.txt");
}

// The codes tell a missing file in an existing folder from a missing folder. The bad working
// folder answers its own code although the opener is missing as well, so it is checked first.
TEST_F(ShellExecuteTest, FailuresAnswerTheirCodes)
{
    struct Case
    {
        const char* verb;
        std::string file;
        const char* directory;
        intptr_t code;
        DWORD error;
    };
    Write(m_root + "/picture.png", "x");
    const Case cases[] = {
        {nullptr, m_root + "/missing.gif", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
        {nullptr, m_root + "/none/missing.gif", nullptr, SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {"print", m_root + "/picture.png", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {nullptr, m_root + "/picture.png", "/no/such/folder", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        // No xdg-open anywhere in PATH.
        {nullptr, m_root + "/picture.png", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
    };
    // This folder holds no xdg-open yet, and an installed one must not be found.
    setenv("PATH", m_bin.c_str(), 1);
    for (const Case& c : cases) {
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        info.lpVerb = c.verb;
        info.lpFile = c.file.c_str();
        info.lpDirectory = c.directory;
        EXPECT_FALSE(ShellExecuteExA(&info)) << c.file;
        EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), c.code) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
    }
    // ShellExecuteA has no structure to fill, so its return value carries the code itself.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(
                  nullptr, "open", (m_root + "/missing").c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_FNF);
}

TEST_F(ShellExecuteTest, ToolsAreFoundOnlyInAbsolutePathEntries)
{
    std::string relative = m_root + "/rel";
    mkdir(relative.c_str(), 0700);
    ASSERT_EQ(symlink(KINEMO_ARGV_RECORDER, (relative + "/xdg-open").c_str()), 0);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    // Three entries lead to the current folder or below it: a relative one, an empty one and a
    // dot. The link in rel would be found from here, so an empty answer proves that such entries
    // are skipped.
    setenv("PATH", (std::string("rel::.:") + m_bin).c_str(), 1);
    EXPECT_EQ(kinemo::shell::FindProgramInPath("xdg-open"), "");
    // The working folder belongs to the whole process, so it is put back before going on.
    ASSERT_EQ(chdir(previous), 0);
    StandIn("xdg-open");
    EXPECT_EQ(kinemo::shell::FindProgramInPath("xdg-open"), m_bin + "/xdg-open");
    EXPECT_EQ(kinemo::shell::FindProgramInPath("../bin/xdg-open"), "");
}

// Walks through the results in turn: no tool, success, a tool that fails, and a file that does not
// exist. The quotes in the file name must reach the tool untouched.
TEST_F(ShellExecuteTest, MailGoesToXdgEmailWithTheAttachment)
{
    std::string file = m_root + "/frames \"best\".flm";
    Write(file, "x");
    setenv("PATH", m_bin.c_str(), 1);
    EXPECT_EQ(kinemo::shell::SendMailWithAttachment(file),
              kinemo::shell::DesktopResult::ToolMissing);
    StandIn("xdg-email");
    EXPECT_EQ(kinemo::shell::SendMailWithAttachment(file), kinemo::shell::DesktopResult::Done);
    Strings got = Recorded();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], "--attach");
    EXPECT_EQ(got[3], file);
    // Makes the recorder end with status 3, which RunProgram returns and the mail function takes
    // as a failure.
    setenv("KINEMO_ARGV_EXIT", "3", 1);
    EXPECT_EQ(kinemo::shell::SendMailWithAttachment(file),
              kinemo::shell::DesktopResult::ToolFailed);
    EXPECT_EQ(kinemo::shell::SendMailWithAttachment(m_root + "/missing"),
              kinemo::shell::DesktopResult::BadArgument);
}

} // namespace
