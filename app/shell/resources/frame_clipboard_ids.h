#pragma once
// Texts of the strip's edit commands and of dragging frames (resources/frame_clipboard.rc).

#define IDS_CLIPBOARD_BUSY 5200
#define IDS_DROP_READING 5210
#define IDS_PASTE_READING 5212
#define IDS_DRAG_COPYING 5217
#define IDS_UNDO_DELETE_FRAMES 5294
