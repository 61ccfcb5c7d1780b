// The GIF still module on the program's own block layer: giflib's sample stills read equal to
// what gif2rgb decodes, written back and read again unchanged; the transparent index becomes a
// mask; a failed write keeps the old file.
#include "modules_test_support.h"

#include <format_modules/still_image_modules.h>
#include <formats/image_file_services.h>
#include <formats/module_host.h>
#include <formats/module_jobs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using modules_test::Picture;

namespace {

// Runs GIF stills through the image services, the save job and the module's own read entry, then
// checks the pixels, the mask and the reported file information. The fixture hands its catalogue
// to m_services, and ReadBack turns a file into samples that can be compared. A test that receives
// a DIB handle frees it itself. Missing sample files skip a test, while missing command-line tools
// only leave out the cross-check that needs them.
class GifModule : public modules_test::ModulesTest
{
  protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        // The base SetUp has to come first, because the raw pointer is taken from m_catalogue as
        // it stands at this moment.
        m_services.SetCatalogue(m_catalogue.get());
    }
    // A failed read arrives as a thrown VeloqErrorCode and is handed back through code. A caller
    // that passes no code sees the failure only as an empty picture, so it must check the width or
    // the samples.
    Picture ReadBack(const std::string& path, VeloqErrorCode* code = nullptr)
    {
        ImageFileDescription description = {};
        MemoryHandle dib = nullptr;
        VeloqErrorCode result = VE_SUCCESS;
        try {
            m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr);
        } catch (VeloqErrorCode thrown) {
            result = thrown;
        }
        if (code)
            *code = result;
        Picture picture{};
        if (dib) {
            // The same type number that the tests give to Reset and expect in info.type.
            EXPECT_EQ(description[5], 10);
            picture = modules_test::PictureOfDib(dib);
            // The handle goes only after PictureOfDib has run, and the picture is used after it,
            // so its samples must not point into the DIB.
            PLK_GlobalFree(dib, __FILE__, __LINE__);
        }
        return picture;
    }
    CImageFileServices m_services;
};

TEST_F(GifModule, StillsReadAsGif2rgbDecodesThemAndWriteBack)
{
    const std::string folder = formats_test::TestData("gif/giflib/pic");
    if (folder.empty())
        GTEST_SKIP() << "the shared giflib samples are missing";
    const bool tool = std::filesystem::exists("/usr/bin/gif2rgb");
    for (const char* name :
         {"porsche.gif", "solid2.gif", "treescap.gif", "treescap-interlaced.gif", "gifgrid.gif"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        const Picture ours = ReadBack(path);
        ASSERT_GT(ours.width, 0);
        if (tool) {
            const std::string rgb = File(std::string(name) + ".rgb");
            ASSERT_EQ(formats_test::RunProgram({"/usr/bin/gif2rgb", "-1", "-o", rgb, path}), 0u);
            // With -1 gif2rgb writes one file of interleaved RGB triplets without a header, so a
            // 100 x 50 still gives 15000 bytes.
            const formats_test::Bytes theirs = formats_test::ReadBytes(rgb);
            // gif2rgb draws the screen; these stills fill it.
            ASSERT_EQ(theirs.size(), size_t(ours.width) * ours.height * 3);
            EXPECT_TRUE(ours.channels == 3 && ours.samples == theirs);
        }
        // Written back through the module and read again: the same picture.
        MemoryHandle dib = nullptr;
        // ReadBack frees its DIB, so the file is read a second time here to get a handle that
        // SaveImage can take.
        ImageFileDescription description = {};
        ASSERT_EQ(m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr),
                  VE_SUCCESS);
        ModuleImageBlock block;
        block.Reset(10);
        const std::string copy = File(name);
        ASSERT_EQ(CFormatJobs(m_catalogue.get())
                      .SaveImage(copy.c_str(), &block, dib, nullptr, nullptr, nullptr),
                  VE_SUCCESS);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
        // If the copy cannot be read, ReadBack returns no samples and the comparison fails, since
        // ours has some.
        EXPECT_TRUE(ReadBack(copy).samples == ours.samples);
        if (std::filesystem::exists("/usr/bin/giftext")) {
            EXPECT_EQ(formats_test::RunProgram({"/usr/bin/giftext", copy}), 0u);
        }
    }
}

TEST_F(GifModule, TheTransparentIndexBecomesAMask)
{
    const std::string path = formats_test::TestData("gif/giflib/pic/x-trans.gif");
    if (path.empty())
        GTEST_SKIP() << "the shared giflib samples are missing";
    ModuleImageBlock block;
    block.Reset(10);
    // The module is called directly here because its mask stays with the host, where ReadBack
    // could not reach it. The host is bound first, since the record is initialised from its table,
    // and the path and stream follow before the entry runs.
    CFrameParamHost host;
    MemoryHandle image = nullptr;
    ASSERT_EQ(host.Bind(&block, nullptr, &image, nullptr, nullptr, false, nullptr), VE_SUCCESS);
    FormatModuleRecord record;
    ASSERT_EQ(InitFormatModuleRecord(&record, host.Table(), nullptr), VE_SUCCESS);
    int32_t type = 10;
    ASSERT_EQ(FillFormatModuleRecord(&record, path.c_str(), &type, 0, 0, "", nullptr, ""),
              VE_SUCCESS);
    CJobObjectStream stream;
    record.stream = &stream;
    record.streamOwnership = 0;
    ASSERT_EQ(GifReadEntry(&record), VE_SUCCESS);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(host.MaskHandle(), nullptr);
    const Picture mask = modules_test::PictureOfDib(host.MaskHandle());
    bool clear = false, opaque = false;
    // Steps a whole pixel at a time and looks at its first channel: with three channels that is
    // samples 0, 3, 6. Both 0 and 255 must turn up, so a uniform mask fails.
    for (size_t i = 0; i < mask.samples.size(); i += size_t(mask.channels)) {
        clear = clear || mask.samples[i] == 0;
        opaque = opaque || mask.samples[i] == 255;
    }
    EXPECT_TRUE(clear && opaque);
    // Comes last because the mask was read through the host's handle.
    host.ReleaseAll();
}

TEST_F(GifModule, DamageIsRefusedAndAFailedWriteKeepsTheOldFile)
{
    const std::string bad = File("bad.gif");
    // The signature and a screen width of 1 (low byte first); the file ends before the height.
    formats_test::WriteBytes(bad, {'G', 'I', 'F', '8', '9', 'a', 1, 0});
    VeloqErrorCode code = VE_SUCCESS;
    ReadBack(bad, &code);
    EXPECT_NE(code, VE_SUCCESS);
    // A folder in the target's place cannot be replaced: the write fails, nothing changes.
    const std::string folder = File("folder.gif");
    std::filesystem::create_directory(folder);
    test_dibs::DibSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.bits = 24;
    MemoryHandle dib = test_dibs::MakeDib(spec);
    ModuleImageBlock block;
    block.Reset(10);
    EXPECT_NE(CFormatJobs(m_catalogue.get())
                  .SaveImage(folder.c_str(), &block, dib, nullptr, nullptr, nullptr),
              VE_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    PLK_GlobalFree(dib, __FILE__, __LINE__);
}

TEST_F(GifModule, FileInformationComesFromTheDescribeRunner)
{
    const std::string path = formats_test::TestData("gif/giflib/pic/porsche.gif");
    if (path.empty())
        GTEST_SKIP() << "the shared giflib samples are missing";
    const Picture picture = ReadBack(path);
    FormatFileInfo info;
    ASSERT_EQ(GetFormatFileInfo(m_catalogue.get(), path.c_str(), &info), VE_SUCCESS);
    EXPECT_EQ(info.type, 10);
    // Right and bottom equal the size, not the last pixel's index: a width of 320 gives 320, not
    // 319.
    EXPECT_EQ(info.rect.right, picture.width);
    EXPECT_EQ(info.rect.bottom, picture.height);
    // The depth of the stored palette index, not of the decoded RGB pixel.
    EXPECT_EQ(info.bits, 8);
    EXPECT_FALSE(info.hasText[0]);
    EXPECT_EQ(GetFormatFileInfo(m_catalogue.get(), File("missing.gif").c_str(), &info) !=
                  VE_SUCCESS,
              true);
    // The path is a good one here, so the refusal can only come from the null catalogue.
    EXPECT_EQ(GetFormatFileInfo(nullptr, path.c_str(), &info), VE_INVALID_PARAMETER);
}

} // namespace
