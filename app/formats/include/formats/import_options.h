#pragma once
// What the video-like readers (FLI/FLC, AVI, MPEG) ask before they decode: which frames to take
// (first, last, every n-th, merging identical ones), through a chooser the dialogs room installs
// over its frame-range dialogs, and, for a file whose frames would not fit the machine's memory,
// whether to go on at all.

#include <veloq_error.h>

#include <cstdint>
#include <functional>

enum class ImportSource
{
    Flc,
    Avi,
    Mpeg,
};

struct ImportOptions
{
    int first = 1;     // 1-based
    int last = 0;      // 1-based; 0 means the last frame of the file
    int step = 1;      // keep every step-th frame, counted from first
    bool merge = true; // merge identical neighbours into one longer frame
};

// (source, frame count, path) -> options, or false for a cancel.
using ImportOptionsChooser = std::function<bool(ImportSource source, int frameCount,
                                                const char* path, ImportOptions* options)>;

// Installs the chooser (empty: none) and answers the one it replaces.
ImportOptionsChooser SetImportOptionsChooser(ImportOptionsChooser chooser);

// Asks the installed chooser; without one every frame, merging on. options->last comes back
// within 1..frameCount, first within 1..last and step at least 1. False: cancelled.
bool ChooseImportOptions(ImportSource source, int frameCount, const char* path,
                         ImportOptions* options);

// The memory warning: when width x height x frames (in 64 bits) passes the machine's physical
// memory and the profile switch (section "Formats", entry "WarnLargeImport", default on) is on,
// message 5545 asks Yes or No (exclamation, No the default, owned by the main window). VE_SUCCESS
// to go on, VE_CANCELLED for any answer but Yes.
VeloqErrorCode ConfirmLargeImport(uint64_t width, uint64_t height, uint64_t frames);

// A text of the formats' string table (5197, 5545 ...), else the built-in English one.
const char* FormatMessageText(unsigned id);
