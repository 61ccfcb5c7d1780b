/*
 * Checks PathCompactPathExA on paths that fit, paths that lose their middle and names that must be
 * cut themselves, then on two-byte characters and refused arguments. Successful calls go through
 * Compact, which also checks the length bound, while refused ones call the function directly.
 */
#include "shlwapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Compact(const char* path, UINT count)
{
    char out[512] = {};
    EXPECT_TRUE(PathCompactPathExA(out, path, count, 0)) << path;
    // count includes the ending NUL, so the text must stay below it: "/home/.../beach.gif" is 19
    // characters and just fits 20.
    EXPECT_LT(std::strlen(out), count) << path;
    return out;
}

TEST(PathCompact, TheMiddleGivesWayToTheName)
{
    struct Case
    {
        const char* path;
        UINT count;
        const char* expected;
    } cases[] = {
        {"/home/me/a.gif", 34, "/home/me/a.gif"},
        {"/home/me/pictures/holidays/2026/summer/beach.gif", 34,
         "/home/me/pictures/ho.../beach.gif"},
        {"/home/me/pictures/holidays/2026/summer/beach.gif", 20, "/home/.../beach.gif"},
        {"C:\\pictures\\holidays\\beach.gif", 20, "C:\\pic...\\beach.gif"},
        // A name too long for the room is cut itself.
        {"/a/averyveryverylongfilename.gif", 12, "averyver..."},
        {"noseparatorsatallinthisname", 10, "nosepa..."},
        {"/abcdef", 3, ".."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compact(c.path, c.count), c.expected) << c.path << " in " << c.count;
}

TEST(PathCompact, NeverSplitsACharacterAndRefusesBadArguments)
{
    // "ü" is two bytes: a cut inside it backs off to before it.
    EXPECT_EQ(Compact("/\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc/x.gif", 12), "/.../x.gif");
    // One byte more lets a whole character in: 1 + 2 + 3 + 6 = 12 bytes and the NUL. With 12 there
    // was room for only half of it.
    EXPECT_EQ(Compact("/\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc/x.gif", 13), "/\xc3\xbc.../x.gif");
    char out[8];
    EXPECT_FALSE(PathCompactPathExA(out, "/a", 0, 0));
    EXPECT_FALSE(PathCompactPathExA(nullptr, "/a", 8, 0));
    EXPECT_FALSE(PathCompactPathExA(out, nullptr, 8, 0));
    EXPECT_FALSE(PathCompactPathExA(out, "/a", 8, 1));
}

} // namespace
