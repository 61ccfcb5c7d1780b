// The editor's open path on any bytes: the first byte picks one of the built-in types, the rest
// is the file, read as a new document reads it (a quiet read of that type, partial frames
// composed, the size check of the checked types). Every input must end with a code, and once
// the frames are deleted no Palisk block may be left behind.
#include <shell/animation_files.h>

#include <model/frame_set.h>

#include "fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Links: kinemo_shell

namespace {

constexpr int kTypes[] = {kFileTypeGif, kFileTypeAvi,  kFileTypeFlc,    kFileTypeFli,
                          kFileTypeMng, kFileTypeMpeg, kFileTypeCursor, kFileTypeOwn};
constexpr const char* kExtensions[] = {".gif", ".avi", ".flc", ".fli",
                                       ".mng", ".mpg", ".ani", ".kinemo"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t pick = data[0] % (sizeof kTypes / sizeof kTypes[0]);
    const std::string& path = fuzz_support::StartInputFile("animation-open", kExtensions[pick]);
    fuzz_support::WriteInputFile(path, data + 1, size - 1);
    const int live = fuzz_support::LiveBlocks();
    {
        CFrameSet frames;
        std::unique_ptr<CFormatReader> reader = MakeBuiltInReader(kTypes[pick]);
        WORD depth = 0;
        VeloqErrorCode code =
            reader ? reader->Read(path.c_str(), &frames, 1, 2, nullptr, &depth) : VE_OUT_OF_MEMORY;
        if (code == VE_SUCCESS)
            frames.BuildFullFrames(nullptr);
        frames.DeleteAllFrames();
    }
    if (fuzz_support::LiveBlocks() != live)
        std::abort();
    return 0;
}
