#pragma once
// Kernel room: memory, files, synchronisation, debugger output, time, run-time, locale, processes.

#include "windef.h"

// The original run-time's generator (rand/srand below) answers 0..32767. Taking <cstdlib> first
// means no later include can bring the C library's value back.
#include <cstdlib>
#undef RAND_MAX
#define RAND_MAX 32767

#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BUSY 170L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_FILE_INVALID 1006L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_DISCARDED 157L
#define ERROR_NOT_LOCKED 158L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L

// Global memory flags.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// File access, sharing, creation and attributes.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define IO_REPARSE_TAG_SYMLINK 0xA000000CL
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x00000001

// File mappings.
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define STILL_ACTIVE 0x00000103L

// Thread priorities: below normal they raise the thread's nice value (see CWinThread).
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_TIME_CRITICAL 15

// Language identifiers: primary language in the low 10 bits, sub-language above.
#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define PRIMARYLANGID(langid) ((WORD)(langid)&0x3ff)
#define SUBLANGID(langid) ((WORD)(langid) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_CHINESE 0x04
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_DUTCH 0x13
#define LANG_PORTUGUESE 0x16
#define LANG_SWEDISH 0x1d
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02

// Version information.
#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// Starting programs.
#define STARTF_USESHOWWINDOW 0x00000001
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NO_WINDOW 0x08000000
#define CREATE_UNICODE_ENVIRONMENT 0x00000400

typedef struct _STARTUPINFOA
{
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef struct _FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

// One entry of a folder listing. A symbolic link is reported as the link: attributes
// FILE_ATTRIBUTE_REPARSE_POINT (with FILE_ATTRIBUTE_DIRECTORY when it leads to a folder),
// dwReserved0 IO_REPARSE_TAG_SYMLINK and size 0. Times count 100 ns since 1601.
typedef struct _WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// A re-entrant lock; the storage is the layer's own.
typedef struct _RTL_CRITICAL_SECTION
{
    void* impl;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

typedef uint64_t DWORDLONG;

typedef struct _MEMORYSTATUSEX
{
    DWORD dwLength; // set by the caller to sizeof(MEMORYSTATUSEX)
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

extern "C" {

// Last-error value, one per thread.
void WINAPI SetLastError(DWORD code);
DWORD WINAPI GetLastError(void);

// Movable global memory. Handles are values of the layer's own table, never data pointers, so a
// stale or foreign handle is refused (GMEM_INVALID_HANDLE, ERROR_INVALID_HANDLE) instead of
// crashing; a freed handle's value is not handed out again soon. Thread-safe.
// - GlobalAlloc keeps GMEM_DISCARDABLE and GMEM_SHARE as state; size 0 gives a zero-length block
//   that cannot be locked. GMEM_FIXED blocks behave as moveable ones.
// - GlobalLock adds 1 to the lock count; null (ERROR_DISCARDED) for a zero-length or discarded
//   block. A locked block never moves.
// - GlobalUnlock: non-zero while still locked after the call; 0 with last-error NO_ERROR when the
//   count reaches 0; 0 with ERROR_NOT_LOCKED when not locked or invalid.
// - GlobalReAlloc keeps the contents up to the smaller size and zero-fills growth with
//   GMEM_ZEROINIT; size 0 with GMEM_MOVEABLE discards an unlocked discardable block (the handle
//   stays valid, GlobalFlags shows GMEM_DISCARDED); size 0 without it leaves a zero-length block;
//   GMEM_MODIFY sets or clears GMEM_DISCARDABLE only. A locked block may only shrink in place.
// - GlobalFlags: the lock count in the low byte (at most 255) plus GMEM_DISCARDABLE, GMEM_SHARE
//   and GMEM_DISCARDED. GlobalSize: 0 for invalid or discarded blocks.
// - GlobalHandle: the handle of the block that pointer starts; null for any other pointer.
// - GlobalFree: null on success (also of a locked block, as on the platform), else the handle.
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
LPVOID WINAPI GlobalLock(HGLOBAL mem);
BOOL WINAPI GlobalUnlock(HGLOBAL mem);
HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
HGLOBAL WINAPI GlobalHandle(LPCVOID pointer);
UINT WINAPI GlobalFlags(HGLOBAL mem);
SIZE_T WINAPI GlobalSize(HGLOBAL mem);
// The machine's memory: physical from the system's page counts, the page file from its swap, the
// virtual address space from the process's address-space limit when it has one (else the
// user half of a 64-bit address space). FALSE (ERROR_INVALID_PARAMETER) when dwLength is wrong.
BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

// Files. Paths accept '/' and '\\' as separators. Share modes are enforced between the handles
// of this process (an open without data access never conflicts; DeleteFileA needs
// FILE_SHARE_DELETE from every open with data access). Handles are not inherited by programs
// started from here. CREATE_ALWAYS and OPEN_ALWAYS leave ERROR_ALREADY_EXISTS when the file was
// there, NO_ERROR otherwise.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD creation, DWORD attributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read,
                     LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                      LPOVERLAPPED overlapped);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Closes every kind of kernel handle: files, mappings, processes, threads and listings.
BOOL WINAPI CloseHandle(HANDLE object);
BOOL WINAPI DeleteFileA(LPCSTR name);
// MOVEFILE_REPLACE_EXISTING replaces the target in one atomic rename; without it an existing
// target fails with ERROR_ALREADY_EXISTS. Both names must be on one file system.
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);
// $TMPDIR, else /tmp, always with a trailing separator.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
// "<path>/<up to 3 prefix characters><4 hex digits>.TMP". Unique 0 creates the file atomically
// and exclusively with mode 0600 and answers the number used; any other number only makes the
// name. tempFileName must hold MAX_PATH characters.
UINT WINAPI GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName);
// INVALID_FILE_ATTRIBUTES when missing; FILE_ATTRIBUTE_READONLY means "not writable by us".
DWORD WINAPI GetFileAttributesA(LPCSTR name);
// The absolute path with "." and ".." removed lexically, '/' as the separator.
DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);

// Folder listings. The pattern's last component may hold '*' (any run of characters) and '?'
// (one character; trailing ones may also match nothing), matched without regard to ASCII case;
// a trailing ".*" also matches names without a dot ("*.*" is every name, "." and ".."
// included), a trailing "." only names without one; a pattern without wildcards names one entry.
// The names are read when the listing starts and come in byte order. No match: INVALID_HANDLE_VALUE
// with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when the folder is missing, ERROR_INVALID_NAME
// for wildcards before the last component); past the last name FindNextFileA answers FALSE with
// ERROR_NO_MORE_FILES. FindClose takes only a listing's handle, once.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindClose(HANDLE find);

// File mappings of files (no page-file or named mappings). CreateFileMappingA grows the file to
// the mapping's size (0: the file's size); views may start at any offset and stay valid after
// the mapping and the file are closed, until UnmapViewOfFile of the address MapViewOfFile gave.
HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                                 DWORD sizeHigh, DWORD sizeLow, LPCSTR name);
LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                            SIZE_T bytes);
BOOL WINAPI UnmapViewOfFile(LPCVOID base);

// Critical sections, re-entrant for the owning thread.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// Debugger output: to the captures of kinemo_debug.h, and to standard error when the
// environment has KINEMO_DEBUG_OUTPUT=1; otherwise dropped.
void WINAPI OutputDebugStringA(LPCSTR text);

// Time, read from the layer's one clock: milliseconds, monotonic, wrapping at 2^32.
DWORD WINAPI GetTickCount(void);
void WINAPI Sleep(DWORD milliseconds);

// The user's language from LC_ALL, else LC_MESSAGES, else LANG; 0x0409 when unknown.
LANGID WINAPI GetUserDefaultLangID(void);
typedef DWORD LCTYPE;
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SGROUPING 0x00000010
// Locale entries as text: LOCALE_IMEASURE is "0" (metric) or "1" (US), from LC_MEASUREMENT;
// LOCALE_STHOUSAND the digit-group separator and LOCALE_SGROUPING the group sizes ("3;0": threes
// repeated; "0" for none), from LC_NUMERIC of the user's environment (LC_ALL, LC_NUMERIC, LANG).
// Answers the characters written with the terminator, or the size needed when count is 0.
int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int count);
// Fixed values: Windows NT 5.1, build 2600. dwOSVersionInfoSize must be set.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA versionInfo);

// Starting programs, always through posix_spawn with an argument vector parsed from the command
// line by the platform's rules (never a shell). Without applicationName the first argument names
// the program: a path when it holds a separator, else looked up in PATH.
BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);
// Above 31 on success; 0, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
UINT WINAPI WinExec(LPCSTR commandLine, UINT showCommand);
// Process (and process-thread) handles are signalled when the program has ended, thread handles
// (CWinThread::m_hThread) when the thread has; time-outs read the layer's clock.
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
// STILL_ACTIVE while running; a program ended by a signal answers 128 + the signal number.
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
}

// The original run-time library's generator, state per thread (seed 1 in a fresh thread). The
// platform library exports these names, so they take the place of the C library's for every
// binary that links it.
extern "C" int rand(void) noexcept;
extern "C" void srand(unsigned int seed) noexcept;
