/*
 * Turns the bytes of bitmap, icon and cursor files into resource data, throwing FormatError for
 * input it can't accept. The bitmap path checks the information header and drops what precedes it.
 * The icon and cursor path validates the directory, then walks its entries once, copying out each
 * image and writing the matching group entry in the same step, so that images and group stay in
 * the same order and agree on ordinals. Sizes and offsets are checked against the file before
 * bytes are read through them.
 */
#include "image_files.h"

#include "byte_writer.h"

#include <cstring>

namespace rc {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;

bool IsPng(const std::vector<uint8_t>& image)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return image.size() >= 8 && std::memcmp(image.data(), kSignature, 8) == 0;
}

// Accepts a header size field of at least 40 that also fits inside the image, so the reads at
// offsets 4 to 15 in SplitIconFile stay within the data.
bool IsDib(const std::vector<uint8_t>& image)
{
    return image.size() >= 40 && ReadU32(image, 0) >= 40 && ReadU32(image, 0) <= image.size();
}

} // namespace

std::vector<uint8_t> BitmapResource(const std::vector<uint8_t>& file)
{
    // The extra 12 bytes are the smallest header accepted below, which also guarantees the four
    // bytes of the size field that is read next.
    if (file.size() < kFileHeaderSize + 12 || file[0] != 'B' || file[1] != 'M')
        throw FormatError("not a bitmap file");
    uint32_t headerSize = ReadU32(file, kFileHeaderSize);
    static const uint32_t kKnownHeaders[] = {12, 40, 52, 56, 64, 108, 124};
    bool known = false;
    for (uint32_t size : kKnownHeaders)
        known = known || size == headerSize;
    if (!known || headerSize > file.size() - kFileHeaderSize)
        throw FormatError("bitmap information header of unknown size");
    return std::vector<uint8_t>(file.begin() + kFileHeaderSize, file.end());
}

IconResources SplitIconFile(const std::vector<uint8_t>& file, IconKind kind, uint16_t firstId)
{
    const char* what = kind == IconKind::Icon ? "icon" : "cursor";
    if (file.size() < kDirectoryHeaderSize)
        throw FormatError(std::string(what) + " file too short");
    uint32_t expectedType = kind == IconKind::Icon ? 1 : 2;
    if (ReadU16(file, 0) != 0 || ReadU16(file, 2) != expectedType)
        throw FormatError(kind == IconKind::Icon ? "not an icon file" : "not a cursor file");
    uint32_t count = ReadU16(file, 4);
    if (count == 0)
        throw FormatError(std::string(what) + " file without images");
    // The product is taken in 64 bits so it can't wrap. Three images, for example, need 6 + 3 * 16
    // = 54 bytes.
    if (kDirectoryHeaderSize + static_cast<uint64_t>(count) * kDirectoryEntrySize > file.size())
        throw FormatError(std::string(what) + " directory longer than the file");
    // The last ordinal must fit 16 bits: firstId 65534 with two images ends at 65535 and passes,
    // with three it fails.
    if (static_cast<uint32_t>(firstId) + count - 1 > 0xFFFF)
        throw FormatError("too many icon and cursor images in one script");

    IconResources result;
    ByteWriter group;
    group.U16(0);
    group.U16(expectedType);
    group.U16(count);
    for (uint32_t k = 0; k < count; ++k) {
        size_t entry = kDirectoryHeaderSize + k * kDirectoryEntrySize;
        uint32_t width = file[entry];
        uint32_t height = file[entry + 1];
        uint32_t colorCount = file[entry + 2];
        uint32_t field4 = ReadU16(file, entry + 4); // planes, or the cursor's hot spot x
        uint32_t field6 = ReadU16(file, entry + 6); // bit count, or the hot spot y
        uint32_t bytes = ReadU32(file, entry + 8);
        uint32_t offset = ReadU32(file, entry + 12);
        // Subtracting the offset, once it is known to be within the file, avoids the 32-bit wrap
        // that offset + bytes could suffer.
        if (bytes == 0 || offset > file.size() || bytes > file.size() - offset)
            throw FormatError(std::string(what) + " image " + std::to_string(k) +
                              " lies outside the file");
        std::vector<uint8_t> image(file.begin() + offset, file.begin() + offset + bytes);
        bool dib = IsDib(image);
        if (!dib && !IsPng(image))
            throw FormatError(std::string(what) + " image " + std::to_string(k) +
                              " is neither a DIB nor a PNG");
        uint16_t id = static_cast<uint16_t>(firstId + k);

        if (kind == IconKind::Icon) {
            uint32_t planes = field4;
            uint32_t bitCount = field6;
            // A zero in the entry means the file left the value out, so both are taken from the
            // DIB header. A PNG has no such header and keeps the entry's values.
            if (dib && (planes == 0 || bitCount == 0)) {
                planes = ReadU16(image, 12);
                bitCount = ReadU16(image, 14);
            }
            group.U8(width);
            group.U8(height);
            group.U8(colorCount);
            group.U8(0);
            group.U16(planes);
            group.U16(bitCount);
            group.U32(bytes);
            group.U16(id);
            result.images.push_back(std::move(image));
        } else {
            // The cursor directory holds the image's own size (a DIB's height counts the mask
            // too) and its planes and bit count, which the file's entry replaces by the hot spot.
            uint32_t cursorWidth, cursorHeight, planes, bitCount;
            if (dib) {
                // Read as signed, so that a negative height is rejected below and not taken for a
                // huge one.
                int32_t dibWidth = static_cast<int32_t>(ReadU32(image, 4));
                int32_t dibHeight = static_cast<int32_t>(ReadU32(image, 8));
                if (dibWidth <= 0 || dibWidth > 0xFFFF || dibHeight <= 0 || dibHeight > 0xFFFF)
                    throw FormatError("cursor image " + std::to_string(k) +
                                      " has an implausible size");
                cursorWidth = static_cast<uint32_t>(dibWidth);
                cursorHeight = static_cast<uint32_t>(dibHeight);
                planes = ReadU16(image, 12);
                bitCount = ReadU16(image, 14);
            } else {
                // A directory byte can't hold 256, so 0 stands for it. The height is doubled to
                // match the DIB case: an entry of 0 by 0 gives 256 by 512.
                cursorWidth = width == 0 ? 256 : width;
                cursorHeight = 2 * (height == 0 ? 256 : height);
                planes = 1;
                bitCount = 32;
            }
            // Leaves room for the four hot spot bytes, which the group entry counts below.
            if (bytes > 0xFFFFFFFFu - 4)
                throw FormatError("cursor image too large");
            group.U16(cursorWidth);
            group.U16(cursorHeight);
            group.U16(planes);
            group.U16(bitCount);
            group.U32(bytes + 4);
            group.U16(id);
            ByteWriter cursor;
            cursor.U16(field4);
            cursor.U16(field6);
            cursor.Bytes(image);
            result.images.push_back(cursor.Take());
        }
    }
    result.group = group.Take();
    return result;
}

} // namespace rc
