// libFuzzer target: what the colour memory reads from outside. The first byte picks the reader:
// a recent-colour text; a stored recent list or stored custom colours of any registry type and
// size, read back through the stores; or any block as a packed DIB for LogPaletteFromDIB.
// Links: common_ui Palisk platform
#include <common_ui/colour_memory.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A volatile key: nothing of the fuzzer's values reaches the disk.
constexpr const char* kKey = "Software\\KinemoColourFuzz";

void Store(const char* subkey, const char* value, DWORD type, const uint8_t* data, size_t size)
{
    HKEY base = nullptr, key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &base, nullptr) != ERROR_SUCCESS)
        return;
    if (RegCreateKeyExA(base, subkey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, value, 0, type, data, static_cast<DWORD>(size));
        RegCloseKey(key);
    }
    RegCloseKey(base);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::getenv("KINEMO_HOME") == nullptr) {
        static std::string home = "/tmp/kinemo-colour-fuzz";
        setenv("KINEMO_HOME", home.c_str(), 1);
    }
    PLK_Initialize(0, 1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 16))
        return 0;
    const uint8_t mode = data[0] % 4;
    const DWORD type = data[1] % 12;
    data += 2;
    size -= 2;
    switch (mode) {
    case 0: {
        std::string text(reinterpret_cast<const char*>(data), size);
        ColorHistoryList list;
        list.FromText(text.c_str());
        if (list.GetCount() > list.GetCapacity())
            std::abort();
        (void)list.ToText();
        break;
    }
    case 1: {
        Store("ColorBox", "MRUColors", type, data, size);
        ColorHistoryList list;
        LoadColorHistory(kKey, ColorHistoryKind::Colours, &list);
        if (list.GetCount() > list.GetCapacity())
            std::abort();
        break;
    }
    case 2: {
        Store("CustomColors", "ColorRefs", type, data, size);
        COLORREF colours[16] = {};
        LoadCustomColors(kKey, colours);
        break;
    }
    default: {
        MemoryHandle dib = PLK_GlobalAlloc(2, static_cast<unsigned long>(size), "fuzz", __LINE__);
        if (dib == nullptr)
            return 0;
        if (size > 0) {
            auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(dib, "fuzz", __LINE__));
            std::copy(data, data + size, bytes);
            PLK_GlobalUnlock(dib, "fuzz", __LINE__);
        }
        if (MemoryHandle palette = LogPaletteFromDIB(dib))
            PLK_GlobalFree(palette, "fuzz", __LINE__);
        if (CPalette* palette = CreatePaletteFromDIB(dib))
            delete palette;
        PLK_GlobalFree(dib, "fuzz", __LINE__);
        break;
    }
    }
    return 0;
}
