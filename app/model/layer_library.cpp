/*
 * Works on packed DIBs behind memory handles for the layer code: it finds the used area of an
 * image, re-cuts images to new margins, makes copies and level masks, compiles blend range tables,
 * and fills or finishes pixels by coverage. Functions that hand back a DIB set the result to null
 * before their remaining checks, so a refused call leaves null there. PasteIntoNewDib turns a
 * position into margins and leaves the pixel work to ResizeDibMargins, while BuildBlendRanges gets
 * its tables from BuildRangeTable. Where the shared quotient table is absent, FillSolidRow divides
 * by itself but FinishImageAgainstMask refuses to run.
 */
#include <model/layer_library.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/packed_index.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstring>

using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "layer_library";

// One row of width pixels of the fill value.
void FillRow(BYTE* row, int64_t width, uint32_t bits, DWORD fill)
{
    // The low byte of fill goes first, so 0x112233 is stored as 33 22 11, the blue, green, red
    // order of a 24-bit DIB. Padding behind the last pixel is not written.
    if (bits == 24) {
        for (int64_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<BYTE>(fill);
            row[3 * x + 1] = static_cast<BYTE>(fill >> 8);
            row[3 * x + 2] = static_cast<BYTE>(fill >> 16);
        }
    } else if (bits == 8) {
        std::memset(row, static_cast<BYTE>(fill), static_cast<size_t>(width));
    } else {
        for (int64_t x = 0; x < width; ++x)
            vdibcore::WritePackedIndex(row, x, bits, fill);
    }
}

} // namespace

// Tracks the first and last differing pixel of a row and widens the rectangle by them. Right and
// bottom are exclusive: content in columns 3 to 7 and rows 2 to 4 gives {3, 2, 8, 5}. An image of
// nothing but background succeeds with an empty rectangle, so the return code alone does not tell
// whether content was found.
VeloqErrorCode FindContentRect(MemoryHandle image, BYTE background, RECT* content)
{
    if (content == nullptr)
        return VE_INVALID_PARAMETER;
    *content = {};
    DibView dib(image, kUnit);
    if (!dib || dib.bits() != 8)
        return VE_INVALID_PARAMETER;
    // left starts one past the last column, so that the first row with content lowers it; -1 in
    // the others means nothing found yet.
    int64_t left = dib.width(), right = -1, top = -1, bottom = -1;
    for (int64_t y = 0; y < dib.height(); ++y) {
        const BYTE* row = dib.RowFromTop(y);
        int64_t first = -1, last = -1;
        for (int64_t x = 0; x < dib.width(); ++x) {
            if (row[x] != background) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top >= 0)
        *content = {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right + 1),
                    static_cast<LONG>(bottom + 1)};
    return VE_SUCCESS;
}

// Positive margins add pixels of fill, negative ones cut source pixels away. A source 100 wide
// with left 10 and right -30 becomes 80 wide: columns 0 to 9 are filled and source columns 0 to 69
// follow. The bit depth and colour table carry over.
VeloqErrorCode ResizeDibMargins(MemoryHandle source, MemoryHandle* result, LONG left, LONG top,
                                LONG right, LONG bottom, DWORD fill)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    DibView from(source, kUnit);
    if (!from)
        return VE_INVALID_PARAMETER;
    uint32_t bits = from.bits();
    // The copy below is written for these depths: whole bytes for 8 and 24 bits, packed indexes
    // for 1 and 4.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return VE_INVALID_PARAMETER;
    // Margins come from stored rectangles: work in 64 bits and clamp before allocating.
    int64_t width = from.width() + int64_t{left} + right;
    int64_t height = from.height() + int64_t{top} + bottom;
    if (width < 1 || height < 1 || width > kLargestLayerSide || height > kLargestLayerSide)
        return VE_INVALID_PARAMETER;
    uint64_t bytes = PackedDibBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                    bits, from.layout().colours);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    MemoryHandle made = PLK_GlobalAlloc(palisk::kMoveableZeroed, static_cast<unsigned long>(bytes),
                                        kUnit, __LINE__);
    if (made == nullptr)
        return VE_OUT_OF_MEMORY;
    // Nothing else holds the new block until result is set, so a failed lock must free it here.
    auto* block = static_cast<BYTE*>(PLK_GlobalLock(made, kUnit, __LINE__));
    if (block == nullptr) {
        PLK_GlobalFree(made, kUnit, __LINE__);
        return VE_OUT_OF_MEMORY;
    }
    // The source header is copied first to carry over the fields not set here, such as bit count
    // and resolution. Sizes, compression and colour count are then written to match the new block.
    std::memcpy(block, from.data(), kDibHeaderBytes);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = kDibHeaderBytes;
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biCompression = 0;
    uint64_t stride = DibStride(static_cast<uint64_t>(width), bits);
    header->biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(height));
    header->biClrUsed = static_cast<DWORD>(from.layout().colours);
    std::memcpy(block + kDibHeaderBytes, from.data() + kDibHeaderBytes, from.TableBytes());
    BYTE* pixels = block + kDibHeaderBytes + from.TableBytes();
    for (int64_t y = 0; y < height; ++y) {
        // biHeight is positive, so the rows are stored bottom-up and the top row, y = 0, lies last
        // in the block.
        BYTE* row = pixels + static_cast<uint64_t>(height - 1 - y) * stride;
        // The whole row is filled before the copy, so margins at either side and rows outside the
        // source need no code of their own.
        FillRow(row, width, bits, fill);
        int64_t sy = y - top;
        if (sy < 0 || sy >= from.height())
            continue;
        const BYTE* sourceRow = from.RowFromTop(sy);
        // The overlap in columns of the new image, end exclusive. With left -20 and right 0 on a
        // source 100 wide, first is 0, end is 80, and the copy starts at source column first -
        // left = 20.
        int64_t first = std::max<int64_t>(0, left);
        int64_t end = std::min<int64_t>(width, left + from.width());
        if (first >= end)
            continue;
        if (bits == 24 || bits == 8) {
            uint32_t size = bits / 8;
            std::memcpy(row + first * size, sourceRow + (first - left) * size,
                        static_cast<size_t>((end - first) * size));
        } else {
            // Pixels of 1 or 4 bits share a byte and a margin can shift them within it, so they
            // are moved one by one.
            for (int64_t x = first; x < end; ++x)
                vdibcore::WritePackedIndex(row, x, bits,
                                           vdibcore::ReadPackedIndex(sourceRow, x - left, bits));
        }
    }
    PLK_GlobalUnlock(made, kUnit, __LINE__);
    *result = made;
    return VE_SUCCESS;
}

// x and y place the top left corner of the source in the new image and serve directly as left and
// top margins. The remainder becomes the right margin: a source 50 wide at x = 10 in a width of
// 200 gets 200 - 10 - 50 = 140. Parts that fall outside give negative margins and are cut off.
VeloqErrorCode PasteIntoNewDib(MemoryHandle source, MemoryHandle* result, LONG width, LONG height,
                               LONG x, LONG y, DWORD fill)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    SIZE size = {};
    {
        // The view is needed for the size alone and ends with this scope, before ResizeDibMargins
        // opens its own on the same handle.
        DibView from(source, kUnit);
        if (!from)
            return VE_INVALID_PARAMETER;
        size = {static_cast<LONG>(from.width()), static_cast<LONG>(from.height())};
    }
    int64_t right = int64_t{width} - x - size.cx;
    int64_t bottom = int64_t{height} - y - size.cy;
    // Tested in 64 bits before the casts to LONG, which could otherwise wrap a huge difference
    // into a plausible margin.
    if (right < -kLargestLayerSide || bottom < -kLargestLayerSide || right > kLargestLayerSide ||
        bottom > kLargestLayerSide)
        return VE_INVALID_PARAMETER;
    return ResizeDibMargins(source, result, x, y, static_cast<LONG>(right),
                            static_cast<LONG>(bottom), fill);
}

// A null source counts as success with a null result, so a caller can copy an optional picture
// without testing for it first.
VeloqErrorCode DuplicateHandle(MemoryHandle source, MemoryHandle* result)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (source == nullptr)
        return VE_SUCCESS;
    return CopyDib(source, result);
}

VeloqErrorCode CreateMaskOfLevel(MemoryHandle* result, LONG width, LONG height, BYTE value)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // The sides are tested before they narrow to WORD, since that cast would silently drop their
    // high bits.
    if (width < 1 || height < 1 || width > kLargestLayerSide || height > kLargestLayerSide)
        return VE_INVALID_PARAMETER;
    return NewDib(result, static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE, value,
                  value, value, nullptr);
}

// With bounds 50, 100, 200 and 250, level 75 gives (25 * 255 + 25) / 50 = 128, where the added
// half divisor rounds to nearest; levels 100 to 200 give 255. Bounds 0, 0, 255, 255 give 255 for
// every level.
void BuildRangeTable(const BYTE range[4], BYTE table[256])
{
    // The curve between the four bounds is a straight ramp on each side: rising from 0 at low
    // start to 255 at low end, falling from 255 at high start to 0 at high end.
    int lowStart = range[0], lowEnd = std::max(range[0], range[1]);
    int highEnd = range[3], highStart = std::min(range[2], range[3]);
    for (int v = 0; v < 256; ++v) {
        int weight = 255;
        if (v < lowStart)
            weight = 0;
        else if (v < lowEnd)
            weight = ((v - lowStart) * 255 + (lowEnd - lowStart) / 2) / (lowEnd - lowStart);
        // The falling side is combined through min, so the lower weight wins where the two ramps
        // overlap.
        if (v > highEnd)
            weight = 0;
        else if (v > highStart)
            weight = std::min(weight, ((highEnd - v) * 255 + (highEnd - highStart) / 2) /
                                          (highEnd - highStart));
        table[v] = static_cast<BYTE>(weight);
    }
}

// Both pointer arrays run luma, red, green, blue, and settings must come in that same order.
void BuildBlendRanges(const BlendRangeSetting settings[kBlendRangeSettings],
                      CompiledBlendRanges* compiled)
{
    std::memset(compiled, 0, sizeof *compiled);
    BlendRanges& ranges = compiled->ranges;
    BYTE* sourceTables[4] = {ranges.sourceLuma, ranges.sourceRed, ranges.sourceGreen,
                             ranges.sourceBlue};
    BYTE* destinationTables[4] = {ranges.destinationLuma, ranges.destinationRed,
                                  ranges.destinationGreen, ranges.destinationBlue};
    auto passesAll = [](const BYTE* table) {
        return std::all_of(table, table + 256, [](BYTE w) { return w == 255; });
    };
    int enabled = 0;
    for (int channel = 0; channel < 4; ++channel) {
        BuildRangeTable(settings[channel].thisLayer, sourceTables[channel]);
        BuildRangeTable(settings[channel].below, destinationTables[channel]);
        // A table that holds back some level adds one, so the count runs from 0 to 8.
        enabled += passesAll(sourceTables[channel]) ? 0 : 1;
        enabled += passesAll(destinationTables[channel]) ? 0 : 1;
    }
    // The engine skips the ranges while the count is 0, and a luma table that lets everything
    // through costs a product per pixel for nothing.
    ranges.enableCount = enabled;
    ranges.sourceLumaOff = passesAll(ranges.sourceLuma) ? 1 : 0;
    ranges.destinationLumaOff = passesAll(ranges.destinationLuma) ? 1 : 0;
}

// Writes the solid colour to every pixel whatever its coverage, and puts the coverage, mask *
// value / 255, into maskRow. Without a source mask the pixels count as fully covered. A pixelSize
// other than 1 is written as three bytes per pixel.
VeloqErrorCode FillSolidRow(const BYTE* sourceMask, BYTE* colourRow, BYTE* maskRow, int count,
                            BYTE value, BYTE first, BYTE second, BYTE third, int pixelSize)
{
    for (int i = 0; i < count; ++i) {
        unsigned m = sourceMask != nullptr ? sourceMask[i] : 255;
        // At most 255 * 255 = 65025, so the quotient table has to reach that index.
        unsigned product = m * value;
        maskRow[i] = DivisionTables.quotients != nullptr ? DivisionTables.quotients[product]
                                                         : static_cast<BYTE>((product + 128) / 255);
        if (pixelSize == 1) {
            colourRow[i] = first;
        } else {
            colourRow[3 * i] = first;
            colourRow[3 * i + 1] = second;
            colourRow[3 * i + 2] = third;
        }
    }
    return VE_SUCCESS;
}

// Blends the picture over white in place, weighted by the mask. A value of 100 at coverage 51
// becomes (5100 + 52020) / 255 = 224; coverage 0 gives 255. Bytes of an 8-bit picture are treated
// as levels, not as palette indexes.
VeloqErrorCode FinishImageAgainstMask(MemoryHandle image, MemoryHandle mask, int flags)
{
    DibView picture(image, kUnit);
    DibView coverage(mask, kUnit);
    if (!picture || !coverage || coverage.bits() != 8 ||
        (picture.bits() != 24 && picture.bits() != 8) || picture.width() != coverage.width() ||
        picture.height() != coverage.height() || DivisionTables.quotients == nullptr)
        return VE_INVALID_PARAMETER;
    uint32_t size = picture.bits() / 8;
    for (int64_t y = 0; y < picture.height(); ++y) {
        BYTE* row = picture.RowFromTop(y);
        const BYTE* m = coverage.RowFromTop(y);
        for (int64_t x = 0; x < picture.width(); ++x) {
            uint32_t a = m[x];
            for (uint32_t c = 0; c < size; ++c) {
                BYTE& value = row[x * size + c];
                value = DivisionQuotient(value * a + 255 * (255 - a));
            }
        }
    }
    return VE_SUCCESS;
}

// Palette indexes cannot be blended, so index replaces the pixels with coverage 0 and the others
// keep theirs, even at partial coverage.
VeloqErrorCode FinishPaletteImageAgainstMask(MemoryHandle image, MemoryHandle mask, int index)
{
    DibView picture(image, kUnit);
    DibView coverage(mask, kUnit);
    if (!picture || !coverage || coverage.bits() != 8 || picture.bits() > 8 ||
        picture.width() != coverage.width() || picture.height() != coverage.height())
        return VE_INVALID_PARAMETER;
    for (int64_t y = 0; y < picture.height(); ++y) {
        BYTE* row = picture.RowFromTop(y);
        const BYTE* m = coverage.RowFromTop(y);
        for (int64_t x = 0; x < picture.width(); ++x) {
            if (m[x] == 0)
                vdibcore::WritePackedIndex(row, x, picture.bits(), static_cast<uint32_t>(index));
        }
    }
    return VE_SUCCESS;
}

// Returns 0 for a bad handle, a point outside or an unsupported depth, which a caller cannot tell
// from black. outIndex is written for palette depths only; at 24 bits it keeps its old content.
COLORREF ReadDibPoint(MemoryHandle image, int x, int y, WORD* outIndex)
{
    DibView dib(image, kUnit);
    if (!dib || x < 0 || y < 0 || x >= dib.width() || y >= dib.height())
        return 0;
    const BYTE* row = dib.RowFromTop(y);
    uint32_t bits = dib.bits();
    if (bits == 24)
        return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    if (bits != 1 && bits != 4 && bits != 8)
        return 0;
    uint32_t index = vdibcore::ReadPackedIndex(row, x, bits);
    if (outIndex != nullptr)
        *outIndex = static_cast<WORD>(index);
    // An index past the colour table has no entry to read. At 8 bits it is taken as a grey level,
    // so 200 gives RGB(200, 200, 200); at 1 and 4 bits it gives black.
    if (index >= dib.layout().colours)
        return bits == 8 ? RGB(index, index, index) : 0;
    const RGBQUAD& entry = DibColours(dib.data())[index];
    return RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}
