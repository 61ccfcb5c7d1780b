// Files written here read by another program's reader: Debian's giflib-tools (giftext for the
// blocks, gif2rgb for the pixels), started with an argument vector. Skipped where they are not
// installed.
#include "gif_test_support.h"

#include <formats/disk_file.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace formats_test;

namespace {

// A missing tool skips the tests: SetUp looks for both tools and for python3, and one absent path
// is enough.
constexpr const char* kGifText = "/usr/bin/giftext";
constexpr const char* kGifToRgb = "/usr/bin/gif2rgb";

constexpr const char* kPython = "/usr/bin/python3";

// giftext prints to its standard output: Debian's python3 runs it (argument vector, no shell)
// and keeps what it printed in a file.
constexpr const char* kCapture = "import subprocess, sys\n"
                                 "r = subprocess.run(sys.argv[2:], stdout=subprocess.PIPE)\n"
                                 "open(sys.argv[1], 'wb').write(r.stdout)\n"
                                 "sys.exit(r.returncode)\n";

// Holds the source in a member, not in the test body, so that TearDown can free the image blocks
// even when an ASSERT leaves the body early.
class GifGiflibTools : public PaliskTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes before the skip because GoogleTest runs TearDown after a skipped
        // SetUp too, and the two base calls have to pair up.
        PaliskTest::SetUp();
        if (!std::filesystem::exists(kGifText) || !std::filesystem::exists(kGifToRgb) ||
            !std::filesystem::exists(kPython))
            GTEST_SKIP() << "giflib-tools are not installed";
    }
    void TearDown() override
    {
        // Must run before the base TearDown, which counts the blocks still alive. After a skip the
        // list is empty and nothing is freed.
        for (gif::WriteFrame& frame : m_source.frames)
            test_dibs::FreeBlock(frame.image);
        PaliskTest::TearDown();
    }
    TempFolder m_folder;
    gif::WriteSource m_source;
};

TEST_F(GifGiflibTools, ReadTheWrittenBlocksAndPixels)
{
    // Three 4 x 6 tiles side by side, each with its own delay and disposal. (gif2rgb keeps
    // indices and colours the whole screen with the last table it met, so one table here; the
    // single image below has its own.)
    m_source.width = 12;
    m_source.height = 6;
    m_source.playCount = 4;
    // Three bits make 8 entries of 3 bytes, hence 24 bytes. The tile indices are taken modulo 8 to
    // stay inside this table.
    m_source.global.bits = 3;
    m_source.global.bytes = 24;
    // Entry k is (30k, 30k + 10, 30k + 20). The largest value is 230, so nothing wraps and the
    // eight colours all differ.
    for (int i = 0; i < 24; ++i)
        m_source.global.rgb[i] = static_cast<uint8_t>(i * 10);
    std::vector<Bytes> tiles;
    for (int f = 0; f < 3; ++f) {
        Bytes indices(24);
        // Each tile starts 3 indices further on (0, 3, 6), so tiles written in the wrong order or
        // place show up in the pixel comparison.
        for (size_t p = 0; p < indices.size(); ++p)
            indices[p] = static_cast<uint8_t>((p + f * 3) % 8);
        tiles.push_back(indices);
        test_dibs::DibSpec spec;
        spec.width = 4;
        spec.height = 6;
        spec.colours.resize(256);
        // Captures indices by reference, which holds because MakeDib is called while this
        // iteration's vector is alive. Pixel (1, 2) takes index 2 * 4 + 1 = 9.
        spec.pixel = [&](int64_t x, int64_t y) { return uint32_t(indices[size_t(y) * 4 + x]); };
        gif::WriteFrame frame;
        frame.image = test_dibs::MakeDib(spec);
        frame.left = uint32_t(4 * f);
        frame.delay = static_cast<uint16_t>(10 * (f + 1));
        frame.disposal = f;
        frame.transparentIndex = f == 1 ? 7 : -1;
        m_source.frames.push_back(frame);
    }
    const std::string path = m_folder.File("tiles.gif");
    {
        CDiskFile file;
        file.Open(path.c_str(), DiskFileAccess::Write);
        ASSERT_EQ(gif::WriteFile(file, nullptr, m_source), VE_SUCCESS);
        file.Close();
    }

    const std::string text = m_folder.File("tiles.txt");
    // With -c, sys.argv[1] is the output file and sys.argv[2:] is giftext with its argument. The
    // script exits with giftext's own code, so 0 stands for both programs.
    ASSERT_EQ(RunProgram({kPython, "-c", kCapture, text, kGifText, path}), 0u);
    std::ifstream in(text);
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex size(
        "Image Size - Left = (\\d+), Top = (\\d+), Width = (\\d+), Height = (\\d+)");
    const std::regex delay("DelayTime: (\\d+)");
    const std::regex disposal("Disposal Mode: (\\d+)");
    // The minus is optional so that a frame printed with index -1 still counts; otherwise the 7 of
    // the middle frame would not be at position 1.
    const std::regex transparent("Transparent Index: (-?\\d+)");
    std::vector<std::string> sizes, delays, disposals, transparents;
    for (auto [re, list] :
         {std::pair{&size, &sizes}, std::pair{&delay, &delays}, std::pair{&disposal, &disposals},
          std::pair{&transparent, &transparents}}) {
        // Collects whole matches in the order of the dump, so position f in a list belongs to
        // frame f.
        for (std::sregex_iterator it(dump.begin(), dump.end(), *re), end; it != end; ++it)
            list->push_back(it->str());
    }
    EXPECT_NE(dump.find("Screen Size - Width = 12, Height = 6"), std::string::npos) << dump;
    ASSERT_EQ(sizes.size(), 3u) << dump;
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(sizes[f], "Image Size - Left = " + std::to_string(4 * f) +
                                ", Top = 0, Width = 4, Height = 6");
        EXPECT_EQ(delays[f], "DelayTime: " + std::to_string(10 * (f + 1)));
        EXPECT_EQ(disposals[f], "Disposal Mode: " + std::to_string(f));
    }
    EXPECT_EQ(transparents[1], "Transparent Index: 7");

    // gif2rgb paints the images in order with no transparency: the tiles side by side.
    const std::string rgb = m_folder.File("tiles.rgb");
    // With -1, gif2rgb writes a single file of interleaved RGB triplets, which is what the offsets
    // below assume.
    ASSERT_EQ(RunProgram({kGifToRgb, "-1", "-o", rgb, path}), 0u);
    const Bytes screen = ReadBytes(rgb);
    ASSERT_EQ(screen.size(), 12u * 6 * 3);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
            // Pixel (5, 1) lies in tile 1, column 1, so its index is tiles[1][5] = (5 + 3) % 8 = 0
            // and its colour (0, 10, 20), found at byte (12 + 5) * 3 = 51.
            const int f = int(x / 4);
            const uint8_t index = tiles[f][y * 4 + x % 4];
            const uint8_t* table = m_source.global.rgb;
            const Bytes expected(table + index * 3, table + index * 3 + 3);
            const Bytes actual(screen.begin() + (y * 12 + x) * 3,
                               screen.begin() + (y * 12 + x) * 3 + 3);
            EXPECT_EQ(actual, expected) << "pixel " << x << "," << y;
        }
    }
}

// Random indices hardly repeat, so a GIF's LZW table of 4096 codes fills long before the 60000
// pixels are done, and the decoder has to follow the encoder past a full table.
TEST_F(GifGiflibTools, ReadALargeNoiseImageThatClears)
{
    m_source.width = 300;
    m_source.height = 200;
    gif::ColourTable local;
    local.bits = 8;
    local.bytes = 768;
    // Entry k begins with 93k modulo 256. As 93 is odd, all 256 first bytes differ, so a wrong
    // index cannot hide behind an equal colour.
    for (int i = 0; i < 768; ++i)
        local.rgb[i] = static_cast<uint8_t>(i * 31);
    const Bytes noise = RandomBytes(300 * 200, 5);
    test_dibs::DibSpec spec;
    spec.width = 300;
    spec.height = 200;
    spec.colours.resize(256);
    spec.pixel = [&](int64_t x, int64_t y) { return uint32_t(noise[size_t(y) * 300 + x]); };
    gif::WriteFrame frame;
    frame.image = test_dibs::MakeDib(spec);
    frame.local = local;
    m_source.frames.push_back(frame);
    const std::string path = m_folder.File("noise.gif");
    {
        CDiskFile file;
        file.Open(path.c_str(), DiskFileAccess::Write);
        ASSERT_EQ(gif::WriteFile(file, nullptr, m_source), VE_SUCCESS);
        file.Close();
    }
    const std::string rgb = m_folder.File("noise.rgb");
    ASSERT_EQ(RunProgram({kGifToRgb, "-1", "-o", rgb, path}), 0u);
    const Bytes screen = ReadBytes(rgb);
    ASSERT_EQ(screen.size(), noise.size() * 3);
    // Counts the wrong pixels and checks once, so a broken stream reports one number instead of up
    // to 60000 failures.
    size_t differences = 0;
    for (size_t p = 0; p < noise.size(); ++p)
        differences += std::memcmp(&screen[p * 3], &local.rgb[noise[p] * 3], 3) != 0;
    EXPECT_EQ(differences, 0u);
}

} // namespace
