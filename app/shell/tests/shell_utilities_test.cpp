/*
 * Pins the edge cases of the clamping, zoom, file and path helpers with fixed inputs. Only the
 * file check touches the disk, and it needs KINEMO_HOME to be set.
 */
#include <shell/shell_utilities.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ShellUtilities, ClampValueTestsTheUpperBoundFirst)
{
    struct Case
    {
        // expected is the value left behind by the call, changed is what the call returns.
        int value, upper, lower, expected, changed;
    } cases[] = {
        {5, 10, 0, 5, 0},
        {11, 10, 0, 10, 1},
        {-1, 10, 0, 0, 1},
        {10, 10, 0, 10, 0},
        {0, 10, 0, 0, 0},
        // Upper below lower: above the upper bound takes it, else below the lower takes that.
        {7, 3, 5, 3, 1},
        {4, 3, 5, 3, 1},
        {1, 3, 5, 5, 1},
    };
    for (const Case& c : cases) {
        // ClampValue writes through its pointer, so it works on a copy and the table keeps the
        // input for the failure text.
        int value = c.value;
        EXPECT_EQ(ClampValue(&value, c.upper, c.lower), c.changed)
            << c.value << " in [" << c.lower << ", " << c.upper << "]";
        EXPECT_EQ(value, c.expected) << c.value << " in [" << c.lower << ", " << c.upper << "]";
    }
}

TEST(ShellUtilities, ZoomScaleFactorOfPositiveAndNegativeZooms)
{
    // A positive zoom multiplies and a negative one divides, so -4 gives 1/4 = 0.25. Zero counts
    // as no zoom.
    EXPECT_DOUBLE_EQ(ZoomScaleFactor(4), 4.0);
    EXPECT_DOUBLE_EQ(ZoomScaleFactor(-4), 0.25);
    EXPECT_DOUBLE_EQ(ZoomScaleFactor(1), 1.0);
    EXPECT_DOUBLE_EQ(ZoomScaleFactor(0), 1.0);
}

TEST(ShellUtilities, FileExistsOnFilesFoldersAndMissingNames)
{
    const char* home = std::getenv("KINEMO_HOME");
    ASSERT_NE(home, nullptr);
    std::filesystem::path folder = std::filesystem::path(home) / "file_exists";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.gif") << "GIF89a";
    EXPECT_EQ(FileExists((folder / "a.gif").c_str()), 1);
    // A folder that exists still answers 0: only files count.
    EXPECT_EQ(FileExists(folder.c_str()), 0);
    EXPECT_EQ(FileExists((folder / "missing.gif").c_str()), 0);
    EXPECT_EQ(FileExists(""), 0);
}

TEST(ShellUtilities, TextTailFromTakesTheNameAfterTheLastSeparator)
{
    // Both '/' and '\\' separate names; a text without either is returned whole, and one ending in
    // a separator leaves "".
    EXPECT_STREQ(TextTailFrom("/home/me/anim.gif"), "anim.gif");
    EXPECT_STREQ(TextTailFrom("C:\\pics\\a.bmp"), "a.bmp");
    EXPECT_STREQ(TextTailFrom("plain.png"), "plain.png");
    EXPECT_STREQ(TextTailFrom("/folder/"), "");
}

} // namespace
