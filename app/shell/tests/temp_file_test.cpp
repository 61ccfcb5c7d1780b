/*
 * Checks that a save goes to a temporary beside the target and reaches the target only when Commit
 * renames it there. Each test builds a scratch folder, gives a CTempFile the target's path, writes
 * new bytes through the path from GetTempPath and then commits, or lets the object go out of
 * scope. What counts afterwards is on disk: the target's bytes and permissions, and which names
 * remain in the folder. Blocks inside the tests end the object's life early, so that the checks
 * below them also cover what its destructor did.
 */
#include <shell/temp_file.h>

#include "shell_test_support.h"

#include <kinemo_testing_save.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder's file names, sorted because directory_iterator gives them in no fixed order; a
// temporary left behind shows up as an extra name.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// With no old file to protect, the path to write is the target itself and nothing is owned; Commit
// still answers kCommitted.
TEST(TempFile, AMissingTargetIsWrittenDirectly)
{
    fs::path folder = shell_test::ScratchFolder("temp_file_missing");
    fs::path target = folder / "new.gif";
    CTempFile temp(target.c_str(), nullptr);
    EXPECT_FALSE(temp.IsOwned());
    EXPECT_STREQ(temp.GetTempPath(), target.c_str());
    shell_test::WriteFileBytes(target, "new");
    EXPECT_EQ(temp.Commit(), CTempFile::kCommitted);
    EXPECT_EQ(shell_test::ReadFileBytes(target), "new");
}

TEST(TempFile, CommitReplacesTheTargetAndKeepsItsPermissionBits)
{
    fs::path folder = shell_test::ScratchFolder("temp_file_replace");
    fs::path target = folder / "anim.gif";
    shell_test::WriteFileBytes(target, "old bytes");
    // Sets mode 0644 explicitly, so that the check at the end does not depend on the umask the
    // test runs under.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    {
        CTempFile temp(target.c_str(), nullptr);
        ASSERT_TRUE(temp.IsOwned());
        fs::path written(static_cast<const char*>(temp.GetTempPath()));
        // The temporary has to share the target's folder: a rename cannot cross from one file
        // system to another.
        EXPECT_EQ(written.parent_path(), target.parent_path());
        EXPECT_NE(written, target);
        EXPECT_EQ(shell_test::ReadFileBytes(target), "old bytes"); // untouched until the commit
        shell_test::WriteFileBytes(written, "new bytes");
        EXPECT_EQ(temp.Commit(), CTempFile::kCommitted);
        // Ownership ends with the commit, so the destructor at the end of this block has no
        // temporary to remove.
        EXPECT_FALSE(temp.IsOwned());
    }
    EXPECT_EQ(shell_test::ReadFileBytes(target), "new bytes");
    // perms::all covers the nine read, write and execute bits, 0777, so set-uid, set-gid and
    // sticky bits stay out of the comparison.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"anim.gif"});
}

TEST(TempFile, WithoutCommitTheTemporaryGoesAndTheTargetStays)
{
    fs::path folder = shell_test::ScratchFolder("temp_file_abandon");
    fs::path target = folder / "anim.gif";
    shell_test::WriteFileBytes(target, "old bytes");
    {
        // No Commit follows in this block: the destructor at its end is what has to remove the
        // half-written temporary.
        CTempFile temp(target.c_str(), nullptr);
        ASSERT_TRUE(temp.IsOwned());
        shell_test::WriteFileBytes(static_cast<const char*>(temp.GetTempPath()), "half");
    }
    EXPECT_EQ(shell_test::ReadFileBytes(target), "old bytes");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"anim.gif"});
}

TEST(TempFile, TheCommitTable)
{
    // One way for Commit to fail. The lambdas capture nothing, which lets them convert to the
    // plain function pointer.
    struct Case
    {
        const char* what;
        // What happens between the write and the commit.
        void (*meanwhile)(const fs::path& target, const fs::path& temp);
        uint16_t answer;
        // Whether the temporary still exists once its CTempFile has been destroyed.
        bool tempLeft;
        const char* targetBytes; // null: no target afterwards
    } cases[] = {
        {"the target vanished", [](const fs::path& target, const fs::path&) { fs::remove(target); },
         CTempFile::kStatusUnreadable, false, nullptr},
        {"the temporary vanished", [](const fs::path&, const fs::path& temp) { fs::remove(temp); },
         CTempFile::kStatusUnreadable, false, "old"},
        // A folder in the target's place cannot be renamed over: the new data stays, unowned.
        {"the rename fails",
         [](const fs::path& target, const fs::path&) {
             // The file has to go first, since a folder cannot be created under a name that is
             // taken.
             fs::remove(target);
             fs::create_directory(target);
             std::ofstream(target / "inside") << "x";
         },
         CTempFile::kRenameFailed, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path folder = shell_test::ScratchFolder("temp_file_table");
        fs::path target = folder / "anim.gif";
        shell_test::WriteFileBytes(target, "old");
        // Declared outside the block so that the path outlives the CTempFile and can be looked up
        // after its destructor ran.
        fs::path kept;
        {
            CTempFile temp(target.c_str(), nullptr);
            ASSERT_TRUE(temp.IsOwned());
            kept = static_cast<const char*>(temp.GetTempPath());
            shell_test::WriteFileBytes(kept, "new");
            c.meanwhile(target, kept);
            EXPECT_EQ(temp.Commit(), c.answer);
            // Holds for failed commits too. After a failed rename this is what makes the
            // destructor leave the new data alone.
            EXPECT_FALSE(temp.IsOwned());
        }
        EXPECT_EQ(fs::exists(kept), c.tempLeft);
        // In the rename case the old file is already gone, so the temporary is the only place that
        // still holds the new bytes.
        if (c.tempLeft) {
            EXPECT_EQ(shell_test::ReadFileBytes(kept), "new");
        }
        if (c.targetBytes) {
            EXPECT_EQ(shell_test::ReadFileBytes(target), c.targetBytes);
        }
    }
}

TEST(TempFile, ATargetTheUserMayNotWriteIsLeftAlone)
{
    fs::path folder = shell_test::ScratchFolder("temp_file_read_only");
    fs::path target = folder / "anim.gif";
    shell_test::WriteFileBytes(target, "old");
    // Only the file is read-only, its folder is not. A POSIX rename asks for write access to the
    // folder alone and would succeed, so Commit has to look at the target's own permission.
    fs::permissions(target, fs::perms::owner_read);
    CTempFile temp(target.c_str(), nullptr);
    ASSERT_TRUE(temp.IsOwned());
    shell_test::WriteFileBytes(static_cast<const char*>(temp.GetTempPath()), "new");
    // The answer is taken before write access is given back, or Commit would find a writable
    // target.
    uint16_t answer = temp.Commit();
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // Root may write every file: the platform then reports it writable and the commit goes on.
    if (answer == CTempFile::kCommitted) {
        EXPECT_EQ(shell_test::ReadFileBytes(target), "new");
    } else {
        EXPECT_EQ(answer, CTempFile::kTargetNotWritable);
        EXPECT_EQ(shell_test::ReadFileBytes(target), "old");
    }
    // The CTempFile is still alive here, so it was Commit, not the destructor, that cleared the
    // temporary away, whether it replaced the target or refused.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"anim.gif"});
}

TEST(TempFile, ANameWithoutFolderIsCompletedFromTheFullName)
{
    fs::path folder = shell_test::ScratchFolder("temp_file_relative");
    fs::path target = folder / "anim.gif";
    shell_test::WriteFileBytes(target, "old");
    fs::path previous = fs::current_path();
    // The current folder belongs to the whole process, so the previous one is put back after the
    // block.
    fs::current_path(folder);
    {
        // Neither argument names a folder, so the full target path checked below can only come
        // from the current folder.
        CTempFile temp("anim.gif", "anim.gif");
        ASSERT_TRUE(temp.IsOwned());
        EXPECT_EQ(fs::path(static_cast<const char*>(temp.GetTarget())), target);
        shell_test::WriteFileBytes(static_cast<const char*>(temp.GetTempPath()), "new");
        EXPECT_EQ(temp.Commit(), CTempFile::kCommitted);
    }
    fs::current_path(previous);
    EXPECT_EQ(shell_test::ReadFileBytes(target), "new");
}

// A writer failing in the middle (the file-size limit, a full disk, a read-only folder) leaves
// the old file byte for byte and nothing beside it.
TEST(TempFile, AFailedWriteUnderRealFailuresLosesNothing)
{
    using kinemo::testing::SaveFailure;
    // Old and new contents use different letters and lengths, 300 and 100000 bytes, so a partly
    // overwritten file cannot pass for the old one.
    const std::string old(300, 'o');
    for (SaveFailure failure :
         {SaveFailure::FileSizeLimit, SaveFailure::FullDisk, SaveFailure::ReadOnlyFolder}) {
        SCOPED_TRACE(kinemo::testing::SaveFailureName(failure));
        fs::path folder = shell_test::ScratchFolder("temp_file_failure");
        auto outcome = kinemo::testing::RunSaveUnderFailure(
            failure, folder.string(), "anim.gif", old, [](const std::string& path) {
                CTempFile temp(path.c_str(), nullptr);
                // An empty path means there is no temporary to write to; returning false reports
                // that as a failed save.
                if (temp.GetTempPath().IsEmpty())
                    return false;
                std::ofstream out(static_cast<const char*>(temp.GetTempPath()), std::ios::binary);
                out << std::string(100000, 'n');
                // The stream buffers its output, so a write error may surface only when close
                // flushes it. Testing the stream before that could miss the failure.
                out.close();
                if (!out) {
                    temp.DeleteTemp();
                    return false;
                }
                return temp.Commit() == CTempFile::kCommitted;
            });
        // A failure that could not be staged here is only printed. GTEST_SKIP would return from
        // the test and drop the remaining failures as well.
        if (!outcome.skipped.empty()) {
            std::cerr << "skipped: " << outcome.skipped << "\n";
            continue;
        }
        EXPECT_TRUE(outcome.saveReportedFailure);
        EXPECT_TRUE(outcome.oldFileIntact);
        EXPECT_TRUE(outcome.otherFiles.empty());
    }
}

} // namespace
