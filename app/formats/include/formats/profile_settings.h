#pragma once
// The application's profile and program folder as the file formats use them. The shell
// implements it over its registry key and its own folder; the catalogue's tables take it as
// their folder source, and the format settings and save options read and write through it.

#include <afxstr.h>
#include <veloq_error.h>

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
};
