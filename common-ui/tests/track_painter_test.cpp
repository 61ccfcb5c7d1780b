// Track painters drawn into a memory DC and read back pixel by pixel.
#include <common_ui/track_painter.h>

#include <afxwin.h>
#include <vdibcore/colour_model.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common_ui_test {
namespace {

// A memory DC over a 32-bit bitmap, first filled with a colour no painter uses.
class Canvas
{
  public:
    // Differs from black, so an untouched pixel can be told from the empty, black part of a strip.
    static constexpr COLORREF kBackground = RGB(1, 2, 3);

    Canvas(int width, int height)
    {
        HDC screen = GetDC(nullptr);
        m_dc.Attach(CreateCompatibleDC(screen));
        // The bitmap is made for the screen DC because a new memory DC holds a monochrome bitmap,
        // and one made to match it would be monochrome as well.
        m_bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        m_previous = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, width, height};
        m_dc.FillSolidRect(&all, kBackground);
    }
    ~Canvas()
    {
        // The order matters: a bitmap still selected into a DC cannot be deleted, and Detach takes
        // the handle from the CDC so that its destructor does not delete it a second time.
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc.Detach());
    }
    CDC* dc() { return &m_dc; }
    COLORREF at(int x, int y) const { return m_dc.GetPixel(x, y); }

  private:
    CDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
};

std::string Hex(COLORREF c)
{
    char text[16];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

COLORREF Hsl(int h, int s, int l)
{
    // Expected colours go through the library's own conversion, so a test checks which hue,
    // saturation and lightness a painter picks, not the conversion.
    BYTE r, g, b;
    HslToRgb(h, s, l, &r, &g, &b);
    return RGB(r, g, b);
}

COLORREF Times(COLORREF c, int numerator, int denominator)
{
    return RGB(GetRValue(c) * numerator / denominator, GetGValue(c) * numerator / denominator,
               GetBValue(c) * numerator / denominator);
}

TEST(ChannelTrackPainter, PopupTracksAreGradientsWithAMarker)
{
    // The linked painters take the addresses of these variables, so they are declared first and
    // outlive the painters.
    int green = 255, blue = 0, hue = 40, saturation = 200, lightness = 100;
    CRedTrackPainter red;
    CLinkedRedTrackPainter linkedRed(&green, &blue);
    CLightTrackPainter light;
    CHueTrackPainter plainHue;
    CLinkedSatTrackPainter linkedSat(&hue, &lightness);
    CLinkedHueTrackPainter linkedHue(&saturation, &lightness);
    CLinkedBlueTrackPainter defaultBlue; // null channels read as red 0, green 0
    struct Case
    {
        const char* name;
        CTrackPainter* painter;
        int value;
        int column;
        COLORREF expected;
    };
    // Away from the marker, column c shows the channel value c - 1: linked red at column 100 is 99
    // and red at 255 is 254, with column 0 staying at 0. The marker takes in the columns next to
    // the value, so for 128 both 127 and 129 are marked and 130 is gradient again.
    const Case cases[] = {
        {"red marker", &red, 128, 127, RGB(0, 255, 255)},
        {"red marker", &red, 128, 129, RGB(0, 255, 255)},
        {"red gradient start", &red, 128, 0, RGB(0, 0, 0)},
        {"red gradient end", &red, 128, 255, RGB(254, 0, 0)},
        {"red beside the marker", &red, 128, 130, RGB(129, 0, 0)},
        {"linked red start", &linkedRed, 10, 100, RGB(99, 255, 0)},
        {"linked red marker", &linkedRed, 10, 10, RGB(0, 127, 128)},
        {"light marker at 128", &light, 128, 128, RGB(255, 255, 255)},
        {"light marker at 129", &light, 129, 129, RGB(0, 0, 0)},
        {"hue gradient", &plainHue, 0, 100, Hsl(99, 255, 128)},
        {"hue marker complements its column", &plainHue, 100, 100, Hsl(99 + 128, 255, 128)},
        {"linked hue gradient", &linkedHue, 0, 50, Hsl(49, 200, 100)},
        {"linked saturation marker", &linkedSat, 60, 60, Hsl(40 + 128, 255, 128)},
        {"linked saturation gradient", &linkedSat, 60, 200, Hsl(40, 199, 100)},
        {"linked blue defaults", &defaultBlue, 0, 200, RGB(0, 0, 199)},
    };
    for (const Case& c : cases) {
        Canvas canvas(260, 12);
        RECT track{0, 2, 256, 10};
        c.painter->DrawPopupTrack(canvas.dc(), &track, c.value, 255, 0);
        EXPECT_EQ(Hex(canvas.at(c.column, 5)), Hex(c.expected)) << c.name << " column " << c.column;
        EXPECT_EQ(canvas.at(c.column, 10), Canvas::kBackground) << c.name; // bottom exclusive
    }
}

TEST(ChannelTrackPainter, StripsEndInAnAntiAliasedColumn)
{
    int hue = 0, lightness = 128;
    CRedTrackPainter red;
    CSatTrackPainter saturation;
    CLightTrackPainter light;
    CLinkedLightTrackPainter linkedLight(&hue, &lightness);
    CHueTrackPainter plainHue;
    // 100 columns inclusive at 50 of 0 .. 255: h = 19 + 155/255, so 19 full columns and an
    // edge column worth 155 of 255, computed exactly.
    struct Case
    {
        const char* name;
        CTrackPainter* painter;
        COLORREF bar;
        COLORREF edge;
    };
    // The red of the saturation edge is 128 + 77, where 77 is 127 * 155 / 255 cut down: a blend
    // from 128 towards 255. The other edges are the bar colour times 155 / 255.
    const Case cases[] = {
        {"red", &red, RGB(255, 0, 0), RGB(155, 0, 0)},
        {"saturation", &saturation, RGB(255, 0, 0), RGB(128 + 77, 0, 0)},
        {"light", &light, RGB(255, 255, 255), RGB(155, 155, 155)},
        {"linked light", &linkedLight, Hsl(0, 255, 128), Times(Hsl(0, 255, 128), 155, 255)},
    };
    for (const Case& c : cases) {
        Canvas canvas(110, 8);
        RECT strip{0, 2, 99, 4}; // right and bottom inside
        c.painter->DrawStripTrack(canvas.dc(), &strip, 50, 255, 0);
        EXPECT_EQ(Hex(canvas.at(0, 3)), Hex(c.bar)) << c.name;
        // Columns 0 to 18 are the 19 full ones, 19 is the blended edge, and the rest up to 99 is
        // black. Row 4 and column 99 are still painted, as a strip's right and bottom belong to
        // it, unlike a popup track's bottom.
        EXPECT_EQ(Hex(canvas.at(18, 4)), Hex(c.bar)) << c.name;
        EXPECT_EQ(Hex(canvas.at(19, 3)), Hex(c.edge)) << c.name;
        EXPECT_EQ(Hex(canvas.at(20, 3)), Hex(RGB(0, 0, 0))) << c.name;
        EXPECT_EQ(Hex(canvas.at(99, 4)), Hex(RGB(0, 0, 0))) << c.name;
        EXPECT_EQ(canvas.at(100, 3), Canvas::kBackground) << c.name;
        EXPECT_EQ(canvas.at(50, 5), Canvas::kBackground) << c.name;
    }
    // An empty range draws as at the maximum; a value below the range as at the minimum.
    Canvas canvas(110, 8);
    RECT strip{0, 0, 99, 3};
    // With minimum equal to maximum there is no range to divide by; the strip must be filled to
    // its last column instead.
    red.DrawStripTrack(canvas.dc(), &strip, 7, 7, 7);
    EXPECT_EQ(canvas.at(99, 1), RGB(255, 0, 0));
    // Drawn over the full bar from before, so black at column 0 also shows that the strip repaints
    // its empty part.
    red.DrawStripTrack(canvas.dc(), &strip, -40, 255, 0);
    EXPECT_EQ(canvas.at(0, 1), RGB(0, 0, 0));
    // The hue painters fill the whole strip with the value's pure colour.
    plainHue.DrawStripTrack(canvas.dc(), &strip, 170, 255, 0);
    EXPECT_EQ(Hex(canvas.at(0, 0)), Hex(Hsl(170, 255, 128)));
    EXPECT_EQ(Hex(canvas.at(99, 3)), Hex(Hsl(170, 255, 128)));
}

TEST(TwoColorTrackPainter, StripFillsUpToTheValue)
{
    CTwoColorTrackPainter painter(RGB(10, 20, 30), RGB(200, 200, 200));
    struct Case
    {
        int value, maximum, minimum;
        int filled; // columns of the fill colour from the left
    };
    // The fill is 20 * (value - minimum) / range, so the maximum fills 20 of the 21 columns and
    // leaves the last one empty. A value of 300 would give 60 and is held at the whole 21; an
    // empty range counts as the maximum.
    for (const Case& c : {Case{100, 100, 0, 20}, Case{5, 5, 5, 20}, Case{50, 100, 0, 10},
                          Case{0, 100, 0, 0}, Case{300, 100, 0, 21}}) {
        Canvas canvas(30, 6);
        RECT strip{0, 1, 20, 3}; // 21 columns, the rightmost included
        painter.DrawStripTrack(canvas.dc(), &strip, c.value, c.maximum, c.minimum);
        for (int x = 0; x <= 20; ++x)
            EXPECT_EQ(canvas.at(x, 3), x < c.filled ? RGB(10, 20, 30) : RGB(200, 200, 200))
                << c.value << " column " << x;
        EXPECT_EQ(canvas.at(21, 2), Canvas::kBackground);
    }
}

TEST(TwoColorTrackPainter, PopupTrackReadsSystemColoursAndHasASunkenFrame)
{
    CTwoColorTrackPainter painter; // highlight and button face
    Canvas canvas(40, 12);
    // Right and bottom are exclusive here, so the frame's far sides are column 32 and row 9. The
    // width is 31, and 2 + 30 * 50 / 100 + 1 = 18 is the first unfilled column.
    RECT track{2, 2, 33, 10};
    painter.DrawPopupTrack(canvas.dc(), &track, 50, 100, 0);
    // x = left + (width - 1) * 50 / 100 + 1 = 18.
    EXPECT_EQ(canvas.at(17, 5), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(canvas.at(18, 5), GetSysColor(COLOR_BTNFACE));
    // A sunken frame is dark at the top and left and light at the right and bottom. The expected
    // colours are asked of the system, so they follow the desktop's scheme.
    EXPECT_EQ(canvas.at(10, 2), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(canvas.at(2, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(canvas.at(32, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.at(10, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.at(10, 10), Canvas::kBackground);
    painter.SetFillColor(RGB(0, 99, 0));
    painter.DrawPopupTrack(canvas.dc(), &track, 3, 3, 3); // empty range: filled to the end
    EXPECT_EQ(canvas.at(31, 5), RGB(0, 99, 0));
    EXPECT_TRUE(painter.IsHorizontal());
}

} // namespace
} // namespace common_ui_test
