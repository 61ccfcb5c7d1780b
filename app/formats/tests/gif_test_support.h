#pragma once
// GIF tests' helpers: a file read into a gif::Document with its composed pictures, expected
// pictures from raw RGBA files or PNGs (read with the project's PNG codec), and a comparison
// that names the first differing pixel.

#include "png_test_support.h"

#include <formats/gif_document.h>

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
        text << "size " << actual.width << "x" << actual.height << ", expected "
             << expected.width << "x" << expected.height;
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
                              "pixel (%u,%u): %02x%02x%02x%02x, expected %02x%02x%02x%02x", x,
                              y, a[0], a[1], a[2], a[3], e[0], e[1], e[2], e[3]);
                return text;
            }
        }
    }
    return {};
}

} // namespace formats_test
