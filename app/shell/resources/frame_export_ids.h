#pragma once
// Resource numbers of exporting frames to picture files (resources/frame_export.rc).

#define ID_FILE_EXPORT_FRAMES 20290
#define IDS_EXPORT_WRITE_FAILED 5590
#define IDS_EXPORT_NO_LAYERED_WRITER 5591
