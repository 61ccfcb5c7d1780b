// The picture of a cursor from a module's resources, as the display shows it: the 32-pixel
// image of the group with its hot spot, top row first, the mask as transparency.

#include <gtest/gtest.h>

#include "resources/user_test_ids.h"
#include "user/input.h"
#include "windows.h"

namespace {

using kinemo::user::cursor_image;
using kinemo::user::CursorImage;

TEST(CursorImage, TheThirtyTwoPixelImageWithItsHotSpotAndMask)
{
    HCURSOR cursor = LoadCursorA(KinemoThisModule(), MAKEINTRESOURCEA(IDC_TEST_CURSOR));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(LoadCursorA(KinemoThisModule(), MAKEINTRESOURCEA(IDC_TEST_CURSOR)), cursor);
    CursorImage image;
    ASSERT_TRUE(cursor_image(cursor, &image));
    EXPECT_EQ(image.width, 32); // the 16-pixel image comes first in the group
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.hot.x, 3);
    EXPECT_EQ(image.hot.y, 5);
    ASSERT_EQ(image.pixels.size(), 32u * 32u);
    struct Case
    {
        int x, y;
        uint32_t pixel;
    };
    const Case cases[] = {
        {0, 0, 0xFFFFFFFF},   {7, 3, 0xFFFFFFFF},  // white, only in the top rows
        {0, 4, 0x00000000},   {7, 31, 0x00000000}, // transparent below them
        {8, 0, 0xFF000000},   {15, 31, 0xFF000000}, {16, 10, 0xFFFFFFFF},
        {23, 31, 0xFFFFFFFF}, {24, 0, 0xFF000000},  {31, 31, 0xFF000000}, // inverting: black
    };
    for (const Case& c : cases)
        EXPECT_EQ(image.pixels[static_cast<size_t>(c.y) * 32 + c.x], c.pixel)
            << "at " << c.x << ", " << c.y;
}

TEST(CursorImage, BuiltInAndUnknownCursorsHaveNone)
{
    CursorImage image;
    EXPECT_FALSE(cursor_image(LoadCursorA(nullptr, IDC_ARROW), &image));
    EXPECT_FALSE(cursor_image(nullptr, &image));
    EXPECT_FALSE(cursor_image(reinterpret_cast<HCURSOR>(0x7123456), &image));
    EXPECT_EQ(LoadCursorA(KinemoThisModule(), MAKEINTRESOURCEA(IDC_TEST_CURSOR + 1)), nullptr);
}

} // namespace
