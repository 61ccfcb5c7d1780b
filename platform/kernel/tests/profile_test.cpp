/*
 * Checks the Win32 profile (INI) calls against real files, both through the API and by looking at
 * the bytes on disk. The fixture gives each of its tests a fresh folder with one settings.ini;
 * Read, Write and List go through the API, while FileText, WriteFileText and FolderEntries go
 * around it. Comparing the two sides shows that the calls keep no stale copy, preserve foreign
 * text and replace the file as a whole. The last two tests leave the fixture and cover the system
 * profile and bare file names, which both land in the configuration folder.
 */
#include <windows.h>

#include <kinemo_paths.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The bytes of a literal, embedded NULs included, without the literal's own terminator.
template <size_t N> std::string Bytes(const char (&literal)[N])
{
    // The length is passed because a string built from the pointer alone would stop at the first
    // embedded NUL.
    return std::string(literal, N - 1);
}

namespace fs = std::filesystem;

// Each test works on its own file in a folder of its own, so that a leftover file is seen.
class ProfileFile : public testing::Test
{
  protected:
    // The folder is named after the running test, so tests do not share files. It is emptied
    // first, because a settings.ini from an earlier run would change the results.
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::path(KinemoConfigFolder()) / (std::string("profile-") + info->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = (m_folder / "settings.ini").string();
    }

    // The default "?" tells a missing entry from one with an empty value. The length answered must
    // leave out the terminator, which the comparison with strlen checks.
    std::string Read(const char* section, const char* key, const char* defaultValue = "?")
    {
        char buffer[512];
        DWORD length = GetPrivateProfileStringA(section, key, defaultValue, buffer, sizeof buffer,
                                                m_path.c_str());
        EXPECT_EQ(length, std::strlen(buffer));
        return std::string(buffer, length);
    }

    bool Write(const char* section, const char* key, const char* value)
    {
        return WritePrivateProfileStringA(section, key, value, m_path.c_str()) != FALSE;
    }

    // A null-separated list as the names it holds.
    std::vector<std::string> List(const char* section)
    {
        // A null key asks for the key names of the section, and a null section for the section
        // names.
        char buffer[4096];
        DWORD length =
            GetPrivateProfileStringA(section, nullptr, "", buffer, sizeof buffer, m_path.c_str());
        std::vector<std::string> names;
        // Each step skips a name and its NUL. For "a", "bb" the answer is 5: at goes 0, 2, 5 and
        // the loop ends. An empty list answers 0 and the loop is not entered.
        for (DWORD at = 0; at < length;) {
            names.emplace_back(buffer + at);
            at += static_cast<DWORD>(names.back().size()) + 1;
        }
        EXPECT_EQ(buffer[length], '\0');
        return names;
    }

    // Binary mode keeps the bytes as they are, so line ends can be compared exactly.
    std::string FileText() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void WriteFileText(const std::string& text) const
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // The iterator gives no fixed order, so comparing the result with a list is reliable for a
    // single entry.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_folder;
    std::string m_path;
};

using Names = std::vector<std::string>;

TEST_F(ProfileFile, SurvivesAReadFromDiskByAnotherReader)
{
    ASSERT_TRUE(Write("General", "DisplayRGB", "1"));
    ASSERT_TRUE(Write("General", "Folder", "/home/someone/films"));
    ASSERT_TRUE(Write("Tessary\\Spin", "Angle", "12.500000"));
    // The file is a plain INI file any reader understands.
    EXPECT_EQ(FileText(), "[General]\nDisplayRGB=1\nFolder=/home/someone/films\n[Tessary\\Spin]\n"
                          "Angle=12.500000\n");
    EXPECT_EQ(Read("General", "DisplayRGB"), "1");
    EXPECT_EQ(Read("Tessary\\Spin", "Angle"), "12.500000");
    // A file written by someone else is read as it is now, not as it was.
    WriteFileText("[General]\nDisplayRGB=0\n");
    // The file was changed behind the API's back, so an answer from memory would still give 1 here
    // and the old Folder below.
    EXPECT_EQ(Read("General", "DisplayRGB"), "0");
    EXPECT_EQ(Read("General", "Folder"), "?");
}

TEST_F(ProfileFile, MatchesSectionsAndKeysWithoutRegardToCase)
{
    ASSERT_TRUE(Write("ColorBox", "MRUColors", "1,2,3"));
    EXPECT_EQ(Read("COLORBOX", "mrucolors"), "1,2,3");
    ASSERT_TRUE(Write("colorbox", "MRUCOLORS", "4"));
    // One entry, still spelt as first written.
    EXPECT_EQ(List("ColorBox"), Names{"MRUColors"});
    EXPECT_EQ(List(nullptr), Names{"ColorBox"});
    EXPECT_EQ(Read("ColorBox", "MRUColors"), "4");
}

TEST_F(ProfileFile, ListsSectionsAndKeysAsDoubleNulTerminatedLists)
{
    ASSERT_TRUE(Write("First", "a", "1"));
    ASSERT_TRUE(Write("First", "bb", "2"));
    ASSERT_TRUE(Write("Second", "c", "3"));
    EXPECT_EQ(List(nullptr), (Names{"First", "Second"}));
    EXPECT_EQ(List("first"), (Names{"a", "bb"}));
    EXPECT_EQ(List("Missing"), Names{});

    struct Case
    {
        const char* section;
        DWORD size;
        DWORD answer;
        std::string bytes; // what the buffer holds, through the answer plus two
    };
    // "a", NUL, "bb", NUL makes 5 characters, and the closing NUL needs a sixth byte. When the
    // size is too small the answer is size minus 2, leaving room for both NULs: size 5 answers 3
    // and cuts "bb" to "b".
    const Case cases[] = {
        {"First", 64, 5, Bytes("a\0bb\0\0")}, // the whole list
        {"First", 6, 5, Bytes("a\0bb\0\0")},  // exactly fits
        {"First", 5, 3, Bytes("a\0b\0\0")},   // cut, still two NULs
        {"First", 3, 1, Bytes("a\0\0")},      {"First", 2, 0, Bytes("\0\0")},
        {"Missing", 8, 0, Bytes("\0\0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << " size " << c.size);
        // Filled with 'x' so that bytes written beyond the given size show up in the last check.
        std::string buffer(64, 'x');
        DWORD answer =
            GetPrivateProfileStringA(c.section, nullptr, "", buffer.data(), c.size, m_path.c_str());
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(buffer.substr(0, c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer.substr(c.size), std::string(64 - c.size, 'x')) << "wrote past the size";
    }
}

TEST_F(ProfileFile, KeepsAwkwardKeyNamesAndValuesExactly)
{
    struct Case
    {
        const char* key;
        const char* value;
    };
    // Each entry contains something the file format could take for syntax: an equals sign, a
    // bracket, a semicolon, quotes or outer blanks.
    const Case cases[] = {
        {"Dir=Clockwise", "1"},
        {"a=b=c", "two equals"},
        {"Back\\slash", "C:\\films\\a.flm"},
        {"Trailing\\", "x"},
        {"[Bracket", "not a section"},
        {";Semicolon", "not a comment"},
        {"=Leading", "y"},
        {"Spaced", "  blanks kept  "},
        {"Quoted", "\"in quotes\""},
        {"Single", "'single'"},
        {"Lone", "\""},
        {"Empty", ""},
        {"Utf8", "caf\xc3\xa9"},
    };
    // Everything is written before anything is read back, so the early entries must also survive
    // the rewrites made by the later ones.
    for (const Case& c : cases)
        ASSERT_TRUE(Write("Tessary\\Twist", c.key, c.value)) << c.key;
    Names keys;
    for (const Case& c : cases) {
        EXPECT_EQ(Read("Tessary\\Twist", c.key), c.value) << c.key;
        keys.push_back(c.key);
    }
    EXPECT_EQ(List("Tessary\\Twist"), keys);
    // An equals sign inside a key is stored as \= so that it is not taken for the one that ends
    // the key. The list above must give the name back without the backslash.
    EXPECT_NE(FileText().find("\nDir\\=Clockwise=1\n"), std::string::npos) << FileText();
    // "Dir" alone is another key.
    EXPECT_EQ(Read("Tessary\\Twist", "Dir"), "?");
}

TEST_F(ProfileFile, ReadsHandWrittenFilesAndKeepsTheirCommentsOnRewrite)
{
    // Mixes what people type by hand: CRLF ends, blanks around names, a line without an equals
    // sign, a header without its bracket and a section given twice in different case.
    WriteFileText("; settings written by hand\r\n"
                  "[Display]\r\n"
                  "  Mode = 2   \r\n"
                  "Title=\"  padded  \"\r\n"
                  "NoEquals\r\n"
                  "; Hidden=1\r\n"
                  "\r\n"
                  "[Unclosed\r\n"
                  "Key=unclosed section\r\n"
                  "[display]\r\n"
                  "Mode=9\r\n"
                  "Late=3\r\n");
    EXPECT_EQ(Read("Display", "Mode"), "2"); // the first of two
    EXPECT_EQ(Read("Display", "Late"), "3"); // a repeated section joins the first
    EXPECT_EQ(Read("Display", "Title"), "  padded  ");
    EXPECT_EQ(Read("Display", "NoEquals"), "?");
    EXPECT_EQ(Read("Display", "; Hidden"), "?");
    EXPECT_EQ(Read("Unclosed", "Key"), "unclosed section");
    EXPECT_EQ(List(nullptr), (Names{"Display", "Unclosed"}));
    // Mode appears once although two lines set it, and NoEquals is not a key. Late comes last
    // because its section joins the first Display.
    EXPECT_EQ(List("Display"), (Names{"Mode", "Title", "Late"}));

    ASSERT_TRUE(Write("Display", "Added", "new"));
    std::string text = FileText();
    // rfind from position 0 can match just at the start, so this asks whether the text begins with
    // the comment.
    EXPECT_EQ(text.rfind("; settings written by hand\n", 0), 0u) << text;
    EXPECT_NE(text.find("; Hidden=1\n"), std::string::npos) << text;
    // Lines the write did not touch keep their blanks, but their CRLF has become a plain LF.
    EXPECT_NE(text.find("  Mode = 2   \n"), std::string::npos) << text;
    EXPECT_EQ(Read("Display", "Added"), "new");
}

// The three mark bytes stand before the first bracket. They must not hide the section header, and
// they must still come first after a rewrite.
TEST_F(ProfileFile, KeepsAByteOrderMark)
{
    WriteFileText("\xEF\xBB\xBF[First]\nKey=1\n");
    EXPECT_EQ(Read("First", "Key"), "1");
    ASSERT_TRUE(Write("First", "Other", "2"));
    EXPECT_EQ(FileText(), "\xEF\xBB\xBF[First]\nKey=1\nOther=2\n");
}

TEST_F(ProfileFile, ReadsIntegersAsThePlatformDoes)
{
    struct Case
    {
        const char* text; // null: no such key
        UINT expected;
    };
    // Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0, not
    // the default. A minus sign wraps into the unsigned result: -7 arrives as 4294967289.
    const Case cases[] = {
        {"42", 42u},        {"-7", static_cast<UINT>(-7)},
        {"+5", 5u},         {"16777215", 16777215u},
        {"12abc", 12u},     {"abc", 0u},
        {" 9 ", 9u},        {"4294967295", 4294967295u},
        {"4294967296", 0u}, // wraps at 32 bits
        {"", 77u},          // empty: the default
        {nullptr, 77u},     // missing: the default
    };
    int index = 0;
    for (const Case& c : cases) {
        // The index also advances for the null case, so its key, Value10, is one that no case has
        // written.
        std::string key = "Value" + std::to_string(index++);
        if (c.text != nullptr) {
            ASSERT_TRUE(Write("Numbers", key.c_str(), c.text));
        }
        EXPECT_EQ(GetPrivateProfileIntA("Numbers", key.c_str(), 77, m_path.c_str()), c.expected)
            << (c.text ? c.text : "(missing)");
    }
    EXPECT_EQ(GetPrivateProfileIntA("No such", "Value0", -3, m_path.c_str()),
              static_cast<UINT>(-3));
}

// A null value deletes the key, a null key deletes the whole section with its header. The section
// is dropped as "drop" to show that deletion ignores case too.
TEST_F(ProfileFile, DeletesKeysAndSections)
{
    ASSERT_TRUE(Write("Keep", "a", "1"));
    ASSERT_TRUE(Write("Drop", "b", "2"));
    ASSERT_TRUE(Write("Drop", "c", "3"));
    ASSERT_TRUE(Write("Drop", "b", nullptr));
    EXPECT_EQ(Read("Drop", "b"), "?");
    EXPECT_EQ(List("Drop"), Names{"c"});
    ASSERT_TRUE(Write("drop", nullptr, nullptr));
    EXPECT_EQ(List(nullptr), Names{"Keep"});
    EXPECT_EQ(FileText(), "[Keep]\na=1\n");
    // Deleting what is not there succeeds and changes nothing.
    EXPECT_TRUE(Write("Drop", "b", nullptr));
    EXPECT_TRUE(Write("Nowhere", nullptr, nullptr));
    EXPECT_EQ(FileText(), "[Keep]\na=1\n");
}

TEST_F(ProfileFile, CutsLongValuesAndTidiesTheDefault)
{
    ASSERT_TRUE(Write("Text", "Long", "abcdefgh"));
    char buffer[8] = {};
    // A size of 4 holds three characters and the NUL, and the answer counts the three. A size of 1
    // has room for the NUL alone and answers 0.
    EXPECT_EQ(GetPrivateProfileStringA("Text", "Long", "", buffer, 4, m_path.c_str()), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(GetPrivateProfileStringA("Text", "Long", "", buffer, 1, m_path.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    // Trailing blanks are cut from the default, though a stored value keeps its own. A null
    // default counts as an empty one.
    EXPECT_EQ(Read("Text", "Missing", "fallback  "), "fallback");
    EXPECT_EQ(Read("Text", "Missing", nullptr), "");
}

TEST_F(ProfileFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(Write("A", "k", "1"));
    // An unusual mode, set before the rewrites, so the check below can tell whether the
    // replacement takes over the permissions of the old file.
    ASSERT_EQ(chmod(m_path.c_str(), 0640), 0);
    // A second name keeps the old file alive: a rewrite in place would change it too.
    fs::path before = m_folder / "before";
    fs::create_hard_link(m_path, before);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Write("A", "k", std::to_string(i).c_str()));
    std::ifstream old(before);
    std::stringstream oldText;
    oldText << old.rdbuf();
    EXPECT_EQ(oldText.str(), "[A]\nk=1\n");
    // The link has to go before the folder is listed, or it would be counted as a leftover.
    fs::remove(before);
    struct stat after
    {
    };
    ASSERT_EQ(stat(m_path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(), Names{"settings.ini"});
    EXPECT_EQ(FileText(), "[A]\nk=19\n");
}

TEST_F(ProfileFile, RefusesLineBreaksThatWouldForgeEntries)
{
    ASSERT_TRUE(Write("Safe", "k", "1"));
    // Stored as it is, this value would read back as a section Other with a key Injected.
    const char* forged = "x\n[Other]\nInjected=1";
    // Cleared first, so the code checked below must come from the refused write.
    SetLastError(0);
    EXPECT_FALSE(Write("Safe", "k", forged));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Write("Safe", "a\rb", "1"));
    EXPECT_FALSE(Write("Sa\nfe", "k", "1"));
    // None of the three refused writes, with the break in value, key or section, may have touched
    // the file.
    EXPECT_EQ(FileText(), "[Safe]\nk=1\n");
}

TEST_F(ProfileFile, NeverReplacesAFileItCannotRead)
{
    // A folder where the file should be: reading fails, so writing must not go ahead.
    fs::create_directory(m_path);
    fs::path inside = fs::path(m_path) / "keep";
    std::ofstream(inside) << "kept";
    EXPECT_FALSE(Write("A", "k", "1"));
    EXPECT_EQ(Read("A", "k"), "?");
    EXPECT_TRUE(fs::exists(inside));
}

// The folder must be reported as missing and not created on the way.
TEST_F(ProfileFile, ReportsAFolderThatDoesNotExist)
{
    std::string path = (m_folder / "missing" / "settings.ini").string();
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "1", path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
}

TEST_F(ProfileFile, SurvivesGarbage)
{
    std::string garbage;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        char c = static_cast<char>(seed >> 16);
        garbage += c == '\r' ? ' ' : c; // a line's CR is not kept on rewrite
    }
    // The leading line break ends whatever line the random bytes left open, so the header starts a
    // line of its own.
    garbage += "\n[Good]\nKey=value\n";
    WriteFileText(garbage);
    EXPECT_EQ(Read("Good", "Key"), "value");
    // The names are unpredictable, so the result is dropped; the call still has to return a
    // properly terminated list.
    List(nullptr);
    ASSERT_TRUE(Write("Good", "Other", "2"));
    EXPECT_EQ(Read("Good", "Other"), "2");
    // The new key goes after the last line, so the whole old text must still be the unchanged
    // beginning of the file.
    EXPECT_EQ(FileText().substr(0, garbage.size()), garbage);
}

TEST_F(ProfileFile, KeepsEveryWriteOfConcurrentWriters)
{
    constexpr int kThreads = 6;
    constexpr int kKeys = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // Three threads share each of the two sections. A write has to carry over the entries
            // of the others, so two overlapping writes that both start from the same old text
            // would lose a key.
            std::string section = "Thread" + std::to_string(t % 2);
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
                EXPECT_TRUE(
                    Write(section.c_str(), key.c_str(), std::to_string(t * 100 + k).c_str()));
                EXPECT_TRUE(Write("Shared", "Last", key.c_str()));
                // A reader in the middle of the writes sees whole files only.
                EXPECT_EQ(Read(section.c_str(), key.c_str()), std::to_string(t * 100 + k));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Checked again after the joins, because a key could be right just after its write and be lost
    // to a later one.
    for (int t = 0; t < kThreads; ++t) {
        std::string section = "Thread" + std::to_string(t % 2);
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
            EXPECT_EQ(Read(section.c_str(), key.c_str()), std::to_string(t * 100 + k)) << key;
        }
    }
    // 6 threads with 20 keys each make 120 entries, 60 in each section.
    EXPECT_EQ(List("Thread0").size() + List("Thread1").size(), size_t{kThreads * kKeys});
    // Which thread writes last is not fixed, so just the leading T that the keys share can be
    // checked.
    EXPECT_EQ(Read("Shared", "Last").substr(0, 1), "T");
    EXPECT_EQ(FolderEntries(), Names{"settings.ini"});
}

TEST(SystemProfile, IsAFileInTheConfigurationFolder)
{
    ASSERT_TRUE(WriteProfileStringA("SystemProfileTest", "Colour", "16777215"));
    EXPECT_EQ(GetProfileIntA("systemprofiletest", "colour", 0), 16777215u);
    char buffer[32];
    EXPECT_EQ(GetProfileStringA("SystemProfileTest", "Colour", "", buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "16777215");

    std::ifstream file(fs::path(KinemoConfigFolder()) / "profile.ini");
    std::stringstream text;
    text << file.rdbuf();
    // Searched for and not compared whole, because the file is shared and may hold other sections.
    EXPECT_NE(text.str().find("[SystemProfileTest]\nColour=16777215\n"), std::string::npos);

    // Removes the section again, so the shared file keeps nothing of this test, and the default
    // must now come back.
    ASSERT_TRUE(WriteProfileStringA("SystemProfileTest", nullptr, nullptr));
    EXPECT_EQ(GetProfileIntA("SystemProfileTest", "Colour", 5), 5u);
}

TEST(PrivateProfile, ABareFileNameIsInTheConfigurationFolder)
{
    ASSERT_TRUE(WritePrivateProfileStringA("Bare", "Key", "v", "bare-name-test.ini"));
    EXPECT_TRUE(fs::exists(fs::path(KinemoConfigFolder()) / "bare-name-test.ini"));
    // Either separator names a folder.
    std::string folder = KinemoConfigFolder();
    // The same file by its full path with a backslash before the name; finding the value shows
    // that both spellings lead to one file.
    std::string windowsStyle = folder + "\\bare-name-test.ini";
    char buffer[8];
    EXPECT_EQ(
        GetPrivateProfileStringA("Bare", "Key", "", buffer, sizeof buffer, windowsStyle.c_str()),
        1u);
    EXPECT_STREQ(buffer, "v");
}

} // namespace
