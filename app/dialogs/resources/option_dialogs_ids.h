#pragma once
// Resource numbers of the small option dialogs (resources/option_dialogs.rc).

#define IDD_GO_TO_FRAME 120
#define IDD_INSERT_FRAMES 122
#define IDD_INSERT_FILES 189
#define IDD_THIN_OUT 223
#define IDD_TEXT_COPY 247
#define IDD_QUESTION 282

// Shared by the dialogs that ask for a count, a position and a delay.
#define IDC_OPTION_COUNT 1007
#define IDC_OPTION_POSITION 1008
#define IDC_OPTION_DELAY 1009
#define IDC_INSERT_BLANK 1013
#define IDC_INSERT_COPIES 1014

#define IDC_FILES_UP 1000
#define IDC_FILES_ADD 1001
#define IDC_FILES_REMOVE 1002
#define IDC_FILES_DOWN 1003
#define IDC_FILES_LIST 1011
#define IDC_FILES_TOP_LEFT 1012
#define IDC_FILES_CENTRED 1013
#define IDC_FILES_KEEP 1016
#define IDC_FILES_ADAPT 1017
#define IDC_FILES_OPTION 1122

#define IDC_THIN_STEP 1430
#define IDC_THIN_COUNT 1434
#define IDC_THIN_REMOVED 1435
#define IDC_THIN_LEFT 1436

#define IDC_QUESTION_TEXT 1616
#define IDC_QUESTION_YES_ALL 10
#define IDC_QUESTION_NO_ALL 11

#define IDC_COPY_TEXT 1594
#define IDC_COPY_BUTTON 1595

// The application's open-files title (the shell's string table).
#define IDS_ADD_FILES_TITLE 5211
#define IDS_POSITION_RANGE 5273
#define IDS_DELAY_RANGE 5388
#define IDS_STEP_RANGE 21447
