/*
 * Lets code that asks the application for folders, profile values or colours run against answers
 * the test controls. SetAppServices takes the new services and hands back the ones it replaces;
 * the scoped class and the fixture each keep that pointer and put it back at their end, so nested
 * installations have to end in reverse order. Profile strings and integers share one map of text,
 * so a value written as one kind can be read as the other. ExpectDrawn does not depend on the
 * services and works on any window the test has made.
 */
#pragma once
// What the tests of the shell's services share: a scratch folder of each test under
// $KINEMO_HOME, application services with a working folder and an in-memory profile, and a
// snapshot check that writes the picture when KINEMO_SNAPSHOT_FOLDER names a folder.

#include <shell/app_services.h>

#include "tests/shell_test_support.h"

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

class FakeAppServices : public IAppServices
{
  public:
    // Both folder getters return m_working, so a test that sets it moves the program folder and
    // the working folder together.
    CString GetProgramFolder() const override { return m_working; }
    CString GetWorkingFolder() const override { return m_working; }
    bool GetFullPathOfFixedName(const char*, char*, int) const override { return false; }
    CString GetProfileString(const char* section, const char* entry, const char* text) override
    {
        // Looked up with find rather than operator[], so that reading a missing entry does not
        // create it. An entry stored as "" counts as present and hides the caller's default.
        auto found = m_profile.find(Key(section, entry));
        return found == m_profile.end() ? CString(text) : CString(found->second.c_str());
    }
    bool WriteProfileString(const char* section, const char* entry, const char* text) override
    {
        // Null is stored as an empty text and the entry stays: afterwards GetProfileString gives
        // "" and GetProfileInt gives 0, not their defaults.
        m_profile[Key(section, entry)] = text ? text : "";
        return true;
    }
    int GetProfileInt(const char* section, const char* entry, int value) override
    {
        auto found = m_profile.find(Key(section, entry));
        return found == m_profile.end() ? value : std::atoi(found->second.c_str());
    }
    bool WriteProfileInt(const char* section, const char* entry, int value) override
    {
        m_profile[Key(section, entry)] = std::to_string(value);
        return true;
    }
    COLORREF GetForegroundColor() const override { return 0xFFFFFF; }
    COLORREF GetBackgroundColor() const override { return 0; }
    void ChangeForegroundColor(COLORREF) override {}
    void ChangeBackgroundColor(COLORREF) override {}
    int GetScreenDepth() const override { return 24; }
    bool GetMmxFlag() const override { return false; }
    bool IsUndoEnabled() const override { return true; }
    void ShowErrorCode(VeloqErrorCode) override {}
    const char* GetAppName() const override { return "Kinemo"; }
    HWND GetMainWindow() const override { return nullptr; }

    static std::string Key(const char* section, const char* entry)
    {
        // Section "Open" and entry "Folder" become the key "Open/Folder".
        return std::string(section) + "/" + entry;
    }

    CString m_working;
    std::map<std::string, std::string> m_profile;
};

// Application services installed for one scope.
class ScopedFakeAppServices : public FakeAppServices
{
  public:
    ScopedFakeAppServices() { m_previous = SetAppServices(this); }
    ~ScopedFakeAppServices() { SetAppServices(m_previous); }
    // A copy would put the previous services back a second time, so copying is ruled out.
    ScopedFakeAppServices(const ScopedFakeAppServices&) = delete;
    ScopedFakeAppServices& operator=(const ScopedFakeAppServices&) = delete;

  private:
    IAppServices* m_previous = nullptr;
};

class ShellServicesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Counts up across all tests of the process, so the first gets "services1", the next
        // "services2", and they do not share files.
        static int serial = 0;
        m_root = std::string(std::getenv("KINEMO_HOME")) + "/services" + std::to_string(++serial);
        std::filesystem::create_directories(m_root);
        // The working folder ends in '/', so a file name can be appended to it directly.
        m_services.m_working = (m_root + "/work/").c_str();
        std::filesystem::create_directories(m_root + "/work");
        m_previous = SetAppServices(&m_services);
    }
    void TearDown() override { SetAppServices(m_previous); }

    // The returned path has no '/' at its end, unlike m_working. Missing parents are made too, so
    // a name such as "a/b" works.
    std::string Folder(const std::string& name)
    {
        std::string path = m_root + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    static void Write(const std::string& path, const std::string& text)
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        // A fatal assertion leaves only this function: the test is marked as failed but goes on
        // after the call.
        ASSERT_NE(out, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    static std::string Read(const std::string& path)
    {
        // A file that cannot be opened reads as "", the same as an empty one. Binary mode and the
        // counted append keep zero bytes and line ends as they are.
        std::string text;
        if (FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                text.append(buffer, n);
            std::fclose(in);
        }
        return text;
    }

    std::string m_root;
    FakeAppServices m_services;
    IAppServices* m_previous = nullptr;
};

// A snapshot shows the window drawn (its face and darker text on it) and, where the picture
// does not depend on the run, as tests/snapshots/<name>.bmp holds it.
inline void ExpectDrawn(HWND window, const char* name, bool stored = true)
{
    const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(window);
    ASSERT_GT(shot.width, 100);
    ASSERT_GT(shot.height, 100);
    // Adds the three colour channels, 765 at most, and counts a pixel as dark below 200: 0x404040
    // gives 192 and counts, 0x434343 gives 201 and does not.
    int dark = 0;
    for (uint32_t pixel : shot.pixels)
        dark += ((pixel >> 16 & 255) + (pixel >> 8 & 255) + (pixel & 255)) < 200;
    EXPECT_GT(dark, 200) << "text and frames drawn";
    if (stored)
        shell_test::ExpectLooksAsStored(shot, name);
}
