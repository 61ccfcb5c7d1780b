#pragma once
// Resource numbers of the new-animation wizard (resources/new_animation.rc); the background
// page's controls are the properties sheet's (property_sheets_ids.h).

#define IDD_NEW_SIZE 105
#define IDD_NEW_BACKGROUND 106
#define IDD_NEW_PLACEMENT 107
#define IDD_NEW_TIMING 108
#define IDD_NEW_FILES 109
#define IDD_NEW_FINISH 124
#define IDB_NEW_ANIMATION_WIZARD 206

#define IDC_WIZARD_PICTURE 1268

#define IDC_NEW_SIZE_IMAGE 1012
#define IDC_NEW_SIZE_VALUES 1013
#define IDC_NEW_WIDTH 1087
#define IDC_NEW_HEIGHT 1102

#define IDC_NEW_PLACE_TOP_LEFT 1012
#define IDC_NEW_PLACE_CENTRED 1013
#define IDC_NEW_SECOND_FIRST 1014
#define IDC_NEW_SECOND_SECOND 1015
#define IDC_NEW_OPTION 1122

#define IDC_NEW_REPEAT 1007
#define IDC_NEW_DELAY 1009
#define IDC_NEW_REPEAT_ENDLESS 1012
#define IDC_NEW_REPEAT_COUNTED 1013

#define IDC_NEW_FILES_UP 1001
#define IDC_NEW_FILES_DOWN 1002
#define IDC_NEW_FILES_REMOVE 1003
#define IDC_NEW_FILES_ADD 1004
#define IDC_NEW_FILES_LIST 1011

// The caption of both wizards that make an animation.
#define IDS_WIZARD_CAPTION 5004
