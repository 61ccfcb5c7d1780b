#pragma once
#include "shell/shell_ids.h"
// Resource numbers of the shell's services: the association and folder-scanning dialogs, the
// settings sheet's caption and their texts (resources/shell_services.rc).

// The file association dialog.
#define IDD_FILE_ASSOC 30790
#define IDC_ASSOC_LIST 1207
#define IDC_ASSOC_FILTER_LIST 1407
#define IDC_ASSOC_PLACEHOLDER 1408
#define IDC_ASSOC_SELECT_ALL 1409
#define IDC_ASSOC_SELECT_UNREGISTERED 1410
#define IDC_ASSOC_CLEAR 1411
#define IDC_ASSOC_REMOVE 1412
#define IDC_ASSOC_EXTENSIONS 1413

// The folder-scanning dialog.
#define IDD_FOLDER_SCAN 30791
#define IDC_FOLDER_LIST 1420
#define IDC_FOLDER_ADD 1421
#define IDC_FOLDER_REMOVE 1422
#define IDC_FOLDER_SCAN 1423
#define IDC_FOLDER_PROGRESS 1424
#define IDC_FOLDER_STATUS 1425

// Strings (the remove question 5351 and the browser's title 5361 are shell.rc's).
#define IDS_SETTINGS_CAPTION 59394
// The shared tab titles of the second and third kind of settings page.
#define IDS_SETTINGS_TITLE_FORMATS 8
#define IDS_SETTINGS_TITLE_GENERAL 9
#define IDS_FOLDER_NOT_WRITABLE 30792
#define IDS_FOLDER_SCAN_STATUS 30793
#define IDS_FOLDER_SCAN_STOPPED 30794
