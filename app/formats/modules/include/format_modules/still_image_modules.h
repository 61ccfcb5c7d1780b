#pragma once
// The still-image format modules: each reads and writes one file type through the module
// boundary only, on its codec library (BMP on its own code, GIF and PNG on the program's codecs,
// JPEG on libjpeg-turbo, TIFF on libtiff, WebP on libwebp).

#include <formats/module_interface.h>

// Registers every module's entries with the job runner.
void InstallStillImageModules();

// The entries, for the runner's registry and for tests that call a module directly.
VeloqErrorCode BmpReadEntry(FormatModuleRecord* record);
VeloqErrorCode BmpWriteEntry(FormatModuleRecord* record);
VeloqErrorCode JpegReadEntry(FormatModuleRecord* record);
VeloqErrorCode JpegWriteEntry(FormatModuleRecord* record);
VeloqErrorCode GifReadEntry(FormatModuleRecord* record);
VeloqErrorCode GifWriteEntry(FormatModuleRecord* record);
VeloqErrorCode PngReadEntry(FormatModuleRecord* record);
VeloqErrorCode PngWriteEntry(FormatModuleRecord* record);
VeloqErrorCode TiffReadEntry(FormatModuleRecord* record);
VeloqErrorCode TiffWriteEntry(FormatModuleRecord* record);
VeloqErrorCode WebpReadEntry(FormatModuleRecord* record);
VeloqErrorCode WebpWriteEntry(FormatModuleRecord* record);
