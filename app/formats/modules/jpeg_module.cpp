// The JPEG module (type 17) on libjpeg-turbo: baseline, progressive, grey, CMYK and YCCK files
// in; 24-bit and grey images out.
#include "module_support.h"

#include <format_modules/still_image_modules.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// A progressive file may carry any number of scans; more than this many is damage, not data.
constexpr int kMaxScans = 1000;

// The base must stay the first member: libjpeg knows only the address of base, and OnError casts
// that address back to the whole struct to reach the jump buffer.
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Replaces libjpeg's own handler, which ends the process. libjpeg requires that this function does
// not return, so it jumps back to the setjmp in Decode or Encode.
[[noreturn]] void OnError(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Drops warnings and trace messages. Damage that libjpeg only warns about therefore does not stop
// a decode.
void OnMessage(j_common_ptr, int) {}

// libjpeg calls this as it works through the file. Scan 1001 leaves through the same jump as a
// decoding error, so Decode returns VE_NOT_JPEG.
void OnProgress(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->is_decompressor && decompress->input_scan_number > kMaxScans)
        OnError(info);
}

// Holds everything libjpeg points back to during a decode. The info struct keeps addresses of
// errors and progress, so the object must stay where it is once they are set.
struct Decoder
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    // Set only after jpeg_create_decompress returns; if that call jumps, the destructor has
    // nothing to destroy.
    bool created = false;
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// The file's facts and, when wanted, its pixels. Everything libjpeg may jump out of lives in
// the decoder and the DIB, both released by their destructors after the jump.
VeloqErrorCode Decode(const std::vector<uint8_t>& file, bool wantImage, modules::ImageFacts* facts,
                      modules::NewDib* dib)
{
    Decoder decoder;
    decoder.info.err = jpeg_std_error(&decoder.errors.base);
    decoder.errors.base.error_exit = OnError;
    decoder.errors.base.emit_message = OnMessage;
    // Declared ahead of setjmp so that a jump does not pass over its construction and the return
    // still runs its destructor.
    std::vector<uint8_t> row;
    if (setjmp(decoder.errors.jump))
        return VE_NOT_JPEG;
    jpeg_create_decompress(&decoder.info);
    decoder.created = true;
    decoder.progress.progress_monitor = OnProgress;
    decoder.info.progress = &decoder.progress;
    // libjpeg reads directly from the vector, so the file's bytes must outlive the decoder.
    jpeg_mem_src(&decoder.info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&decoder.info, TRUE) != JPEG_HEADER_OK)
        return VE_NOT_JPEG;
    jpeg_decompress_struct& info = decoder.info;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    facts->width = static_cast<int32_t>(info.image_width);
    facts->height = static_cast<int32_t>(info.image_height);
    facts->bits = grey ? 8 : 24;
    facts->grey = grey;
    facts->fileBytes = file.size();
    // Units 1 and 2 are dots per inch and per centimetre. Unit 0 gives only an aspect ratio, so it
    // sets no resolution.
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2) &&
        info.X_density > 0) {
        facts->resolution = info.X_density;
        facts->unit = info.density_unit;
    }
    // Checked for facts-only reads too, so a picture above the limit is refused before any pixels
    // are asked for.
    if (uint64_t(info.image_width) * info.image_height > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    if (!wantImage)
        return VE_SUCCESS;
    // libjpeg turns YCCK into CMYK but not into RGB, so both take the CMYK path below. The BGR
    // order matches a 24-bit DIB, so other colour rows decode straight into place.
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    VeloqErrorCode code =
        dib->Create(info.image_width, info.image_height, grey ? 8 : 24, grey ? 256 : 0);
    if (code)
        return code;
    if (grey)
        dib->SetGreyColours();
    // The output size and scanline counter used below are valid only after this call.
    jpeg_start_decompress(&info);
    if (cmyk)
        row.resize(size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        uint8_t* target = dib->Row(info.output_scanline);
        // CMYK has four bytes a pixel and the DIB row three, so those rows go through a buffer
        // first.
        JSAMPROW line = cmyk ? row.data() : target;
        if (jpeg_read_scanlines(&info, &line, 1) != 1)
            return VE_NOT_JPEG;
        if (cmyk) {
            // Adobe writes CMYK inverted: each channel is already 255 - ink.
            const bool inverted = info.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const uint8_t* ink = &row[size_t(x) * 4];
                // Light left by one ink times the light left by black, rounded. With inverted
                // values 200 and 128 it is (25600 + 127) / 255 = 100; plain ink values 55 and 127
                // give the same.
                auto channel = [&](int i) {
                    const unsigned c = inverted ? ink[i] : 255u - ink[i];
                    const unsigned k = inverted ? ink[3] : 255u - ink[3];
                    return static_cast<uint8_t>((c * k + 127) / 255);
                };
                // Channels 0, 1 and 2 are cyan, magenta and yellow, which give red, green and
                // blue; the DIB stores blue first.
                target[3 * x] = channel(2);
                target[3 * x + 1] = channel(1);
                target[3 * x + 2] = channel(0);
            }
        }
    }
    jpeg_finish_decompress(&info);
    return VE_SUCCESS;
}

} // namespace

VeloqErrorCode JpegReadEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    std::vector<uint8_t> file;
    VeloqErrorCode code = modules::ReadWholeFile(record->firstPath, &file);
    if (code)
        return code;
    // Asked before decoding so that a facts-only job stops after the header and allocates no
    // image.
    const bool wantImage = modules::WantsImage(record);
    modules::ImageFacts facts;
    modules::NewDib dib;
    code = Decode(file, wantImage, &facts, &dib);
    if (code)
        return code;
    return modules::Deliver(record, facts, wantImage ? dib.Release() : nullptr);
}

namespace {

// Keeps the compressor and its output buffer together, so that a jump out of libjpeg releases both
// on return.
struct Encoder
{
    jpeg_compress_struct info{};
    ErrorManager errors{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ~Encoder()
    {
        if (created)
            jpeg_destroy_compress(&info);
        // jpeg_mem_dest allocates with malloc, so the buffer goes to free; a null buffer is
        // accepted.
        std::free(buffer);
    }
};

// Compresses into memory, so JpegWriteEntry touches the file only after the whole picture has been
// encoded.
VeloqErrorCode Encode(const modules::SourceDib& dib, int quality, bool progressive,
                      double resolution, int unit, std::vector<uint8_t>* out)
{
    Encoder encoder;
    encoder.info.err = jpeg_std_error(&encoder.errors.base);
    encoder.errors.base.error_exit = OnError;
    encoder.errors.base.emit_message = OnMessage;
    // Three bytes a pixel is enough for either kind of row; grey rows use the first third.
    std::vector<uint8_t> row(size_t(dib.Width()) * 3);
    if (setjmp(encoder.errors.jump))
        return VE_FILE_WRITE;
    jpeg_create_compress(&encoder.info);
    encoder.created = true;
    jpeg_mem_dest(&encoder.info, &encoder.buffer, &encoder.size);
    jpeg_compress_struct& info = encoder.info;
    // True only when every index equals its grey level, which is why grey rows can be copied as
    // they are. Other 8-bit images go through their table as colour.
    const bool grey = dib.IsGrey();
    info.image_width = static_cast<JDIMENSION>(dib.Width());
    info.image_height = static_cast<JDIMENSION>(dib.Height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // Needs the input colour space set above, and resets quality, scan script and density, so
    // those settings must follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    if (resolution > 0.0 && (unit == 1 || unit == 2)) {
        info.density_unit = static_cast<UINT8>(unit);
        // Rounds to a whole number and caps it at the 16-bit field: 299.7 becomes 300 and 70000
        // becomes 65535.
        info.X_density = info.Y_density = static_cast<UINT16>(std::min(resolution + 0.5, 65535.0));
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const auto y = static_cast<int32_t>(info.next_scanline);
        if (grey)
            std::memcpy(row.data(), dib.Row(y), size_t(dib.Width()));
        else
            dib.RowAsBgr(y, row.data());
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    // The final buffer address and size are set by this call, so the copy has to come after it.
    jpeg_finish_compress(&info);
    out->assign(encoder.buffer, encoder.buffer + encoder.size);
    return VE_SUCCESS;
}

} // namespace

// Quality is 100 less field 20 of the image block (1 to 100); field 8 = 71 is progressive.
VeloqErrorCode JpegWriteEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    modules::SourceDib dib;
    VeloqErrorCode code = dib.Take(record);
    if (code)
        return code;
    // A field of 25 gives quality 75. A missing block reads as 0 and gives 100, while 150 would
    // give -50 and is raised to 1.
    const int quality = std::clamp(100 - modules::ImageBlockField(record, 20, 2), 1, 100);
    const bool progressive = modules::ImageBlockField(record, 8, 4) == 71;
    ModuleFileBlock file{};
    file.sizeTag = ModuleFileBlock::kSize;
    // The result is not checked; with the resolution left at 0, Encode keeps libjpeg's default
    // density.
    CallModuleEntry(record, 24, reinterpret_cast<ModuleArg>(&file));
    std::vector<uint8_t> bytes;
    code = Encode(dib, quality, progressive, file.resolution, file.resolutionUnit, &bytes);
    return code ? code : modules::WriteWholeFile(record->firstPath, bytes);
}
