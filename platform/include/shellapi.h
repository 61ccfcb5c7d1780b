#pragma once
// Files dropped on a window: WM_DROPFILES carries an HDROP, a global memory block holding a
// DROPFILES header and the list of names (each zero-terminated, the list ended by an empty one).
// CF_HDROP on the clipboard holds the same block. Starting programs and documents: an
// executable file runs with its parameters split into an argument vector by the kernel room's
// rules; any other file goes to the desktop's opener (xdg-open FILE). Never a shell.

#include "windef.h"

DECLARE_HANDLE(HDROP);

typedef struct _DROPFILES
{
    DWORD pFiles; // offset of the name list from the start of the block
    POINT pt;     // where the drop happened, client coordinates of the window
    BOOL fNC;     // in the non-client area
    BOOL fWide;   // names are UTF-16
} DROPFILES, *LPDROPFILES;
static_assert(sizeof(DROPFILES) == 20);

extern "C" {

void WINAPI DragAcceptFiles(HWND window, BOOL accept);
// The name of file index (0xFFFFFFFF: the number of files). Without a buffer it answers the
// length of the name; with one, the characters copied (without the terminator).
UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT count);
BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT point);
void WINAPI DragFinish(HDROP drop);

// Builds a drop block of 8-bit names at a point (client coordinates); null when a name is empty
// or holds a character below 0x20.
HGLOBAL WINAPI KinemoMakeDropFiles(const char* const* files, UINT count, POINT point,
                                   BOOL nonClient);

// ---- Starting programs and documents ---------------------------------------------------------
typedef struct _SHELLEXECUTEINFOA
{
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb; // null, "open" or "edit"
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory; // the child's working folder
    int nShow;
    HINSTANCE hInstApp; // above 32 on success, else an SE_ERR_ code
    void* lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess; // with SEE_MASK_NOCLOSEPROCESS
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;
typedef SHELLEXECUTEINFOA SHELLEXECUTEINFO;
typedef LPSHELLEXECUTEINFOA LPSHELLEXECUTEINFO;

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_CLASSNAME 0x00000001
#define SEE_MASK_CLASSKEY 0x00000003
#define SEE_MASK_IDLIST 0x00000004
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_DDEWAIT 0x00000100
#define SEE_MASK_DOENVSUBST 0x00000200
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SEE_MASK_NOASYNC 0x00000100

#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32

BOOL WINAPI ShellExecuteExA(LPSHELLEXECUTEINFOA info);
HINSTANCE WINAPI ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT show);
}

#define DragQueryFile DragQueryFileA
#define ShellExecuteEx ShellExecuteExA
#define ShellExecute ShellExecuteA
