// The frame renderer on tiny masked frames: pixels at zooms 1, 3 and -2 over the background and
// over the checker (squares of screen pixels from the picture's corner), a damaged area drawn
// alone equal to the whole picture cropped, nothing drawn outside it, and a palette screen.

#include "view_test_support.h"

#include <shell/frame_renderer.h>

#include <model/frame_canvas.h>

#include <string>
#include <vector>

namespace {

using view_test::Rgb;

// Each surface starts filled with this colour, so a pixel that still holds it counts as not drawn.
constexpr uint32_t kSentinel = 0x123456;
constexpr COLORREF kCheckerA = RGB(250, 250, 250);
constexpr COLORREF kCheckerB = RGB(100, 110, 120);
constexpr COLORREF kBackground = RGB(0, 0, 200);

// A picture of 6 x 4 with a distinct colour per pixel; coverage 255 except a transparent
// column 0, half-covered row 3 and one pixel at 40.
uint32_t Colour(int64_t x, int64_t y)
{
    // For x up to 5 and y up to 3 the channels stay within 220, 190 and 68, so none carries into
    // the next one. Colour(2, 1) has red 100, green 70 and blue 25, which is 0x644619.
    return static_cast<uint32_t>((x * 40 + 20) << 16 | (y * 60 + 10) << 8 | (x * 7 + y * 11));
}

uint32_t Coverage(int64_t x, int64_t y)
{
    // Column 0 is tested before row 3, so the corner pixel (0, 3) is transparent and not half
    // covered.
    if (x == 0)
        return 0;
    if (y == 3)
        return 128;
    return x == 4 && y == 1 ? 40 : 255;
}

uint32_t Over(uint32_t colour, COLORREF under, uint32_t m)
{
    // Adding 128 before the division rounds the result, and the ends stay exact: m = 255 gives a
    // and m = 0 gives b. At pixel (4, 1), with m = 40 over the blue background, red is (180 * 40 +
    // 0 + 128) / 255 = 28 and blue is (39 * 40 + 200 * 215 + 128) / 255 = 175.
    auto blend = [m](uint32_t a, uint32_t b) { return (a * m + b * (255 - m) + 128) / 255; };
    // A COLORREF keeps red in its low byte while the colours compared here are 0xRRGGBB, so the
    // channels of under are taken out by macro and never by the same shifts.
    return blend((colour >> 16) & 0xFF, GetRValue(under)) << 16 |
           blend((colour >> 8) & 0xFF, GetGValue(under)) << 8 |
           blend(colour & 0xFF, GetBValue(under));
}

// A memory DC over a 32-bit bitmap filled with the sentinel colour.
class Surface
{
  public:
    Surface(int width, int height) : width(width), height(height)
    {
        dc.CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height makes a top-down bitmap, with row 0 first in memory.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        // The CBitmap owns the section from here on and deletes it when it is destroyed.
        bitmap.Attach(::CreateDIBSection(dc.m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height,
                         RGB(kSentinel >> 16, (kSentinel >> 8) & 0xFF, kSentinel & 0xFF));
    }
    // Members are destroyed in reverse order, so bitmap goes before dc. GDI does not delete a
    // bitmap that is still selected into a DC, which is why the old one is put back first.
    ~Surface() { dc.SelectObject(old); }
    uint32_t At(int x, int y) { return Rgb(dc.GetPixel(x, y)); }

    int width, height;
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

class ShellFrameRenderer : public ::testing::Test
{
  protected:
    // The checker squares are 4 pixels wide. SetAnimation is left to the tests, because several of
    // them change the transparent flag first.
    void SetUp() override
    {
        view_test::ShapeSet(m_frames, 6, 4, kBackground, false);
        view_test::AddFrame(m_frames, Colour, Coverage);
        m_renderer.SetChecker(kCheckerA, kCheckerB, 4);
    }
    void TearDown() override { m_frames.DeleteAllFrames(); }

    // The expected pixel at a screen point inside the picture drawn at origin.
    uint32_t Expected(int16_t zoom, CPoint origin, int x, int y) const
    {
        // Works backwards from a screen point to its source pixel, and holds only for points
        // inside the picture, since a negative offset would truncate towards zero. At zoom 3 an
        // offset of 7 comes from source column 2; at zoom -2 an offset of 1 comes from column 2,
        // so a reduced picture takes the top left pixel of each 2 x 2 block.
        int dx = x - origin.x, dy = y - origin.y;
        int sx = zoom >= 1 ? dx / zoom : dx * -zoom;
        int sy = zoom >= 1 ? dy / zoom : dy * -zoom;
        // The square is chosen from the screen offset and not from sx and sy, so its size does not
        // change with the zoom. Offset (5, 2) lies in square (1, 0), an odd sum, and gives
        // kCheckerB.
        COLORREF under = m_renderer.HasBackground()
                             ? kBackground
                             : ((dx / 4 + dy / 4) % 2 == 0 ? kCheckerA : kCheckerB);
        return Over(Colour(sx, sy), under, Coverage(sx, sy));
    }
    // Every pixel of the surface: the expected one inside the picture (and inside damaged when
    // given), the sentinel elsewhere.
    void ExpectDrawn(Surface& surface, int16_t zoom, CPoint origin, const CRect* damaged)
    {
        CRect picture(origin, CFrameRenderer::ZoomedSize(6, 4, zoom));
        // PtInRect leaves out the right and bottom edges, so the column and row just past the
        // picture must still hold the sentinel.
        CRect inside = picture;
        if (damaged)
            inside.IntersectRect(&picture, damaged);
        int wrong = 0;
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                uint32_t want =
                    inside.PtInRect(CPoint(x, y)) ? Expected(zoom, origin, x, y) : kSentinel;
                uint32_t got = surface.At(x, y);
                // Only the first five wrong pixels are printed, but all are counted for the check
                // after the loops.
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "zoom " << zoom << " at " << x << "," << y << ": " << std::hex
                                  << got << " instead of " << want;
            }
        }
        EXPECT_EQ(wrong, 0) << "zoom " << zoom;
    }

    CFrameSet m_frames;
    CFrameRenderer m_renderer;
};

TEST_F(ShellFrameRenderer, PixelsAtEachZoomOverBackgroundAndChecker)
{
    struct Case
    {
        int16_t zoom;
        bool transparent;
    };
    for (Case c : {Case{1, false}, Case{3, false}, Case{-2, false}, Case{1, true}, Case{3, true},
                   Case{-2, true}}) {
        // The flag is set before SetAnimation, and HasBackground must then be its opposite.
        // Expected relies on that answer to choose what lies under the picture.
        m_frames.SetTransparentFlag(c.transparent ? 1 : 0);
        m_renderer.SetAnimation(m_frames);
        ASSERT_EQ(m_renderer.HasBackground(), !c.transparent);
        Surface surface(24, 16);
        // At zoom 3 the picture is 18 x 12 and ends at (21, 14), so every zoom leaves a margin on
        // all four sides where stray drawing would show.
        CPoint origin(3, 2);
        ASSERT_EQ(m_renderer.DrawFrame(&surface.dc, m_frames, 0, c.zoom, origin), VE_SUCCESS);
        SCOPED_TRACE(c.transparent ? "checker" : "background");
        ExpectDrawn(surface, c.zoom, origin, nullptr);
    }
}

TEST_F(ShellFrameRenderer, TheCheckerIsInScreenPixelsFromThePictureCorner)
{
    m_frames.SetTransparentFlag(1);
    m_renderer.SetAnimation(m_frames);
    Surface surface(24, 16);
    ASSERT_EQ(m_renderer.DrawFrame(&surface.dc, m_frames, 0, 3, CPoint(1, 1)), VE_SUCCESS);
    // Column 0 is transparent: screen columns 1..3 at 3:1, the squares 4 pixels wide from (1, 1).
    EXPECT_EQ(surface.At(1, 1), Rgb(kCheckerA));
    // The offset from the corner is (2, 3), still in the first square. Counted from the surface's
    // own corner, the point would lie in the second row of squares and be kCheckerB.
    EXPECT_EQ(surface.At(3, 4), Rgb(kCheckerA));
    // One pixel lower the offset is 4, which starts the second row of squares; at y = 9 the offset
    // 8 starts the third, and the first colour returns.
    EXPECT_EQ(surface.At(3, 5), Rgb(kCheckerB));
    EXPECT_EQ(surface.At(1, 9), Rgb(kCheckerA));
}

TEST_F(ShellFrameRenderer, ADamagedAreaEqualsTheWholePictureCropped)
{
    m_frames.SetTransparentFlag(1);
    for (bool transparent : {true, false}) {
        m_frames.SetTransparentFlag(transparent ? 1 : 0);
        m_renderer.SetAnimation(m_frames);
        for (int16_t zoom : {1, 3, -2}) {
            // With this origin the area starting at (3, 2) begins one pixel into the first source
            // pixel at zoom 3, which covers screen columns 2 to 4.
            CPoint origin(2, 1);
            // Edges that cut through enlarged source pixels and through reduced ones.
            for (CRect damaged : {CRect(5, 4, 13, 10), CRect(0, 0, 4, 3), CRect(3, 2, 30, 30)}) {
                Surface whole(24, 16), part(24, 16);
                ASSERT_EQ(m_renderer.DrawFrame(&whole.dc, m_frames, 0, zoom, origin), VE_SUCCESS);
                ASSERT_EQ(m_renderer.DrawFrame(&part.dc, m_frames, 0, zoom, origin, &damaged),
                          VE_SUCCESS);
                CRect inside;
                // The last area reaches past the surface, so it is cut to 24 x 16. Where an area
                // lies off the picture, the whole drawing holds the sentinel too and the same
                // comparison applies.
                inside.IntersectRect(&damaged, CRect(0, 0, 24, 16));
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 24; ++x) {
                        uint32_t want = inside.PtInRect(CPoint(x, y)) ? whole.At(x, y) : kSentinel;
                        ASSERT_EQ(part.At(x, y), want)
                            << "zoom " << zoom << " at " << x << "," << y << " damaged "
                            << damaged.left << "," << damaged.top;
                    }
                }
                SCOPED_TRACE("damaged");
                // The comparison above would also pass if both drawings were wrong in the same
                // way, so the part is checked against the computed pixels as well.
                ExpectDrawn(part, zoom, origin, &damaged);
            }
        }
    }
}

TEST_F(ShellFrameRenderer, APaletteScreenDrawsInThePaletteColours)
{
    // LOGPALETTE has room for a single entry, so the other three follow it directly in memory to
    // make up the count of 4 in the header.
    struct
    {
        LOGPALETTE header;
        PALETTEENTRY more[3];
    } description{{0x300, 4, {{0, 0, 0, 0}}}, {{255, 255, 255, 0}, {0, 0, 200, 0}, {200, 0, 0, 0}}};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(&description.header));
    m_renderer.SetAnimation(m_frames);
    m_renderer.SetScreen(8, &palette);
    EXPECT_TRUE(m_renderer.DrawsInPalette());
    Surface surface(12, 8);
    ASSERT_EQ(m_renderer.DrawFrame(&surface.dc, m_frames, 0, 1, CPoint(0, 0)), VE_SUCCESS);
    // The palette's four entries as 0xRRGGBB. The picture's own colours are mostly not among them,
    // so each pixel must have been mapped to an entry.
    const uint32_t allowed[] = {0x000000, 0xFFFFFF, 0x0000C8, 0xC80000};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            uint32_t got = surface.At(x, y);
            EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), got), std::end(allowed))
                << x << "," << y << ": " << std::hex << got;
        }
    }
    EXPECT_EQ(surface.At(0, 0), 0x0000C8u) << "the transparent column shows the blue background";
    // Column 6 is the first one to the right of the picture.
    EXPECT_EQ(surface.At(6, 0), kSentinel);
    // The same palette with 24 bits per pixel must not be used: the depth decides, not the
    // presence of a palette.
    m_renderer.SetScreen(24, &palette);
    EXPECT_FALSE(m_renderer.DrawsInPalette());
}

TEST(ShellFrameRendererPalette, APaletteAnimationDrawsItsColours)
{
    test_dibs::EnsurePalisk();
    CFrameSet frames;
    frames.SetSize(4, 2);
    frames.SetBitDepth(8);
    frames.SetBackgroundColour(RGB(0, 0, 0));
    std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
    // RGBQUAD lists blue, green, red, so this entry is red 30, green 20, blue 10, or 0x1E140A in
    // the checks below; the next one is 0x3264C8.
    table[1] = {10, 20, 30, 0};
    table[2] = {200, 100, 50, 0};
    ASSERT_EQ(frames.GetFormat().SetPalette(table.data(), 256), VE_SUCCESS);
    test_dibs::DibSpec image;
    image.width = 4;
    image.height = 2;
    image.bits = 8;
    image.colours = table;
    // The two left columns use entry 1 and the two right ones entry 2, so the colours meet at
    // screen column 2 * zoom.
    image.pixel = [](int64_t x, int64_t y) { return x < 2 ? 1u : 2u; };
    auto* frame = new CAnimFrame;
    frame->SetOwner(&frames);
    auto* layer = new CLayer;
    layer->SetImage(test_dibs::MakeDib(image));
    RECT all = {0, 0, 4, 2};
    layer->SetPosition(all);
    layer->SetBounds(all);
    ASSERT_TRUE(frame->AddLayer(layer));
    ASSERT_EQ(frames.AppendFrame(frame), VE_SUCCESS);
    CFrameRenderer renderer;
    renderer.SetAnimation(frames);
    for (int16_t zoom : {1, 2}) {
        Surface surface(8, 4);
        ASSERT_EQ(renderer.DrawFrame(&surface.dc, frames, 0, zoom, CPoint(0, 0)), VE_SUCCESS);
        EXPECT_EQ(surface.At(0, 0), 0x1E140Au) << zoom;
        // The last column of the first colour: (1, 1) at zoom 1 and (3, 2) at zoom 2, both from
        // source pixel (1, 1).
        EXPECT_EQ(surface.At(2 * zoom - 1, zoom), 0x1E140Au) << zoom;
        EXPECT_EQ(surface.At(2 * zoom, 0), 0x3264C8u) << zoom;
        // The picture's last pixel; at zoom 2 this is (7, 3), the far corner of the 8 x 4 surface.
        EXPECT_EQ(surface.At(4 * zoom - 1, 2 * zoom - 1), 0x3264C8u) << zoom;
    }
    frames.DeleteAllFrames();
}

TEST_F(ShellFrameRenderer, RefusalsAndNothingToDraw)
{
    Surface surface(4, 4);
    // The set holds a single frame, so index 1 is just past the end and -1 just before the start.
    EXPECT_EQ(m_renderer.DrawFrame(&surface.dc, m_frames, 1, 1, CPoint(0, 0)),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(m_renderer.DrawFrame(&surface.dc, m_frames, -1, 1, CPoint(0, 0)),
              VE_INVALID_PARAMETER);
    // A canvas that was never given an image has its own code, distinct from that for a bad
    // argument.
    CFrameCanvas orphan;
    EXPECT_EQ(m_renderer.DrawCanvas(&surface.dc, &orphan, 1, CPoint(0, 0)), VE_NO_IMAGE);
    EXPECT_EQ(m_renderer.DrawCanvas(nullptr, m_frames.GetFrame(0), 1, CPoint(0, 0)),
              VE_INVALID_PARAMETER);
    // An area that misses the picture is not an error: the call succeeds and draws nothing, even
    // at (1, 1), a fully covered pixel.
    CRect away(100, 100, 110, 110);
    EXPECT_EQ(m_renderer.DrawFrame(&surface.dc, m_frames, 0, 1, CPoint(0, 0), &away), VE_SUCCESS);
    EXPECT_EQ(surface.At(1, 1), kSentinel);
    // Reduced sizes are truncated, 7 / 2 to 3 and 5 / 2 to 2, and zoom 0 counts as 1.
    EXPECT_EQ(CFrameRenderer::ZoomedSize(7, 5, -2), CSize(3, 2));
    EXPECT_EQ(CFrameRenderer::ZoomedSize(7, 5, 0), CSize(7, 5));
}

} // namespace
