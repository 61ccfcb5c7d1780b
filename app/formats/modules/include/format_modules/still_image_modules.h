#pragma once
// The still-image format modules: each reads and writes one file type through the module
// boundary only, on its codec library (BMP on its own code, JPEG on libjpeg-turbo).

#include <formats/module_interface.h>

// Registers every module's entries with the job runner.
void InstallStillImageModules();

// The entries, for the runner's registry and for tests that call a module directly.
VeloqErrorCode JpegReadEntry(FormatModuleRecord* record);
