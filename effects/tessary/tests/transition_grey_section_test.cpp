// Grey DIB sections: made black, drawn with the system's drawing functions and copied into
// packed grey DIBs whose pixel values are their grey levels.
#include "host_harness.h"

#include <transitions/transition_grey_section.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tessary_test {
namespace {

using tessary::CreateGreyDibSectionDC;
using tessary::DibFromDibSection;

// A section with its context, released in the order the owner must follow.
struct GreySection
{
    // The creator returns the context and hands back the bitmap and both palettes through its
    // pointer arguments, so one call fills all four members. Each member starts as null, which
    // leaves a failed creation recognisable by its null dc.
    GreySection(int width, int height)
    {
        dc = CreateGreyDibSectionDC(&bitmap, &previousPalette, &greyPalette, width, height);
    }
    // A test that selected the bitmap into dc must put the previous one back before this runs,
    // because GDI does not delete a bitmap that is still selected.
    ~GreySection()
    {
        // A null dc means creation failed, so none of the handles are released here.
        if (dc == nullptr)
            return;
        // Selecting the earlier palette back frees greyPalette from the context; a palette still
        // selected must not be deleted.
        SelectPalette(dc, previousPalette, FALSE);
        DeleteObject(bitmap);
        DeleteObject(greyPalette);
        DeleteDC(dc);
    }
    // The packed DIB's rows, the top row first.
    std::vector<std::string> Rows(int width, int height, char on = '#')
    {
        // On failure the handle stays null and the result is an empty vector, so callers check the
        // size before indexing.
        MemoryHandle dib = nullptr;
        EXPECT_EQ(DibFromDibSection(bitmap, &dib), 0);
        std::vector<std::string> rows;
        if (dib == nullptr)
            return rows;
        auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(dib, "", 0));
        // DIB rows are padded to a multiple of four bytes: 10 pixels take 12 bytes, 8 take 8.
        const int stride = (width + 3) / 4 * 4;
        for (int top = 0; top < height; ++top) {
            // Pixels start at 1064, after the 40-byte header and 256 colour entries of 4 bytes.
            // Rows are stored bottom first, so with 6 rows of 8 bytes, top = 0 reads from 1064 +
            // 40.
            const BYTE* row = bytes + 1064 + (height - 1 - top) * stride;
            std::string line;
            for (int x = 0; x < width; ++x)
                line += row[x] != 0 ? on : '.';
            rows.push_back(line);
        }
        PLK_GlobalUnlock(dib, "", 0);
        PLK_GlobalFree(dib, "", 0);
        return rows;
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE previousPalette = nullptr;
    HPALETTE greyPalette = nullptr;
};

TEST(TessaryGreySection, ANewSectionIsBlackWithTheGreyRamp)
{
    EnsurePalisk();
    GreySection section(10, 3);
    ASSERT_NE(section.dc, nullptr);
    ASSERT_NE(section.bitmap, nullptr);
    ASSERT_NE(section.greyPalette, nullptr);
    MemoryHandle dib = nullptr;
    ASSERT_EQ(DibFromDibSection(section.bitmap, &dib), 0);
    ASSERT_NE(dib, nullptr);
    // Three rows of 10 pixels, each padded to 12 bytes, make the 36.
    EXPECT_EQ(PLK_GlobalSize(dib, "", 0), 1064u + 36u);
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(dib, "", 0));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.biWidth, 10);
    EXPECT_EQ(header.biHeight, 3);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biSizeImage, 36u);
    EXPECT_EQ(header.biClrUsed, 256u);
    // The colour table directly follows the 40-byte header. The three probes read a different
    // channel each, at both ends of the ramp and in between.
    const auto* ramp = reinterpret_cast<const RGBQUAD*>(bytes + 40);
    EXPECT_EQ(ramp[0].rgbRed, 0);
    EXPECT_EQ(ramp[200].rgbGreen, 200);
    EXPECT_EQ(ramp[255].rgbBlue, 255);
    // The loop runs over all 36 bytes, so the two padding bytes of each row must be zero too.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(bytes[1064 + i], 0) << i;
    PLK_GlobalUnlock(dib, "", 0);
    PLK_GlobalFree(dib, "", 0);
}

TEST(TessaryGreySection, GreyLevelsDrawnComeBackAsTheirValues)
{
    EnsurePalisk();
    GreySection section(6, 2);
    ASSERT_NE(section.dc, nullptr);
    HGDIOBJ previous = SelectObject(section.dc, section.bitmap);
    // Levels 1 and 254 lie next to black and white, so a match to a merely similar palette entry
    // would show up here.
    for (BYTE level : {BYTE{1}, BYTE{77}, BYTE{254}}) {
        HBRUSH brush = CreateSolidBrush(RGB(level, level, level));
        RECT all{0, 0, 6, 2};
        FillRect(section.dc, &all, brush);
        DeleteObject(brush);
        MemoryHandle dib = nullptr;
        ASSERT_EQ(DibFromDibSection(section.bitmap, &dib), 0);
        auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(dib, "", 0));
        EXPECT_EQ(bytes[1064], level);
        // Six pixels are padded to 8 bytes, so this is the last pixel of the second stored row,
        // the corner opposite the first probe.
        EXPECT_EQ(bytes[1064 + 8 + 5], level);
        PLK_GlobalUnlock(dib, "", 0);
        PLK_GlobalFree(dib, "", 0);
    }
    SelectObject(section.dc, previous);
}

TEST(TessaryGreySection, RefusesWhatIsNotAnEightBitSection)
{
    EnsurePalisk();
    MemoryHandle dib = nullptr;
    EXPECT_EQ(DibFromDibSection(nullptr, &dib), 101);
    // A 24-bit image needs no colour table, so the bare header can be passed as a BITMAPINFO.
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(DibFromDibSection(colour, &dib), 101);
    // Checked after both refusals: neither the null bitmap nor the 24-bit one may leave a handle
    // behind.
    EXPECT_EQ(dib, nullptr);
    DeleteObject(colour);
    HBITMAP bitmap = nullptr;
    HPALETTE previous = nullptr, grey = nullptr;
    // A width of zero yields no context, and the bitmap pointer must still be null afterwards.
    EXPECT_EQ(CreateGreyDibSectionDC(&bitmap, &previous, &grey, 0, 4), nullptr);
    EXPECT_EQ(bitmap, nullptr);
}

// Filled with the winding rule, white pen and brush: the inside and the outline.
TEST(TessaryGreySection, PolygonsFillTheirInsideAndOutline)
{
    EnsurePalisk();
    // Each call draws one polygon, closed by GDI from the last point to the first, on a fresh
    // black section. The pen, brush and bitmap are deselected before they are deleted or read, and
    // the rows are built before the section's destructor runs.
    auto draw = [](const std::vector<POINT>& points) {
        GreySection section(8, 6);
        EXPECT_NE(section.dc, nullptr);
        HGDIOBJ previousBitmap = SelectObject(section.dc, section.bitmap);
        SetPolyFillMode(section.dc, WINDING);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
        HGDIOBJ previousPen = SelectObject(section.dc, pen);
        HGDIOBJ previousBrush = SelectObject(section.dc, brush);
        Polygon(section.dc, points.data(), static_cast<int>(points.size()));
        SelectObject(section.dc, previousPen);
        SelectObject(section.dc, previousBrush);
        SelectObject(section.dc, previousBitmap);
        DeleteObject(pen);
        DeleteObject(brush);
        return section.Rows(8, 6);
    };
    // The outline covers both corner columns and rows of the square.
    EXPECT_EQ(draw({{5, 1}, {1, 1}, {1, 4}, {5, 4}}),
              (std::vector<std::string>{"........", ".#####..", ".#####..", ".#####..", ".#####..",
                                        "........"}));
    // A pentagram drawn in one stroke: the winding rule fills its centre, which the
    // alternate rule would leave open; the corners between the points stay clear.
    std::vector<std::string> star = draw({{4, 0}, {6, 6}, {1, 2}, {7, 2}, {2, 6}});
    ASSERT_EQ(star.size(), 6u);
    // Column 4, row 3 lies in the inner pentagon, which the stroke circles twice.
    EXPECT_EQ(star[3][4], '#');
    // The corners probed lie outside the star. Its two lower points are at y = 6, just below the
    // last row, so their tips are clipped.
    EXPECT_EQ(star[0][0], '.');
    EXPECT_EQ(star[0][7], '.');
    EXPECT_EQ(star[5][0], '.');
}

} // namespace
} // namespace tessary_test
