#include <format_modules/still_image_modules.h>
#include <formats/module_jobs.h>

void InstallStillImageModules()
{
    struct Module
    {
        int type;
        FormatEntry read;
        FormatEntry write;
    };
    const Module modules[] = {
        {1, BmpReadEntry, BmpWriteEntry},    {9, WebpReadEntry, WebpWriteEntry},
        {17, JpegReadEntry, JpegWriteEntry}, {28, PngReadEntry, PngWriteEntry},
        {36, TiffReadEntry, TiffWriteEntry},
    };
    for (const Module& module : modules) {
        FormatEntrySet set;
        set.read = module.read;
        set.write = module.write;
        SetFormatEntries(module.type, &set);
    }
}
