/*
 * Gives effect code one place to reach the surrounding program. GetEffectHost returns the host
 * last registered through SetEffectHost, or a built-in one that answers with fixed defaults and
 * ignores writes, so callers get a usable reference even before anything is registered.
 */
#include "effecthost/effect_host.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

class StandInHost final : public IEffectHost
{
  public:
    const char* GetProgramFolder() const override
    {
        // Worked out on the first call and then kept, so the returned pointer stays valid as long
        // as this object. /opt/app/prog gives /opt/app/, and a path without a slash gives ./
        // instead.
        if (m_folder.empty()) {
            char path[MAX_PATH] = {};
            DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path) - 1);
            std::string folder(path, length < sizeof(path) ? length : 0);
            size_t slash = folder.find_last_of('/');
            m_folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
        }
        return m_folder.c_str();
    }
    bool GetMmxFlag() const override { return false; }
    void GetForegroundColour(BYTE* red, BYTE* green, BYTE* blue) const override
    {
        *red = *green = *blue = 255;
    }
    void GetBackgroundColour(BYTE* red, BYTE* green, BYTE* blue) const override
    {
        *red = *green = *blue = 0;
    }
    const char* GetLanguageEntry(int) const override { return ""; }
    int GetHostOptionSetting() const override { return 0; }
    int GetProfileInt(const char*, const char*, int defaultValue) override { return defaultValue; }
    void WriteProfileInt(const char*, const char*, int) override {}
    CString GetProfileString(const char*, const char*, const char* defaultText) override
    {
        return defaultText != nullptr ? defaultText : "";
    }
    void WriteProfileString(const char*, const char*, const char*) override {}
    // There is no list here, so callers have to be ready for null.
    CEffectList* GetEffectList() override { return nullptr; }
    void ShowErrorCode(VeloqErrorCode code) override
    {
        char line[64];
        std::snprintf(line, sizeof(line), "effect host: error %d\n", static_cast<int>(code));
        OutputDebugStringA(line);
    }
    void FillSettingsRecord(void*) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

  private:
    mutable std::string m_folder;
};

StandInHost& StandIn()
{
    static StandInHost host;
    return host;
}

std::atomic<IEffectHost*> g_host{nullptr};

} // namespace

// Returns the host registered before, so a caller can put it back; null brings back the built-in
// one. Ownership isn't taken: a host must outlive its registration and any reference handed out.
IEffectHost* SetEffectHost(IEffectHost* host)
{
    return g_host.exchange(host);
}

IEffectHost& GetEffectHost()
{
    IEffectHost* host = g_host.load();
    return host != nullptr ? *host : StandIn();
}
