// The PNG module on the program's own codec: PngSuite files read through the services equal to
// the codec's own reading, and written back and read again unchanged.
#include "modules_test_support.h"

#include <formats/image_file_services.h>
#include <formats/png_image_codec.h>

#include <gtest/gtest.h>

#include <string>

using modules_test::Picture;

namespace {

class PngModule : public modules_test::ModulesTest
{
  protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        // The services get a bare pointer, so the fixture keeps the catalogue. m_services belongs
        // to the derived class and is destroyed before the base class's members, so it does not
        // outlive that catalogue.
        m_services.SetCatalogue(m_catalogue.get());
    }
    CImageFileServices m_services;
};

TEST_F(PngModule, PngSuiteFilesReadAsTheCodecReadsThemAndWriteBack)
{
    const std::string folder = formats_test::TestData("png/pngsuite");
    if (folder.empty())
        GTEST_SKIP() << "the shared PngSuite samples are missing";
    // In PngSuite names the first digit is the colour type and the last two are the bit depth. The
    // list covers types 0, 2, 3, 4 and 6 at depths from 1 to 16, and basi2c08 is the interlaced
    // one.
    for (const char* name : {"basn0g01.png", "basn0g08.png", "basn2c08.png", "basn3p04.png",
                             "basn3p08.png", "basn4a08.png", "basn6a16.png", "basi2c08.png"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        CPngImageCodec codec;
        ASSERT_EQ(codec.Open(path.c_str(), StreamMode::Reading), VE_SUCCESS);
        ASSERT_EQ(codec.ReadPng(), VE_SUCCESS);
        // Both handles pass to the test here, before Close, and are freed at the end of the loop,
        // where the mask may be null.
        MemoryHandle direct = codec.TakeImage();
        MemoryHandle mask = codec.TakeMask();
        codec.Close();
        const Picture expected = modules_test::PictureOfDib(direct);
        ImageFileDescription description = {};
        MemoryHandle dib = nullptr;
        ASSERT_EQ(m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr),
                  VE_SUCCESS);
        EXPECT_TRUE(modules_test::PictureOfDib(dib).samples == expected.samples);
        EXPECT_EQ(description[5], 28);
        ModuleImageBlock block;
        block.Reset(28);
        CFormatJobs jobs(m_catalogue.get());
        const std::string copy = File(name);
        // The image saved is the one the services read, under the same type number 28 that the
        // description reported.
        ASSERT_EQ(jobs.SaveImage(copy.c_str(), &block, dib, nullptr, nullptr, nullptr), VE_SUCCESS);
        MemoryHandle again = nullptr;
        ASSERT_EQ(m_services.ReadImageFile(copy.c_str(), 0, 0, description, &again, nullptr),
                  VE_SUCCESS);
        EXPECT_TRUE(modules_test::PictureOfDib(again).samples == expected.samples);
        for (MemoryHandle h : {direct, mask, dib, again}) {
            if (h)
                PLK_GlobalFree(h, __FILE__, __LINE__);
        }
    }
}

} // namespace
