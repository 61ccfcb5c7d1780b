#pragma once
// The file commands' part of the application: the save prompt of the document's Save As, the
// open prompt's dialog, and the seams the rooms below call for file dialogs and information.

#include <afxstr.h>
#include <windef.h>

class CFilterCatalogue;
class CStringList;

// Installs the image prompt's dialogs (the format-aware save dialog, the plain open dialog) and
// the file-information dialog; null removes them.
void InstallFileCommands(CFilterCatalogue* catalogue);

// The application's file-name prompt for a save: the save table's types and the animation types,
// the document's type first. name in and out; *type in and out; true when the user chose.
bool PromptForSaveFile(CFilterCatalogue* catalogue, CString& name, UINT titleId, DWORD flags,
                       int* type);

// The open prompt's dialog over the filter (labels and patterns separated by '|'): the chosen
// paths into names (a multiple selection keeps its order), the filter index in and out. False
// when cancelled or closed.
bool RunFileOpenDialog(CFilterCatalogue* catalogue, const CString& filter, const CString& folder,
                       const CString& title, DWORD flags, int* filterIndex, CStringList* names);
