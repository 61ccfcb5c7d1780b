// The PNG writer: write-then-read round trips of every form it writes, the files checked by
// libpng and ImageMagick where installed, the chunk framing, texts, filters and progress.
#include "png_test_support.h"

#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>

using namespace formats_test;

namespace {

// The picture a source DIB and mask show.
Picture SourcePicture(MemoryHandle image, MemoryHandle mask)
{
    // Both blocks are read straight from the handles, so this must run before the tests free the
    // image and the mask.
    Bytes bytes = test_dibs::BlockBytes(image);
    Bytes maskBytes = mask ? test_dibs::BlockBytes(mask) : Bytes{};
    BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
    Picture picture;
    picture.width = static_cast<uint32_t>(header.biWidth);
    picture.height = static_cast<uint32_t>(header.biHeight);
    // The colour table starts right behind the 40-byte header. For 24-bit images the pointer is
    // formed too, but the branch below leaves it alone.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(bytes.data() + 40);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            uint32_t value = test_dibs::PixelAt(bytes, x, y);
            uint8_t r, g, b;
            // A 24-bit value is packed as 0xRRGGBB: 0x102030 gives red 0x10, green 0x20 and blue
            // 0x30. With fewer bits the value is an index into the colour table.
            if (header.biBitCount == 24) {
                r = static_cast<uint8_t>(value >> 16);
                g = static_cast<uint8_t>(value >> 8);
                b = static_cast<uint8_t>(value);
            } else {
                r = table[value].rgbRed;
                g = table[value].rgbGreen;
                b = table[value].rgbBlue;
            }
            // The mask's pixel value is taken as the alpha itself, without going through the
            // mask's colour table. Without a mask every pixel is opaque, 255.
            uint8_t a = mask ? static_cast<uint8_t>(test_dibs::PixelAt(maskBytes, x, y)) : 255;
            picture.rgba.insert(picture.rgba.end(), {r, g, b, a});
        }
    }
    return picture;
}

// The same seed gives the same colours on every run, since the standard fixes the output of
// mt19937. The low byte of each draw becomes one component, in RGBQUAD's order of blue, green,
// red.
std::vector<RGBQUAD> RandomColours(int count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<RGBQUAD> colours(count);
    for (auto& c : colours)
        c = RGBQUAD{static_cast<BYTE>(generator()), static_cast<BYTE>(generator()),
                    static_cast<BYTE>(generator()), 0};
    return colours;
}

// Turns the first count entries into the red, green, blue triples a PNG palette uses, dropping the
// reserved byte: 40 colours give 120 bytes. The count must not exceed the size of the table.
Bytes PaletteBytes(const std::vector<RGBQUAD>& colours, size_t count)
{
    Bytes rgb;
    for (size_t i = 0; i < count; ++i)
        rgb.insert(rgb.end(), {colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue});
    return rgb;
}

// An 8-bit mask with alphas anywhere in 0..255. The salt picks the pattern, so cases with
// different salts can have different masks. The caller frees the block.
MemoryHandle NoiseMask(int32_t width, int32_t height, uint32_t salt)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = [salt](int64_t x, int64_t y) { return test_dibs::Noise(x, y, salt) & 0xFF; };
    return test_dibs::MakeDib(spec);
}

// Opens, writes and closes in one go, and answers the first error met. Close also runs after a
// failed write, but its code is passed on only when the write itself succeeded.
VeloqErrorCode WritePngFile(const std::string& path, const PngWriteSource& source,
                            StatusControlBlock* progress = nullptr)
{
    CPngImageCodec codec;
    VeloqErrorCode code = codec.Open(path.c_str(), StreamMode::Writing, progress);
    if (code != VE_SUCCESS)
        return code;
    code = codec.WritePng(source);
    VeloqErrorCode closed = codec.Close();
    return code != VE_SUCCESS ? code : closed;
}

// What the tests want to know of a written file, gathered by Inspect. The type and depth stay -1
// if the file has no header chunk of the right size, so a comparison with a real value fails.
struct Written
{
    int colourType = -1;
    int depth = -1;
    bool hasPalette = false;
    Bytes palette;
    // The chunk types in file order, repeated types included, so that a test can compare the whole
    // sequence.
    std::vector<std::string> order;
};

// Walks the chunks once and keeps the header fields, the palette and the order of types.
Written Inspect(const Bytes& file)
{
    Written written;
    for (const ParsedChunk& chunk : ParseChunks(file)) {
        written.order.push_back(chunk.type);
        // The header holds the width in bytes 0 to 3, the height in 4 to 7, the depth in 8 and the
        // colour type in 9. The size check keeps these reads inside the data.
        if (chunk.type == "IHDR" && chunk.data.size() == 13) {
            written.depth = chunk.data[8];
            written.colourType = chunk.data[9];
        }
        if (chunk.type == "PLTE") {
            written.hasPalette = true;
            written.palette = chunk.data;
        }
    }
    return written;
}

// The scan lines of the file's image data.
Bytes ImageData(const Bytes& file, size_t expected)
{
    // The image data chunks together hold a single zlib stream that may be split anywhere, so they
    // are joined before inflating. The expected size is the height times one filter byte plus the
    // row's bytes.
    Bytes compressed;
    for (const ParsedChunk& chunk : ParseChunks(file)) {
        if (chunk.type == "IDAT")
            compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    }
    return Inflate(compressed, expected);
}

// Google Test builds a new fixture for each test, so tests don't share this member. Within a test
// the cases often reuse one file name and write over the earlier file.
class PngWriter : public PaliskTest
{
  protected:
    TempFolder folder;
};

// One case of the round trip test: the first fields describe the source to write, the last three
// what the file must then look like.
struct RoundTrip
{
    const char* what;
    // Images and masks are given as functions, so that a block is made only when its case runs and
    // is freed in the same pass of the loop.
    std::function<MemoryHandle()> image;
    std::function<MemoryHandle()> mask;
    // Handed to the writer as the wanted bits per index. The depth in the file can be higher, as
    // with 3 table bits, which give a depth of 4.
    int tableBits;
    int paletteColours; // taken from the image's table (or the noise palette for 24 bits)
    int colourType;
    int depth;
    // Whether the file must contain a palette chunk, not whether one is handed in: the grey ramp
    // gets 256 colours in one case and still expects none.
    bool palette;
};

// The odd width makes the rows end inside a byte or before a DIB's 4-byte boundary: 19 pixels are
// 57 bytes at 24 bits, padded to 60, and 19 bits at 1 bit, held in 3 bytes and padded to 4.
constexpr int32_t kWidth = 19;
constexpr int32_t kHeight = 11;

MemoryHandle Rgb24()
{
    test_dibs::DibSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bits = 24;
    spec.pixel = [](int64_t x, int64_t y) { return test_dibs::Noise(x, y, 1) & 0xFFFFFF; };
    return test_dibs::MakeDib(spec);
}

// An 8-bit image over the grey ramp; the round trip cases expect it to be written as grey rather
// than as indexed.
MemoryHandle Grey8()
{
    test_dibs::DibSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = [](int64_t x, int64_t y) { return test_dibs::Noise(x, y, 2) & 0xFF; };
    return test_dibs::MakeDib(spec);
}

// The table always has all 1 << bits entries, but the pixels use only the first used of them:
// Indexed(8, 4, 9) has 256 colours and indices 0 to 3. The value of used must lie between 1 and 1
// << bits.
MemoryHandle Indexed(uint16_t bits, int used, uint32_t seed)
{
    test_dibs::DibSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bits = bits;
    spec.colours = RandomColours(1 << bits, seed);
    spec.pixel = [used, seed](int64_t x, int64_t y) {
        return test_dibs::Noise(x, y, seed) % uint32_t(used);
    };
    return test_dibs::MakeDib(spec);
}

// Shared by Rgb24FromPalette, which draws its pixels from it, and by the round trip test, which
// hands it to the writer as the palette. The count here has to match the modulo in that function.
const std::vector<RGBQUAD> kNoisePalette = RandomColours(40, 99);

// A 24-bit image whose every pixel is one of the 40 colours of kNoisePalette.
MemoryHandle Rgb24FromPalette()
{
    test_dibs::DibSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bits = 24;
    spec.pixel = [](int64_t x, int64_t y) {
        const RGBQUAD& c = kNoisePalette[test_dibs::Noise(x, y, 5) % 40];
        // Packed as 0xRRGGBB, the layout SourcePicture takes apart again.
        return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
    };
    return test_dibs::MakeDib(spec);
}

// A mask that is present but hides nothing. The round trip expects an indexed image with it to
// stay indexed, where a mask with lower alphas turns it into RGB with alpha.
MemoryHandle OpaqueMask()
{
    test_dibs::DibSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = [](int64_t, int64_t) { return 255u; };
    return test_dibs::MakeDib(spec);
}

// Stands in the case tables for an image without a mask, so that each case can call its mask
// function without a test for emptiness.
std::function<MemoryHandle()> NoMask()
{
    return [] { return MemoryHandle(nullptr); };
}

// Binds the salt now and makes the mask when the case runs. The size is that of the test images,
// which the writer demands of a mask.
std::function<MemoryHandle()> Mask(uint32_t salt)
{
    return [salt] { return NoiseMask(kWidth, kHeight, salt); };
}

} // namespace

// Each source is written, its chunks are compared with the expected form, and the file is decoded
// again and compared pixel by pixel with the picture worked out from the DIB itself.
TEST_F(PngWriter, EveryFormComesBackAsItWasWritten)
{
    // The colour types are PNG's: 0 grey, 2 RGB, 3 indexed, 4 grey with alpha, 6 RGB with alpha.
    // Indexed images may only have depths of 1, 2, 4 or 8, hence 3 table bits give 4, and 5 to 7
    // give 8.
    const RoundTrip cases[] = {
        {"24 bits: RGB", Rgb24, NoMask(), 24, 0, 2, 8, false},
        {"24 bits with a mask: RGB with alpha", Rgb24, Mask(3), 24, 0, 6, 8, false},
        {"24 bits with a palette: RGB and a suggested palette", Rgb24, NoMask(), 24, 40, 2, 8,
         true},
        {"grey ramp: grey of 8 bits, no palette", Grey8, NoMask(), 8, 0, 0, 8, false},
        {"grey ramp with a palette given: still no palette", Grey8, NoMask(), 8, 256, 0, 8, false},
        {"grey ramp with a mask: grey and alpha of 8 bits", Grey8, Mask(4), 4, 0, 4, 8, false},
        {"8-bit indexed", [] { return Indexed(8, 256, 6); }, NoMask(), 8, 256, 3, 8, true},
        {"4-bit indexed", [] { return Indexed(4, 16, 7); }, NoMask(), 4, 16, 3, 4, true},
        {"1-bit indexed", [] { return Indexed(1, 2, 8); }, NoMask(), 1, 2, 3, 1, true},
        {"4 colours in 8 bits at table bits 2", [] { return Indexed(8, 4, 9); }, NoMask(), 2, 4, 3,
         2, true},
        {"table bits 3 write 4 bits", [] { return Indexed(8, 8, 10); }, NoMask(), 3, 8, 3, 4, true},
        {"table bits 5 write 8 bits", [] { return Indexed(8, 32, 11); }, NoMask(), 5, 32, 3, 8,
         true},
        {"table bits 6 write 8 bits", [] { return Indexed(8, 64, 12); }, NoMask(), 6, 64, 3, 8,
         true},
        {"table bits 7 write 8 bits", [] { return Indexed(8, 128, 13); }, NoMask(), 7, 128, 3, 8,
         true},
        {"24 bits of palette colours: indexed", Rgb24FromPalette, NoMask(), 8, 40, 3, 8, true},
        {"24 bits without a palette at table bits 8: RGB", Rgb24, NoMask(), 8, 0, 2, 8, false},
        {"indexed with a mask that cuts pixels: RGB with alpha", [] { return Indexed(8, 200, 14); },
         Mask(15), 8, 200, 6, 8, true},
        {"indexed with an opaque mask: indexed", [] { return Indexed(8, 50, 16); }, OpaqueMask, 8,
         50, 3, 8, true},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHandle image = c.image();
        MemoryHandle mask = c.mask();
        Bytes palette;
        // A count of 0 leaves the palette empty, and the writer then gets a null pointer and a
        // size of 0.
        if (c.paletteColours > 0) {
            Bytes bytes = test_dibs::BlockBytes(image);
            BITMAPINFOHEADER header = test_dibs::HeaderOf(bytes);
            if (header.biBitCount == 24) {
                // A 24-bit image has no table of its own. For plain Rgb24 these 40 colours do not
                // describe the pixels, so the file must stay RGB and carry them as a suggestion
                // only.
                palette = PaletteBytes(kNoisePalette, c.paletteColours);
            } else {
                // Copies the leading table entries of 4 bytes each from behind the header. The
                // case's count must therefore fit the image's table, such as 16 at most for 4
                // bits.
                std::vector<RGBQUAD> table(c.paletteColours);
                std::memcpy(table.data(), bytes.data() + 40, 4 * table.size());
                palette = PaletteBytes(table, table.size());
            }
        }
        PngWriteSource source;
        source.image = image;
        source.mask = mask;
        // The source only points at these bytes, so the palette has to live until the write is
        // done.
        source.palette = palette.empty() ? nullptr : palette.data();
        source.paletteBytes = static_cast<int>(palette.size());
        source.tableBits = c.tableBits;
        const std::string path = folder.File("round.png");
        ASSERT_EQ(WritePngFile(path, source), VE_SUCCESS);
        // The expected picture is taken from the handles, so it has to be built before they are
        // freed.
        Picture expected = SourcePicture(image, mask);
        test_dibs::FreeBlock(image);
        test_dibs::FreeBlock(mask);

        Written written = Inspect(ReadBytes(path));
        EXPECT_EQ(written.colourType, c.colourType);
        EXPECT_EQ(written.depth, c.depth);
        EXPECT_EQ(written.hasPalette, c.palette);
        EXPECT_EQ(written.order.front(), "IHDR");
        EXPECT_EQ(written.order.back(), "IEND");

        // The first reading goes through the codec under test, which shows that its writer and
        // reader agree.
        CodecRead read = ReadWithCodec(path);
        ASSERT_EQ(read.code, VE_SUCCESS);
        EXPECT_EQ(FirstDifference(expected, read.picture), "");
#if KINEMO_TEST_ORACLE_LIBPNG
        // A second, independent decoder catches an error that the codec's writer and reader share
        // and that would cancel out in the reading above.
        RawSamples raw = OracleDecode(path);
        ASSERT_TRUE(raw.ok) << "libpng reads the file";
        EXPECT_EQ(FirstDifference(expected, ExpectedPicture(raw)), "") << "as libpng sees it";
#endif
    }
}

// The writer may not trust a palette or table bits that are too small for the pixels: it has to
// extend the palette from the image's own table and raise the depth.
TEST_F(PngWriter, IndicesPastThePaletteGrowItAndTheDepth)
{
    // Two palette colours at table bits 1, but pixels use indices 0..5 of the image's table.
    MemoryHandle image = Indexed(8, 6, 21);
    Bytes bytes = test_dibs::BlockBytes(image);
    std::vector<RGBQUAD> table(256);
    std::memcpy(table.data(), bytes.data() + 40, 4 * 256);
    // Two colours are 6 bytes, the size given to the writer below.
    Bytes palette = PaletteBytes(table, 2);
    PngWriteSource source;
    source.image = image;
    source.palette = palette.data();
    source.paletteBytes = 6;
    source.tableBits = 1;
    const std::string path = folder.File("grown.png");
    ASSERT_EQ(WritePngFile(path, source), VE_SUCCESS);
    Written written = Inspect(ReadBytes(path));
    EXPECT_EQ(written.colourType, 3);
    // Indices up to 5 need 3 bits, and the next depth PNG allows is 4.
    EXPECT_EQ(written.depth, 4);
    // The palette ends at the highest index used: 6 colours, not the 16 that a depth of 4 could
    // address.
    EXPECT_EQ(written.palette, PaletteBytes(table, 6));
    CodecRead read = ReadWithCodec(path);
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(FirstDifference(SourcePicture(image, nullptr), read.picture), "");
    test_dibs::FreeBlock(image);
}

TEST_F(PngWriter, TheCommentComesBackWithItsLineEnds)
{
    MemoryHandle image = Rgb24();
    PngWriteSource source;
    source.image = image;
    // The text is UTF-8 on the way in and has no line end; the two bytes C3 A9 are one letter,
    // which Latin-1 also has.
    source.comment = "Caf\xC3\xA9 au lait";
    const std::string path = folder.File("comment.png");
    ASSERT_EQ(WritePngFile(path, source), VE_SUCCESS);
    test_dibs::FreeBlock(image);
    Written written = Inspect(ReadBytes(path));
    // The exact sequence shows that the text comes before the image data, that no palette is
    // written for plain RGB, and that a picture this small needs a single data chunk.
    EXPECT_EQ(written.order, (std::vector<std::string>{"IHDR", "tEXt", "IDAT", "IEND"}));
    CodecRead read = ReadWithCodec(path);
    ASSERT_EQ(read.code, VE_SUCCESS);
    // The reader gives back UTF-8, with the line end that the writing added. The text comes
    // without a keyword in front, unlike those in the libpng test below.
    EXPECT_EQ(read.comment, "Caf\xC3\xA9 au lait\r\n");
}

namespace {

// The data of the text chunks a WriteTextChunk call writes.
std::vector<ParsedChunk> TextChunks(const std::string& path, const char* keyword,
                                    const std::string& text, VeloqErrorCode* code)
{
    {
        // The block ends the codec's life before the file is read back, as there is no Close call
        // here. The checks inside are EXPECT, since ASSERT cannot be used in a function that
        // returns a value.
        CPngImageCodec codec;
        EXPECT_EQ(codec.Open(path.c_str(), StreamMode::Writing), VE_SUCCESS);
        // WriteTextChunk writes just the chunk, so the 8 signature bytes are put first to give
        // ParseChunks a file it can walk.
        EXPECT_EQ(codec.Write(kPngSignature.data(), 8), VE_SUCCESS);
        *code = codec.WriteTextChunk(keyword, text.c_str());
    }
    return ParseChunks(ReadBytes(path));
}

} // namespace

TEST_F(PngWriter, TextsAreCutIntoLinesOfAtMost79Characters)
{
    struct Case
    {
        const char* what;
        std::string text;
        // The text as it must stand in the chunk, behind the keyword and its zero byte.
        std::string stored;
    };
    const std::string hundred(100, 'x');
    // A line of exactly 79 characters gets one line end and no empty line after it, and a text
    // that already ends in a line end gets no second one. The last text is UTF-8: the first
    // character becomes the Latin-1 byte E9, the second has no Latin-1 form and becomes a question
    // mark.
    const Case cases[] = {
        {"100 characters", hundred, std::string(79, 'x') + "\r\n" + std::string(21, 'x') + "\r\n"},
        {"79 characters", std::string(79, 'y'), std::string(79, 'y') + "\r\n"},
        {"lines of either ending", "a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        {"an empty line stays", "a\n\nb", "a\r\n\r\nb\r\n"},
        {"a text ending in a line end", "a\r\n", "a\r\n"},
        {"Latin-1 and beyond", "\xC3\xA9\xE2\x82\xAC", "\xE9?\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeloqErrorCode code;
        auto chunks = TextChunks(folder.File("text.png"), "Comment", c.text, &code);
        ASSERT_EQ(code, VE_SUCCESS);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].type, "tEXt");
        // An uncompressed text chunk is the keyword, a zero byte and then the text, which has no
        // terminator of its own.
        Bytes expected = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(chunks[0].data, expected);
    }
}

// Checks both sides of two limits: 1023 against 1024 characters of text for compression, and 79
// against 80 characters of keyword.
TEST_F(PngWriter, LongTextsAreCompressedAndKeywordsLimited)
{
    VeloqErrorCode code;
    // The limit counts the text as given: cut into 13 lines, these 1023 characters take 1049 bytes
    // with their line ends and are still stored plain.
    auto plain = TextChunks(folder.File("1023.png"), "Note", std::string(1023, 'p'), &code);
    ASSERT_EQ(code, VE_SUCCESS);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].type, "tEXt");

    std::string text(1024, 'c');
    auto compressed = TextChunks(folder.File("1024.png"), "Note", text, &code);
    ASSERT_EQ(code, VE_SUCCESS);
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_EQ(compressed[0].type, "zTXt");
    const Bytes& data = compressed[0].data;
    // Six bytes stand before the compressed text: four of keyword, the zero that ends it and the
    // compression method, 0. More than that must be there before the ranges below are formed.
    ASSERT_GT(data.size(), 6u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 6), (Bytes{'N', 'o', 't', 'e', 0, 0}));
    std::string broken;
    // Builds the twelve full lines of 79 characters, 948 in all. The remaining 1024 - 948 = 76
    // characters form the last line, added in the comparison.
    for (int part = 0; part < 12; ++part)
        broken += std::string(std::min(79, 1024 - 79 * part), 'c') + "\r\n";
    // The size is an upper limit here: the broken text is 1024 characters and 13 line ends, 1050
    // bytes.
    Bytes inflated = Inflate(Bytes(data.begin() + 6, data.end()), 4096);
    EXPECT_EQ(std::string(inflated.begin(), inflated.end()),
              broken + std::string(1024 - 79 * 12, 'c') + "\r\n");

    EXPECT_EQ(TextChunks(folder.File("k79.png"), std::string(79, 'k').c_str(), "t", &code).size(),
              1u);
    EXPECT_EQ(code, VE_SUCCESS) << "79 characters of keyword";
    // Only the code matters in this call and the next ones like it, so the chunks are dropped.
    TextChunks(folder.File("k80.png"), std::string(80, 'k').c_str(), "t", &code);
    EXPECT_EQ(code, VE_INVALID_PARAMETER);
    TextChunks(folder.File("k79z.png"), std::string(79, 'k').c_str(), text, &code);
    EXPECT_EQ(code, VE_SUCCESS) << "compressed texts take 79 too";
    TextChunks(folder.File("k0.png"), "", "t", &code);
    EXPECT_EQ(code, VE_INVALID_PARAMETER);
    // An empty text is no error, in contrast to the empty keyword above: the call succeeds and the
    // file holds no chunk.
    EXPECT_TRUE(TextChunks(folder.File("empty.png"), "Note", "", &code).empty());
    EXPECT_EQ(code, VE_SUCCESS) << "an empty text writes nothing";
}

TEST_F(PngWriter, ChunksCarryTheirLengthAndChecksum)
{
    const std::string path = folder.File("chunks.png");
    Bytes data = RandomBytes(3000, 3);
    // Two of every three bytes are set to the same letter, so that the data surely shrinks when
    // compressed while the random third byte keeps it from being trivial. As 3000 is a multiple of
    // 3, the index i + 1 stays inside.
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = data[i + 1] = 'c';
    {
        CPngImageCodec codec;
        ASSERT_EQ(codec.Open(path.c_str(), StreamMode::Writing), VE_SUCCESS);
        // A type must be present and have four characters. The count of three chunks further down
        // also shows that the two refused calls left nothing in the file.
        EXPECT_EQ(codec.WriteChunk(nullptr, data.data(), 10, false), VE_DATA_ERROR);
        EXPECT_EQ(codec.WriteChunk("abc", data.data(), 10, false), VE_DATA_ERROR);
        ASSERT_EQ(codec.WriteChunk("teSt", data.data(), 3000, false), VE_SUCCESS);
        // The last argument asks for compression; the same data goes through both ways, so that
        // the two chunks can be compared with one original.
        ASSERT_EQ(codec.WriteChunk("ziPp", data.data(), 3000, true), VE_SUCCESS);
        // Null data is accepted together with a length of 0 and gives a chunk that has only its
        // framing.
        ASSERT_EQ(codec.WriteChunk("eMty", nullptr, 0, false), VE_SUCCESS);
    }
    Bytes file = ReadBytes(path);
    // The codec wrote bare chunks without a signature, so one is put in front for ParseChunks.
    file.insert(file.begin(), kPngSignature.begin(), kPngSignature.end());
    std::vector<ParsedChunk> chunks = ParseChunks(file);
    ASSERT_EQ(chunks.size(), 3u);
    for (const ParsedChunk& chunk : chunks) {
        SCOPED_TRACE(chunk.type);
        // A chunk's checksum covers the type and the data, but not the length in front of them.
        Bytes covered(chunk.type.begin(), chunk.type.end());
        covered.insert(covered.end(), chunk.data.begin(), chunk.data.end());
        EXPECT_EQ(chunk.crc,
                  static_cast<uint32_t>(::crc32(0, covered.data(), uInt(covered.size()))));
    }
    EXPECT_EQ(chunks[0].data, data);
    // The size of compressed data is not known until the compression is done, so a length left at
    // the original 3000 would show here.
    EXPECT_LT(chunks[1].data.size(), 3000u) << "the length was patched to the compressed size";
    EXPECT_EQ(Inflate(chunks[1].data, 3000), data);
    EXPECT_TRUE(chunks[2].data.empty());
}

// Palette indices are no measurements, so their differences mean little. The test makes sure that
// the least-sum rule is not applied to them.
TEST_F(PngWriter, IndexedRowsAreNeverFiltered)
{
    test_dibs::DibSpec spec;
    spec.width = 64;
    spec.height = 16;
    spec.bits = 8;
    spec.colours = RandomColours(256, 31);
    // A ramp that rises by 3 per pixel would be a clear win for the sub filter, which leaves
    // almost only threes. A writer choosing by sums would therefore not answer 0 here.
    spec.pixel = [](int64_t x, int64_t y) { return uint32_t(x * 3 + y) & 0xFF; };
    MemoryHandle image = test_dibs::MakeDib(spec);
    PngWriteSource source;
    source.image = image;
    source.tableBits = 8;
    const std::string path = folder.File("indexed.png");
    ASSERT_EQ(WritePngFile(path, source), VE_SUCCESS);
    test_dibs::FreeBlock(image);
    // Sixteen rows of one filter byte and 64 one-byte indices. The size check that follows also
    // confirms the depth of 8 and keeps the reads in the loop inside the data.
    Bytes scan = ImageData(ReadBytes(path), 16 * 65);
    ASSERT_EQ(scan.size(), 16u * 65);
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(scan[row * 65], 0) << "row " << row;
}

namespace {

// The filter the writer has to choose: the least sum of min(b, 256 - b), the lower type on a
// tie.
int ExpectedFilter(const Bytes& row, const Bytes& previous, size_t bytesPerPixel)
{
    int best = 0;
    // Starting from the largest value lets filter 0 take the lead in the first pass whatever its
    // sum.
    uint64_t bestSum = UINT64_MAX;
    for (int filter = 0; filter < 5; ++filter) {
        uint64_t sum = 0;
        // Each filtered byte counts as the size of a signed difference: 1 and 255 both add 1, and
        // 128 adds 128.
        for (uint8_t b : FilterRow(filter, row, previous, bytesPerPixel))
            sum += std::min<int>(b, 256 - b);
        // The strict comparison is what keeps the lower type on a tie.
        if (sum < bestSum) {
            bestSum = sum;
            best = filter;
        }
    }
    return best;
}

// Writes a grey image of the given rows (top first) and answers the filter bytes.
std::vector<int> GreyFilters(const std::string& path, const std::vector<Bytes>& rows)
{
    // All rows must be as long as the first, and there must be at least one. The grey ramp
    // matters: the image is then written as grey, whose rows are filtered, and not as indexed.
    test_dibs::DibSpec spec;
    spec.width = static_cast<int32_t>(rows[0].size());
    spec.height = static_cast<int32_t>(rows.size());
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = [&rows](int64_t x, int64_t y) { return uint32_t(rows[y][x]); };
    MemoryHandle image = test_dibs::MakeDib(spec);
    PngWriteSource source;
    source.image = image;
    source.tableBits = 8;
    EXPECT_EQ(WritePngFile(path, source), VE_SUCCESS);
    test_dibs::FreeBlock(image);
    // One filter byte stands before the pixels of each row, so row i starts at i * stride.
    const size_t stride = rows[0].size() + 1;
    Bytes scan = ImageData(ReadBytes(path), stride * rows.size());
    std::vector<int> filters;
    // If the data comes out short, the loop stops early, and the caller sees too few filters
    // instead of a read past the end.
    for (size_t i = 0; i < rows.size() && i * stride < scan.size(); ++i)
        filters.push_back(scan[i * stride]);
    return filters;
}

} // namespace

TEST_F(PngWriter, RowsTakeTheFilterOfLeastSum)
{
    // A flat image: the first row ties none, sub and Paeth at 0 against average; sub wins the
    // tie with Paeth as the lower type. Later rows are all zero by up and by Paeth: up wins.
    std::vector<Bytes> flat(4, Bytes(10, 100));
    EXPECT_EQ(GreyFilters(folder.File("flat.png"), flat), (std::vector<int>{1, 2, 2, 2}));
    std::vector<Bytes> black(3, Bytes(10, 0));
    EXPECT_EQ(GreyFilters(folder.File("black.png"), black), (std::vector<int>{0, 0, 0}))
        << "every filter gives zeros: the lowest type";

    // Two-row pictures of small gradients, searched for one whose second row Paeth filters
    // best, and one for each of the other filters.
    std::mt19937 generator(4);
    std::set<int> found;
    // The search ends as soon as all five filters have been met, or after 2000 tries. Afterwards
    // only Paeth is demanded.
    for (int attempt = 0; attempt < 2000 && found.size() < 5; ++attempt) {
        Bytes above(12), below(12);
        int base = int(generator() % 200);
        for (size_t i = 0; i < above.size(); ++i) {
            // The upper row stays within 0 to 215: a base below 200 plus at most 8 * 2.
            above[i] = static_cast<uint8_t>(base + int(generator() % 9) * int(i % 3));
            // The lower row follows the upper one with a jitter of -2 to 2 and a slope. It can
            // fall to -2, which wraps to 254; that does no harm, since the filters work modulo 256
            // as well.
            below[i] = static_cast<uint8_t>(above[i] + int(generator() % 5) - 2 +
                                            int(i) * int(generator() % 3));
        }
        // The rule is evaluated before anything is written, so a file is made only for the first
        // row pair found for each filter, five at most.
        const int expected = ExpectedFilter(below, above, 1);
        if (found.count(expected))
            continue;
        found.insert(expected);
        SCOPED_TRACE(testing::Message() << "a row for filter " << expected);
        // The row above goes first in the picture, so its filter is at 0 and the one predicted is
        // at 1.
        std::vector<int> filters = GreyFilters(folder.File("search.png"), {above, below});
        ASSERT_EQ(filters.size(), 2u);
        EXPECT_EQ(filters[1], expected);
    }
    EXPECT_TRUE(found.count(4)) << "no row found that Paeth filters best";

    // Mixed pictures against the rule, over three bytes per pixel.
    test_dibs::DibSpec spec;
    spec.width = 23;
    spec.height = 17;
    spec.bits = 24;
    // Every third row is noise, the others are a smooth grey ramp. The multiplication copies the
    // value into all three colours: 0x2A becomes 0x2A2A2A.
    spec.pixel = [](int64_t x, int64_t y) {
        return y % 3 == 0 ? test_dibs::Noise(x, y, 8) & 0xFFFFFF
                          : uint32_t((x * 11 + y * 5) & 0xFF) * 0x010101u;
    };
    MemoryHandle image = test_dibs::MakeDib(spec);
    Picture picture = SourcePicture(image, nullptr);
    PngWriteSource source;
    source.image = image;
    const std::string path = folder.File("mixed.png");
    ASSERT_EQ(WritePngFile(path, source), VE_SUCCESS);
    test_dibs::FreeBlock(image);
    // Each row is 23 pixels of 3 bytes and the filter byte, 70 bytes in all.
    const size_t stride = 23 * 3 + 1;
    Bytes scan = ImageData(ReadBytes(path), stride * 17);
    ASSERT_EQ(scan.size(), stride * 17);
    Bytes previous(23 * 3, 0);
    std::set<int> seen;
    for (uint32_t y = 0; y < 17; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < 23; ++x) {
            // Rebuilds the unfiltered row from the picture in the file's order of red, green,
            // blue, leaving out the alpha.
            const uint8_t* p = &picture.rgba[(y * 23 + x) * 4];
            row.insert(row.end(), {p[0], p[1], p[2]});
        }
        // The first row has nothing above it, so an empty row is passed. The 3 is the distance to
        // the same colour in the pixel to the left.
        EXPECT_EQ(scan[y * stride], ExpectedFilter(row, y == 0 ? Bytes{} : previous, 3))
            << "row " << y;
        seen.insert(scan[y * stride]);
        // Filters refer to the unfiltered bytes of the row above, so the plain row is kept and not
        // the one from the file.
        previous = row;
    }
    EXPECT_GE(seen.size(), 2u) << "the picture makes different rows choose differently";
}

namespace {

// A control block with room for the test's own state: the answer the callback gives and how often
// it was called. A new one per case starts the count at 0.
struct StopAt : StatusControlBlock
{
    int answer = 0;
    int calls = 0;
};

int StopAnswer(StatusControlBlock* block)
{
    // The cast is valid because this callback is set only on StopAt objects; on a plain control
    // block it would reach past the object.
    auto* stop = static_cast<StopAt*>(block);
    ++stop->calls;
    return stop->answer;
}

} // namespace

TEST_F(PngWriter, ProgressCountsRowsAndAnAnswerOfOneStops)
{
    MemoryHandle image = Rgb24();
    PngWriteSource source;
    source.image = image;
    // Only 1 means stop. The 2 shows that the writer does not treat every nonzero answer as a
    // cancellation.
    for (int answer : {0, 2, 1}) {
        SCOPED_TRACE(answer);
        StopAt progress;
        progress.m_pfnProgress = StopAnswer;
        progress.answer = answer;
        VeloqErrorCode code = WritePngFile(folder.File("progress.png"), source, &progress);
        if (answer == 1) {
            EXPECT_EQ(code, VE_CANCELLED);
            // The callback runs after the first row with the position at 1, and the writer asks no
            // further once it has been told to stop.
            EXPECT_EQ(progress.calls, 1);
            EXPECT_EQ(progress.m_nPosition, 1);
        } else {
            EXPECT_EQ(code, VE_SUCCESS);
            // One call per row, 11 in all, and the position ends at the height.
            EXPECT_EQ(progress.calls, kHeight);
            EXPECT_EQ(progress.m_nPosition, kHeight);
        }
    }
    test_dibs::FreeBlock(image);
}

TEST_F(PngWriter, BadSourcesAreRefused)
{
    const std::string path = folder.File("bad.png");
    // A source left at its defaults has no image.
    PngWriteSource none;
    EXPECT_EQ(WritePngFile(path, none), VE_INVALID_PARAMETER);

    test_dibs::DibSpec sixteen;
    sixteen.bits = 16;
    sixteen.width = 4;
    sixteen.height = 4;
    MemoryHandle deep = test_dibs::MakeDib(sixteen);
    PngWriteSource source;
    source.image = deep;
    EXPECT_EQ(WritePngFile(path, source), VE_INVALID_PARAMETER) << "16 bits";
    test_dibs::FreeBlock(deep);

    MemoryHandle image = Rgb24();
    // One pixel narrower than the image, 18 against 19, so only the width is wrong.
    MemoryHandle small = NoiseMask(kWidth - 1, kHeight, 1);
    source.image = image;
    source.mask = small;
    EXPECT_EQ(WritePngFile(path, source), VE_INVALID_PARAMETER) << "a mask of another size";
    test_dibs::FreeBlock(small);
    // The mask is taken out again, so that the palette is the only thing left to refuse.
    source.mask = nullptr;
    // A palette consists of triples, so its size must be a multiple of 3, which 4 is not.
    source.paletteBytes = 4;
    Bytes palette(4);
    source.palette = palette.data();
    EXPECT_EQ(WritePngFile(path, source), VE_INVALID_PARAMETER) << "a palette of 4 bytes";
    // Makes the source acceptable again; the error expected next then comes from the stream's mode
    // alone.
    source.paletteBytes = 0;

    CPngImageCodec reading;
    // Eight zero bytes are no PNG, but opening for reading is still expected to succeed. Only the
    // mode matters here.
    WriteBytes(folder.File("exists.png"), Bytes(8, 0));
    ASSERT_EQ(reading.Open(folder.File("exists.png").c_str(), StreamMode::Reading), VE_SUCCESS);
    EXPECT_EQ(reading.WriteImage(source), VE_STREAM_NOT_WRITABLE);
    test_dibs::FreeBlock(image);
}

TEST_F(PngWriter, ImageMagickReadsTheFilesAsWritten)
{
    // The version text is checked because another program may go by the name convert. If the
    // pipeline fails, the test is skipped instead of failing.
    if (std::system("convert -version 2>/dev/null | grep -q '^Version: ImageMagick'") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct Case
    {
        const char* what;
        std::function<MemoryHandle()> image;
        std::function<MemoryHandle()> mask;
        int tableBits;
    };
    const Case cases[] = {
        {"RGB", Rgb24, NoMask(), 24},
        {"RGB with alpha", Rgb24, Mask(40), 24},
        {"grey", Grey8, NoMask(), 8},
        {"grey with alpha", Grey8, Mask(41), 8},
        {"indexed 8", [] { return Indexed(8, 256, 42); }, NoMask(), 8},
        {"indexed 4", [] { return Indexed(4, 16, 43); }, NoMask(), 4},
        {"indexed 2", [] { return Indexed(8, 4, 44); }, NoMask(), 2},
        {"indexed 1", [] { return Indexed(1, 2, 45); }, NoMask(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHandle image = c.image();
        MemoryHandle mask = c.mask();
        PngWriteSource source;
        source.image = image;
        source.mask = mask;
        source.tableBits = c.tableBits;
        // Both names are reused by every case; the raw file is made anew by the command, whose
        // exit code is checked before it is read.
        const std::string path = folder.File("magick.png");
        const std::string raw = folder.File("magick.rgba");
        ASSERT_EQ(WritePngFile(path, source), VE_SUCCESS);
        Picture expected = SourcePicture(image, mask);
        test_dibs::FreeBlock(image);
        test_dibs::FreeBlock(mask);
        // The output is bare pixels of four 8-bit samples with no header, the same layout as
        // Picture::rgba. The quotes keep a path with spaces in one piece for the shell.
        const std::string command = "convert '" + path + "' -depth 8 'rgba:" + raw + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Picture seen;
        // Raw pixels carry no size, so it is taken from the expected picture.
        seen.width = expected.width;
        seen.height = expected.height;
        seen.rgba = ReadBytes(raw);
        EXPECT_EQ(FirstDifference(expected, seen), "");
    }
}

#if KINEMO_TEST_ORACLE_LIBPNG

namespace {

// A file written by libpng from samples: every colour type and depth, interlaced or not, with
// a palette, transparency and texts of both kinds.
bool WriteWithLibpng(const std::string& path, const RawSamples& raw, bool withTexts)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then answers nonzero, so a
    // failure in any later call ends in this cleanup and a false result.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // Small image data chunks, so that most images span several.
    png_set_compression_buffer_size(png, 64);
    png_set_IHDR(png, info, raw.width, raw.height, raw.depth, raw.colourType,
                 raw.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only; the condition keeps i + 2 inside the palette.
    for (size_t i = 0; i + 2 < raw.palette.size(); i += 3)
        palette.push_back(png_color{raw.palette[i], raw.palette[i + 1], raw.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 key{};
    key.gray = raw.keyGrey;
    key.red = raw.keyRed;
    key.green = raw.keyGreen;
    key.blue = raw.keyBlue;
    // The transparency chunk holds either one alpha per palette entry or a single key colour,
    // depending on the colour type, so at most one of the two forms is set.
    if (!raw.paletteAlpha.empty()) {
        png_set_tRNS(png, info, raw.paletteAlpha.data(), static_cast<int>(raw.paletteAlpha.size()),
                     nullptr);
    } else if (raw.hasColourKey) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // The text structure wants pointers to writable characters, so the strings are arrays and not
    // literals. They have to stay alive until the file is written.
    char keyTitle[] = "Title", keyNote[] = "Note", title[] = "made by libpng";
    std::string note(3000, 'n');
    png_text texts[2] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = keyTitle;
    texts[0].text = title;
    texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[1].key = keyNote;
    texts[1].text = note.data();
    if (withTexts)
        png_set_text(png, info, texts, 2);
    png_write_info(png, info);
    if (raw.interlace)
        png_set_interlace_handling(png);
    std::vector<png_bytep> rows;
    // libpng takes the rows through non-const pointers, so it gets copies. The pointers stay valid
    // because the copies are not resized after they are collected.
    std::vector<Bytes> copies = raw.rows;
    for (auto& row : copies)
        rows.push_back(row.data());
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

} // namespace

TEST_F(PngWriter, FilesWrittenByLibpngReadAsItsSamples)
{
    struct Form
    {
        int colourType, depth;
    };
    // The fifteen pairs of colour type and depth that PNG permits.
    const Form forms[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    // One generator with a fixed seed serves all forms, so a failure repeats on the next run;
    // adding or moving a form changes the samples of those after it.
    std::mt19937 generator(2024);
    for (const Form& form : forms) {
        for (int interlace : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "type " << form.colourType << " depth " << form.depth
                                            << (interlace ? " interlaced" : ""));
            RawSamples raw;
            // Widths of 13 to 32 and heights of 1 to 20, so that rows often end inside a byte and
            // interlaced images can have short passes.
            raw.width = 13 + generator() % 20;
            raw.height = 1 + generator() % 20;
            raw.depth = form.depth;
            raw.colourType = form.colourType;
            raw.interlace = interlace;
            const int channels = form.colourType == 2   ? 3
                                 : form.colourType == 4 ? 2
                                 : form.colourType == 6 ? 4
                                                        : 1;
            uint32_t colours = 1u << std::min(form.depth, 8);
            if (form.colourType == 3) {
                // Between 1 and the full number of colours for the depth, so that palettes smaller
                // than the depth allows occur as well.
                colours = std::min<uint32_t>(colours, 1 + generator() % colours);
                for (uint32_t i = 0; i < 3 * colours; ++i)
                    raw.palette.push_back(static_cast<uint8_t>(generator()));
                // The step of 2 gives alphas to about half the palette only: 5 colours get 0, 128
                // and 0 for the first three entries. PNG treats the entries beyond the list as
                // opaque.
                for (uint32_t i = 0; i < colours; i += 2)
                    raw.paletteAlpha.push_back(i % 4 == 0 ? 0 : 128);
            } else if (form.colourType == 0 || form.colourType == 2) {
                raw.hasColourKey = true;
                // A key must be a value that a sample of this depth can have, such as 0 to 15 at 4
                // bits.
                const uint32_t range = form.depth == 16 ? 65536 : 1u << form.depth;
                raw.keyGrey = static_cast<uint16_t>(generator() % range);
                raw.keyRed = static_cast<uint16_t>(generator() % range);
                raw.keyGreen = static_cast<uint16_t>(generator() % range);
                raw.keyBlue = static_cast<uint16_t>(generator() % range);
            }
            // Rounds up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2 bytes.
            const size_t rowBytes = (size_t(raw.width) * channels * form.depth + 7) / 8;
            for (uint32_t y = 0; y < raw.height; ++y) {
                Bytes row(rowBytes);
                // Any bytes are valid samples except for palettes. Unused bits at a row's end get
                // random values too, which the reader has to ignore.
                for (auto& b : row)
                    b = static_cast<uint8_t>(generator());
                if (form.colourType == 3) {
                    // Indices inside the palette.
                    for (uint32_t x = 0; x < raw.width; ++x) {
                        // The leftmost pixel sits in the highest bits of a byte. At depth 2, pixel
                        // 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 0x30.
                        size_t bit = size_t(x) * form.depth;
                        uint8_t mask = static_cast<uint8_t>(((1u << form.depth) - 1)
                                                            << (8 - form.depth - bit % 8));
                        uint8_t index = static_cast<uint8_t>(generator() % colours);
                        row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) |
                                                            (index << (8 - form.depth - bit % 8)));
                    }
                }
                // Pixels equal to the key now and then, so that it is tested.
                if (raw.hasColourKey && form.depth >= 8 && y % 3 == 0) {
                    const int step = form.depth / 8;
                    uint16_t values[3] = {form.colourType == 0 ? raw.keyGrey : raw.keyRed,
                                          raw.keyGreen, raw.keyBlue};
                    for (int c = 0; c < channels; ++c) {
                        // Samples of 16 bits are stored high byte first: a key of 0x1234 becomes
                        // 0x12, 0x34.
                        row[c * step] =
                            static_cast<uint8_t>(step == 2 ? values[c] >> 8 : values[c]);
                        if (step == 2)
                            row[c * step + 1] = static_cast<uint8_t>(values[c]);
                    }
                }
                raw.rows.push_back(row);
            }
            const std::string path = folder.File("libpng.png");
            // Texts go only into the files of depth 8, the same condition under which the comment
            // is checked below.
            ASSERT_TRUE(WriteWithLibpng(path, raw, form.depth == 8));
            CodecRead read = ReadWithCodec(path);
            ASSERT_EQ(read.code, VE_SUCCESS);
            EXPECT_EQ(FirstDifference(ExpectedPicture(raw), read.picture), "");
            if (form.depth == 8) {
                // With several texts the reader puts each keyword in front of its text and starts
                // the next on a new line.
                EXPECT_EQ(read.comment.rfind("Title: made by libpng\r\nNote: nnn", 0), 0u);
                // The compressed note comes back whole: 3000 characters with no line ends put in,
                // as cutting into lines belongs to writing and not to reading.
                EXPECT_EQ(read.comment.size(),
                          std::string("Title: made by libpng\r\nNote: ").size() + 3000);
            }
        }
    }
}

#endif
