/*
 * Takes a test application through the steps around its run and handles the files that tests write
 * and compare. PrepareApp has to come before InitInstance, because start-up reads the names,
 * profile and command line set here; EndApp closes what is left afterwards. The command line lives
 * in one buffer for the whole process, so it belongs to the application prepared last.
 */
#include "shell_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace shell_test {

namespace {
std::string g_commandLine;
}

void PrepareApp(CKinemoApp& app, const char* commandLine)
{
    // m_lpCmdLine points into this string, so the text has to outlive the call; the next
    // PrepareApp replaces it.
    g_commandLine = commandLine ? commandLine : "";
    app.InitNamesFromModule(::GetModuleHandleA(nullptr));
    // The name start-up gives itself, so that the profile the test writes is the one it reads.
    app.m_pszAppName = "Kinemo 3";
    // Name and key have to be set before the profile writes below, which go to the place the two
    // select.
    app.SetRegistryKey("Veloq");
    // Each test starts as a first run, also when one process runs several.
    for (const char* section : {"General", "Language", "Main Window", "Checker", "Open"})
        app.WriteProfileString(section, nullptr, nullptr);
    app.m_lpCmdLine = g_commandLine.data();
    app.m_nCmdShow = SW_SHOWNORMAL;
}

void EndApp(CKinemoApp& app)
{
    // The window may already be gone when the test closed it, so both the object and its handle
    // are checked.
    if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd)
        app.m_pMainWnd->DestroyWindow();
    app.ExitInstance();
    MSG message;
    // The filter takes quit messages alone and leaves other messages in the queue.
    while (::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

std::string ScratchFolder(const std::string& name)
{
    const char* home = std::getenv("KINEMO_HOME");
    std::filesystem::path folder = std::filesystem::path(home ? home : "/tmp") / name;
    // A missing folder is no error here, while one left by an earlier run is emptied.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void ExpectLooksAsStored(const kinemo::testing::Snapshot& shot, const std::string& name)
{
    std::string path = std::string(SHELL_SNAPSHOTS) + name + ".bmp";
    const char* update = std::getenv("KINEMO_UPDATE_IMAGES");
    kinemo::testing::Snapshot stored;
    if ((update && std::string(update) == "1") || !kinemo::testing::ReadBmp(path, &stored)) {
        ASSERT_TRUE(kinemo::testing::WriteBmp(shot, path)) << path;
        return;
    }
    // Equal sizes are required first, because the loop below indexes both pictures with one
    // counter. The comparison has no tolerance: one differing pixel fails.
    ASSERT_EQ(stored.width, shot.width) << name;
    ASSERT_EQ(stored.height, shot.height) << name;
    size_t differences = 0;
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        differences += stored.pixels[i] != shot.pixels[i];
    EXPECT_EQ(differences, 0u) << name << " differs from " << path;
}

} // namespace shell_test
