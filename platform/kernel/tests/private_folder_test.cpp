/*
 * Creates two private folders under a scratch TMPDIR, checks where they lie, what they are called
 * and who may enter them, then removes them. The second half fills the first folder with a file
 * and a link before removing it, since removal must delete the link and not its target. Refused
 * calls answer an empty string on creation and false on removal.
 */
#include "scratch_folder.h"

#include <kinemo_paths.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, MadeForTheUserAloneAndRemovedWithoutFollowingLinks)
{
    ScratchFolder scratch;
    // Copied into a string because setenv may invalidate the pointer getenv gave; empty stands for
    // not set at the end.
    std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", scratch.Path().c_str(), 1);
    std::string folder = CreatePrivateFolder("edit-");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).parent_path(), scratch.Path());
    EXPECT_EQ(fs::path(folder).filename().string().substr(0, 5), "edit-");
    struct stat info
    {
    };
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second one is another folder.
    std::string other = CreatePrivateFolder("edit-");
    EXPECT_NE(other, folder);
    EXPECT_TRUE(CreatePrivateFolder("a/b").empty());

    // A file outside that a link inside points to survives the removal.
    fs::path outside = scratch.Path() / "keep.txt";
    std::ofstream(outside) << "keep";
    std::ofstream(fs::path(folder) / "frame1.png") << "x";
    fs::create_symlink(outside, fs::path(folder) / "link.png");
    EXPECT_TRUE(RemovePrivateFolder(folder));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(RemovePrivateFolder(other));
    EXPECT_FALSE(RemovePrivateFolder(folder));
    EXPECT_FALSE(RemovePrivateFolder("/"));
    if (previous.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", previous.c_str(), 1);
}

} // namespace
