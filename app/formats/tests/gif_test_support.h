#pragma once
// GIF tests' helpers: a file read into a gif::Document with its composed pictures, expected
// pictures from raw RGBA files or PNGs (read with the project's PNG codec), and a comparison
// that names the first differing pixel.

#include "png_test_support.h"

#include "gif_document.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace formats_test {

inline gif::Picture PictureFromRgbaFile(const std::string& path, uint32_t width, uint32_t height)
{
    gif::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba = ReadBytes(path);
    return picture;
}

inline gif::Picture PictureFromPng(const std::string& path)
{
    CodecRead read = ReadWithCodec(path);
    EXPECT_EQ(read.code, VE_SUCCESS) << path;
    gif::Picture picture;
    picture.width = read.picture.width;
    picture.height = read.picture.height;
    picture.rgba = read.picture.rgba;
    return picture;
}

// Alpha is compared as covered or not; colours only where covered, since what shows through an
// uncovered pixel is the viewer's choice.
inline std::string PictureDifference(const gif::Picture& expected, const gif::Picture& actual)
{
    if (expected.width != actual.width || expected.height != actual.height) {
        std::ostringstream text;
        text << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
             << "x" << expected.height;
        return text.str();
    }
    if (expected.rgba.size() != size_t(expected.width) * expected.height * 4)
        return "expected picture has " + std::to_string(expected.rgba.size()) + " bytes";
    for (uint32_t y = 0; y < expected.height; ++y) {
        for (uint32_t x = 0; x < expected.width; ++x) {
            const size_t at = (size_t(y) * expected.width + x) * 4;
            const uint8_t* e = &expected.rgba[at];
            const uint8_t* a = &actual.rgba[at];
            const bool expectedCovered = e[3] != 0;
            const bool actualCovered = a[3] != 0;
            if (expectedCovered != actualCovered ||
                (expectedCovered && std::memcmp(e, a, 3) != 0)) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "pixel (%u,%u): %02x%02x%02x%02x, expected %02x%02x%02x%02x", x, y,
                              a[0], a[1], a[2], a[3], e[0], e[1], e[2], e[3]);
                return text;
            }
        }
    }
    return {};
}

} // namespace formats_test

namespace formats_test {

// A GIF put together byte by byte. Image data comes from a plain encoder that writes every
// pixel as its own code and clears before the code width would grow: an oracle independent of
// the writer's.
class GifBytes
{
  public:
    GifBytes& Raw(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    GifBytes& Byte(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    GifBytes& Word(uint16_t value)
    {
        m_bytes.push_back(static_cast<uint8_t>(value));
        m_bytes.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    // "GIF89a", the screen, and a global table of 2^bits entries when table is not empty.
    GifBytes& Header(uint16_t width, uint16_t height, const Bytes& table = {}, int bits = 1,
                     uint8_t background = 0, const char* signature = "GIF89a")
    {
        m_bytes.insert(m_bytes.end(), signature, signature + 6);
        Word(width).Word(height);
        Byte(static_cast<uint8_t>((table.empty() ? 0 : 0x80) | 0x70 | (bits - 1)));
        Byte(background).Byte(0);
        return Table(table, bits);
    }
    GifBytes& Table(const Bytes& table, int bits)
    {
        if (table.empty())
            return *this;
        Bytes padded = table;
        padded.resize(3u << bits, 0);
        return Raw(padded);
    }
    GifBytes& Control(uint16_t delay, int disposal = 0, int transparent = -1)
    {
        Byte(0x21).Byte(0xF9).Byte(4);
        Byte(static_cast<uint8_t>((transparent >= 0 ? 1 : 0) | disposal << 2));
        Word(delay).Byte(static_cast<uint8_t>(transparent >= 0 ? transparent : 0)).Byte(0);
        return *this;
    }
    GifBytes& Comment(const std::string& text, size_t part = 255)
    {
        Byte(0x21).Byte(0xFE);
        for (size_t done = 0; done < text.size(); done += part) {
            const size_t n = std::min(part, text.size() - done);
            Byte(static_cast<uint8_t>(n));
            m_bytes.insert(m_bytes.end(), text.begin() + done, text.begin() + done + n);
        }
        return Byte(0);
    }
    GifBytes& Loop(uint16_t count)
    {
        Byte(0x21).Byte(0xFF).Byte(11);
        const char* id = "NETSCAPE2.0";
        m_bytes.insert(m_bytes.end(), id, id + 11);
        return Byte(3).Byte(1).Word(count).Byte(0);
    }
    // The descriptor (sizes as given, zero allowed), an optional local table and the pixels
    // (top row first, in the order given: interlaced callers pass them in pass order).
    GifBytes& Image(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                    const Bytes& pixels, int codeSize = 2, bool interlaced = false,
                    const Bytes& local = {}, int localBits = 1)
    {
        Byte(0x2C).Word(left).Word(top).Word(width).Word(height);
        Byte(static_cast<uint8_t>((local.empty() ? 0 : 0x80 | (localBits - 1)) |
                                  (interlaced ? 0x40 : 0)));
        Table(local, localBits);
        return Data(PlainCodes(pixels, codeSize), codeSize);
    }
    GifBytes& Data(const Bytes& stream, int codeSize)
    {
        Byte(static_cast<uint8_t>(codeSize));
        for (size_t done = 0; done < stream.size(); done += 255) {
            const size_t n = std::min<size_t>(255, stream.size() - done);
            Byte(static_cast<uint8_t>(n));
            m_bytes.insert(m_bytes.end(), stream.begin() + done, stream.begin() + done + n);
        }
        return Byte(0);
    }
    GifBytes& Trailer() { return Byte(0x3B); }
    const Bytes& bytes() const { return m_bytes; }

    static Bytes PlainCodes(const Bytes& pixels, int codeSize, bool endCode = true)
    {
        const uint32_t clear = 1u << codeSize;
        const int width = codeSize + 1;
        Bytes out;
        uint64_t bits = 0;
        int count = 0;
        auto put = [&](uint32_t code) {
            bits |= uint64_t(code) << count;
            count += width;
            while (count >= 8) {
                out.push_back(static_cast<uint8_t>(bits));
                bits >>= 8;
                count -= 8;
            }
        };
        uint32_t sinceClear = clear; // forces a clear first
        for (uint8_t p : pixels) {
            if (sinceClear >= clear - 2) {
                put(clear);
                sinceClear = 0;
            }
            put(p);
            ++sinceClear;
        }
        if (endCode)
            put(clear + 1);
        if (count > 0)
            out.push_back(static_cast<uint8_t>(bits));
        return out;
    }

  private:
    Bytes m_bytes;
};

} // namespace formats_test
