/*
 * Makes an 8-bit DIB section in which pixel value i is grey level i, with a memory context to draw
 * on it, and copies such a section into a packed DIB in a Palisk block. A caller selects the
 * section into the returned context, draws, and then passes the section to DibFromDibSection. Both
 * functions take their header, grey table and row stride from the same helpers, so the pixels can
 * be copied as one run. Nothing is kept between calls; what they create belongs to the caller.
 */
#include <transitions/transition_grey_section.h>

#include <cstring>
#include <vector>

namespace tessary {

namespace {

constexpr const char* kUnit = "transition_grey_section.cpp";
constexpr unsigned kMovable = 2;
constexpr int kGreyLevels = 256;
// The header and the grey colour table in front of the pixels.
constexpr size_t kHeaderAndRamp = sizeof(BITMAPINFOHEADER) + kGreyLevels * sizeof(RGBQUAD);
// 40 bytes of header and 256 four-byte table entries; the pixels of the packed block start at this
// offset.
static_assert(kHeaderAndRamp == 1064);

// Rows are padded to a multiple of four bytes: width 4 gives 4, width 5 gives 71 / 32 * 4 = 8.
uint32_t GreyStride(uint32_t width)
{
    return (width * 8 + 31) / 32 * 4;
}

// The block must have room for kHeaderAndRamp bytes. The positive height marks the rows as stored
// bottom up.
void WriteHeaderAndRamp(BYTE* block, int32_t width, int32_t height, uint32_t imageBytes)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biSizeImage = imageBytes;
    header.biClrUsed = kGreyLevels;
    header.biClrImportant = kGreyLevels;
    std::memcpy(block, &header, sizeof header);
    auto* ramp = reinterpret_cast<RGBQUAD*>(block + sizeof header);
    for (int i = 0; i < kGreyLevels; ++i)
        ramp[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
}

} // namespace

HDC CreateGreyDibSectionDC(HBITMAP* bitmap, HPALETTE* previousPalette, HPALETTE* greyPalette,
                           int width, int height)
{
    // The three outputs are written only once everything has succeeded, so a failure leaves them
    // as they were.
    if (bitmap == nullptr || previousPalette == nullptr || greyPalette == nullptr || width <= 0 ||
        height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    std::vector<BYTE> info(kHeaderAndRamp);
    WriteHeaderAndRamp(info.data(), width, height,
                       GreyStride(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height));

    // LOGPALETTE already contains one entry, hence one fewer to add.
    std::vector<BYTE> paletteBytes(sizeof(LOGPALETTE) + (kGreyLevels - 1) * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(paletteBytes.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = kGreyLevels;
    for (int i = 0; i < kGreyLevels; ++i)
        logical->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
    HPALETTE grey = CreatePalette(logical);
    if (grey == nullptr)
        return nullptr;

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The screen context serves only as the model for the new one and can go at once.
    ReleaseDC(nullptr, screen);
    if (dc == nullptr) {
        DeleteObject(grey);
        return nullptr;
    }
    HPALETTE previous = SelectPalette(dc, grey, FALSE);
    RealizePalette(dc);

    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info.data()),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
    // A context without its section is no use to anyone: everything goes.
    if (section == nullptr) {
        // A palette must not be deleted while selected, so the previous one goes back first.
        SelectPalette(dc, previous, FALSE);
        DeleteDC(dc);
        DeleteObject(grey);
        return nullptr;
    }
    // The section is selected only long enough to be blacked out, then taken out again so that the
    // context is returned without it.
    HGDIOBJ previousBitmap = SelectObject(dc, section);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(dc, previousBitmap);

    *bitmap = section;
    *previousPalette = previous;
    *greyPalette = grey;
    return dc;
}

int DibFromDibSection(HBITMAP section, MemoryHandle* dib)
{
    if (section == nullptr || dib == nullptr)
        return 101;
    DIBSECTION description{};
    // GetObjectA fills a whole DIBSECTION only for a DIB section; an ordinary bitmap yields the
    // shorter BITMAP and is turned away here.
    if (GetObjectA(section, sizeof description, &description) != sizeof description ||
        description.dsBmih.biBitCount != 8 || description.dsBm.bmBits == nullptr)
        return 101;
    const uint32_t width = static_cast<uint32_t>(description.dsBm.bmWidth) & 0xFFFF;
    const uint32_t height = static_cast<uint32_t>(description.dsBm.bmHeight) & 0xFFFF;
    const uint32_t size = height * GreyStride(width);
    MemoryHandle block = PLK_GlobalAlloc(kMovable, size + kHeaderAndRamp, kUnit, __LINE__);
    if (block == nullptr)
        return 102;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(block, kUnit, __LINE__));
    if (bytes == nullptr) {
        // The block has no owner yet, so a failed lock must free it.
        PLK_GlobalFree(block, kUnit, __LINE__);
        return 102;
    }
    WriteHeaderAndRamp(bytes, static_cast<int32_t>(width), static_cast<int32_t>(height), size);
    // The section's rows have the same four-byte padding as GreyStride, so one copy covers them
    // all.
    std::memcpy(bytes + kHeaderAndRamp, description.dsBm.bmBits, size);
    PLK_GlobalUnlock(block, kUnit, __LINE__);
    *dib = block;
    return 0;
}

} // namespace tessary
