/*
 * Builds a folder tree below $KINEMO_HOME and points the environment at it before each test, then
 * puts the environment back. StandIn links the recorder under a tool's name, so a program found
 * through PATH writes its arguments to the record file, which Recorded splits up again.
 * KINEMO_HOME must be set before SetUp runs. The environment belongs to the whole process, so two
 * of these tests cannot run at once in one process.
 */
#pragma once
// A private home, XDG folders and a bin folder at the front of PATH for each shell test, with
// the argument recorder standing in for outside tools.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class ShellTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Shared by the tests of the process, so each gets its own folder: shell1, shell2 and so
        // on.
        static int serial = 0;
        m_root = std::string(std::getenv("KINEMO_HOME")) + "/shell" + std::to_string(++serial);
        m_home = m_root + "/home";
        m_bin = m_root + "/bin";
        m_record = m_root + "/record";
        // Parents come before their children, because mkdir makes one level only.
        for (const std::string& folder : {m_root, m_home, m_bin, m_home + "/.config",
                                          m_home + "/.local", m_home + "/.local/share"})
            mkdir(folder.c_str(), 0700);
        for (const char* name :
             {"HOME", "PATH", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
              "XDG_DATA_DIRS", "KINEMO_ARGV_RECORD", "KINEMO_ARGV_EXIT"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? value : "");
            // An unset variable is saved as an empty text too; this flag tells the two apart when
            // TearDown restores them.
            m_had.push_back(value != nullptr);
        }
        setenv("HOME", m_home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("KINEMO_ARGV_EXIT");
        setenv("KINEMO_ARGV_RECORD", m_record.c_str(), 1);
        // Entry 1 is PATH by its place in the list of names above, so that order matters. The old
        // folders stay behind the bin folder, and other tools are still found.
        setenv("PATH", (m_bin + ":" + m_saved[1].second).c_str(), 1);
    }
    void TearDown() override
    {
        for (size_t i = 0; i < m_saved.size(); ++i) {
            if (m_had[i])
                setenv(m_saved[i].first.c_str(), m_saved[i].second.c_str(), 1);
            else
                unsetenv(m_saved[i].first.c_str());
        }
    }

    // Puts the recorder in the bin folder under a tool's name.
    void StandIn(const std::string& tool)
    {
        std::string link = m_bin + "/" + tool;
        unlink(link.c_str());
        ASSERT_EQ(symlink(KINEMO_ARGV_RECORDER, link.c_str()), 0);
    }
    // The working folder and the arguments the recorder last got.
    std::vector<std::string> Recorded() const
    {
        std::vector<std::string> parts;
        FILE* in = std::fopen(m_record.c_str(), "rb");
        if (!in)
            return parts;
        std::string part;
        int c;
        while ((c = std::fgetc(in)) != EOF) {
            // Each NUL ends a part, so empty arguments are kept. The first part is the working
            // folder, the second argv[0], then come the real arguments.
            if (c == '\0') {
                parts.push_back(part);
                part.clear();
            } else {
                part.push_back(static_cast<char>(c));
            }
        }
        std::fclose(in);
        return parts;
    }
    static void Write(const std::string& path, const std::string& text)
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    static std::string Read(const std::string& path)
    {
        std::string text;
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        std::fclose(in);
        return text;
    }

    std::string m_root, m_home, m_bin, m_record;
    std::vector<std::pair<std::string, std::string>> m_saved;
    // Runs parallel to m_saved: the same index means the same variable.
    std::vector<bool> m_had;
};
