/*
 * Connects the format modules to the job runner. One table pairs each type number with its read
 * and write entries, and a loop registers them with SetFormatEntries. The module host, the
 * metafile renderer and the filter routes are installed after that. Types 7 and 37 share one pair
 * of entries, which ask the record for its type to tell plain from enhanced.
 */
#include <format_modules/metafile_module.h>
#include <format_modules/still_image_modules.h>
#include <formats/import_filter_bridge.h>
#include <formats/module_jobs.h>

namespace {

VeloqErrorCode RenderFilterPicture(HANDLE metafile, bool enhanced, const RECT& box, int32_t width,
                                   int32_t height, bool withMask, MemoryHandle* image,
                                   MemoryHandle* mask)
{
    // Packs the bridge's separate arguments into the struct RenderMetafile takes; the metafile
    // handle is only borrowed.
    MetafilePicture picture;
    picture.handle = metafile;
    picture.enhanced = enhanced;
    picture.box = box;
    return RenderMetafile(picture, width, height, withMask, image, mask);
}

} // namespace

void InstallStillImageModules()
{
    struct Module
    {
        int type;
        FormatEntry read;
        FormatEntry write;
    };
    const Module modules[] = {
        {1, BmpReadEntry, BmpWriteEntry},           {9, WebpReadEntry, WebpWriteEntry},
        {10, GifReadEntry, GifWriteEntry},          {17, JpegReadEntry, JpegWriteEntry},
        {28, PngReadEntry, PngWriteEntry},          {36, TiffReadEntry, TiffWriteEntry},
        {7, MetafileReadEntry, MetafileWriteEntry}, {37, MetafileReadEntry, MetafileWriteEntry},
    };
    for (const Module& module : modules) {
        FormatEntrySet set;
        set.read = module.read;
        set.write = module.write;
        SetFormatEntries(module.type, &set);
    }
    InstallFormatModuleHost();
    SetFilterMetafileRenderer(RenderFilterPicture);
    InstallFilterRoutes();
}
