/*
 * Checks where the user's folders are looked up. One test parses the text of user-dirs.dirs
 * directly; the other writes such a file into the test home and asks SHGetFolderPathA for folders
 * by number. Together they cover the way from a line in the file to the path a caller gets.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "comdlg/user_folders.h"
#include "shell_test_support.h"
#include "shlobj.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Good and bad lines are mixed to show that a bad one is dropped alone: PUBLICSHARE is still read
// after four refused values. Names lose XDG_ and _DIR, leading blanks are allowed, escaped quotes
// are resolved and a closing slash is removed.
TEST(UserDirs, OnlyHomeRelativeAndAbsoluteValuesAreRead)
{
    const std::string text = "# written by the desktop\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "  XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n"
                             "XDG_PICTURES_DIR=\"$HOME\"\n"
                             "XDG_VIDEOS_DIR=\"$OTHER/Videos\"\n" // another variable
                             "XDG_MUSIC_DIR=\"Music\"\n"          // relative
                             "XDG_DOWNLOAD_DIR=$HOME/Downloads\n" // not quoted
                             "XDG_TEMPLATES_DIR=\"$HOME/T\" trailing\n"
                             "XDG_PUBLICSHARE_DIR=\"$HOME/Public/\"\n"
                             "NOT_XDG=\"/x\"\n"
                             "XDG_BROKEN_DIR=\"/unterminated\n" +
                             std::string("XDG_LONG_DIR=\"/") + std::string(5000, 'a') + "\"\n";
    EXPECT_EQ(kinemo::comdlg::ParseUserDirs(text, "/home/u"),
              (Entries{{"DESKTOP", "/home/u/Desktop"},
                       {"DOCUMENTS", "/data/My \"Docs\""},
                       {"PICTURES", "/home/u"},
                       {"PUBLICSHARE", "/home/u/Public"}}));
}

class KnownFolderTest : public ShellTest
{
};

// Music has no line in the file and falls back to the home folder, whereas a folder that is named
// but missing fails. The plain video case must come before the one with CSIDL_FLAG_CREATE, which
// makes the folder succeed.
TEST_F(KnownFolderTest, FoldersComeFromUserDirsElseHome)
{
    for (const char* folder : {"/Desk", "/Docs", "/Pics"})
        mkdir((m_home + folder).c_str(), 0700);
    Write(m_home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                                              "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                              "XDG_PICTURES_DIR=\"$HOME/Pics\"\n"
                                              "XDG_VIDEOS_DIR=\"$HOME/Gone\"\n");
    struct Case
    {
        int csidl;
        std::string expected; // empty: fails
    };
    const Case cases[] = {
        {CSIDL_DESKTOP, m_home + "/Desk"},
        {CSIDL_PERSONAL, m_home + "/Docs"},
        {CSIDL_MYPICTURES, m_home + "/Pics"},
        {CSIDL_PROFILE, m_home},
        {CSIDL_MYMUSIC, m_home},
        {CSIDL_APPDATA, m_home + "/.config"},
        {CSIDL_LOCAL_APPDATA, m_home + "/.local/share"},
        {CSIDL_MYVIDEO, ""}, // named but missing
        {CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, m_home + "/Gone"},
        {0x7777, ""},
    };
    for (const Case& c : cases) {
        // Starts with text in the buffer, so the comparison with an empty string proves that a
        // failed call clears it.
        char path[MAX_PATH] = "x";
        HRESULT result = SHGetFolderPathA(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path);
        EXPECT_EQ(result == S_OK, !c.expected.empty()) << c.csidl;
        EXPECT_EQ(std::string(path), c.expected) << c.csidl;
    }
}

} // namespace
