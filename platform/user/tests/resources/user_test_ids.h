#pragma once
// Ids of the window room tests' dialog templates and controls.

#define IDD_SETTINGS 100
#define IDC_NAME 1001
#define IDC_COUNT 1002
#define IDC_LOUD 1003
#define IDC_MODE_A 1004
#define IDC_MODE_B 1005
#define IDC_MODE_C 1006
#define IDC_COLOURS 1007
#define IDC_SIZE 1008

#define IDD_SMALL 101
#define IDC_LABEL 1101
#define IDC_CHECK 1102
