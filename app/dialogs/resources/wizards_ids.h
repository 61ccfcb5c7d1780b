#pragma once
// The progress dialogs', optimisation wizard's and export wizard's templates, controls and
// strings.

// Progress dialogs.
#define IDD_EXPORT_PROGRESS 147
#define IDD_PERCENT_PROGRESS 636
#define IDC_PHASE_ANALYSIS 1228
#define IDC_PHASE_RESULT 1252
#define IDC_PHASE_MAPPING 1225
#define IDC_PHASE_FRAMES 1230
#define IDC_PHASE_PALETTE 1223
#define IDC_PHASE_RESULT_RUN 1229
#define IDC_PERCENT_BAR 0x801
#define IDC_PERCENT_TEXT 0x802
#define IDC_PERCENT_STAGE 0x80f
#define WM_RUN_JOB (WM_USER + 0x37)
#define IDS_PERCENT_CAPTION 149
#define IDS_PROGRESS_FIRST_STAGE 21479
#define IDS_PROGRESS_SECOND_STAGE 21480
#define IDS_JOB_IMPOSSIBLE 5430
#define IDS_JOB_STOPPED 5431
