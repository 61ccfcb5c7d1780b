#pragma once
// What the library's tests share: the built module through the frame's test host, the host's
// application object and its profile, and frames over a run's images for the renderers.

#include <effect_host_harness.h>

#include <effect_frame/record_checks.h>

#include <afxwin.h>
#include <kinemo_testing_ui.h>
#include <winprofile.h>

#include <gtest/gtest.h>

#include <string>

namespace orrelis_test {

using namespace effect_test;

inline HMODULE OrrelisModule()
{
    return LoadEffectModule(ORRELIS_MODULE_PATH);
}

inline EffectFunction OrrelisEffect(const std::string& name)
{
    return Effect(OrrelisModule(), name);
}

inline CWinApp* Host()
{
    return AfxGetAppModuleState()->m_pCurrentWinApp;
}

// What the host's profile file holds for a key, "<missing>" when nothing.
inline std::string RawValue(const char* section, const char* key)
{
    char value[512] = {};
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value,
                             Host()->m_pszProfileName);
    return value;
}

inline void SetRaw(const char* section, const char* key, const char* value)
{
    WritePrivateProfileStringA(section, key, value, Host()->m_pszProfileName);
}

// Forgets every value of a section.
inline void ClearSection(const char* section)
{
    WritePrivateProfileStringA(section, nullptr, nullptr, Host()->m_pszProfileName);
}

// The views a passing Step check hands to a renderer.
inline effect_frame::StepFrames OneImageFrames(const HostRun& run)
{
    effect_frame::StepFrames frames;
    EXPECT_TRUE(effect_frame::CheckOneImageStep(&run.record, effect_frame::StampRule::HostRecord,
                                                effect_frame::ContextRule::NotNeeded, &frames));
    return frames;
}

inline effect_frame::StepFrames TwoFrameFrames(const HostRun& run)
{
    effect_frame::StepFrames frames;
    EXPECT_TRUE(effect_frame::CheckTwoFrameStep(&run.record, effect_frame::StampRule::HostRecord,
                                                effect_frame::ContextRule::NotNeeded, &frames));
    return frames;
}

// A frame whose every pixel differs from its neighbours', so that a moved pixel shows.
inline Rgb Pattern(int x, int row)
{
    return Rgb{static_cast<BYTE>(x * 37 + row * 11), static_cast<BYTE>(x * 5 + row * 53),
               static_cast<BYTE>(x * 19 + row * 7 + 40)};
}

} // namespace orrelis_test
