// libFuzzer target: any bytes as a stored font, alignment, rendering option and text, composed
// as the text choosers compose them. The font is outside input (the profile): whatever it holds,
// memory stays bounded and nothing crashes.
// Links: kinemo_effecthost Palisk platform
#include <effecthost/text_composition.h>

#include <palisk.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    unsigned long capacity = 0;
    PLK_GetTableState(&capacity, nullptr);
    if (capacity == 0)
        PLK_Initialize(0, 1, 0);
    LOGFONTA font{};
    size_t used = std::min(size, sizeof(font));
    std::memcpy(&font, data, used);
    int alignment = size > used ? data[used] : 0;
    int option = size > used + 1 ? data[used + 1] & 1 : 1;
    std::string text;
    if (size > used + 2)
        text.assign(reinterpret_cast<const char*>(data + used + 2), size - used - 2);
    TextComposition composition;
    VeloqErrorCode code = ComposeTextImage(font, text.c_str(), alignment, option, &composition);
    if (code == VE_SUCCESS && composition.image != nullptr)
        PLK_GlobalFree(composition.image, __FILE__, __LINE__);
    return 0;
}
