// The save preparation's conversions: 256-colour reduction, a requested description, the grey
// finishing step and the fixed page.

#include <model/image_conversions.h>

#include <model/dib_operations.h>
#include <model/image_services.h>
#include <model/layer_library.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/dither.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/status_control_block.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstring>
#include <vector>

using vdibcore::DibView;

namespace {

// Converts single pictures held as DIB handles: down to 256 colours, to a requested size and
// depth, to a grey image with a complete header, or onto a page with white margins. The functions
// do not call one another and share no state. Those that produce a new picture clear the result
// handle first and leave the source to the caller; FinishGreyImage changes its image in place.
// Pictures are inspected through a DibView, which is let go before the handle is passed on to a
// library call.
constexpr const char* kUnit = "image_conversions";

void Text(StatusControlBlock* status, const char* text)
{
    if (status != nullptr && status->m_pfnText != nullptr)
        status->m_pfnText(status, text);
}

} // namespace

// Takes 24-bit images only. The colours are collected first: up to 256 of them become the palette
// and the picture keeps its exact colours, while a 257th switches to dithering. The texts, shown
// before the three stages, may be null as a whole.
VeloqErrorCode ReduceTo256Colours(MemoryHandle image, MemoryHandle* result,
                                  StatusControlBlock* status, const char* const texts[3])
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<RGBQUAD> palette;
    bool exact = true;
    {
        DibView dib(image, kUnit);
        if (!dib || dib.bits() != 24)
            return VE_INVALID_PARAMETER;
        Text(status, texts != nullptr ? texts[0] : nullptr);
        palette.reserve(256);
        // No packed pixel can have this value, as three bytes fill just the low 24 bits, so the
        // first pixel is never mistaken for a repeat.
        uint32_t last = 0xFFFFFFFFu;
        for (int64_t y = 0; y < dib.height() && exact; ++y) {
            const BYTE* row = dib.RowFromTop(y);
            for (int64_t x = 0; x < dib.width(); ++x) {
                // Blue goes in the low byte: blue 10, green 20 and red 30 give 0x1E140A. The
                // comparison with the palette below packs its entries in the same order.
                uint32_t c = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
                if (c == last)
                    continue;
                last = c;
                auto same = [c](const RGBQUAD& q) {
                    return static_cast<uint32_t>(q.rgbBlue | q.rgbGreen << 8 | q.rgbRed << 16) == c;
                };
                if (std::find_if(palette.begin(), palette.end(), same) != palette.end())
                    continue;
                if (palette.size() == 256) {
                    // The break leaves just the row; the cleared flag is what ends the outer loop.
                    exact = false;
                    break;
                }
                palette.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
            }
        }
    }
    Text(status, texts != nullptr ? texts[1] : nullptr);
    // DitherDib is told of 256 entries, so a shorter list is filled up with black to that length.
    palette.resize(256, RGBQUAD{0, 0, 0, 0});
    Text(status, texts != nullptr ? texts[2] : nullptr);
    // With an exact palette the nearest entry is the pixel's own colour, so nothing is lost.
    // Otherwise no palette is passed and error diffusion spreads the difference.
    VeloqErrorCode code =
        exact
            ? DitherDib(status, image, result, 8, 0, palette.data(), kDitherNearest, FALSE, 256, 0)
            : DitherDib(status, image, result, 8, 0, nullptr, kDitherDiffusion, FALSE, 256, 100);
    Text(status, nullptr);
    return code;
}

// Scales first, then changes the depth. A palette is honoured for 4 and 8 bits; for 1 and 24 bits
// it is ignored and ConvertImageToBits does the work.
VeloqErrorCode ConvertToDescription(MemoryHandle image, const ImageDescription& description,
                                    MemoryHandle* result)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    const int bits = description.bits;
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || description.width <= 0 ||
        description.height <= 0)
        return VE_INVALID_PARAMETER;
    SIZE size = GetDibSizeFromHandle(image);
    if (size.cx <= 0 || size.cy <= 0)
        return VE_INVALID_PARAMETER;
    palisk::OwnedBlock scaled(nullptr, kUnit);
    MemoryHandle source = image;
    // ScaleDib can succeed with a null handle when the size already fits, as CHandleHolder::Resize
    // shows, so it is called just for a different size. Otherwise the source could become null.
    if (size.cx != description.width || size.cy != description.height) {
        VeloqErrorCode code =
            ScaleDib(image, description.width, description.height, scaled.address(), FALSE);
        if (code != VE_SUCCESS)
            return code;
        source = scaled.get();
    }
    if (bits != 24 && bits != 1 && description.palette != nullptr) {
        // Kept between 1 and what the depth can index: a size of 20 at 4 bits becomes 16, and 0
        // becomes 1. A palette that is not null must therefore hold at least one entry.
        int entries = std::clamp(description.paletteSize, 1, 1 << bits);
        std::vector<RGBQUAD> table(static_cast<size_t>(1) << bits, RGBQUAD{0, 0, 0, 0});
        std::copy(description.palette, description.palette + entries, table.begin());
        // Palette sources are raised first: the table search reads colours.
        palisk::OwnedBlock raised(nullptr, kUnit);
        DibView dib(source, kUnit);
        if (!dib)
            return VE_INVALID_PARAMETER;
        uint32_t sourceBits = dib.bits();
        dib.Unlock();
        // The raised block lives until the end of the enclosing branch, so the source stays valid
        // through the DitherDib call that returns from it.
        if (sourceBits != 24) {
            VeloqErrorCode code = ConvertImageToBits(source, raised.address(), 24);
            if (code != VE_SUCCESS)
                return code;
            source = raised.get();
        }
        return DitherDib(nullptr, source, result, bits, 0, table.data(), kDitherNearest, FALSE,
                         entries, 0);
    }
    return ConvertImageToBits(source, result, bits);
}

// Accepts just an 8-bit image whose 256 entries are the grey ramp, entry i being (i, i, i). On
// refusal the image is unchanged.
VeloqErrorCode FinishGreyImage(MemoryHandle image)
{
    DibView dib(image, kUnit);
    if (!dib || dib.bits() != 8 || dib.layout().colours != 256)
        return VE_INVALID_PARAMETER;
    const RGBQUAD* table = DibColours(dib.data());
    for (int i = 0; i < 256; ++i)
        if (table[i].rgbBlue != i || table[i].rgbGreen != i || table[i].rgbRed != i)
            return VE_INVALID_PARAMETER;
    const uint32_t entries = 256;
    // Writes the colour counts into the header. For 8 bits a stored count of 0 already means 256,
    // so the pixels keep their place behind the table.
    std::memcpy(dib.data() + 32, &entries, 4); // biClrUsed
    std::memcpy(dib.data() + 36, &entries, 4); // biClrImportant
    return VE_SUCCESS;
}

// Centres the image on a page of fixed size without scaling it; an image larger than the page in
// either direction is refused.
VeloqErrorCode MakePageImage(MemoryHandle image, MemoryHandle* result)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    uint32_t bits = 0;
    SIZE size = {};
    {
        DibView dib(image, kUnit);
        if (!dib)
            return VE_INVALID_PARAMETER;
        bits = dib.bits();
        size = {static_cast<LONG>(dib.width()), static_cast<LONG>(dib.height())};
    }
    if (size.cx > kPageWidth || size.cy > kPageHeight)
        return VE_INVALID_PARAMETER;
    // The fill value depends on the depth: a colour for deeper images, a palette index up to 8
    // bits. A palette in which white cannot be located makes the call fail.
    DWORD white = 0xFFFFFF;
    if (bits <= 8) {
        int red = 255, green = 255, blue = 255;
        short index = LocateColorInPalette(image, &red, &green, &blue, FALSE);
        if (index < 0)
            return VE_INVALID_PARAMETER;
        white = static_cast<DWORD>(index);
    }
    // The right and bottom margins are what remains, so the sum is exactly the page size: 101
    // spare columns split into 50 on the left and 51 on the right.
    LONG left = (kPageWidth - size.cx) / 2, top = (kPageHeight - size.cy) / 2;
    return ResizeDibMargins(image, result, left, top, kPageWidth - size.cx - left,
                            kPageHeight - size.cy - top, white);
}
