// The writers through the save runner: each type and option written and read back, the files
// judged by the codecs' own tools, the save's refusals, and a failing write that keeps the old
// file.
#include "module_support.h"
#include "modules_test_support.h"

#include <formats/format_settings.h>
#include <formats/image_file_services.h>
#include <formats/image_preparation.h>
#include <kinemo_testing_save.h>
#include <model/dib_operations.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using formats_test::Bytes;
using modules_test::Picture;
using modules_test::Tool;

namespace {

// A DIB of the pattern: 24 bits, or 1, 4 or 8 bits through a table of 2^bits levels of grey.
MemoryHandle PatternDib(int width, int height, int bits)
{
    modules::NewDib dib;
    // An 8-bit DIB gets 256 colours, a 4-bit one 16 and a 1-bit one 2; at 24 bits there is no
    // table. The check on Create is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    const int colours = bits <= 8 ? 1 << bits : 0;
    EXPECT_EQ(dib.Create(width, height, bits, colours), VE_SUCCESS);
    if (colours)
        dib.SetGreyColours();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dib.Row(y);
        for (int x = 0; x < width; ++x) {
            // Blocks 3 wide and 2 high alternately add 90. At x = 3, y = 0 this gives 15 + 90 =
            // 105; the 4-bit form keeps 105 & 15 = 9, and the 1-bit form takes bit 3, which is 1.
            const unsigned v = unsigned(x * 5 + y * 11 + ((x / 3 + y / 2) % 2) * 90);
            if (bits == 24) {
                row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v * 3),
                        row[3 * x + 2] = uint8_t(x * 9);
            } else if (bits == 8) {
                row[x] = uint8_t(v);
            } else if (bits == 4) {
                // Two pixels share a byte, the left one in the high half. Here and in the 1-bit
                // branch the pixels are OR-ed in, which relies on the rows starting out as zero.
                row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
            } else {
                row[x / 8] |= uint8_t((v >> 3 & 1) << (7 - x % 8));
            }
        }
    }
    dib.SetResolution(3780, 3780);
    // The handle leaves the NewDib here, and the calling test frees it with PLK_GlobalFree.
    return dib.Release();
}

class StillWriters : public modules_test::ModulesTest
{
  protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        m_services.SetCatalogue(m_catalogue.get());
    }
    VeloqErrorCode Save(const std::string& path, int type, MemoryHandle image,
                        const std::vector<std::pair<size_t, int32_t>>& fields,
                        const ModuleStatusBlock* status = nullptr)
    {
        ModuleImageBlock block;
        block.Reset(type);
        // Each pair is an offset in the block and a value. Offset 20 is written as 16 bits; a
        // 32-bit write there would run on into the two bytes behind it.
        for (auto [offset, value] : fields) {
            if (offset == 20)
                block.SetU16(offset, uint16_t(value));
            else
                block.SetI32(offset, value);
        }
        // The TIFF route takes the type's stored options: they are the case's.
        if (type == 36)
            SaveFormatOptions(m_profile.get(), kWritingOptions, 36, &block, nullptr);
        CFormatJobs jobs(m_catalogue.get());
        return jobs.SaveImage(path.c_str(), &block, image, nullptr, nullptr, status);
    }
    Picture ReadBack(const std::string& path, ImageFileDescription description)
    {
        MemoryHandle dib = nullptr;
        EXPECT_EQ(m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr),
                  VE_SUCCESS);
        // A read that leaves no handle gives an empty picture, so the caller's comparison fails
        // and no null handle is used.
        Picture picture = dib ? modules_test::PictureOfDib(dib) : Picture{};
        if (dib)
            PLK_GlobalFree(dib, __FILE__, __LINE__);
        return picture;
    }
    static bool Run(const std::vector<std::string>& arguments)
    {
        return formats_test::RunProgram(arguments) == 0;
    }
    // What a tool prints, through a file (the programs run without a shell).
    std::string Output(const std::vector<std::string>& arguments)
    {
        // In the script sys.argv[1] is the output file and the rest is the command. Standard
        // output and error are joined, so a text is found whichever stream the tool prints it to.
        // Each call overwrites the same file.
        const std::string script = "import subprocess,sys\n"
                                   "r=subprocess.run(sys.argv[2:],capture_output=True)\n"
                                   "open(sys.argv[1],'wb').write(r.stdout+r.stderr)";
        const std::string out = File("output.txt");
        std::vector<std::string> all{"/usr/bin/python3", "-c", script, out};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Run(all);
        const Bytes bytes = formats_test::ReadBytes(out);
        return std::string(bytes.begin(), bytes.end());
    }

    CImageFileServices m_services;
};

TEST_F(StillWriters, EachTypeIsWrittenAndReadBackWhole)
{
    struct Case
    {
        const char* name;
        int type;
        int bits;
        std::vector<std::pair<size_t, int32_t>> fields;
        int bitsBack;
        const char* tool; // the tool that must accept the file, empty for none
        const char* told; // what it must print
    };
    // The codings in this table must give back each pixel exactly, so JPEG and lossy WebP are left
    // to the next test. The value of bitsBack is compared for type 1 alone.
    const Case cases[] = {
        {"win8.bmp", 1, 8, {{8, 11}, {12, 1}}, 8, "", ""},
        {"rle8.bmp", 1, 8, {{8, 11}, {12, 7}}, 8, "", ""},
        {"rle4.bmp", 1, 4, {{8, 11}, {12, 7}}, 4, "", ""},
        {"os2.bmp", 1, 8, {{8, 10}, {12, 7}}, 8, "", ""},
        {"mono.bmp", 1, 1, {{8, 11}}, 1, "", ""},
        {"rgb.bmp", 1, 24, {{8, 11}}, 24, "", ""},
        {"none.tif", 36, 24, {{12, 1}, {27, 2}}, 24, "tiffinfo", "Compression Scheme: None"},
        {"lzw.tif", 36, 8, {{12, 7}, {27, 1}}, 24, "tiffinfo", "Compression Scheme: LZW"},
        {"zip.tif", 36, 4, {{12, 9}, {27, 1}}, 24, "tiffinfo", "Compression Scheme: AdobeDeflate"},
        {"g3.tif", 36, 1, {{12, 3}, {27, 1}}, 24, "tiffinfo", "Compression Scheme: CCITT Group 3"},
        {"g4.tif", 36, 1, {{12, 5}, {27, 1}}, 24, "tiffinfo", "Compression Scheme: CCITT Group 4"},
        {"lossless.webp", 9, 24, {{12, 1}}, 24, "webpinfo", "Format: Lossless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A width of 23 leaves something unused at each depth: 69 bytes of 24-bit pixels are
        // padded to 72, 23 bytes of 8-bit pixels to 24, the 4-bit row ends in half a byte, and the
        // 1-bit row leaves one bit of its third byte.
        MemoryHandle image = PatternDib(23, 9, c.bits);
        const std::string path = File(c.name);
        ASSERT_EQ(Save(path, c.type, image, c.fields), VE_SUCCESS);
        modules::SourceDib source;
        ASSERT_EQ(source.Open(image), VE_SUCCESS);
        Picture expected{23, 9, 3, Bytes(23 * 9 * 3)};
        std::vector<uint8_t> row(23 * 3);
        for (int y = 0; y < 9; ++y) {
            // RowAsBgr gives three bytes a pixel whatever the depth, so one comparison serves each
            // case. The index 2 - k below turns blue, green, red into the red, green, blue order
            // of a Picture.
            source.RowAsBgr(y, row.data());
            for (int x = 0; x < 23; ++x)
                for (int k = 0; k < 3; ++k)
                    expected.samples[size_t(y * 23 + x) * 3 + k] = row[size_t(x) * 3 + 2 - k];
        }
        ImageFileDescription description = {};
        const Picture back = ReadBack(path, description);
        EXPECT_TRUE(back.samples == expected.samples);
        if (c.type == 1) {
            EXPECT_EQ(description[1], c.bitsBack);
        }
        // Where no tool is named, or it is not installed, the read-back is the only judge of the
        // file.
        if (*c.tool && !Tool(c.tool).empty()) {
            EXPECT_NE(Output({Tool(c.tool), path}).find(c.told), std::string::npos);
        }
        PLK_GlobalUnlock(image, __FILE__, __LINE__);
        PLK_GlobalFree(image, __FILE__, __LINE__);
    }
}

TEST_F(StillWriters, OurBmpAndJpegFilesReadInTheirTools)
{
    struct Case
    {
        const char* name;
        int type;
        int bits;
        std::vector<std::pair<size_t, int32_t>> fields;
    };
    const Case cases[] = {
        {"q90.jpg", 17, 24, {{8, 70}, {20, 10}}},
        {"progressive.jpg", 17, 24, {{8, 71}, {20, 20}}},
        {"grey.jpg", 17, 8, {{8, 70}, {20, 5}}},
        {"rle8.bmp", 1, 8, {{8, 11}, {12, 7}}},
        {"rle4.bmp", 1, 4, {{8, 11}, {12, 7}}},
        {"os2.bmp", 1, 8, {{8, 10}}},
        {"lossy.webp", 9, 24, {{12, 2}, {20, 25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHandle image = PatternDib(31, 17, c.bits);
        const std::string path = File(c.name);
        ASSERT_EQ(Save(path, c.type, image, c.fields), VE_SUCCESS);
        PLK_GlobalFree(image, __FILE__, __LINE__);
        ImageFileDescription description = {};
        const Picture ours = ReadBack(path, description);
        Picture theirs;
        const std::string pnm = path + ".pnm";
        // This stays false when the tool is absent or fails. The case then ends at the continue
        // below, with just the save and our own reading checked.
        bool decoded = false;
        if (c.type == 17 && !Tool("djpeg").empty())
            decoded = Run({Tool("djpeg"), "-outfile", pnm, path});
        else if (c.type == 9 && !Tool("dwebp").empty())
            decoded = Run({Tool("dwebp"), "-quiet", path, "-ppm", "-o", pnm});
        else if (c.type == 1 && c.bits == 4 && !Tool("convert").empty())
            // Pillow drops the last pixel of an odd RLE4 absolute run; ImageMagick does not.
            decoded = Run({Tool("convert"), path, "-depth", "8", "ppm:" + pnm});
        else if (c.type == 1 && Run({"/usr/bin/python3", "-c", "import PIL"}))
            decoded = Run({"/usr/bin/python3", "-c",
                           "import sys\nfrom PIL import Image\n"
                           "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')",
                           path, pnm});
        if (!decoded)
            continue;
        ASSERT_TRUE(modules_test::ReadPnm(pnm, &theirs));
        // The grey JPEG comes out of djpeg as a one-channel PGM, so that side is brought to RGB
        // first. Both sides decode the same file, which is why equality can be asked for even
        // after a lossy coding.
        EXPECT_TRUE(ours.samples == modules_test::AsRgb(theirs).samples);
        if (c.type == 17 && std::string(c.name) == "progressive.jpg") {
            // 0xc2 is the JPEG marker that starts a progressive frame; a baseline file has 0xc0
            // there.
            EXPECT_NE(Output({Tool("djpeg"), "-verbose", "-outfile", pnm, path})
                          .find("Start Of Frame 0xc2"),
                      std::string::npos);
        }
        if (c.type == 9 && !Tool("webpinfo").empty()) {
            EXPECT_NE(Output({Tool("webpinfo"), path}).find("Format: Lossy"), std::string::npos);
        }
    }
}

TEST_F(StillWriters, ASaveThatWritesNothingIsNoSuccess)
{
    MemoryHandle image = PatternDib(8, 8, 24);
    struct Case
    {
        int type;
        VeloqErrorCode code;
    };
    // 28 and 10 have no module yet here; 106 never saves through a module; 5 is no saved type.
    const Case cases[] = {{106, VE_INVALID_PARAMETER}, {5, VE_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = File("nothing-" + std::to_string(c.type));
        EXPECT_EQ(Save(path, c.type, image, {}), c.code);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A registered type without a writer: the route writes nothing, which is a failed write.
    FormatEntrySet readOnly;
    readOnly.read = JpegReadEntry;
    // SetFormatEntries returns the set it replaces, and that set is put back right after the save.
    // The entries are not tied to the fixture, so a later JPEG save would otherwise find no
    // writer. The EXPECT in between lets the code reach the restoring call even when it fails.
    const FormatEntrySet saved = SetFormatEntries(17, &readOnly);
    EXPECT_EQ(Save(File("nothing.jpg"), 17, image, {}), VE_FILE_WRITE);
    SetFormatEntries(17, &saved);
    EXPECT_FALSE(std::filesystem::exists(File("nothing.jpg")));
    // One status callback without the other is refused before anything is written.
    ModuleStatusBlock status{};
    status.progress = [](ModuleStatusBlock*) { return 0; };
    EXPECT_EQ(Save(File("half.jpg"), 17, image, {}, &status), VE_INVALID_PARAMETER);
    EXPECT_FALSE(std::filesystem::exists(File("half.jpg")));
    PLK_GlobalFree(image, __FILE__, __LINE__);
}

TEST_F(StillWriters, AWriteFailingMidwayKeepsTheOldFile)
{
    // Noise, so that no coding gets the image into the 2,048 bytes the write may use.
    MemoryHandle image = PatternDib(300, 200, 24);
    {
        modules::SourceDib view;
        ASSERT_EQ(view.Open(image), VE_SUCCESS);
        const Bytes noise = formats_test::RandomBytes(300 * 3, 7);
        // Each copy is 897 bytes long and starts at offset 0, 1 or 2, so it stays within the 900
        // bytes of noise. The const_cast is needed because SourceDib gives out read-only rows,
        // while the test overwrites the DIB in place.
        for (int y = 0; y < 200; ++y)
            std::memcpy(const_cast<uint8_t*>(view.Row(y)), noise.data() + (y % 3), 300 * 3 - 3);
    }
    // The old file is longer than the 2,048-byte limit, so a save that wrote straight over it
    // could not put back its full length. The new pixels take 300 x 200 x 3 = 180,000 bytes before
    // any coding.
    const std::string old(4000, 'x');
    for (int type : {1, 17, 36, 9}) {
        SCOPED_TRACE(type);
        // Each type gets a folder of its own, so files from one failed save cannot affect the
        // next.
        formats_test::TempFolder folder;
        const std::string where = std::filesystem::path(folder.File("x")).parent_path().string();
        const auto outcome = kinemo::testing::RunSaveUnderFailure(
            kinemo::testing::SaveFailure::FileSizeLimit, where, "picture", old,
            [&](const std::string& path) {
                return Save(path, type, image, {{12, 1}, {27, 2}}) == VE_SUCCESS;
            },
            2048);
        // When the failure cannot be brought about here, the type is passed over without failing
        // the test.
        if (!outcome.skipped.empty())
            continue;
        // Both halves matter: the save has to admit the failure, and the earlier content has to be
        // still there.
        EXPECT_TRUE(outcome.saveReportedFailure);
        EXPECT_TRUE(outcome.oldFileIntact);
    }
    PLK_GlobalFree(image, __FILE__, __LINE__);
}

} // namespace

namespace {

// ScriptedQuestion is a free function without access to a fixture, so the texts it records and the
// answer it gives are kept at file scope. The test sets both anew for each case.
std::vector<std::string> g_questions;
VeloqErrorCode g_answer = VE_SUCCESS;

VeloqErrorCode ScriptedQuestion(const char* text, const char*)
{
    g_questions.push_back(text);
    return g_answer;
}

// The save check in the save: the question scripted, the converted copy written, the caller's
// image untouched; a "no" writes nothing.
TEST_F(StillWriters, TheSaveCheckConvertsBeforeTheModuleWrites)
{
    // The question seam is static and outlasts the test, so the previous one is put back at the
    // end. An ASSERT added in between could return early and leave the script in place for later
    // tests.
    const auto previous = CImagePreparation::SetQuestionSeam(ScriptedQuestion);
    CImagePreparation checks(m_catalogue.get());
    struct Case
    {
        const char* name;
        int type;
        int bits;
        VeloqErrorCode answer;
        VeloqErrorCode code;
        int bitsBack; // of the written file, 0 none written
    };
    // The depths show what a yes leads to: 1 bit is written as 8 for type 17 and as 4 for type 1,
    // and 8 bits as 24 for type 9. A no must come back as VE_CANCELLED.
    const Case cases[] = {
        {"yes.jpg", 17, 1, VE_SUCCESS, VE_SUCCESS, 8},
        {"no.jpg", 17, 1, VE_CANCELLED, VE_CANCELLED, 0},
        {"yes.bmp", 1, 1, VE_SUCCESS, VE_SUCCESS, 4},
        {"yes.webp", 9, 8, VE_SUCCESS, VE_SUCCESS, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_questions.clear();
        g_answer = c.answer;
        MemoryHandle image = PatternDib(16, 8, c.bits);
        const unsigned long size = PLK_GlobalSize(image, __FILE__, __LINE__);
        ModuleImageBlock block;
        block.Reset(c.type);
        block.SetI32(12, c.type == 1 ? 7 : 1);
        block.SetU16(20, 10);
        const std::string path = File(c.name);
        CFormatJobs jobs(m_catalogue.get());
        // Here the save check is passed in, which the fixture's Save leaves null. That is why the
        // block is filled by hand and not through Save.
        EXPECT_EQ(jobs.SaveImage(path.c_str(), &block, image, nullptr, &checks, nullptr), c.code);
        EXPECT_EQ(g_questions.size(), 1u);
        // Depth and block size are compared with those from before the save, so a conversion done
        // on the caller's own handle would show up here.
        EXPECT_EQ(GetDibBitCount(image), c.bits);
        EXPECT_EQ(PLK_GlobalSize(image, __FILE__, __LINE__), size);
        if (c.bitsBack) {
            ImageFileDescription description = {};
            ReadBack(path, description);
            EXPECT_EQ(description[1], c.bitsBack);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        PLK_GlobalFree(image, __FILE__, __LINE__);
    }
    CImagePreparation::SetQuestionSeam(previous);
}

} // namespace
