#pragma once
// What every framework header shares: the platform types, the export mark, POSITION.

#include "winbase.h"
#include "windef.h"
#include "winmodule.h"

// The framework's classes live in the platform library and their exceptions are caught in
// plug-ins built with hidden visibility, so their type information must be one per process.
#define KINEMO_AFX_EXPORT __attribute__((visibility("default")))

#define AFXAPI
#define PASCAL

// An opaque place in a list or map; null ends an iteration.
struct AfxPositionTag;
typedef AfxPositionTag* POSITION;

// Each makes the framework exception of its name (afxexcept.h) and throws a pointer to it.
[[noreturn]] void AFXAPI AfxThrowMemoryException();
[[noreturn]] void AFXAPI AfxThrowNotSupportedException();
[[noreturn]] void AFXAPI AfxThrowInvalidArgException();
[[noreturn]] void AFXAPI AfxThrowUserException();
[[noreturn]] void AFXAPI AfxThrowResourceException();
[[noreturn]] void AFXAPI AfxThrowFileException(int cause, LONG lOsError = -1,
                                               LPCSTR lpszFileName = nullptr);
[[noreturn]] void AFXAPI AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName = nullptr);
