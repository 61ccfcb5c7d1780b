/*
 * Drives the folder browser without a user: a script acts on the dialog while SHBrowseForFolderA
 * is running, and a callback notes the messages it gets. The two meet in the fixture, whose Seen
 * record travels to the callback through lParam. Afterwards the tests compare the listed rows, the
 * order of the events and the returned item list with a small folder tree made for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kinemo_testing_ui.h"
#include "shell_test_support.h"
#include "shlobj.h"
#include "testing/common_dialogs.h"
#include "windows.h"

namespace {

using kinemo::testing::ScopedDialogScripts;

struct Seen
{
    std::vector<std::string> events;
    std::string start;
};

// Answers the first message by choosing the start folder, which brings a selection message in
// turn; that is why the test expects the start folder as its second event.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data)
{
    auto* seen = reinterpret_cast<Seen*>(data);
    if (message == BFFM_INITIALIZED) {
        seen->events.push_back("initialized");
        // TRUE says that the last argument is a path string; FALSE would mean an item list.
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE,
                     reinterpret_cast<LPARAM>(seen->start.c_str()));
    } else if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH] = "";
        SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path);
        seen->events.push_back(std::string("selected ") + path);
    }
    return 0;
}

class FolderBrowserTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_tree = m_root + "/frames";
        // The empty name makes the tree's own folder and must come first, as mkdir makes one level
        // only; likewise /beta comes before /beta/deep.
        for (const char* folder : {"", "/alpha", "/beta", "/beta/deep", "/.hidden"})
            mkdir((m_tree + folder).c_str(), 0700);
        Write(m_tree + "/not-a-folder.txt", "x");
        m_seen.start = m_tree;
        m_info.lpszTitle = "Choose the working folder";
        m_info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
        m_info.lpfn = BrowseCallback;
        m_info.lParam = reinterpret_cast<LPARAM>(&m_seen);
        m_info.pszDisplayName = m_name;
    }
    // How deep the tree's folder lies below the root: its indent in the list.
    size_t Depth() const
    {
        return static_cast<size_t>(std::count(m_tree.begin(), m_tree.end(), '/'));
    }
    std::string m_tree;
    Seen m_seen;
    char m_name[MAX_PATH] = "";
    BROWSEINFOA m_info{};
};

TEST_F(FolderBrowserTest, TheCallbackSetsTheStartAndTheChoiceComesBackAsAPath)
{
    std::vector<std::string> listed;
    std::string title;
    // The script must be in place beforehand, since the browser call returns only once the dialog
    // has closed.
    ScopedDialogScripts scripts({[&](HWND dialog) {
        listed = kinemo::testing::DialogListItems(dialog, lst1);
        char text[128];
        GetDlgItemTextA(dialog, stc1, text, sizeof text);
        title = text;
        std::string beta = std::string(2 * (Depth() + 1), ' ') + "beta";
        auto at = SendDlgItemMessageA(dialog, lst1, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(beta.c_str()));
        ASSERT_GE(at, 0);
        SendDlgItemMessageA(dialog, lst1, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        // LB_SETCURSEL sends no notification to the parent, so the test sends the one that a
        // user's click would cause.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, lst1)));
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    LPITEMIDLIST chosen = SHBrowseForFolderA(&m_info);
    ASSERT_NE(chosen, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(chosen, path));
    LPMALLOC allocator = nullptr;
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    // The caller owns the returned list and frees it with the shell's allocator, after the path
    // has been read from it.
    allocator->Free(chosen);
    EXPECT_EQ(std::string(path), m_tree + "/beta");
    EXPECT_STREQ(m_name, "beta");
    EXPECT_EQ(title, "Choose the working folder");
    ASSERT_GE(m_seen.events.size(), 3u);
    EXPECT_EQ(m_seen.events[0], "initialized");
    EXPECT_EQ(m_seen.events[1], "selected " + m_tree);
    EXPECT_EQ(m_seen.events.back(), "selected " + m_tree + "/beta");
    // Ancestors, the folder, then its subfolders (no files, no dot-folders).
    auto frames = std::find(listed.begin(), listed.end(), std::string(2 * Depth(), ' ') + "frames");
    ASSERT_NE(frames, listed.end());
    EXPECT_EQ(listed[0], "/");
    // One row for each ancestor stands above the folder, so its index equals its depth.
    EXPECT_EQ(frames - listed.begin(), static_cast<long>(Depth()));
    EXPECT_EQ(*(frames + 1), std::string(2 * (Depth() + 1), ' ') + "alpha");
    EXPECT_EQ(*(frames + 2), std::string(2 * (Depth() + 1), ' ') + "beta");
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const std::string& s) {
                                return s.find("hidden") != s.npos || s.find(".txt") != s.npos;
                            }),
              0);
}

TEST_F(FolderBrowserTest, CancelAnswersNoItemList)
{
    ScopedDialogScripts scripts(
        {[&](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDCANCEL); }});
    EXPECT_EQ(SHBrowseForFolderA(&m_info), nullptr);
}

// A list made from a path gives that path back, while a block from elsewhere is refused instead of
// being read as one. An empty path and one of 5000 characters yield no list at all.
TEST(ItemLists, OnlyTheBrowsersOwnBlocksArePaths)
{
    LPITEMIDLIST item = ILCreateFromPathA("/a/b");
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(item, path));
    EXPECT_STREQ(path, "/a/b");
    CoTaskMemFree(item);
    unsigned char foreign[16] = {1, 2, 3, 4, 200, 0, 0, 0};
    EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(foreign), path));
    EXPECT_EQ(ILCreateFromPathA(""), nullptr);
    EXPECT_EQ(ILCreateFromPathA(std::string(5000, 'a').c_str()), nullptr);
}

} // namespace
