// The image file services' questions: support by extension or by name, the open types and
// labels, positions, the image-block query's name limit, and the file information's errors.
#include "modules_test_support.h"

#include <formats/image_file_services.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept at namespace scope because RecordMessage is a plain function with no object to write into.
// The vector outlives a single test, so a test that counts messages has to clear it first.
std::vector<std::string> g_messages;
void RecordMessage(const char* text)
{
    g_messages.push_back(text);
}

class ImageFileServices : public modules_test::ModulesTest
{
  protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        // The catalogue exists only once the base SetUp has run, so the services can't be given it
        // any earlier.
        m_services.SetCatalogue(m_catalogue.get());
    }
    CImageFileServices m_services;
};

TEST_F(ImageFileServices, SupportByExtensionOrByName)
{
    // Spelled in upper case here and asked for as "a.jfif" below, so the match has to ignore case.
    const std::vector<std::string> extra = {"JFIF"};
    m_services.SetExtraExtensions(&extra);
    const std::string png = File("picture");
    // The PNG signature and the length field of the first chunk, under a name without an
    // extension: only the contents can tell the type.
    formats_test::WriteBytes(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13});
    struct Case
    {
        std::string name;
        bool byExtension;
        bool supported;
    };
    const Case cases[] = {
        {"a.jpg", true, true},
        {"a.TIF", true, true},
        {"a.jfif", true, true},
        {"a.txt", true, false},
        {png, true, true},
        {png, false, true},
        {File("none.txt"), false, false},
    };
    // The extensionless file is expected to be supported even when asked by extension, and
    // "none.txt" is never written, so there are no contents to go by.
    for (const Case& c : cases)
        EXPECT_EQ(m_services.IsSupportedImageFile(c.name.c_str(), c.byExtension), c.supported)
            << c.name;
    EXPECT_TRUE(m_services.HasImageType(17, "anything"));
    EXPECT_FALSE(m_services.IsTypeAtPosition(1, 0));
    int first = 0;
    ASSERT_EQ(m_catalogue->OpenTable().TypeAtIndex(1, &first), VE_SUCCESS);
    EXPECT_TRUE(m_services.IsTypeAtPosition(1, first));
    std::vector<int32_t> types;
    m_services.GetOpenTypes(&types);
    EXPECT_EQ(int(types.size()), m_catalogue->OpenTable().EntryCount());
    EXPECT_EQ(std::count(types.begin(), types.end(), 103), 0);
    std::vector<std::string> labels;
    m_services.GetOpenTypeLabels(&labels);
    EXPECT_EQ(labels.front(), "All files");
    // One label more than the table has entries, because "All files" leads the list.
    EXPECT_EQ(labels.size(), size_t(m_catalogue->OpenTable().EntryCount()) + 1);
    EXPECT_NE(std::find_if(labels.begin(), labels.end(),
                           [](const std::string& l) { return l.rfind("JPEG", 0) == 0; }),
              labels.end());
}

TEST_F(ImageFileServices, TheImageBlockQueryAndFileInformation)
{
    ModuleImageBlock block;
    EXPECT_EQ(m_services.QueryImageBlock("a.jpg", &block), VE_SUCCESS);
    EXPECT_EQ(block.Type(), 17);
    // The name is 507 + 4 = 511 characters and passes; the next one is 509 + 4 = 513 and is
    // refused.
    EXPECT_EQ(m_services.QueryImageBlock((std::string(507, 'a') + ".jpg").c_str(), &block),
              VE_SUCCESS);
    EXPECT_EQ(m_services.QueryImageBlock((std::string(509, 'a') + ".jpg").c_str(), &block),
              VE_INVALID_PARAMETER);
    const auto previous = SetFileInfoMessageSeam(RecordMessage);
    g_messages.clear();
    EXPECT_EQ(m_services.ShowFileInfo(0, "a.unknown-type"), VE_UNKNOWN_FILE_TYPE);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("a.unknown-type"), std::string::npos);
    // Puts the earlier seam back, so that later messages don't end up in g_messages.
    SetFileInfoMessageSeam(previous);
    ImageFileDescription description = {};
    EXPECT_NE(m_services.DescribeImageFile(File("missing.jpg").c_str(), description), VE_SUCCESS);
}

} // namespace
