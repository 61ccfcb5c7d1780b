#pragma once
// The open table's two routes to installed filters: a graphics import filter library loaded from
// the program folder's filters/ (kind 0), and an external converter program (kind 1). The job
// runner reaches them through CFormatJobs::SetFilterRoute (InstallFilterRoutes).

#include <formats/module_interface.h>

#include <windows.h>

class CFileTypeTable;

// What renders a filter's metafile into an image: the metafile module's renderer, installed by
// the modules. box is the picture box in the metafile's logical units (plain metafiles).
using FilterMetafileRenderer = VeloqErrorCode (*)(HANDLE metafile, bool enhanced, const RECT& box,
                                                  int32_t width, int32_t height, bool withMask,
                                                  MemoryHandle* image, MemoryHandle* mask);
FilterMetafileRenderer SetFilterMetafileRenderer(FilterMetafileRenderer renderer);

// Images above this many pixels are refused with 102.
inline constexpr uint64_t kFilterMaxPixels = uint64_t(1) << 26;

// Loads the record's filter, drives it through the contract and hands the rendered image to the
// record's host. The table gives the filter record and the program folder.
VeloqErrorCode ImportFilterBridge(CFileTypeTable* table, FormatModuleRecord* record);

// The image size in pixels at 96 DPI of a picture box at unitsPerInch: 5202 for an empty box or
// 0 units per inch, 102 above kFilterMaxPixels.
VeloqErrorCode FilterPictureSize(const RECT& box, int32_t unitsPerInch, int32_t* width,
                                 int32_t* height);

// A filter's result as the bridge answers it.
VeloqErrorCode MapFilterResult(uint32_t result);

// The converter program in the program folder, and the job file it gets.
inline constexpr char kConverterProgramName[] = "kinemo-convert";
inline constexpr char kConverterJobName[] = "job.ini";

// Writes the job for the converter program into a private folder, starts the converter with an
// argument vector (program, job file), waits for it (Escape cancels: 100) and reads its product,
// which must lie in that folder, with the type-37 entry.
VeloqErrorCode ExternalConverterBridge(CFileTypeTable* table, FormatModuleRecord* record);

// The route CFormatJobs calls: kind 0 the import filter bridge, kind 1 the converter, on the
// process's catalogue's open table.
VeloqErrorCode RunFilterRoute(FormatModuleRecord* record, int kind);
void InstallFilterRoutes();
