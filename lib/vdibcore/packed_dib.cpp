/*
 * Builds and transforms bitmaps that sit in single Palisk blocks as header, colour table and
 * bottom-up rows. Existing images are read through ReadDibLayout or, where only a few fields
 * matter, straight from the header. Results are filled in under a lock while an OwnedBlock holds
 * them, and the handle is released to the caller only once the work has succeeded, so an early
 * return gives the memory back. Greyscaling builds on CopyDib and NormaliseGreyPalette, and SubDib
 * joins CreateCompatibleDib to StretchSubDib, which does the sampling.
 */
#include <vdibcore/packed_dib.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kUnit = "VDibCore";

// The 16 colours of the default 4-bit table, as red, green, blue.
constexpr BYTE kVgaColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

BITMAPINFOHEADER* Header(uint8_t* block)
{
    return reinterpret_cast<BITMAPINFOHEADER*>(block);
}

// The weights add up to 100 and the division truncates, so a colour that is already grey keeps its
// level, while pure red gives 30 * 255 / 100 = 76.
BYTE GreyOf(BYTE blue, BYTE green, BYTE red)
{
    return static_cast<BYTE>((11 * blue + 59 * green + 30 * red) / 100);
}

// The table must have room for 256 entries, 1024 bytes.
void WriteGreyRamp(RGBQUAD* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
}

// Expects a table that is already zeroed and has 2^bits entries, because the 8-bit cube writes
// only the first 216. The grey flag matters for 8 bits only.
void WriteDefaultColours(RGBQUAD* table, int bits, BOOL grey)
{
    if (bits == 1) {
        table[0] = {0, 0, 0, 0};
        table[1] = {255, 255, 255, 255};
    } else if (bits == 4) {
        for (int i = 0; i < 16; ++i)
            table[i] = {kVgaColours[i][2], kVgaColours[i][1], kVgaColours[i][0], 0};
    } else if (grey) {
        WriteGreyRamp(table);
    } else {
        // Index 36 x green + 6 x red + blue; entries 216..255 stay black.
        for (int g = 0; g < 6; ++g) {
            for (int r = 0; r < 6; ++r) {
                for (int b = 0; b < 6; ++b) {
                    // Six levels 51 apart span 0..255. For g = 1, r = 2, b = 3 the index is 36 +
                    // 12 + 3 = 51 and the colour is red 102, green 51, blue 153.
                    table[36 * g + 6 * r + b] = {static_cast<BYTE>(51 * b),
                                                 static_cast<BYTE>(51 * g),
                                                 static_cast<BYTE>(51 * r), 0};
                }
            }
        }
    }
}

} // namespace

// Writes the header and the table, prepares one finished row in a work block and copies it to all
// rows. When the wanted pixel bytes are zero the copying is skipped, since the image block is
// allocated zeroed.
VeloqErrorCode NewDib(MemoryHandle* result, WORD width, WORD height, int bits, BOOL grey, BYTE red,
                      BYTE green, BYTE blue, const RGBQUAD* palette)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // The grey ramp needs 256 entries, so the flag is refused at other depths.
    if (width == 0 || height == 0 || (grey && bits != 8))
        return VE_INVALID_PARAMETER;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return VE_INVALID_PARAMETER;

    uint32_t colours = bits <= 8 ? 1u << bits : 0;
    // Rows are padded to four bytes: 5 pixels at 24 bits need 15 bytes and get (120 + 31) / 32 * 4
    // = 16.
    uint64_t stride = DibStride(width, bits);
    // Zero stands for a size above the 32-bit limit, which is reported as a shortage of memory.
    uint64_t bytes = PackedDibBytes(width, height, bits, colours);
    if (bytes == 0)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock image(PLK_GlobalAlloc(palisk::kMoveableZeroed, bytes, kUnit, __LINE__),
                             kUnit);
    if (!image)
        return VE_OUT_OF_MEMORY;
    // This block is not zeroed, so the code below sets the whole row, padding included, before it
    // is copied anywhere.
    palisk::OwnedBlock row(PLK_GlobalAlloc(palisk::kMoveable, stride, kUnit, __LINE__), kUnit);
    if (!row)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock pixels(image.get(), kUnit);
    palisk::LockedBlock work(row.get(), kUnit);
    if (!pixels || !work)
        return VE_OUT_OF_MEMORY;

    BITMAPINFOHEADER* header = Header(pixels.data());
    header->biSize = kDibHeaderBytes;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(stride * height);
    header->biClrUsed = colours;
    header->biClrImportant = colours;

    RGBQUAD* table = DibColours(pixels.data());
    if (bits <= 8) {
        // The grey ramp wins over a palette given with it.
        if (palette != nullptr && !(bits == 8 && grey))
            std::memcpy(table, palette, 4 * colours);
        else
            WriteDefaultColours(table, bits, grey);
    }

    BYTE* line = work.data();
    bool fill = false;
    if (bits <= 8) {
        // The search runs on the table just written, so the table has to be filled first. A tie
        // goes to the lowest index: black in the default cube finds entry 0, not one of the black
        // entries from 216 on.
        WORD index = FindNearestColor(red, green, blue, reinterpret_cast<const BYTE*>(table),
                                      static_cast<int>(colours), 4, nullptr);
        fill = index != 0;
        // One byte value repeats along the row. At 4 bits both nibbles hold the index, so index 9
        // gives 0x99. At 1 bit the row is used only when the index is 1, hence all bits set.
        BYTE value = bits == 1   ? 0xFF
                     : bits == 4 ? static_cast<BYTE>(index << 4 | index)
                                 : static_cast<BYTE>(index);
        std::memset(line, value, stride);
    } else if (red + green + blue != 0) {
        fill = true;
        // The padding is left 0, like the rest of a new image.
        std::memset(line, 0, stride);
        for (uint64_t x = 0; x < width; ++x) {
            line[3 * x] = blue;
            line[3 * x + 1] = green;
            line[3 * x + 2] = red;
        }
    }
    if (fill) {
        BYTE* rows = pixels.data() + kDibHeaderBytes + 4 * colours;
        for (uint64_t y = 0; y < height; ++y)
            std::memcpy(rows + y * stride, line, stride);
    }

    // Both locks are given up before the handle is released, because the caller is promised an
    // unlocked image.
    work.Unlock();
    pixels.Unlock();
    *result = image.Release();
    return VE_SUCCESS;
}

// Copies by the block's real size and does not look at the header, so compressed images and
// trailing bytes are carried over as they are.
VeloqErrorCode CopyDib(MemoryHandle source, MemoryHandle* result)
{
    if (source == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    unsigned long size = PLK_GlobalSize(source, kUnit, __LINE__);
    if (size == 0)
        return VE_INVALID_PARAMETER;
    palisk::OwnedBlock copy(PLK_GlobalAlloc(palisk::kMoveable, size, kUnit, __LINE__), kUnit);
    if (!copy)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock from(source, kUnit);
    if (!from)
        return VE_INVALID_PARAMETER;
    palisk::LockedBlock to(copy.get(), kUnit);
    if (!to)
        return VE_OUT_OF_MEMORY;
    std::memcpy(to.data(), from.data(), size);
    to.Unlock();
    from.Unlock();
    *result = copy.Release();
    return VE_SUCCESS;
}

// A 24-bit source is converted pixel by pixel into a new 8-bit image; a palette source is copied
// and only its table is greyed at first. Both paths leave their image in made for the normalising
// step at the end.
VeloqErrorCode GreyscaleDib(StatusControlBlock* status, MemoryHandle source, MemoryHandle* result)
{
    if (source == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    palisk::LockedBlock from(source, kUnit);
    DibLayout layout;
    if (!from || !ReadDibLayout(from.data(), from.size(), DibCheck::Pixels, &layout))
        return VE_INVALID_PARAMETER;
    // Depths of 16 and 32 bits pass the layout reading but have no conversion here.
    if (layout.bits != 24 && layout.bits > 8)
        return VE_INVALID_PARAMETER;

    ProgressReporter progress(status);
    progress.ReportStart();
    MemoryHandle made = nullptr;
    if (layout.bits == 24) {
        uint64_t stride = DibStride(static_cast<uint64_t>(layout.width), 8);
        uint64_t bytes = PackedDibBytes(static_cast<uint64_t>(layout.width),
                                        static_cast<uint64_t>(layout.height), 8, 256);
        if (bytes == 0)
            return VE_OUT_OF_MEMORY;
        palisk::OwnedBlock grey(PLK_GlobalAlloc(palisk::kMoveableZeroed, bytes, kUnit, __LINE__),
                                kUnit);
        if (!grey)
            return VE_OUT_OF_MEMORY;
        palisk::LockedBlock to(grey.get(), kUnit);
        if (!to)
            return VE_OUT_OF_MEMORY;
        // Always a 40-byte header with the ramp at 40, whatever header the source carries.
        BITMAPINFOHEADER* header = Header(to.data());
        // Size, planes and resolution carry over from the source; the fields that depend on the
        // depth are rewritten below. The Pixels check has already turned away compressed sources.
        std::memcpy(header, from.data(), kDibHeaderBytes);
        header->biSize = kDibHeaderBytes;
        header->biBitCount = 8;
        header->biClrUsed = 256;
        header->biClrImportant = 256;
        header->biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(layout.height));
        WriteGreyRamp(DibColours(to.data()));

        const BYTE* rowsIn = DibPixels(from.data(), layout);
        // The ramp takes 256 entries of 4 bytes, 1024 in all.
        BYTE* rowsOut = to.data() + kDibHeaderBytes + 1024;
        progress.SetTotal(static_cast<int32_t>(layout.height));
        // Source and result are both stored bottom-up, so the same y serves both, and progress
        // runs from the picture's lowest row. Only the strides differ.
        for (int64_t y = 0; y < layout.height; ++y) {
            if (progress.ReportUnit(static_cast<int32_t>(y)))
                return VE_CANCELLED;
            const BYTE* in = rowsIn + y * layout.stride;
            BYTE* out = rowsOut + y * stride;
            for (int64_t x = 0; x < layout.width; ++x)
                out[x] = GreyOf(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
        }
        to.Unlock();
        made = grey.Release();
    } else {
        from.Unlock();
        VeloqErrorCode code = CopyDib(source, &made);
        if (code != VE_SUCCESS)
            return code;
        // Takes charge of the copy, so that a failed lock or a stop request below does not leave
        // it behind.
        palisk::OwnedBlock copy(made, kUnit);
        palisk::LockedBlock to(copy.get(), kUnit);
        if (!to)
            return VE_OUT_OF_MEMORY;
        // Every entry the table holds, also when biClrUsed is 0.
        RGBQUAD* table = DibColours(to.data());
        progress.SetTotal(static_cast<int32_t>(layout.colours));
        for (uint64_t i = 0; i < layout.colours; ++i) {
            if (progress.ReportUnit(static_cast<int32_t>(i)))
                return VE_CANCELLED;
            BYTE value = GreyOf(table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed);
            table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = value;
        }
        to.Unlock();
        made = copy.Release();
    }
    // Does nothing visible to the 24-bit result, whose table is the ramp already, but remaps a
    // copied 8-bit image with 256 entries. The answer is ignored because 1- and 4-bit copies give
    // false and simply keep their greyed table. From here until the handle is stored nothing owns
    // made, so a return added in between would leak it.
    NormaliseGreyPalette(made);
    progress.ReportEnd();
    *result = made;
    return VE_SUCCESS;
}

// Asks only for a readable colour table, so the rows may be compressed. The fourth byte of an
// entry is not compared.
bool IsGreyDib(MemoryHandle image)
{
    if (image == nullptr)
        return false;
    palisk::LockedBlock block(image, kUnit);
    DibLayout layout;
    if (!block || !ReadDibLayout(block.data(), block.size(), DibCheck::ColourTable, &layout))
        return false;
    // A shorter table cannot be the full ramp, and the loop below reads 256 entries.
    if (layout.bits != 8 || layout.colours < 256)
        return false;
    const RGBQUAD* table = DibColours(block.data());
    for (int i = 0; i < 256; ++i) {
        if (table[i].rgbBlue != i || table[i].rgbGreen != i || table[i].rgbRed != i)
            return false;
    }
    return true;
}

// Works in place. If entry 7 is grey 200, pixels of value 7 become 200, and entry 200 of the new
// ramp shows the same grey.
bool NormaliseGreyPalette(MemoryHandle image)
{
    if (image == nullptr)
        return false;
    palisk::LockedBlock block(image, kUnit);
    DibLayout layout;
    if (!block || !ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &layout))
        return false;
    if (layout.bits != 8)
        return false;
    BITMAPINFOHEADER* header = Header(block.data());
    // At 8 bits a count of 0 means the full 256 entries.
    uint64_t entries = header->biClrUsed == 0 ? 256 : header->biClrUsed;
    RGBQUAD* table = DibColours(block.data());
    // The table is checked in full before anything is written, so an image refused here is
    // unchanged.
    if (entries == 16 || entries == 256) {
        for (uint64_t i = 0; i < entries; ++i) {
            if (table[i].rgbBlue != table[i].rgbGreen || table[i].rgbBlue != table[i].rgbRed)
                return false;
        }
    }
    if (entries != 256)
        return true;
    header->biClrUsed = 256;

    // The old levels must be saved before the ramp overwrites them.
    BYTE map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = table[i].rgbBlue;
    WriteGreyRamp(table);
    BYTE* pixels = DibPixels(block.data(), layout);
    // Runs over the row padding too, which does no harm: the map has an entry for each byte value,
    // and padding is not part of the picture.
    for (uint64_t i = 0; i < layout.imageBytes; ++i)
        pixels[i] = map[pixels[i]];
    return true;
}

// Reads the header fields directly, so compressed images and unusual depths can be measured as
// well.
VeloqErrorCode DibStats(MemoryHandle image, short* width, short* height, short* bits, int* grey)
{
    if (image == nullptr)
        return VE_INVALID_PARAMETER;
    // Set before the header is checked, so the flag is written even when the call then fails. It
    // also takes its own lock, which ends before the one below begins.
    if (grey != nullptr)
        *grey = IsGreyDib(image) ? 1 : 0;
    palisk::LockedBlock block(image, kUnit);
    if (!block || block.size() < kDibHeaderBytes)
        return VE_INVALID_PARAMETER;
    BITMAPINFOHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    // Sizes the 16-bit results cannot carry would come back as other sizes.
    if (header.biWidth <= 0 || header.biWidth > 0xFFFF || header.biHeight <= 0 ||
        header.biHeight > 0xFFFF)
        return VE_INVALID_PARAMETER;
    // A width of 40000 comes back as the short -25536; read as a WORD it is 40000 again.
    if (width != nullptr)
        *width = static_cast<short>(static_cast<WORD>(header.biWidth));
    if (height != nullptr)
        *height = static_cast<short>(static_cast<WORD>(header.biHeight));
    if (bits != nullptr)
        *bits = static_cast<short>(header.biBitCount);
    return VE_SUCCESS;
}

// Null covers both a bad source and a lack of memory. SubDib checks the source itself first in
// order to tell the two apart.
MemoryHandle CreateCompatibleDib(MemoryHandle source, LONG width, LONG height)
{
    if (width <= 0 || height <= 0 || !PLK_VerifyPLKHandle(source, kUnit, __LINE__))
        return nullptr;
    palisk::LockedBlock from(source, kUnit);
    DibLayout layout;
    if (!from || !ReadDibLayout(from.data(), from.size(), DibCheck::ColourTable, &layout))
        return nullptr;
    BITMAPINFOHEADER in;
    std::memcpy(&in, from.data(), sizeof in);
    // Palette images get a full table even if the source's is shorter, so each index a pixel can
    // hold has an entry. Above 8 bits the source's own count is kept.
    uint64_t entries = layout.bits <= 8 ? uint64_t{1} << layout.bits : in.biClrUsed;
    uint64_t bytes = PackedDibBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                    layout.bits, entries);
    // One spare byte after the rows.
    if (bytes == 0 || bytes + 1 > kLargestDibBytes)
        return nullptr;
    palisk::OwnedBlock image(PLK_GlobalAlloc(palisk::kMoveableZeroed, bytes + 1, kUnit, __LINE__),
                             kUnit);
    if (!image)
        return nullptr;
    palisk::LockedBlock to(image.get(), kUnit);
    if (!to)
        return nullptr;

    // A 40-byte header whatever the source's biSize, and uncompressed rows, which is what the
    // blank pixels are.
    BITMAPINFOHEADER* out = Header(to.data());
    out->biSize = kDibHeaderBytes;
    out->biWidth = width;
    out->biHeight = height;
    out->biPlanes = in.biPlanes;
    out->biBitCount = in.biBitCount;
    out->biCompression = BI_RGB;
    out->biSizeImage = static_cast<DWORD>(DibStride(static_cast<uint64_t>(width), layout.bits) *
                                          static_cast<uint64_t>(height));
    out->biXPelsPerMeter = in.biXPelsPerMeter;
    out->biYPelsPerMeter = in.biYPelsPerMeter;
    out->biClrUsed = static_cast<DWORD>(entries);
    out->biClrImportant =
        in.biClrImportant == 0 && layout.bits <= 8 ? in.biClrUsed : in.biClrImportant;
    // A source table may be shorter or longer than the new one. A 4-bit source with 10 colours has
    // 40 bytes copied, and the other six entries stay black from the zeroed block.
    uint64_t copied = std::min(layout.colours, entries);
    std::memcpy(DibColours(to.data()), DibColours(from.data()), 4 * copied);
    to.Unlock();
    return image.Release();
}

namespace {

// The source column (or row) of destination column l: first + l x 10000 / factor, as the
// fixed-point factor gives it; a factor of 0 (a shrink by more than 10000) is computed directly.
uint64_t SourcePlace(uint64_t first, uint64_t l, uint64_t factor, uint64_t span,
                     uint64_t destinationSpan)
{
    // The factor is the destination span times 10000 over the source span. Enlarging 100 to 200
    // gives 20000, so destination columns 2 and 3 both take offset 1.
    uint64_t offset = factor != 0 ? l * 10000 / factor : l * span / destinationSpan;
    // The factor was rounded down, which can push an offset too far: for a span of 20000 shrunk to
    // 3 it is 1, and l = 2 gives 20000, which is held to the last place, 19999.
    return first + std::min(offset, span - 1);
}

// Walks the source by adding up steps: the first is the absolute starting place, the others are
// distances from the column before. Steps count bytes at 24 bits and pixels at the other depths.
// Bytes of the output row beyond the last column are not written.
void SampleRow(const BYTE* in, BYTE* out, const uint32_t* steps, uint64_t columns, uint32_t bits)
{
    uint64_t at = 0;
    if (bits == 8) {
        for (uint64_t l = 0; l < columns; ++l) {
            at += steps[l];
            out[l] = in[at];
        }
    } else if (bits == 24) {
        for (uint64_t l = 0; l < columns; ++l) {
            at += steps[l];
            out[3 * l] = in[at];
            out[3 * l + 1] = in[at + 1];
            out[3 * l + 2] = in[at + 2];
        }
    } else if (bits == 4) {
        BYTE packed = 0;
        for (uint64_t l = 0; l < columns; ++l) {
            at += steps[l];
            BYTE nibble = (at & 1) ? in[at >> 1] & 0x0F : in[at >> 1] >> 4;
            packed = static_cast<BYTE>(packed << 4 | nibble);
            // The earlier pixel belongs in the high nibble, so a byte is stored after each odd
            // column.
            if (l & 1) {
                out[l >> 1] = packed;
                packed = 0;
            }
        }
        // With an odd width the last pixel is still in the low nibble and has to move up; the
        // spare nibble becomes 0.
        if (columns & 1)
            out[columns >> 1] = static_cast<BYTE>(packed << 4);
    } else {
        BYTE packed = 0;
        for (uint64_t l = 0; l < columns; ++l) {
            at += steps[l];
            BYTE bit = (in[at >> 3] >> (7 - (at & 7))) & 1;
            packed = static_cast<BYTE>(packed << 1 | bit);
            if ((l & 7) == 7) {
                out[l >> 3] = packed;
                packed = 0;
            }
        }
        // Leftover bits are moved to the top of the byte, where the leftmost pixels belong: 10
        // columns leave 2 bits, shifted by 6.
        if (columns & 7)
            out[columns >> 3] = static_cast<BYTE>(packed << (8 - (columns & 7)));
    }
}

} // namespace

// Works out the horizontal steps once, then applies them to each row it samples. The destination's
// own size sets the scale, and its header is not changed.
VeloqErrorCode StretchSubDib(MemoryHandle source, MemoryHandle destination, LONG x, LONG y,
                             LONG width, LONG height)
{
    // Sampling an image into itself would read rows it has already overwritten.
    if (source == nullptr || destination == nullptr || source == destination)
        return VE_INVALID_PARAMETER;
    palisk::LockedBlock from(source, kUnit);
    palisk::LockedBlock to(destination, kUnit);
    DibLayout in;
    DibLayout out;
    if (!from || !to || !ReadDibLayout(from.data(), from.size(), DibCheck::Pixels, &in) ||
        !ReadDibLayout(to.data(), to.size(), DibCheck::Pixels, &out))
        return VE_INVALID_PARAMETER;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || in.bits != out.bits)
        return VE_INVALID_PARAMETER;
    // The sums are made in 64 bits because a large x plus width could overflow a LONG.
    if (int64_t{x} + width > in.width || int64_t{y} + height > in.height)
        return VE_INVALID_PARAMETER;
    if (in.bits != 1 && in.bits != 4 && in.bits != 8 && in.bits != 24)
        return VE_INVALID_PARAMETER;

    uint64_t columns = static_cast<uint64_t>(out.width);
    uint64_t rows = static_cast<uint64_t>(out.height);
    uint64_t horizontal = columns * 10000 / static_cast<uint64_t>(width);
    uint64_t vertical = rows * 10000 / static_cast<uint64_t>(height);

    if (4 * columns > kLargestDibBytes)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock stepBlock(
        PLK_GlobalAlloc(palisk::kMoveableZeroed, 4 * columns, kUnit, __LINE__), kUnit);
    if (!stepBlock)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock stepLock(stepBlock.get(), kUnit);
    if (!stepLock)
        return VE_OUT_OF_MEMORY;
    // 32-bit steps: three times a column of a 24-bit image fits, as its stride does.
    auto* steps = reinterpret_cast<uint32_t*>(stepLock.data());
    // Only 24-bit rows are addressed by the byte; SampleRow splits packed pixels itself.
    uint32_t scale = in.bits == 24 ? 3 : 1;
    uint64_t previous = static_cast<uint64_t>(x);
    steps[0] = static_cast<uint32_t>(scale * previous);
    // SourcePlace never goes back as l grows, so the unsigned differences cannot wrap. With x =
    // 10, width 4 and 8 columns at 24 bits the source columns are 10, 10, 11, 11 and so on, and
    // the steps 30, 0, 3, 0.
    for (uint64_t l = 1; l < columns; ++l) {
        uint64_t column = SourcePlace(static_cast<uint64_t>(x), l, horizontal,
                                      static_cast<uint64_t>(width), columns);
        steps[l] = static_cast<uint32_t>(scale * (column - previous));
        previous = column;
    }

    const BYTE* rowsIn = DibPixels(from.data(), in);
    BYTE* rowsOut = DibPixels(to.data(), out);
    // Rows are counted from the bottom: the rectangle's lowest row comes first.
    uint64_t bottom = static_cast<uint64_t>(in.height - (int64_t{y} + height));
    uint64_t lastRow = 0;
    for (uint64_t k = 0; k < rows; ++k) {
        // With 100 source rows, y = 10 and height 20, bottom is 70, and the samples come from
        // storage rows 70 to 89.
        uint64_t row = SourcePlace(bottom, k, vertical, static_cast<uint64_t>(height), rows);
        BYTE* line = rowsOut + k * out.stride;
        // When enlarging, neighbouring rows often share a source row, and copying the finished
        // line saves sampling it again. The test on k is needed because lastRow starts at 0, a
        // real row number, and the first line has none before it.
        if (k > 0 && row == lastRow)
            std::memcpy(line, line - out.stride, out.stride);
        else
            SampleRow(rowsIn + row * in.stride, line, steps, columns, in.bits);
        lastRow = row;
    }
    return VE_SUCCESS;
}

// *destination is read as well as written, so the caller must set it to null or to an existing
// image first. With an existing image the two destination sizes are ignored.
VeloqErrorCode SubDib(MemoryHandle source, MemoryHandle* destination, LONG x, LONG y, LONG width,
                      LONG height, LONG destinationWidth, LONG destinationHeight)
{
    if (source == nullptr || destination == nullptr)
        return VE_INVALID_PARAMETER;
    if (*destination != nullptr)
        return StretchSubDib(source, *destination, x, y, width, height);
    if (destinationWidth <= 0 || destinationHeight <= 0)
        return VE_INVALID_PARAMETER;
    {
        // Tell an unreadable source (VE_INVALID_PARAMETER) from a shortage of memory
        // (VE_OUT_OF_MEMORY) before making anything.
        palisk::LockedBlock from(source, kUnit);
        DibLayout layout;
        if (!from || !ReadDibLayout(from.data(), from.size(), DibCheck::Pixels, &layout))
            return VE_INVALID_PARAMETER;
    }
    // The source proved readable and the sizes positive, so a null here is reported as a shortage
    // of memory.
    palisk::OwnedBlock made(CreateCompatibleDib(source, destinationWidth, destinationHeight),
                            kUnit);
    if (!made)
        return VE_OUT_OF_MEMORY;
    // The rectangle is checked only in this call. If it is refused, the new image is given back
    // and *destination stays null.
    VeloqErrorCode code = StretchSubDib(source, made.get(), x, y, width, height);
    if (code != VE_SUCCESS)
        return code;
    *destination = made.Release();
    return VE_SUCCESS;
}
