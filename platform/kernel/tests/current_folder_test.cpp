// The current folder, the error mode and short path names.
#include <windows.h>
#include <winprocessenv.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(CurrentFolder, SetThenGetAndTheSizeAsked)
{
    ScratchFolder scratch;
    char previous[4096];
    DWORD length = GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_GT(length, 0u);
    // The path is made canonical because the system reports the current folder with symbolic links
    // resolved, and the comparisons below are exact.
    std::string target = std::filesystem::canonical(scratch.Path()).string();
    ASSERT_TRUE(SetCurrentDirectoryA(target.c_str()));
    char now[4096];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof now, now), target.size());
    EXPECT_EQ(std::string(now), target);
    char small[4];
    // With too small a buffer the answer is the size needed including the terminator, one more
    // than the length returned on success.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), target.size() + 1);
    EXPECT_FALSE(SetCurrentDirectoryA((target + "/missing").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // The current folder belongs to the whole process, so it is put back before the scratch folder
    // goes away and other tests run.
    EXPECT_TRUE(SetCurrentDirectoryA(previous));
}

TEST(CurrentFolder, ErrorModeAnswersThePreviousOne)
{
    UINT first = SetErrorMode(SEM_FAILCRITICALERRORS);
    // Each call returns the mode it replaces, so this one both checks the first call and restores
    // the original mode.
    EXPECT_EQ(SetErrorMode(first), UINT(SEM_FAILCRITICALERRORS));
}

TEST(CurrentFolder, ShortNamesAreTheNamesAndMissingOnesFail)
{
    ScratchFolder scratch;
    std::string file = (scratch.Path() / "a long name.plt").string();
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    char out[1024];
    EXPECT_EQ(GetShortPathNameA(file.c_str(), out, sizeof out), file.size());
    EXPECT_EQ(std::string(out), file);
    char small[4];
    EXPECT_EQ(GetShortPathNameA(file.c_str(), small, sizeof small), file.size() + 1);
    // The file must exist even though its name would come back unchanged; a missing one gives
    // length 0 and an error.
    EXPECT_EQ(GetShortPathNameA((file + ".gone").c_str(), out, sizeof out), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

} // namespace

namespace {

TEST(CurrentFolder, PrivateFoldersAndExecutableFiles)
{
    ScratchFolder scratch;
    char folder[1024];
    ASSERT_TRUE(KinemoCreatePrivateFolder(scratch.Path().c_str(), "job-", folder, sizeof folder));
    std::filesystem::path made(folder);
    EXPECT_EQ(made.parent_path(), scratch.Path());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(made.filename().string().rfind("job-", 0), 0u);
    auto perms = std::filesystem::status(made).permissions();
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    char other[1024];
    ASSERT_TRUE(KinemoCreatePrivateFolder(scratch.Path().c_str(), "job-", other, sizeof other));
    // The same parent and prefix twice must still give two different folders.
    EXPECT_STRNE(folder, other);
    char tiny[8];
    EXPECT_FALSE(KinemoCreatePrivateFolder(scratch.Path().c_str(), "job-", tiny, sizeof tiny));

    EXPECT_TRUE(KinemoIsExecutableFile("/bin/sh"));
    std::string plain = (made / "plain").string();
    // fopen creates files without execute permission, which makes this an ordinary file that
    // exists but is no program.
    std::fclose(std::fopen(plain.c_str(), "wb"));
    EXPECT_FALSE(KinemoIsExecutableFile(plain.c_str()));
    EXPECT_FALSE(KinemoIsExecutableFile(folder)); // a folder is no program
    EXPECT_FALSE(KinemoIsExecutableFile((plain + ".missing").c_str()));
}

} // namespace
