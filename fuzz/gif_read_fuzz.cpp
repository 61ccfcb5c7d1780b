// The GIF reader on any bytes, through a file as the program reads one, in its three scopes.
// Every input must end with a code; the images it hands over are composed by their disposal and
// then freed, and no other Palisk block may stay behind.
// Links: formats_testing kinemo_formats
#include <gif_document.h>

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
    g_path = &fuzz_support::StartInputFile("gif", ".gif");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteInputFile(*g_path, data, size);
    const int before = fuzz_support::LiveBlocks();
    {
        const gif::ReadScope scope = size % 3 == 1   ? gif::ReadScope::FirstFrameOnly
                                     : size % 3 == 2 ? gif::ReadScope::HeaderOnly
                                                     : gif::ReadScope::Everything;
        gif::Document document;
        document.Read(g_path->c_str(), scope);
        if (document.frames.size() > gif::kMaxFrames)
            std::abort();
        for (const gif::Document::Frame& frame : document.frames) {
            if (frame.image.dib == nullptr || frame.image.width == 0 || frame.image.height == 0)
                std::abort();
        }
        // Composing walks every image's rectangle over the animation. It makes one picture of
        // the screen per frame, so it is held to a few megabytes: a screen of no frames or of
        // millions of pixels would spend each run filling memory instead of reading.
        if (!document.frames.empty() &&
            uint64_t(document.width) * document.height * document.frames.size() <= (1u << 20))
            gif::ComposeFrames(document);
    }
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
