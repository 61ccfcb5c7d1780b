/*
 * Checks which folder KinemoConfigFolder picks from KINEMO_HOME, XDG_CONFIG_HOME and HOME, and
 * what it does when that folder cannot be created. The tests work in a scratch tree below the real
 * configuration folder. ScopedVariable changes the process environment and puts it back on scope
 * exit, so the order of scopes decides which settings a call sees.
 */
#include <kinemo_paths.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the length of a scope.
class ScopedVariable
{
  public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv or unsetenv runs, because either may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        // An empty optional means the variable was unset, which is restored as unset, not as an
        // empty string.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ConfigFolder, FollowsTheEnvironmentInOrder)
{
    // Resolved before HOME is replaced below, so the scratch tree sits under the real folder.
    fs::path root = fs::path(KinemoConfigFolder()) / "config-folder-test";
    fs::remove_all(root);
    std::string home = (root / "home").string();
    std::string xdg = (root / "xdg").string();
    std::string xdgWithSeparator = xdg + "/";
    std::string own = (root / "own" / "deeper").string();

    struct Case
    {
        const char* kinemoHome;
        const char* xdgConfigHome;
        std::string expected;
    };
    const Case cases[] = {
        {own.c_str(), xdg.c_str(), own},
        {"", xdg.c_str(), xdg + "/kinemo"}, // empty counts as unset
        {nullptr, xdg.c_str(), xdg + "/kinemo"},
        {nullptr, xdgWithSeparator.c_str(), xdg + "/kinemo"},
        {nullptr, "relative/ignored", home + "/.config/kinemo"},
        {nullptr, nullptr, home + "/.config/kinemo"},
    };
    ScopedVariable homeVariable("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::error_code ignored;
        // Several rows expect the same folder, so it is removed first and each row has to create
        // it anew.
        fs::remove_all(c.expected, ignored);
        std::string folder;
        {
            ScopedVariable kinemoHome("KINEMO_HOME", c.kinemoHome);
            ScopedVariable xdgHome("XDG_CONFIG_HOME", c.xdgConfigHome);
            folder = KinemoConfigFolder();
        }
        EXPECT_EQ(folder, c.expected);
        // Created on demand, private to the user.
        struct stat info
        {
        };
        ASSERT_EQ(stat(c.expected.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    fs::remove_all(root);
}

TEST(ConfigFolder, AnswersEmptyWhenItCannotBeMade)
{
    fs::path root = fs::path(KinemoConfigFolder()) / "config-folder-blocked";
    fs::remove_all(root);
    fs::create_directories(root);
    fs::path file = root / "a-file";
    std::FILE* made = std::fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    // A path below a regular file cannot become a folder, whatever the user's rights.
    std::string below = (file / "kinemo").string();
    {
        ScopedVariable kinemoHome("KINEMO_HOME", below.c_str());
        EXPECT_EQ(KinemoConfigFolder(), "");
    }
    fs::remove_all(root);
}

} // namespace
