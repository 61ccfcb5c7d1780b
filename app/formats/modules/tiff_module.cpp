// The TIFF module (type 36) on libtiff: strips and tiles of every photometric libtiff can turn
// into RGBA, the first page as the image and the page count as the file's frames.
#include "module_support.h"

#include <format_modules/still_image_modules.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <tiffio.h>

namespace {

// libtiff reads from the bytes in memory: no second open of the path, nothing past the end.
struct MemoryFile
{
    const std::vector<uint8_t>* bytes;
    toff_t at = 0;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t length = file->bytes->size();
    if (size < 0 || file->at >= length)
        return 0;
    const toff_t count = std::min<toff_t>(toff_t(size), length - file->at);
    std::memcpy(buffer, file->bytes->data() + file->at, static_cast<size_t>(count));
    file->at += count;
    return static_cast<tsize_t>(count);
}

tsize_t WriteProc(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t base = whence == SEEK_CUR   ? file->at
                        : whence == SEEK_END ? file->bytes->size()
                                             : 0;
    file->at = base + offset;
    return file->at;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->bytes->size();
}

int MapProc(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

int QuietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Pages a file may hold before it counts as damage.
constexpr int kMaxPages = 5000;

struct TiffFile
{
    TIFF* tiff = nullptr;
    TIFFOpenOptions* options = nullptr;
    ~TiffFile()
    {
        if (tiff)
            TIFFClose(tiff);
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

} // namespace

VeloqErrorCode TiffReadEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    std::vector<uint8_t> bytes;
    VeloqErrorCode code = modules::ReadWholeFile(record->firstPath, &bytes);
    if (code)
        return code;
    MemoryFile memory{&bytes};
    TiffFile file;
    file.options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(file.options, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(file.options, QuietHandler, nullptr);
    // One allocation of libtiff's may not pass what the pixel limit allows for RGBA.
    TIFFOpenOptionsSetMaxSingleMemAlloc(file.options, tmsize_t(modules::kMaxPixels * 4));
    file.tiff = TIFFClientOpenExt("module", "rm", &memory, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, file.options);
    if (!file.tiff)
        return VE_NOT_TIFF;
    uint32_t width = 0, height = 0;
    uint16_t unit = RESUNIT_INCH;
    float xResolution = 0;
    if (!TIFFGetField(file.tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(file.tiff, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
        return VE_NOT_TIFF;
    modules::ImageFacts facts;
    facts.width = static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX));
    facts.height = static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX));
    facts.bits = 24;
    facts.fileBytes = bytes.size();
    if (TIFFGetField(file.tiff, TIFFTAG_XRESOLUTION, &xResolution) && xResolution > 0) {
        TIFFGetFieldDefaulted(file.tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) {
            facts.resolution = xResolution;
            facts.unit = unit == RESUNIT_INCH ? 1 : 2;
        }
    }
    int pages = 1;
    while (pages < kMaxPages && TIFFReadDirectory(file.tiff))
        ++pages;
    facts.frames = pages;
    if (!TIFFSetDirectory(file.tiff, 0))
        return VE_NOT_TIFF;
    if (uint64_t(width) * height > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    if (!modules::WantsImage(record))
        return modules::Deliver(record, facts, nullptr);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(file.tiff, message))
        return VE_NOT_TIFF;
    std::vector<uint32_t> rgba;
    try {
        rgba.resize(size_t(width) * height);
    } catch (...) {
        return VE_OUT_OF_MEMORY;
    }
    if (!TIFFReadRGBAImageOriented(file.tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0))
        return VE_NOT_TIFF;
    modules::NewDib dib;
    code = dib.Create(width, height, 24, 0);
    if (code)
        return code;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = dib.Row(y);
        const uint32_t* source = &rgba[size_t(y) * width];
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(TIFFGetB(source[x]));
            row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(source[x]));
            row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(source[x]));
        }
    }
    return modules::Deliver(record, facts, dib.Release());
}
