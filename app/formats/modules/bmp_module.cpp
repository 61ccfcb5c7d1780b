// The BMP module (type 1 and 6) on its own code: Windows and OS/2 headers, 1 to 32 bits,
// RLE4 and RLE8, bit fields, bottom-up and top-down rows in.
#include "module_support.h"

#include <format_modules/still_image_modules.h>

#include <algorithm>
#include <cstring>

namespace {

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters. The
// cast comes before the shift because a plain byte would be shifted as a signed int. Callers check
// the bounds.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Filled by ReadHeader and meaningful only when that succeeds. Offsets count from the start of the
// file.
struct Header
{
    int64_t width = 0;
    int64_t height = 0; // always positive; topDown says the order
    bool topDown = false;
    int bits = 0;
    uint32_t compression = 0;
    // In the order red, green, blue, alpha; the decoder reads the first three.
    uint32_t masks[4] = {};
    // Table entries really present in the file, which can be fewer than the bit depth allows.
    int colours = 0;
    size_t colourOffset = 0;
    int colourBytes = 4;
    size_t pixelOffset = 0;
    int32_t xPerMetre = 0;
    bool os2 = false;
};

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// Validates everything the decoders rely on, so they need no further test of depth, compression or
// sign. It does not check that the pixel data is complete; that is left to the decoders.
VeloqErrorCode ReadHeader(const std::vector<uint8_t>& file, Header* h)
{
    // 26 bytes are the 14 of the file header plus the 12 of the smallest info header.
    if (file.size() < 26 || file[0] != 'B' || file[1] != 'M')
        return VE_NOT_BMP;
    h->pixelOffset = Le32(&file[10]);
    const uint32_t size = Le32(&file[14]);
    // The test above keeps this subtraction from wrapping, and passing it means the whole info
    // header lies in the file.
    if (size < 12 || size > file.size() - 14)
        return VE_NOT_BMP;
    const uint8_t* p = &file[14];
    // This short header has 16-bit sizes and no compression field, so compression stays at kRgb;
    // its colour entries take three bytes.
    if (size == 12) {
        h->os2 = true;
        h->width = Le16(p + 4);
        h->height = Le16(p + 6);
        h->bits = Le16(p + 10);
        h->colourBytes = 3;
    } else {
        if (size < 40)
            return VE_NOT_BMP;
        h->width = static_cast<int32_t>(Le32(p + 4));
        const auto height = static_cast<int32_t>(Le32(p + 8));
        h->topDown = height < 0;
        // Widened before the sign change, because the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        h->height = height < 0 ? -int64_t(height) : height;
        h->bits = Le16(p + 14);
        h->compression = Le32(p + 16);
        h->xPerMetre = static_cast<int32_t>(Le32(p + 24));
        // Capped while still unsigned, so that a huge count cannot turn negative in the int. The
        // limit for the bit depth follows below.
        h->colours = static_cast<int>(std::min<uint32_t>(Le32(p + 32), 1u << 16));
        h->os2 = size == 64 || size == 16;
    }
    h->colourOffset = 14 + size;
    if (h->width <= 0 || h->height <= 0)
        return VE_NOT_BMP;
    const int bits = h->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return VE_NOT_BMP;
    // DecodeRle always builds from the bottom row up, so run-length data marked as top-down is
    // refused.
    if (h->topDown && (h->compression == kRle8 || h->compression == kRle4))
        return VE_NOT_BMP;
    if ((h->compression == kRle8 && bits != 8) || (h->compression == kRle4 && bits != 4))
        return VE_NOT_BMP;
    if (h->compression == kBitFields || h->compression == kAlphaBitFields) {
        if (bits != 16 && bits != 32)
            return VE_NOT_BMP;
        const int count = h->compression == kAlphaBitFields ? 4 : 3;
        // Version 4 and 5 headers hold the masks; a plain header has them after it.
        const size_t at = size >= 52 ? 14 + 40 : 14 + size;
        if (at + 4 * size_t(count) > file.size())
            return VE_NOT_BMP;
        for (int i = 0; i < count; ++i)
            h->masks[i] = Le32(&file[at + 4 * i]);
        if (size < 52)
            h->colourOffset += 4 * size_t(count);
    } else if (h->compression != kRgb && h->compression != kRle8 && h->compression != kRle4) {
        return VE_NOT_BMP;
    } else if (bits == 16) {
        // Without masks in the file, 16-bit pixels are read as five bits per channel with the top
        // bit ignored.
        h->masks[0] = 0x7C00, h->masks[1] = 0x03E0, h->masks[2] = 0x001F;
    } else if (bits == 32) {
        h->masks[0] = 0xFF0000, h->masks[1] = 0xFF00, h->masks[2] = 0xFF;
    }
    if (bits <= 8) {
        const int most = 1 << bits;
        // A count of 0 stands for the full table, 256 entries at 8 bits.
        if (h->colours == 0 || h->colours > most)
            h->colours = most;
        // The table ends where the pixels start; a shorter one keeps what is there.
        const size_t end = std::min(h->pixelOffset, file.size());
        // With a 40-byte header the table starts at 54. Pixels at 1078 leave room for (1078 - 54)
        // / 4 = 256 entries, pixels at 454 for 100. A pixel offset in front of the table gives 0
        // and not a wrapped difference.
        const size_t room = end > h->colourOffset ? (end - h->colourOffset) / h->colourBytes : 0;
        h->colours = static_cast<int>(std::min<size_t>(size_t(h->colours), room));
    } else {
        h->colours = 0;
    }
    if (h->pixelOffset >= file.size())
        return VE_NOT_BMP;
    return VE_SUCCESS;
}

// A channel of a bit-field pixel scaled to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    // An empty mask has no lowest set bit, and the loop below would never end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    int width = 0;
    while (mask & (1u << width))
        ++width;
    // Mask 0x03E0 gives shift 5 and width 5, so the value lies between 0 and 31. The width counts
    // only the unbroken run of bits from the lowest one.
    const uint32_t value = (pixel >> shift) & ((1u << width) - 1);
    if (width >= 8)
        return static_cast<uint8_t>(value >> (width - 8));
    // Scales with rounding, so that the largest value reaches 255. A five-bit 16 becomes (16 * 255
    // + 15) / 31 = 132, and 31 becomes 255.
    return static_cast<uint8_t>((value * 255 + ((1u << width) - 1) / 2) / ((1u << width) - 1));
}

void SetIndex(uint8_t* row, int bits, int64_t x, unsigned index)
{
    if (bits == 8)
        row[x] = static_cast<uint8_t>(index);
    else {
        // The left pixel of a pair is the high half of the byte: x = 4 writes the high half of
        // byte 2, x = 5 the low half. The other half is kept.
        const int shift = (x % 2) ? 0 : 4;
        row[x / 2] =
            static_cast<uint8_t>((row[x / 2] & ~(0xF << shift)) | ((index & 0xF) << shift));
    }
}

// RLE runs into the image's rows (bottom-up, as the file has them); what lies outside is cut.
VeloqErrorCode DecodeRle(const std::vector<uint8_t>& file, const Header& h, modules::NewDib* dib)
{
    size_t at = h.pixelOffset;
    int64_t x = 0, y = 0; // y counts from the bottom
    // Turns the file's count from the bottom into the DIB's count from the top: in an image of 10
    // rows, 0 becomes 9.
    auto row = [&](int64_t fromBottom) { return dib->Row(h.height - 1 - fromBottom); };
    while (at + 1 < file.size()) {
        const unsigned count = file[at], value = file[at + 1];
        at += 2;
        if (count > 0) {
            uint8_t* target = y < h.height ? row(y) : nullptr;
            for (unsigned i = 0; i < count; ++i, ++x) {
                // A 4-bit run alternates the two halves of its byte, high first: count 5 with
                // value 0x12 gives 1, 2, 1, 2, 1.
                const unsigned index = h.bits == 8 ? value : (i % 2 ? value & 0xF : value >> 4);
                // x moves on even where nothing is written, so an overlong run is cut at the right
                // edge and does not wrap into the next row.
                if (target && x < h.width)
                    SetIndex(target, h.bits, x, index);
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return VE_SUCCESS;
        } else if (value == 2) { // delta
            if (at + 1 >= file.size())
                return VE_NOT_BMP;
            // Moves right and up from the current place; the pixels passed over are not written.
            x += file[at];
            y += file[at + 1];
            at += 2;
        } else { // absolute run
            // Five 4-bit pixels take three bytes. The whole run must be in the file, since the
            // loop below reads it without further tests.
            const unsigned bytes = h.bits == 8 ? value : (value + 1) / 2;
            if (at + bytes > file.size())
                return VE_NOT_BMP;
            uint8_t* target = y < h.height ? row(y) : nullptr;
            for (unsigned i = 0; i < value; ++i, ++x) {
                const unsigned index =
                    h.bits == 8 ? file[at + i]
                                : (i % 2 ? file[at + i / 2] & 0xF : file[at + i / 2] >> 4);
                if (target && x < h.width)
                    SetIndex(target, h.bits, x, index);
            }
            // Absolute runs are padded to an even length, so those three bytes advance by four.
            // Without this, the next pair would be read one byte off.
            at += bytes + (bytes & 1);
        }
        // Reached by a line end or a delta. No row is left then, so the remaining data is ignored
        // and the image counts as complete.
        if (y >= h.height)
            return VE_SUCCESS;
    }
    // Files that end without the end-of-bitmap mark keep what they hold.
    return VE_SUCCESS;
}

VeloqErrorCode DecodeRows(const std::vector<uint8_t>& file, const Header& h, modules::NewDib* dib)
{
    // Rows in the file fill up to four bytes. A width of 5 at 24 bits needs last = 15 bytes and
    // has a stride of 16.
    const uint64_t stride = ((uint64_t(h.width) * h.bits + 31) / 32) * 4;
    const uint64_t last = (uint64_t(h.width) * h.bits + 7) / 8;
    // The last row's padding may be missing; nothing else may be.
    if (h.pixelOffset + stride * uint64_t(h.height - 1) + last > file.size())
        return VE_NOT_BMP;
    for (int64_t r = 0; r < h.height; ++r) {
        const int64_t fromTop = h.topDown ? r : h.height - 1 - r;
        const uint8_t* source = &file[h.pixelOffset + stride * uint64_t(r)];
        uint8_t* target = dib->Row(fromTop);
        if (h.bits <= 8 || h.bits == 24) {
            // These depths are laid out alike in file and DIB. Only the used bytes are copied,
            // because the padding of the final row may not exist.
            std::memcpy(target, source, static_cast<size_t>(last));
            continue;
        }
        for (int64_t x = 0; x < h.width; ++x) {
            const uint32_t pixel = h.bits == 16 ? Le16(source + 2 * x) : Le32(source + 4 * x);
            // The DIB stores blue first, so the masks are taken in reverse order. An alpha value
            // in the pixel is dropped.
            target[3 * x] = Channel(pixel, h.masks[2]);
            target[3 * x + 1] = Channel(pixel, h.masks[1]);
            target[3 * x + 2] = Channel(pixel, h.masks[0]);
        }
    }
    return VE_SUCCESS;
}

} // namespace

// Reads the file and its header, then delivers the facts alone or decodes and delivers the image
// with them. An error on the way returns before anything is delivered.
VeloqErrorCode BmpReadEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    std::vector<uint8_t> file;
    VeloqErrorCode code = modules::ReadWholeFile(record->firstPath, &file);
    if (code)
        return code;
    Header h;
    code = ReadHeader(file, &h);
    if (code)
        return code;
    // Tested before any image memory is requested, since a small file can claim an enormous size.
    if (uint64_t(h.width) * uint64_t(h.height) > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    modules::ImageFacts facts;
    facts.width = static_cast<int32_t>(h.width);
    facts.height = static_cast<int32_t>(h.height);
    // Pixels of 16 and 32 bits are expanded to 24, and the facts describe the delivered image, not
    // the file's depth.
    facts.bits = static_cast<uint16_t>(h.bits <= 8 ? h.bits : 24);
    facts.fileBytes = file.size();
    if (h.xPerMetre > 0) {
        facts.resolution = h.xPerMetre / 100.0;
        facts.unit = 2;
    }
    // The pixels are not looked at on this path, so a file with damaged pixel data still yields
    // its facts.
    if (!modules::WantsImage(record))
        return modules::Deliver(record, facts, nullptr);
    modules::NewDib dib;
    // The table gets its full size for the depth, even if the file holds fewer entries, so any
    // index finds a place in it.
    code = dib.Create(h.width, h.height, facts.bits, h.bits <= 8 ? 1 << h.bits : 0);
    if (code)
        return code;
    for (int i = 0; i < h.colours; ++i) {
        const uint8_t* entry = &file[h.colourOffset + size_t(i) * h.colourBytes];
        // Three bytes are copied whichever entry size the file has; the target always steps by
        // four.
        std::memcpy(dib.Colours() + 4 * i, entry, 3);
    }
    code = h.compression == kRle8 || h.compression == kRle4 ? DecodeRle(file, h, &dib)
                                                            : DecodeRows(file, h, &dib);
    if (code)
        return code;
    // Gives up the DIB only here, once decoding has succeeded.
    return modules::Deliver(record, facts, dib.Release());
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// One row of indices as RLE runs: repeats as encoded runs, the rest as absolute runs of at
// least three pixels (shorter ones as runs of one), then the end of line.
void EncodeRleRow(const std::vector<uint8_t>& indices, int bits, std::vector<uint8_t>& out)
{
    const size_t n = indices.size();
    size_t x = 0;
    // Appends the pixels of an absolute run and the padding byte that DecodeRle skips. An odd
    // number of 4-bit pixels leaves the last low half at 0.
    auto pack = [&](size_t from, size_t count) {
        if (bits == 8) {
            out.insert(out.end(), indices.begin() + long(from),
                       indices.begin() + long(from + count));
        } else {
            for (size_t i = 0; i < count; i += 2) {
                const uint8_t high = indices[from + i];
                const uint8_t low = i + 1 < count ? indices[from + i + 1] : 0;
                out.push_back(static_cast<uint8_t>(high << 4 | low));
            }
        }
        const size_t bytes = bits == 8 ? count : (count + 1) / 2;
        if (bytes & 1)
            out.push_back(0);
    };
    while (x < n) {
        // The length must fit one byte, so a stretch of 300 equal pixels becomes runs of 255 and
        // 45.
        size_t run = 1;
        // RLE4 runs alternate two values; only equal ones are gathered here.
        while (x + run < n && run < 255 && indices[x + run] == indices[x])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(bits == 8 ? indices[x]
                                    : static_cast<uint8_t>(indices[x] << 4 | indices[x]));
            x += run;
            continue;
        }
        size_t literal = 1;
        // Grows until the next two pixels are equal, leaving those to an encoded run. For 1 2 3 3
        // 3 it stops at two pixels; at 8 bits the row becomes 1 1, 1 2, 3 3 and the line end 0 0.
        while (x + literal < n && literal < 255 &&
               !(x + literal + 1 < n && indices[x + literal] == indices[x + literal + 1]))
            ++literal;
        // After a zero byte, the values 0, 1 and 2 mean line end, bitmap end and delta, so an
        // absolute run can't be shorter than three.
        if (literal >= 3) {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(literal));
            pack(x, literal);
        } else {
            for (size_t i = 0; i < literal; ++i) {
                out.push_back(1);
                out.push_back(bits == 8 ? indices[x + i]
                                        : static_cast<uint8_t>(indices[x + i] << 4));
            }
        }
        x += literal;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

// Field 8: 10 an OS/2 header, 11 Windows; field 12: 7 RLE (4 and 8 bits, Windows), 1 none.
VeloqErrorCode BmpWriteEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    // The pixels are encoded before the headers are put together, because the headers hold the
    // encoded size. The file is written in one call at the end, so an earlier error leaves the
    // target path untouched.
    modules::SourceDib dib;
    VeloqErrorCode code = dib.Take(record);
    if (code)
        return code;
    const bool os2 = modules::ImageBlockField(record, 8, 4) == 10;
    const int bits = dib.Bits() <= 8 ? dib.Bits() : 24;
    // A request for RLE that the depth or the OS/2 header can't carry is written uncompressed,
    // without an error.
    const bool rle =
        !os2 && modules::ImageBlockField(record, 12, 4) == 7 && (bits == 4 || bits == 8);
    const int colours = bits <= 8 ? 1 << bits : 0;
    const uint32_t headerSize = os2 ? 12 : 40;
    const int entryBytes = os2 ? 3 : 4;
    const uint64_t stride = ((uint64_t(dib.Width()) * bits + 31) / 32) * 4;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> indices(size_t(dib.Width()));
    std::vector<uint8_t> bgr(size_t(dib.Width()) * 3);
    for (int32_t r = 0; r < dib.Height(); ++r) {
        const int32_t y = dib.Height() - 1 - r; // bottom-up
        if (rle) {
            const uint8_t* row = dib.Row(y);
            for (int32_t x = 0; x < dib.Width(); ++x)
                indices[size_t(x)] = static_cast<uint8_t>(dib.Index(row, x));
            EncodeRleRow(indices, bits, pixels);
        } else if (bits <= 8) {
            const uint8_t* row = dib.Row(y);
            pixels.insert(pixels.end(), row, row + stride);
        } else {
            dib.RowAsBgr(y, bgr.data());
            pixels.insert(pixels.end(), bgr.begin(), bgr.end());
            // Fills the row up to the stride: 15 bytes of colour for a width of 5 get one zero
            // byte.
            pixels.resize(pixels.size() + size_t(stride - bgr.size()), 0);
        }
    }
    if (rle) {
        // The end-of-bitmap mark follows the line end that EncodeRleRow has put after the last
        // row.
        pixels.push_back(0);
        pixels.push_back(1);
    }
    std::vector<uint8_t> out = {'B', 'M'};
    // For 8 bits with a Windows header this is 14 + 40 + 256 * 4 = 1078; with an OS/2 header, 14 +
    // 12 + 256 * 3 = 794.
    const uint32_t offset = 14 + headerSize + uint32_t(colours * entryBytes);
    Put32(out, offset + uint32_t(pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, headerSize);
    if (os2) {
        // The OS/2 header holds sizes in 16 bits, and a larger one would be cut without notice.
        if (dib.Width() > 65535 || dib.Height() > 65535)
            return VE_INVALID_PARAMETER;
        Put16(out, static_cast<uint16_t>(dib.Width()));
        Put16(out, static_cast<uint16_t>(dib.Height()));
        Put16(out, 1);
        Put16(out, static_cast<uint16_t>(bits));
    } else {
        Put32(out, static_cast<uint32_t>(dib.Width()));
        Put32(out, static_cast<uint32_t>(dib.Height()));
        Put16(out, 1);
        Put16(out, static_cast<uint16_t>(bits));
        Put32(out, rle ? (bits == 8 ? kRle8 : kRle4) : kRgb);
        Put32(out, uint32_t(pixels.size()));
        // Negative values become 0, which stands for no stated resolution. The horizontal value
        // serves both directions.
        const int32_t ppm = std::max(dib.XPerMetre(), 0);
        Put32(out, uint32_t(ppm));
        Put32(out, uint32_t(ppm));
        Put32(out, uint32_t(colours));
        Put32(out, 0);
    }
    for (int i = 0; i < colours; ++i) {
        static const uint8_t kNone[4] = {};
        // The pixel offset counts on a full table, so entries the source lacks are written as
        // black and not left out.
        const uint8_t* entry = i < dib.Colours() ? dib.Table() + 4 * i : kNone;
        out.insert(out.end(), entry, entry + entryBytes);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return modules::WriteWholeFile(record->firstPath, out);
}
