// libFuzzer target: any bytes as a packed DIB (header, colour table, bits), as the clipboard and
// metafiles hand them over: parsed, viewed pixel by pixel, and drawn with StretchDIBits and
// SetDIBitsToDevice when its bits are all present.
// Links: platform
#include <windows.h>

#include "gdi/dib.h"
#include "gdi/gdi_private.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    using namespace kinemo::gdi;
    DibFormat format;
    std::shared_ptr<Surface> view = view_packed_dib(data, size, DIB_RGB_COLORS, nullptr, &format);
    if (!view)
        return 0;
    uint32_t sum = 0;
    for (int y = 0; y < view->height; ++y)
        for (int x = 0; x < view->width; ++x)
            sum += view->get(x, y);
    (void)sum;

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 40;
    info.bmiHeader.biHeight = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const auto* packed = reinterpret_cast<const BITMAPINFO*>(data);
    const uint8_t* pixels = data + format.headerBytes;
    StretchDIBits(dc, -3, 1, 37, 29, 0, 0, format.width, format.height, pixels, packed,
                  DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, 2, 2, static_cast<DWORD>(format.width), static_cast<DWORD>(format.height),
                      0, 0, 0, static_cast<UINT>(format.height), pixels, packed, DIB_RGB_COLORS);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
