// The PNG reader on any bytes, through a file as the program reads one. Every input must end
// with a code, and a failed or successful read must leave no Palisk block behind but the image
// and mask it hands over.
#include <formats/png_image_codec.h>

#include <palisk.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string g_path;

int LiveBlocks()
{
    int live = 0;
    PLK_GetStatistics(nullptr, nullptr, nullptr, &live, nullptr);
    return live;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PLK_Initialize(0, 1, 0);
    g_path = (std::filesystem::temp_directory_path() /
              ("kinemo-png-fuzz-" + std::to_string(std::random_device{}()) + ".png"))
                 .string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const int before = LiveBlocks();
    {
        CPngImageCodec codec;
        // The sequential mode reads past unknown chunks instead of seeking; both must hold.
        const StreamMode mode = size % 2 ? StreamMode::ReadingFirstFrame : StreamMode::Reading;
        if (codec.Open(g_path.c_str(), mode) != VE_SUCCESS)
            std::abort();
        if (codec.ReadPng() == VE_SUCCESS) {
            MemoryHandle image = codec.TakeImage();
            MemoryHandle mask = codec.TakeMask();
            if (image == nullptr || mask == nullptr)
                std::abort();
            PLK_GlobalFree(image, "fuzz", __LINE__);
            PLK_GlobalFree(mask, "fuzz", __LINE__);
        }
    }
    if (LiveBlocks() != before)
        std::abort();
    return 0;
}
