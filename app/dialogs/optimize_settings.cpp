#include <dialogs/optimize_settings.h>

#include <shell/app_services.h>

namespace {

constexpr const char* kSection = "Optimize";

// Every integer of the record with its entry name, in record order.
struct IntField
{
    const char* name;
    int32_t OptimizeSettings::*field;
};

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
    for (const IntField& entry : kIntFields)
        settings.*entry.field = app->GetProfileInt(kSection, entry.name, settings.*entry.field);
    settings.matteColour =
        COLORREF(app->GetProfileInt(kSection, "MatteColour", int(settings.matteColour)));
    settings.fillColour =
        COLORREF(app->GetProfileInt(kSection, "FillColour", int(settings.fillColour)));
    CString path = app->GetProfileString(kSection, "PalettePath", "");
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
