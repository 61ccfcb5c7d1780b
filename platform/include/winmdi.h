#pragma once
// The multiple-document interface of the window room: the MDICLIENT class and its messages,
// the default procedures of MDI frames and children, and their keyboard interface.
// Included by winuser.h, which it includes for the message types when included alone.

#include "windef.h"
#include "winuser.h"

#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_MDIREFRESHMENU 0x0234

#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002
#define MDIS_ALLCHILDSTYLES 0x0001

#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050

#define MDICLIENT_CLASSA "MDIClient"

// The creation parameter of an MDICLIENT window: the menu that lists the children (may be
// null) and the command id of the first child's entry.
typedef struct tagCLIENTCREATESTRUCT
{
    HANDLE hWindowMenu;
    UINT idFirstChild;
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

typedef struct tagMDICREATESTRUCTA
{
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
} MDICREATESTRUCTA, *LPMDICREATESTRUCTA;
typedef MDICREATESTRUCTA MDICREATESTRUCT;
typedef LPMDICREATESTRUCTA LPMDICREATESTRUCT;

#ifdef __cplusplus
extern "C" {
#endif

// What a frame with an MDI client passes on: commands of the Window menu's child entries and,
// while a child is maximised, the system commands of the buttons in its menu bar; its caption
// merged with the maximised child's; the focus handed to the active child.
LRESULT WINAPI DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
// What an MDI child passes on: activation by a click or WM_CHILDACTIVATE, maximise, restore,
// close and next-window system commands, WM_CLOSE as WM_MDIDESTROY, titles into the Window menu.
LRESULT WINAPI DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes the active child, Ctrl+F6 (Ctrl+Tab) activates the next one, with Shift the
// previous one. TRUE when the message was taken.
BOOL WINAPI TranslateMDISysAccel(HWND client, LPMSG msg);

#ifdef __cplusplus
}
#endif

#define DefFrameProc DefFrameProcA
#define DefMDIChildProc DefMDIChildProcA
