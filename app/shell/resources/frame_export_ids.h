#pragma once
// Resource numbers of exporting frames to picture files (resources/frame_export.rc).

#define IDD_FILE_EXISTS 282
#define IDC_EXISTS_FOLDER 1430
#define IDC_EXISTS_NAME 1431
#define IDC_EXISTS_YES_ALL 10
#define IDC_EXISTS_NO_ALL 11

#define ID_FILE_EXPORT_FRAMES 20290
#define IDS_EXPORT_WRITE_FAILED 5590
