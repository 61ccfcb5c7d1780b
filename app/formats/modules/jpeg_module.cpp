// The JPEG module (type 17) on libjpeg-turbo: baseline, progressive, grey, CMYK and YCCK files
// in; 24-bit and grey images out.
#include "module_support.h"

#include <format_modules/still_image_modules.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// A progressive file may carry any number of scans; more than this many is damage, not data.
constexpr int kMaxScans = 1000;

struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

void OnProgress(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (info->is_decompressor && decompress->input_scan_number > kMaxScans)
        OnError(info);
}

struct Decoder
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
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
    std::vector<uint8_t> row;
    if (setjmp(decoder.errors.jump))
        return VE_NOT_JPEG;
    jpeg_create_decompress(&decoder.info);
    decoder.created = true;
    decoder.progress.progress_monitor = OnProgress;
    decoder.info.progress = &decoder.progress;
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
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2) &&
        info.X_density > 0) {
        facts->resolution = info.X_density;
        facts->unit = info.density_unit;
    }
    if (uint64_t(info.image_width) * info.image_height > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    if (!wantImage)
        return VE_SUCCESS;
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    VeloqErrorCode code =
        dib->Create(info.image_width, info.image_height, grey ? 8 : 24, grey ? 256 : 0);
    if (code)
        return code;
    if (grey)
        dib->SetGreyColours();
    jpeg_start_decompress(&info);
    if (cmyk)
        row.resize(size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        uint8_t* target = dib->Row(info.output_scanline);
        JSAMPROW line = cmyk ? row.data() : target;
        if (jpeg_read_scanlines(&info, &line, 1) != 1)
            return VE_NOT_JPEG;
        if (cmyk) {
            // Adobe writes CMYK inverted: each channel is already 255 - ink.
            const bool inverted = info.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const uint8_t* ink = &row[size_t(x) * 4];
                auto channel = [&](int i) {
                    const unsigned c = inverted ? ink[i] : 255u - ink[i];
                    const unsigned k = inverted ? ink[3] : 255u - ink[3];
                    return static_cast<uint8_t>((c * k + 127) / 255);
                };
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
    const bool wantImage = modules::WantsImage(record);
    modules::ImageFacts facts;
    modules::NewDib dib;
    code = Decode(file, wantImage, &facts, &dib);
    if (code)
        return code;
    return modules::Deliver(record, facts, wantImage ? dib.Release() : nullptr);
}
