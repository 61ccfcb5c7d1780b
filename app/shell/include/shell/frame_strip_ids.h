#pragma once
// Resource and command numbers of the frame strip and the animation child frame: the context
// menus, their items, the strip's texts and its timer (resources/frame_strip.rc).

// Context menus: frames selected, none selected, the playback view.
#define IDR_STRIP_MENU_SELECTED 214
#define IDR_STRIP_MENU_NONE 215
#define IDR_PLAYBACK_MENU 312

// Items of the context menus. Cut, Copy, Undo and Redo are the framework's.
#define ID_FRAME_DELETE 20080
#define ID_FRAME_PLAY 20081
#define ID_FRAME_SELECT_ALL 20099
#define ID_FRAME_PASTE_AFTER 20113
#define ID_FRAME_PASTE_INTO 20114
#define ID_FRAME_INSERT_COPY 20117
#define ID_FRAME_PROPERTIES 20126
#define ID_FRAME_DUPLICATE 20169
#define ID_FRAME_MOVE_LEFT 20199
#define ID_FRAME_MOVE_RIGHT 20200
#define ID_FRAME_SAVE_SELECTED 20209
#define ID_FRAME_EXTERNAL_EDIT 20222
#define ID_FRAME_EXTERNAL_END 20230
#define ID_FRAME_PASTE_NEW 20280

// Texts.
#define IDS_INSERT_FRAME_UNDO 5290
#define IDS_VIEW_NAME_STRIP 5356
#define IDS_VIEW_NAME_PLAYBACK 5358
#define IDS_FRAME_NUMBER_LABEL 5390
#define IDS_FRAME_LABEL 5401
#define IDS_FRAME_COMMAND_FAILED 5435
#define IDS_FRAME_PROPERTIES_ONE 5449
#define IDS_FRAME_PROPERTIES_MANY 5462
#define IDS_FRAME_CHANGE_UNDO 5480

// The press-and-hold timer of the click loop.
#define IDT_STRIP_HOLD 6862
#define STRIP_HOLD_MILLISECONDS 1000

// The frame-selection tool (the main frame's current tool while the strip selects).
#define ID_TOOL_FRAME_SELECTION 219
