#pragma once
// What the transition tests share: settings written into the host's profile for one test,
// frames whose pixels name their frame and place, and pictures of a step as rows of letters.

#include "host_harness.h"

#include <afxwin.h>

#include <string>
#include <utility>
#include <vector>

namespace tessary_test {

inline CWinApp* HostApp()
{
    return AfxGetAppModuleState()->m_pCurrentWinApp;
}

// Profile entries as a test writes them: key and value.
using Settings = std::vector<std::pair<const char*, int>>;

// Writes settings into an effect's section of the host's profile and removes the section when
// it ends, so that every test starts from the effect's defaults.
class EffectSettings
{
  public:
    explicit EffectSettings(const char* effect) : m_section(std::string("Tessary\\") + effect)
    {
        Clear();
    }
    EffectSettings(const char* effect, const Settings& values) : EffectSettings(effect)
    {
        for (const auto& [key, value] : values)
            Set(key, value);
    }
    ~EffectSettings() { Clear(); }
    EffectSettings(const EffectSettings&) = delete;
    EffectSettings& operator=(const EffectSettings&) = delete;

    EffectSettings& Set(const char* key, int value)
    {
        HostApp()->WriteProfileInt(m_section.c_str(), key, value);
        return *this;
    }

  private:
    void Clear() { HostApp()->WriteProfileString(m_section.c_str(), nullptr, nullptr); }
    std::string m_section;
};

// The start frame's pixels are (x, row, 100), the end frame's (x, row, 200): a pixel of the
// output tells which frame it came from and from where.
inline constexpr BYTE kStartTag = 100;
inline constexpr BYTE kEndTag = 200;

inline Rgb StartPixel(int x, int row)
{
    return Rgb{BYTE(x), BYTE(row), kStartTag};
}

inline Rgb EndPixel(int x, int row)
{
    return Rgb{BYTE(x), BYTE(row), kEndTag};
}

inline const FramePixels kStartFrame = [](int x, int row) { return StartPixel(x, row); };
inline const FramePixels kEndFrame = [](int x, int row) { return EndPixel(x, row); };
inline const MaskPixels kOpaque = [](int, int) { return BYTE{255}; };

// The output as rows of letters, the top row first: 'a' a pixel of the start frame, 'b' one of
// the end frame (wherever it was read), '.' the output's own untouched pixel, '?' anything else.
inline std::vector<std::string> Letters(const StepResult& step, int width, int height)
{
    std::vector<std::string> rows;
    for (int top = 0; top < height; ++top) {
        std::string line;
        for (int x = 0; x < width; ++x) {
            const Rgb p = step.PixelAt(x, height - 1 - top, width);
            line += p.blue == kStartTag ? 'a'
                    : p.blue == kEndTag ? 'b'
                    : p == Rgb{1, 2, 3} ? '.'
                                        : '?';
        }
        rows.push_back(line);
    }
    return rows;
}

// A run of the effect over the tagged frames, masks opaque unless given.
inline RunResult PlayTagged(const std::string& stem, int width, int height, int steps,
                            bool masks = true)
{
    HostRun run(width, height, kStartFrame, kOpaque, &kEndFrame, nullptr, masks);
    return PlayRun(stem, run, steps);
}

} // namespace tessary_test
