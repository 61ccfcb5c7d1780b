/*
 * Checks GetTempPathA and GetTempFileNameA against the real environment and file system. The path
 * test swaps TMPDIR through a scoped object that puts the old value back, so the cases don't
 * affect each other. The file name tests work inside a ScratchFolder, which also removes the files
 * that GetTempFileNameA creates there.
 */
#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for the length of a scope.
class ScopedEnvironment
{
  public:
    // A null value unsets the variable for the scope.
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied into a string because setenv and unsetenv may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string TempPath()
{
    char buffer[1024];
    DWORD length = GetTempPathA(sizeof buffer, buffer);
    // On success the returned length leaves out the terminator.
    EXPECT_EQ(length, std::string(buffer).size());
    return buffer;
}

} // namespace

TEST(TempFile, TempPathComesFromTmpdirWithATrailingSeparator)
{
    {
        ScopedEnvironment tmpdir("TMPDIR", "/var/tmp");
        EXPECT_EQ(TempPath(), "/var/tmp/");
    }
    {
        ScopedEnvironment tmpdir("TMPDIR", "/var/tmp/");
        EXPECT_EQ(TempPath(), "/var/tmp/");
    }
    {
        ScopedEnvironment tmpdir("TMPDIR", nullptr);
        EXPECT_EQ(TempPath(), "/tmp/");
        char small[4] = "abc";
        EXPECT_EQ(GetTempPathA(sizeof small, small), 6u); // the size needed, with the terminator
        // A buffer that is too small must be left as it was.
        EXPECT_STREQ(small, "abc");
    }
}

TEST(TempFile, UniqueZeroCreatesANewPrivateFileEachTime)
{
    ScratchFolder folder;
    std::string path = folder.Path().string();
    char first[MAX_PATH];
    char second[MAX_PATH];
    UINT firstNumber = GetTempFileNameA(path.c_str(), "~KMX", 0, first);
    // The added slash must not change the resulting folder, and the four-character prefix must be
    // cut to three.
    UINT secondNumber = GetTempFileNameA((path + "/").c_str(), "~KMX", 0, second);
    ASSERT_NE(firstNumber, 0u);
    ASSERT_NE(secondNumber, 0u);
    EXPECT_STRNE(first, second);
    for (const char* name : {first, second}) {
        SCOPED_TRACE(name);
        fs::path file(name);
        EXPECT_EQ(file.parent_path(), folder.Path());
        EXPECT_EQ(file.filename().string().substr(0, 3), "~KM"); // three prefix characters
        EXPECT_EQ(file.extension(), ".TMP");
        struct stat status;
        ASSERT_EQ(stat(name, &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_size, 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    // The number answered is the one in the name.
    char again[MAX_PATH];
    // A non-zero number only builds the name, so it doesn't matter that the file already exists.
    EXPECT_EQ(GetTempFileNameA(path.c_str(), "~KM", firstNumber, again), firstNumber);
    EXPECT_STREQ(again, first);
}

TEST(TempFile, NonZeroUniqueOnlyMakesTheName)
{
    ScratchFolder folder;
    char name[MAX_PATH];
    // The number is padded to four upper-case hex digits, while a short prefix is not padded: "ab"
    // and 0x1F give ab001F.TMP.
    EXPECT_EQ(GetTempFileNameA(folder.Path().c_str(), "ab", 0x1F, name), 0x1Fu);
    EXPECT_EQ(std::string(name), folder.File("ab001F.TMP"));
    EXPECT_FALSE(fs::exists(name));
}

TEST(TempFile, MissingFolderFails)
{
    ScratchFolder folder;
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(folder.File("missing").c_str(), "x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The folder exists here, so the separator in the prefix is what must be refused.
    EXPECT_EQ(GetTempFileNameA(folder.Path().c_str(), "a/b", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
