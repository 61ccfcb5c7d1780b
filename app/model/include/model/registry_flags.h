#pragma once
// Yes/no answers kept in the user's registry, each read at most once per run.

#include <afxstr.h>
#include <winreg.h>

#include <cstdint>

class CRegistryFlagCache
{
  public:
    // Where flag 7 (no recent-file list) lives below HKEY_CURRENT_USER: the "General" section
    // of the program's own profile key, beside its other settings.
    static constexpr const char* kNoRecentFilesKey = "Software\\Veloq\\Kinemo 3\\General";
    static constexpr const char* kNoRecentFilesValue = "NoRecentFileList";
    static constexpr int kFlagCount = 12;

    CRegistryFlagCache();

    // The 32-bit value, or the default when the key cannot be opened for reading or the value
    // cannot be read into 4 bytes.
    DWORD ReadDword(HKEY root, const CString& subkey, const CString& valueName,
                    DWORD defaultValue) const;
    // True when the value of flag 7 is exactly 1; read on the first call only.
    bool NoRecentFileList();

  private:
    BYTE m_read[kFlagCount];
    BYTE m_values[kFlagCount];
    CString m_unused;
    int32_t m_nReserved = 0;
};
