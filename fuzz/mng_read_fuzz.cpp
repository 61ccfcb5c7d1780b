// The MNG and PNG file reader on any bytes, through a file as the program reads one, into a
// frame set. Every input must end with a code, and once the frames are deleted no Palisk block
// may be left behind, whatever the read answered.
#include <formats/png_format.h>

#include <model/frame_set.h>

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
              ("kinemo-mng-fuzz-" + std::to_string(std::random_device{}()) + ".mng"))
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
        CFrameSet frames;
        {
            CPngFormat format(&frames);
            // The first-frame mode reads past unknown chunks instead of seeking; both must hold.
            const StreamMode mode =
                size % 2 ? StreamMode::ReadingFirstFrame : StreamMode::Reading;
            if (format.Open(g_path.c_str(), mode) != VE_SUCCESS)
                std::abort();
            WORD depth = 0;
            format.Read(&depth);
            if (depth != 24)
                std::abort();
        }
        if (frames.GetFrameCount() > CFrameSet::kFrameLimit)
            std::abort();
        frames.DeleteAllFrames();
    }
    if (LiveBlocks() != before)
        std::abort();
    return 0;
}
