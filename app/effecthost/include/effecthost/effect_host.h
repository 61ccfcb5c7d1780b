#pragma once
// What the effect host reads of the application it runs in: folders, the MMX flag, the two
// colours, the resource libraries of the effect libraries, the setting behind the list's host
// option, the profile, the error display, the colour-picker settings and the wait cursor. The
// shell's application object implements it; tests give their own.

#include <afxstr.h>
#include <veloq_error.h>
#include <windef.h>

class CEffectList;

class IEffectHost
{
  public:
    virtual ~IEffectHost() = default;

    // The folder the effect list loads from, ending in a separator.
    virtual const char* GetProgramFolder() const = 0;
    virtual bool GetMmxFlag() const = 0;
    // The first (foreground) and second (background) colours as red, green, blue bytes.
    virtual void GetForegroundColour(BYTE* red, BYTE* green, BYTE* blue) const = 0;
    virtual void GetBackgroundColour(BYTE* red, BYTE* green, BYTE* blue) const = 0;
    // Entry 7 or 8 of the language path block: the file name of an effect library's resource
    // library, empty when there is none.
    virtual const char* GetLanguageEntry(int index) const = 0;
    // The application setting whose being zero the list's host option reports.
    virtual int GetHostOptionSetting() const = 0;
    virtual int GetProfileInt(const char* section, const char* entry, int defaultValue) = 0;
    virtual void WriteProfileInt(const char* section, const char* entry, int value) = 0;
    virtual CString GetProfileString(const char* section, const char* entry,
                                     const char* defaultText) = 0;
    virtual void WriteProfileString(const char* section, const char* entry, const char* text) = 0;
    // The application's list of installed effects, loaded from the program folder by the first
    // call; null when the application keeps none.
    virtual CEffectList* GetEffectList() = 0;
    // Shows the text of a code in a message box with the application's name as caption.
    virtual void ShowErrorCode(VeloqErrorCode code) = 0;
    // Fills a colour-picker settings record for the colour swatches.
    virtual void FillSettingsRecord(void* record) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// The application the effect host reads; null restores the stand-in (the program folder of
// the executable, no MMX, white and black, no resource libraries, profile defaults, codes to
// the debugger output). Answers the previous one (the stand-in as null). Set it at start-up.
IEffectHost* SetEffectHost(IEffectHost* host);
IEffectHost& GetEffectHost();

// The wait cursor for the length of a scope.
class CEffectHostWaitCursor
{
  public:
    CEffectHostWaitCursor() { GetEffectHost().BeginWaitCursor(); }
    ~CEffectHostWaitCursor() { GetEffectHost().EndWaitCursor(); }
    CEffectHostWaitCursor(const CEffectHostWaitCursor&) = delete;
    CEffectHostWaitCursor& operator=(const CEffectHostWaitCursor&) = delete;
};
