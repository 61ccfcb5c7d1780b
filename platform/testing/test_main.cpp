// Every test run gets a fresh, empty configuration folder and the headless display, so that
// settings written by one run never leak into the next and no test needs a screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kinemo-test-XXXXXX").string();
    char* home = mkdtemp(pattern.data());
    if (home == nullptr)
        return 2;
    setenv("KINEMO_HOME", home, 1);
    setenv("KINEMO_DISPLAY", "headless", 1);

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    fs::remove_all(home, ignored);
    return result;
}
