// The GIF reader on any bytes, through a file as the program reads one, in its three scopes.
// Every input must end with a code; the images it hands over are composed by their disposal and
// then freed, and no other Palisk block may stay behind.
#include <formats/gif_document.h>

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
              ("kinemo-gif-fuzz-" + std::to_string(std::random_device{}()) + ".gif"))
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
        const gif::ReadScope scope = size % 3 == 1   ? gif::ReadScope::FirstFrameOnly
                                     : size % 3 == 2 ? gif::ReadScope::HeaderOnly
                                                     : gif::ReadScope::Everything;
        gif::Document document;
        document.Read(g_path.c_str(), scope);
        if (document.frames.size() > gif::kMaxFrames)
            std::abort();
        for (const gif::Document::Frame& frame : document.frames) {
            if (frame.image.dib == nullptr || frame.image.width == 0 || frame.image.height == 0)
                std::abort();
        }
        // Composing walks every image's rectangle over the animation.
        if (uint64_t(document.width) * document.height * document.frames.size() <= (1u << 24))
            gif::ComposeFrames(document);
    }
    if (LiveBlocks() != before)
        std::abort();
    return 0;
}
