// The MNG and PNG file reader on any bytes, through a file as the program reads one, into a
// frame set. Every input must end with a code, and once the frames are deleted no Palisk block
// may be left behind, whatever the read answered.
#include <formats/png_format.h>

#include <model/frame_set.h>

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
    g_path = &fuzz_support::StartInputFile("mng", ".mng");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteInputFile(*g_path, data, size);
    const int before = fuzz_support::LiveBlocks();
    {
        CFrameSet frames;
        {
            CPngFormat format(&frames);
            // The first-frame mode reads past unknown chunks instead of seeking; both must hold.
            const StreamMode mode = size % 2 ? StreamMode::ReadingFirstFrame : StreamMode::Reading;
            if (format.Open(g_path->c_str(), mode) != VE_SUCCESS)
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
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
