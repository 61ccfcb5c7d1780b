// The registry flags the application asks during start-up.

#include <model/registry_flags.h>

#include <cstring>

// m_read tells whether the same slot of m_values has been filled; without it a stored 0 would look
// like a value not yet read.
CRegistryFlagCache::CRegistryFlagCache()
{
    std::memset(m_read, 0, sizeof m_read);
    std::memset(m_values, 0, sizeof m_values);
}

DWORD CRegistryFlagCache::ReadDword(HKEY root, const CString& subkey, const CString& valueName,
                                    DWORD defaultValue) const
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return defaultValue;
    DWORD data = 0;
    // Room for four bytes: a longer value makes the query fail, and the default is returned, as
    // for a missing key or value.
    DWORD size = sizeof data;
    DWORD type = 0;
    DWORD result = defaultValue;
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) ==
        ERROR_SUCCESS)
        result = data;
    RegCloseKey(key);
    return result;
}

bool CRegistryFlagCache::NoRecentFileList()
{
    constexpr int kFlag = 7;
    // The registry is asked once per object, so a later change there goes unnoticed.
    if (m_read[kFlag] == 0) {
        // Exactly 1 switches the flag on; 2 counts as off.
        m_values[kFlag] =
            ReadDword(HKEY_CURRENT_USER, kNoRecentFilesKey, kNoRecentFilesValue, 0) == 1 ? 1 : 0;
        m_read[kFlag] = 1;
    }
    return m_values[kFlag] != 0;
}
