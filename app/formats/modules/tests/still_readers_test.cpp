// The BMP, TIFF and WebP readers through the image file services: files of the codecs' own
// tools and of Pillow read equal to what those tools decode, hand-made BMP header variants,
// and damaged files refused without a block left.
#include "modules_test_support.h"

#include <formats/image_file_services.h>
#include <kinemo_testing_save.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using formats_test::Bytes;
using modules_test::Picture;
using modules_test::Tool;

namespace {

class StillReaders : public modules_test::ModulesTest
{
  protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        m_services.SetCatalogue(m_catalogue.get());
    }
    // Reads the file; the image as RGB values, the description beside it.
    VeloqErrorCode Read(const std::string& path, Picture* picture, ImageFileDescription description)
    {
        MemoryHandle dib = nullptr;
        // A refused file shows up as a thrown VeloqErrorCode. Turning it into the return value
        // lets a test compare the exact code, and the check on dib catches a reader that fails
        // after handing out a block.
        try {
            m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr);
        } catch (VeloqErrorCode code) {
            EXPECT_EQ(dib, nullptr);
            return code;
        }
        *picture = modules_test::PictureOfDib(dib);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
        return VE_SUCCESS;
    }
    static bool Run(const std::vector<std::string>& arguments)
    {
        return formats_test::RunProgram(arguments) == 0;
    }
    // A PPM of any file Pillow opens, as Pillow decodes it.
    bool PillowPpm(const std::string& from, const std::string& to)
    {
        // Converting to RGB first gives a three-channel PPM even for bilevel, grey, palette or
        // RGBA files, so its samples line up with those of the Picture that Read fills.
        return Run({"/usr/bin/python3", "-c",
                    "import sys\nfrom PIL import Image\n"
                    "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')",
                    from, to});
    }

    CImageFileServices m_services;
};

TEST_F(StillReaders, BmpFilesOfPillowReadAsPillowDecodesThem)
{
    if (!std::filesystem::exists("/usr/bin/python3") ||
        !Run({"/usr/bin/python3", "-c", "import PIL"}))
        GTEST_SKIP() << "python3-pil is not installed";
    const std::string source = File("source.ppm");
    modules_test::WritePnm(source, modules_test::Pattern(29, 13, 3));
    struct Case
    {
        const char* mode;
        int bits;
    };
    // The second value is the depth that description[1] must report. The RGBA file is expected
    // back as 24 bits, and the comparison with Pillow covers colour only.
    const Case cases[] = {{"1", 1}, {"L", 8}, {"P", 8}, {"RGB", 24}, {"RGBA", 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string bmp = File(std::string("pil-") + c.mode + ".bmp");
        ASSERT_TRUE(Run({"/usr/bin/python3", "-c",
                         "import sys\nfrom PIL import Image\n"
                         "Image.open(sys.argv[1]).convert(sys.argv[3]).save(sys.argv[2])",
                         source, bmp, c.mode}));
        Picture theirs, ours;
        // Pillow decodes the finished BMP and not the source. What the conversion to 1, L or P
        // loses is then missing on both sides, and the samples can be compared exactly.
        ASSERT_TRUE(PillowPpm(bmp, bmp + ".ppm"));
        ASSERT_TRUE(modules_test::ReadPnm(bmp + ".ppm", &theirs));
        ImageFileDescription description = {};
        ASSERT_EQ(Read(bmp, &ours, description), VE_SUCCESS);
        EXPECT_TRUE(ours.samples == theirs.samples);
        EXPECT_EQ(description[1], c.bits);
        EXPECT_EQ(description[4], 29);
        EXPECT_EQ(description[5], 1);
    }
}

// A BMP written by hand: file header, a header of `headerSize` bytes, the table, the pixels.
Bytes HandBmp(uint32_t headerSize, int32_t width, int32_t height, uint16_t bits,
              uint32_t compression, const Bytes& table, const Bytes& pixels)
{
    Bytes out = {'B', 'M'};
    // BMP numbers are little-endian: 3780, which is 0xEC4, goes out as C4 0E 00 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // The file header takes 14 bytes and gives the whole size and the offset of the pixels. With a
    // 40-byte header, two 4-byte colours and 8 bytes of pixels these are 70 and 62.
    put32(uint32_t(14 + headerSize + table.size() + pixels.size()));
    put32(0);
    put32(uint32_t(14 + headerSize + table.size()));
    put32(headerSize);
    // The 12-byte OS/2 header has 16-bit sizes and ends after the depth, so the compression
    // argument is not written.
    if (headerSize == 12) {
        put16(uint16_t(width));
        put16(uint16_t(height));
        put16(1);
        put16(bits);
    } else {
        put32(uint32_t(width));
        // A negative height survives the cast as two's complement: -2 is written as 0xFFFFFFFE,
        // which BMP defines as two rows stored from the top down.
        put32(uint32_t(height));
        put16(1);
        put16(bits);
        put32(compression);
        put32(uint32_t(pixels.size()));
        put32(3780); // 96 per inch
        put32(3780);
        // A colour count of 0 stands for the full table of the depth, 256 entries at 8 bits, while
        // the 8-bit cases pass only two. The pixel offset is what shows where such a table ends.
        put32(0);
        put32(0);
        out.resize(14 + headerSize, 0);
    }
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

TEST_F(StillReaders, HandMadeBmpHeaderVariants)
{
    // Two colours: index 0 black, 1 a red; 4-byte entries (OS/2: 3-byte).
    const Bytes table4 = {0, 0, 0, 0, 0, 0, 200, 0};
    const Bytes table3 = {0, 0, 0, 0, 0, 200};
    const uint8_t R = 200;
    struct Case
    {
        const char* name;
        Bytes file;
        // Expected rows top-down, red channel only (green and blue are 0 for these).
        std::vector<std::vector<uint8_t>> red;
    };
    // 3 x 2, 8 bits, bottom-up: bottom row 1 0 1, top row 0 1 0.
    const Bytes rows8 = {1, 0, 1, 0, 0, 1, 0, 0};
    // RLE8: bottom row run of 3 x index 1; end of line; top row absolute 0 1 0; end of bitmap.
    const Bytes rle8 = {3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 1};
    // RLE4: bottom row 3 pixels alternating 1 0 1 (value 0x10); top row run of 3 x 0; end.
    const Bytes rle4 = {3, 0x10, 0, 0, 3, 0x00, 0, 1};
    // 16 bits 5-6-5 through bit fields: red 31 at (0, top), the rest black.
    Bytes fields565 = {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0, 0, // unused bottom row filler
                       0x00, 0xF8, 0,    0,    0,    0,    0, 0};
    fields565.assign(fields565.begin(), fields565.end());
    // These are 32-bit little-endian masks: 0xF800 for red, 0x07E0 for green and 0x001F for blue.
    // They go in through HandBmp's table argument, so the pixel offset comes after them, at 14 +
    // 40 + 12 = 66.
    const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    // Stored rows are padded to four bytes, so rows8 is 1 0 1 and a filler, then 0 1 0 and a
    // filler. Bottom-up, the second stored row comes out on top; with height -2 the same bytes
    // keep their stored order. In rle8 the absolute run of three indices also needs a filler byte,
    // to end on an even count.
    const Case cases[] = {
        {"windows-8", HandBmp(40, 3, 2, 8, 0, table4, rows8), {{0, R, 0}, {R, 0, R}}},
        {"top-down-8", HandBmp(40, 3, -2, 8, 0, table4, rows8), {{R, 0, R}, {0, R, 0}}},
        {"os2-8", HandBmp(12, 3, 2, 8, 0, table3, rows8), {{0, R, 0}, {R, 0, R}}},
        {"rle8", HandBmp(40, 3, 2, 8, 1, table4, rle8), {{0, R, 0}, {R, R, R}}},
        {"rle4", HandBmp(40, 3, 2, 4, 2, table4, rle4), {{0, 0, 0}, {R, 0, R}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(std::string(c.name) + ".bmp");
        formats_test::WriteBytes(path, c.file);
        Picture picture;
        ImageFileDescription description = {};
        ASSERT_EQ(Read(path, &picture, description), VE_SUCCESS);
        ASSERT_EQ(picture.width, 3);
        ASSERT_EQ(picture.height, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(picture.At(x, y, 0), c.red[y][x]) << x << "," << y;
        }
    }
    // Bit fields: the masks follow a 40-byte header.
    Bytes withMasks = HandBmp(40, 2, 2, 16, 3, masks565, {0, 0, 0, 0, 0x00, 0xF8, 0, 0});
    const std::string path = File("fields.bmp");
    formats_test::WriteBytes(path, withMasks);
    Picture picture;
    ImageFileDescription description = {};
    ASSERT_EQ(Read(path, &picture, description), VE_SUCCESS);
    // The top row is the second one stored, and its first pixel is 0xF800. Red is 31 of 31 there
    // and has to be scaled to 255; a plain shift by three would give 248.
    EXPECT_EQ(picture.At(0, 0, 0), 255);
    EXPECT_EQ(picture.At(0, 0, 1), 0);
    EXPECT_EQ(picture.At(0, 1, 0), 0);
    EXPECT_EQ(description[1], 24);
}

TEST_F(StillReaders, DamagedBmpFilesAreRefused)
{
    const Bytes table = {0, 0, 0, 0, 255, 255, 255, 0};
    Bytes good = HandBmp(40, 3, 2, 8, 0, table, {1, 0, 1, 0, 0, 1, 0, 0});
    // Two of the eight pixel bytes are left, so not even the first row is whole.
    Bytes shortPixels(good.begin(), good.end() - 6);
    Bytes badDepth = HandBmp(40, 3, 2, 7, 0, table, {1, 0, 1, 0, 0, 1, 0, 0});
    Bytes topDownRle = HandBmp(40, 3, -2, 8, 1, table, {3, 1, 0, 1});
    // 2^20 by 2^20 pixels of 3 bytes need 3 x 2^40 bytes, a product that does not fit in 32 bits.
    // The expected code is the one for memory, not the one for a bad format.
    Bytes huge = HandBmp(40, 1 << 20, 1 << 20, 24, 0, {}, {0, 0, 0, 0});
    Bytes headerPastEnd = good;
    // Offset 14 is the low byte of the header size. The two writes turn 40 into 0xFFF0, or 65,520,
    // in a file of 70 bytes.
    headerPastEnd[14] = 0xF0;
    headerPastEnd[15] = 0xFF;
    // An RLE delta that jumps far outside and absolute runs past the file are cut, not followed.
    Bytes wildRle = HandBmp(40, 3, 2, 8, 1, table, {0, 2, 200, 0, 0, 250, 1});
    struct Case
    {
        const char* name;
        Bytes file;
        VeloqErrorCode code;
    };
    // BMP has no top-down form of RLE, hence the refusal at height -2. The wild-rle data moves 200
    // pixels right in a row of three, then announces 250 literal pixels with one byte left; the
    // expected result is an error, not a partly filled picture.
    const Case cases[] = {
        {"short-pixels", shortPixels, VE_NOT_BMP},      {"depth-7", badDepth, VE_NOT_BMP},
        {"top-down-rle", topDownRle, VE_NOT_BMP},       {"huge", huge, VE_OUT_OF_MEMORY},
        {"header-past-end", headerPastEnd, VE_NOT_BMP}, {"wild-rle", wildRle, VE_NOT_BMP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(std::string(c.name) + ".bmp");
        formats_test::WriteBytes(path, c.file);
        Picture picture;
        ImageFileDescription description = {};
        EXPECT_EQ(Read(path, &picture, description), c.code);
    }
}

TEST_F(StillReaders, TiffFilesOfTiffcpReadAsTheirSource)
{
    if (Tool("ppm2tiff").empty() || Tool("tiffcp").empty() || Tool("tiff2rgba").empty())
        GTEST_SKIP() << "libtiff-tools is not installed";
    const Picture colour = modules_test::Pattern(41, 19, 3);
    const std::string ppm = File("source.ppm");
    modules_test::WritePnm(ppm, colour);
    const std::string base = File("base.tif");
    ASSERT_TRUE(Run({Tool("ppm2tiff"), ppm, base}));
    // A bilevel picture for the fax codings: a PBM through ppm2tiff.
    Bytes pbm = {'P',  '4',  '\n', '1',  '6',  ' ',  '4',  '\n',
                 0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF, 0x81, 0x18};
    const std::string pbmPath = File("bilevel.pbm");
    formats_test::WriteBytes(pbmPath, pbm);
    const std::string bilevel = File("bilevel.tif");
    ASSERT_TRUE(Run({Tool("ppm2tiff"), pbmPath, bilevel}));
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        bool fax;
    };
    // The picture is 41 x 19, so neither layout divides evenly: tiles of 16 x 16 make a 3 x 2 grid
    // with partly used edges, and strips of 3 rows make 7 strips with a single row in the last.
    // The fax codings take one bit per pixel, hence their separate source.
    const Case cases[] = {
        {"none", {"-c", "none"}, false},
        {"lzw", {"-c", "lzw"}, false},
        {"deflate", {"-c", "zip"}, false},
        {"packbits", {"-c", "packbits"}, false},
        {"tiles", {"-t", "-w", "16", "-l", "16"}, false},
        {"strips", {"-r", "3"}, false},
        {"g3", {"-c", "g3"}, true},
        {"g4", {"-c", "g4"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tiff = File(std::string(c.name) + ".tif");
        std::vector<std::string> arguments{Tool("tiffcp")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {c.fax ? bilevel : base, tiff});
        ASSERT_TRUE(Run(arguments));
        // tiff2rgba's own decoding, uncompressed, is the oracle: Pillow only unpacks it.
        const std::string rgba = tiff + ".rgba.tif";
        ASSERT_TRUE(Run({Tool("tiff2rgba"), "-c", "none", tiff, rgba}));
        Picture ours, theirs;
        ImageFileDescription description = {};
        ASSERT_EQ(Read(tiff, &ours, description), VE_SUCCESS);
        if (!c.fax) {
            EXPECT_TRUE(ours.samples == colour.samples);
        } else {
            // The PBM's first byte is 0xF0, four black pixels and then four white. Looking at
            // pixels 0 and 4 catches a decoding with black and white exchanged.
            EXPECT_EQ(ours.width, 16);
            EXPECT_EQ(ours.At(0, 0, 0), 0); // P4's 1 is black
            EXPECT_EQ(ours.At(4, 0, 0), 255);
        }
        // Without a working Pillow this condition is false and the checks above stand alone.
        if (PillowPpm(rgba, rgba + ".ppm") && modules_test::ReadPnm(rgba + ".ppm", &theirs)) {
            EXPECT_TRUE(ours.samples == theirs.samples);
        }
        EXPECT_EQ(description[5], 36);
    }
    // Pages: tiffcp joins files; the first page is the image, the count the file's frames.
    const std::string pages = File("pages.tif");
    ASSERT_TRUE(Run({Tool("tiffcp"), base, bilevel, base, pages}));
    ModuleParamBlock block{};
    int32_t type = 0;
    CFormatJobs jobs(m_catalogue.get());
    ASSERT_EQ(jobs.DescribeFile(pages.c_str(), &block, &type), VE_SUCCESS);
    // EXPECT_EQ takes its arguments by reference, and a packed member may be misaligned, so the
    // values are copied first. Width 41 proves that the first page was described, as the bilevel
    // page is 16 wide.
    const int32_t frames = block.file.frameCount, width = block.file.width; // packed fields
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(width, 41);
    EXPECT_EQ(type, 36);
}

TEST_F(StillReaders, WebpFilesOfCwebpReadAsDwebpDecodesThem)
{
    if (Tool("cwebp").empty() || Tool("dwebp").empty())
        GTEST_SKIP() << "webp (cwebp, dwebp) is not installed";
    const Picture colour = modules_test::Pattern(27, 15, 3);
    const std::string ppm = File("source.ppm");
    modules_test::WritePnm(ppm, colour);
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"lossy", {"-q", "80"}}, {"lossless", {"-lossless"}}, {"small", {"-q", "10", "-m", "6"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string webp = File(std::string(c.name) + ".webp");
        std::vector<std::string> arguments{Tool("cwebp"), "-quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {ppm, "-o", webp});
        ASSERT_TRUE(Run(arguments));
        const std::string decoded = webp + ".ppm";
        ASSERT_TRUE(Run({Tool("dwebp"), "-quiet", webp, "-ppm", "-o", decoded}));
        Picture ours, theirs;
        ASSERT_TRUE(modules_test::ReadPnm(decoded, &theirs));
        ImageFileDescription description = {};
        ASSERT_EQ(Read(webp, &ours, description), VE_SUCCESS);
        // Lossy coding changes the pixels, so the measure is dwebp's decoding of the same file.
        // Only the lossless case can also be held against the source.
        EXPECT_TRUE(ours.samples == theirs.samples);
        if (std::string(c.name) == "lossless") {
            EXPECT_TRUE(ours.samples == colour.samples);
        }
        EXPECT_EQ(description[5], 9);
        EXPECT_EQ(description[4], 27);
    }
}

TEST_F(StillReaders, DamagedTiffAndWebpFilesAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes file;
        VeloqErrorCode code;
    };
    // a.tif points to a directory at offset 8 that announces one entry and then ends. b.tif is
    // big-endian, and its directory offset 0xFFFFFFF0 lies far beyond its eight bytes. c.webp has
    // a RIFF size of 4, which covers the word WEBP and no image chunk.
    const Case cases[] = {
        {"a.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0}, VE_NOT_TIFF},
        {"b.tif", {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0}, VE_NOT_TIFF},
        {"c.webp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}, VE_FILE_CORRUPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(c.name);
        formats_test::WriteBytes(path, c.file);
        Picture picture;
        ImageFileDescription description = {};
        EXPECT_EQ(Read(path, &picture, description), c.code);
    }
}

} // namespace

namespace {

// Opening a FIFO for reading normally blocks until another process opens it for writing, and none
// does here. A reader that waited would hang this test instead of failing it. Any error code is
// accepted.
TEST_F(StillReaders, AFifoIsRefusedWithoutWaiting)
{
    for (const char* name : {"pipe.jpg", "pipe.bmp", "pipe.tif", "pipe.webp", "pipe.png"}) {
        SCOPED_TRACE(name);
        const std::string path = File(name);
        if (!kinemo::testing::MakeFifo(path))
            GTEST_SKIP() << "no FIFO can be made here";
        Picture picture;
        ImageFileDescription description = {};
        EXPECT_NE(Read(path, &picture, description), VE_SUCCESS);
    }
}

} // namespace
