#pragma once
// What the editor's rooms that stand beside the shell (the dialogs, the drawing) may ask of the
// application without linking it: its folders, its profile, its colours, its error display and
// its main window. The shell's application object implements it and installs itself at
// start-up; tests install their own. Header only: nothing here links the shell.

#include <afxstr.h>
#include <veloq_error.h>
#include <windef.h>

class CStringList;
struct ColorPickerSettings;

class IAppServices
{
  public:
    virtual ~IAppServices() = default;

    // The program folder and the working folder, each ending in '/'.
    virtual CString GetProgramFolder() const = 0;
    virtual CString GetWorkingFolder() const = 0;
    // The full path of a fixed file name of the program folder into a buffer of size bytes;
    // false (the buffer untouched) when it does not fit.
    virtual bool GetFullPathOfFixedName(const char* name, char* buffer, int size) const = 0;

    // The application's profile (its registry key).
    virtual CString GetProfileString(const char* section, const char* entry,
                                     const char* defaultText) = 0;
    virtual bool WriteProfileString(const char* section, const char* entry, const char* text) = 0;
    virtual int GetProfileInt(const char* section, const char* entry, int defaultValue) = 0;
    virtual bool WriteProfileInt(const char* section, const char* entry, int value) = 0;

    // The two drawing colours; the setters tell the main window.
    virtual COLORREF GetForegroundColor() const = 0;
    virtual COLORREF GetBackgroundColor() const = 0;
    virtual void ChangeForegroundColor(COLORREF colour) = 0;
    virtual void ChangeBackgroundColor(COLORREF colour) = 0;

    // Bits per pixel of the screen (8 is a palette screen, else 24) and the MMX flag.
    virtual int GetScreenDepth() const = 0;
    virtual bool GetMmxFlag() const = 0;
    // Whether document commands record undo steps.
    virtual bool IsUndoEnabled() const = 0;

    // The text of a code in a message box captioned with the application's name (nothing for
    // the codes that mean "stopped" or "nothing to do").
    virtual void ShowErrorCode(VeloqErrorCode code) = 0;
    // The application's name (the caption of its boxes) and its main window.
    virtual const char* GetAppName() const = 0;
    virtual HWND GetMainWindow() const = 0;
    // The application's multi-selection open dialog: the chosen full paths appended to names;
    // 0 when nothing was chosen.
    virtual int PromptForFiles(CStringList* /*names*/, UINT /*titleId*/, DWORD /*flags*/)
    {
        return 0;
    }
    // Fills a colour swatch's settings record from the active image (its palette, grey mode).
    virtual void FillSettingsRecord(ColorPickerSettings* /*record*/) {}
};

// The slot of the process's services: null until the application installs itself.
inline IAppServices*& AppServicesSlot()
{
    static IAppServices* services = nullptr;
    return services;
}

inline IAppServices* GetAppServices()
{
    return AppServicesSlot();
}

// Installs services (null removes them); answers the previous ones.
inline IAppServices* SetAppServices(IAppServices* services)
{
    IAppServices* previous = AppServicesSlot();
    AppServicesSlot() = services;
    return previous;
}
