// libFuzzer target: any bytes as a plotter file through HpglImport's interpreter on a recording
// metafile. The run must end, answer a metafile only on success, and leave no information DC
// behind in the preference block.
// Links: hpgl_import platform
#include "hpgl_interpreter.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> prefs(hpgl::block::kSize);
    hpgl::InitialiseBlock(prefs.data());
    hpgl::SetMessageSink([](unsigned, const char*) {});
    hpgl::MemorySource source(data, size);
    hpgl::RunResult run = hpgl::RunImport(source, prefs.data());
    int32_t infoDc;
    std::memcpy(&infoDc, prefs.data() + hpgl::block::kInfoDc, 4);
    if (infoDc != 0)
        std::abort();
    if (run.code == 0) {
        if (!run.metafile || GetObjectType(run.metafile) != OBJ_METAFILE)
            std::abort();
        if (!DeleteMetaFile(run.metafile))
            std::abort();
    } else if (run.metafile) {
        std::abort();
    }
    return 0;
}
