#pragma once
// Resource and command numbers of the frame strip's commands: going to a frame, the undo and
// redo lists, the treatment, tracking, the frame-editing commands and external editing
// (resources/strip_commands.rc).

// Commands of the strip's Frames menu.
#define ID_FRAME_GOTO 20320
#define ID_FRAME_TREAT 20321
#define ID_FRAME_INSERT_BLANK 20322
#define ID_FRAME_INSERT_HERE 20323
#define ID_FRAME_INSERT_TRANSITION 20324
#define ID_FRAME_INSERT_TEXT_EFFECT 20325
#define ID_FRAME_INSERT_ONE_IMAGE 20326
#define ID_FRAME_APPLY_RANGE_EFFECT 20327
#define ID_FRAME_APPLY_RANGE_TEXT 20328
#define ID_FRAME_PASTE_AT_NUMBER 20329
#define ID_FRAME_THIN_OUT 20330
#define ID_FRAME_FIT_WINDOW 20331
#define ID_FRAME_WRITE_SEQUENCE 20332
#define ID_FRAME_REPLACE_BY_WIZARD 20333
#define ID_FRAME_INSERT_FILES 20334
#define ID_FRAME_FILE_NAME_TEXT 20335
#define ID_FRAME_EXPORT_TO_FOLDER 20336

// The undo and redo lists under the toolbar buttons: menus, placeholders, first items.
#define IDR_UNDO_LIST 400
#define IDR_REDO_LIST 500
#define ID_UNDO_LIST_PLACEHOLDER 25700
#define ID_UNDO_LIST_FIRST 25701
#define ID_UNDO_LIST_LAST 25799
#define ID_REDO_LIST_PLACEHOLDER 25800
#define ID_REDO_LIST_FIRST 25801
#define ID_REDO_LIST_LAST 25899

// The tips of the Undo and Redo buttons when there is nothing to undo or redo.
#define IDS_TIP_NO_REDO 0xE82D
#define IDS_TIP_NO_UNDO 0xE82E

// The treatment dialog and its texts.
#define IDD_FRAME_TREATMENT 30860
#define IDC_TREAT_FILL 1460
#define IDC_TREAT_FILL_COLOUR 1461
#define IDC_TREAT_TRANSPARENT 1462
#define IDC_TREAT_KEY_COLOUR 1463
#define IDC_TREAT_TOLERANCE 1464
#define IDC_TREAT_SECOND 1465
#define IDC_TREAT_ALL 1466
#define IDC_TREAT_SELECTED 1467
#define IDC_TREAT_REPLACE 1468
#define IDS_TREAT_UNDO 5516
#define IDS_TREAT_UNDO_DESCRIPTION 5517
#define IDS_TREAT_PROGRESS_KEY 5520
#define IDS_TREAT_PROGRESS_FILL 5521
#define IDS_TREAT_FAILED 5528

// The strip's display settings (toolbar button 20279).
#define IDD_STRIP_DISPLAY_SETTINGS 30861
#define IDC_DISPLAY_LABELS 1470
#define IDC_ONION_ENABLED 1471
#define IDC_ONION_MODE 1472
#define IDC_ONION_COUNT 1473
#define IDC_ONION_LEVEL1 1474
#define IDC_ONION_LEVEL2 1475
#define IDC_ONION_LEVEL3 1476
#define IDC_ONION_WRAP 1477

// The frame number prompt of going to a frame and of paste-at-number, and its texts.
#define IDD_FRAME_NUMBER_PROMPT 30862
#define IDC_FRAME_NUMBER 1480
#define IDC_FRAME_NUMBER_RANGE 1481
#define IDS_PASTE_AT_CAPTION 5533
#define IDS_FRAME_NUMBER_OUTSIDE 21447
#define IDS_PASTE_AT_UNDO 5426
#define IDS_PASTE_AT_UNDO_DESCRIPTION 5479
#define IDS_PASTE_AT_PROGRESS 23854

// The effect commands' undo texts.
#define IDS_TRANSITION_UNDO 5394
#define IDS_TRANSITION_UNDO_DESCRIPTION 5485
#define IDS_TEXT_EFFECT_UNDO 5395
#define IDS_TEXT_EFFECT_UNDO_DESCRIPTION 5486
#define IDS_ONE_IMAGE_UNDO 5414
#define IDS_ONE_IMAGE_UNDO_DESCRIPTION 5489
#define IDS_RANGE_EFFECT_UNDO 5286
#define IDS_RANGE_EFFECT_UNDO_DESCRIPTION 5490
#define IDS_RANGE_TEXT_UNDO 21465
// 5488 is the text choosers' "no ink" message in this program.
#define IDS_RANGE_TEXT_UNDO_DESCRIPTION 5540

// Thin-out.
#define IDS_THIN_OUT_UNDO 5530
#define IDS_THIN_OUT_UNDO_DESCRIPTION 5531

// Writing frames to a folder.
#define IDS_WRITE_FRAMES_PROGRESS 5396
#define IDS_EXPORT_SINGLE_LAYER 5282

// The file-name text (247): the format of the name shown.
#define IDS_FILE_NAME_TEXT 5544

// External editing.
#define IDS_EDIT_APPLY_UNDO 5419
#define IDS_EDIT_APPLY_UNDO_DESCRIPTION 5494
#define IDS_EDITOR_NOT_STARTED 5535
#define IDS_EDITED_PICTURE_REFUSED 5536

// Replacing the animation by the optimisation wizard's result.
#define IDS_WIZARD_UNDO 5538
#define IDS_WIZARD_UNDO_DESCRIPTION 5539
