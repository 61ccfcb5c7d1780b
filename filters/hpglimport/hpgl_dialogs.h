#pragma once
// The preference dialogs: the paper size (with the pens' colours behind a button) and the
// colours of the first six pens. The clamping rules are plain functions so that tests reach them
// without a dialog.

#include <windows.h>

#include <string>

namespace hpgl {

// Template ids in the library's script.
inline constexpr int kPaperDialog = 300;
inline constexpr int kPenDialog = 301;

// Control ids.
inline constexpr int kPaperFirstRadio = 130; // 130..133: A, B, A4, A3
inline constexpr int kPenButton = 123;
inline constexpr int kResetButton = 140;    // the paper dialog's reset, the pen dialog's defaults
inline constexpr int kPenFirstRadio = 100;  // 100..105
inline constexpr int kPenFirstSample = 106; // 106..111
inline constexpr int kFirstScrollBar = 112; // 112..114 red, green, blue
inline constexpr int kFirstEdit = 115;      // 115..117

// A colour edit's text as the value used: above 254 counts as 255, unreadable as 0.
int EditValue(const std::string& text);
// Where a scroll code moves a bar at position (the thumb position for SB_THUMBTRACK).
int ScrollTarget(int code, int position, int thumb);
// The pen dialog's defaults for pens 0 to 5.
extern const COLORREF kDialogDefaults[6];

INT_PTR CALLBACK PaperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The paper dialog on the library's instance: 0 after OK, 2 after Cancel or without a block.
INT_PTR RunPaperDialog(HWND parent);

} // namespace hpgl
