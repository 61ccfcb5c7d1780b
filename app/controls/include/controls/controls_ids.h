#pragma once
// Resource numbers of the editor's controls: the pick cursor, the palette bar's template,
// items and labels, the colour-picker window's items, the colour value page and the colour
// radio's tip formats. Read by the resource compiler too, so only #define lines.

// The cursor over the palette bar's spectrum and squares and over the editor's swatches.
#define IDC_CONTROLS_PICK 224

// The colour palette bar.
#define IDD_COLOR_PALETTE_BAR 152
#define IDC_BAR_SPECTRUM 1382
#define IDC_BAR_SQUARES 1383
#define IDC_BAR_RED_LABEL 1384
#define IDC_BAR_GREEN_LABEL 1385
#define IDC_BAR_BLUE_LABEL 1386
#define IDC_BAR_OPACITY_LABEL 1387
#define IDC_BAR_SAMPLE 1388
#define IDC_BAR_RED 1389
#define IDC_BAR_GREEN 1400
#define IDC_BAR_BLUE 1401
#define IDC_BAR_OPACITY 1402
#define IDS_BAR_RED 5001
#define IDS_BAR_GREEN 5002
#define IDS_BAR_BLUE 5003
#define IDS_BAR_INDEX 5009
#define IDS_BAR_OPACITY 5010

// The colour-picker window: the palette dialog's template with three more items.
#define IDC_PICKER_REVERT 284
#define IDC_PICKER_EXCHANGED 285
#define IDC_PICKER_CELLS_AREA 1324
#define IDC_PICKER_CELL_VIEW 1234

// The colour value page.
#define IDD_COLOR_VALUE_PAGE 150
#define IDC_VALUE_DECIMAL 1258
#define IDC_VALUE_HEXADECIMAL 1259
#define IDC_VALUE_EXCHANGED 1380

// The colour radio's tips: RGB, RGB hexadecimal, HLS, HLS hexadecimal.
#define IDS_RADIO_RGB 61446
#define IDS_RADIO_RGB_HEX 61447
#define IDS_RADIO_HLS 61448
#define IDS_RADIO_HLS_HEX 61449
