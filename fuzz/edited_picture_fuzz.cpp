// The re-import of a picture edited in another program: any bytes as the file the editor left,
// read into a frame of a small animation. Every input must end with a code, and nothing may be
// left behind but the frame it makes.
// Links: kinemo_shell
#include <shell/external_edit.h>

#include "fuzz_input_file.h"

#include <model/frame_set.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string* g_path = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = &fuzz_support::StartInputFile("edited", ".png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::WriteInputFile(*g_path, data, size);
    const int before = fuzz_support::LiveBlocks();
    {
        CFrameSet format;
        format.SetSize(16, 12);
        format.SetBitDepth(24);
        CFrameSet made;
        VeloqErrorCode code = FrameFromEditedPicture(format, g_path->c_str(), &made);
        if (code == VE_SUCCESS && made.GetFrameCount() != 1)
            std::abort();
        if (code != VE_SUCCESS && made.GetFrameCount() != 0)
            std::abort();
    }
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
