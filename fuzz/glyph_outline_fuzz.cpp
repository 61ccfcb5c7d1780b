// libFuzzer target: any bytes as a native glyph outline buffer (polygon headers with line,
// quadratic and cubic records) built into a path, its nodes classified and the path filled into
// a 64 x 64 coverage. Building must read only within the buffer and end in bounded time.
// Links: kinemo_drawing kinemo_model common_ui Palisk platform
#include <drawing/path_fill.h>
#include <drawing/text_object.h>

#include <palisk.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PLK_Initialize(0, 1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    CVectorPath path;
    BuildOutlineFromRecords(data, size, &path);
    path.ClassifyNodes();
    // Outline coordinates reach 32768 pixels: the fill sees them through a small window.
    path.ScaleNodes(1.0 / 64, 1.0 / 64);
    CCoverage coverage;
    RenderPathCoverage(path, 64, 64, -32, -32, &coverage);
    path.RemoveAllNodes();
    return 0;
}
