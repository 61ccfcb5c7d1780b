// The PNG reader on any bytes, through a file as the program reads one. Every input must end
// with a code, and a failed or successful read must leave no Palisk block behind but the image
// and mask it hands over.
#include <formats/png_image_codec.h>

#include "fuzz_input_file.h"

#include <palisk.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string* g_path = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = &fuzz_support::StartInputFile("png", ".png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteInputFile(*g_path, data, size);
    const int before = fuzz_support::LiveBlocks();
    {
        CPngImageCodec codec;
        // The sequential mode reads past unknown chunks instead of seeking; both must hold.
        const StreamMode mode = size % 2 ? StreamMode::ReadingFirstFrame : StreamMode::Reading;
        if (codec.Open(g_path->c_str(), mode) != VE_SUCCESS)
            std::abort();
        if (codec.ReadPng() == VE_SUCCESS) {
            MemoryHandle image = codec.TakeImage();
            MemoryHandle mask = codec.TakeMask();
            // An opaque image has no mask.
            if (image == nullptr)
                std::abort();
            PLK_GlobalFree(image, "fuzz", __LINE__);
            if (mask != nullptr)
                PLK_GlobalFree(mask, "fuzz", __LINE__);
        }
    }
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
