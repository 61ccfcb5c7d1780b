/*
 * Gives module tests a common way to make a picture, pass it through files or DIBs, and compare
 * the result. Pattern makes the input and WritePnm hands it to an external tool; ReadPnm and
 * PictureOfDib bring the tool's output and the module's image back into the same Picture form, so
 * their samples can be compared directly. AsRgb evens out grey and colour first. The ModulesTest
 * fixture builds a fresh catalogue for each test and depends on its base class being set up before
 * it and torn down after it.
 */
#pragma once
// What the module tests share: the catalogue of the application's types with its modules
// installed, the codec tools as oracles (skipped where missing), and PNM files in and out.

#include "catalogue_test_support.h"
#include "formats_test_support.h"

#include <format_modules/still_image_modules.h>
#include <formats/filter_catalogue.h>
#include <formats/module_jobs.h>
#include <palisk.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace modules_test {

using formats_test::Bytes;

// The tool's path in /usr/bin, empty when it is not installed.
inline std::string Tool(const std::string& name)
{
    const std::string path = "/usr/bin/" + name;
    return std::filesystem::exists(path) ? path : std::string();
}

// An image as plain values: rows top-down, 1 (grey) or 3 (red, green, blue) samples a pixel.
struct Picture
{
    int width = 0;
    int height = 0;
    int channels = 3;
    // Holds width x height x channels bytes with no padding between rows, which At and the other
    // helpers index by without checking bounds.
    Bytes samples;
    uint8_t At(int x, int y, int c) const
    {
        return samples[(size_t(y) * width + x) * channels + c];
    }
};

inline Picture Pattern(int width, int height, int channels)
{
    Picture p{width, height, channels, Bytes(size_t(width) * height * channels)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A slope in x and y, an offset per channel and a checkerboard of 4 x 4 squares, so
            // swapped channels, shifted rows and blurred edges all show. For x = 5, y = 2, c = 1
            // it is 35 + 6 + 80 + 60 = 181; larger sums wrap at 256.
            for (int c = 0; c < channels; ++c)
                p.samples[(size_t(y) * width + x) * channels + c] = static_cast<uint8_t>(
                    (x * 7 + y * 3 + c * 80 + ((x / 4 + y / 4) % 2) * 60) & 0xFF);
        }
    }
    return p;
}

inline void WritePnm(const std::string& path, const Picture& p)
{
    Bytes out;
    const std::string header = std::string(p.channels == 1 ? "P5" : "P6") + "\n" +
                               std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), p.samples.begin(), p.samples.end());
    formats_test::WriteBytes(path, out);
}

// A binary PNM (P5 or P6, maxval 255) as written by the codec tools.
inline bool ReadPnm(const std::string& path, Picture* p)
{
    Bytes in = formats_test::ReadBytes(path);
    size_t at = 0;
    // Skips white space and "#" comments, then reads up to the next white space and leaves that
    // byte unread. At the end of the data it returns an empty string, so an empty file fails the
    // magic check.
    auto token = [&]() {
        std::string t;
        while (at < in.size() && (isspace(in[at]) || in[at] == '#')) {
            if (in[at] == '#')
                while (at < in.size() && in[at] != '\n')
                    ++at;
            else
                ++at;
        }
        while (at < in.size() && !isspace(in[at]))
            t += char(in[at++]);
        return t;
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6")
        return false;
    p->channels = magic == "P5" ? 1 : 3;
    p->width = std::stoi(token());
    p->height = std::stoi(token());
    if (token() != "255")
        return false;
    // Exactly one white-space byte separates the maxval from the samples. Skipping more would eat
    // pixels whose values happen to be 10 or 32.
    ++at;
    const size_t bytes = size_t(p->width) * p->height * p->channels;
    // Truncated data is refused, while extra bytes at the end are ignored. By this point the size
    // and channels in p have already been overwritten.
    if (in.size() < at + bytes)
        return false;
    p->samples.assign(in.begin() + long(at), in.begin() + long(at + bytes));
    return true;
}

// The pixels of a packed DIB of 8 (through its table) or 24 bits, as red, green, blue.
inline Picture PictureOfDib(MemoryHandle dib)
{
    Picture p;
    auto* bytes = static_cast<const uint8_t*>(PLK_GlobalLock(dib, __FILE__, __LINE__));
    int32_t width, height;
    uint16_t bits;
    uint32_t used;
    // Fields of the BITMAPINFOHEADER: width at 4, height at 8, bits per pixel at 14 and colours
    // used at 32.
    std::memcpy(&width, bytes + 4, 4);
    std::memcpy(&height, bytes + 8, 4);
    std::memcpy(&bits, bytes + 14, 2);
    std::memcpy(&used, bytes + 32, 4);
    // A count of 0 stands for the full table, 256 entries at 8 bits. At 24 bits no table is
    // assumed, and the pixels start right after the 40-byte header.
    const uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    const uint8_t* table = bytes + 40;
    const uint8_t* pixels = table + 4 * colours;
    // Rows are padded to four bytes: 37 pixels of 24 bits are 888 bits, (888 + 31) / 32 = 28
    // words, so 112 bytes.
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    // The sign of the height gives the row order and has to be read before the next line removes
    // it.
    const bool bottomUp = height > 0;
    height = height < 0 ? -height : height;
    p = Picture{width, height, 3, Bytes(size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + stride * size_t(bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            uint8_t* out = &p.samples[(size_t(y) * width + x) * 3];
            if (bits == 24) {
                // DIBs store blue first, and table entries do the same, so both branches swap the
                // order.
                out[0] = row[3 * x + 2];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x];
            } else {
                unsigned index = 0;
                // Below 8 bits the leftmost pixel is in the highest bits: at 4 bits, x = 0 takes
                // the upper half of the byte and x = 1 the lower. The last branch treats the data
                // as one bit a pixel.
                if (bits == 8)
                    index = row[x];
                else if (bits == 4)
                    index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
                else
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                out[0] = table[4 * index + 2];
                out[1] = table[4 * index + 1];
                out[2] = table[4 * index];
            }
        }
    }
    PLK_GlobalUnlock(dib, __FILE__, __LINE__);
    return p;
}

inline Picture AsRgb(const Picture& p)
{
    if (p.channels == 3)
        return p;
    Picture rgb{p.width, p.height, 3, Bytes(p.samples.size() * 3)};
    for (size_t i = 0; i < p.samples.size(); ++i)
        rgb.samples[3 * i] = rgb.samples[3 * i + 1] = rgb.samples[3 * i + 2] = p.samples[i];
    return rgb;
}

// The application's catalogue with the still-image modules installed.
class ModulesTest : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        // The modules are installed before the catalogue is initialised, and the profile is made
        // first because the catalogue is given a raw pointer to it.
        InstallStillImageModules();
        m_profile = std::make_unique<formats_test::MemoryProfile>(m_folder.File(""));
        m_catalogue = std::make_unique<CAppFilterCatalogue>();
        ASSERT_EQ(m_catalogue->SetFolderSource(m_profile.get()), VE_SUCCESS);
        ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
    }
    void TearDown() override
    {
        // The catalogue goes before the base class tears down. The profile it points to lives on
        // until the fixture itself is destroyed.
        m_catalogue.reset();
        PaliskTest::TearDown();
    }
    std::string File(const std::string& name) const { return m_folder.File(name); }

    formats_test::TempFolder m_folder;
    std::unique_ptr<formats_test::MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
};

} // namespace modules_test
