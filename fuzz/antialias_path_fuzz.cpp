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
#include <vector>

namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kFill = 0xA5;

} // namespace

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

    const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    const size_t image = 40 + 1024 + stride * height;
    const size_t total = image + kGuard;
    MemoryHandle mask = PLK_GlobalAlloc(2, static_cast<unsigned long>(total), "fuzz", __LINE__);
    if (mask == nullptr)
        return 0;
    auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(mask, "fuzz", __LINE__));
    std::memset(bytes, kFill, total);
    BITMAPINFOHEADER header{40, width, height, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
    std::memcpy(bytes, &header, sizeof header);
    std::vector<uint8_t> before(bytes, bytes + total);
    PLK_GlobalUnlock(mask, "fuzz", __LINE__);

    const int result = DrawAntialiasedPath(mask, path, area, 1.0, shift);
    if (result != 0 && result != 101 && result != 102)
        std::abort();

    bytes = static_cast<uint8_t*>(PLK_GlobalLock(mask, "fuzz", __LINE__));
    for (size_t i = 0; i < total; ++i) {
        const bool pixel = i >= 40 + 1024 && i < image && (i - 40 - 1024) % stride < size_t(width);
        if (!pixel && bytes[i] != before[i])
            std::abort(); // written outside the mask's pixels
    }
    PLK_GlobalUnlock(mask, "fuzz", __LINE__);
    PLK_GlobalFree(mask, "fuzz", __LINE__);

    return 0;
}
