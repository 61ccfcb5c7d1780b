// The GIF still module (type 10) on the program's own GIF block layer: the first image in, as an
// 8-bit picture with its table and a mask of its transparent index; one image out.
#include "module_support.h"

#include <format_modules/still_image_modules.h>
#include <formats/disk_file.h>
#include <formats/gif_blocks.h>
#include <model/image_services.h>
#include <model/read_budget.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Keeps the first image; the read stops after it.
class FirstImage final : public gif::ReadSink
{
  public:
    ~FirstImage() override
    {
        // An image still held here was never handed on, as after a facts-only read or a failed
        // open, so the sink frees it.
        if (image)
            PLK_GlobalFree(image, __FILE__, __LINE__);
    }
    VeloqErrorCode OnScreen(const gif::Screen&) override { return VE_SUCCESS; }
    VeloqErrorCode OnImageSize(uint32_t width, uint32_t height) override
    {
        // Both charges must succeed before the pixels are read; the first failure code is the one
        // returned.
        VeloqErrorCode code = budget.ChargeImage(width, height, 8);
        return code == VE_SUCCESS ? budget.ChargeImage(width, height, 8) : code;
    }
    VeloqErrorCode OnImage(gif::Image& read) override
    {
        // A later image is accepted without being taken, so its handle stays with the reader and
        // the first one is kept.
        if (image)
            return VE_SUCCESS;
        // Clearing read.dib moves the handle, which leaves the sink as its one owner.
        image = read.dib;
        read.dib = nullptr;
        transparent = read.transparentIndex;
        interlaced = read.interlaced;
        return VE_SUCCESS;
    }
    void OnPlayCount(uint16_t) override {}
    void OnTransparentBackground() override {}
    VeloqErrorCode OnTrailer(const std::string&, bool) override { return VE_SUCCESS; }

    CReadBudget budget;
    MemoryHandle image = nullptr;
    // Minus one means no transparent index; zero is a real index, so GifReadEntry tests for less
    // than zero.
    int transparent = -1;
    bool interlaced = false;
};

} // namespace

VeloqErrorCode GifReadEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    FirstImage sink;
    int32_t animated = 0;
    uint16_t depth = 0;
    VeloqErrorCode code = gif::ReadFile(record->firstPath, nullptr, sink,
                                        gif::ReadScope::FirstFrameOnly, &animated, &depth);
    // A file can be read without an error and still hold no image, which counts as not being a
    // GIF.
    if (code == VE_SUCCESS && !sink.image)
        code = VE_NOT_GIF;
    if (code)
        return code;
    modules::SourceDib source;
    code = source.Open(sink.image);
    if (code)
        return code;
    modules::ImageFacts facts;
    facts.width = source.Width();
    facts.height = source.Height();
    facts.bits = 8;
    // With an error code file_size does not throw; a failure only makes the reported size 0.
    std::error_code failed;
    const auto bytes = std::filesystem::file_size(record->firstPath, failed);
    facts.fileBytes = failed ? 0 : static_cast<uint64_t>(bytes);
    // The image stays in the sink on this path, and the sink's destructor frees it.
    if (!modules::WantsImage(record))
        return modules::Deliver(record, facts, nullptr);
    // Deliver and DeliverWithMask free what the runner does not accept, so the sink must let go of
    // the handle first or it would be freed twice.
    MemoryHandle image = sink.image;
    sink.image = nullptr;
    if (sink.transparent < 0)
        return modules::Deliver(record, facts, image);
    MemoryHandle mask = nullptr;
    code = MakeTransparencyMask(image, &mask, sink.transparent);
    if (code) {
        PLK_GlobalFree(image, __FILE__, __LINE__);
        return code;
    }
    return modules::DeliverWithMask(record, facts, image, mask);
}

// The image at 1, 4 or 8 bits with its table (deeper images go to 8 bits through the imaging
// core's table); the aux block's transparent colour, when it is an index of the table, is the
// transparent index.
VeloqErrorCode GifWriteEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    MemoryHandle image = nullptr;
    VeloqErrorCode code = CallModuleEntry(record, 17, reinterpret_cast<ModuleArg>(&image));
    if (code)
        return code;
    ModuleAuxBlock aux{};
    aux.sizeTag = ModuleAuxBlock::kSize;
    // Set before the call because the call's result is not checked: without an answer the image is
    // written with no transparent index.
    aux.transparent = -1;
    CallModuleEntry(record, 22, reinterpret_cast<ModuleArg>(&aux));
    modules::SourceDib probe;
    code = probe.Open(image);
    if (code)
        return code;
    MemoryHandle eight = nullptr;
    // GIF pixels are table indices, so 16, 24 and 32-bit images need a converted copy, which this
    // function owns and frees at the end.
    if (probe.Bits() > 8) {
        code = ConvertImageToBits(image, &eight, 8);
        if (code)
            return code;
    }
    modules::SourceDib dib;
    code = dib.Open(eight ? eight : image);
    if (code == VE_SUCCESS) {
        gif::WriteSource source;
        source.width = uint32_t(dib.Width());
        source.height = uint32_t(dib.Height());
        // The count is kept between 1 and 256. The table's byte size follows from its bits: with 4
        // bits it is 3 << 4 = 48 bytes, room for 16 colours.
        const int colours = std::max(1, std::min(dib.Colours(), 256));
        source.global.bits = gif::TableBitsFor(uint32_t(colours));
        source.global.bytes = 3u << source.global.bits;
        for (int i = 0; i < colours; ++i) {
            // DIB entries are blue, green, red and a spare byte, GIF entries red, green, blue: 10
            // 20 30 00 becomes 30 20 10.
            source.global.rgb[3 * i] = dib.Table()[4 * i + 2];
            source.global.rgb[3 * i + 1] = dib.Table()[4 * i + 1];
            source.global.rgb[3 * i + 2] = dib.Table()[4 * i];
        }
        gif::WriteFrame frame;
        frame.image = eight ? eight : image;
        // An index outside the table is dropped: with 16 colours, 15 is kept and 16 is ignored.
        if (aux.transparent >= 0 && aux.transparent < colours)
            frame.transparentIndex = aux.transparent;
        source.frames.push_back(frame);
        code = SaveFileSafely(record->firstPath, [&](CDiskFile& file) {
            return gif::WriteFile(file, nullptr, source);
        });
    }
    if (eight)
        PLK_GlobalFree(eight, __FILE__, __LINE__);
    return code;
}
