// The FLI/FLC reader on any bytes, through a file as the program reads one, into a frame set,
// with the import chooser answering "every frame, merged" and limits low enough that an input
// cannot ask for gigabytes. Every input must end with a code, and once the frames are deleted no
// Palisk block may be left behind.
#include <formats/flc_format.h>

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
    g_path = &fuzz_support::StartInputFile("flc", ".flc");
    SetImportOptionsChooser([](ImportSource, int count, const char*, ImportOptions* options) {
        *options = ImportOptions{1, count, 1, true};
        return true;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteInputFile(*g_path, data, size);
    const int before = fuzz_support::LiveBlocks();
    {
        CFrameSet frames;
        {
            CFlcFormat format(&frames);
            FlcLimits limits;
            limits.maxPixels = 1u << 18;
            limits.maxFrames = 64;
            format.SetLimits(limits);
            const StreamMode mode =
                size % 2 ? StreamMode::ReadingFirstFrame : StreamMode::ReadingKeepTotals;
            if (format.Open(g_path->c_str(), mode) != VE_SUCCESS)
                std::abort();
            format.Read();
        }
        if (frames.GetFrameCount() > 64)
            std::abort();
        frames.DeleteAllFrames();
    }
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
