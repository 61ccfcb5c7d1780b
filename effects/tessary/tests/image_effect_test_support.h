#pragma once
// What the one-image effects' tests share: an effect's profile section set up for a test and
// emptied after it, and reading a step's pixels.

#include "host_harness.h"

#include <afxwin.h>
#include <winprofile.h>

#include <string>

namespace tessary_test {

// The host's profile section of one effect, empty at the start and at the end of a scope.
class EffectSection
{
  public:
    explicit EffectSection(const char* effect) : m_section(std::string("Tessary\\") + effect)
    {
        Clear();
    }
    ~EffectSection() { Clear(); }
    EffectSection(const EffectSection&) = delete;
    EffectSection& operator=(const EffectSection&) = delete;

    void Set(const char* key, int value) const { Set(key, std::to_string(value)); }
    void Set(const char* key, const std::string& text) const
    {
        WritePrivateProfileStringA(m_section.c_str(), key, text.c_str(), ProfileFile());
    }

  private:
    static const char* ProfileFile()
    {
        return AfxGetAppModuleState()->m_pCurrentWinApp.load()->m_pszProfileName;
    }
    void Clear() const
    {
        WritePrivateProfileStringA(m_section.c_str(), nullptr, nullptr, ProfileFile());
    }
    std::string m_section;
};

inline MaskPixels Opaque()
{
    return [](int, int) { return BYTE{255}; };
}

} // namespace tessary_test
