/*
 * Exercises KinemoReplaceFile, which takes a target path and a callback that writes the new bytes
 * through a HANDLE and answers an error code. The tests plant an old file, let the callback
 * succeed, fail, throw or be cut off, then read back the target and what lies beside it. After a
 * failure the old bytes must stand; after a success the new ones must, with stale temporaries
 * gone. WritePieces is the usual callback body, and SetAge backdates files, because the cleanup
 * goes by a leftover's age as well as its name.
 */
#include <kinemo_replace_file.h>
#include <kinemo_testing_save.h>
#include <windows.h>

#include "scratch_folder.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using kinemo::testing::RunSaveUnderFailure;
using kinemo::testing::SaveFailure;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Writes bytes through the handle in pieces, as a format writer does.
DWORD WritePieces(HANDLE file, const std::string& bytes)
{
    // 250 bytes go out as 100, 100 and 50; an empty string makes no call and answers NO_ERROR.
    // Small pieces let a failure strike with part of the data already written.
    for (size_t done = 0; done < bytes.size(); done += 100) {
        DWORD wrote = 0;
        const DWORD piece = DWORD(std::min<size_t>(100, bytes.size() - done));
        if (!WriteFile(file, bytes.data() + done, piece, &wrote, nullptr))
            return GetLastError();
    }
    return NO_ERROR;
}

// Uses lutimes so that a symbolic link is aged itself; utimes would follow it and age its target
// instead. A failed ASSERT here returns from this helper only, and the calling test runs on.
void SetAge(const std::string& path, time_t secondsAgo)
{
    struct timeval times[2] = {{time(nullptr) - secondsAgo, 0}, {time(nullptr) - secondsAgo, 0}};
    ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
}

TEST(KernelReplaceFile, ReplacesWholeAndKeepsTheModeOnlyAfterACompleteWrite)
{
    ScratchFolder folder;
    const std::string path = folder.File("picture.gif");
    WriteText(path, "old contents");
    // 0600 is not what a new file gets under a common umask such as 022, which gives 0644, so
    // finding it again at the end shows that the mode came from the old file.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);

    // A writer that fails leaves the old file and nothing beside it.
    EXPECT_EQ(KinemoReplaceFile(path.c_str(),
                                [](HANDLE file) {
                                    WritePieces(file, "partial");
                                    return DWORD(ERROR_DISK_FULL);
                                }),
              DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(ReadText(path), "old contents");
    // An exception from the callback must reach the caller unchanged, and the old contents must
    // survive it just as they survive an error code.
    EXPECT_THROW(
        KinemoReplaceFile(path.c_str(), [](HANDLE) -> DWORD { throw std::runtime_error("stop"); }),
        std::runtime_error);
    EXPECT_EQ(ReadText(path), "old contents");

    // 1000 bytes make ten pieces, so a target holding just some of them would differ from the
    // expected text.
    const std::string bytes(1000, 'n');
    EXPECT_EQ(
        KinemoReplaceFile(path.c_str(), [&](HANDLE file) { return WritePieces(file, bytes); }),
        DWORD(NO_ERROR));
    EXPECT_EQ(ReadText(path), bytes);
    struct stat status
    {
    };
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The writer may close its handle itself; the file is complete all the same.
    EXPECT_EQ(KinemoReplaceFile(path.c_str(),
                                [](HANDLE file) {
                                    DWORD error = WritePieces(file, "closed early");
                                    CloseHandle(file);
                                    return error;
                                }),
              DWORD(NO_ERROR));
    EXPECT_EQ(ReadText(path), "closed early");

    // A new picture gets the permissions the umask lets, as any program's file would.
    const std::string fresh = folder.File("new.ani");
    // A new file is asked for with 0666, and 0666 without the bits of 027 is 0640, the value
    // checked below.
    const mode_t mask = umask(027);
    EXPECT_EQ(KinemoReplaceFile(fresh.c_str(), [](HANDLE file) { return WritePieces(file, "x"); }),
              DWORD(NO_ERROR));
    // The umask belongs to the whole process, so it is put back before the ASSERT below can leave
    // the test.
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // The two entries are picture.gif and new.ani; a temporary left by any of the saves above
    // would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

TEST(KernelReplaceFile, LeftoversOfAnEndedProcessGoAndLinksAreNeverWrittenThrough)
{
    ScratchFolder folder;
    const std::string path = folder.File("film.mng");
    const std::string victim = folder.File("victim");
    WriteText(path, "old");
    WriteText(victim, "victim");
    // What a killed writer left: an old temporary, an old part file planted as a link, and a
    // link at a temporary's name; and a temporary of a writer running now, which stays.
    const std::string staleTemporary = folder.File(".film.mng.tmp-AbCdEf");
    const std::string stalePart = folder.File("film.mng.kinemo-part");
    const std::string staleLink = folder.File(".film.mng.tmp-LiNkEd");
    const std::string running = folder.File(".film.mng.tmp-Runnin");
    const std::string otherTarget = folder.File(".other.mng.tmp-AbCdEf");
    WriteText(staleTemporary, "half");
    ASSERT_EQ(symlink(victim.c_str(), stalePart.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), staleLink.c_str()), 0);
    WriteText(running, "being written");
    WriteText(otherTarget, "someone else's");
    // The other target's temporary is aged too, so that its survival can be due to its name alone.
    // The running one keeps its fresh time, which is later than the start of this process.
    for (const std::string& stale : {staleTemporary, stalePart, staleLink, otherTarget})
        SetAge(stale, 3600);

    EXPECT_EQ(KinemoReplaceFile(path.c_str(), [](HANDLE file) { return WritePieces(file, "new"); }),
              DWORD(NO_ERROR));
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(ReadText(victim), "victim");
    // symlink_status looks at the link itself, so a planted link that is still there is seen
    // whatever it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(staleTemporary)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(stalePart)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(staleLink)));
    EXPECT_TRUE(fs::exists(running)) << "a temporary newer than this process may be in use";
    EXPECT_TRUE(fs::exists(otherTarget)) << "only the target's own leftovers go";

    // Targets that are no regular files are refused before anything is made.
    EXPECT_EQ(KinemoReplaceFile(folder.Path().c_str(), [](HANDLE) { return DWORD(NO_ERROR); }),
              DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(KinemoReplaceFile("", [](HANDLE) { return DWORD(NO_ERROR); }),
              DWORD(ERROR_INVALID_PARAMETER));
}

TEST(KernelReplaceFile, FailedSavesLeaveTheOldFileByteForByte)
{
    // Old and new contents differ in both length and letter, so a mix of the two cannot pass for
    // the old file.
    const std::string oldBytes(3000, 'o');
    const std::string newBytes(20000, 'N');
    for (SaveFailure failure : {SaveFailure::ReadOnlyFolder, SaveFailure::FullDisk,
                                SaveFailure::FileSizeLimit, SaveFailure::Killed}) {
        SCOPED_TRACE(kinemo::testing::SaveFailureName(failure));
        ScratchFolder folder;
        auto outcome = RunSaveUnderFailure(
            failure, folder.Path().string(), "target.bin", oldBytes,
            [&](const std::string& path) {
                return KinemoReplaceFile(path.c_str(), [&](HANDLE file) {
                           return WritePieces(file, newBytes);
                       }) == NO_ERROR;
            },
            8192);
        // A non-empty reason means this failure could not be staged here, so the other fields of
        // the outcome are not checked.
        if (!outcome.skipped.empty()) {
            std::cout << "skipped: " << outcome.skipped << "\n";
            continue;
        }
        EXPECT_TRUE(outcome.oldFileIntact);
        // A killed saver can neither report an error nor remove its temporary, so this case
        // expects one leftover where the others expect none.
        if (failure == SaveFailure::Killed) {
            EXPECT_TRUE(outcome.killed);
            // The next save cleans what the killed one left once it is older than the saver.
            ASSERT_EQ(outcome.otherFiles.size(), 1u);
            SetAge(folder.File(outcome.otherFiles[0]), 3600);
            EXPECT_EQ(KinemoReplaceFile(folder.File("target.bin").c_str(),
                                        [&](HANDLE file) { return WritePieces(file, "n"); }),
                      DWORD(NO_ERROR));
            EXPECT_FALSE(fs::exists(folder.File(outcome.otherFiles[0])));
        } else {
            EXPECT_TRUE(outcome.saveReportedFailure);
            // The streamed message is evaluated only when the check fails, so index 0 is read only
            // when there is an element.
            EXPECT_TRUE(outcome.otherFiles.empty()) << outcome.otherFiles[0];
        }
    }
}

} // namespace
