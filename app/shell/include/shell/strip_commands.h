#pragma once
// The frame strip's commands that are not plain document commands: going to a frame, the undo
// and redo lists under the toolbar buttons and their tips, the arithmetic of tracking and line
// snapping, and the external-edit client binding. The rules live here as free functions so that
// they can be checked without a window.

#include <afxcoll.h>
#include <afxwin.h>

#include <cstddef>

class CUndoHistory;

// Which of the two history lists.
enum class EHistoryList
{
    Undo,
    Redo,
};

// Rows per column of a history list: the screen height over the menu bar height + 1 (at least 1).
int HistoryListRows(int screenHeight, int menuBarHeight);

// Appends one item per history entry (first id + i, the action's menu text), starting a new
// column at every multiple of rows after the first; answers the number of items appended.
int FillHistoryList(HMENU popup, const CUndoHistory& history, EHistoryList list, int rows);

// The tip of the Undo or Redo button into a field of size bytes (cut to fit, always terminated):
// the next action's menu text, else the no-undo or no-redo string. False for other buttons.
bool HistoryTipText(const CUndoHistory* history, UINT commandId, char* field, size_t size);

// The frame number (from 1) go-to proposes: the leftmost visible frame.
int GoToFrameProposal(int scrollX, int cellPitch);

// The end point of a line from start to end moved so that the line runs at a multiple of
// 45 degrees; the start stays.
POINT SnapLineTo45(POINT start, POINT end);

// A client coordinate snapped to the centre of the picture pixel under it at zoom z (> 1).
int SnapToPixelCentre(int coordinate, int zoom);

// The XOR outline of a shape kind through two points: 0, 1, 6, 7 rectangle; 2, 3, 8, 9 ellipse;
// 4 line; 5 nothing. Drawing it twice restores the pixels.
void DrawTrackShape(CDC* dc, POINT first, POINT second, int kind);

// The client interface of an external edit: version word of a client the host may bind.
inline constexpr DWORD kEditClientMinimumVersion = 0x01070000;
// Whether a client of that version and pointer may be bound: top byte 1, low 24 bits at least
// 0x070000, a pointer.
bool IsBindableEditClient(const void* client, DWORD version);

// The host's callback table handed to a bound client.
struct EditHostCallbackTable
{
    DWORD size = sizeof(EditHostCallbackTable);
    DWORD version = kEditClientMinimumVersion;
};
const EditHostCallbackTable* GetEditHostCallbackTable();

// ---- Frames from files, the file-name text, frames to a folder ------------------------------

// The stored choices of the insert-from-files dialog (section "Insert Files"): placement (0 top
// left, 1 centred), colours (0 keep, 1 adapt to the animation) and whether every frame of an
// animation file is taken (else its first).
struct InsertFilesSettings
{
    int placement = 0;
    int colours = 0;
    int everyFrame = 0;

    void Load();
    void Save() const;
};

// The dialog's placement choice as the model's placement mode.
int PlacementModeOfChoice(int choice);

// What asks the insert-from-files dialog's Add button for files (null: the application's open
// dialog); answers the previous one. Tests put their own in place.
using InsertFilesPrompt = bool (*)(CStringList* paths, void* context);
InsertFilesPrompt SetInsertFilesPrompt(InsertFilesPrompt prompt, void* context);

// The text the file-name dialog shows: the name part (after the last '/' or '\') of the path in
// the program's format; the title when the document has no path.
CString FileNameText(const CString& path, const CString& title);

// The sub-folder of the editor's folder that the frames go to when nothing is stored.
inline constexpr char kExportSubFolder[] = "Frames";
// The folder Export Frames to Folder proposes: the stored one; else, when the editor setting is a
// path, its folder's sub-folder when that exists; else the desktop's pictures folder.
CString ExportFramesFolder(const CString& stored, const CString& editor);
