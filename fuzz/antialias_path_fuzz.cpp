// libFuzzer target: any path drawn into a small coverage mask. The first bytes choose the mask's
// size, the sub-sampling and whether the path is stroked; then every 10 bytes are a point (flags,
// x, y as the path holds them, any float included). Nothing outside the mask's rows may change:
// the header, the colour table, the row padding and the bytes after the image stay as they were.
// Links: common_ui Palisk platform
#include <common_ui/antialias_draw.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_coverage_mask.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PLK_Initialize(0, 1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 4 + 10 * 2000)
        return 0;
    const int width = 1 + data[0] % 48;
    const int height = 1 + data[1] % 48;
    const int shift = data[2] % 5;
    const bool area = (data[3] & 1) != 0;
    data += 4;
    size -= 4;

    AntialiasPath path(10);
    for (size_t at = 0; at + 10 <= size; at += 10) {
        AntialiasPoint point;
        std::memcpy(&point.flags, data + at, 2);
        std::memcpy(&point.x, data + at + 2, 4);
        std::memcpy(&point.y, data + at + 6, 4);
        path.AddTail(point);
    }

    fuzz_support::GuardedMask mask(width, height);
    if (mask.handle() == nullptr)
        return 0;
    const int result = DrawAntialiasedPath(mask.handle(), path, area, 1.0, shift);
    if (result != 0 && result != 101 && result != 102)
        std::abort();
    mask.Check();
    return 0;
}
