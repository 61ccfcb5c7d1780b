#pragma once
// Where the application reaches the shell's folder browser, settings sheet and association
// routine: one function each, so that start-up and the commands do not depend on how those
// pieces are made.

#include <afxwin.h>

class CFilterTable;
class CPageRegistry;

// The page registry of the settings sheets, made at start-up and made the process's.
CPageRegistry* CreateAppPageRegistry();
void DestroyAppPageRegistry(CPageRegistry* registry);
// The folder browser on folder with the title string; false when cancelled.
bool RunFolderBrowser(CString& folder, UINT titleId, CWnd* parent);
// The settings sheet with every registered page, over parent.
void OpenSettingsSheet(CWnd* parent);
// The file-association dialog of the first run, over parent.
void RunFileAssociation(CWnd* parent);
// The filter list of a format over parent: the association dialog's button 1407, installed at
// start-up (SetFilterListOpener).
void OpenFilterList(CWnd* parent, CFilterTable* table, int formatId, int kind);
