// Device contexts, palettes, the screen's format and the surface seam of the window room.
#include "canvas.h"
#include "gdi/gdi_private.h"
#include "gdi/gdi_seam.h"

using gdi_test::Canvas;
using gdi_test::Selected;

namespace {

std::vector<uint8_t> grey_palette(int count)
{
    std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + size_t(count) * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) {
        BYTE v = static_cast<BYTE>(i * 255 / (count - 1));
        lp->palPalEntry[i] = PALETTEENTRY{v, v, v, 0};
    }
    return buffer;
}

TEST(Palettes, EntriesRoundTripAndNearestIndices)
{
    std::vector<uint8_t> logical = grey_palette(256);
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(logical.data()));
    ASSERT_NE(palette, nullptr);
    WORD count = 0;
    EXPECT_EQ(GetObjectA(palette, sizeof(count), &count), 2);
    EXPECT_EQ(count, 256);
    PALETTEENTRY entries[4];
    EXPECT_EQ(GetPaletteEntries(palette, 100, 4, entries), 4u);
    EXPECT_EQ(entries[0].peRed, 100);
    EXPECT_EQ(GetPaletteEntries(palette, 254, 4, entries), 2u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(90, 91, 92)), 91u);
    // PALETTEINDEX colours resolve against the selected palette.
    Canvas canvas(2, 1);
    HPALETTE old = SelectPalette(canvas.dc(), palette, FALSE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(canvas.dc()), 0u); // nothing to map on a true-colour device
    SetPixel(canvas.dc(), 0, 0, PALETTEINDEX(200));
    EXPECT_EQ(canvas.at(0, 0), RGB(200, 200, 200));
    SelectPalette(canvas.dc(), old, FALSE);
    EXPECT_TRUE(DeleteObject(palette));
    LOGPALETTE wrong{0x200, 1, {{0, 0, 0, 0}}};
    EXPECT_EQ(CreatePalette(&wrong), nullptr);
}

TEST(Screen, AnInjectedPaletteDepthSwitchesCapsAndCompatibleBitmaps)
{
    KinemoSetScreenFormat(640, 480, 8);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    EXPECT_TRUE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 8);
    DeleteObject(bitmap);
    // Realising a logical palette maps its new colours into the system palette.
    std::vector<uint8_t> logical = grey_palette(16);
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(logical.data()));
    SelectPalette(screen, palette, FALSE);
    UINT mapped = RealizePalette(screen);
    EXPECT_GT(mapped, 0u);
    EXPECT_LE(mapped, 16u);
    PALETTEENTRY system[256];
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, system), 256u);
    EXPECT_EQ(GetNearestColor(screen, RGB(17, 17, 17)), RGB(17, 17, 17));
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(palette);
    ReleaseDC(nullptr, screen);
    KinemoSetScreenFormat(1024, 768, 24);
    screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
    EXPECT_EQ(GetDeviceCaps(screen, HORZSIZE), 271); // 1024 pixels at 96 per inch, in mm
    ReleaseDC(nullptr, screen);
    HDC info = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(GetDeviceCaps(info, LOGPIXELSY), 96);
    EXPECT_EQ(GetObjectType(info), DWORD(OBJ_DC));
    DeleteDC(info);
    EXPECT_EQ(CreateDCA("WINSPOOL", "Some Printer", nullptr, nullptr), nullptr);
}

TEST(Objects, SelectObjectAnswersThePreviousAndStockObjectsStay)
{
    Canvas canvas(2, 2);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    EXPECT_EQ(SelectObject(canvas.dc(), pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
    LOGPEN lp{};
    EXPECT_EQ(GetObjectA(pen, sizeof(lp), &lp), int(sizeof(lp)));
    EXPECT_EQ(lp.lopnWidth.x, 2);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    EXPECT_EQ(SelectObject(canvas.dc(), GetStockObject(WHITE_PEN)), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))); // a no-op
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
    LOGBRUSH lb{};
    GetObjectA(GetStockObject(NULL_BRUSH), sizeof(lb), &lb);
    EXPECT_EQ(lb.lbStyle, UINT(BS_NULL));
    EXPECT_EQ(GetObjectType(canvas.dc()), DWORD(OBJ_MEMDC));
    // A pen deleted while selected keeps drawing until it is deselected.
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(canvas.dc(), red);
    DeleteObject(red);
    MoveToEx(canvas.dc(), 0, 0, nullptr);
    LineTo(canvas.dc(), 2, 0);
    EXPECT_EQ(canvas.at(1, 0), RGB(255, 0, 0));
}

TEST(Seam, SurfaceDcsDrawAtTheirOriginInsideTheirVisibleRegion)
{
    auto surface = kinemo::gdi::make_window_surface(20, 10);
    ASSERT_NE(surface, nullptr);
    kinemo::gdi::Region visible = kinemo::gdi::Region::from_rect(0, 0, 6, 4);
    HDC dc = kinemo::gdi::create_surface_dc(surface, POINT{10, 3}, &visible, nullptr);
    ASSERT_NE(dc, nullptr);
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(box.bottom, 4);
    RECT all{-5, -5, 50, 50};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= 10 && x < 16 && y >= 3 && y < 7;
            EXPECT_EQ(surface->get(x, y) & 0xFFFFFF, inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    // Moving the DC: the same drawing lands elsewhere.
    kinemo::gdi::set_surface_dc_geometry(dc, POINT{0, 0}, nullptr);
    EXPECT_EQ(SetPixel(dc, 19, 9, RGB(0, 0, 255)), RGB(0, 0, 255));
    EXPECT_EQ(surface->get(19, 9) & 0xFFFFFF, 0x0000FFu);
    DeleteDC(dc);
}

TEST(DrawingHelpers, FocusRectanglesUndoThemselvesAndEdgesUseTheSystemColours)
{
    Canvas canvas(12, 10, 32, RGB(0x40, 0x80, 0xC0));
    std::vector<uint32_t> before = canvas.snapshot();
    RECT r{1, 1, 11, 9};
    DrawFocusRect(canvas.dc(), &r);
    EXPECT_NE(canvas.snapshot(), before);
    EXPECT_NE(canvas.at(1, 1), canvas.at(2, 1)); // every other pixel
    DrawFocusRect(canvas.dc(), &r);
    EXPECT_EQ(canvas.snapshot(), before);

    RECT edge{0, 0, 12, 10};
    DrawEdge(canvas.dc(), &edge, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    EXPECT_EQ(canvas.at(0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(canvas.at(11, 9), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(canvas.at(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.at(10, 8), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(canvas.at(5, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(edge.left, 2);
    EXPECT_EQ(edge.bottom, 8);
    // A system colour index + 1 serves as a brush.
    RECT fill{0, 0, 2, 2};
    FillRect(canvas.dc(), &fill, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
    EXPECT_EQ(canvas.at(0, 0), GetSysColor(COLOR_HIGHLIGHT));
    RECT button{0, 0, 12, 10};
    EXPECT_TRUE(DrawFrameControl(canvas.dc(), &button, DFC_BUTTON, DFCS_BUTTONPUSH));
    EXPECT_EQ(canvas.at(5, 5), GetSysColor(COLOR_BTNFACE));
}

} // namespace
