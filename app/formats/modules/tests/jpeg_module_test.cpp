// The JPEG module read end to end through the image file services: files made by cjpeg read
// equal to what djpeg decodes, their facts in the description, and damaged files refused.
#include "modules_test_support.h"

#include <formats/image_file_services.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using modules_test::Picture;
using modules_test::Tool;

namespace {

// Makes its input with cjpeg at run time and takes djpeg's output as the expected picture.
// MakeJpeg returns an empty path when cjpeg is missing, and each test has to turn that into a skip
// before using the path.
class JpegModule : public modules_test::ModulesTest
{
  protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        m_services.SetCatalogue(m_catalogue.get());
    }
    // A JPEG of the picture made by cjpeg with the options; empty when the tools are missing.
    std::string MakeJpeg(const Picture& picture, const std::vector<std::string>& options,
                         const std::string& name)
    {
        const std::string cjpeg = Tool("cjpeg");
        if (cjpeg.empty())
            return {};
        // The extension follows the same channel test as WritePnm's magic, P5 for one channel and
        // P6 otherwise.
        const std::string source = File(name + (picture.channels == 1 ? ".pgm" : ".ppm"));
        modules_test::WritePnm(source, picture);
        std::vector<std::string> arguments{cjpeg};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const std::string target = File(name + ".jpg");
        // cjpeg expects its switches before the input file, so the source has to stay last.
        arguments.insert(arguments.end(), {"-outfile", target, source});
        // A failing run is recorded but doesn't stop the helper: the target's path still comes
        // back, and the caller then fails on reading it.
        EXPECT_EQ(formats_test::RunProgram(arguments), 0u) << name;
        return target;
    }
    Picture Djpeg(const std::string& jpeg)
    {
        // djpeg writes PNM by default, P5 for a grey file and P6 for a colour one, which are the
        // two forms ReadPnm takes.
        const std::string out = jpeg + ".pnm";
        EXPECT_EQ(formats_test::RunProgram({Tool("djpeg"), "-outfile", out, jpeg}), 0u);
        Picture picture;
        EXPECT_TRUE(modules_test::ReadPnm(out, &picture));
        return picture;
    }

    CImageFileServices m_services;
};

TEST_F(JpegModule, FilesOfCjpegReadAsDjpegDecodesThem)
{
    if (Tool("cjpeg").empty() || Tool("djpeg").empty())
        GTEST_SKIP() << "libjpeg-turbo-progs (cjpeg, djpeg) is not installed";
    struct Case
    {
        const char* name;
        int channels;
        std::vector<std::string> options;
        int bits;
    };
    const Case cases[] = {
        {"baseline", 3, {"-quality", "85"}, 24},
        {"progressive", 3, {"-progressive"}, 24},
        {"grey", 1, {"-grayscale"}, 8},
        {"grey-of-colour", 3, {"-grayscale"}, 8},
        {"restarts", 3, {"-restart", "1"}, 24},
        {"full-chroma", 3, {"-sample", "1x1", "-quality", "95"}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither 37 nor 23 is a multiple of 8, so the last blocks in both directions are partly
        // filled. A 24-bit row is 111 bytes and needs one byte of padding, which catches a wrong
        // stride as well.
        const Picture source = modules_test::Pattern(37, 23, c.channels);
        const std::string jpeg = MakeJpeg(source, c.options, c.name);
        ASSERT_FALSE(jpeg.empty());
        ImageFileDescription description = {};
        MemoryHandle dib = nullptr;
        // Zero for both sizes asks for the file's own size, as the checks on 37 and 23 below
        // confirm.
        ASSERT_EQ(m_services.ReadImageFile(jpeg.c_str(), 0, 0, description, &dib, nullptr),
                  VE_SUCCESS);
        ASSERT_NE(dib, nullptr);
        const Picture ours = modules_test::PictureOfDib(dib);
        // Djpeg's picture of a grey file has one channel while PictureOfDib gives three, so it is
        // widened before the samples are compared.
        const Picture theirs = modules_test::AsRgb(Djpeg(jpeg));
        EXPECT_EQ(ours.width, 37);
        EXPECT_EQ(ours.height, 23);
        // Equal sample for sample with no tolerance: a different inverse DCT or chroma upsampling
        // than djpeg's would fail here.
        EXPECT_TRUE(ours.samples == theirs.samples);
        // The description's slots as checked here: 0 is the file size in bytes, 1 the bits per
        // pixel, 2 the height, 4 the width and 5 the type number, 17 for JPEG.
        EXPECT_EQ(description[0], int32_t(std::filesystem::file_size(jpeg)));
        EXPECT_EQ(description[1], c.bits);
        EXPECT_EQ(description[2], 23);
        EXPECT_EQ(description[4], 37);
        EXPECT_EQ(description[5], 17);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
    }
}

TEST_F(JpegModule, AResolutionReachesTheImageAsPixelsPerMetre)
{
    const Picture source = modules_test::Pattern(16, 8, 3);
    const std::string made = MakeJpeg(source, {}, "dpi");
    if (made.empty())
        GTEST_SKIP() << "cjpeg is not installed";
    formats_test::Bytes bytes = formats_test::ReadBytes(made);
    ASSERT_GT(bytes.size(), 18u);
    // The start-of-image marker, the APP0 marker and the segment length take two bytes each, which
    // puts the identifier at 6. The patching below relies on this layout: the unit at 13, the
    // horizontal density at 14 and 15, the vertical one at 16 and 17.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[6]), 4), "JFIF");
    struct Case
    {
        uint8_t unit;
        uint16_t density;
        int32_t perMetre;
    };
    // The JFIF units: 1 per inch, 2 per centimetre, 0 an aspect ratio only.
    const Case cases[] = {{1, 300, 11811}, {2, 120, 12000}, {0, 72, 0}};
    // 300 per inch is 300 / 0.0254 = 11811.02, rounded to 11811; 120 per centimetre is 12000 per
    // metre. A perMetre of 0 marks the case where the file gives no resolution.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.unit));
        bytes[13] = c.unit;
        // JPEG stores numbers high byte first: 300 is 0x012C, so 0x01 goes to 14 and 16 and 0x2C
        // to 15 and 17.
        bytes[14] = bytes[16] = uint8_t(c.density >> 8);
        bytes[15] = bytes[17] = uint8_t(c.density);
        const std::string path = File("dpi-" + std::to_string(c.unit) + ".jpg");
        formats_test::WriteBytes(path, bytes);
        ImageFileDescription description = {};
        MemoryHandle dib = nullptr;
        ASSERT_EQ(m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr),
                  VE_SUCCESS);
        auto* header = static_cast<const uint8_t*>(PLK_GlobalLock(dib, __FILE__, __LINE__));
        int32_t x = 0, y = 0;
        // Offsets 24 and 28 of a BITMAPINFOHEADER hold the horizontal and vertical pixels per
        // metre. They are copied out while the block is locked, because the pointer is not to be
        // used after the unlock.
        std::memcpy(&x, header + 24, 4);
        std::memcpy(&y, header + 28, 4);
        PLK_GlobalUnlock(dib, __FILE__, __LINE__);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
        if (c.perMetre) {
            EXPECT_EQ(x, c.perMetre);
            EXPECT_EQ(y, c.perMetre);
        } else {
            // Without a unit the canvas keeps its default of 72 per inch.
            EXPECT_EQ(x, 2835);
        }
    }
}

TEST_F(JpegModule, ARequestedSizeGivesA24BitImageOfThatSize)
{
    const Picture source = modules_test::Pattern(40, 20, 1);
    const std::string jpeg = MakeJpeg(source, {"-grayscale"}, "sized");
    if (jpeg.empty())
        GTEST_SKIP() << "cjpeg is not installed";
    ImageFileDescription description = {};
    MemoryHandle dib = nullptr;
    // The height comes before the width in this call: 10, 20 gives an image 20 wide and 10 high,
    // as checked below.
    ASSERT_EQ(m_services.ReadImageFile(jpeg.c_str(), 10, 20, description, &dib, nullptr),
              VE_SUCCESS);
    auto* bytes = static_cast<const uint8_t*>(PLK_GlobalLock(dib, __FILE__, __LINE__));
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::memcpy(&width, bytes + 4, 4);
    std::memcpy(&height, bytes + 8, 4);
    std::memcpy(&bits, bytes + 14, 2);
    PLK_GlobalUnlock(dib, __FILE__, __LINE__);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
    // The source is grey with 8 bits, yet the resized image has 24, so the image's depth and the
    // description's differ on purpose.
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(description[1], 8); // the file's own depth
    PLK_GlobalFree(dib, __FILE__, __LINE__);
}

TEST_F(JpegModule, DescribingReadsNoPixels)
{
    const Picture source = modules_test::Pattern(33, 17, 3);
    const std::string jpeg = MakeJpeg(source, {}, "described");
    if (jpeg.empty())
        GTEST_SKIP() << "cjpeg is not installed";
    ImageFileDescription description = {};
    // This call takes no image handle, so there is nothing to free; the facts must match those a
    // full read reports.
    ASSERT_EQ(m_services.DescribeImageFile(jpeg.c_str(), description), VE_SUCCESS);
    EXPECT_EQ(description[0], int32_t(std::filesystem::file_size(jpeg)));
    EXPECT_EQ(description[1], 24);
    EXPECT_EQ(description[2], 17);
    EXPECT_EQ(description[4], 33);
    EXPECT_EQ(description[5], 17);
}

TEST_F(JpegModule, DamagedFilesAreRefusedAndLeaveNoBlock)
{
    const Picture source = modules_test::Pattern(64, 48, 3);
    const std::string jpeg = MakeJpeg(source, {"-progressive"}, "whole");
    if (jpeg.empty())
        GTEST_SKIP() << "cjpeg is not installed";
    const formats_test::Bytes whole = formats_test::ReadBytes(jpeg);
    struct Case
    {
        const char* name;
        formats_test::Bytes bytes;
        VeloqErrorCode code;
    };
    // The first 20 bytes are the start marker (2) and the whole JFIF segment (2 + 16), so the file
    // begins correctly but ends before any frame.
    formats_test::Bytes header(whole.begin(), whole.begin() + 20);
    // Holds the letters JFIF but not the FF D8 a JPEG starts with.
    formats_test::Bytes notJpeg = {'J', 'F', 'I', 'F', 0, 1, 2, 3};
    // A frame header claiming 65500 x 65500 pixels: refused before anything is allocated.
    formats_test::Bytes huge = whole;
    // A frame header is the marker, two length bytes and one precision byte, then the height at i
    // + 5 and the width at i + 7, high byte first. 0xFFDC is 65500, so the image would need 65500
    // x 65500 x 3 bytes, about 12.9 GB. The search takes both baseline (C0) and progressive (C2)
    // frames and stops at the first.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
            huge[i + 5] = huge[i + 7] = 0xFF;
            huge[i + 6] = huge[i + 8] = 0xDC;
            break;
        }
    }
    const Case cases[] = {
        {"header-only", header, VE_NOT_JPEG},
        {"not-jpeg", notJpeg, VE_NOT_JPEG},
        {"huge", huge, VE_OUT_OF_MEMORY},
        {"empty", {}, VE_FILE_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(std::string(c.name) + ".jpg");
        formats_test::WriteBytes(path, c.bytes);
        MemoryHandle dib = nullptr;
        ImageFileDescription description = {};
        VeloqErrorCode thrown = VE_SUCCESS;
        // These failures are expected as thrown codes. The returned value is not looked at, so an
        // error that was only returned would leave thrown at VE_SUCCESS and fail the check.
        try {
            m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr);
        } catch (VeloqErrorCode code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, c.code);
        // The handle has to stay null after a refusal, since the test has no block to free.
        EXPECT_EQ(dib, nullptr);
    }
}

} // namespace
