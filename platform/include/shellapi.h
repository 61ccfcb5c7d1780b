#pragma once
// Files dropped on a window: WM_DROPFILES carries an HDROP, a global memory block holding a
// DROPFILES header and the list of names (each zero-terminated, the list ended by an empty one).
// CF_HDROP on the clipboard holds the same block.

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
}

#define DragQueryFile DragQueryFileA
