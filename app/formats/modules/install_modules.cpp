#include <format_modules/still_image_modules.h>
#include <formats/module_jobs.h>

void InstallStillImageModules()
{
    FormatEntrySet jpeg;
    jpeg.read = JpegReadEntry;
    SetFormatEntries(17, &jpeg);
}
