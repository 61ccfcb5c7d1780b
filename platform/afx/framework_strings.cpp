// The framework's own strings: a module may carry its own (a translation); else the built-in
// English ones.
#include <afxwin.h>
#include <winmodule.h>

#include <utility>

namespace {

// Last resort of the lookup in AfxLoadFrameworkString, which scans from the top and takes the
// first match, so a second entry for the same id would never be reached. Command entries hold two
// texts split by a newline: the long status bar prompt, then the short tooltip. The %1 in the
// prompts is filled in by AfxMessageBoxFormat.
const std::pair<UINT, const char*> kStrings[] = {
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDP_INVALID_FILENAME, "Invalid filename."},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document %1."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document %1."},
    {AFX_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_WINDOW_NEW, "Open another window for the active document\nNew Window"},
    {ID_WINDOW_ARRANGE, "Arrange icons at the bottom of the window\nArrange Icons"},
    {ID_WINDOW_CASCADE, "Arrange windows so they overlap\nCascade Windows"},
    {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {ID_WINDOW_TILE_VERT, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
};

} // namespace

// Tries three sources in turn and stops at the first hit, so a string found by CString::LoadString
// hides the built-in one with the same id.
CString AFXAPI AfxLoadFrameworkString(UINT nID)
{
    CString text;
    if (text.LoadString(nID))
        return text;
    // The printing texts travel in the platform library's own resources.
    char own[512];
    // LoadStringA returns the number of characters copied, 0 when the id is missing, and cuts
    // longer texts to the 511 characters that fit before the terminator.
    if (::LoadStringA(KinemoThisModule(), nID, own, sizeof own) > 0)
        return CString(own);
    for (const auto& [id, builtIn] : kStrings)
        if (id == nID)
            return CString(builtIn);
    // An unknown id gives an empty string, not an error.
    return CString();
}

// With the built-in text, AFX_IDP_ASK_TO_SAVE and "a.txt" show "Save changes to a.txt?". A null
// argument simply removes the %1. The prompt id is also handed on as the help id.
int AFXAPI AfxMessageBoxFormat(UINT nIDPrompt, LPCSTR lpszArgument, UINT nType)
{
    CString text = AfxLoadFrameworkString(nIDPrompt);
    text.Replace("%1", lpszArgument ? lpszArgument : "");
    return AfxMessageBox(text, nType, nIDPrompt);
}
