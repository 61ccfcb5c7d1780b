#pragma once
// Dialogs and items of the controls library's tests.

#define IDD_NUMBERS 100

#define IDC_LABEL 1000
#define IDC_FIRST 1001
#define IDC_SECOND 1002
#define IDC_PLAIN 1004
#define IDC_OTHER 1005
#define IDC_COMBO 1006
#define IDC_STATIC_TEXT 1007

// A host for the colour controls: a swatch item and placeholders.
#define IDD_COLOUR_HOST 101
#define IDC_SWATCH 1090
#define IDC_GRID_PLACE 1091
#define IDC_PICKER_PLACE 1092
#define IDC_OTHER_GRID_PLACE 1093
