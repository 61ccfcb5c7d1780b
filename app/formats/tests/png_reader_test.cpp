// The PNG reader on files made here: every colour type and depth, interlaced and not, every
// filter, split image data, transparency, texts, and a table of faults.
#include "png_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace formats_test;

namespace {

// Builds PNG files from known samples, writes them to a temporary folder, reads them back through
// the codec and compares picture, mask, palette, comment or error code with what was put in. A
// SampleImage takes two paths: AsRaw turns it into plain rows for ExpectedPicture, and PngOf turns
// it into a file through ColourChunks and ScanLines. Both paths rest on PackPixels and on the
// channel count given here, so the tests with literal pixel values are the ones that check without
// them. Random images come from fixed seeds, so a failing case can be repeated.
int Channels(int colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// An image as samples, one per channel and pixel, with what its chunks say about colours.
struct SampleImage
{
    uint32_t width = 1, height = 1;
    int depth = 8, colourType = 0;
    // Rows from the top, with the channels of a pixel side by side. Values stay at the image's own
    // depth, so a 4-bit sample runs from 0 to 15 and an indexed sample is the number of a palette
    // entry. Whoever fills this must supply width * height * channels values, as nothing here
    // checks the size.
    std::vector<uint16_t> samples;
    Bytes palette;
    // One alpha byte per palette entry, counted from entry 0, and it may be shorter than the
    // palette. When it is set, ColourChunks writes it as tRNS and does not look at the colour key.
    Bytes paletteAlpha;
    bool hasKey = false;
    // Written at full 16 bits whatever the depth, as tRNS stores them. Colour type 0 uses keyGrey,
    // colour type 2 uses the other three, and both need hasKey set.
    uint16_t keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;

    uint16_t& At(uint32_t x, uint32_t y, int channel)
    {
        return samples[(size_t(y) * width + x) * Channels(colourType) + channel];
    }
};

// Pixels x0, x0 + dx, ... of row y, packed as PNG packs them.
Bytes PackPixels(const SampleImage& image, uint32_t y, uint32_t x0, uint32_t dx)
{
    const int channels = Channels(image.colourType);
    Bytes out;
    // Counts the bits used so far by depths below 8. It starts at 0 in each call, so a row always
    // begins on a fresh byte and the unused low bits of its last byte stay 0.
    uint64_t bit = 0;
    // For x0 = 4, dx = 8 and a width of 17 this visits pixels 4 and 12. An x0 at or past the width
    // gives an empty row.
    for (uint32_t x = x0; x < image.width; x += dx) {
        for (int c = 0; c < channels; ++c) {
            uint16_t value = image.samples[(size_t(y) * image.width + x) * channels + c];
            // PNG stores 16-bit samples with the high byte first.
            if (image.depth == 16) {
                out.push_back(static_cast<uint8_t>(value >> 8));
                out.push_back(static_cast<uint8_t>(value));
                continue;
            }
            if (image.depth == 8) {
                out.push_back(static_cast<uint8_t>(value));
                continue;
            }
            if (bit % 8 == 0)
                out.push_back(0);
            // The first pixel goes into the highest bits. At depth 2 the samples 0, 1, 2, 3 are
            // shifted by 6, 4, 2 and 0 and give the byte 0x1B. Depths 1, 2 and 4 divide 8, so a
            // sample never straddles two bytes, but a value too large for its depth would spill
            // into its neighbour.
            out.back() |= static_cast<uint8_t>(value << (8 - image.depth - bit % 8));
            bit += image.depth;
        }
    }
    return out;
}

// Describes the image as a reader should see it after inflating, unfiltering and undoing the
// interlace. Because rows are packed whole and in order here, one expected picture serves the
// plain, filtered and interlaced files of the same image.
RawSamples AsRaw(const SampleImage& image)
{
    RawSamples raw;
    raw.ok = true;
    raw.width = image.width;
    raw.height = image.height;
    raw.depth = image.depth;
    raw.colourType = image.colourType;
    for (uint32_t y = 0; y < image.height; ++y)
        raw.rows.push_back(PackPixels(image, y, 0, 1));
    raw.palette = image.palette;
    raw.paletteAlpha = image.paletteAlpha;
    raw.hasColourKey = image.hasKey;
    raw.keyGrey = image.keyGrey;
    raw.keyRed = image.keyRed;
    raw.keyGreen = image.keyGreen;
    raw.keyBlue = image.keyBlue;
    return raw;
}

// First column, first row, column step and row step of the seven Adam7 passes, in the order their
// data stands in the file.
const uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The scan lines of the image: filter byte and filtered row, pass by pass when interlaced.
Bytes ScanLines(const SampleImage& image, bool interlaced, std::mt19937* randomFilters)
{
    // The distance a filter looks back to the pixel on the left, rounded up to a whole byte: 1 for
    // a 4-bit grey pixel, 6 for 16-bit RGB.
    const size_t bytesPerPixel = (size_t(Channels(image.colourType)) * image.depth + 7) / 8;
    Bytes out;
    const int passes = interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t* p = interlaced ? kAdam7[pass] : nullptr;
        const uint32_t x0 = p ? p[0] : 0, y0 = p ? p[1] : 0, dx = p ? p[2] : 1, dy = p ? p[3] : 1;
        // A pass without columns leaves no trace in the data, not even filter bytes. Without this
        // check an image 1 pixel wide would get bare filter bytes from the passes that start
        // further right. A pass without rows needs no check, since the row loop does not run.
        if (x0 >= image.width)
            continue;
        // Emptied for each pass, because the first row of a pass has no row above it, whatever the
        // pass before it ended with.
        Bytes previous;
        for (uint32_t y = y0; y < image.height; y += dy) {
            Bytes row = PackPixels(image, y, x0, dx);
            // One number is drawn per row, so the same seed and the same image give the same
            // filters. Without a generator each row has filter 0.
            const int filter = randomFilters ? int((*randomFilters)() % 5) : 0;
            out.push_back(static_cast<uint8_t>(filter));
            Bytes filtered = FilterRow(filter, row, previous, bytesPerPixel);
            out.insert(out.end(), filtered.begin(), filtered.end());
            // The filters predict from the unfiltered row above, so the packed row is kept here
            // and not the filtered one.
            previous = row;
        }
    }
    return out;
}

// The chunks before IDAT that carry the image's palette and transparency.
Bytes ColourChunks(const SampleImage& image)
{
    Bytes out;
    // PLTE has to come first: the reader answers a tRNS before PLTE in an indexed image with
    // VE_PNG_CHUNK_ORDER.
    if (!image.palette.empty())
        out = Chunk("PLTE", image.palette);
    Bytes trns;
    if (!image.paletteAlpha.empty()) {
        trns = image.paletteAlpha;
    } else if (image.hasKey && image.colourType == 0) {
        // Two bytes even for low depths, so a key outside the range of the samples can be written
        // as well, such as 16 in a 4-bit image.
        trns = {static_cast<uint8_t>(image.keyGrey >> 8), static_cast<uint8_t>(image.keyGrey)};
    } else if (image.hasKey && image.colourType == 2) {
        for (uint16_t v : {image.keyRed, image.keyGreen, image.keyBlue}) {
            trns.push_back(static_cast<uint8_t>(v >> 8));
            trns.push_back(static_cast<uint8_t>(v));
        }
    }
    if (!trns.empty()) {
        Bytes chunk = Chunk("tRNS", trns);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// Gives the scan lines uncompressed to SimplePng. Tests that split or damage the compressed stream
// cannot use this and put their chunks together themselves.
Bytes PngOf(const SampleImage& image, bool interlaced, std::mt19937* randomFilters = nullptr)
{
    return SimplePng(Ihdr(image.width, image.height, static_cast<uint8_t>(image.depth),
                          static_cast<uint8_t>(image.colourType), interlaced ? 1 : 0),
                     ColourChunks(image), ScanLines(image, interlaced, randomFilters));
}

// Fills an image from the seed alone. Indexed images also get a palette of 1 to 2^depth colours,
// while transparency is left for the caller to set.
SampleImage RandomImage(int colourType, int depth, uint32_t width, uint32_t height, uint32_t seed)
{
    std::mt19937 generator(seed);
    SampleImage image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.colourType = colourType;
    image.samples.resize(size_t(width) * height * Channels(colourType));
    uint32_t limit = depth == 16 ? 65536 : 1u << depth;
    if (colourType == 3) {
        const uint32_t count = 1 + generator() % limit;
        for (uint32_t i = 0; i < 3 * count; ++i)
            image.palette.push_back(static_cast<uint8_t>(generator()));
        // Samples are drawn below the number of colours, so no pixel points past the palette. With
        // depth 4 and 6 colours the indexes run from 0 to 5.
        limit = count;
    }
    for (auto& s : image.samples)
        s = static_cast<uint16_t>(generator() % limit);
    return image;
}

class PngReader : public PaliskTest
{
  protected:
    // Takes the bytes through a real file, as the codec opens paths. The same name is used again
    // in each call, so only the latest file remains; a test that needs two files at once must name
    // them itself.
    CodecRead ReadBytes(const Bytes& file, StreamMode mode = StreamMode::Reading)
    {
        const std::string path = folder.File("fixture.png");
        WriteBytes(path, file);
        return ReadWithCodec(path, mode);
    }
    TempFolder folder;
};

struct Form
{
    int colourType;
    int depth;
};
// The fifteen pairs of colour type and depth that PNG allows. Pairs outside this list, such as RGB
// of 4 bits, belong in the table of faults.
const Form kForms[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                       {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

} // namespace

TEST_F(PngReader, EveryColourTypeAndDepthReadsAsItsSamples)
{
    // Small sizes leave several interlace passes empty. Widths 9, 17 and 33 are one past a
    // multiple of 8, so at depth 1 the last pixel stands alone in its byte and the last Adam7 cell
    // is one pixel wide.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 2},  {2, 7},
                                                   {9, 9}, {17, 5}, {33, 33}};
    uint32_t seed = 1;
    for (const Form& form : kForms) {
        for (auto [width, height] : sizes) {
            for (bool interlaced : {false, true}) {
                for (bool filtered : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "type " << form.colourType << " depth " << form.depth << " "
                                 << width << "x" << height << (interlaced ? " interlaced" : "")
                                 << (filtered ? " filtered" : ""));
                    // The seed moves on with each case, so no two cases share a random sequence
                    // for their image. The filters are then seeded with the value already moved
                    // on.
                    SampleImage image =
                        RandomImage(form.colourType, form.depth, width, height, seed++);
                    std::mt19937 filters(seed);
                    // The expected picture is made from the samples and not from the file, so
                    // interlacing and filters must cancel out completely for the two to match.
                    CodecRead read =
                        ReadBytes(PngOf(image, interlaced, filtered ? &filters : nullptr));
                    ASSERT_EQ(read.code, VE_SUCCESS);
                    EXPECT_EQ(read.interlaced, interlaced);
                    EXPECT_EQ(FirstDifference(ExpectedPicture(AsRaw(image)), read.picture), "");
                    // Only an image with alpha has a mask: no mask is an opaque image.
                    const bool alpha = form.colourType == 4 || form.colourType == 6;
                    EXPECT_EQ(read.maskBits, alpha ? 8 : 0);
                }
            }
        }
    }
}

TEST_F(PngReader, TwoBitGreyLevelsAreSpreadOverTheRange)
{
    // The four levels fit one byte, 0x1B. Each level is multiplied by 85, so 1 becomes 0x55 and 3
    // becomes 0xFF; a plain shift by 6 would leave white at 0xC0. The last byte of the picture
    // value is alpha.
    SampleImage image;
    image.width = 4;
    image.depth = 2;
    image.samples = {0, 1, 2, 3};
    CodecRead read = ReadBytes(PngOf(image, false));
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.picture.At(0, 0), 0x000000FFu);
    EXPECT_EQ(read.picture.At(1, 0), 0x555555FFu);
    EXPECT_EQ(read.picture.At(2, 0), 0xAAAAAAFFu);
    EXPECT_EQ(read.picture.At(3, 0), 0xFFFFFFFFu);
}

TEST_F(PngReader, SixteenBitSamplesKeepTheirHighBytes)
{
    SampleImage rgb;
    rgb.colourType = 2;
    rgb.depth = 16;
    // The blue sample 0x00FF tells cutting from rounding: its high byte is 0x00, while rounding to
    // the nearest level would give 0x01.
    rgb.samples = {0x1234, 0xABCD, 0x00FF};
    CodecRead read = ReadBytes(PngOf(rgb, false));
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.picture.At(0, 0), 0x12AB00FFu);

    SampleImage greyAlpha;
    greyAlpha.colourType = 4;
    greyAlpha.depth = 16;
    // Grey is copied to the three colours, and alpha 0x4001 is cut to 0x40 in the same way as a
    // colour.
    greyAlpha.samples = {0x80FF, 0x4001};
    read = ReadBytes(PngOf(greyAlpha, false));
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.picture.At(0, 0), 0x80808040u);
}

TEST_F(PngReader, AnInterlacedSinglePixelComesFromTheFirstPass)
{
    SampleImage image;
    image.colourType = 2;
    image.samples = {10, 20, 30};
    // Passes 2, 4 and 6 start at columns 4, 2 and 1, and passes 3, 5 and 7 at rows 4, 2 and 1, so
    // none of them touches a 1 x 1 image. Four bytes remain: the filter and one RGB pixel.
    Bytes scan = ScanLines(image, true, nullptr);
    EXPECT_EQ(scan, (Bytes{0, 10, 20, 30})) << "one pass, one row";
    CodecRead read = ReadBytes(PngOf(image, true));
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.picture.At(0, 0), 0x0A141EFFu);
}

TEST_F(PngReader, ImageDataSplitOverChunksIsOneStream)
{
    SampleImage image = RandomImage(6, 8, 20, 20, 77);
    const Bytes compressed = Deflate(ScanLines(image, false, nullptr));
    const Picture expected = ExpectedPicture(AsRaw(image));
    // With pieces of 1 byte even the two-byte zlib header is split between chunks. The last size
    // puts the whole stream into one chunk, followed only by the empty one.
    for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(100), compressed.size()}) {
        SCOPED_TRACE(piece);
        Bytes file = Concat({kPngSignature, Ihdr(20, 20, 8, 6)});
        for (size_t at = 0; at < compressed.size(); at += piece) {
            // The last piece is cut to what is left, as the stream's length need not be a multiple
            // of the piece.
            Bytes part(compressed.begin() + at,
                       compressed.begin() + std::min(compressed.size(), at + piece));
            file = Concat({file, Chunk("IDAT", part)});
            if (at == 0)
                file = Concat({file, Chunk("IDAT", {})}); // an empty part on the way
        }
        file = Concat({file, Chunk("IEND", {})});
        CodecRead read = ReadBytes(file);
        ASSERT_EQ(read.code, VE_SUCCESS);
        EXPECT_EQ(FirstDifference(expected, read.picture), "");
    }
}

TEST_F(PngReader, FaultsGiveTheirCodes)
{
    // A complete scan line for a 1 x 1 grey image of 8 bits: filter 0 and the level 0x40. Cases
    // that are refused earlier use it just to have some image data.
    const Bytes greyPixel = {0, 0x40};
    const Bytes greyIhdr = Ihdr(1, 1, 8, 0);
    const Bytes idat = Chunk("IDAT", Deflate(greyPixel));
    const Bytes iend = Chunk("IEND", {});
    // Two rows of one grey pixel, each with filter 0. The compressed stream is cut in the middle,
    // so the first half alone can never finish the image.
    const Bytes twoRows = Deflate({0, 1, 0, 2});
    const Bytes firstHalf(twoRows.begin(), twoRows.begin() + twoRows.size() / 2);
    const Bytes secondHalf(twoRows.begin() + twoRows.size() / 2, twoRows.end());
    const Bytes plte = Chunk("PLTE", {1, 2, 3, 4, 5, 6});
    Bytes ihdr12 = Chunk("IHDR", Bytes(12, 0));
    // Only a length and a type. The length has its top bit set, beyond the 2^31 - 1 that PNG
    // allows.
    Bytes hugeLength;
    AppendBE32(hugeLength, 0x80000000u);
    hugeLength.insert(hugeLength.end(), {'t', 'E', 'X', 't'});
    // Claims 1000 bytes of data, but only three follow before the file ends.
    Bytes pastTheEnd;
    AppendBE32(pastTheEnd, 1000);
    pastTheEnd.insert(pastTheEnd.end(), {'t', 'E', 'X', 't', 'a', 0, 'b'});

    struct Case
    {
        const char* what;
        Bytes file;
        VeloqErrorCode code;
    };
    // Cases differ from a readable file in one main point, so the code shows which check answered.
    // Lengths follow from the size: a 2 x 1 grey image needs 3 bytes, so 2 are short, and a 1 x 1
    // image needs 2, so 3 are too many. A width of 2^31 is not a PNG, but 2^31 - 1 passes the
    // range check and fails for memory. A stream cut off by IEND is VE_NOT_PNG; one cut off by the
    // end of the file is VE_FILE_READ.
    const Case cases[] = {
        {"empty file", {}, VE_NOT_PNG},
        {"signature only", kPngSignature, VE_FILE_READ},
        {"bad signature", Concat({Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, 0}, greyIhdr}),
         VE_NOT_PNG},
        {"filter type 5", SimplePng(greyIhdr, {}, {5, 0x40}), VE_UNKNOWN_FILTER_TYPE},
        {"filter type 255", SimplePng(greyIhdr, {}, {255, 0x40}), VE_UNKNOWN_FILTER_TYPE},
        {"a chunk between the parts of the image data",
         Concat({kPngSignature, Ihdr(1, 2, 8, 0), Chunk("IDAT", firstHalf),
                 Chunk("tEXt", {'a', 0, 'b'}), Chunk("IDAT", secondHalf), iend}),
         VE_NOT_PNG},
        {"image data unfinished before IEND",
         Concat({kPngSignature, Ihdr(1, 2, 8, 0), Chunk("IDAT", firstHalf), iend}), VE_NOT_PNG},
        {"image data unfinished at the end of the file",
         Concat({kPngSignature, Ihdr(1, 2, 8, 0), Chunk("IDAT", firstHalf)}), VE_FILE_READ},
        {"tRNS after the image data",
         Concat({kPngSignature, greyIhdr, idat, Chunk("tRNS", {0, 1}), iend}), VE_PNG_CHUNK_ORDER},
        {"tRNS before PLTE in an indexed image",
         Concat({kPngSignature, Ihdr(1, 1, 8, 3), Chunk("tRNS", {0}), plte, idat, iend}),
         VE_PNG_CHUNK_ORDER},
        {"PLTE in a grey image", SimplePng(greyIhdr, plte, greyPixel), VE_NOT_PNG},
        {"PLTE of 4 bytes", SimplePng(Ihdr(1, 1, 8, 3), Chunk("PLTE", {1, 2, 3, 4}), greyPixel),
         VE_NOT_PNG},
        {"PLTE of 257 colours",
         SimplePng(Ihdr(1, 1, 8, 3), Chunk("PLTE", Bytes(771, 9)), greyPixel), VE_NOT_PNG},
        {"PLTE of 5 colours in a 2-bit image",
         SimplePng(Ihdr(1, 1, 2, 3), Chunk("PLTE", Bytes(15, 9)), greyPixel), VE_NOT_PNG},
        {"IHDR of 12 bytes", Concat({kPngSignature, ihdr12, idat, iend}), VE_PNG_CORRUPT_CHUNK},
        {"IEND of 1 byte", Concat({kPngSignature, greyIhdr, idat, Chunk("IEND", {0})}),
         VE_PNG_CORRUPT_CHUNK},
        {"second IHDR", Concat({kPngSignature, greyIhdr, greyIhdr, idat, iend}),
         VE_PNG_CHUNK_ORDER},
        {"PLTE before IHDR", Concat({kPngSignature, plte, greyIhdr, idat, iend}),
         VE_PNG_CHUNK_ORDER},
        {"IDAT before IHDR", Concat({kPngSignature, idat, greyIhdr, iend}), VE_PNG_CHUNK_ORDER},
        {"tRNS before IHDR", Concat({kPngSignature, Chunk("tRNS", {0, 0}), greyIhdr, idat, iend}),
         VE_PNG_CHUNK_ORDER},
        {"IEND before IHDR", Concat({kPngSignature, iend}), VE_PNG_CHUNK_ORDER},
        {"width 0", SimplePng(Ihdr(0, 1, 8, 0), {}, greyPixel), VE_NOT_PNG},
        {"height 0", SimplePng(Ihdr(1, 0, 8, 0), {}, greyPixel), VE_NOT_PNG},
        {"width 2^31", SimplePng(Ihdr(0x80000000u, 1, 8, 0), {}, greyPixel), VE_NOT_PNG},
        {"grey of 3 bits", SimplePng(Ihdr(1, 1, 3, 0), {}, greyPixel), VE_NOT_PNG},
        {"indexed of 16 bits", SimplePng(Ihdr(1, 1, 16, 3), {}, greyPixel), VE_NOT_PNG},
        {"RGB of 4 bits", SimplePng(Ihdr(1, 1, 4, 2), {}, greyPixel), VE_NOT_PNG},
        {"grey and alpha of 2 bits", SimplePng(Ihdr(1, 1, 2, 4), {}, greyPixel), VE_NOT_PNG},
        {"RGBA of 1 bit", SimplePng(Ihdr(1, 1, 1, 6), {}, greyPixel), VE_NOT_PNG},
        {"colour type 5", SimplePng(Ihdr(1, 1, 8, 5), {}, greyPixel), VE_NOT_PNG},
        {"colour type 7", SimplePng(Ihdr(1, 1, 8, 7), {}, greyPixel), VE_NOT_PNG},
        {"compression method 1", SimplePng(Ihdr(1, 1, 8, 0, 0, 1), {}, greyPixel), VE_NOT_PNG},
        {"filter method 1", SimplePng(Ihdr(1, 1, 8, 0, 0, 0, 1), {}, greyPixel), VE_NOT_PNG},
        {"interlace method 2", SimplePng(Ihdr(1, 1, 8, 0, 2), {}, greyPixel), VE_NOT_PNG},
        {"a chunk longer than the file", Concat({kPngSignature, greyIhdr, pastTheEnd}),
         VE_PNG_CORRUPT_CHUNK},
        {"a chunk length of 2^31", Concat({kPngSignature, greyIhdr, hugeLength}),
         VE_PNG_CORRUPT_CHUNK},
        {"image data one byte short", SimplePng(Ihdr(2, 1, 8, 0), {}, {0, 1}), VE_DATA_ERROR},
        {"image data one byte long", SimplePng(greyIhdr, {}, {0, 1, 2}), VE_DATA_ERROR},
        {"image data that is not zlib",
         Concat({kPngSignature, greyIhdr, Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 1, 2, 3}), iend}),
         VE_ZLIB_FAILED},
        {"no CRC after IEND",
         Concat({kPngSignature, greyIhdr, idat, Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D'}}),
         VE_NOT_PNG},
        {"cut inside a chunk header", Concat({kPngSignature, greyIhdr, idat, Bytes{0, 0, 0}}),
         VE_FILE_READ},
        {"zTXt of compression method 1",
         SimplePng(greyIhdr, Chunk("zTXt", Concat({{'k', 0, 1}, Deflate({'t'})})), greyPixel),
         VE_DATA_ERROR},
        {"zTXt of broken zlib",
         SimplePng(greyIhdr, Chunk("zTXt", {'k', 0, 0, 0x78, 0x9C, 0xFF, 0xFF}), greyPixel),
         VE_ZLIB_FAILED},
        {"zTXt without its method byte", SimplePng(greyIhdr, Chunk("zTXt", {'k', 0}), greyPixel),
         VE_PNG_CORRUPT_CHUNK},
        {"zTXt that inflates past 1 MB",
         SimplePng(greyIhdr, Chunk("zTXt", Concat({{'k', 0, 0}, Deflate(Bytes(2 << 20, 'z'))})),
                   greyPixel),
         VE_DATA_ERROR},
        {"tEXt without a keyword end",
         SimplePng(greyIhdr, Chunk("tEXt", {'k', 'e', 'y'}), greyPixel), VE_PNG_CORRUPT_CHUNK},
        {"an image of 65536 x 65536 pixels", SimplePng(Ihdr(65536, 65536, 8, 6), {}, greyPixel),
         VE_OUT_OF_MEMORY},
        {"an image of 2^31 - 1 x 1 pixels", SimplePng(Ihdr(0x7FFFFFFF, 1, 1, 0), {}, greyPixel),
         VE_OUT_OF_MEMORY},
    };
    // A mismatch does not stop the loop, so one run lists all the cases that answer with another
    // code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadBytes(c.file).code, c.code);
    }
}

TEST_F(PngReader, EveryTruncationIsRefused)
{
    // Indexed, 4 bits and interlaced, with transparency and both kinds of text, so the cuts fall
    // inside many different chunks.
    SampleImage image = RandomImage(3, 4, 11, 7, 5);
    image.paletteAlpha = {0, 255, 0};
    Bytes file = Concat({kPngSignature, Ihdr(11, 7, 4, 3, 1), ColourChunks(image),
                         Chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'}),
                         Chunk("zTXt", Concat({{'k', 0, 0}, Deflate(Bytes(300, 'q'))}))});
    // Built by hand to get two IDAT chunks; some cuts then fall exactly between them, where the
    // file ends on a chunk border but the stream is unfinished.
    const Bytes compressed = Deflate(ScanLines(image, true, nullptr));
    const size_t half = compressed.size() / 2;
    file = Concat({file, Chunk("IDAT", Bytes(compressed.begin(), compressed.begin() + half)),
                   Chunk("IDAT", Bytes(compressed.begin() + half, compressed.end())),
                   Chunk("IEND", {})});
    // The whole file must read first. Otherwise each shorter copy would be refused for the same
    // unrelated reason and the loop would prove nothing.
    ASSERT_EQ(ReadBytes(file).code, VE_SUCCESS);
    // Runs from the empty file to one byte less than the whole, so even a file that lacks only the
    // last byte of IEND's checksum must be refused.
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        Bytes cut(file.begin(), file.begin() + length);
        EXPECT_NE(ReadBytes(cut).code, VE_SUCCESS);
    }
}

TEST_F(PngReader, ChecksumsAreNotCompared)
{
    // Given to Chunk by address to stand in place of the computed checksum. IHDR is spelled out
    // below for the same purpose: two sizes, then depth 8, colour type 0 and three zero methods,
    // 13 bytes in total.
    const uint32_t wrong = 0x12345678;
    Bytes header;
    AppendBE32(header, 1);
    AppendBE32(header, 1);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    Bytes file = Concat({kPngSignature, Chunk("IHDR", header, &wrong),
                         Chunk("IDAT", Deflate({0, 0x40}), &wrong), Chunk("IEND", {}, &wrong)});
    CodecRead read = ReadBytes(file);
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.picture.At(0, 0), 0x404040FFu);
}

TEST_F(PngReader, UnknownChunksAreSkippedInEitherReadingMode)
{
    // An upper-case first letter marks a chunk as critical in PNG, yet ABCD is skipped just like
    // abCd. The iTXt data ends right after its keyword and is still no error, and gAMA leaves the
    // grey level at 0x40.
    Bytes file = SimplePng(Ihdr(1, 1, 8, 0),
                           Concat({Chunk("abCd", Bytes(5000, 1)), Chunk("ABCD", {1, 2, 3}),
                                   Chunk("gAMA", {0, 0, 0xB1, 0x8F}), Chunk("iTXt", {'k', 0})}),
                           {0, 0x40});
    for (StreamMode mode : {StreamMode::Reading, StreamMode::ReadingFirstFrame}) {
        CodecRead read = ReadBytes(file, mode);
        ASSERT_EQ(read.code, VE_SUCCESS);
        EXPECT_EQ(read.picture.At(0, 0), 0x404040FFu);
    }
}

TEST_F(PngReader, APaletteAfterTheImageDataIsAccepted)
{
    // PLTE may come late, unlike tRNS, which gives VE_PNG_CHUNK_ORDER after the image data.
    const Bytes late = Chunk("PLTE", {10, 20, 30});
    CodecRead rgb =
        ReadBytes(Concat({kPngSignature, Ihdr(1, 1, 8, 2), Chunk("IDAT", Deflate({0, 1, 2, 3})),
                          late, Chunk("IEND", {})}));
    ASSERT_EQ(rgb.code, VE_SUCCESS);
    EXPECT_EQ(rgb.palette, (Bytes{10, 20, 30})) << "handed on with the image";
    EXPECT_EQ(rgb.picture.At(0, 0), 0x010203FFu);

    // In an indexed image the colours come too late for the picture: index 0 stays black.
    CodecRead indexed =
        ReadBytes(Concat({kPngSignature, Ihdr(1, 1, 8, 3), Chunk("IDAT", Deflate({0, 0})), late,
                          Chunk("IEND", {})}));
    ASSERT_EQ(indexed.code, VE_SUCCESS);
    EXPECT_EQ(indexed.palette, (Bytes{10, 20, 30}));
    EXPECT_EQ(indexed.picture.At(0, 0), 0x000000FFu);
}

TEST_F(PngReader, TransparentColoursCutTheMask)
{
    // Indexed: entry 1 has alpha 0; entry 3 has the same colour; entry 2 has alpha 128.
    SampleImage indexed;
    indexed.colourType = 3;
    indexed.width = 5;
    // Five colours of three bytes: (9, 9, 9), (200, 0, 0), (1, 2, 3), (200, 0, 0) again and (50,
    // 50, 50). Transparency goes by colour and not by index, so entry 3 is cut out along with
    // entry 1 although tRNS ends at entry 2.
    indexed.palette = {9, 9, 9, 200, 0, 0, 1, 2, 3, 200, 0, 0, 50, 50, 50};
    indexed.paletteAlpha = {255, 0, 128};
    indexed.samples = {0, 1, 2, 3, 4};
    CodecRead read = ReadBytes(PngOf(indexed, false));
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.maskBits, 8);
    EXPECT_EQ(read.picture.At(0, 0), 0x090909FFu);
    EXPECT_EQ(read.picture.At(1, 0), 0xC8000000u);
    EXPECT_EQ(read.picture.At(2, 0), 0x010203FFu) << "partial alpha is opaque";
    EXPECT_EQ(read.picture.At(3, 0), 0xC8000000u) << "the same colour as entry 1";
    EXPECT_EQ(read.picture.At(4, 0), 0x323232FFu) << "past the tRNS entries";

    struct Case
    {
        const char* what;
        int colourType, depth;
        std::vector<uint16_t> samples;
        uint16_t keyGrey, keyRed, keyGreen, keyBlue;
        Bytes mask;
    };
    // A 4-bit key is compared after spreading, 3 * 17 = 51. The key 16 is not reduced to 4 bits,
    // or it would become 0 and cut the second pixel. With 16 bits only high bytes count: 0x12AB
    // cuts 0x1200 and 0x12FF but not 0x1300. An RGB key needs all three channels to match, so (1,
    // 2, 4) stays opaque under the key (1, 2, 3).
    const Case cases[] = {
        {"grey 8", 0, 8, {76, 77, 78}, 77, 0, 0, 0, {255, 0, 255}},
        {"grey 4: level 3 is 51", 0, 4, {2, 3, 4}, 3, 0, 0, 0, {255, 0, 255}},
        {"grey 4: a level past the table does nothing",
         0,
         4,
         {15, 0, 1},
         16,
         0,
         0,
         0,
         {255, 255, 255}},
        {"grey 16 by the high byte", 0, 16, {0x1200, 0x12FF, 0x1300}, 0x12AB, 0, 0, 0, {0, 0, 255}},
        {"RGB 8", 2, 8, {1, 2, 3, 1, 2, 4}, 0, 1, 2, 3, {0, 255}},
        {"RGB 16 by the high bytes",
         2,
         16,
         {0x0100, 0x0200, 0x0300, 0x0101, 0x0202, 0x0404},
         0,
         0x0111,
         0x0222,
         0x0333,
         {0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleImage image;
        image.colourType = c.colourType;
        image.depth = c.depth;
        // One row: six RGB samples make a width of 2.
        image.width = static_cast<uint32_t>(c.samples.size() / Channels(c.colourType));
        image.samples = c.samples;
        image.hasKey = true;
        image.keyGrey = c.keyGrey;
        image.keyRed = c.keyRed;
        image.keyGreen = c.keyGreen;
        image.keyBlue = c.keyBlue;
        CodecRead keyed = ReadBytes(PngOf(image, false));
        ASSERT_EQ(keyed.code, VE_SUCCESS);
        // Casting the picture value to a byte keeps its lowest 8 bits, the alpha, which gives the
        // mask row to compare.
        Bytes mask;
        for (uint32_t x = 0; x < image.width; ++x)
            mask.push_back(static_cast<uint8_t>(keyed.picture.At(x, 0)));
        EXPECT_EQ(mask, c.mask);
        // A key that names no colour of the image leaves it opaque, without a mask.
        const bool cuts = std::find(c.mask.begin(), c.mask.end(), 0) != c.mask.end();
        EXPECT_EQ(keyed.maskBits, cuts ? 8 : 0);
        EXPECT_EQ(FirstDifference(ExpectedPicture(AsRaw(image)), keyed.picture), "");
    }
}

TEST_F(PngReader, ManyTransparencyChunksCannotOverflowTheKeyList)
{
    SampleImage image = RandomImage(3, 8, 16, 16, 3);
    // RandomImage may draw fewer colours, so the palette is brought to the full 256. Indexes drawn
    // for the smaller palette stay valid. The fill gives 256 different colours, so no two entries
    // share one key.
    image.palette.resize(768);
    for (size_t i = 0; i < 768; ++i)
        image.palette[i] = static_cast<uint8_t>(i * 7);
    Bytes chunks = Chunk("PLTE", image.palette);
    // Five tRNS chunks name 1280 transparent entries in all, five times what one palette can hold.
    // The repeats are accepted and the picture is simply transparent throughout.
    for (int i = 0; i < 5; ++i)
        chunks = Concat({chunks, Chunk("tRNS", Bytes(256, 0))});
    CodecRead read =
        ReadBytes(SimplePng(Ihdr(16, 16, 8, 3), chunks, ScanLines(image, false, nullptr)));
    ASSERT_EQ(read.code, VE_SUCCESS);
    for (size_t i = 3; i < read.picture.rgba.size(); i += 4)
        EXPECT_EQ(read.picture.rgba[i], 0) << "every colour is transparent";
}

TEST_F(PngReader, TextsMakeTheComment)
{
    const Bytes pixel = {0, 1};
    // The text under Comment stands without its keyword; the others get "keyword: " in front, even
    // when the text is empty. Entries are joined by a line break with none at the end. The Latin-1
    // byte 0xE9 comes out as the UTF-8 pair C3 A9.
    Bytes chunks = Concat({Chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'}),
                           Chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'C', 'a', 'f', 0xE9}),
                           Chunk("zTXt", Concat({{'N', 'o', 't', 'e', 0, 0}, Deflate({'z', 'z'})})),
                           Chunk("tEXt", {'E', 'm', 'p', 't', 'y', 0})});
    CodecRead read = ReadBytes(SimplePng(Ihdr(1, 1, 8, 0), chunks, pixel));
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.comment, "hi\r\nTitle: Caf\xC3\xA9\r\nNote: zz\r\nEmpty: ");
}

TEST_F(PngReader, AnImageAfterItsHeaderWasReadElsewhere)
{
    // As an MNG reader hands it over: the IHDR chunk's length and type are already read.
    SampleImage image = RandomImage(2, 8, 6, 4, 8);
    Bytes file = PngOf(image, false);
    // Skips 16 bytes: 8 of signature, 4 of chunk length and 4 of chunk type. The file then starts
    // with the 13 data bytes of IHDR.
    Bytes afterType(file.begin() + 16, file.end());
    const std::string path = folder.File("embedded.bin");
    WriteBytes(path, afterType);
    // The length goes in as an argument because the stream no longer holds it. With 12 the call
    // must fail although the bytes in the file are the same. Each turn opens the file again with a
    // new codec, as the turn before has moved through it.
    for (uint32_t length : {13u, 12u}) {
        SCOPED_TRACE(length);
        CPngImageCodec codec;
        ASSERT_EQ(codec.Open(path.c_str(), StreamMode::ReadingKeepTotals), VE_SUCCESS);
        VeloqErrorCode code = codec.ReadImage(true, length);
        if (length != 13) {
            EXPECT_EQ(code, VE_PNG_CORRUPT_CHUNK);
            continue;
        }
        ASSERT_EQ(code, VE_SUCCESS);
        EXPECT_EQ(codec.GetWidth(), 6u);
        EXPECT_EQ(codec.GetHeight(), 4u);
        MemoryHandle picture = codec.TakeImage();
        MemoryHandle mask = codec.TakeMask();
        EXPECT_EQ(FirstDifference(ExpectedPicture(AsRaw(image)), PictureOf(picture, mask)), "");
    }
}

TEST_F(PngReader, ReadingNeedsAReadingStream)
{
    CPngImageCodec codec;
    // The failed Open leaves the codec without a stream, so ReadPng on the same object must answer
    // with a code. The later Open for writing shows that the object can still be used, and that an
    // open stream of the wrong kind gives the same code.
    EXPECT_EQ(codec.Open("", StreamMode::Reading), VE_INVALID_PARAMETER);
    EXPECT_EQ(codec.ReadPng(), VE_STREAM_NOT_READABLE);
    ASSERT_EQ(codec.Open(folder.File("w.png").c_str(), StreamMode::Writing), VE_SUCCESS);
    EXPECT_EQ(codec.ReadImage(false), VE_STREAM_NOT_READABLE);
}
