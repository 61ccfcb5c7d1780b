/*
 * Gives each test a fresh folder tree and a redirected home, and puts HOME back afterwards. SetUp
 * builds the folders, fills them with small files and saves the old HOME before replacing it; a
 * derived fixture that overrides SetUp must call this one before it uses the paths.
 */
#pragma once
// A folder tree in the test's own configuration folder, with HOME and the XDG configuration
// pointing inside it, so the dialogs never see the real user's folders.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

class ComdlgFolderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        static int serial = 0;
        // KINEMO_HOME must be set, since a std::string cannot be built from null. The counter
        // yields comdlg1, comdlg2 and so on, so tests in one process never share a tree.
        m_root = std::string(std::getenv("KINEMO_HOME")) + "/comdlg" + std::to_string(++serial);
        m_home = m_root + "/home";
        m_tree = m_root + "/tree";
        // Parents come before children because mkdir makes one level only.
        for (const std::string& folder :
             {m_root, m_home, m_home + "/.config", m_home + "/Documents", m_tree, m_tree + "/sub",
              m_tree + "/Zeta folder"})
            mkdir(folder.c_str(), 0700);
        for (const char* name : {"alpha.txt", "Beta.TXT", "gamma.log", ".hidden.txt",
                                 "sub/inner.txt", "name with space.txt"})
            Write(m_tree + "/" + name, "x");
        Write(m_home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
        m_oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", m_home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { setenv("HOME", m_oldHome.c_str(), 1); }

    static void Write(const std::string& path, const std::string& text)
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    static bool Exists(const std::string& path)
    {
        struct stat s;
        return stat(path.c_str(), &s) == 0;
    }

    std::string m_root, m_home, m_tree, m_oldHome;
};
