#pragma once
// Ids shared by the kernel tests and the resource scripts of their test modules.

#define IDS_OWN 1
#define IDS_LONG 2
#define IDS_EMPTY 3
#define IDS_NON_ASCII 4
#define IDS_LAST 65535
#define IDS_MISSING 77
// In block 1 like IDS_OWN, but in kernel_tests_second.rc.
#define IDS_SECOND_SCRIPT 5

#define IDD_SETTINGS 100
#define IDC_NAME 1001
#define IDC_MODE 1002
#define IDC_TRACK 1003

#define IDR_OWN_DATA 7
#define IDR_TABLE 253
#define IDR_MENU 131
#define IDI_APP 5
#define IDC_POINTER 223
#define IDB_PICTURE 9
