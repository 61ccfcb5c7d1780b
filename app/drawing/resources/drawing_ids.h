#pragma once
// The drawing room's template, controls, pictures and strings (the same numbers as
// include/drawing/text_entry_dlg.h).

#define IDD_TEXT_ENTRY 1152
#define IDC_TEXT_ENTRY_EDIT 1582
#define IDC_TEXT_ENTRY_OPTION 1578
#define IDC_TEXT_ENTRY_LEFT 1311
#define IDC_TEXT_ENTRY_CENTRE 1312
#define IDC_TEXT_ENTRY_RIGHT 1313
#define IDB_TRUETYPE_FONT 322
#define IDB_DEVICE_FONT 323

#define IDS_TOOL_BRUSH 24288
#define IDS_TOOL_ERASER 24289
#define IDS_TOOL_FILL 24290
#define IDS_TOOL_TEXT 24291
#define IDS_TOOL_POLYGON 24292
#define IDS_TOOL_LINE 24293
#define IDS_TOOL_RECTANGLE 24294
#define IDS_TOOL_ELLIPSE 24295
#define IDS_TOOL_MOVE 24296
