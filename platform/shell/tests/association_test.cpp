/*
 * Checks how file types are tied to a program and released again. The first tests feed text
 * straight to the functions that edit mimeapps.list and desktop entries and compare the whole
 * result. The fixture's tests then run the real xdg-mime and desktop-file-validate on folders
 * below a test root, so what Associate writes is judged by the tools that read it. Each of those
 * tests starts from the fixture's environment, with the machine's own defaults kept out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kinemo_desktop.h"
#include "shell_test_support.h"
#include "shlobj.h"

namespace {

using kinemo::shell::DesktopResult;

// Only the default section is edited, and an id must match whole: kk.desktop is not k.desktop. A
// key whose last program goes loses its line, a list that keeps some is written back with a
// closing semicolon, and a line that never named the program keeps its form. Carriage returns and
// a missing last newline are covered too.
TEST(MimeApps, OnlyTheProgramsOwnDefaultsAreTakenBack)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"[Default Applications]\nimage/gif=k.desktop\nimage/png=other.desktop;\n",
         "[Default Applications]\nimage/png=other.desktop;\n"},
        {"[Default Applications]\nimage/gif=other.desktop;k.desktop;more.desktop\n",
         "[Default Applications]\nimage/gif=other.desktop;more.desktop;\n"},
        // Other sections, comments and unknown lines stay as they were.
        {"# mine\n[Added Associations]\nimage/gif=k.desktop;\n[Default Applications]\r\n"
         "image/gif=k.desktop;\r\nbroken line\n",
         "# mine\n[Added Associations]\nimage/gif=k.desktop;\n[Default Applications]\r\n"
         "broken line\n"},
        {"[Default Applications]\nimage/gif=kk.desktop;\n",
         "[Default Applications]\nimage/gif=kk.desktop;\n"},
        {"", ""},
        {"[Default Applications]\nimage/gif=k.desktop", "[Default Applications]\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinemo::shell::RemoveDefaultsFromMimeApps(c.before, "k.desktop"), c.after)
            << c.before;
}

// The type list narrows the removal: image/gif keeps k.desktop because it is not listed. image/png
// loses one of its two programs, and image/jpeg loses its whole line.
TEST(MimeApps, WithTypesOnlyTheirDefaultsAreTakenBack)
{
    const std::string before = "[Default Applications]\nimage/gif=k.desktop;\n"
                               "image/png=other.desktop;k.desktop;\nimage/jpeg=k.desktop;\n";
    EXPECT_EQ(
        kinemo::shell::RemoveDefaultsFromMimeApps(before, "k.desktop", {"image/png", "image/jpeg"}),
        "[Default Applications]\nimage/gif=k.desktop;\nimage/png=other.desktop;\n");
}

// Unlike a default, a MimeType key that runs empty stays as "MimeType=". Only the named types
// leave the list, so video/x-msvideo remains.
TEST(DesktopEntry, TheTypesLeaveTheMimeTypeKeyOnly)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nName=K\nMimeType=image/gif;image/png;video/x-msvideo;\nExec=k\n",
         "[Desktop Entry]\nName=K\nMimeType=video/x-msvideo;\nExec=k\n"},
        {"[Desktop Entry]\nMimeType=image/gif\n", "[Desktop Entry]\nMimeType=\n"},
        // Another group's key of that name and lines that are no keys stay as they were.
        {"[Desktop Action x]\nMimeType=image/gif;\n[Desktop Entry]\r\nbroken\n",
         "[Desktop Action x]\nMimeType=image/gif;\n[Desktop Entry]\r\nbroken\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinemo::shell::RemoveTypesFromDesktopEntry(c.before, {"image/gif", "image/png"}),
                  c.after)
            << c.before;
}

// The two rounds of escaping multiply: a dollar sign gains two backslashes, and a single backslash
// ends up as four. The first case shows that a path with nothing to escape is quoted as well.
TEST(DesktopExec, ArgumentsAreQuotedByTheEntryRules)
{
    EXPECT_EQ(kinemo::shell::QuoteDesktopExecArgument("/opt/kinemo/kinemo"),
              "\"/opt/kinemo/kinemo\"");
    // '"' '`' '$' '\' get a backslash inside the quotes, '%' doubles, then every backslash is
    // escaped once more for the string value.
    EXPECT_EQ(kinemo::shell::QuoteDesktopExecArgument("/a b/$x`\"\\100%"),
              "\"/a b/\\\\$x\\\\`\\\\\"\\\\\\\\100%%\"");
}

// Gives each test a program path that is awkward to quote and a desktop environment that does not
// depend on the machine. The tests are skipped where the tools are missing.
class AssociationTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (kinemo::shell::FindProgramInPath("xdg-mime").empty() ||
            kinemo::shell::FindProgramInPath("desktop-file-validate").empty())
            GTEST_SKIP() << "xdg-utils and desktop-file-utils are installed by the test set-up";
        // The space and the dollar sign in the folder's name force the Exec line through both the
        // quoting and the escaping.
        m_program = m_root + "/Kinemo $app/kinemo";
        mkdir((m_root + "/Kinemo $app").c_str(), 0700);
        Write(m_program, "#!/bin/false\n");
        chmod(m_program.c_str(), 0755);
        // The xdg tools detect the running desktop by these variables, so leaving them set would
        // let the answers vary with the session.
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("DESKTOP_SESSION");
        // The machine's own defaults (a package's mimeinfo.cache) must not answer for the
        // test's types: the system folders hold only the shared MIME database.
        std::string system = m_root + "/system";
        mkdir(system.c_str(), 0700);
        // The tools still need the shared database to know which type an extension such as gif
        // has.
        ASSERT_EQ(symlink("/usr/share/mime", (system + "/mime").c_str()), 0);
        setenv("XDG_DATA_DIRS", system.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
    }

    // What xdg-mime answers as the default of a type, without its newline.
    std::string QueryDefault(const std::string& type)
    {
        std::string tool = kinemo::shell::FindProgramInPath("xdg-mime");
        std::string out = m_root + "/query.out";
        EXPECT_EQ(kinemo::shell::RunProgram({tool, "query", "default", type}, 30000, out), 0);
        std::string text = Read(out);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    std::string m_program;
};

// Another program's default is set up first, then the association is made and removed, so every
// step can be checked for leaving that default alone.
TEST_F(AssociationTest, TheEntryIsValidTheDefaultsAreSetAndRemovalKeepsOthers)
{
    std::string tool = kinemo::shell::FindProgramInPath("xdg-mime");
    ASSERT_EQ(kinemo::shell::RunProgram({tool, "default", "other.desktop", "image/jpeg"}, 30000),
              0);
    mkdir((m_home + "/.local/share/applications").c_str(), 0700);
    // Gives other.desktop a real entry that claims image/jpeg, so that the default set above names
    // an application that exists.
    Write(m_home + "/.local/share/applications/other.desktop",
          "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n"
          "MimeType=image/jpeg;\n");
    // "GIF" in capitals checks that extensions match without regard to case. The last member
    // defines a type of its own with a file pattern, and that type must become a default like the
    // known ones.
    kinemo::shell::Association association{
        "kinemo-test.desktop",
        "Kinemo",
        m_program,
        {"GIF", "png"},
        {{"application/x-kinemo-test-cursor", "Animated cursor", "*.kinemotestani"}}};
    EXPECT_EQ(kinemo::shell::MimeTypesOfExtensions({"GIF"}),
              (std::vector<std::string>{"image/gif"}));
    ASSERT_EQ(kinemo::shell::Associate(association), DesktopResult::Done);
    std::string entry = m_home + "/.local/share/applications/kinemo-test.desktop";
    // The literal stands for two backslashes before $app in the file: one from the quoting,
    // doubled by the string escape.
    EXPECT_NE(Read(entry).find("Exec=\"" + m_root + "/Kinemo \\\\$app/kinemo\" %F"),
              std::string::npos)
        << Read(entry);
    std::string validate = kinemo::shell::FindProgramInPath("desktop-file-validate");
    EXPECT_EQ(kinemo::shell::RunProgram({validate, entry}, 30000), 0) << Read(entry);
    EXPECT_EQ(QueryDefault("image/gif"), "kinemo-test.desktop");
    EXPECT_EQ(QueryDefault("image/png"), "kinemo-test.desktop");
    EXPECT_EQ(QueryDefault("application/x-kinemo-test-cursor"), "kinemo-test.desktop");
    EXPECT_EQ(QueryDefault("image/jpeg"), "other.desktop");
    // No result is checked here; the call only has to return.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);

    ASSERT_EQ(kinemo::shell::RemoveAssociation("kinemo-test.desktop"), DesktopResult::Done);
    // The id is searched for in the whole file, so no section may still name it.
    EXPECT_EQ(Read(m_home + "/.config/mimeapps.list").find("kinemo-test.desktop"),
              std::string::npos);
    EXPECT_NE(Read(m_home + "/.config/mimeapps.list").find("image/jpeg=other.desktop"),
              std::string::npos);
    EXPECT_EQ(QueryDefault("image/jpeg"), "other.desktop");
}

// Removal of some types must keep the entry and the other defaults, unlike RemoveAssociation,
// which takes back the whole association.
TEST_F(AssociationTest, RemovingTypesRewritesTheEntryWithoutThem)
{
    kinemo::shell::Association association{
        "kinemo-test.desktop", "Kinemo", m_program, {"gif", "png"}, {}};
    ASSERT_EQ(kinemo::shell::Associate(association), DesktopResult::Done);
    // For RemoveAssociatedTypes the extensions name what goes, not what stays.
    association.extensions = {"png"};
    ASSERT_EQ(kinemo::shell::RemoveAssociatedTypes(association), DesktopResult::Done);
    std::string entry = m_home + "/.local/share/applications/kinemo-test.desktop";
    // The newlines on both sides pin the whole line, so a leftover image/png in the list would
    // fail the search.
    EXPECT_NE(Read(entry).find("\nMimeType=image/gif;\n"), std::string::npos) << Read(entry);
    std::string validate = kinemo::shell::FindProgramInPath("desktop-file-validate");
    EXPECT_EQ(kinemo::shell::RunProgram({validate, entry}, 30000), 0) << Read(entry);
    EXPECT_EQ(QueryDefault("image/gif"), "kinemo-test.desktop");
    // Any other answer will do, an empty one included; the type just must not lead back to this
    // program.
    EXPECT_NE(QueryDefault("image/png"), "kinemo-test.desktop");
    // Without an entry nothing is written.
    association.desktopId = "absent.desktop";
    ASSERT_EQ(kinemo::shell::RemoveAssociatedTypes(association), DesktopResult::Done);
    struct stat s;
    EXPECT_NE(stat((m_home + "/.local/share/applications/absent.desktop").c_str(), &s), 0);
}

// Each case spoils one field of an otherwise good association: a path in the id, a line break that
// would add a key to the entry, a relative program, a semicolon that would split the type list,
// and a type that is not of the form a/b.
TEST_F(AssociationTest, BadNamesAreRefusedBeforeAnythingIsWritten)
{
    using A = kinemo::shell::Association;
    const A cases[] = {
        A{"../evil.desktop", "K", m_program, {"gif"}, {}},
        A{"k.desktop", "K\nExec=rm", m_program, {"gif"}, {}},
        A{"k.desktop", "K", "relative/kinemo", {"gif"}, {}},
        A{"k.desktop", "K", m_program, {"g;if"}, {}},
        A{"k.desktop", "K", m_program, {"gif"}, {{"not a type", "x", "*.x"}}},
    };
    for (const A& a : cases)
        EXPECT_EQ(kinemo::shell::Associate(a), DesktopResult::BadArgument) << a.desktopId;
    struct stat s;
    // The missing folder proves the order: all checks come before the first write.
    EXPECT_NE(stat((m_home + "/.local/share/applications").c_str(), &s), 0);
}

} // namespace
