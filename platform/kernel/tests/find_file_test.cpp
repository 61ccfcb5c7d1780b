/*
 * Checks the directory listing calls FindFirstFileA, FindNextFileA and FindClose against real
 * files, folders and symbolic links. The fixture fills its scratch folder before each test, and
 * its List helper turns a pattern into the full run of names plus the error of the start call. One
 * test compares patterns with the names they must give, one compares the data of single entries
 * with the kind of file on disk, and the last follows a handle past its end, through its close and
 * into misuse. Name lists are compared in order, so the tests fix the order of a listing as well.
 */
#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A folder of every kind the listing tells apart.
class FindFileTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // These five bytes give a.so the size that EntriesDescribeWhatTheyAre expects back. The
        // temporary stream closes at the end of the statement, so the bytes are written out before
        // a test looks.
        std::ofstream(folder_.File("a.so")) << "12345";
        std::ofstream(folder_.File("B.SO")) << "";
        std::ofstream(folder_.File("b.txt")) << "";
        std::ofstream(folder_.File("noext")) << "";
        std::ofstream(folder_.File(".hidden")) << "";
        fs::create_directory(folder_.File("dir"));
        // Link targets are relative and resolve from the folder that holds the link, so both links
        // point at entries made above.
        fs::create_symlink("a.so", folder_.File("link.so"));
        fs::create_directory_symlink("dir", folder_.File("dirlink"));
    }

    std::string Pattern(const std::string& last) const { return folder_.File(last); }

    // Every name the listing of pattern gives, or the error of its start.
    std::vector<std::string> List(const std::string& pattern, DWORD* error)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        // No case expects 12345, so a start call that fails without setting an error shows up in
        // the comparison.
        SetLastError(12345);
        HANDLE find = FindFirstFileA(pattern.c_str(), &data);
        *error = find == INVALID_HANDLE_VALUE ? GetLastError() : NO_ERROR;
        if (find == INVALID_HANDLE_VALUE)
            return names;
        // FindFirstFileA has already filled data with the first entry, so the name is taken before
        // the next one is asked for.
        do
            names.push_back(data.cFileName);
        while (FindNextFileA(find, &data));
        // FindNextFileA answers FALSE at the end and on failure alike, and the error code alone
        // tells them apart. It is read before FindClose, which could replace it.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(find));
        return names;
    }

    ScratchFolder folder_;
};

} // namespace

TEST_F(FindFileTest, PatternsAsTheWin32CallTakesThem)
{
    using Names = std::vector<std::string>;
    // Byte order: '.' (0x2E) comes before 'B' (0x42), and 'B' before 'a' (0x61). So B.SO stands
    // ahead of a.so although matching ignores case.
    const Names all = {".",     "..",  ".hidden", "B.SO",    "a.so",
                       "b.txt", "dir", "dirlink", "link.so", "noext"};
    struct Case
    {
        const char* pattern;
        Names names;
        DWORD error;
    };
    const Case cases[] = {
        {"*", all, NO_ERROR},
        {"*.*", all, NO_ERROR},
        {"*.so", {"B.SO", "a.so", "link.so"}, NO_ERROR},
        {"?.SO", {"B.SO", "a.so"}, NO_ERROR},
        {"*.", {".", "..", "dir", "dirlink", "noext"}, NO_ERROR},
        {"noext??", {"noext"}, NO_ERROR},
        {"no?xt", {"noext"}, NO_ERROR},
        {"noe?", {}, ERROR_FILE_NOT_FOUND},
        {"b*t", {"b.txt"}, NO_ERROR},
        {"a.so", {"a.so"}, NO_ERROR},
        {"dir", {"dir"}, NO_ERROR},
        {"missing*", {}, ERROR_FILE_NOT_FOUND},
        {"missing", {}, ERROR_FILE_NOT_FOUND},
        {"", {}, ERROR_FILE_NOT_FOUND},
        {"nofolder/*", {}, ERROR_PATH_NOT_FOUND},
        {"d*r/*", {}, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        DWORD error = 0;
        EXPECT_EQ(List(Pattern(c.pattern), &error), c.names);
        EXPECT_EQ(error, c.error);
    }
    // The platform's separator works as well as '/'.
    DWORD error = 0;
    // The path enters dir and leaves it again through "..", so the result must equal that of a
    // plain "*.so" in the scratch folder.
    std::string backslashed = folder_.Path().string() + "\\dir\\..\\*.so";
    EXPECT_EQ(List(backslashed, &error), (Names{"B.SO", "a.so", "link.so"}));
}

TEST_F(FindFileTest, EntriesDescribeWhatTheyAre)
{
    struct Case
    {
        const char* name;
        DWORD attributes;
        DWORD reserved0;
        DWORD size;
    };
    // A link is described as itself and not as its target: link.so has size 0, not the 5 bytes of
    // a.so. A link to a folder keeps the directory bit beside the reparse bit, and dwReserved0
    // carries the reparse tag for both links.
    const Case cases[] = {
        {"a.so", FILE_ATTRIBUTE_NORMAL, 0, 5},
        {"dir", FILE_ATTRIBUTE_DIRECTORY, 0, 0},
        {"link.so", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, 0},
        {"dirlink", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_SYMLINK,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(Pattern(c.name).c_str(), &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        EXPECT_STREQ(data.cFileName, c.name);
        EXPECT_EQ(data.dwFileAttributes, c.attributes);
        EXPECT_EQ(data.dwReserved0, c.reserved0);
        EXPECT_EQ(data.nFileSizeLow, c.size);
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        EXPECT_TRUE(FindClose(find));
    }

    // Write times in 100-ns units since 1601.
    struct stat status;
    ASSERT_EQ(stat(Pattern("a.so").c_str(), &status), 0);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(Pattern("a.so").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined.
    uint64_t ticks =
        (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Ten million ticks make a second, and 11644473600 seconds lie between 1601 and 1970. For
    // example, 116444736000000000 ticks become 11644473600 seconds and then 0, the start of Unix
    // time. The division drops the fraction, which tv_sec does not hold either.
    EXPECT_EQ(ticks / 10000000 - 11644473600ULL, uint64_t(status.st_mtim.tv_sec));
    EXPECT_TRUE(FindClose(find));
}

TEST_F(FindFileTest, HandlesEndOnceAndOnlyAsListings)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(Pattern("a.so").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // Past the end stays past the end.
    for (int i = 0; i < 2; ++i) {
        // Cleared on each pass, so the second end-of-listing code must come from the second call.
        SetLastError(0);
        EXPECT_FALSE(FindNextFileA(find, &data));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    }
    EXPECT_TRUE(FindClose(find));
    SetLastError(0);
    // A closed handle is refused as invalid by both calls. FindNextFileA must not answer as if the
    // listing had merely ended.
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(FindClose(nullptr));

    // A file's handle is not a listing's: FindClose leaves it open.
    HANDLE file = CreateFileA(Pattern("b.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DWORD written = 0;
    // The write succeeds only if the refused FindClose left the file open.
    EXPECT_TRUE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_TRUE(CloseHandle(file));

    // The names are taken when the listing starts.
    find = FindFirstFileA(Pattern("*.so").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The folder changes after the first entry was read. The listing must still give a.so, which
    // is gone, and must not give c.so, which is new.
    fs::remove(Pattern("a.so"));
    std::ofstream(Pattern("c.so")) << "";
    std::vector<std::string> names = {data.cFileName};
    while (FindNextFileA(find, &data))
        names.push_back(data.cFileName);
    EXPECT_EQ(names, (std::vector<std::string>{"B.SO", "a.so", "link.so"}));
    EXPECT_TRUE(FindClose(find));
}
