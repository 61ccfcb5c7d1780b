// The PNG files of the shared sample folder (PngSuite and gdk-pixbuf's failures), read as the
// folder's MANIFEST describes them: the valid files equal libpng's samples under the codec's
// mapping and the suite's JSON pixels where given, the corrupt ones refused with a code and
// nothing left behind.
#include "png_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace formats_test;

namespace {

std::vector<std::string> SuiteFiles()
{
    std::vector<std::string> files;
    std::string folder = TestData("png/pngsuite");
    if (folder.empty())
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png")
            files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The suite's name code: "basn3p04" is colour type 3 at 4 bits, "i" in the fourth place
// interlaced; s01..s40 give the size.
struct NameCode
{
    int colourType;
    int depth;
    bool interlaced;
    uint32_t size;
};

NameCode DecodeName(const std::string& name)
{
    NameCode code{};
    code.interlaced = name[3] == 'i';
    code.colourType = name[4] - '0';
    code.depth = std::stoi(name.substr(6, 2));
    code.size = 32;
    if (name[0] == 's' && std::isdigit(static_cast<unsigned char>(name[1])))
        code.size = static_cast<uint32_t>(std::stoi(name.substr(1, 2)));
    return code;
}

Bytes ReadJsonNumbers(const std::string& path)
{
    std::ifstream in(path);
    Bytes values;
    int value = -1;
    for (char c; in.get(c);) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (value >= 0) {
            values.push_back(static_cast<uint8_t>(value));
            value = -1;
        }
    }
    return values;
}

class PngSuite : public PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        if (SuiteFiles().empty())
            GTEST_SKIP() << "KINEMO_TESTDATA has no png/pngsuite";
    }
};

} // namespace

TEST_F(PngSuite, HoldsTheWholeSuite)
{
    EXPECT_EQ(SuiteFiles().size(), 175u);
}

TEST_F(PngSuite, ValidFilesHaveTheSizeAndFormOfTheirNames)
{
    for (const std::string& name : SuiteFiles()) {
        if (name[0] == 'x')
            continue;
        SCOPED_TRACE(name);
        CodecRead read = ReadWithCodec(TestData("png/pngsuite/" + name));
        ASSERT_EQ(read.code, VE_SUCCESS);
        NameCode expected = DecodeName(name);
        // The pHYs files are not square: their headers, like the ratios their MANIFEST rows
        // name, give 8 x 32, 32 x 8 and 8 x 8 (the rows' "32x32" is the suite's default).
        const std::map<std::string, std::pair<uint32_t, uint32_t>> notSquare = {
            {"cdfn2c08.png", {8, 32}}, {"cdhn2c08.png", {32, 8}}, {"cdsn2c08.png", {8, 8}}};
        std::pair<uint32_t, uint32_t> size = {expected.size, expected.size};
        if (notSquare.count(name))
            size = notSquare.at(name);
        EXPECT_EQ(read.colourType, expected.colourType);
        EXPECT_EQ(read.bitDepth, expected.depth);
        EXPECT_EQ(read.interlaced, expected.interlaced);
        EXPECT_EQ(read.picture.width, size.first);
        EXPECT_EQ(read.picture.height, size.second);
        EXPECT_EQ(read.imageBits, 24) << "every image ends as 24 bits";
        // A mask only where the image has alpha or a colour key cuts a pixel out.
        bool cut = false;
        for (size_t i = 3; i < read.picture.rgba.size(); i += 4)
            cut = cut || read.picture.rgba[i] == 0;
        const bool alpha = expected.colourType == 4 || expected.colourType == 6;
        EXPECT_EQ(read.maskBits, alpha || cut ? 8 : 0);
    }
}

#if KINEMO_TEST_ORACLE_LIBPNG

TEST_F(PngSuite, ValidFilesEqualLibpngsSamplesUnderTheCodecsMapping)
{
    int compared = 0;
    for (const std::string& name : SuiteFiles()) {
        // Corrupt files that the codec reads anyway are compared as well (bad CRCs).
        if (name[0] == 'x' && name != "xcsn0g01.png" && name != "xhdn0g08.png")
            continue;
        SCOPED_TRACE(name);
        const std::string path = TestData("png/pngsuite/" + name);
        RawSamples raw = OracleDecode(path);
        ASSERT_TRUE(raw.ok) << "libpng reads it";
        CodecRead read = ReadWithCodec(path);
        ASSERT_EQ(read.code, VE_SUCCESS);
        EXPECT_EQ(FirstDifference(ExpectedPicture(raw), read.picture), "");
        if (raw.colourType == 3 || !raw.palette.empty()) {
            EXPECT_EQ(read.palette, raw.palette) << "the palette is handed on";
        }
        ++compared;
    }
    EXPECT_EQ(compared, 163);
}

#endif

TEST_F(PngSuite, FilesWithJsonPixelsMatchThemWhereTheCodecsRulesAgree)
{
    const std::string folder = TestData("png/pngsuite/json");
    if (folder.empty())
        GTEST_SKIP() << "no json folder";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string stem = entry.path().stem().string();
        SCOPED_TRACE(stem);
        Bytes expected = ReadJsonNumbers(entry.path().string());
        CodecRead read = ReadWithCodec(TestData("png/pngsuite/" + stem + ".png"));
        ASSERT_EQ(read.code, VE_SUCCESS);
        ASSERT_EQ(expected.size(), read.picture.rgba.size());
        const int colourType = DecodeName(stem).colourType;
        // An alpha channel goes into the mask as it is. Otherwise transparency comes from
        // colours: a colour is transparent where the JSON gives it alpha 0, and every pixel of
        // that colour then has mask 0; partial alpha (tm3n3p02) leaves the pixel opaque.
        std::set<uint32_t> transparent;
        for (size_t i = 0; i < expected.size(); i += 4) {
            if (expected[i + 3] == 0)
                transparent.insert(uint32_t(expected[i]) << 16 | expected[i + 1] << 8 |
                                   expected[i + 2]);
        }
        Picture want;
        want.width = read.picture.width;
        want.height = read.picture.height;
        want.rgba = expected;
        for (size_t i = 0; i < expected.size(); i += 4) {
            if (colourType == 4 || colourType == 6)
                continue;
            uint32_t colour = uint32_t(expected[i]) << 16 | expected[i + 1] << 8 | expected[i + 2];
            want.rgba[i + 3] = transparent.count(colour) ? 0 : 255;
        }
        EXPECT_EQ(FirstDifference(want, read.picture), "");
        ++compared;
    }
    EXPECT_EQ(compared, 18);
}

TEST_F(PngSuite, PaletteAlphaMakesColoursTransparentNotEntries)
{
    // tm3n3p02: four palette entries of one blue with alpha 0, 85, 170 and 255. Peers give
    // three levels of alpha; for the codec entry 0 makes blue a transparent colour, and since
    // every entry is that blue, every pixel has mask 0.
    CodecRead read = ReadWithCodec(TestData("png/pngsuite/tm3n3p02.png"));
    ASSERT_EQ(read.code, VE_SUCCESS);
    ASSERT_EQ(read.palette, (Bytes{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));
    Bytes json = ReadJsonNumbers(TestData("png/pngsuite/json/tm3n3p02.json"));
    ASSERT_EQ(json.size(), read.picture.rgba.size());
    int partial = 0;
    for (size_t i = 0; i < json.size(); i += 4) {
        partial += json[i + 3] != 0 && json[i + 3] != 255;
        EXPECT_EQ(read.picture.At(uint32_t(i / 4 % 32), uint32_t(i / 4 / 32)), 0x0000FF00u);
    }
    EXPECT_GT(partial, 0) << "the peers see partial alpha";

    // tp1n3p08: entries of alpha 0 whose colours other entries do not share.
    CodecRead single = ReadWithCodec(TestData("png/pngsuite/tp1n3p08.png"));
    ASSERT_EQ(single.code, VE_SUCCESS);
    int transparent = 0, opaque = 0;
    for (size_t i = 3; i < single.picture.rgba.size(); i += 4)
        (single.picture.rgba[i] == 0 ? transparent : opaque) += 1;
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, 0);
}

TEST_F(PngSuite, CorruptFilesAreRefusedOrReadAsTheCodecDefines)
{
    struct Case
    {
        const char* name;
        VeloqErrorCode code;
    };
    const Case cases[] = {
        {"xc1n0g08.png", VE_NOT_PNG}, // colour type 1
        {"xc9n2c08.png", VE_NOT_PNG}, // colour type 9
        {"xcrn0g04.png", VE_NOT_PNG}, // signature with an added CR
        {"xcsn0g01.png", VE_SUCCESS}, // IDAT CRC wrong: checksums are not compared
        {"xd0n2c08.png", VE_NOT_PNG}, // bit depth 0
        {"xd3n2c08.png", VE_NOT_PNG}, // bit depth 3
        {"xd9n2c08.png", VE_NOT_PNG}, // bit depth 99
        {"xdtn0g01.png", VE_SUCCESS}, // no IDAT: a file without image data is read
        {"xhdn0g08.png", VE_SUCCESS}, // IHDR CRC wrong
        {"xlfn0g04.png", VE_NOT_PNG}, // signature with an added LF
        {"xs1n0g01.png", VE_NOT_PNG}, // signature byte 1
        {"xs2n0g01.png", VE_NOT_PNG}, // signature byte 2
        {"xs4n0g01.png", VE_NOT_PNG}, // signature byte 4
        {"xs7n0g01.png", VE_NOT_PNG}, // signature byte 7
    };
    std::set<std::string> listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listed.insert(c.name);
        CodecRead read = ReadWithCodec(TestData(std::string("png/pngsuite/") + c.name));
        EXPECT_EQ(read.code, c.code);
    }
    for (const std::string& name : SuiteFiles()) {
        if (name[0] == 'x') {
            EXPECT_TRUE(listed.count(name)) << name << " has no row";
        }
    }
}

TEST_F(PngSuite, AFileWithoutImageDataGivesItsBlankImage)
{
    // xdtn0g01: a 32 x 32 grey image of 1 bit whose IDAT is missing: every pixel keeps index 0
    // of the grey table, black, and the mask stays opaque.
    CodecRead read = ReadWithCodec(TestData("png/pngsuite/xdtn0g01.png"));
    ASSERT_EQ(read.code, VE_SUCCESS);
    EXPECT_EQ(read.imageBits, 24);
    Picture black;
    black.width = black.height = 32;
    for (int i = 0; i < 32 * 32; ++i)
        black.rgba.insert(black.rgba.end(), {0, 0, 0, 255});
    EXPECT_EQ(FirstDifference(black, read.picture), "");
}

TEST_F(PngSuite, TextChunksBecomeTheComment)
{
    CodecRead plain = ReadWithCodec(TestData("png/pngsuite/ct1n0g04.png"));
    CodecRead compressed = ReadWithCodec(TestData("png/pngsuite/ctzn0g04.png"));
    CodecRead none = ReadWithCodec(TestData("png/pngsuite/ct0n0g04.png"));
    ASSERT_EQ(plain.code, VE_SUCCESS);
    ASSERT_EQ(compressed.code, VE_SUCCESS);
    ASSERT_EQ(none.code, VE_SUCCESS);
    EXPECT_EQ(none.comment, "");
    for (const char* keyword : {"Title: PngSuite", "Author: ", "Copyright: ", "Description: ",
                                "Software: ", "Disclaimer: "}) {
        EXPECT_NE(plain.comment.find(keyword), std::string::npos) << keyword;
        EXPECT_NE(compressed.comment.find(keyword), std::string::npos) << keyword;
    }
    EXPECT_EQ(plain.comment.rfind("Title: PngSuite", 0), 0u) << "the first text comes first";
    EXPECT_NE(plain.comment.find("\r\nAuthor: "), std::string::npos) << "texts are separated";
    // The same texts, zTXt or tEXt.
    EXPECT_EQ(plain.comment, compressed.comment);
    // iTXt chunks are not text the codec reads.
    CodecRead international = ReadWithCodec(TestData("png/pngsuite/cten0g04.png"));
    ASSERT_EQ(international.code, VE_SUCCESS);
    EXPECT_EQ(international.comment.find("Title: PngSuite"), std::string::npos);
}

TEST_F(PngSuite, TheSequentialModeReadsTheSameImages)
{
    for (const char* name : {"basi6a08.png", "ccwn2c08.png", "ps2n2c16.png", "oi9n2c16.png"}) {
        SCOPED_TRACE(name);
        const std::string path = TestData(std::string("png/pngsuite/") + name);
        CodecRead seeking = ReadWithCodec(path);
        CodecRead sequential = ReadWithCodec(path, StreamMode::ReadingFirstFrame);
        ASSERT_EQ(seeking.code, VE_SUCCESS);
        ASSERT_EQ(sequential.code, VE_SUCCESS);
        EXPECT_EQ(FirstDifference(seeking.picture, sequential.picture), "");
    }
}

namespace {

class PngFailures : public PaliskTest
{
};

} // namespace

TEST_F(PngFailures, DamagedFilesAreRefusedWithTheirCodes)
{
    if (TestData("png/gdk-pixbuf").empty())
        GTEST_SKIP() << "KINEMO_TESTDATA has no png/gdk-pixbuf";
    struct Case
    {
        const char* name;
        VeloqErrorCode code;
    };
    const Case cases[] = {
        // IHDR of 935820 x 854554 pixels: refused before anything is allocated.
        {"fail/bug793470-crasher.png", VE_OUT_OF_MEMORY},
        // The first chunk claims 168 MB in a file of 132 bytes.
        {"fail/invalid.1.png", VE_PNG_CORRUPT_CHUNK},
        // One byte of the image data changed: the stream now inflates to 9483 bytes where the
        // image holds 9264, refused at the cap before zlib reaches its check value.
        {"fail/invalid.2.png", VE_DATA_ERROR},
        // Ends after sBIT, before any image data.
        {"fail/invalid.3.png", VE_FILE_READ},
        {"randomly-modified/valid.1.png", VE_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodecRead read = ReadWithCodec(TestData(std::string("png/gdk-pixbuf/") + c.name));
        EXPECT_EQ(read.code, c.code);
    }
#if KINEMO_TEST_ORACLE_LIBPNG
    const std::string valid = TestData("png/gdk-pixbuf/randomly-modified/valid.1.png");
    EXPECT_EQ(FirstDifference(ExpectedPicture(OracleDecode(valid)), ReadWithCodec(valid).picture),
              "");
#endif
}
