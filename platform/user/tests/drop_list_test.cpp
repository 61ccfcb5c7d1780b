/*
 * Checks how lists of file names travel in two forms. File names become a URI list and come back
 * unchanged, and a hand-written list shows which lines are dropped on the way in. The drop block
 * test builds a block from plain names and reads it through the shell's query calls, then hands it
 * to DragFinish, after which the handle must not be used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kinemo_uri_list.h"
#include "windows.h"

namespace {

using Names = std::vector<std::string>;

TEST(UriList, OddNamesRoundTrip)
{
    const Names names = {"/home/u/frame one.png", "/tmp/100%/#hash?.gif",
                         "/a/\xC3\xA9t\xC3\xA9.avi", "/q/\"quoted\"\\back'tick`$(x).ani",
                         "/plain/name-._~.flm"};
    std::string list = kinemo::user::FilesToUriList(names);
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "file:///home/u/frame%20one.png");
    EXPECT_EQ(list.find(' '), std::string::npos);
    EXPECT_EQ(kinemo::user::FilesFromUriList(list), names);
}

TEST(UriList, OnlyWellFormedLocalFilesAreTaken)
{
    // The literal is split after \x01 because the hex escape would otherwise swallow the c of
    // "control". The line with an embedded NUL needs an explicit length of 20, or it would end at
    // the NUL. The last line has no line break and must still be read, with %41%62 giving "Ab".
    const std::string list = "# a comment\r\n"
                             "file:///ok/one\n"
                             "FILE://localhost/ok/two\r\n"
                             "file://otherhost/not/local\n"
                             "http://example.invalid/x.gif\n"
                             "file:///bad/%zz\n"
                             "file:///bad/cut%4\n"
                             "file:///bad/nul%00name\n"
                             "file:relative\n"
                             "file:///bad/raw\x01"
                             "control\n" +
                             std::string("file:///bad/raw\0nul\n", 20) +
                             "\n"
                             "file:///ok/%41%62";
    EXPECT_EQ(kinemo::user::FilesFromUriList(list), (Names{"/ok/one", "/ok/two", "/ok/Ab"}));
    EXPECT_TRUE(kinemo::user::FilesFromUriList("").empty());
}

TEST(DropFiles, TheBuilderMakesABlockThatDragQueryFileReads)
{
    const char* files[] = {"/a/one.gif", "/b/two words.png"};
    HGLOBAL block = KinemoMakeDropFiles(files, 2, POINT{5, 7}, FALSE);
    ASSERT_NE(block, nullptr);
    HDROP drop = static_cast<HDROP>(block);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char name[64];
    EXPECT_EQ(DragQueryFileA(drop, 1, name, sizeof name), 16u);
    EXPECT_STREQ(name, "/b/two words.png");
    POINT at{};
    EXPECT_TRUE(DragQueryPoint(drop, &at));
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 7);
    DragFinish(drop);
    // One bad name refuses the whole block, even after a good one.
    const char* bad[] = {"/ok", "line\nbreak"};
    EXPECT_EQ(KinemoMakeDropFiles(bad, 2, POINT{}, FALSE), nullptr);
    const char* empty[] = {""};
    EXPECT_EQ(KinemoMakeDropFiles(empty, 1, POINT{}, FALSE), nullptr);
}

} // namespace
