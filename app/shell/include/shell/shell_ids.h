#pragma once
// Resource and command numbers of the shell, shared by its code and resources/shell.rc.

// The main frame: menu, title, accelerators, toolbar.
#define IDR_MAINFRAME 131
// The two document templates: the frame strip and the playback window.
#define IDR_STRIP_TEMPLATE 210
#define IDR_PLAYBACK_TEMPLATE 213
// The About box and the language choice.
#define IDD_ABOUT 100
#define IDD_COMBO_CHOICE 30769
#define IDC_COMBO_CHOICE 0x801
// The About box's items.
#define IDC_ABOUT_PICTURE 1001
#define IDC_ABOUT_VERSION 1002
#define IDC_ABOUT_COPYRIGHT 1003

// The resource version the code expects (RCDATA of two bytes).
#define IDR_RESOURCE_VERSION 1
#define KINEMO_RESOURCE_VERSION 2
// The inverse colour maps ("KTR"), written at build time.
#define IDR_INVERSE_COLOUR_MAPS 253
// The About picture.
#define IDB_ABOUT 101

// Cursors of the editor.
#define IDC_CURSOR_MOVE 239
#define IDC_CURSOR_HAND 240
#define IDC_CURSOR_COPY 241
#define IDC_CURSOR_DRAG 242
#define IDC_CURSOR_INSERT 244
#define IDC_CURSOR_PICK 246

// Strings.
#define IDS_OPEN_TITLE 5211
#define IDS_IMAGE_FILTER 5233
#define IDS_ASSOC_REMOVE_QUESTION 5351
#define IDS_ABOUT_CREDITS 5352
#define IDS_WORKING_FOLDER_TITLE 5360
#define IDS_FOLDER_BROWSER_TITLE 5361
#define IDS_BROWSE_IMAGE_TITLE 5392
// The About box: where OK and the second control go, then the rectangles of the credits and
// of the version text (four numbers each).
#define IDS_ABOUT_LAYOUT 5465
#define IDS_ABOUT_CREDITS_RECT 5469
#define IDS_ABOUT_VERSION_RECT 5470
#define IDS_RESOURCE_TOO_OLD 23901
#define IDS_LANGUAGE_TITLE 23902
#define IDS_NO_DISPLAY 23903
#define IDS_VERSION_CHECK_FAILED 23904
// What follows the version numbers in the version text.
#define IDS_VERSION_SUFFIX 23905
// The frame tools beside the MDI client.
#define IDD_FRAME_TOOLS 1440
#define IDC_FRAME_FIRST 1441
#define IDC_FRAME_LAST 1442

// Commands of the main frame.
#define ID_VIEW_OPTIONS 20270
#define ID_FRAME_TOOLS_REFRESH 20275
#define ID_TOOL_BUTTON_SETTINGS 20279
#define ID_TOGGLE_TOOL 20081

// The tool panel beside the frame tools.
#define IDC_TOOL_PANEL 1443
// The current-tool notice.
#define ID_CURRENT_TOOL 219

// The timer that refreshes the frame tools once the main window is up.
#define IDT_FRAME_TOOLS 325
