// Image lists: strips, masks and drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;
using kinemo::user::test::Parent;
using kinemo::user::test::TextOf;

// A 32-bit top-down DIB section and its pixels.
HBITMAP MakeDib(int width, int height, uint32_t** bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height puts row 0 first in memory, so pixel (x, y) is at bits[y * width + x];
    // 32-bit rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* data = nullptr;
    // The pixel memory belongs to the bitmap, so the pointer handed back is good only until
    // DeleteObject.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
    *bits = static_cast<uint32_t*>(data);
    return bitmap;
}

TEST(UserImageLists, StripsSplitIntoImagesDrawnThroughTheirMask)
{
    // Two 4x4 images side by side: the first red, the second blue with a magenta corner.
    uint32_t* strip = nullptr;
    HBITMAP source = MakeDib(8, 4, &strip);
    ASSERT_NE(source, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            strip[y * 8 + x] = x < 4 ? 0xFF0000u : (x == 7 && y == 0 ? 0xFF00FFu : 0x0000FFu);
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 5, 5);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_AddMasked(list, source, RGB(255, 0, 255)), 0);
    // The result is the index of the first image added. The 8-pixel strip splits into two 4-pixel
    // images per call, so the calls answer 0 and 2 and leave four.
    EXPECT_EQ(ImageList_AddMasked(list, source, RGB(255, 0, 255)), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 4);

    uint32_t* target = nullptr;
    HBITMAP canvas = MakeDib(4, 4, &target);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas);
    // Green occurs in neither image, so a green pixel afterwards is one the drawing left alone.
    std::fill(target, target + 16, 0x00FF00u);
    EXPECT_TRUE(ImageList_Draw(list, 1, dc, 0, 0, ILD_TRANSPARENT));
    // GDI may batch drawing calls, so they are flushed before the DIB's memory is read directly.
    GdiFlush();
    EXPECT_EQ(target[0] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(target[3] & 0xFFFFFF, 0x00FF00u); // the masked corner keeps what was there
    EXPECT_FALSE(ImageList_Draw(list, 9, dc, 0, 0, ILD_NORMAL));
    // The canvas must be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    DeleteObject(canvas);
    DeleteObject(source);
}

} // namespace
