#pragma once
// Resource and command numbers of printing, page setup and the previews
// (resources/printing.rc).

// Commands of the main window (the active frame strip handles them).
#define ID_PAGE_SETUP_SHEETS 20107
#define ID_PAGE_SETUP_PICTURE 20108
#define ID_PREVIEW_SHEETS 20109
#define ID_PREVIEW_PICTURE 20110
#define ID_PRINT_PICTURE 20112

// Texts.
#define IDS_PRINT_STATUS 5095
#define IDS_PRINT_HEADER 5397
#define IDS_PRINT_HEADER_NOTE 5400
#define IDS_PRINT_RANGE_CLAMPED 21466
// The sheet preview's page button (the framework's own numbers are taken by the controls).
#define IDS_PREVIEW_ONE_PAGE 21467
#define IDS_PREVIEW_TWO_PAGE 21468
#define IDS_PREVIEW_PAGE_DESC 21469

// The picture page setup (template 159): the sample, paper, orientation and the position in
// the common dialog's own controls; the size and the options in the program's.
#define IDD_PICTURE_PAGE_SETUP 159
#define IDC_PICTURE_OPTION_B 1053
#define IDC_PICTURE_KEEP_PROPORTIONS 1054
#define IDC_PICTURE_FIT_TO_PAGE 1055
#define IDC_PICTURE_WIDTH 1061
#define IDC_PICTURE_HEIGHT 1260
// The common dialog's controls the template keeps (its numbers).
#define IDC_PSD_SAMPLE 0x0438
#define IDC_PSD_PAPER_GROUP 0x0431
#define IDC_PSD_PAPER_SIZE 0x0471
#define IDC_PSD_PAPER_SOURCE 0x0472
#define IDC_PSD_ORIENTATION_GROUP 0x0430
#define IDC_PSD_PORTRAIT 0x0420
#define IDC_PSD_LANDSCAPE 0x0421
#define IDC_PSD_MARGIN_GROUP 0x0433
#define IDC_PSD_LEFT 0x0483
#define IDC_PSD_TOP 0x0484
#define IDC_PSD_RIGHT 0x0485
#define IDC_PSD_BOTTOM 0x0486
#define IDC_PSD_PRINTER 0x0402
#define IDC_PSD_HELP 0x040e

// The previews' toolbars and their buttons (the framework's numbers for its own buttons).
#define IDD_SHEET_PREVIEW_BAR 30770
#define IDD_PICTURE_PREVIEW_BAR 30771
#define ID_PREVIEW_BAR_PRINT 0xE304
#define ID_PREVIEW_BAR_NEXT 0xE302
#define ID_PREVIEW_BAR_PREV 0xE303
#define ID_PREVIEW_BAR_NUMPAGE 0xE301
#define ID_PREVIEW_BAR_ZOOMIN 0xE305
#define ID_PREVIEW_BAR_ZOOMOUT 0xE306
#define ID_PREVIEW_BAR_CLOSE 0xE300
#define ID_PREVIEW_BAR_PAGEDESC 0xE307
#define ID_PREVIEW_BAR_PAGE_SETUP 0xE310
#define ID_PREVIEW_BAR_HELP 0xE311

// Help contexts of the previews.
#define HELP_SHEET_PREVIEW 0x26245
#define HELP_PICTURE_PREVIEW 0x26244
#define HELP_PICTURE_PAGE_SETUP (0x20000 + IDD_PICTURE_PAGE_SETUP)
