#pragma once
// Resource numbers of the file commands: reading and writing animations, the file dialogs and
// their texts (resources/file_commands.rc).
#include "shell/shell_ids.h"

#define IDS_FILE_OPENING 5016
#define IDS_FILE_SAVING 5017
#define IDS_FILE_READ_FAILED 5089
#define IDS_FILE_INFO_FAILED 5202
#define IDS_FILE_TRUE_COLOUR 5206
#define IDS_EXPORT_FRAME_NAME 5224
#define IDS_FILE_INFO_SIZE 5227
#define IDS_FILE_INFO_UNREADABLE 5228
#define IDS_FILE_INFO_COLOURS 5229
#define IDS_FILE_INFO_MONOCHROME 5230
#define IDS_FILE_NAME_MISSING 5231
#define IDS_FILE_NO_FRAME_MADE 5343
#define IDS_FILE_FRAME_SIZE 5367
#define IDS_FILE_NO_FRAMES 5402
#define IDS_FILE_INSERT_FAILED 5435
#define IDS_EXPORT_TITLE_ONE 5463
#define IDS_EXPORT_TITLE_MANY 5464
#define IDS_FILE_STORAGE_FAILED 5504
#define IDS_FILE_KEPT_AS 5509
#define IDS_FILE_TYPE_READ_ONLY 5541
#define IDS_FILE_NEEDS_REDUCTION 5580
#define IDS_TYPE_NAME_EMPTY 21471
#define IDS_SAVE_FOLDER_REFUSED 21474
#define IDS_SAVE_NAME_REFUSED 21475
#define IDS_FILE_INFO_PLACEHOLDER 23857
#define IDS_NUMBERED_SAMPLE 23858

// Templates: the save dialogs' panels, the open dialog's panel, the file information, document
// information and file type dialogs.
#define IDD_FORMAT_SAVE_PANEL 30800
#define IDD_NUMBERED_SAVE_PANEL 30801
#define IDD_ANIM_FILE_TYPE 30802
#define IDD_FILE_OPEN_PANEL 30803
#define IDD_FILE_INFO 237
#define IDD_DOCUMENT_INFO 123

// The file information's figures.
#define IDS_INFO_MISSING 2
#define IDS_INFO_SIZE_INCHES 52
#define IDS_INFO_SIZE_CM 53
#define IDS_INFO_PER_INCH 54
#define IDS_INFO_PER_CM 55
#define IDS_INFO_PIXEL_SIZE 56

// The undo step of frames reduced for a save.
#define IDS_UNDO_REDUCE_NAME 5581
#define IDS_UNDO_REDUCE_TEXT 5582
