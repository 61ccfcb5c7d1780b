#pragma once
// A fresh folder per test inside the run's configuration folder (the test main gives every run
// its own), removed with everything in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class ScratchFolder
{
  public:
    ScratchFolder()
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const char* home = std::getenv("KINEMO_HOME");
        m_path =
            std::filesystem::path(home ? home : std::filesystem::temp_directory_path().c_str()) /
            (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};
