// libFuzzer target: any bytes as an animated cursor file, then every step split into its colour
// image and mask as the program takes them, and the file read into a frame set by the
// animated-cursor conversion.
#include <formats/ani_format.h>

#include <model/animated_cursor_converter.h>
#include <model/frame_set.h>

#include <palisk.h>

#include <cstddef>
#include <cstdint>

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;

// The file object of the conversion, opened on the fuzzer's bytes instead of a file.
class MemoryAniFormat : public CAniFormat
{
  public:
    VeloqErrorCode Open(const char*, int* frameCount) override
    {
        *frameCount = 0;
        VeloqErrorCode code = ReadMemory(g_data, g_size);
        if (code != VE_SUCCESS)
            return code;
        int x = 0;
        int y = 0;
        while (GetHotSpot(*frameCount, &x, &y) == VE_SUCCESS)
            ++*frameCount;
        return VE_SUCCESS;
    }
};

IAnimatedCursorFile* MakeMemoryAniFormat()
{
    return new MemoryAniFormat();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = PLK_Initialize(0, 1, 0);
    (void)started;
    CAniFormat ani;
    if (ani.ReadMemory(data, size) != VE_SUCCESS)
        return 0;
    int count = 0;
    const DWORD* rates = nullptr;
    ani.GetRates(&count, &rates);
    for (int i = 0; i < count; ++i)
        (void)rates[i];
    const char* text = nullptr;
    int length = 0;
    ani.GetTitle(&text, &length);
    ani.GetAuthor(&text, &length);
    ani.GetThirdText(&text, &length);
    for (int step = 0;; ++step) {
        BYTE* image = nullptr;
        BYTE* mask = nullptr;
        if (ani.GetFrame(step, &image, &mask) != VE_SUCCESS)
            break;
        delete[] image;
        delete[] mask;
    }

    g_data = data;
    g_size = size;
    CAnimatedCursorConverter converter(MakeMemoryAniFormat);
    {
        CFrameSet frames;
        WORD depth = 0;
        converter.Import("memory", nullptr, &frames, &depth, TRUE, TRUE);
    }
    // Every step only for small files, so that frame sets stay small.
    if (size <= 4096) {
        CFrameSet frames;
        converter.Import("memory", nullptr, &frames, nullptr, TRUE, FALSE);
    }
    return 0;
}
