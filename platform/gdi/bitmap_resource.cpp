// LoadBitmapA: a module's RT_BITMAP resource (a packed DIB: header, colour table, bits) as a
// device bitmap; monochrome pictures stay monochrome. The resource's length bounds every read.

#include "gdi/dib.h"
#include "gdi/gdi_private.h"
#include "winbase.h"
#include "winmodule.h"

using namespace kinemo::gdi;

extern "C" HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    // The platform's own predefined bitmaps (a null instance) are not provided.
    if (!instance || !name) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HRSRC resource = FindResourceA(instance, name, RT_BITMAP);
    if (!resource)
        return nullptr;
    HGLOBAL loaded = LoadResource(instance, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(instance, resource);
    DibFormat format;
    auto view = data ? view_packed_dib(data, size, DIB_RGB_COLORS, nullptr, &format) : nullptr;
    if (!view) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    std::vector<uint8_t> packed = packed_dib_copy(data, format, view->buffer);
    auto* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
    const uint8_t* bits = packed.data() + packed.size() - static_cast<size_t>(format.imageBytes);
    HBITMAP bitmap;
    if (format.bpp == 1) {
        bitmap = CreateBitmap(format.width, format.height, 1, 1, nullptr);
    } else {
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, format.width, format.height);
        ReleaseDC(nullptr, screen);
    }
    if (bitmap)
        SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(format.height), bits, info, DIB_RGB_COLORS);
    return bitmap;
}
