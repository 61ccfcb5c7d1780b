#pragma once
// Numbers of the document, its undo history and the status bar (resources/document.rc).

// The document's commands.
#define ID_FRAMES_SELECT_ALL 20085
#define ID_FRAMES_SELECT_NONE 20086
#define ID_FRAMES_REVERSE 20087
#define ID_ANIMATION_PROPERTIES 20088
// The frame strip's menus carry the same number (frame_strip_ids.h).
#define ID_FRAME_PROPERTIES 20126
#define ID_SHOW_PLAYBACK 20090

// The status bar's panes: the progress layout's control and text panes, then the information
// panes of the full layout.
#define ID_INDICATOR_PROGRESS 20191
#define ID_INDICATOR_OPERATION 20192
#define ID_INDICATOR_TOOL_POSITION 20193
#define ID_INDICATOR_SPACER 20194
#define ID_INDICATOR_ANIMATION 20195
#define ID_INDICATOR_DURATION 20196

// The status bar's texts.
#define IDS_TOOL_RECT 5235
#define IDS_ANIMATION_SIZE 5237
#define IDS_NO_ANIMATION 5240
#define IDS_STRIP_DURATION 5427
#define IDS_PLAYBACK_DURATION 5505
#define IDS_POSITION_PAIR 23960
#define IDS_PANE_SUFFIX 23961

// The document's messages.
#define IDS_DOCUMENT_BUSY 21448
#define IDS_UNDO_MENU 23962
#define IDS_REDO_MENU 23963
#define IDS_NOTHING_TO_REDO 5501

// Undo names (menu text) and descriptions.
#define IDS_UNDO_REVERSE 5301
#define IDS_UNDO_REVERSE_INFO 5476
#define IDS_UNDO_ANIMATION_PROPERTIES 5296
#define IDS_UNDO_ANIMATION_PROPERTIES_INFO 5478
#define IDS_UNDO_FRAME_PROPERTIES 21473
#define IDS_UNDO_FRAME_PROPERTIES_INFO 5477
#define IDS_UNDO_PASTE 5287
#define IDS_UNDO_PASTE_INFO 5483
#define IDS_UNDO_DROP 5346
// The drop's description is the insertion's.
#define IDS_UNDO_DROP_INFO IDS_UNDO_INSERT_FRAMES_INFO
#define IDS_UNDO_DRAG 5285
#define IDS_UNDO_DRAG_INFO 5484
#define IDS_UNDO_INSERT_FRAMES 5290
#define IDS_UNDO_INSERT_FRAMES_INFO 5480
#define IDS_UNDO_PASTE_AT 5426
#define IDS_UNDO_PASTE_AT_INFO 5479
