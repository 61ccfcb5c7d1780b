// The folder browser's shared start folder and the folder-scanning dialog: the list kept in the
// profile, adding through the browser, removing, a scan with its progress and one stopped by
// Cancel.
#include "resources/shell_services_ids.h"
#include "shell/folder_browser.h"
#include "shell/folder_scan_dialog.h"
#include "tests/shell_services_test_support.h"

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class FolderScanTest : public ShellServicesTest
{
  protected:
    static std::string Caption(HWND window)
    {
        char text[128] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    static std::string ItemText(HWND dialog, int id)
    {
        char text[256] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    // The click is sent and not posted, so its handler has finished when this returns. Scripts
    // rely on that to read the results in their next line.
    static void Press(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
};

TEST_F(FolderScanTest, BrowsersShareOneStartFolderAndAPickReplacesIt)
{
    std::string a = Folder("pick/a"), b = Folder("pick/b");
    CFolderBrowser first(a.c_str(), nullptr);
    // Replaces the start folder set by the line before, as the folder is shared between browsers
    // and not kept in each.
    CFolderBrowser second(b.c_str(), nullptr);
    CString path;
    first.GetPath(path);
    EXPECT_EQ(CString(b.c_str()), path) << "the last constructor set it for both";

    std::string title;
    // The script captures this by reference, so one script serves both runs and presses whichever
    // button is set at the time.
    int answer = IDOK;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        title = ItemText(dialog, stc1);
        Press(dialog, answer);
    });
    second.m_strTitle = "Choose the working folder";
    EXPECT_EQ(1, second.Run()) << "OK takes the start folder the callback selected";
    EXPECT_EQ("Choose the working folder", title);
    first.GetPath(path);
    EXPECT_EQ(CString(b.c_str()), path);

    // The constructor alone moves the shared start folder back to a, and the cancelled run then
    // has to leave it there.
    CFolderBrowser third(a.c_str(), nullptr);
    answer = IDCANCEL;
    // Run answers 1 for OK and 2 for a cancel.
    EXPECT_EQ(2, third.Run());
    EXPECT_EQ("Choose a folder:", title) << "string 5361 when no title is set";
    third.GetPath(path);
    EXPECT_EQ(CString(a.c_str()), path) << "a cancel changes nothing";
}

TEST_F(FolderScanTest, TheListIsKeptInTheProfileAndEditedInTheDialog)
{
    std::string kept = Folder("kept"), dropped = Folder("dropped"), added = Folder("added");
    // Two files in each folder make the total telling: the two folders left in the list give 4,
    // and 6 would mean that the removed one was scanned as well.
    for (const std::string& folder : {kept, dropped, added}) {
        Write(folder + "/one.gif", "1");
        Write(folder + "/two.gif", "2");
    }
    // The profile holds a count and then a path and a flags number for each index. In the flags, 1
    // marks an included folder and 4 the default one, so 1 | 4 stores both.
    m_services.WriteProfileInt("Folders", "Count", 2);
    m_services.WriteProfileString("Folders", "Path0", kept.c_str());
    m_services.WriteProfileInt("Folders", "Flags0", 1);
    m_services.WriteProfileString("Folders", "Path1", dropped.c_str());
    m_services.WriteProfileInt("Folders", "Flags1", 1 | 4);

    CFolderScanDlg dialog;
    EXPECT_EQ(CString(dropped.c_str()), GetFolderRecordPath(&dialog.GetFolderList(), 1, 0));
    CString folder;
    dialog.GetFolderList().GetDefaultFolder(folder);
    EXPECT_EQ(CString(dropped.c_str()), folder) << "the default flag is kept";

    std::vector<std::string> listed;
    std::string status;
    int progress = -1;
    // The same script is called for the browser that Add opens, while the outer call is still
    // inside its click on Add. The caption tells the two windows apart.
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        if (Caption(window) != "Picture Folders") {
            // The browser opened by Add: go to the added folder, then OK.
            SendMessageA(window, BFFM_SETSELECTIONA, TRUE, (LPARAM)added.c_str());
            Press(window, IDOK);
            return;
        }
        HWND list = GetDlgItem(window, IDC_FOLDER_LIST);
        ExpectDrawn(window, "folder_scan_live", false);
        // The start index -1 makes the search cover the list from its first entry, and the exact
        // form does not accept a mere prefix.
        int index =
            (int)SendMessageA(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)dropped.c_str());
        // Remove works on the selected entry, so the selection has to come first.
        SendMessageA(list, LB_SETCURSEL, (WPARAM)index, 0);
        Press(window, IDC_FOLDER_REMOVE);
        Press(window, IDC_FOLDER_ADD);
        // Read only after both clicks have returned, so the list already shows the removal and the
        // folder picked in the browser.
        for (int i = 0; i < (int)SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[512] = {};
            SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            listed.push_back(text);
        }
        // The whole scan runs inside this click, so the status and the progress read next are the
        // final ones.
        Press(window, IDC_FOLDER_SCAN);
        status = ItemText(window, IDC_FOLDER_STATUS);
        progress = (int)SendDlgItemMessageA(window, IDC_FOLDER_PROGRESS, PBM_GETPOS, 0, 0);
        Press(window, IDOK);
    });
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ((std::vector<std::string>{kept, added}), listed);
    EXPECT_EQ(4, dialog.m_nFilesFound) << "the removed folder is no longer scanned";
    EXPECT_EQ("2 of 2 folders scanned, 4 files found.", status);
    EXPECT_EQ(100, progress);
    // OK applied the removal and kept the list.
    EXPECT_EQ(2, m_services.GetProfileInt("Folders", "Count", 0));
    EXPECT_EQ(kept, std::string(m_services.GetProfileString("Folders", "Path0", "")));
    // The added folder takes over index 1 from the removed one.
    EXPECT_EQ(added, std::string(m_services.GetProfileString("Folders", "Path1", "")));
    // The stored value was 5 before. The added folder is included but has not inherited the
    // default mark of the record it replaced.
    EXPECT_EQ(1, m_services.GetProfileInt("Folders", "Flags1", 0));
}

TEST_F(FolderScanTest, TheDialogAsItOpens)
{
    // Fixed paths keep the text in the stored picture the same on every run, which temporary
    // folders would not. Their flags differ, 1 and 0, so the picture shows an included and an
    // excluded folder.
    const char* const paths[] = {"/home/user/Pictures/walk cycle", "/home/user/Pictures/run"};
    m_services.WriteProfileInt("Folders", "Count", 2);
    for (int i = 0; i < 2; ++i) {
        m_services.WriteProfileString("Folders", ("Path" + std::to_string(i)).c_str(), paths[i]);
        m_services.WriteProfileInt("Folders", ("Flags" + std::to_string(i)).c_str(), i ? 0 : 1);
    }
    CFolderScanDlg dialog;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        ExpectDrawn(window, "folder_scan");
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

TEST_F(FolderScanTest, CancelStopsARunningScanAndLeavesTheDialogOpen)
{
    std::vector<std::string> folders;
    for (const char* name : {"s1", "s2", "s3"}) {
        folders.push_back(Folder(name));
        Write(folders.back() + "/frame.gif", "x");
    }
    m_services.WriteProfileInt("Folders", "Count", 3);
    for (int i = 0; i < 3; ++i) {
        m_services.WriteProfileString("Folders", ("Path" + std::to_string(i)).c_str(),
                                      folders[i].c_str());
        m_services.WriteProfileInt("Folders", ("Flags" + std::to_string(i)).c_str(), 1);
    }
    CFolderScanDlg dialog;
    std::string status;
    bool open = false;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        // The click waits in the queue until the scan's first folder lets messages through.
        PostMessageA(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
        // Does not return until the scan has ended. The Cancel click posted before it is therefore
        // handled in the middle of the scan.
        Press(window, IDC_FOLDER_SCAN);
        status = ItemText(window, IDC_FOLDER_STATUS);
        // The first Cancel has to end the scan alone: the window still exists and OK can be used
        // again.
        open = IsWindow(window) && IsWindowEnabled(GetDlgItem(window, IDOK));
        // With no scan running, the same button now closes the dialog.
        Press(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(open);
    EXPECT_TRUE(dialog.m_bCancelled);
    // Each of the three folders holds one file, so the number of files found is also the number of
    // folders scanned.
    EXPECT_EQ(1, dialog.m_nFilesFound) << "the walk ended after the first folder";
    EXPECT_EQ("The scan was stopped.", status);
    EXPECT_EQ(3, dialog.GetFolderList().GetRecordCount()) << "Cancel kept the stored list";
}

} // namespace
