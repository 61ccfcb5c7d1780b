#pragma once
// A profile that holds nothing, for the fuzz targets and benchmarks that need a catalogue: every
// read gives its default, every write succeeds and is forgotten.

#include <formats/profile_settings.h>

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
