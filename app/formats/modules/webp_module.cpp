// The WebP module (type 9) on libwebp: lossy and lossless stills, their alpha as the mask.
#include "module_support.h"

#include <format_modules/still_image_modules.h>

#include <cstring>

#include <webp/decode.h>

VeloqErrorCode WebpReadEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    std::vector<uint8_t> file;
    VeloqErrorCode code = modules::ReadWholeFile(record->firstPath, &file);
    if (code)
        return code;
    WebPBitstreamFeatures features;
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
    if (!WebPDecodeBGRAInto(file.data(), file.size(), pixels.data(), pixels.size(),
                            static_cast<int>(width * 4)))
        return VE_FILE_CORRUPTED;
    modules::NewDib image, mask;
    code = image.Create(features.width, features.height, 24, 0);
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
            std::memcpy(row + 3 * x, source + 4 * x, 3);
            if (coverage)
                coverage[x] = source[4 * x + 3];
        }
    }
    if (!features.has_alpha)
        return modules::Deliver(record, facts, image.Release());
    return modules::DeliverWithMask(record, facts, image.Release(), mask.Release());
}
