/*
 * Brings a PNG read by the codec and the same PNG read by libpng into one plain form, so that
 * tests can compare them pixel by pixel. On the codec's side ReadWithCodec opens and reads the
 * file, then PictureOf turns the image and mask blocks into a Picture. On the other side
 * OracleDecode fills RawSamples and ExpectedPicture maps them into a Picture by the codec's rules;
 * that mapping needs no libpng, so hand-built samples work too. FirstDifference then compares the
 * two, an empty string meaning equal. FilterRow stands apart and applies a PNG row filter to raw
 * bytes.
 */
#pragma once
// PNG tests' helpers: a file read with the codec into plain pixels, the same file decoded by
// libpng (the test-only oracle, where installed) with the codec's documented mapping applied to
// libpng's raw samples, and source DIBs for the writer.

#include "formats_test_support.h"

#include <formats/png_image_codec.h>

#include <test_dibs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#if KINEMO_TEST_ORACLE_LIBPNG
#include <png.h>
#endif

namespace formats_test {

// A picture top row first: red, green, blue and the mask value per pixel.
struct Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Four bytes per pixel with no row padding: in a picture 32 wide, pixel (1, 2) starts at byte
    // (2 * 32 + 1) * 4 = 260.
    Bytes rgba;

    // Red lands in the top byte and the mask in the lowest, so one comparison covers both: opaque
    // blue is 0x0000FFFF, masked-out blue 0x0000FF00. The coordinates must lie inside the picture.
    uint32_t At(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

// Everything but the code keeps its default when opening or reading fails, so check the code
// before the other fields.
struct CodecRead
{
    VeloqErrorCode code = VE_SUCCESS;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
    int imageBits = 0;
    int maskBits = 0;
    Picture picture;
    Bytes palette;
    std::string comment;
};

// The picture of a 24-bit image and its 8-bit mask (each freed here).
inline Picture PictureOf(MemoryHandle image, MemoryHandle mask)
{
    Picture picture;
    Bytes imageBytes = test_dibs::BlockBytes(image);
    Bytes maskBytes = test_dibs::BlockBytes(mask);
    BITMAPINFOHEADER header = test_dibs::HeaderOf(imageBytes);
    picture.width = static_cast<uint32_t>(header.biWidth);
    picture.height = static_cast<uint32_t>(header.biHeight);
    picture.rgba.resize(size_t(picture.width) * picture.height * 4);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            // Red sits in bits 16 to 23 and blue in the lowest byte: 0xFF8000 is stored as 255,
            // 128, 0.
            uint32_t bgr = test_dibs::PixelAt(imageBytes, x, y);
            uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            p[0] = static_cast<uint8_t>(bgr >> 16);
            p[1] = static_cast<uint8_t>(bgr >> 8);
            p[2] = static_cast<uint8_t>(bgr);
            // Without a mask each pixel counts as opaque, the same 255 that ExpectedPicture starts
            // from, so images with and without a mask compare alike.
            p[3] =
                maskBytes.empty() ? 255 : static_cast<uint8_t>(test_dibs::PixelAt(maskBytes, x, y));
        }
    }
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(mask);
    return picture;
}

inline CodecRead ReadWithCodec(const std::string& path, StreamMode mode = StreamMode::Reading)
{
    CodecRead result;
    CPngImageCodec codec;
    result.code = codec.Open(path.c_str(), mode);
    if (result.code != VE_SUCCESS)
        return result;
    result.code = codec.ReadPng();
    if (result.code != VE_SUCCESS) {
        // Checked here so that any test that provokes a failed read also proves that no image or
        // mask is left to take.
        EXPECT_EQ(codec.TakeImage(), nullptr) << "a failed read keeps nothing";
        EXPECT_EQ(codec.TakeMask(), nullptr) << "a failed read keeps nothing";
        return result;
    }
    result.bitDepth = codec.GetBitDepth();
    result.colourType = codec.GetColourType();
    result.interlaced = codec.IsInterlaced();
    MemoryHandle image = codec.TakeImage();
    MemoryHandle mask = codec.TakeMask();
    // The headers must be read before PictureOf, which frees both blocks.
    result.imageBits = test_dibs::HeaderOf(test_dibs::BlockBytes(image)).biBitCount;
    result.maskBits = test_dibs::HeaderOf(test_dibs::BlockBytes(mask)).biBitCount;
    result.picture = PictureOf(image, mask);
    // Room for 256 entries of three bytes, the largest palette a PNG can hold. GetPalette's result
    // counts entries, not bytes, hence the factor of 3 below.
    BYTE rgb[768];
    int count = codec.GetPalette(rgb);
    result.palette.assign(rgb, rgb + 3 * count);
    result.comment = static_cast<const char*>(codec.GetComment());
    return result;
}

// The filters written out plainly, as the standard defines them.
inline Bytes FilterRow(int filter, const Bytes& row, const Bytes& previous, size_t bytesPerPixel)
{
    Bytes out(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        // The neighbours are the byte one pixel to the left, the one above and the one above left.
        // Those outside the image count as 0; an empty previous row stands for the first row.
        int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        int b = previous.empty() ? 0 : previous[i];
        int c = i >= bytesPerPixel && !previous.empty() ? previous[i - bytesPerPixel] : 0;
        // Stays 0 for filter 0, which therefore copies the row unchanged.
        int predictor = 0;
        if (filter == 1)
            predictor = a;
        else if (filter == 2)
            predictor = b;
        else if (filter == 3)
            predictor = (a + b) / 2;
        else if (filter == 4) {
            int p = a + b - c;
            int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // The order settles ties: left, then above, then above left. With a = 12, b = 6, c =
            // 10, p is 8 and the distances are 4, 2 and 2, so b is chosen over c.
            predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // The difference wraps modulo 256: 5 less a predictor of 10 is stored as 251, and a reader
        // adding 10 gets 261, which wraps back to 5.
        out[i] = static_cast<uint8_t>(row[i] - predictor);
    }
    return out;
}

// Where the two pictures first differ, for a readable failure.
inline std::string FirstDifference(const Picture& expected, const Picture& actual)
{
    // Must come first: the loops index both pictures by the expected size and would run past a
    // smaller actual one.
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(expected.width) + "x" + std::to_string(expected.height) +
               " against " + std::to_string(actual.width) + "x" + std::to_string(actual.height);
    for (uint32_t y = 0; y < expected.height; ++y) {
        for (uint32_t x = 0; x < expected.width; ++x) {
            if (expected.At(x, y) != actual.At(x, y)) {
                char text[128];
                std::snprintf(text, sizeof text, "(%u, %u): expected RGBA %08X, got %08X", x, y,
                              expected.At(x, y), actual.At(x, y));
                return text;
            }
        }
    }
    return {};
}

// The raw samples of a PNG image, every row of the full image (interlacing undone), as libpng
// or a test's own builder gives them.
struct RawSamples
{
    // ExpectedPicture does not look at this flag, so callers check it first; after a failure the
    // other fields may be only partly filled.
    bool ok = false;
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    // Packed as in the PNG: 16-bit samples high byte first, samples under 8 bits from the top bit
    // down.
    std::vector<Bytes> rows;
    Bytes palette;      // red, green, blue
    Bytes paletteAlpha; // tRNS of an indexed image
    bool hasColourKey = false;
    uint16_t keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
};

// The picture the codec's rules make of libpng's raw samples: grey levels spread over 0..255
// by integer steps of 255 / (2^depth - 1), 16-bit samples by their high byte, palette colours
// (black past the palette), alpha channels into the mask, and mask 0 wherever the colour equals
// a transparent colour (palette entries of alpha 0, the grey or RGB key by its high byte for 16
// bits).
inline Picture ExpectedPicture(const RawSamples& raw)
{
    Picture picture;
    picture.width = raw.width;
    picture.height = raw.height;
    picture.rgba.resize(size_t(raw.width) * raw.height * 4);
    const int depth = raw.depth;
    // The index counts samples, not pixels, so callers multiply x by the channel count.
    auto sample = [&](const Bytes& row, size_t index) -> uint32_t {
        if (depth == 16)
            return row[2 * index]; // high byte
        if (depth == 8)
            return row[index];
        size_t bit = index * depth;
        // At depth 2, sample 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked
        // with 3.
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    auto greyLevel = [&](uint32_t value) -> uint8_t {
        if (depth >= 8)
            return static_cast<uint8_t>(value);
        const uint32_t entries = 1u << depth;
        // Depth 2 has steps of 85, giving 0, 85, 170 and 255; depth 4 has steps of 17.
        return static_cast<uint8_t>(value * (255 / (entries - 1)));
    };
    // Holds colours rather than palette indices, so an opaque entry that shares its colour with a
    // transparent one is cut out too.
    std::vector<uint32_t> keys;
    auto key = [](uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | g << 8 | b; };
    if (raw.colourType == 3) {
        // The alpha list may be shorter than the palette; entries beyond its end add no key.
        for (size_t i = 0; i < raw.paletteAlpha.size() && 3 * i < raw.palette.size(); ++i) {
            if (raw.paletteAlpha[i] == 0)
                keys.push_back(
                    key(raw.palette[3 * i], raw.palette[3 * i + 1], raw.palette[3 * i + 2]));
        }
    } else if (raw.hasColourKey && raw.colourType == 0) {
        // With 16 bits, keys 0x1234 and 0x12FF both become level 0x12, as the samples do.
        uint32_t level = depth == 16 ? raw.keyGrey >> 8 : raw.keyGrey;
        // A key beyond the depth's range, such as 16 at depth 4, matches no sample and is dropped.
        if (level < (depth >= 8 ? 256u : 1u << depth)) {
            uint8_t g = greyLevel(level);
            keys.push_back(key(g, g, g));
        }
    } else if (raw.hasColourKey && raw.colourType == 2) {
        const int shift = depth == 16 ? 8 : 0;
        keys.push_back(key(static_cast<uint8_t>(raw.keyRed >> shift),
                           static_cast<uint8_t>(raw.keyGreen >> shift),
                           static_cast<uint8_t>(raw.keyBlue >> shift)));
    }
    for (uint32_t y = 0; y < raw.height; ++y) {
        const Bytes& row = raw.rows[y];
        for (uint32_t x = 0; x < raw.width; ++x) {
            uint8_t r = 0, g = 0, b = 0, a = 255;
            switch (raw.colourType) {
            case 0:
                r = g = b = greyLevel(sample(row, x));
                break;
            case 3: {
                uint32_t index = sample(row, x);
                // With two entries (6 bytes), index 1 needs byte 5 and passes, while index 2 needs
                // byte 8 and stays black.
                if (3 * index + 2 < raw.palette.size()) {
                    r = raw.palette[3 * index];
                    g = raw.palette[3 * index + 1];
                    b = raw.palette[3 * index + 2];
                }
                break;
            }
            case 4:
                // No spreading is needed, since PNG allows grey with alpha only at 8 and 16 bits.
                r = g = b = static_cast<uint8_t>(sample(row, 2 * x));
                a = static_cast<uint8_t>(sample(row, 2 * x + 1));
                break;
            case 2:
                r = static_cast<uint8_t>(sample(row, 3 * x));
                g = static_cast<uint8_t>(sample(row, 3 * x + 1));
                b = static_cast<uint8_t>(sample(row, 3 * x + 2));
                break;
            case 6:
                r = static_cast<uint8_t>(sample(row, 4 * x));
                g = static_cast<uint8_t>(sample(row, 4 * x + 1));
                b = static_cast<uint8_t>(sample(row, 4 * x + 2));
                a = static_cast<uint8_t>(sample(row, 4 * x + 3));
                break;
            default:
                break;
            }
            // Compares the colour after mapping, so 16-bit pixels differing only in low bytes
            // match alike. For types 4 and 6 the list is empty and the alpha channel stands.
            if (std::find(keys.begin(), keys.end(), key(r, g, b)) != keys.end())
                a = 0;
            uint8_t* p = &picture.rgba[(size_t(y) * raw.width + x) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
    return picture;
}

#if KINEMO_TEST_ORACLE_LIBPNG

// A file decoded by libpng.
inline RawSamples OracleDecode(const std::string& path)
{
    RawSamples raw;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return raw;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> pointers;
    // With no error handler given, libpng reports a fatal error by jumping back to this setjmp, so
    // any later failure ends in this cleanup.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        raw.ok = false;
        return raw;
    }
    // The codec does not compare checksums; neither does the oracle.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_init_io(png, file);
    png_read_info(png, info);
    raw.width = png_get_image_width(png, info);
    raw.height = png_get_image_height(png, info);
    raw.depth = png_get_bit_depth(png, info);
    raw.colourType = png_get_color_type(png, info);
    raw.interlace = png_get_interlace_type(png, info);
    png_colorp palette = nullptr;
    int paletteCount = 0;
    // Asked for whatever the colour type, because truecolour files may carry a suggested palette
    // as well.
    if (png_get_PLTE(png, info, &palette, &paletteCount)) {
        for (int i = 0; i < paletteCount; ++i) {
            raw.palette.push_back(palette[i].red);
            raw.palette.push_back(palette[i].green);
            raw.palette.push_back(palette[i].blue);
        }
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    // The palette and transparency data belong to libpng's structures, so they are copied out
    // before those are destroyed.
    if (png_get_tRNS(png, info, &alpha, &alphaCount, &key)) {
        if (raw.colourType == PNG_COLOR_TYPE_PALETTE) {
            raw.paletteAlpha.assign(alpha, alpha + alphaCount);
        } else if (key) {
            raw.hasColourKey = true;
            raw.keyGrey = key->gray;
            raw.keyRed = key->red;
            raw.keyGreen = key->green;
            raw.keyBlue = key->blue;
        }
    }
    // Must precede png_read_update_info; it lets png_read_image run all the passes and deliver
    // full rows. No other transformation is requested, so the samples stay raw.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    raw.rows.assign(raw.height, Bytes(rowBytes));
    // These pointers go into the row buffers, so raw.rows must not be resized before the image is
    // read.
    for (auto& row : raw.rows)
        pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    // Set last, once everything up to the end of the file has been read without an error.
    raw.ok = true;
    return raw;
}

#endif // KINEMO_TEST_ORACLE_LIBPNG

} // namespace formats_test
