/*
 * Keeps the optimizer's settings in the profile and holds the rules and texts built on them.
 * Loading and saving walk one table of integer fields, with the colours and the palette path
 * handled separately. Presets and page choices are turned into matching field values by functions
 * that work only on their arguments. The summary is made in two steps: SummaryLineIds picks string
 * ids in display order, and BuildSummaryText fills in their values. The depth and its adjustment
 * link these parts, since presets write the adjustment and OptimizeColourCount reads it.
 */
#include <dialogs/optimize_settings.h>

#include "resources/wizards_ids.h"

#include <shell/app_services.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kSection = "Optimize";

// Every integer of the record with its entry name, in record order.
struct IntField
{
    const char* name;
    int32_t OptimizeSettings::*field;
};

// Loading and saving both run over this table, so a new integer setting needs one row here.
// Changing an entry name makes values stored under the old name unreachable.
constexpr IntField kIntFields[] = {
    {"OutputType", &OptimizeSettings::outputType},
    {"PresetFlag", &OptimizeSettings::presetFlag},
    {"Preset", &OptimizeSettings::preset},
    {"KeepBackgroundEntry", &OptimizeSettings::keepBackgroundEntry},
    {"DepthAdjustment", &OptimizeSettings::depthAdjustment},
    {"BitDepth", &OptimizeSettings::bitDepth},
    {"FitTable", &OptimizeSettings::fitTable},
    {"PaletteKind", &OptimizeSettings::paletteKind},
    {"PaletteMethod", &OptimizeSettings::paletteMethod},
    {"KeepComments", &OptimizeSettings::keepComments},
    {"DropUnchanged", &OptimizeSettings::dropUnchanged},
    {"DifferenceTransparency", &OptimizeSettings::differenceTransparency},
    {"DisposalPerFrame", &OptimizeSettings::disposalPerFrame},
    {"CropToChange", &OptimizeSettings::cropToChange},
    {"Reserved60", &OptimizeSettings::reserved60},
    {"SkipWizard", &OptimizeSettings::skipWizard},
    {"Loop", &OptimizeSettings::loop},
    {"CompactTable", &OptimizeSettings::compactTable},
    {"Greyscale", &OptimizeSettings::greyscale},
    {"TransparencyMode", &OptimizeSettings::transparencyMode},
    {"PartialOverMatte", &OptimizeSettings::partialOverMatte},
    {"TransparencyLevel", &OptimizeSettings::transparencyLevel},
    {"TransparencyOn", &OptimizeSettings::transparencyOn},
    {"ColourSet", &OptimizeSettings::colourSet},
};

} // namespace

OptimizeSettings LoadOptimizeSettings()
{
    OptimizeSettings settings;
    IAppServices* app = GetAppServices();
    if (app == nullptr)
        return settings;
    // The default-constructed record supplies the fallback for each missing entry. Stored numbers
    // are taken over without range checks; CorrectTransparency and the clamps in other functions
    // deal with some of them later.
    for (const IntField& entry : kIntFields)
        settings.*entry.field = app->GetProfileInt(kSection, entry.name, settings.*entry.field);
    settings.matteColour =
        COLORREF(app->GetProfileInt(kSection, "MatteColour", int(settings.matteColour)));
    settings.fillColour =
        COLORREF(app->GetProfileInt(kSection, "FillColour", int(settings.fillColour)));
    CString path = app->GetProfileString(kSection, "PalettePath", "");
    // Loading and saving both convert to forward slashes, so paths stored with backslashes come
    // out in the same form.
    path.Replace('\\', '/');
    settings.palettePath = path;
    return settings;
}

void SaveOptimizeSettings(const OptimizeSettings& settings)
{
    IAppServices* app = GetAppServices();
    if (app == nullptr)
        return;
    for (const IntField& entry : kIntFields)
        app->WriteProfileInt(kSection, entry.name, settings.*entry.field);
    app->WriteProfileInt(kSection, "MatteColour", int(settings.matteColour));
    app->WriteProfileInt(kSection, "FillColour", int(settings.fillColour));
    CString path = settings.palettePath;
    path.Replace('\\', '/');
    app->WriteProfileString(kSection, "PalettePath", path);
}

// ---- The pages' rules -----------------------------------------------------------------------

namespace {

// One preset for one group of output types. low and high limit the resulting depth, not the
// adjustment.
struct PresetRow
{
    int adjustment; // for types 2..4: the b rule adds b (kUseB)
    bool useB;
    int low, high;
    int options[4]; // +44, +48, +52, +56
    int method;
};

// Rows of presets 1..4 for types 0/1, 2, and 3/4.
constexpr PresetRow kPresets[3][4] = {
    {{-3, false, 2, 5, {1, 1, 1, 1}, 2},
     {-2, false, 2, 6, {1, 1, 1, 1}, 2},
     {-1, false, 2, 7, {1, 0, 0, 1}, 1},
     {0, false, 2, 8, {0, 0, 0, 0}, 1}},
    {{-2, true, 2, 4, {1, 1, 1, 1}, 2},
     {-1, true, 2, 5, {1, 1, 1, 1}, 2},
     {0, true, 2, 6, {1, 1, 1, 1}, 1},
     {0, false, 2, 6, {1, 1, 1, 1}, 1}},
    {{-2, true, 2, 6, {1, 1, 1, 1}, 2},
     {-1, true, 2, 7, {1, 1, 1, 1}, 2},
     {0, true, 2, 8, {1, 1, 1, 1}, 1},
     {0, false, 2, 8, {1, 1, 1, 1}, 1}},
};

// Loads a string resource and fills it in printf style. Number and types of the arguments must
// match the pattern, as nothing checks them. Text beyond 511 characters is cut off.
CString Formatted(UINT id, ...)
{
    CString pattern;
    pattern.LoadString(id);
    char text[512] = {};
    va_list arguments;
    va_start(arguments, id);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return CString(text);
}

// The connection speeds of the report, in bits per second, and the share of a line's rate that
// carries data.
constexpr double kSpeeds[6] = {9600, 14400, 28800, 33600, 56000, 64000};
constexpr double kTransferFactor = 1.25;

} // namespace

// Depth 8 with adjustment -3 gives 2 to the power 5, or 32 colours. The sum may reach 32, which is
// why the shift is done in 64 bits.
int64_t OptimizeColourCount(const OptimizeSettings& settings)
{
    const int depth = std::clamp(settings.bitDepth, 0, 32);
    const int shifted = std::clamp(depth + settings.depthAdjustment, 0, 32);
    return int64_t(1) << shifted;
}

// An unknown type or preset still stores the number and clears the palette path, but leaves the
// other settings alone.
void ApplyOptimizePreset(OptimizeSettings* s, int preset)
{
    s->preset = preset;
    s->palettePath.Empty();
    const int type = s->outputType;
    if (type < 0 || type > 4 || preset < 1 || preset > 4)
        return;
    const int group = type <= 1 ? 0 : type == 2 ? 1 : 2;
    const PresetRow& row = kPresets[group][preset - 1];
    const int d = s->bitDepth;
    const int upper = type == 2 ? 6 : 8;
    // Rows with useB go one step lower when the depth does not exceed upper. Type 2, preset 1,
    // depth 5: -2 - 1 = -3, giving depth 2. At depth 8 b is 0, and 8 - 2 = 6 is then limited to 4.
    const int b = d > upper ? 0 : -1;
    const int adjustment = row.adjustment + (row.useB ? b : 0);
    const int depth = std::clamp(d + adjustment, row.low, row.high);
    // Stored after clamping, so that bitDepth plus the adjustment gives exactly the limited depth:
    // 24 limited to 5 stores -19.
    s->depthAdjustment = depth - d;
    s->dropUnchanged = row.options[0];
    s->differenceTransparency = row.options[1];
    s->disposalPerFrame = row.options[2];
    s->cropToChange = row.options[3];
    s->paletteMethod = row.method;
    if (type <= 1) {
        s->keepComments = s->loop = s->compactTable = 1;
        s->fitTable = s->greyscale = 0;
    } else {
        s->keepComments = s->loop = s->compactTable = s->fitTable = s->greyscale = 0;
        if (preset == 4 && d > upper)
            s->fitTable = 1;
    }
    s->paletteKind = depth <= 5 ? 1 : 0;
}

// Corrects a palette kind and method for the depth and reports which choices are available. Depth
// 24 returns both unchanged with all flags off.
DepthPageState DepthPageRules(int depth, int kind, int method)
{
    DepthPageState state{kind, method, false, false, false, false, false, false, false, false};
    if (depth == 24)
        return state;
    // This test must come before the next one: kind 2 at depth 4 first becomes 0 and then 1,
    // because kind 0 needs a depth of at least 6.
    if ((kind == 2 || kind == 3) && depth != 8)
        kind = 0;
    if (kind == 0 && depth < 6)
        kind = 1;
    state.kind1 = state.kind4 = state.methods = true;
    state.kind0 = depth > 5;
    state.kind2 = state.kind3 = depth == 8;
    state.method0 = kind == 2;
    // Method 0 goes only with kind 2. With another kind it becomes 1; with kind 2 it rules out the
    // other kinds until the method changes.
    if (method == 0) {
        if (kind != 2) {
            method = 1;
        } else {
            state.kind3 = state.kind4 = state.kind1 = state.kind0 = false;
            state.kind2 = true;
        }
    }
    state.browse = kind == 4;
    state.kind = kind;
    state.method = method;
    return state;
}

// A level outside 0 to 255 falls back to 13, not to the nearer limit. Colours above 24 bits become
// white, and a bad mode or matte choice becomes 0.
void CorrectTransparency(OptimizeSettings* s)
{
    if (s->transparencyLevel < 0 || s->transparencyLevel > 255)
        s->transparencyLevel = 13;
    if (s->matteColour > 0xFFFFFF)
        s->matteColour = 0xFFFFFF;
    if (s->fillColour > 0xFFFFFF)
        s->fillColour = 0xFFFFFF;
    if (s->transparencyMode < 0 || s->transparencyMode > 2)
        s->transparencyMode = 0;
    if (s->partialOverMatte < 0 || s->partialOverMatte > 1)
        s->partialOverMatte = 0;
}

ReportText FormatByteSize(uint64_t n)
{
    if (n == 0)
        return {IDS_SIZE_NONE, Formatted(IDS_SIZE_NONE)};
    if (n < 1024)
        return {IDS_SIZE_BYTES, Formatted(IDS_SIZE_BYTES, unsigned(n))};
    if (n < 10240)
        return {IDS_SIZE_SMALL_KB, Formatted(IDS_SIZE_SMALL_KB, double(n) / 1024)};
    // Adding 512 rounds to the nearest whole KB: 10752 bytes, or 10.5 KB, is shown as 11.
    if (n < 1048576)
        return {IDS_SIZE_KB, Formatted(IDS_SIZE_KB, unsigned((n + 512) / 1024))};
    return {IDS_SIZE_MB, Formatted(IDS_SIZE_MB, double(n) / 1048576)};
}

// speed is an index into kSpeeds, not a rate; one outside 0 to 5 gives the same text as zero
// bytes. At index 2, 7200 bytes take 57600 / 28800 * 1.25 = 2.5 seconds, shown as 3.
ReportText FormatTransferTime(int speed, uint64_t n)
{
    const double t = speed >= 0 && speed < 6 ? double(n) * 8 / kSpeeds[speed] * kTransferFactor : 0;
    if (t == 0)
        return {IDS_SIZE_NONE, Formatted(IDS_SIZE_NONE)};
    if (t < 1)
        return {IDS_TIME_INSTANT, Formatted(IDS_TIME_INSTANT)};
    if (t < 60)
        return {IDS_TIME_SECONDS, Formatted(IDS_TIME_SECONDS, unsigned(t + 0.5))};
    // From a minute on, fractions are dropped: 3725.9 seconds become 1 hour, 2 minutes and 5
    // seconds.
    const unsigned whole = unsigned(t);
    if (t < 3600)
        return {IDS_TIME_MINUTES, Formatted(IDS_TIME_MINUTES, whole / 60, whole % 60)};
    return {IDS_TIME_HOURS, Formatted(IDS_TIME_HOURS, whole / 3600, whole / 60 % 60, whole % 60)};
}

ReportText CompareSizes(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0)
        return {IDS_SIZE_NONE, Formatted(IDS_SIZE_NONE)};
    // Whole percent, rounded down, so 99 to 101 count as equal: 1000 against 1010 gives 99. The
    // zero test above protects this division and the ones below.
    const uint64_t ratio = a * 100 / b;
    if (ratio > 98 && ratio < 102)
        return {IDS_SIZE_SAME, Formatted(IDS_SIZE_SAME)};
    if (a > b)
        return {IDS_SIZE_SMALLER, Formatted(IDS_SIZE_SMALLER, unsigned(100 - b * 100 / a))};
    return {IDS_SIZE_LARGER, Formatted(IDS_SIZE_LARGER, unsigned(b * 100 / a))};
}

// Returns the ids in display order, with 0 standing for an empty line. The palette lines appear
// only for up to 256 colours.
std::vector<UINT> SummaryLineIds(const OptimizeSettings& s)
{
    std::vector<UINT> ids;
    ids.push_back(s.presetFlag != 0 ? 5314 : 5308);
    constexpr UINT kTypes[5] = {5330, 5331, 5357, 5355, 5434};
    ids.push_back(s.outputType >= 0 && s.outputType <= 4 ? kTypes[s.outputType] : 5330);
    ids.push_back(s.keepBackgroundEntry != 0 ? 5332 : 5333);
    if (s.colourSet != 0 && s.outputType != 0)
        ids.push_back(5461);
    ids.push_back(s.keepComments != 0 ? 5327 : 5328);
    if (s.outputType == 0)
        ids.push_back(s.loop != 0 ? 5335 : 5339);
    ids.push_back(s.compactTable != 0 ? 5439 : 5451);
    ids.push_back(0); // a blank line
    ids.push_back(5312);
    if (OptimizeColourCount(s) <= 256) {
        ids.push_back(s.fitTable != 0 ? 5313 : 5326);
        constexpr UINT kKinds[5] = {5319, 5318, 5322, 5320, 5321};
        ids.push_back(s.paletteKind >= 0 && s.paletteKind <= 4 ? kKinds[s.paletteKind] : 5318);
        constexpr UINT kMethods[3] = {5324, 5323, 5325};
        ids.push_back(kMethods[std::clamp(s.paletteMethod, 0, 2)]);
    }
    if (s.outputType == 0 && s.transparencyOn != 0) {
        ids.push_back(s.transparencyMode == 1 ? 5454 : s.transparencyMode == 2 ? 5455 : 5453);
        ids.push_back(s.colourSet != 0 ? 5457 : 5456);
    }
    const int options[4] = {s.dropUnchanged, s.differenceTransparency, s.disposalPerFrame,
                            s.cropToChange};
    // The sum serves as a count of the options switched on, which requires each of them to be 0 or
    // 1.
    const int set = options[0] + options[1] + options[2] + options[3];
    if (set == 4) {
        ids.push_back(5316);
    } else if (set == 0) {
        ids.push_back(5315);
    } else {
        ids.push_back(5311);
        constexpr UINT kMissing[4] = {5329, 5310, 5309, 5317}; // +44, +48, +52, +56
        // Lists the options that are off, with dropUnchanged last: if it and cropToChange are 0,
        // the ids after 5311 are 5317 and 5329.
        for (int i : {1, 2, 3, 0})
            if (options[i] == 0)
                ids.push_back(kMissing[i]);
    }
    return ids;
}

// Ids whose text takes values need a case of their own, since the default passes no arguments; an
// id with placeholders added to SummaryLineIds has to be added here too.
CString BuildSummaryText(const OptimizeSettings& s)
{
    CString text;
    const int64_t colours = OptimizeColourCount(s);
    for (UINT id : SummaryLineIds(s)) {
        CString line;
        switch (id) {
        case 0:
            break;
        case 5308:
            line = Formatted(id, s.preset);
            break;
        case 5461:
            line = Formatted(id, unsigned(s.fillColour & 0xFF), unsigned(s.fillColour >> 8 & 0xFF));
            break;
        case 5312:
            line = Formatted(id, (long long)(colours - 1));
            break;
        case 5321:
            line = Formatted(id, static_cast<const char*>(s.palettePath));
            break;
        case 5453:
            // Turns the level into whole percent, rounded down: 13 becomes 5.
            line = Formatted(id, s.transparencyLevel * 100 / 255);
            break;
        case 5457:
            line =
                Formatted(id, unsigned(s.matteColour & 0xFF), unsigned(s.matteColour >> 8 & 0xFF));
            break;
        default:
            line = Formatted(id);
            break;
        }
        text += line;
        text += "\r\n";
    }
    return text;
}
