#pragma once
// What the text wizard's tests share: the application with a scripted open prompt, the effect
// host over its profile, and a picture reader for small text files.

#include "wizard_fixtures.h"

#include <effecthost/effect_host.h>
#include <effecthost/effect_list.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace text_wizard_tests {

// The application with a scripted open prompt: each call hands the next answer.
class PromptingApp : public wizard_tests::TestAppServices
{
  public:
    int PromptForFiles(CStringList* names, UINT titleId, DWORD) override
    {
        titles.push_back(titleId);
        if (answers.empty())
            return 0;
        names->AddTail(answers.front().c_str());
        answers.erase(answers.begin());
        return 1;
    }
    std::vector<std::string> answers;
    std::vector<UINT> titles;
};

// The effect host over the application's profile: one profile for both sections.
class WizardHost : public IEffectHost
{
  public:
    WizardHost() : m_previous(SetEffectHost(this)) {}
    ~WizardHost() override { SetEffectHost(m_previous); }

    const char* GetProgramFolder() const override { return folder.c_str(); }
    bool GetMmxFlag() const override { return false; }
    void GetForegroundColour(BYTE* r, BYTE* g, BYTE* b) const override { *r = *g = *b = 0; }
    void GetBackgroundColour(BYTE* r, BYTE* g, BYTE* b) const override { *r = *g = *b = 255; }
    const char* GetLanguageEntry(int) const override { return ""; }
    int GetHostOptionSetting() const override { return 0; }
    int GetProfileInt(const char* section, const char* entry, int defaultValue) override
    {
        return app.GetProfileInt(section, entry, defaultValue);
    }
    void WriteProfileInt(const char* section, const char* entry, int value) override
    {
        app.WriteProfileInt(section, entry, value);
    }
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultText) override
    {
        return app.GetProfileString(section, entry, defaultText);
    }
    void WriteProfileString(const char* section, const char* entry, const char* text) override
    {
        app.WriteProfileString(section, entry, text);
    }
    CEffectList* GetEffectList() override { return &list; }
    void ShowErrorCode(VeloqErrorCode code) override { app.errors.push_back(code); }
    void FillSettingsRecord(void*) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    PromptingApp app;
    std::map<std::string, std::string>& profile = app.profile;
    std::vector<std::string>& answers = app.answers;
    std::vector<UINT>& titles = app.titles;
    std::string folder;
    CEffectList list;

  private:
    IEffectHost* m_previous;
};

// Pictures the test reader knows: a file whose first line is "W H RRGGBB" gives two frames of
// that size, the first in the colour; anything else fails.
inline VeloqErrorCode ReadTestPicture(const char* path, CFrameSet* target)
{
    std::ifstream in(path);
    int width = 0, height = 0;
    unsigned colour = 0;
    if (!(in >> width >> height >> std::hex >> colour) || width < 1 || height < 1)
        return VE_UNKNOWN_FILE_TYPE;
    target->SetSize(width, height);
    target->SetBitDepth(24);
    target->SetBackgroundColour(RGB(9, 9, 9));
    target->SetTransparentFlag(0);
    for (int i = 0; i < 2; ++i) {
        CAnimFrame* frame = target->InsertFrames();
        if (frame == nullptr)
            return VE_OUT_OF_MEMORY;
        MemoryHandle image = nullptr;
        const unsigned c = i == 0 ? colour : 0x808080;
        if (CreateDibFilled(&image, width, height, 24, FALSE, BYTE(c >> 16), BYTE(c >> 8), BYTE(c),
                            TRUE) != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
        if (frame->SetLayerImageHandle(image) != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

// The host on a program folder of the test's own holding the built Tessary, with the profile
// of short, quiet runs (no playback, five steps); answers the folder.
inline std::filesystem::path PrepareHost(WizardHost& host, const char* name)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::path(wizard_tests::ScratchPath(name));
    fs::remove_all(folder);
    fs::create_directories(folder / "effects");
    fs::copy_file(DIALOGS_TESSARY_PATH, folder / "effects" / "Tessary.so");
    host.folder = folder.string() + "/";
    host.profile["Effects/ShowPreview"] = "0";
    host.profile["Effects/FontFace"] = "DejaVu Sans";
    host.profile["Effects/FontHeight"] = "-20";
    host.profile["Text Wizard/FramesPerSecond"] = "5";
    host.profile["Text Wizard/Duration"] = "10";
    return folder;
}

} // namespace text_wizard_tests
