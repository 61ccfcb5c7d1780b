/*
 * Puts itself in place as the global controls host on construction and gives the place back to the
 * previous one on destruction, so nested hosts must end in reverse order. Controls read and write
 * the public colour fields, which a test may also set or check directly. Dialogs, notices and
 * applied palettes go into vectors in the order of the calls, while the remaining services do
 * little or nothing.
 */
#pragma once
// A host for the controls' tests: colours in fields, every notice and dialog call recorded,
// the colour dialog answered by a script.

#include <controls/controls_host.h>

#include <common_ui/color_picker_settings.h>

#include <functional>
#include <vector>

namespace controls_test {

class FakeControlsHost final : public IControlsHost
{
  public:
    FakeControlsHost() : m_previous(SetControlsHost(this)) {}
    ~FakeControlsHost() override { SetControlsHost(m_previous); }

    COLORREF GetForegroundColor() const override { return foreground; }
    COLORREF GetBackgroundColor() const override { return background; }
    void SetForegroundColor(COLORREF colour) override { foreground = colour; }
    void SetBackgroundColor(COLORREF colour) override { background = colour; }
    void ColorsChanged(int code) override { notices.push_back(code); }
    int ChooseColorDlg(COLORREF current, COLORREF* chosen, UINT flags) override
    {
        // Recorded before the answer is known, so cancelled dialogs count too.
        dialogs.push_back(Dialog{current, flags});
        // Calling an empty std::function throws, so no answer has to be handled first.
        if (!answer)
            return 0;
        return answer(current, chosen) ? 1 : 0;
    }
    int FillSettingsRecord(ColorPickerSettings* record) override
    {
        ++filled;
        record->app = AfxGetApp();
        record->bitDepth = 24;
        record->foreground = foreground;
        record->background = background;
        record->greyscale = greyscale;
        return 1;
    }
    void LoadCustomColors(COLORREF[16]) override {}
    void SaveCustomColors(const COLORREF[16]) override {}
    COLORREF CorrectColor(COLORREF colour) const override { return colour; }
    void PrepareForDisplay(MemoryHandle) override { ++prepared; }
    MemoryHandle ReduceToScreenPalette(MemoryHandle) override { return nullptr; }
    void ApplyPalette(void* target, const RGBQUAD* entries, int count) override
    {
        // Only the pointers are kept: entries later shows the array's current contents, not those
        // at the time of the call, and the caller's array has to outlive the record.
        applied.push_back(Applied{target, entries, count});
    }
    int GetScreenDepth() const override { return 24; }
    CColorPaletteBar* GetPaletteBar() override { return bar; }

    struct Dialog
    {
        COLORREF current;
        UINT flags;
    };
    struct Applied
    {
        void* target;
        const RGBQUAD* entries;
        int count;
    };
    COLORREF foreground = RGB(200, 10, 10);
    COLORREF background = RGB(10, 10, 200);
    BYTE greyscale = 0;
    std::vector<int> notices;
    std::vector<Dialog> dialogs;
    std::vector<Applied> applied;
    // Answers the colour dialog: true and *chosen for OK; empty cancels.
    std::function<bool(COLORREF current, COLORREF* chosen)> answer;
    int filled = 0;
    int prepared = 0;
    CColorPaletteBar* bar = nullptr;

  private:
    IControlsHost* m_previous;
};

} // namespace controls_test
