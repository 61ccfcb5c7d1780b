#pragma once
// Resource numbers of the controls library: its dialog templates, items, strings and cursors.
// Read by the resource compiler too, so only #define lines.

#define IDD_COMMON_UI_COLOR 178
#define IDD_COMMON_UI_PALETTE 541
#define IDD_COMMON_UI_RECENT 542

// Strings: the popup's tip formats, the palette dialog's labels and sort orders, the tips of
// the colour cells.
#define IDS_RECENT_TIP_RGB 20001
#define IDS_RECENT_TIP_RGB_HEX 20002
#define IDS_RECENT_TIP_HSL 20003
#define IDS_RECENT_TIP_HSL_HEX 20004
#define IDS_LABEL_RED 20005
#define IDS_LABEL_GREEN 20006
#define IDS_LABEL_BLUE 20007
#define IDS_LABEL_HUE 20008
#define IDS_LABEL_SAT 20009
#define IDS_LABEL_LIGHT 20010
#define IDS_PALETTE_SORT_ORDERS 20011
#define IDS_RADIO_TIP_RGB 20012
#define IDS_RADIO_TIP_RGB_HEX 20013
#define IDS_RADIO_TIP_HSL 20014
#define IDS_RADIO_TIP_HSL_HEX 20015

// Cursors, 32 x 32 monochrome.
#define IDC_COMMON_UI_EYEDROPPER 10009
#define IDC_COMMON_UI_DROP_COLOR 10017

// Colour dialog.
#define IDC_COLOR_BASIC 1001
#define IDC_COLOR_ADD_CUSTOM 1002
#define IDC_COLOR_PICKER 1003
#define IDC_COLOR_RED 1004
#define IDC_COLOR_GREEN 1005
#define IDC_COLOR_BLUE 1006
#define IDC_COLOR_HUE 1007
#define IDC_COLOR_SAT 1008
#define IDC_COLOR_LIGHT 1009
#define IDC_COLOR_CUSTOM 1010
#define IDC_COLOR_NEW 1011
#define IDC_COLOR_OLD 1012
#define IDC_COLOR_HTML 1014
#define IDC_COLOR_LINK 1733

// Palette dialog.
#define IDC_PALETTE_SORT 1165
#define IDC_PALETTE_INDEX 1166
#define IDC_PALETTE_COLOR 1167
#define IDC_PALETTE_REVERT 1168
#define IDC_PALETTE_HTML 1169
#define IDC_PALETTE_GRID 1170

// Recent-colours popup.
#define IDC_RECENT_STANDARD_FIRST 1171
#define IDC_RECENT_HISTORY_FIRST 1181
#define IDC_RECENT_OTHER 1191
#define IDC_RECENT_FOREGROUND 1192
#define IDC_RECENT_BACKGROUND 1193

// The framework's help command.
#define IDC_COMMON_UI_HELP 57670
