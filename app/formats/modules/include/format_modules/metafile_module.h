#pragma once
// The metafile module: type 7 (.wmf, placeable or plain) and type 37 (.emf) on the GDI room's
// playback, and the renderer the import filter bridge and the converter use.

#include <formats/module_interface.h>

#include <windows.h>

VeloqErrorCode MetafileReadEntry(FormatModuleRecord* record);
VeloqErrorCode MetafileWriteEntry(FormatModuleRecord* record);

// A plain (HMETAFILE) or enhanced (HENHMETAFILE) metafile and its picture box in the metafile's
// logical units (plain) or ignored (enhanced: the frame fills the image).
struct MetafilePicture
{
    HANDLE handle = nullptr;
    bool enhanced = false;
    RECT box{};
};

// Plays the picture into a white 24-bit image of width x height; with withMask an 8-bit mask
// marks the pixels the picture draws (255). 101 without a picture or size, 102 above the pixel
// limit, 202 when the playback fails. The metafile is the caller's.
VeloqErrorCode RenderMetafile(const MetafilePicture& picture, int32_t width, int32_t height,
                              bool withMask, MemoryHandle* image, MemoryHandle* mask);
