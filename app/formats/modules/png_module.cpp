// The PNG module (type 28) on the program's own PNG codec: the image as a 24-bit DIB and its
// mask in, indexed, grey or colour images out.
#include "module_support.h"

#include <format_modules/still_image_modules.h>
#include <formats/disk_file.h>
#include <formats/png_image_codec.h>
#include <model/read_budget.h>

#include <filesystem>
#include <system_error>

// Reading runs the codec over the record's path, takes the decoded handles out of it and delivers
// them to the host with the facts. Writing goes the other way, from the host's image and mask
// through the codec into a file that SaveFileSafely puts in place. Both entries check the record
// first and pass the first failing code back.
VeloqErrorCode PngReadEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    CPngImageCodec codec;
    CReadBudget budget;
    codec.SetReadBudget(&budget);
    VeloqErrorCode code = codec.Open(record->firstPath, StreamMode::Reading);
    if (code == VE_SUCCESS)
        code = codec.ReadPng();
    if (code) {
        codec.Close();
        return code;
    }
    modules::ImageFacts facts;
    facts.width = static_cast<int32_t>(codec.GetWidth());
    facts.height = static_cast<int32_t>(codec.GetHeight());
    facts.bits = 24;
    // With an error code argument file_size doesn't throw; a failure here only reports 0 bytes,
    // and the read goes on.
    std::error_code failed;
    const auto bytes = std::filesystem::file_size(record->firstPath, failed);
    facts.fileBytes = failed ? 0 : static_cast<uint64_t>(bytes);
    // From here this function owns both handles, so every path below must free them or hand them
    // over.
    MemoryHandle image = codec.TakeImage();
    MemoryHandle mask = codec.TakeMask();
    codec.Close();
    if (!modules::WantsImage(record)) {
        if (image)
            PLK_GlobalFree(image, __FILE__, __LINE__);
        if (mask)
            PLK_GlobalFree(mask, __FILE__, __LINE__);
        return modules::Deliver(record, facts, nullptr);
    }
    return mask ? modules::DeliverWithMask(record, facts, image, mask)
                : modules::Deliver(record, facts, image);
}

// The image's own depth: indexed and grey images stay so, 24 bits are written as colour.
VeloqErrorCode PngWriteEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    MemoryHandle image = nullptr, mask = nullptr;
    VeloqErrorCode code = CallModuleEntry(record, 18, reinterpret_cast<ModuleArg>(&image),
                                          reinterpret_cast<ModuleArg>(&mask));
    if (code)
        return code;
    modules::SourceDib dib;
    code = dib.Open(image);
    if (code)
        return code;
    PngWriteSource source;
    source.image = image;
    source.mask = mask;
    // An 8-bit image keeps 8, while 16, 24 and 32 bits all become 24.
    source.tableBits = dib.Bits() <= 8 ? dib.Bits() : 24;
    return SaveFileSafely(record->firstPath, [&](CDiskFile& file) {
        CPngImageCodec codec;
        VeloqErrorCode result = codec.AttachFile(
            &file, StreamMode::Writing, CompressionMethod::Zlib, ChecksumMethod::Crc, nullptr);
        if (result == VE_SUCCESS)
            result = codec.WritePng(source);
        // A failing close also fails the save, but an earlier write error takes precedence.
        const VeloqErrorCode closed = codec.Close();
        return result == VE_SUCCESS ? closed : result;
    });
}
