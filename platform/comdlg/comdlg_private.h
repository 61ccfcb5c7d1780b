#pragma once
// What the common dialogs share: the extended error, templates (the platform's own or the
// caller's), hooks, help, texts and message boxes.

#include <string>

#include "commdlg.h"
#include "windows.h"

namespace kinemo::comdlg {

void SetExtendedError(DWORD code);

// Starts a dialog function's run: clears the extended error; false with CDERR_STRUCTSIZE when
// the record is missing or has no size.
bool BeginRun(const void* record, DWORD structSize);

// The template a dialog runs on: the caller's block (by handle), the caller's resource (by
// name), else the platform's own; instance is the module to make it with. data is null with
// the extended error set when it cannot be had. A block stays locked until ReleaseTemplate.
struct RunTemplate
{
    LPCDLGTEMPLATEA data = nullptr;
    HINSTANCE instance = nullptr;
    HGLOBAL locked = nullptr;
};
RunTemplate ChooseTemplate(bool byHandle, HGLOBAL handle, bool byName, HINSTANCE instance,
                           LPCSTR name, UINT own);
void ReleaseTemplate(const RunTemplate& run);

// A sample control that the dialog paints itself (the font sample, the page-setup page): its
// painting goes to painter with the dialog's state, and everything else to the control.
using SamplePainter = void (*)(void* state, HWND sample, HDC dc);
void PaintSampleWith(HWND sample, void* state, SamplePainter painter);

// The platform library, which holds the dialogs' own templates and texts.
HINSTANCE OwnModule();

// A template: the caller's (instance and name) when custom is set, else the platform's own.
// Null with the extended error set (CDERR_NOHINSTANCE, CDERR_FINDRESFAILURE …).
LPCDLGTEMPLATEA FindTemplate(bool custom, HINSTANCE instance, LPCSTR name, LPCSTR own);

// One of the dialogs' own texts.
std::string Text(UINT id);
// The text with "%s" replaced by argument.
std::string Text(UINT id, const std::string& argument);

// A message box over the dialog with the dialog's title as caption.
int Message(HWND dialog, const std::string& text, UINT style);

// Sends the common help message to the owner (wParam the dialog, lParam the record).
void SendHelp(HWND owner, HWND dialog, LPARAM record);

// A control's text, or empty when the template has no such control.
std::string ItemText(HWND dialog, int id);

// Shows or hides the help button and leaves the rest alone when the template has none.
void ShowItem(HWND dialog, int id, bool show);

// Copies text into buffer (count bytes with the terminator); false when it does not fit.
bool CopyOut(const std::string& text, char* buffer, size_t count);

// The hook of a dialog without a child window: called first for every message but
// WM_INITDIALOG, which it sees after the dialog's own set-up with the record in lParam.
// Stored beside the dialog under this property.
constexpr const char* kHookProperty = "kinemo.comdlg.hook";
struct HookState
{
    UINT_PTR(CALLBACK* hook)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    LPARAM record = 0;
};
// Calls the hook for a message before the dialog acts; true when it took the message.
bool HookTakes(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// After the dialog's own WM_INITDIALOG: the hook's; answers what the dialog should answer.
INT_PTR HookInit(HWND dialog, HookState* state, WPARAM wParam, INT_PTR own);

} // namespace kinemo::comdlg
