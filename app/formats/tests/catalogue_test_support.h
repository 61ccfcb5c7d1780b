/*
 * Keeps profile entries in a map in place of real settings storage. Text and numbers share one map
 * and one key format, and numbers are stored as decimal text, so an entry written as a number can
 * be read as a string. Each profile read or write first counts itself, then returns failWith if
 * that is set, leaving the map and the caller's output untouched.
 */
#pragma once
// What the catalogue, settings and save-option tests share: a profile in memory that records
// its writes and can be made to fail, with a program folder of the test's own.

#include <formats/profile_settings.h>

#include <map>
#include <string>
#include <utility>

namespace formats_test {

class MemoryProfile : public CProfileSettings
{
  public:
    explicit MemoryProfile(std::string folder = "/nonexistent/") : m_folder(std::move(folder)) {}

    CString AppendToProgramFolder(const char* name) override
    {
        // Joined without a separator, so the folder must end in a slash, as the default does.
        return (m_folder + (name ? name : "")).c_str();
    }
    VeloqErrorCode GetProfileString(const char* section, const char* entry, const char* defaultText,
                                    CString& text) override
    {
        ++reads;
        if (failWith)
            return failWith;
        auto found = values.find(Key(section, entry));
        // A missing entry is not an error: the default is returned, or empty text when the default
        // is null.
        text = found != values.end() ? found->second.c_str() : (defaultText ? defaultText : "");
        return VE_SUCCESS;
    }
    VeloqErrorCode WriteProfileString(const char* section, const char* entry,
                                      const char* text) override
    {
        ++writes;
        if (failWith)
            return failWith;
        values[Key(section, entry)] = text ? text : "";
        return VE_SUCCESS;
    }
    CString GetProgramFolder() override { return m_folder.c_str(); }
    VeloqErrorCode GetProfileInt(const char* section, const char* entry, int defaultValue,
                                 int& value) override
    {
        ++reads;
        if (failWith)
            return failWith;
        auto found = values.find(Key(section, entry));
        // std::stoi throws on text that does not start with a number, so tests must seed integer
        // entries with digits.
        value = found != values.end() ? std::stoi(found->second) : defaultValue;
        return VE_SUCCESS;
    }
    VeloqErrorCode WriteProfileInt(const char* section, const char* entry, int value) override
    {
        ++writes;
        if (failWith)
            return failWith;
        values[Key(section, entry)] = std::to_string(value);
        return VE_SUCCESS;
    }

    static std::string Key(const char* section, const char* entry)
    {
        return std::string(section ? section : "") + "/" + (entry ? entry : "");
    }

    // Tests can fill or inspect this directly, using Key to build the index.
    std::map<std::string, std::string> values;
    VeloqErrorCode failWith = VE_SUCCESS;
    int reads = 0;
    int writes = 0;

  private:
    std::string m_folder;
};

} // namespace formats_test
