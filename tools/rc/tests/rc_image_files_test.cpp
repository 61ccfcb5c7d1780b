// Bitmaps, icons and cursors from real files made by other programs, and malformed ones.
#include "rc_test_support.h"

#include "image_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace rc {
namespace {

namespace fs = std::filesystem;

// Gives an empty path when the variable is unset. Callers have to test for that separately, since
// joining a relative name to an empty path yields the relative name itself, which could exist
// under the working directory.
fs::path TestData()
{
    const char* folder = std::getenv("KINEMO_TESTDATA");
    return folder ? fs::path(folder) : fs::path();
}

// Binary mode keeps line-end bytes as they are, which the offset checks below depend on. A file
// that cannot be opened gives an empty vector rather than an error, so tests check that it exists
// first.
std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// A macro because GTEST_SKIP returns from the function it expands in, which must be the test body
// itself. It also declares `file` in the caller's scope, so it can appear only once per scope.
#define REQUIRE_TESTDATA(relative)                                                                 \
    fs::path file = TestData() / (relative);                                                       \
    if (TestData().empty() || !fs::exists(file))                                                   \
        GTEST_SKIP() << "sample file missing: " << (relative);

// The script names the same file twice so that the second group shows numbering continuing across
// groups: the first takes icons 1 to 3, the second 4 to 6.
TEST(RcIcons, EveryImageBecomesAnIconNamedByTheGroup)
{
    REQUIRE_TESTDATA("ico/pillow/python.ico");
    std::vector<uint8_t> bytes = ReadFile(file);
    CompileResult result = testing::Compile("5 ICON \"" + file.string() +
                                            "\"\n"
                                            "6 ICON \"" +
                                            file.string() + "\"\n");
    // Two groups of three images; the second group's images are numbered on.
    const Resource& group = testing::Get(result, type::kGroupIcon, 6);
    // A 6-byte header and three 14-byte entries make 48 bytes. The ASSERT stops the test before
    // the indexed reads below could run past a shorter group.
    ASSERT_EQ(group.data.size(), 6 + 3 * 14u);
    EXPECT_EQ(ReadU16(group.data, 0), 0u);
    EXPECT_EQ(ReadU16(group.data, 2), 1u);
    EXPECT_EQ(ReadU16(group.data, 4), 3u);
    std::vector<uint32_t> sizes;
    for (uint32_t k = 0; k < 3; ++k) {
        size_t entry = 6 + 14 * k;
        // A file entry is two bytes longer than a group entry because it ends in a 4-byte image
        // offset where the group has a 2-byte id. For k = 1 the entries start at 22 in the file
        // and 20 in the group; the first 12 bytes have the same layout.
        size_t fileEntry = 6 + 16 * k;
        EXPECT_EQ(group.data[entry], bytes[fileEntry]);         // width
        EXPECT_EQ(group.data[entry + 1], bytes[fileEntry + 1]); // height
        EXPECT_EQ(ReadU16(group.data, entry + 6), 32u);         // bit count
        uint32_t imageSize = ReadU32(group.data, entry + 8);
        uint32_t id = ReadU16(group.data, entry + 12);
        EXPECT_EQ(id, 4 + k);
        const Resource& image = testing::Get(result, type::kIcon, static_cast<uint16_t>(id));
        uint32_t offset = ReadU32(bytes, fileEntry + 12);
        ASSERT_EQ(image.data.size(), imageSize);
        EXPECT_TRUE(std::equal(image.data.begin(), image.data.end(), bytes.begin() + offset));
        sizes.push_back(group.data[entry]);
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{16, 32, 48}));
}

TEST(RcIcons, PlanesAndBitCountComeFromTheImageWhenTheDirectoryLacksThem)
{
    REQUIRE_TESTDATA("ico/pillow/hopper_mask.ico"); // directory planes field 0
    CompileResult result = testing::Compile("1 ICON \"" + file.string() + "\"");
    const Resource& group = testing::Get(result, type::kGroupIcon, 1);
    // In an icon entry, planes sit at byte 4 and the bit count at byte 6, after the 6-byte group
    // header.
    EXPECT_EQ(ReadU16(group.data, 6 + 4), 1u);
    EXPECT_EQ(ReadU16(group.data, 6 + 6), 1u);
}

TEST(RcIcons, PngImagesAreKeptWhole)
{
    REQUIRE_TESTDATA("ico/gdk-pixbuf/reftests/bug785447.ico");
    CompileResult result = testing::Compile("1 ICON \"" + file.string() + "\"");
    const Resource& group = testing::Get(result, type::kGroupIcon, 1);
    uint32_t count = ReadU16(group.data, 4);
    EXPECT_EQ(count, 18u);
    int pngs = 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint16_t id = static_cast<uint16_t>(ReadU16(group.data, 6 + 14 * k + 12));
        const Resource& image = testing::Get(result, type::kIcon, id);
        // A PNG signature has "PNG" at bytes 1 to 3. An image starting with a 40-byte bitmap
        // header has zeros there, so it is not counted. The size test guards the indexing.
        if (image.data.size() > 4 && image.data[1] == 'P' && image.data[2] == 'N')
            ++pngs;
    }
    EXPECT_EQ(pngs, 1);
}

// Cursor group entries are also 14 bytes but store width and height as 16-bit values, so planes,
// bit count and size sit at 4, 6 and 8 within the entry, here 10, 12 and 14.
TEST(RcCursors, HotSpotLeadsTheImageAndTheGroupHoldsItsSize)
{
    REQUIRE_TESTDATA("ico/pillow/deerstalker.cur");
    std::vector<uint8_t> bytes = ReadFile(file);
    CompileResult result = testing::Compile("223 CURSOR \"" + file.string() + "\"");
    const Resource& group = testing::Get(result, type::kGroupCursor, 223);
    ASSERT_EQ(group.data.size(), 6 + 14u);
    EXPECT_EQ(ReadU16(group.data, 2), 2u);
    EXPECT_EQ(ReadU16(group.data, 6), 32u);  // width
    // The 32-row image and its 32-row mask are counted together.
    EXPECT_EQ(ReadU16(group.data, 8), 64u);  // height, image and mask
    EXPECT_EQ(ReadU16(group.data, 10), 1u);  // planes
    EXPECT_EQ(ReadU16(group.data, 12), 32u); // bit count
    uint32_t imageSize = ReadU32(bytes, 6 + 8);
    // The extra 4 bytes are the two 16-bit hot spot coordinates put before the image. In the
    // cursor file they sit in the directory entry, where an icon file has planes and bit count.
    EXPECT_EQ(ReadU32(group.data, 14), imageSize + 4);
    const Resource& cursor = testing::Get(result, type::kCursor, 1);
    ASSERT_EQ(cursor.data.size(), imageSize + 4);
    EXPECT_EQ(ReadU16(cursor.data, 0), ReadU16(bytes, 6 + 4)); // hot spot x
    EXPECT_EQ(ReadU16(cursor.data, 2), ReadU16(bytes, 6 + 6)); // hot spot y
    EXPECT_TRUE(std::equal(cursor.data.begin() + 4, cursor.data.end(),
                           bytes.begin() + ReadU32(bytes, 6 + 12)));
}

TEST(RcIcons, MalformedFilesAreRefused)
{
    struct Case
    {
        const char* file;
        IconKind kind;
        // Matched as a substring of the error text; an empty string matches any text, so that row
        // only requires a FormatError.
        const char* message;
    };
    const Case cases[] = {
        {"ico/gdk-pixbuf/fail/bug778204.ico", IconKind::Cursor, "directory longer than the file"},
        {"ico/gdk-pixbuf/fail/bug779012.ico", IconKind::Icon, "outside the file"},
        {"ico/gdk-pixbuf/randomly-modified/bad-header.ico", IconKind::Icon, "directory longer"},
        {"ico/gdk-pixbuf/randomly-modified/bug776040.ico", IconKind::Icon, ""},
        {"ico/pillow/no_cursors.cur", IconKind::Cursor, "without images"},
        {"ico/pillow/python.ico", IconKind::Cursor, "not a cursor file"},
        {"ico/pillow/deerstalker.cur", IconKind::Icon, "not an icon file"},
    };
    for (const Case& c : cases) {
        fs::path file = TestData() / c.file;
        // Skipping returns from the whole test, so one missing sample also leaves the later cases
        // untried.
        if (TestData().empty() || !fs::exists(file))
            GTEST_SKIP() << "sample file missing: " << c.file;
        try {
            SplitIconFile(ReadFile(file), c.kind, 1);
            // ADD_FAILURE does not stop the test, so the remaining cases still run.
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.file << ": " << error.what();
        }
    }
}

TEST(RcIcons, TruncatedFilesNeverReadPastTheirEnd)
{
    REQUIRE_TESTDATA("ico/pillow/python.ico");
    std::vector<uint8_t> bytes = ReadFile(file);
    // Every cut inside the directory or an image must be refused, never read past the end.
    size_t lastImageEnd = 0;
    // Takes the furthest end over all images, since directory order need not follow file order.
    // Bytes after that point belong to no image, so a cut there would not have to be refused.
    for (uint32_t k = 0; k < ReadU16(bytes, 4); ++k)
        lastImageEnd = std::max<size_t>(lastImageEnd, ReadU32(bytes, 6 + 16 * k + 12) +
                                                          ReadU32(bytes, 6 + 16 * k + 8));
    // Starts with an empty file. A step of 7 shares no factor with the 16-byte entries, so cuts
    // fall at varying places within them.
    for (size_t cut = 0; cut < lastImageEnd; cut += 7) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        EXPECT_THROW(SplitIconFile(part, IconKind::Icon, 1), FormatError) << cut;
    }
}

TEST(RcBitmaps, FileHeaderIsDropped)
{
    // A 1x1 24-bit bitmap: file header, information header, one padded row.
    std::vector<uint8_t> file = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    // 40 header bytes and one row: 3 bytes of pixel padded to 4. With the 14-byte file header that
    // makes the 58 stored as file size, and 14 + 40 gives the pixel offset 54.
    std::vector<uint8_t> info = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,    0,    1,    0, 24,
                                 0,  0, 0, 0, 0, 4, 0, 0, 0, 0, 0,    0,    0,    0, 0,
                                 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0};
    file.insert(file.end(), info.begin(), info.end());
    EXPECT_EQ(BitmapResource(file), info);
    // 20 bytes keep the file header and its signature whole but only 6 bytes of the information
    // header, so the length is what must be refused.
    EXPECT_THROW(BitmapResource(std::vector<uint8_t>(file.begin(), file.begin() + 20)),
                 FormatError);
    // Full length again, with only the signature wrong. This changes `file` in place, so it has to
    // follow the other checks.
    file[0] = 'X';
    EXPECT_THROW(BitmapResource(file), FormatError);
}

} // namespace
} // namespace rc
