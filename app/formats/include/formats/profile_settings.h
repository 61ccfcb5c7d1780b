#pragma once
// The application's profile and program folder as the file formats use them. The shell
// implements it over its registry key and its own folder; the catalogue's tables take it as
// their folder source, and the format settings and save options read and write through it.

#include <afxstr.h>
#include <veloq_error.h>

#include <cstdint>

struct ModuleImageDescription;

class CProfileSettings
{
  public:
    virtual ~CProfileSettings() = default;

    // The full path of a fixed file name of the program folder (a filter library, the
    // converter's settings file).
    virtual CString AppendToProgramFolder(const char* name) = 0;
    // A text entry, the default when it is missing; an error of the store passes through.
    virtual VeloqErrorCode GetProfileString(const char* section, const char* entry,
                                            const char* defaultText, CString& text) = 0;
    virtual VeloqErrorCode WriteProfileString(const char* section, const char* entry,
                                              const char* text) = 0;
    virtual CString GetProgramFolder() = 0;
    virtual VeloqErrorCode GetProfileInt(const char* section, const char* entry, int defaultValue,
                                         int& value) = 0;
    virtual VeloqErrorCode WriteProfileInt(const char* section, const char* entry, int value) = 0;

    // The palette part of a requested image description: its palette (by default the imaging
    // core's 8-bit table, a 6 x 6 x 6 cube numbered 36 x blue + 6 x green + red, the rest black)
    // and then, through the second call, its palette value (the entries, 256).
    virtual VeloqErrorCode FillDescriptionPalette(ModuleImageDescription* description);
    virtual VeloqErrorCode GetDescriptionPaletteValue(int32_t* value);
    // The caption of the questions and notices of the file formats.
    virtual CString GetCaption() { return "Kinemo"; }
};

// A profile that holds nothing: every read gives its default, every write succeeds and is
// forgotten. The default folder source of callers without one.
class CEmptyProfile : public CProfileSettings
{
  public:
    CString AppendToProgramFolder(const char* name) override { return name ? name : ""; }
    VeloqErrorCode GetProfileString(const char*, const char*, const char* defaultText,
                                    CString& text) override
    {
        text = defaultText ? defaultText : "";
        return VE_SUCCESS;
    }
    VeloqErrorCode WriteProfileString(const char*, const char*, const char*) override
    {
        return VE_SUCCESS;
    }
    CString GetProgramFolder() override { return "/nonexistent/"; }
    VeloqErrorCode GetProfileInt(const char*, const char*, int defaultValue, int& value) override
    {
        value = defaultValue;
        return VE_SUCCESS;
    }
    VeloqErrorCode WriteProfileInt(const char*, const char*, int) override { return VE_SUCCESS; }
};
