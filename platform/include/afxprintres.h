#pragma once
// The numbers of the framework's printing resources and commands, shared by its code and
// resource scripts (an application's own preview toolbar uses the button ids).

#define AFX_IDD_PRINTDLG 30722
#define AFX_IDD_PREVIEW_TOOLBAR 30723
#define AFX_IDC_PRINT_DOCNAME 0xE340
#define AFX_IDC_PRINT_PRINTERNAME 0xE341
#define AFX_IDC_PRINT_PORTNAME 0xE342
#define AFX_IDC_PRINT_PAGENUM 0xE343
#define AFX_ID_PREVIEW_CLOSE 0xE300
#define AFX_ID_PREVIEW_NUMPAGE 0xE301
#define AFX_ID_PREVIEW_NEXT 0xE302
#define AFX_ID_PREVIEW_PREV 0xE303
#define AFX_ID_PREVIEW_PRINT 0xE304
#define AFX_ID_PREVIEW_ZOOMIN 0xE305
#define AFX_ID_PREVIEW_ZOOMOUT 0xE306
#define AFX_ID_PREVIEW_PAGEDESC 0xE307 // the toolbar's page text, when its template has one
#define AFX_IDW_PREVIEW_BAR 0xE802
#define AFX_IDS_PREVIEW_CLOSE 0xF005
#define AFX_IDS_ONEPAGE 0xF006
#define AFX_IDS_TWOPAGE 0xF007
#define AFX_IDS_PRINTPAGENUM 0xF008
#define AFX_IDS_PREVIEWPAGEDESC 0xF009
#define AFX_IDS_PRINTFILTER 0xF00A
#define AFX_IDS_PRINTTOFILE 0xF00B
#define AFX_IDP_FAILED_TO_START_PRINT 0xF106
#define AFX_IDP_COMMAND_FAILURE 0xF109
#define AFX_IDP_FAILED_TO_PRINT 0xF10B // the layer's own: a job that failed after it started
