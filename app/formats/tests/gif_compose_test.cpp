// The composing of a GIF's images on one canvas against the plain form that composes every
// frame pixel by pixel on a copy: the same pictures, byte for byte, on the sample folder's GIFs
// and on animations made to reach every disposal, clip and table case.
#include "gif_test_support.h"

#include <formats/gif_format.h>
#include <model/image_services.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

using namespace formats_test;

namespace {

class GifCompose : public PaliskTest
{
};

void ExpectComposedAlike(const gif::Document& document)
{
    const std::vector<gif::Picture> plain = gif::ComposeFramesReference(document);
    const std::vector<gif::Picture> fast = gif::ComposeFrames(document);
    ASSERT_EQ(fast.size(), plain.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(fast[i].width, plain[i].width);
        EXPECT_EQ(fast[i].height, plain[i].height);
        EXPECT_TRUE(fast[i].rgba == plain[i].rgba);
    }
    size_t visited = 0;
    gif::VisitComposedFrames(document, [&](const gif::Picture& picture) {
        if (visited < plain.size()) {
            EXPECT_TRUE(picture.rgba == plain[visited].rgba) << "visit " << visited;
        }
        ++visited;
    });
    EXPECT_EQ(visited, plain.size());
}

} // namespace

TEST_F(GifCompose, TheSampleFolderComposesAsThePlainForm)
{
    const std::string root = TestData("gif");
    if (root.empty())
        GTEST_SKIP() << "no shared sample folder";
    int read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".gif")
            continue;
        gif::Document document;
        // Damaged samples keep the frames read before the damage: those are composed too.
        document.Read(entry.path().string().c_str());
        SCOPED_TRACE(entry.path().string());
        ExpectComposedAlike(document);
        read += document.frames.empty() ? 0 : 1;
    }
    EXPECT_GT(read, 50);
}

TEST_F(GifCompose, MadeAnimationsComposeAsThePlainForm)
{
    // Screens of odd and single sizes; images inside, across and wholly past the screen's
    // edges; every disposal; transparent indices inside and past the table; local tables
    // shorter than the code size reaches.
    std::mt19937 generator(58);
    struct Screen
    {
        uint16_t width, height;
        bool globalTable;
    };
    const Screen screens[] = {{1, 1, true}, {7, 3, true}, {33, 17, false}, {64, 40, true}};
    TempFolder folder;
    for (const Screen& screen : screens) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(testing::Message()
                         << screen.width << "x" << screen.height << " round " << round);
            const Bytes global = RandomBytes(3 * 8, generator());
            GifBytes file;
            file.Header(screen.width, screen.height, screen.globalTable ? global : Bytes{}, 3,
                        static_cast<uint8_t>(generator() % 8));
            const int frames = 1 + int(generator() % 9);
            for (int f = 0; f < frames; ++f) {
                const uint16_t w = static_cast<uint16_t>(1 + generator() % (screen.width + 4));
                const uint16_t h = static_cast<uint16_t>(1 + generator() % (screen.height + 4));
                const uint16_t left = static_cast<uint16_t>(generator() % (screen.width + 3));
                const uint16_t top = static_cast<uint16_t>(generator() % (screen.height + 3));
                const int disposal = int(generator() % 5);
                const int transparent = int(generator() % 10) - 1;
                file.Control(5, disposal, transparent);
                Bytes pixels(size_t(w) * h);
                for (uint8_t& p : pixels)
                    p = static_cast<uint8_t>(generator() % 16);
                const bool local = generator() % 3 == 0;
                file.Image(left, top, w, h, pixels, 4, false,
                           local ? RandomBytes(3 * 2, generator()) : Bytes{}, 1);
            }
            file.Trailer();
            const std::string path = folder.File("made.gif");
            WriteBytes(path, file.bytes());
            gif::Document document;
            ASSERT_EQ(document.Read(path.c_str()), VE_SUCCESS);
            ASSERT_EQ(document.frames.size(), size_t(frames));
            ExpectComposedAlike(document);
        }
    }
}

TEST_F(GifCompose, LayerBlocksAreThoseOfThePlainConversions)
{
    // The frame set's read builds a frame's picture and mask in one pass: the same blocks as the
    // depth raise and the transparency mask, for widths around the row padding, tables shorter
    // than the indices reach and every kind of transparent index.
    std::mt19937 generator(60);
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1},  {2, 3},   {3, 1},  {5, 7},
                                                   {17, 4}, {640, 3}, {1, 300}};
    for (auto [width, height] : sizes) {
        for (uint32_t tableEntries : {256u, 2u, 0u}) {
            for (int transparent : {-1, 0, 1, 255, 300}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " table "
                                                << tableEntries << " transparent " << transparent);
                const uint32_t stride = (width + 3) / 4 * 4;
                Bytes dib(40 + 1024 + size_t(stride) * height, 0);
                BITMAPINFOHEADER header{};
                header.biSize = 40;
                header.biWidth = LONG(width);
                header.biHeight = LONG(height);
                header.biPlanes = 1;
                header.biBitCount = 8;
                header.biXPelsPerMeter = 2835;
                header.biClrUsed = 256;
                std::memcpy(dib.data(), &header, sizeof header);
                for (uint32_t i = 0; i < tableEntries * 4; ++i)
                    dib[40 + i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>(generator());
                for (size_t i = 40 + 1024; i < dib.size(); ++i)
                    dib[i] = static_cast<uint8_t>(generator() % 4 == 0 ? 1 : generator());
                MemoryHandle image = test_dibs::BlockOf(dib);
                MemoryHandle picture = nullptr, mask = nullptr;
                ASSERT_EQ(gif::MakeLayerBlocks(image, transparent, &picture, &mask), VE_SUCCESS);
                MemoryHandle plainPicture = nullptr, plainMask = nullptr;
                ASSERT_EQ(MakeLayerImage(image, &plainPicture, int(width), int(height)),
                          VE_SUCCESS);
                ASSERT_EQ(MakeTransparencyMask(image, &plainMask, transparent), VE_SUCCESS);
                EXPECT_TRUE(test_dibs::BlockBytes(picture) == test_dibs::BlockBytes(plainPicture));
                EXPECT_TRUE(test_dibs::BlockBytes(mask) == test_dibs::BlockBytes(plainMask));
                for (MemoryHandle block : {image, picture, mask, plainPicture, plainMask})
                    test_dibs::FreeBlock(block);
            }
        }
    }
}
