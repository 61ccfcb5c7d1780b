// libFuzzer target: any bytes as an animated cursor file, then every step split into its colour
// image and mask as the program takes them.
#include <formats/ani_format.h>

#include <palisk.h>

#include <cstddef>
#include <cstdint>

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
    return 0;
}
