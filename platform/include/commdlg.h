/*
 * Declares the contract between a program and the common dialogs. The caller fills a record, sets
 * bits in its Flags to say which optional fields count, and passes its address to the matching
 * function, which writes the user's choice back into the same record and into buffers the caller
 * owns. After FALSE, CommDlgExtendedError tells a cancel from a failure. Hooks and the message
 * constants let the caller take part while a dialog is open. The functions have C linkage, and
 * macros at the end give their names without the A suffix.
 */
#pragma once
// The common dialogs: file open and save, colour, font, print and page setup. Each runs as a
// modal dialog of the window room, from the platform's own templates or the caller's, and
// answers FALSE with CommDlgExtendedError telling why (0 after a cancel).

#include "dlgs.h"
#include "windef.h"
#include "wingdi.h"
#include "winspool.h"
#include "winuser.h"

// ---- Errors -----------------------------------------------------------------------------------
#define CDERR_DIALOGFAILURE 0xFFFF
// The top hex digit gives the family: 0 general, 1 printing, 2 fonts, 3 file names, so 0x3003 &
// 0xF000 gives 0x3000. CDERR_DIALOGFAILURE stands outside this scheme and must be tested first.
// The general base is 0, the same value as a cancel, so it cannot serve as an error.
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define CDERR_REGISTERMSGFAIL 0x000C
#define PDERR_PRINTERCODES 0x1000
#define PDERR_SETUPFAILURE 0x1001
#define PDERR_PARSEFAILURE 0x1002
#define PDERR_RETDEFFAILURE 0x1003
#define PDERR_LOADDRVFAILURE 0x1004
#define PDERR_GETDEVMODEFAIL 0x1005
#define PDERR_INITFAILURE 0x1006
#define PDERR_NODEVICES 0x1007
#define PDERR_NODEFAULTPRN 0x1008
#define PDERR_DNDMMISMATCH 0x1009
#define PDERR_CREATEICFAILURE 0x100A
#define PDERR_PRINTERNOTFOUND 0x100B
#define PDERR_DEFAULTDIFFERENT 0x100C
#define CFERR_CHOOSEFONTCODES 0x2000
#define CFERR_NOFONTS 0x2001
#define CFERR_MAXLESSTHANMIN 0x2002
#define FNERR_FILENAMECODES 0x3000
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// ---- Registered messages ------------------------------------------------------------------------
// The help button sends RegisterWindowMessageA(HELPMSGSTRING) to the owner, wParam the dialog,
// lParam the caller's record.
#define HELPMSGSTRING "commdlg_help"
// These are strings, not message numbers. The number comes from RegisterWindowMessageA at run
// time, so a window procedure must compare against a stored variable and cannot use a case label.
#define LBSELCHSTRING "commdlg_LBSelChangedNotify"
#define FILEOKSTRING "commdlg_FileNameOK"
#define COLOROKSTRING "commdlg_ColorOK"
#define SETRGBSTRING "commdlg_SetRGBColor"

extern "C" {

// Ask straight after the dialog function answers FALSE, since a later common dialog call may
// replace the code.
DWORD WINAPI CommDlgExtendedError(void);

// ---- Open and save
// --------------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// Works in both directions: the fields are the request before the call and the result after it.
// The strings and buffers stay the caller's and must outlive the call.
typedef struct tagOFNA
{
    // Set to sizeof the record before the call; CDERR_STRUCTSIZE is the code for a size that is
    // not accepted.
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of display text and patterns, ended by an empty string. A C literal adds the last null
    // itself, so one written with a single \0 at its end already has the two it needs.
    LPCSTR lpstrFilter; // "Text\0*.txt;*.log\0All\0*.*\0\0"
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    // With the filter shown above, 1 is Text and 2 is All. On return it holds the user's
    // selection, so code that picks a file format from it must keep the same order as the filter.
    DWORD nFilterIndex; // 1-based
    // Read as the initial name and then overwritten with the result, so it must be a writable
    // buffer of nMaxFile characters. Put a null in its first character when there is no initial
    // name, or stray bytes are taken for one.
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    // Index into lpstrFile, not a pointer. For "/tmp/a.txt" the name starts at 5 and the
    // extension, after its dot, at 7.
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    // Ignored unless OFN_ENABLEHOOK is set; lpTemplateName likewise needs OFN_ENABLETEMPLATE.
    // Setting the pointer alone has no effect.
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} OPENFILENAMEA, *LPOPENFILENAMEA;
typedef OPENFILENAMEA OPENFILENAME;
typedef LPOPENFILENAMEA LPOPENFILENAME;

// Single bits to be combined with OR. Some also carry answers: OFN_READONLY and
// OFN_EXTENSIONDIFFERENT are read back from Flags after the call.
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
// Changes the layout of lpstrFile: with OFN_EXPLORER, several chosen files come back as the
// folder, then each name, separated by nulls and ended by an empty string. Code that reads the
// buffer as one path sees just the folder.
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLESIZING 0x00800000

// hdr has to stay first: WM_NOTIFY delivers an NMHDR pointer, which a hook casts to this type once
// hdr.code is known to be a CDN_ value.
typedef struct _OFNOTIFYA
{
    NMHDR hdr;
    LPOPENFILENAMEA lpOFN;
    LPSTR pszFile;
} OFNOTIFYA, *LPOFNOTIFYA;
typedef OFNOTIFYA OFNOTIFY;
typedef LPOFNOTIFYA LPOFNOTIFY;

// Notifications to the hook (WM_NOTIFY from the dialog, to the child template's window).
#define CDN_FIRST (0U - 601U)
// The codes count down from an unsigned wraparound: CDN_FIRST is 4294966695 (0xFFFFFDA7) and
// CDN_FILEOK is five less, 4294966690. Compare them as UINT; a range test has CDN_FIRST as its
// upper end.
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_SHAREVIOLATION (CDN_FIRST - 0x0003)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)

// Messages a hook sends to the dialog (the parent of the child template's window).
#define CDM_FIRST (WM_USER + 100)
// Private numbers above WM_USER mean something only to the window that defines them, so a hook
// must send these to the parent and not to the window it was handed.
#define CDM_GETSPEC (CDM_FIRST + 0x0000)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)
#define CDM_GETFOLDERIDLIST (CDM_FIRST + 0x0003)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)
#define CDM_SETDEFEXT (CDM_FIRST + 0x0006)

// Both answer with a name in the record and leave opening or writing the file to the caller.
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn);
// The name part of a path into title (count characters); the size needed when it is too small.
short WINAPI GetFileTitleA(LPCSTR file, LPSTR title, WORD count);

// ---- Colour
// ---------------------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSECOLORA
{
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance; // a module handle, as the record has always held it
    // Taken as the starting colour when CC_RGBINIT is set, and holds the choice after TRUE. A
    // COLORREF keeps red in the low byte, so pure red is 0x000000FF.
    COLORREF rgbResult;
    // The caller owns the array and the dialog may write to it even for colours the user only
    // edits. Keep it in storage that outlives the call if custom colours are to survive until the
    // next one.
    COLORREF* lpCustColors; // 16 entries
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} CHOOSECOLORA, *LPCHOOSECOLORA;
typedef CHOOSECOLORA CHOOSECOLOR;
typedef LPCHOOSECOLORA LPCHOOSECOLOR;

// Bits with like names differ between the dialogs: enabling a hook is 0x10 here, 0x20 for files
// and 0x08 for fonts. OFN_ENABLEHOOK used here would mean CC_ENABLETEMPLATE, and the compiler
// would not object.
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

BOOL WINAPI ChooseColorA(LPCHOOSECOLORA cc);

// ---- Font
// -----------------------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPCFHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSEFONTA
{
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    // Receives the chosen font; its prior contents select the initial one only with
    // CF_INITTOLOGFONTSTRUCT.
    LPLOGFONTA lpLogFont;
    // A 12 point choice is 120, so divide by 10 for whole points.
    INT iPointSize; // tenths of a point
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle;
    WORD nFontType;
    // Pairs with nFontType to fill four bytes, which makes the padding before nSizeMin explicit.
    WORD ___MISSING_ALIGNMENT__;
    // The size limits count only with CF_LIMITSIZE; a maximum below the minimum has its own code,
    // CFERR_MAXLESSTHANMIN.
    INT nSizeMin;
    INT nSizeMax;
} CHOOSEFONTA, *LPCHOOSEFONTA;
typedef CHOOSEFONTA CHOOSEFONT;
typedef LPCHOOSEFONTA LPCHOOSEFONT;

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
// Two bits, so a nonzero Flags & CF_BOTH shows that at least one is set; compare with CF_BOTH to
// require both.
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004
#define CF_ENABLEHOOK 0x00000008
#define CF_ENABLETEMPLATE 0x00000010
#define CF_ENABLETEMPLATEHANDLE 0x00000020
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_USESTYLE 0x00000080
#define CF_EFFECTS 0x00000100
#define CF_APPLY 0x00000200
#define CF_ANSIONLY 0x00000400
#define CF_SCRIPTSONLY CF_ANSIONLY
#define CF_NOVECTORFONTS 0x00000800
#define CF_NOOEMFONTS CF_NOVECTORFONTS
#define CF_NOSIMULATIONS 0x00001000
#define CF_LIMITSIZE 0x00002000
#define CF_FIXEDPITCHONLY 0x00004000
#define CF_WYSIWYG 0x00008000
#define CF_FORCEFONTEXIST 0x00010000
#define CF_SCALABLEONLY 0x00020000
#define CF_TTONLY 0x00040000
#define CF_NOFACESEL 0x00080000
#define CF_NOSTYLESEL 0x00100000
#define CF_NOSIZESEL 0x00200000
#define CF_SELECTSCRIPT 0x00400000
#define CF_NOSCRIPTSEL 0x00800000
#define CF_NOVERTFONTS 0x01000000

// Bits for nFontType, which can combine: a bold italic screen font is 0x2000 | 0x0100 | 0x0200, or
// 0x2300.
#define SIMULATED_FONTTYPE 0x8000
#define PRINTER_FONTTYPE 0x4000
#define SCREEN_FONTTYPE 0x2000
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400

// Sent to the font dialog: fills the LOGFONTA at lParam with the current choice.
#define WM_CHOOSEFONT_GETLOGFONT (WM_USER + 1)

BOOL WINAPI ChooseFontA(LPCHOOSEFONTA cf);

// ---- Print and print setup
// ---------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPDA
{
    DWORD lStructSize;
    HWND hwndOwner;
    // Global memory handles, not pointers: lock them to read. The dialog may replace or reallocate
    // them, so use the values in the record after the call and free those, not copies saved
    // earlier.
    HGLOBAL hDevMode;  // DEVMODEA
    HGLOBAL hDevNames; // DEVNAMES
    // Filled in when PD_RETURNDC or PD_RETURNIC is set; the caller then owns the context and
    // releases it with DeleteDC.
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPSETUPHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
} PRINTDLGA, *LPPRINTDLGA;
typedef PRINTDLGA PRINTDLG;
typedef LPPRINTDLGA LPPRINTDLG;

// Zero, so it cannot be tested with AND. All pages is the case where neither PD_SELECTION nor
// PD_PAGENUMS is set.
#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_ENABLEPRINTHOOK 0x00001000
#define PD_ENABLESETUPHOOK 0x00002000
#define PD_ENABLEPRINTTEMPLATE 0x00004000
#define PD_ENABLESETUPTEMPLATE 0x00008000
#define PD_ENABLEPRINTTEMPLATEHANDLE 0x00010000
#define PD_ENABLESETUPTEMPLATEHANDLE 0x00020000
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_NONETWORKBUTTON 0x00200000

// The names block of a printer: offsets (in characters from the start) of three strings.
typedef struct tagDEVNAMES
{
    // With 8-bit strings placed right after the header, the first offset is 8; an eight-letter
    // driver name and its null take 9 more, so the device name starts at 17.
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
} DEVNAMES, *LPDEVNAMES;
// Offsets count from the start of the block, so a change in the header's size would shift the
// strings behind it.
static_assert(sizeof(DEVNAMES) == 8);
#define DN_DEFAULTPRN 0x0001

BOOL WINAPI PrintDlgA(LPPRINTDLGA pd);

// ---- Page setup
// -----------------------------------------------------------------------------------------
typedef UINT_PTR(CALLBACK* LPPAGESETUPHOOK)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPPAGEPAINTHOOK)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPSDA
{
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;
    RECT rtMinMargin;
    // Each member is a distance from its paper edge, not a coordinate. One inch is 1000 with
    // PSD_INTHOUSANDTHSOFINCHES and 2540 with PSD_INHUNDREDTHSOFMILLIMETERS.
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPAGESETUPHOOK lpfnPageSetupHook;
    LPPAGEPAINTHOOK lpfnPagePaintHook;
    LPCSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
} PAGESETUPDLGA, *LPPAGESETUPDLGA;
typedef PAGESETUPDLGA PAGESETUPDLG;
typedef LPPAGESETUPDLGA LPPAGESETUPDLG;

#define PSD_DEFAULTMINMARGINS 0x00000000
#define PSD_INWININIINTLMEASURE 0x00000000
#define PSD_MINMARGINS 0x00000001
#define PSD_MARGINS 0x00000002
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008
#define PSD_DISABLEMARGINS 0x00000010
#define PSD_DISABLEPRINTER 0x00000020
#define PSD_NOWARNING 0x00000080
#define PSD_DISABLEORIENTATION 0x00000100
#define PSD_DISABLEPAPER 0x00000200
#define PSD_RETURNDEFAULT 0x00000400
#define PSD_SHOWHELP 0x00000800
#define PSD_ENABLEPAGESETUPHOOK 0x00002000
#define PSD_ENABLEPAGESETUPTEMPLATE 0x00008000
#define PSD_ENABLEPAGESETUPTEMPLATEHANDLE 0x00020000
#define PSD_ENABLEPAGEPAINTHOOK 0x00040000
#define PSD_DISABLEPAGEPAINTING 0x00080000
#define PSD_NONETWORKBUTTON 0x00200000

// Paint hook messages, in the order the sample page is drawn. WM_PSD_PAGESETUPDLG carries
// the paper (LOWORD of wParam) and orientation flags (HIWORD) with the record in lParam; the
// others carry the DC in wParam and the rectangle in lParam. TRUE skips that part's drawing.
#define WM_PSD_PAGESETUPDLG (WM_USER)
// Equals WM_CHOOSEFONT_GETLOGFONT in value, both WM_USER + 1; the receiving window or hook decides
// the meaning.
#define WM_PSD_FULLPAGERECT (WM_USER + 1)
#define WM_PSD_MINMARGINRECT (WM_USER + 2)
#define WM_PSD_MARGINRECT (WM_USER + 3)
#define WM_PSD_GREEKTEXTRECT (WM_USER + 4)
#define WM_PSD_ENVSTAMPRECT (WM_USER + 5)
#define WM_PSD_YAFULLPAGERECT (WM_USER + 6)

BOOL WINAPI PageSetupDlgA(LPPAGESETUPDLGA psd);

} // extern "C"

// Plain text substitution without regard to scope: a class member called ChooseFont is renamed
// too, so its declaration and its uses must all see this header or none of them.
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define GetFileTitle GetFileTitleA
#define ChooseColor ChooseColorA
#define ChooseFont ChooseFontA
#define PrintDlg PrintDlgA
#define PageSetupDlg PageSetupDlgA
