// The controls' host and its stand-in, for code that runs before the shell sets the real one.

#include "controls/controls_host.h"

namespace {

class StandInHost final : public IControlsHost
{
  public:
    COLORREF GetForegroundColor() const override { return m_foreground; }
    COLORREF GetBackgroundColor() const override { return m_background; }
    void SetForegroundColor(COLORREF colour) override { m_foreground = colour; }
    void SetBackgroundColor(COLORREF colour) override { m_background = colour; }
    void ColorsChanged(int) override {}
    int ChooseColorDlg(COLORREF, COLORREF*, UINT) override { return 0; }
    int FillSettingsRecord(ColorPickerSettings*) override { return 0; }
    void LoadCustomColors(COLORREF[16]) override {}
    void SaveCustomColors(const COLORREF[16]) override {}
    COLORREF CorrectColor(COLORREF colour) const override { return colour; }
    void PrepareForDisplay(MemoryHandle) override {}
    MemoryHandle ReduceToScreenPalette(MemoryHandle) override { return nullptr; }
    void ApplyPalette(void*, const RGBQUAD*, int) override {}
    int GetScreenDepth() const override { return 24; }
    CColorPaletteBar* GetPaletteBar() override { return nullptr; }

  private:
    COLORREF m_foreground = RGB(0, 0, 0);
    COLORREF m_background = RGB(255, 255, 255);
};

StandInHost g_standIn;
IControlsHost* g_host = nullptr;

} // namespace

// The host is not owned and must outlive its use here. Passing the answer back later restores the
// earlier state, null included.
IControlsHost* SetControlsHost(IControlsHost* host)
{
    IControlsHost* previous = g_host;
    g_host = host;
    return previous;
}

IControlsHost& GetControlsHost()
{
    return g_host != nullptr ? *g_host : g_standIn;
}
