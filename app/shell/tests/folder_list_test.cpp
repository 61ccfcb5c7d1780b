// The folder list: its queues, the records at the edges, the removed queue, the default folder,
// the walk over the included folders and the file search, in temporary folders.
#include "shell/folder_list.h"
#include "shell/folder_scan_dialog.h"
#include "tests/shell_services_test_support.h"

#include <string>
#include <vector>

namespace {

class FolderListTest : public ShellServicesTest
{
};

// Records the folders it is asked to scan and stops at a chosen one.
class CRecordingScanDlg : public CFolderScanDlg
{
  public:
    // The answer is FALSE only for the call that brings the count to stopAfter. With stopAfter 2
    // the first folder answers TRUE and the second FALSE. The count is at least 1 after the push,
    // so the default of 0 never stops the walk.
    BOOL ScanFolder(const char* path, LPARAM first, LPARAM second) override
    {
        scanned.push_back(path);
        values.push_back({first, second});
        return scanned.size() != stopAfter;
    }
    // The list asks its dialog for this name when no record is marked as the default folder.
    CString GetDefaultSubFolderName() const override { return subFolder; }
    std::vector<std::string> scanned;
    std::vector<std::pair<LPARAM, LPARAM>> values;
    size_t stopAfter = 0;
    CString subFolder = "Scans";
};

TEST_F(FolderListTest, AnAdditionCancelsAWaitingRemovalAndTheOtherWayRound)
{
    struct Step
    {
        char queue; // 'a' added, 'r' removed
        const char* name;
        int added, removed; // the queues' lengths after the step
    };
    // Each call first looks for the name in the opposite queue. A match is taken out there and
    // nothing is appended, which is why the first addition of "/two" leaves both queues empty and
    // only the second one puts it in the added queue.
    const Step steps[] = {
        {'r', "/one", 0, 1},   {'r', "/two", 0, 2}, {'a', "/one", 0, 1}, // cancels "/one"
        {'a', "/three", 1, 1},                                           // appended: not waiting
        {'r', "/three", 0, 1},                                           // cancels the addition
        {'a', "/two", 0, 0},   {'a', "/two", 1, 0},                      // now nothing to cancel
    };
    CFolderList list(4);
    for (const Step& step : steps) {
        // The answer is 1 whether the name was appended or cancelled a waiting one, so only the
        // counts tell the two apart.
        EXPECT_EQ(1, step.queue == 'a' ? list.QueueAdded(step.name) : list.QueueRemoved(step.name));
        EXPECT_EQ(step.added, list.AddedCount()) << step.queue << step.name;
        EXPECT_EQ(step.removed, list.RemovedCount()) << step.queue << step.name;
    }
    // One addition, "/two", is still waiting at this point.
    list.ClearQueues();
    EXPECT_EQ(0, list.AddedCount());
    EXPECT_EQ(0, list.RemovedCount());
}

TEST_F(FolderListTest, RecordsAtTheEdges)
{
    CFolderList list(4);
    // An empty list answers 0, whereas an index past the end of a filled list answers 1 further
    // down. A 1 therefore does not prove that a record was removed.
    EXPECT_EQ(0, list.RemoveRecordAt(0)) << "an empty list";
    EXPECT_THROW(list.NextRecord(), VeloqErrorCode);
    EXPECT_THROW(list.GetFolderRecordPath(0, 0), VeloqErrorCode);
    EXPECT_EQ(CString(), GetFolderRecordPath(&list, 0, 0)) << "the caller's form answers empty";

    list.AddRecord("/a", 1, 0);
    list.AddRecord("/b", 0, 1);
    EXPECT_EQ(CString("/b"), list.GetFolderRecordPath(1, 0));
    // With two records, index 2 is one past the end. The same index throws without extend and
    // appends a record with it.
    EXPECT_THROW(list.GetFolderRecordPath(2, 0), VeloqErrorCode);
    // One past the end with extend: a new empty record.
    EXPECT_EQ(CString(), list.GetFolderRecordPath(2, 1));
    EXPECT_EQ(3, list.GetRecordCount());
    EXPECT_EQ(1, list.RemoveRecordAt(7)) << "past the end: nothing removed";
    EXPECT_EQ(3, list.GetRecordCount());
    // This is the empty record that the extending call appended.
    EXPECT_EQ(1, list.RemoveRecordAt(2));
    EXPECT_EQ(2, list.GetRecordCount());

    // The iteration walks from the head, throws after the last and restarts.
    EXPECT_EQ(CString("/a"), list.NextRecord()->path);
    EXPECT_EQ(CString("/b"), list.NextRecord()->path);
    EXPECT_THROW(list.NextRecord(), VeloqErrorCode);
    list.RestartIteration();
    EXPECT_EQ(CString("/a"), list.NextRecord()->path);
    // Removing the record the iteration stands on restarts it rather than leaving it dangling.
    EXPECT_EQ(1, list.RemoveRecordAt(0));
    // "/a" was the current record and the head, so after the restart the next one is the new head,
    // "/b".
    EXPECT_EQ(CString("/b"), list.NextRecord()->path);
    EXPECT_EQ(1, list.RemoveAllRecords());
    EXPECT_EQ(0, list.GetRecordCount());
}

TEST_F(FolderListTest, RemovedNamesComeBackWithTheirFlagsAndTheLastFlag)
{
    CFolderList list(4);
    int last = 0;
    CString path;
    // Null is accepted for both flag pointers. An empty queue counts as success with the last flag
    // set, so a caller has to look at that flag and not only at the code.
    EXPECT_EQ(VE_SUCCESS, list.NextRemoved(path, nullptr, nullptr, &last));
    EXPECT_EQ(1, last) << "an empty queue";
    list.QueueRemoved("/b");
    last = 0;
    // The name waits, but there is no record to take its flags from. The failed call leaves it in
    // the queue, and the same "/b" comes out first once records exist.
    EXPECT_EQ(VE_NO_IMAGE, list.NextRemoved(path, nullptr, nullptr, &last)) << "no records";
    EXPECT_EQ(1, list.RemovedCount());

    list.AddRecord("/a", 1, 0);
    list.AddRecord("/b", 0, 1);
    // The queue now holds "/b" and then "/a", and names come back in the order they were queued.
    list.QueueRemoved("/a");
    // 9 is neither of the expected flag values, so a flag that was not written would be noticed.
    uint8_t include = 9, second = 9;
    EXPECT_EQ(VE_SUCCESS, list.NextRemoved(path, &include, &second, &last));
    EXPECT_EQ(CString("/b"), path);
    EXPECT_EQ(0, include);
    EXPECT_EQ(1, second);
    EXPECT_EQ(0, last) << "\"/a\" still waits";
    EXPECT_EQ(VE_SUCCESS, list.NextRemoved(path, &include, &second, &last));
    EXPECT_EQ(CString("/a"), path);
    EXPECT_EQ(1, include);
    // The last flag comes with the name that empties the queue, not with a further call
    // afterwards.
    EXPECT_EQ(1, last);
}

TEST_F(FolderListTest, TheDefaultFolderIsTheMarkedRecordElseASubFolderOfTheWorkingFolder)
{
    CRecordingScanDlg dialog;
    CFolderList& list = dialog.GetFolderList();
    CString folder;
    list.GetDefaultFolder(folder);
    EXPECT_EQ(CString((m_root + "/work/Scans").c_str()), folder);
    EXPECT_TRUE(std::filesystem::is_directory(m_root + "/work/Scans")) << "made when missing";

    list.AddRecord("/pictures/", 1, 0);
    // A marked record takes precedence over the sub-folder, whose name is then not needed.
    list.RecordAt(0)->isDefault = 1;
    list.GetDefaultFolder(folder);
    EXPECT_EQ(CString("/pictures"), folder) << "trailing '/' removed";

    // A file in the way, or a folder that cannot be made, gives no default folder.
    list.RecordAt(0)->isDefault = 0;
    dialog.subFolder = "taken";
    // A plain file already has the name, so the folder cannot be made.
    Write(m_root + "/work/taken", "x");
    list.GetDefaultFolder(folder);
    // The text still held "/pictures" from the call before, so this also shows that a failure
    // clears it.
    EXPECT_EQ(CString(), folder);
    // The parent "missing" does not exist, and only the last level of the path would be made.
    dialog.subFolder = "missing/deeper";
    list.GetDefaultFolder(folder);
    EXPECT_EQ(CString(), folder);
}

TEST_F(FolderListTest, WritableFolders)
{
    CFolderList list(4);
    std::vector<std::string> boxes;
    kinemo::testing::ScopedMessageBoxResponder responder(
        [&](const kinemo::testing::MessageBoxCall& call) {
            boxes.push_back(call.text);
            return IDOK;
        });
    // A missing folder answers 0 without a message, as the check on boxes below confirms. Only a
    // folder that exists but is read-only brings one.
    EXPECT_EQ(0, list.CheckFolderWritable((m_root + "/none").c_str()));
    EXPECT_EQ(1, list.CheckFolderWritable(Folder("open").c_str()));
    Write(m_root + "/file", "x");
    // The path of a plain file also answers 1, so this result does not show that the path is a
    // folder.
    EXPECT_EQ(1, list.CheckFolderWritable((m_root + "/file").c_str()));
    EXPECT_TRUE(boxes.empty());
    std::string locked = Folder("locked");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    // Some users, such as root, may write whatever the permission bits say. The folder then does
    // not count as read-only and the rest cannot be tested.
    if (!(GetFileAttributesA(locked.c_str()) & FILE_ATTRIBUTE_READONLY))
        GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_EQ(0, list.CheckFolderWritable(locked.c_str()));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[0].find(locked));
}

TEST_F(FolderListTest, TheWalkScansIncludedFoldersWithFilesAndStopsWhenAsked)
{
    std::string a = Folder("a"), empty = Folder("empty"), skipped = Folder("skipped"),
                b = Folder("b"), c = Folder("c");
    // "empty" gets no file and "gone" is never made. Of the six records below, only a, b and c are
    // included, exist and hold a file.
    for (const std::string& folder : {a, skipped, b, c})
        Write(folder + "/frame.gif", "GIF");
    CRecordingScanDlg dialog;
    CFolderList& list = dialog.GetFolderList();
    // Starts from no records, so the walk sees just those added here.
    list.RemoveAllRecords();
    // The trailing '/' does not reach ScanFolder: the expected list holds the plain path.
    list.AddRecord((a + "/").c_str(), 1, 0);
    list.AddRecord(empty.c_str(), 1, 0);
    list.AddRecord(skipped.c_str(), 0, 0);
    list.AddRecord((m_root + "/gone").c_str(), 1, 0);
    list.AddRecord(b.c_str(), 1, 0);
    list.AddRecord(c.c_str(), 1, 0);
    // FALSE means that the walk ran to its end and TRUE that ScanFolder stopped it.
    EXPECT_FALSE(list.EnumerateFolders(5, 6));
    EXPECT_EQ((std::vector<std::string>{a, b, c}), dialog.scanned);
    EXPECT_EQ((std::pair<LPARAM, LPARAM>{5, 6}), dialog.values[0]) << "values passed through";

    // stopAfter is compared with the length of this list, so it has to be emptied for the count to
    // start again.
    dialog.scanned.clear();
    dialog.stopAfter = 2;
    EXPECT_TRUE(list.EnumerateFolders(0, 0));
    EXPECT_EQ((std::vector<std::string>{a, b}), dialog.scanned) << "nothing after the stop";
}

TEST_F(FolderListTest, TheFileSearchKeepsToItsDepthAndNeverFollowsLinks)
{
    std::string top = Folder("search");
    std::string deep = top;
    // Goes one level further down than the search may. If the depth were 3, this would build
    // "/d/d/d/d" and the file in the fourth level would be out of reach.
    for (int i = 0; i < kFolderSearchDepth + 1; ++i)
        deep += "/d";
    std::filesystem::create_directories(deep);
    Write(deep + "/too-deep.ANI", "x");
    std::string outside = Folder("outside");
    Write(outside + "/linked.ani", "x");
    std::filesystem::create_directory_symlink(outside, top + "/link-to-folder");
    std::filesystem::create_symlink(outside + "/linked.ani", top + "/file-link.ani");
    // The loop leads from "d" back to the top. A search that followed links would come round again
    // and again.
    std::filesystem::create_directory_symlink(top, top + "/d/loop");
    Write(top + "/plain.txt", "x");

    CString path;
    // 1 means that nothing was found and 0 that path holds a match, the reverse of the list's
    // other answers.
    EXPECT_EQ(1, CFolderList::FindFileWithEnding(top.c_str(), ".ani", ".cur", true, path))
        << "beyond the depth, behind links or a loop: " << (LPCSTR)path;
    // One level less deep is found, whatever the case of its ending.
    std::string reachable = deep.substr(0, deep.size() - 2);
    Write(reachable + "/found.Cur", "x");
    EXPECT_EQ(0, CFolderList::FindFileWithEnding(top.c_str(), ".ani", ".cur", true, path));
    EXPECT_EQ(CString((reachable + "/found.Cur").c_str()), path);
    // Without recursion only the folder itself counts.
    EXPECT_EQ(1, CFolderList::FindFileWithEnding(top.c_str(), ".ani", ".cur", false, path));
    // The second ending may be null, and a trailing '/' on the start folder is not doubled in the
    // path returned.
    EXPECT_EQ(0,
              CFolderList::FindFileWithEnding((top + "/").c_str(), ".txt", nullptr, false, path));
    EXPECT_EQ(CString((top + "/plain.txt").c_str()), path);
    // A start folder that does not exist counts as nothing found and is not an error of its own.
    EXPECT_EQ(
        1, CFolderList::FindFileWithEnding((m_root + "/gone").c_str(), ".txt", ".ani", true, path));
}

} // namespace
