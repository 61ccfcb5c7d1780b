#pragma once
// The optimisation settings record that the optimisation wizard's pages edit and the job reads,
// its storage in the profile (section "Optimize"), and the pages' rules as plain functions.

#include <afxstr.h>
#include <windef.h>

#include <cstdint>
#include <vector>

// The settings the optimisation wizard's pages edit, in the order of their offsets (+0, +4 ...).
struct OptimizeSettings
{
    int32_t outputType = 0;             // +0: 0 GIF, 1 other, 2 FLI, 3 FLC, 4 AVI
    int32_t presetFlag = 0;             // +4: the options dialog was confirmed
    int32_t preset = 3;                 // +8: 1..4
    int32_t keepBackgroundEntry = 1;    // +12: the background colour is an exact entry
    int32_t depthAdjustment = -1;       // +16
    int32_t bitDepth = 8;               // +20: the source's depth
    int32_t fitTable = 0;               // +24: the table shrinks to the colours used
    int32_t paletteKind = 0;            // +28: 0..4
    CString palettePath;                // +32: kind 4's image file
    int32_t paletteMethod = 1;          // +36: 0 ordered, 1 nearest, 2 diffusion
    int32_t keepComments = 1;           // +40
    int32_t dropUnchanged = 1;          // +44
    int32_t differenceTransparency = 0; // +48
    int32_t disposalPerFrame = 0;       // +52
    int32_t cropToChange = 1;           // +56
    int32_t reserved60 = 0;             // +60
    int32_t skipWizard = 0;             // +64: export runs the job without the wizard
    int32_t loop = 1;                   // +68: GIF loop block
    int32_t compactTable = 1;           // +72: unused entries leave the table
    int32_t greyscale = 0;              // +76
    int32_t transparencyMode = 0;       // +80: 0 coverage <= level, 1 dithered, 2 none
    int32_t partialOverMatte = 1;       // +84: partial coverage composed over the matte
    COLORREF matteColour = 0xFFFFFF;    // +88
    int32_t transparencyLevel = 13;     // +92: 0..255
    int32_t transparencyOn = 1;         // +96
    int32_t colourSet = 0;              // +100
    COLORREF fillColour = 0xFFFFFF;     // +104: what transparent pixels become without it

    bool operator==(const OptimizeSettings& other) const = default;
};

// The remembered settings (defaults for what is missing) and their storage, through the
// application's profile; without application services the defaults come back and nothing is
// written. The path is stored with '/' and read with '/' or '\\'.
OptimizeSettings LoadOptimizeSettings();
void SaveOptimizeSettings(const OptimizeSettings& settings);

// ---- The pages' rules -----------------------------------------------------------------------

// Preset p (1..4) of the summary page for the record's output type and source depth (+20).
void ApplyOptimizePreset(OptimizeSettings* settings, int preset);
// The colour count the record asks for: 2^(+20) doubled or halved per unit of +16.
int64_t OptimizeColourCount(const OptimizeSettings& settings);

// The depth page after a change: which palette controls are enabled, and the kind and method
// as corrected.
struct DepthPageState
{
    int kind;
    int method;
    bool kind0;   // 1237
    bool kind1;   // 1236
    bool kind2;   // 1238
    bool kind3;   // 1235
    bool kind4;   // 1215
    bool browse;  // 1234
    bool method0; // 1203
    bool methods; // 1204, 1205
};
DepthPageState DepthPageRules(int depth, int kind, int method);

// The transparency page's corrections of a remembered record: level outside 0..255 -> 13, a
// colour above 0xFFFFFF -> white, a mode outside its range -> 0.
void CorrectTransparency(OptimizeSettings* settings);

// The report's texts: a string id and the text made with it.
struct ReportText
{
    UINT id;
    CString text;
};
ReportText FormatByteSize(uint64_t bytes);
// Speeds 0..5 in bits per second; another index gives 0.
ReportText FormatTransferTime(int speed, uint64_t bytes);
ReportText CompareSizes(uint64_t source, uint64_t result);
inline constexpr int kReportSpeed = 4;

// The summary's lines as string ids (formats included), in order.
std::vector<UINT> SummaryLineIds(const OptimizeSettings& settings);
// The summary text itself.
CString BuildSummaryText(const OptimizeSettings& settings);
