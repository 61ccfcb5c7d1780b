/*
 * Gives the test resources their numbers. Each group counts up from its own start, at 1001, 1101
 * and 2001, so that no two controls or commands share an id.
 */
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

#define IDM_MAIN 200
#define IDM_NEW 2001
#define IDM_OPEN 2002
#define IDM_EXIT 2003
#define IDM_GRID 2004
#define IDM_ZOOM_IN 2005
#define IDM_ZOOM_OUT 2006
#define IDM_ABOUT 2007
#define IDA_MAIN 201
#define IDM_EXTENDED 202
#define IDC_TEST_CURSOR 300
