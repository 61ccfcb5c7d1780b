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
    // Borrowed, not owned: the vector must stay alive and unchanged until libtiff has closed the
    // file.
    const std::vector<uint8_t>* bytes;
    // The read position. A seek may leave it beyond the end, which ReadProc answers with 0 bytes.
    toff_t at = 0;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t length = file->bytes->size();
    if (size < 0 || file->at >= length)
        return 0;
    // A request that runs past the end is cut short: at position 90 of 100 bytes, a read of 20
    // copies and returns 10.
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
    // toff_t is unsigned, so a negative offset arrives as a huge value and the addition wraps to
    // the right place: 100 with -20 gives 80. The result is not checked here; ReadProc does that.
    file->at = base + offset;
    return file->at;
}

int CloseProc(thandle_t)
{
    // The bytes belong to the entry function, so there is nothing to close; reader and writer
    // share this callback.
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->bytes->size();
}

int MapProc(thandle_t, tdata_t*, toff_t*)
{
    // Zero means that no mapping is offered, which sends libtiff through the read callback.
    return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

int QuietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    // A non-zero result tells libtiff that the message is dealt with, so its global handlers stay
    // silent. Failures reach the entries through return values alone.
    return 1;
}

// Pages a file may hold before it counts as damage.
constexpr int kMaxPages = 5000;

struct TiffFile
{
    // Owns both handles and releases them on each way out of an entry; either may still be null.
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
    // Declared before file, so it is destroyed after it: TIFFClose still finds the memory its
    // callbacks use.
    MemoryFile memory{&bytes};
    TiffFile file;
    file.options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(file.options, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(file.options, QuietHandler, nullptr);
    // One allocation of libtiff's may not pass what the pixel limit allows for RGBA.
    TIFFOpenOptionsSetMaxSingleMemAlloc(file.options, tmsize_t(modules::kMaxPixels * 4));
    // "r" opens for reading and "m" turns memory mapping off.
    file.tiff = TIFFClientOpenExt("module", "rm", &memory, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, file.options);
    if (!file.tiff)
        return VE_NOT_TIFF;
    uint32_t width = 0, height = 0;
    uint16_t unit = RESUNIT_INCH;
    float xResolution = 0;
    // Both tags are read from the first page, which is current after opening, before the page
    // count below moves on.
    if (!TIFFGetField(file.tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(file.tiff, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
        return VE_NOT_TIFF;
    modules::ImageFacts facts;
    // The tags are unsigned and the facts signed, so a width of 3000000000 is reported as
    // 2147483647 and not as a negative number.
    facts.width = static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX));
    facts.height = static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX));
    facts.bits = 24;
    facts.fileBytes = bytes.size();
    if (TIFFGetField(file.tiff, TIFFTAG_XRESOLUTION, &xResolution) && xResolution > 0) {
        // The defaulted getter yields inches where the tag is absent. A file that states no
        // absolute unit leaves the resolution facts unset.
        TIFFGetFieldDefaulted(file.tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) {
            facts.resolution = xResolution;
            facts.unit = unit == RESUNIT_INCH ? 1 : 2;
        }
    }
    int pages = 1;
    // Each successful call makes the next page current, so the loop ends at the last readable page
    // or at the limit.
    while (pages < kMaxPages && TIFFReadDirectory(file.tiff))
        ++pages;
    facts.frames = pages;
    // Goes back to the first page; without this the decoding below would take the last page
    // counted.
    if (!TIFFSetDirectory(file.tiff, 0))
        return VE_NOT_TIFF;
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // test.
    if (uint64_t(width) * height > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    // A caller that wants facts alone gets them here, before the pixels are allocated and decoded.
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
    // The orientation argument puts the top row first. The final 0 lets libtiff carry on after a
    // strip or tile that fails to decode.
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
            // The RGBA value is taken apart into blue, green, red order; its alpha is dropped.
            row[3 * x] = static_cast<uint8_t>(TIFFGetB(source[x]));
            row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(source[x]));
            row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(source[x]));
        }
    }
    return modules::Deliver(record, facts, dib.Release());
}

namespace {

struct GrowingFile
{
    std::vector<uint8_t> bytes;
    toff_t at = 0;
};

tsize_t GrowWrite(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto* file = static_cast<GrowingFile*>(handle);
    if (size < 0)
        return 0;
    // Writing past the end grows the file, and resize fills a gap with zeros: 4 bytes written at
    // 16 into an 8-byte file make it 20 long, with 8 to 15 zero. A write inside the file
    // overwrites in place, which libtiff needs to go back and patch offsets.
    const size_t end = size_t(file->at) + size_t(size);
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->at, buffer, size_t(size));
    file->at = end;
    return size;
}

tsize_t GrowRead(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto* file = static_cast<GrowingFile*>(handle);
    if (size < 0 || file->at >= file->bytes.size())
        return 0;
    const size_t count = std::min<size_t>(size_t(size), file->bytes.size() - size_t(file->at));
    std::memcpy(buffer, file->bytes.data() + file->at, count);
    file->at += count;
    return tsize_t(count);
}

toff_t GrowSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<GrowingFile*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
    file->at = base + offset;
    return file->at;
}

toff_t GrowSize(thandle_t handle)
{
    return static_cast<GrowingFile*>(handle)->bytes.size();
}

uint16_t Compression(int field)
{
    switch (field) {
    case 3:
        return COMPRESSION_CCITTFAX3;
    case 5:
        return COMPRESSION_CCITTFAX4;
    case 7:
        return COMPRESSION_LZW;
    case 9:
        return COMPRESSION_ADOBE_DEFLATE;
    default:
        // Even values and 1 end here: 4, for example, is stored uncompressed.
        return COMPRESSION_NONE;
    }
}

} // namespace

// Field 12: 1 none, 3 CCITT Group 3, 5 Group 4 (1-bit images only), 7 LZW, 9 Deflate; field
// 27: 2 always RGB, else the image's own depth (palette or grey).
VeloqErrorCode TiffWriteEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    modules::SourceDib dib;
    VeloqErrorCode code = dib.Take(record);
    if (code)
        return code;
    int field12 = modules::ImageBlockField(record, 12, 4);
    // A value out of range becomes 2, which Compression turns into no compression.
    if (field12 < 1 || field12 > 9)
        field12 = 2;
    const uint16_t compression = Compression(field12);
    const bool fax = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    // Images deeper than 8 bits have no palette to write, so they go out as RGB whatever field 27
    // says.
    const bool rgb = modules::ImageBlockField(record, 27, 4) == 2 || dib.Bits() > 8;
    // The fax codings hold one bit per pixel, so a 1-bit image is refused as well when field 27
    // asks for RGB.
    if (fax && (rgb || dib.Bits() != 1))
        return VE_INVALID_PARAMETER;
    // Declared before file because TIFFClose in the destructor may still write into it, also after
    // an early return.
    GrowingFile memory;
    TiffFile file;
    file.options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(file.options, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(file.options, QuietHandler, nullptr);
    file.tiff = TIFFClientOpenExt("module", "w", &memory, GrowRead, GrowWrite, GrowSeek, CloseProc,
                                  GrowSize, MapProc, UnmapProc, file.options);
    if (!file.tiff)
        return VE_FILE_WRITE;
    TIFF* tiff = file.tiff;
    const bool grey = !rgb && dib.IsGrey();
    // Bits per sample, not per pixel: RGB has three samples of 8, the other kinds one sample of
    // the source depth.
    const uint16_t bits = static_cast<uint16_t>(rgb ? 8 : dib.Bits());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(dib.Width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(dib.Height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(rgb ? 3 : 1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // The default strip size is worked out from the width, depth, samples and compression, so
    // those tags must be set first.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<uint16_t> map;
    if (rgb) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    } else if (grey) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else if (fax) {
        // The two entries decide which index is white.
        const uint8_t* t = dib.Table();
        // Compares the brightness sums of the entries: black then white gives 0 <= 765 and index 0
        // is black; the reverse order gives index 0 as white. The pixel bits stay as they are.
        const bool firstDark = dib.Colours() < 2 || t[0] + t[1] + t[2] <= t[4] + t[5] + t[6];
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     firstDark ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    } else {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // The map holds n reds, then n greens, then n blues; entries beyond the image's colours
        // stay 0.
        const size_t n = size_t(1) << bits;
        map.assign(3 * n, 0);
        for (size_t i = 0; i < n && i < size_t(dib.Colours()); ++i) {
            // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896.
            // The table stores blue first, hence offset 2 for red.
            map[i] = uint16_t(dib.Table()[4 * i + 2] * 257);
            map[n + i] = uint16_t(dib.Table()[4 * i + 1] * 257);
            map[2 * n + i] = uint16_t(dib.Table()[4 * i] * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    if (dib.XPerMetre() > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        // Pixels per metre become pixels per centimetre: 3780 gives 37.8.
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dib.XPerMetre() / 100.0));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dib.XPerMetre() / 100.0));
    }
    // Packed rows round up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = rgb ? size_t(dib.Width()) * 3 : (size_t(dib.Width()) * bits + 7) / 8;
    std::vector<uint8_t> row(std::max<size_t>(rowBytes, size_t(dib.Width()) * 3));
    for (int32_t y = 0; y < dib.Height(); ++y) {
        if (rgb) {
            // RowAsBgr delivers blue first while TIFF stores red first, so the outer bytes of each
            // pixel are swapped.
            dib.RowAsBgr(y, row.data());
            for (int32_t x = 0; x < dib.Width(); ++x)
                std::swap(row[3 * size_t(x)], row[3 * size_t(x) + 2]);
        } else {
            std::memcpy(row.data(), dib.Row(y), rowBytes);
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            return VE_FILE_WRITE;
    }
    // Called explicitly because TIFFClose returns no result and could not report a failed write.
    if (!TIFFWriteDirectory(tiff))
        return VE_FILE_WRITE;
    // Closing comes before the bytes are saved, so that libtiff has finished with them; clearing
    // the pointer keeps the destructor from closing twice.
    TIFFClose(tiff);
    file.tiff = nullptr;
    return modules::WriteWholeFile(record->firstPath, memory.bytes);
}
