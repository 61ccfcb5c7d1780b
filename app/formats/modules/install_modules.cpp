#include <format_modules/still_image_modules.h>
#include <formats/module_jobs.h>

void InstallStillImageModules()
{
    struct Module
    {
        int type;
        FormatEntry read;
    };
    const Module modules[] = {
        {1, BmpReadEntry},
        {9, WebpReadEntry},
        {17, JpegReadEntry},
        {36, TiffReadEntry},
    };
    for (const Module& module : modules) {
        FormatEntrySet set;
        set.read = module.read;
        SetFormatEntries(module.type, &set);
    }
}
