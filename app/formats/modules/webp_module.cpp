// The WebP module (type 9) on libwebp: lossy and lossless stills, their alpha as the mask.
#include "module_support.h"

#include <format_modules/still_image_modules.h>

#include <algorithm>
#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

VeloqErrorCode WebpReadEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    std::vector<uint8_t> file;
    VeloqErrorCode code = modules::ReadWholeFile(record->firstPath, &file);
    if (code)
        return code;
    WebPBitstreamFeatures features;
    // Reads the header alone, so size, alpha and animation are known before pixels are allocated.
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK ||
        features.width <= 0 || features.height <= 0)
        return VE_FILE_CORRUPTED;
    if (features.has_animation)
        return VE_FILE_CORRUPTED;
    modules::ImageFacts facts;
    facts.width = features.width;
    facts.height = features.height;
    facts.bits = 24;
    facts.fileBytes = file.size();
    // Multiplied in 64 bits and checked before the facts are delivered, so an oversized image
    // fails even when no pixels are wanted.
    if (uint64_t(features.width) * uint64_t(features.height) > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    if (!modules::WantsImage(record))
        return modules::Deliver(record, facts, nullptr);
    const size_t width = size_t(features.width), height = size_t(features.height);
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(width * height * 4);
    } catch (...) {
        return VE_OUT_OF_MEMORY;
    }
    // Decodes to four bytes per pixel, with or without alpha in the file; rows are width * 4 bytes
    // apart with no padding.
    if (!WebPDecodeBGRAInto(file.data(), file.size(), pixels.data(), pixels.size(),
                            static_cast<int>(width * 4)))
        return VE_FILE_CORRUPTED;
    modules::NewDib image, mask;
    code = image.Create(features.width, features.height, 24, 0);
    // The mask is made only for a file with alpha, and only once the image itself was created.
    if (code == VE_SUCCESS && features.has_alpha) {
        code = mask.Create(features.width, features.height, 8, 256);
        mask.SetGreyColours();
    }
    if (code)
        return code;
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = image.Row(int64_t(y));
        uint8_t* coverage = features.has_alpha ? mask.Row(int64_t(y)) : nullptr;
        const uint8_t* source = &pixels[y * width * 4];
        for (size_t x = 0; x < width; ++x) {
            // Splits each pixel: bytes 10, 20, 30, 128 put 10, 20, 30 into the image row and 128
            // into the mask.
            std::memcpy(row + 3 * x, source + 4 * x, 3);
            if (coverage)
                coverage[x] = source[4 * x + 3];
        }
    }
    if (!features.has_alpha)
        return modules::Deliver(record, facts, image.Release());
    return modules::DeliverWithMask(record, facts, image.Release(), mask.Release());
}

// Field 12: 1 lossless, else lossy at quality 100 less field 20; a mask becomes the alpha.
VeloqErrorCode WebpWriteEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    MemoryHandle imageHandle = nullptr, maskHandle = nullptr;
    // Entry 18 of the module fills in both handles; the mask handle may stay null.
    VeloqErrorCode code = CallModuleEntry(record, 18, reinterpret_cast<ModuleArg>(&imageHandle),
                                          reinterpret_cast<ModuleArg>(&maskHandle));
    if (code)
        return code;
    modules::SourceDib dib, mask;
    code = dib.Open(imageHandle);
    if (code)
        return code;
    // A mask that does not open, is not 8-bit or differs in size is no error: the image is then
    // written without alpha.
    const bool alpha = maskHandle && mask.Open(maskHandle) == VE_SUCCESS && mask.Bits() == 8 &&
                       mask.Width() == dib.Width() && mask.Height() == dib.Height();
    // WebP cannot store a larger side, so this is refused before the pixel buffer is built.
    if (dib.Width() > WEBP_MAX_DIMENSION || dib.Height() > WEBP_MAX_DIMENSION)
        return VE_INVALID_PARAMETER;
    const bool lossless = modules::ImageBlockField(record, 12, 4) == 1;
    // Field 20 counts downwards: 15 gives quality 85. Values outside 0 to 100 are clamped, so 130
    // gives quality 0. The lossless calls below take no quality.
    const float quality = float(std::clamp(100 - modules::ImageBlockField(record, 20, 2), 0, 100));
    const int channels = alpha ? 4 : 3;
    // Rows are packed without padding, and the encoder is told this same stride.
    const size_t stride = size_t(dib.Width()) * channels;
    std::vector<uint8_t> pixels(stride * size_t(dib.Height()));
    std::vector<uint8_t> bgr(size_t(dib.Width()) * 3);
    for (int32_t y = 0; y < dib.Height(); ++y) {
        dib.RowAsBgr(y, bgr.data());
        uint8_t* out = &pixels[stride * size_t(y)];
        const uint8_t* coverage = alpha ? mask.Row(y) : nullptr;
        for (int32_t x = 0; x < dib.Width(); ++x) {
            // Colour goes to the first three bytes of a pixel; with alpha the step is 4 and the
            // mask fills the fourth.
            std::memcpy(out + channels * size_t(x), &bgr[3 * size_t(x)], 3);
            if (coverage)
                out[4 * size_t(x) + 3] = coverage[x];
        }
    }
    uint8_t* encoded = nullptr;
    size_t size = 0;
    const int w = dib.Width(), h = dib.Height(), s = static_cast<int>(stride);
    if (alpha)
        size = lossless ? WebPEncodeLosslessBGRA(pixels.data(), w, h, s, &encoded)
                        : WebPEncodeBGRA(pixels.data(), w, h, s, quality, &encoded);
    else
        size = lossless ? WebPEncodeLosslessBGR(pixels.data(), w, h, s, &encoded)
                        : WebPEncodeBGR(pixels.data(), w, h, s, quality, &encoded);
    // The encoders report failure as size 0; WebPFree accepts a null pointer.
    if (size == 0 || !encoded) {
        WebPFree(encoded);
        return VE_FILE_WRITE;
    }
    // Copied so that libwebp's buffer can go back through WebPFree before the file is written.
    std::vector<uint8_t> bytes(encoded, encoded + size);
    WebPFree(encoded);
    return modules::WriteWholeFile(record->firstPath, bytes);
}
