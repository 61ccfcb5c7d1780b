#pragma once
// What the editor's controls need of the application and its main window, until the shell
// provides them: one interface the application object implements and tests fake. Without one
// set, a stand-in answers: black and white as the colours, no dialogs (cancelled), 24-bit
// screens, no correction, post-step or reduction, and no palette bar.

#include <palisk.h>
#include <windows.h>

class CColorPaletteBar;
struct ColorPickerSettings;

class IControlsHost
{
  public:
    virtual ~IControlsHost() = default;

    // The application's two current drawing colours.
    virtual COLORREF GetForegroundColor() const = 0;
    virtual COLORREF GetBackgroundColor() const = 0;
    virtual void SetForegroundColor(COLORREF colour) = 0;
    virtual void SetBackgroundColor(COLORREF colour) = 0;
    // The main window's notice that the colours changed: 1 after a pick, an edit or a swap,
    // 2 after a choice from the recent colours.
    virtual void ColorsChanged(int code) = 0;

    // The application's colour dialog on current with the dialog flags: 1 and *chosen on OK.
    virtual int ChooseColorDlg(COLORREF current, COLORREF* chosen, UINT flags) = 0;
    // Fills a colour-picker settings record from the application; 1 when done.
    virtual int FillSettingsRecord(ColorPickerSettings* record) = 0;
    // The sixteen custom colours of the colour dialogs.
    virtual void LoadCustomColors(COLORREF colours[16]) = 0;
    virtual void SaveCustomColors(const COLORREF colours[16]) = 0;

    // A colour as the screen shows it after the display correction.
    virtual COLORREF CorrectColor(COLORREF colour) const = 0;
    // The step the editor applies to every DIB before showing it (in place).
    virtual void PrepareForDisplay(MemoryHandle dib) = 0;
    // A palette DIB of the screen's palette made from a 24-bit one; null when it cannot.
    virtual MemoryHandle ReduceToScreenPalette(MemoryHandle dib) = 0;
    // Applies count palette entries to what target names (an image's palette).
    virtual void ApplyPalette(void* target, const RGBQUAD* entries, int count) = 0;
    // Bits per pixel of the screen.
    virtual int GetScreenDepth() const = 0;

    // The main window's colour palette bar, null when there is none.
    virtual CColorPaletteBar* GetPaletteBar() = 0;
};

// The host the controls use; null restores the stand-in. Answers the previous one (the
// stand-in as null). Set once at start-up on the user-interface thread.
IControlsHost* SetControlsHost(IControlsHost* host);
IControlsHost& GetControlsHost();
