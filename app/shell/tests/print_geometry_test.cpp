// The arithmetic of printing: page counts, the printable rectangle, the grid, a frame's box in
// its cell, the preview sizes, labels fitted to a width and the margin texts.
#include <shell/print_geometry.h>

#include <kinemo_testing_locale.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PrintGeometry, PageCountsAndTheFramesOfEachPage)
{
    struct Case
    {
        std::vector<int> frames;
        int perPage;
        int pages;
        std::vector<std::vector<int>> eachPage;
    };
    const Case cases[] = {
        // 7 frames on 3 x 2: frame 7 alone on page 2.
        {{0, 1, 2, 3, 4, 5, 6}, 6, 2, {{0, 1, 2, 3, 4, 5}, {6}}},
        // A selection of frames 2, 5 and 9 on 1 x 2.
        {{1, 4, 8}, 2, 2, {{1, 4}, {8}}},
        // The selection option with nothing selected prints nothing.
        {{}, 6, 0, {}},
        // No room: one page, as the range 1..1 says, with no frame on it.
        {{0, 1, 2}, 0, 1, {{}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageCountOf(int(c.frames.size()), c.perPage), c.pages);
        for (size_t page = 0; page < c.eachPage.size(); ++page)
            EXPECT_EQ(FramesOfPage(c.frames, int(page) + 1, c.perPage), c.eachPage[page])
                << "page " << page + 1;
        EXPECT_TRUE(FramesOfPage(c.frames, int(c.eachPage.size()) + 1, c.perPage).empty());
    }
}

TEST(PrintGeometry, PrintableRectangleStartsInsideThePrintableArea)
{
    // A letter-sized printer at 300 dpi with an unprintable edge of 50 pixels.
    PrinterMetrics printer;
    printer.logPixelsX = printer.logPixelsY = 300;
    printer.physicalWidth = 2550;
    printer.physicalHeight = 3300;
    printer.offsetX = printer.offsetY = 50;
    printer.horzRes = 2450;
    printer.vertRes = 3200;
    struct Case
    {
        RECT margins;
        int unitsPerInch;
        RECT expected;
    };
    const Case cases[] = {
        // Margins of 0 start at 0, not at -50, and end at HORZRES / VERTRES.
        {{0, 0, 0, 0}, 1000, {0, 0, 2450, 3200}},
        {{0, 0, 0, 0}, 2540, {0, 0, 2450, 3200}},
        // One inch each way in both unit systems.
        {{1000, 1000, 1000, 1000}, 1000, {250, 250, 2200, 2950}},
        {{2540, 2540, 2540, 2540}, 2540, {250, 250, 2200, 2950}},
        // Half an inch left, a quarter at the top; right and bottom stay within the area.
        {{500, 250, 100, 0}, 1000, {100, 25, 2450, 3200}},
    };
    for (const Case& c : cases) {
        RECT r = PrintableRectOf(printer, c.margins, c.unitsPerInch);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // Huge margins do not overflow.
    RECT r = PrintableRectOf(printer, {INT32_MAX, 0, 0, 0}, 1000);
    EXPECT_GT(r.left, 2450);
    EXPECT_EQ(UnitsPerInchOfMeasure("1"), 1000);
    EXPECT_EQ(UnitsPerInchOfMeasure("0"), 2540);
    EXPECT_EQ(UnitsPerInchOfMeasure(""), 2540);
}

TEST(PrintGeometry, GridOfCellsAndTheirPlaces)
{
    struct Case
    {
        int cw, ch, left, top, right, bottom;
        int columns, rows, offset;
    };
    const Case cases[] = {
        // 7 inches of one-inch cells (300 dpi): 4 columns at 1.5 inches, half an inch over.
        {300, 300, 0, 0, 2100, 3000, 4, 6, 150},
        // The header's cell comes off the height: 2.4 inches leave room for one row.
        {300, 300, 0, 0, 2100, 720, 4, 0, 150},
        {300, 300, 0, 0, 2100, 750, 4, 1, 150},
        // Cells of 0 or less give no grid.
        {0, 300, 0, 0, 2100, 3000, 0, 0, 0},
        {300, -1, 0, 0, 2100, 3000, 0, 0, 0},
        // Bounds the wrong way round.
        {300, 300, 500, 500, 100, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int columns = -1, rows = -1, offset = -1;
        LayoutGrid(c.cw, c.ch, c.left, c.top, c.right, c.bottom, &columns, &rows, &offset);
        EXPECT_EQ(columns, c.columns) << c.cw << " " << c.right;
        EXPECT_EQ(rows, c.rows) << c.ch << " " << c.bottom;
        EXPECT_EQ(offset, c.offset);
    }
    // Cells sit a quarter cell into their step, under the header's row.
    POINT first = GridCellOrigin(0, 0, 10, 20, 300, 300, 75);
    POINT next = GridCellOrigin(1, 1, 10, 20, 300, 300, 75);
    EXPECT_EQ(first.x, 10 + 75 + 75);
    EXPECT_EQ(first.y, 20 + 300);
    EXPECT_EQ(next.x - first.x, 450);
    EXPECT_EQ(next.y - first.y, 450);
}

TEST(PrintGeometry, FramesFitTheirCellAndPreviewsTheirSquare)
{
    struct Fit
    {
        DWORD w, h, side;
        LONG cx, cy;
    };
    const Fit fits[] = {
        {200, 100, 180, 180, 90}, {100, 400, 180, 45, 180}, {1, 2000, 180, 1, 180},
        {2000, 1, 180, 180, 1},   {640, 480, 80, 80, 60},   {1, 1000, 80, 1, 80},
        {50, 40, 80, 50, 40},
    };
    for (const Fit& f : fits) {
        SIZE s = FitIntoSquare(f.w, f.h, f.side);
        EXPECT_EQ(s.cx, f.cx) << f.w << "x" << f.h;
        EXPECT_EQ(s.cy, f.cy) << f.w << "x" << f.h;
    }
    // 640 x 480 in a 300-pixel cell: 80 x 60 scaled by 300 / 80, centred vertically.
    RECT box = FrameBoxInCell(640, 480, 100, 200, 300, 300);
    EXPECT_EQ(box.right - box.left, 300);
    EXPECT_EQ(box.bottom - box.top, 225);
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 200 + 37);
    // A 1 x 1000 frame keeps a visible column, centred.
    box = FrameBoxInCell(1, 1000, 0, 0, 300, 300);
    EXPECT_EQ(box.right - box.left, 3);
    EXPECT_EQ(box.bottom - box.top, 300);
    EXPECT_EQ(box.left, 148);
}

// Every byte a unit wide, as a fixed-pitch font measures.
int Bytes(const std::string& text)
{
    return int(text.size());
}

// Every character a unit wide.
int Characters(const std::string& text)
{
    int count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

TEST(PrintGeometry, LabelsAreCutToTheirWidth)
{
    struct Case
    {
        std::string text;
        int maximum;
        int (*measure)(const std::string&);
        std::string expected;
    };
    const Case cases[] = {
        // A label that fits is left alone.
        {"12: 10/100 s", 20, Bytes, "12: 10/100 s"},
        // Twice too wide: half its characters less three, then the suffix.
        {"abcdefghijklmnopqrst", 10, Bytes, "abcdefg..."},
        // n <= 3: characters go until the suffix alone fits, then even that.
        {"abcdefgh", 3, Bytes, "..."},
        {"abcdefgh", 2, Bytes, ""},
        // A proportional measure: the Part's cut is still too wide, so more goes.
        {"WWWWiiii", 6,
         [](const std::string& s) {
             int w = 0;
             for (char c : s)
                 w += c == 'W' ? 3 : 1;
             return w;
         },
         "W..."},
        // Multi-byte labels are never cut inside a character.
        {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6", 6, Characters,
         "\xc3\xa4\xc3\xb6\xc3\xbc..."},
        {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc", 8, Bytes, "\xc3\xa4..."},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        int width = FitTextToWidth(c.measure, text, c.maximum);
        EXPECT_EQ(text, c.expected) << c.text << " in " << c.maximum;
        EXPECT_EQ(width, c.measure(text));
        EXPECT_LE(width, c.maximum);
    }
}

TEST(PrintGeometry, TitlesAndPageRanges)
{
    const std::string forty(40, 't');
    EXPECT_EQ(CutUtf8(forty, 31), std::string(31, 't'));
    // 30 bytes and a two-byte character: the character does not fit and goes whole.
    EXPECT_EQ(CutUtf8(std::string(30, 'a') + "\xc3\xa4xyz", 31), std::string(30, 'a'));
    EXPECT_EQ(CutUtf8("short", 31), "short");

    struct Case
    {
        unsigned first, last, min, max;
        ClampedPages expected;
    };
    const Case cases[] = {
        {3, 9, 1, 5, {3, 5, true}},
        {2, 4, 1, 5, {2, 4, false}},
        {0, 2, 1, 5, {1, 2, true}},
        {7, 9, 1, 5, {5, 5, true}},
    };
    for (const Case& c : cases) {
        ClampedPages got = ClampPageRange(c.first, c.last, c.min, c.max);
        EXPECT_EQ(got.first, c.expected.first);
        EXPECT_EQ(got.last, c.expected.last);
        EXPECT_EQ(got.changed, c.expected.changed);
    }
}

TEST(PrintGeometry, MarginTextsAreWrittenWithAPointAndReadWithEither)
{
    kinemo::testing::DecimalCommaLocale comma(LC_ALL);
    struct Written
    {
        LONG units;
        int unitsPerInch;
        const char* text;
    };
    const Written written[] = {
        {1000, 1000, "1"},    {1250, 1000, "1.25"}, {1, 1000, "0.001"},
        {2540, 2540, "25.4"}, {5, 2540, "0.05"},    {0, 2540, "0"},
    };
    for (const Written& w : written)
        EXPECT_STREQ(static_cast<LPCSTR>(FormatPageUnits(w.units, w.unitsPerInch)), w.text);

    struct Read
    {
        const char* text;
        int unitsPerInch;
        bool ok;
        LONG units;
    };
    const Read read[] = {
        {"1.25", 1000, true, 1250}, {"1,25", 1000, true, 1250}, {" 25.4 ", 2540, true, 2540},
        {"abc", 1000, false, 77},   {"", 1000, false, 77},      {"1e30", 1000, false, 77},
        {"2x", 1000, false, 77},    {"nan", 1000, false, 77},
    };
    for (const Read& r : read) {
        LONG units = 77;
        EXPECT_EQ(ParsePageUnits(r.text, r.unitsPerInch, &units), r.ok) << r.text;
        EXPECT_EQ(units, r.units) << r.text;
    }
}

TEST(PrintGeometry, PictureRectangleOnThePaper)
{
    // Letter paper in thousandths of an inch with a quarter-inch minimum all round.
    const POINT paper = {8500, 11000};
    const RECT minimum = {250, 250, 250, 250};
    const SIZE picture = {400, 200};
    struct Case
    {
        PictureSettingsView settings;
        PictureSide typed;
        RECT expected;
    };
    const Case cases[] = {
        // Typed sizes within the area stay as typed.
        {{1000, 1000, 3000, 2000, false, false, false},
         PictureSide::kWidth,
         {1000, 1000, 4000, 3000}},
        // Proportions: the side not typed follows the picture's 2 : 1.
        {{1000, 1000, 3000, 2000, true, false, false},
         PictureSide::kWidth,
         {1000, 1000, 4000, 2500}},
        {{1000, 1000, 3000, 2000, true, false, false},
         PictureSide::kHeight,
         {1000, 1000, 5000, 3000}},
        // Too wide for the area: limited, and moved back inside it.
        {{1000, 0, 20000, 2000, false, false, false}, PictureSide::kWidth, {250, 250, 8250, 2250}},
        // Fit to page takes the area; with proportions the height follows the width.
        {{0, 0, 10, 10, false, false, true}, PictureSide::kWidth, {250, 250, 8250, 10750}},
        {{0, 0, 10, 10, true, false, true}, PictureSide::kWidth, {250, 250, 8250, 4250}},
        // Option B: a pixel per 1/96 inch.
        {{500, 600, 10, 10, false, true, false},
         PictureSide::kWidth,
         {500, 600, 500 + 400 * 1000 / 96, 600 + 200 * 1000 / 96}},
    };
    for (const Case& c : cases) {
        RECT r = PicturePageRect(c.settings, picture, paper, minimum, 1000, c.typed);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // Millimetres: 100 x 50 mm typed with proportions kept on a 400 x 200 picture.
    RECT mm = PicturePageRect({0, 0, 10000, 9999, true, false, false}, picture, {21000, 29700},
                              {0, 0, 0, 0}, 2540, PictureSide::kWidth);
    EXPECT_EQ(mm.right - mm.left, 10000);
    EXPECT_EQ(mm.bottom - mm.top, 5000);
}

} // namespace
