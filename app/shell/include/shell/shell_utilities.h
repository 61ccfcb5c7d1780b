#pragma once
// Small services the editor's commands share.

#include <afxstr.h>

// Keeps *value within [lower, upper], the upper bound tested first; 1 when it changed *value.
int ClampValue(int* value, int upper, int lower);
// Whether a file can be opened for reading; a folder is no file (0).
int FileExists(const char* path);
// The scale of a zoom value: n is n times, -n is 1/n; 0 is taken as 1.
double ZoomScaleFactor(int zoom);
// The name part of a path: the text after its last '/' (or '\'), the whole text without one.
const char* TextTailFrom(const char* path);

#include <afxwin.h>
#include <veloq_error.h>

class CFilterTable;

// Shows the text of a code with the application's name as caption; nothing for 100, 101, 106.
void ShowErrorCode(VeloqErrorCode code);

// The image file prompt: path gets the chosen full path, title its file title; 1 on OK. The
// folder, the filter index and the last file are remembered under "General"; Cancel stores
// nothing.
int BrowseForImageFile(CString& path, CString& title);
// The same in the form (folder, name): folder in and out, name out.
int BrowseForImageFileIn(CString& folder, CString& name);

// What the open-file prompt shows of a filter table: its filter string; the 1-based filter
// index of a type (the table's index + 1, 0 when it has none); the type of a filter index (0
// for the first filter and unknown ones); a type's first extension.
CString BuildOpenFilter(CFilterTable& table);
int FilterIndexOfType(CFilterTable& table, int type);
int TypeOfFilterIndex(CFilterTable& table, int filterIndex);
CString FirstExtensionOfType(CFilterTable& table, int type);

// The editor's interface font: a copy of the system's default interface font.
CFont& InterfaceFont();

// The splash screen: the About picture in a borderless popup until a key or a click, which it
// consumes. Shown by start-up when the command line asks for it.
void ShowSplashScreen(CWnd* owner);
bool SplashScreenConsumes(const MSG* message);
// Above the main window once that is shown.
void RaiseSplashScreen();
void CloseSplashScreen();
