// The STATIC class: text, rectangles, frames, images, owner drawing and the clicks it tells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "control_parent.h"
#include "kinemo_testing_ui.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::testing::SnapshotWindow;
using kinemo::user::test::Parent;
using kinemo::user::test::SnapshotSysColor;

// Two labels differ in SS_NOTIFY, and the ids 50 and 51 tell their notifications apart in the
// parent's record.
TEST(UserStatic, OnlyNotifyingStaticsTakeClicks)
{
    Parent parent;
    HWND notifying = parent.Add("Static", "Link", SS_NOTIFY, {10, 10, 110, 30}, 50);
    HWND plain = parent.Add("Static", "Label", 0, {10, 40, 110, 60}, 51);
    kinemo::testing::Click(notifying, 5, 5);
    kinemo::testing::Click(plain, 5, 5);
    PumpUntilIdle();
    // The double click is sent as a message rather than made from two clicks, so it doesn't depend
    // on click timing.
    SendMessageA(notifying, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(parent.CodesOf(50), (std::vector<int>{STN_CLICKED, STN_DBLCLK}));
    EXPECT_TRUE(parent.CodesOf(51).empty());
    // A plain label lets the mouse through to what is under it.
    EXPECT_EQ(SendMessageA(plain, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    // The same point 0,0 is passed to both labels, so the differing answers come from the style
    // and not from the position.
    EXPECT_EQ(SendMessageA(notifying, WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(SendMessageA(plain, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// Rectangles fill with their colour; frames draw only their edge.
TEST(UserStatic, RectanglesAndFramesDrawInTheirColours)
{
    struct Case
    {
        DWORD style;
        int color;
        bool filled;
    };
    const Case cases[] = {
        {SS_BLACKRECT, COLOR_WINDOWFRAME, true},  {SS_GRAYRECT, COLOR_BTNSHADOW, true},
        {SS_WHITERECT, COLOR_BTNHIGHLIGHT, true}, {SS_BLACKFRAME, COLOR_WINDOWFRAME, false},
        {SS_GRAYFRAME, COLOR_BTNSHADOW, false},   {SS_WHITEFRAME, COLOR_BTNHIGHLIGHT, false},
    };
    Parent parent;
    for (const Case& c : cases) {
        // The rectangle {10, 10, 50, 40} makes a box of 40 by 30, so (0, 0) and (39, 29) are its
        // outermost corners and (20, 15) is its middle.
        HWND box = parent.Add("Static", "", c.style, {10, 10, 50, 40}, 52);
        auto snap = SnapshotWindow(box);
        ASSERT_EQ(snap.width, 40);
        EXPECT_EQ(snap.at(0, 0), SnapshotSysColor(c.color)) << c.style;
        EXPECT_EQ(snap.at(39, 29), SnapshotSysColor(c.color)) << c.style;
        if (c.filled) {
            // A frame is tested for an unfilled middle only where its colour differs from the
            // window colour; with equal colours the pixel could not tell a frame from a rectangle.
            EXPECT_EQ(snap.at(20, 15), SnapshotSysColor(c.color)) << c.style;
        } else if (SnapshotSysColor(c.color) != SnapshotSysColor(COLOR_WINDOW)) {
            EXPECT_NE(snap.at(20, 15), SnapshotSysColor(c.color)) << c.style;
        }
        // The next case puts its box at the same place with the same id, so this one has to be
        // gone first.
        DestroyWindow(box);
    }
}

// The leftmost and rightmost columns holding text pixels of a label.
std::pair<int, int> InkColumns(HWND label)
{
    auto snap = SnapshotWindow(label);
    // The corner pixel stands for the background, so the text must not reach it. A label with no
    // differing pixel gives {-1, -1}.
    uint32_t background = snap.at(0, 0);
    int first = -1, last = -1;
    // Columns are the outer loop and run from left to right: the first hit fixes first, and later
    // hits only push last further right.
    for (int x = 0; x < snap.width; ++x)
        for (int y = 0; y < snap.height; ++y)
            if (snap.at(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
            }
    return {first, last};
}

// Each label is 200 pixels wide, so its columns run from 0 to 199. Left text must start before
// column 3, right text must end after 196, and centred text must have its middle within 2 of 100.
TEST(UserStatic, TextAlignsByStyleAndFollowsSetText)
{
    Parent parent;
    HWND left = parent.Add("Static", "Frame", SS_LEFT, {10, 10, 210, 30}, 1);
    HWND center = parent.Add("Static", "Frame", SS_CENTER, {10, 40, 210, 60}, 2);
    HWND right = parent.Add("Static", "Frame", SS_RIGHT, {10, 70, 210, 90}, 3);
    auto [l0, l1] = InkColumns(left);
    auto [c0, c1] = InkColumns(center);
    auto [r0, r1] = InkColumns(right);
    // InkColumns gives -1 when nothing was drawn, which would otherwise pass the check for a start
    // below 3.
    ASSERT_GE(l0, 0);
    EXPECT_LT(l0, 3);
    EXPECT_GT(r1, 196);
    EXPECT_EQ(l1 - l0, c1 - c0); // the same text, moved
    EXPECT_EQ(l1 - l0, r1 - r0);
    EXPECT_NEAR((c0 + c1) / 2, 100, 2);
    SetWindowTextA(left, "Frame rate of the scene");
    EXPECT_GT(InkColumns(left).second, l1);
    SetWindowTextA(left, "");
    // An empty text must also wipe the old one; pixels left behind would give a column of 0 or
    // more.
    EXPECT_EQ(InkColumns(left).first, -1);
}

TEST(UserStatic, ImagesAreKeptAndABitmapIsDrawn)
{
    Parent parent;
    HWND picture = parent.Add("Static", "", SS_BITMAP, {10, 10, 50, 50}, 53);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 8;
    // A negative height makes the rows run from the top down, so the first pixel in memory is the
    // upper left one.
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // 8 by 8 pixels of 32 bits make 64 values with no padding between rows. Pure green sits in the
    // middle byte, so it reads the same in either order of red and blue.
    std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 64, 0x00FF00u);
    // The answer is the image held before, and 0 here because the control had none.
    EXPECT_EQ(SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)),
              0);
    EXPECT_EQ(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0),
              reinterpret_cast<LRESULT>(bitmap));
    auto snap = SnapshotWindow(picture);
    EXPECT_EQ(snap.at(0, 0), 0x00FF00u);
    EXPECT_EQ(snap.at(7, 7), 0x00FF00u);
    EXPECT_NE(snap.at(20, 20), 0x00FF00u); // beyond the bitmap, the background
    // Setting another image answers the one it replaces.
    EXPECT_EQ(SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, 0),
              reinterpret_cast<LRESULT>(bitmap));
    EXPECT_NE(SnapshotWindow(picture).at(0, 0), 0x00FF00u);

    HWND icon = parent.Add("Static", "", SS_ICON, {60, 10, 92, 42}, 54);
    HICON loaded = LoadIconA(nullptr, IDI_APPLICATION);
    // STM_SETICON takes its handle in wParam, whereas STM_SETIMAGE above takes it in lParam.
    EXPECT_EQ(SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(loaded), 0), 0);
    EXPECT_EQ(SendMessageA(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(loaded));
    // The control gave the bitmap back when its image was set to 0, so the test deletes one that
    // is no longer shown.
    DeleteObject(bitmap);
}

TEST(UserStatic, AnIconStaticNamedByNumberIsCreated)
{
    Parent parent;
    // A title given as a resource number, not a string, must not be read as text.
    HWND icon = CreateWindowExA(0, "Static", MAKEINTRESOURCEA(32512), WS_CHILD | SS_ICON, 0, 0, 32,
                                32, parent.window, nullptr, nullptr, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(SendMessageA(icon, STM_GETICON, 0, 0), 0);
    HWND named = parent.Add("Static", "#32512", SS_ICON, {40, 0, 72, 32}, 55);
    // The text "#32512" and the bare number 32512 name the same resource, and both statics must
    // end up with the same icon handle.
    EXPECT_EQ(SendMessageA(named, STM_GETICON, 0, 0), SendMessageA(icon, STM_GETICON, 0, 0));
}

TEST(UserStatic, OwnerDrawnStaticsAskTheParent)
{
    Parent parent;
    HWND drawn = parent.Add("Static", "", SS_OWNERDRAW, {10, 10, 70, 30}, 56);
    // Painting happens inside this call, so the parent has its draw request without any pumping of
    // messages.
    UpdateWindow(drawn);
    ASSERT_FALSE(parent.drawn.empty());
    EXPECT_EQ(parent.drawn.back().CtlType, static_cast<UINT>(ODT_STATIC));
    EXPECT_EQ(parent.drawn.back().CtlID, 56u);
    EXPECT_EQ(parent.drawn.back().hwndItem, drawn);
    // The item rectangle is in the control's own coordinates: 70 - 10 gives a right edge of 60.
    EXPECT_EQ(parent.drawn.back().rcItem.right, 60);
}

} // namespace
