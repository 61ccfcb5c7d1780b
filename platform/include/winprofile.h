#pragma once
// Private profile (INI) files and the system profile, a file in the configuration folder.
// A file name without a folder names a file in the configuration folder; a null one, the system
// profile. Sections and keys are matched without regard to ASCII case. A write replaces the file
// atomically. All of it is safe to call from several threads.
//
// So that every name and value reads back as written: a key's '=' and '\' (and a leading '[' or
// ';') are written with a '\' before them ("Dir\=Clockwise=1"); a value with leading or trailing
// blanks, or one that quotes would enclose, is written in double quotes; a line break in a
// section, key or value is refused (ERROR_INVALID_PARAMETER). Comments and lines the program did
// not change are kept.

#include "windef.h"

extern "C" {

// A null key lists the section's key names, a null section the section names: each name ends
// with a NUL and the list with another. Answers the number of characters copied without the
// final NUL; when the buffer is too small, size - 1 for a value and size - 2 for a list.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                      DWORD size, LPCSTR fileName);

// The value's leading decimal digits with an optional sign; the default when the key is
// missing or empty.
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

// A null value deletes the key; a null key deletes the section.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size);
UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);
}
