// The clipboard's exchange forms: ANSI text against UTF-8, packed DIBs against BMP files, and
// the checks that keep a malformed file from another program out.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/clipboard_formats.h"
#include "windows.h"

namespace {

using namespace kinemo::display;

// Conversions are compared with literal bytes, and lossy input is listed apart because it cannot
// be converted back. The picture tests share dib8, which builds a small packed DIB: one test wraps
// it in a BMP file and unwraps it again, the other damages copies of such a file and expects an
// empty result for each.
TEST(ClipboardText, AnsiAndUtf8RoundTheirCharactersAndLines)
{
    struct Case
    {
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"plain", "plain"},
        {"two\r\nlines\r\n", "two\nlines\n"},
        {"caf\xE9 \x80 \x99", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x84\xA2"},
        {"\xFF\xA0", "\xC3\xBF\xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ansi_to_utf8(c.ansi), c.utf8) << c.ansi;
        EXPECT_EQ(utf8_to_ansi(c.utf8), c.ansi) << c.utf8;
    }
    // What the code page cannot hold, and what is not UTF-8 at all, becomes '?'.
    struct Lossy
    {
        std::string utf8;
        std::string ansi;
    } lossy[] = {
        {"snow \xE2\x98\x83", "snow ?"},
        {"cut \xE2\x82", "cut ??"},
        {"over-long \xC0\xAF", "over-long ??"},
        {"surrogate \xED\xA0\x80", "surrogate ???"},
        {"stray \x80", "stray ?"},
        {std::string("nul\0after", 9), "nul"},
        {"bare\rcr\r\nkept", "bare\rcr\r\nkept"},
    };
    // A valid character outside the code page gives one '?', malformed input one per byte: the
    // truncated E2 82 gives two, the surrogate ED A0 80 three. A CR LF already present gains no
    // second CR.
    for (const Lossy& c : lossy)
        EXPECT_EQ(utf8_to_ansi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(latin1_to_ansi("a\nb\x85\xE9"), "a\r\nb?\xE9");
    // The explicit length 10 keeps the NUL and the d behind it in the input, so the result shows
    // that conversion stops there.
    EXPECT_EQ(ansi_to_latin1(std::string("a\r\nb\x85\xE9\rc\0d", 10)), "a\nb?\xE9\rc");
}

std::vector<uint8_t> dib8(int width, int height, int colors)
{
    // Rows are padded to four bytes: width 3 takes 4, width 5 takes 8.
    size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
    std::vector<uint8_t> dib(40 + 4 * colors + stride * height, 0x5A);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    // Without this the 0x5A fill would stay in fields not set below, such as biCompression.
    std::memset(h, 0, sizeof *h);
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = 8;
    h->biClrUsed = static_cast<DWORD>(colors);
    return dib;
}

TEST(ClipboardPictures, BmpFilesCarryThePackedDib)
{
    std::vector<uint8_t> dib = dib8(3, 2, 16);
    std::vector<uint8_t> file = bmp_file_from_dib(dib);
    ASSERT_EQ(file.size(), 14 + dib.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    uint32_t size, offset;
    std::memcpy(&size, &file[2], 4);
    std::memcpy(&offset, &file[10], 4);
    EXPECT_EQ(size, file.size());
    // File header, info header and 16 colours of 4 bytes each: the bits start at 118.
    EXPECT_EQ(offset, 14u + 40 + 64);
    EXPECT_EQ(dib_from_bmp_file(file.data(), file.size()), dib);

    // Trailing bytes of a clipboard block are not part of the picture.
    std::vector<uint8_t> padded = dib;
    padded.resize(dib.size() + 9, 0);
    EXPECT_EQ(bmp_file_from_dib(padded).size(), file.size());
}

TEST(ClipboardPictures, MalformedBmpFilesAreRefused)
{
    std::vector<uint8_t> good = bmp_file_from_dib(dib8(3, 2, 16));
    ASSERT_FALSE(good.empty());
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> f = good;
        // Four bytes are always replaced: with(0, 0x4D43) writes C, M, 0, 0 and so also changes
        // the low half of the size field at 2.
        std::memcpy(&f[at], &value, 4);
        return f;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"too short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"bits cut off", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"no signature", with(0, 0x4D43)},
        {"bits before the table's end", with(10, 14 + 40)},
        {"bits past the end", with(10, 0xFFFFFFF0u)},
        {"huge width", with(14 + 4, 0x7FFFFFFF)},
        {"huge colour count", with(14 + 32, 0x40000000)},
        {"unknown header size", with(14, 41)},
    };
    // The colour table ends at 118, so bits at 54 would overlap it. The colour count 0x40000000
    // times 4 wraps to 0 in 32 bits, which a size check in that width would miss.
    for (const Case& c : cases)
        EXPECT_TRUE(dib_from_bmp_file(c.file.data(), c.file.size()).empty()) << c.what;
    EXPECT_TRUE(bmp_file_from_dib({1, 2, 3}).empty());
    EXPECT_TRUE(dib_from_bmp_file(nullptr, 0).empty());
}

} // namespace
