// Gradient stops and the four shapes: the stop functions' rules as tables, each shape's indices
// checked against the rows built by the same stops, refusals that leave nothing behind, and
// extreme descriptions that must stay inside the rows (the sanitised build watches).
#include <dialogs/gradient.h>

#include "wizard_fixtures.h"

#include <palisk.h>
#include <vdibcore/dib_layout.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Handed to the memory calls together with the line number, to tell them where each call comes
// from.
constexpr const char kUnit[] = "gradient_test.cpp";

// Each stop is a colour, a position in percent and a midpoint. A midpoint of 50 puts the mixed
// colour halfway between the two stops.
GradientSpec TwoColours(COLORREF from, COLORREF to)
{
    GradientSpec spec;
    spec.colorStops = std::vector<ColorStop>{{from, 0, 50}, {to, 100, 50}};
    return spec;
}

// The pixel (x, y in stored order) and its mask byte.
struct Pixel
{
    BYTE red, green, blue, opacity;
};

// Takes over both handles: it locks them for its whole life and frees them at the end. A test must
// not free them itself, and each pair of handles belongs in one object only, or they would be
// freed twice.
class RenderedGradient
{
  public:
    RenderedGradient(MemoryHandle image, MemoryHandle mask) : m_image(image), m_mask(mask)
    {
        m_imageBits = static_cast<BYTE*>(PLK_GlobalLock(m_image, kUnit, __LINE__));
        m_maskBits = static_cast<BYTE*>(PLK_GlobalLock(m_mask, kUnit, __LINE__));
        // The size of the block goes in with the header, so the layout is checked against the
        // memory that is really there.
        ReadDibLayout(m_imageBits, PLK_GlobalSize(m_image, kUnit, __LINE__), DibCheck::Pixels,
                      &m_imageLayout);
        ReadDibLayout(m_maskBits, PLK_GlobalSize(m_mask, kUnit, __LINE__), DibCheck::Pixels,
                      &m_maskLayout);
    }
    ~RenderedGradient()
    {
        // Both blocks are unlocked before they are freed; the pointers from the constructor are
        // dead from here on.
        PLK_GlobalUnlock(m_image, kUnit, __LINE__);
        PLK_GlobalUnlock(m_mask, kUnit, __LINE__);
        PLK_GlobalFree(m_image, kUnit, __LINE__);
        PLK_GlobalFree(m_mask, kUnit, __LINE__);
    }
    Pixel At(int x, int y) const
    {
        // The stride includes the padding at the end of a row: 21 pixels take 63 bytes, but DIB
        // rows are aligned to 4, so the next row starts at 64. The factor 3 holds for 24-bit
        // images only. The coordinates are not checked, so callers must stay inside the image.
        const BYTE* p = DibPixels(m_imageBits, m_imageLayout) + y * m_imageLayout.stride + x * 3;
        const BYTE* m = DibPixels(m_maskBits, m_maskLayout) + y * m_maskLayout.stride + x;
        // A DIB stores blue first, so the bytes are turned round to match the order in Pixel.
        return {p[2], p[1], p[0], *m};
    }
    int Bits() const { return int(m_imageLayout.bits); }
    int MaskBits() const { return int(m_maskLayout.bits); }

  private:
    MemoryHandle m_image, m_mask;
    BYTE* m_imageBits = nullptr;
    BYTE* m_maskBits = nullptr;
    DibLayout m_imageLayout, m_maskLayout;
};

// Puts one entry of the four parallel rows into the form that At gives, so that the two can be
// compared.
Pixel Entry(const GradientRows& rows, size_t i)
{
    return {rows.red[i], rows.green[i], rows.blue[i], rows.opacity[i]};
}

void ExpectSame(const Pixel& a, const Pixel& b, const char* what)
{
    EXPECT_EQ(a.red, b.red) << what;
    EXPECT_EQ(a.green, b.green) << what;
    EXPECT_EQ(a.blue, b.blue) << what;
    EXPECT_EQ(a.opacity, b.opacity) << what;
}

// Builds the expected colours with the same stop functions the shapes use, so a shape test checks
// which entry a pixel takes and not the colour arithmetic. Reversal comes before expansion,
// because expansion mirrors the list as it finds it.
GradientRows RowsFor(const GradientSpec& spec, bool reverse, int scale, int length)
{
    GradientStops stops;
    BuildColorStops(spec, RGB(0, 0, 0), RGB(255, 255, 255), &stops);
    if (reverse)
        ReverseColorStops(&stops);
    // A spec without repetitions keeps its single pass.
    if (spec.repetitions > 0)
        ExpandStopPositions(&stops, spec.repetitions);
    GradientRows rows;
    rows.Resize(size_t(length));
    // Scale is the number of entries the whole gradient is spread over and length the number
    // written, starting at entry 0.
    RenderColorStops(stops, &rows, scale, length, 0);
    return rows;
}

struct GradientTest : ::testing::Test
{
    // Runs before each test body, as the renderers and the statistics need the memory library to
    // be up.
    void SetUp() override { PLK_Initialize(0, 1, 0); }
    wizard_tests::TestAppServices app; // foreground black, background 0xC0C0C0
};

TEST_F(GradientTest, StopsAndTheirRules)
{
    // Two stops with midpoint 50: three entries, the middle one at 50 with the average.
    GradientStops two;
    BuildColorStops(TwoColours(RGB(200, 0, 100), RGB(0, 100, 51)), 0, 0, &two);
    EXPECT_EQ(two.colourPositions, (std::vector<int>{0, 50, 100}));
    // Each channel is averaged and cut down: (100 + 51) / 2 is 75.5 and gives 75.
    EXPECT_EQ(two.colours[1], RGB(100, 50, 75));

    // No stops: the background at 0 to the foreground at 100, opaque.
    GradientStops none;
    // The foreground is passed first and the background second, yet the list begins with the
    // background.
    BuildColorStops(GradientSpec(), RGB(1, 2, 3), RGB(4, 5, 6), &none);
    EXPECT_EQ(none.colours, (std::vector<COLORREF>{RGB(4, 5, 6), RGB(1, 2, 3)}));
    EXPECT_EQ(none.opacityPositions, (std::vector<int>{0, 100}));
    EXPECT_EQ(none.opacities, (std::vector<BYTE>{255, 255}));

    // The application's colours stand for -1 and -2.
    GradientStops app;
    BuildColorStops(TwoColours(kForegroundStop, kBackgroundStop), RGB(9, 9, 9), RGB(7, 7, 7), &app);
    EXPECT_EQ(app.colours.front(), RGB(9, 9, 9));
    EXPECT_EQ(app.colours.back(), RGB(7, 7, 7));

    // 50 percent opacity is 127.
    GradientSpec half;
    half.opacityStops = std::vector<OpacityStop>{{50, 0, 50}, {100, 100, 50}};
    GradientStops opacity;
    BuildColorStops(half, 0, 0, &opacity);
    // 50 percent of 255 is 127.5, cut to 127. The middle entry is (127 + 255) / 2 = 191.
    EXPECT_EQ(opacity.opacities, (std::vector<BYTE>{127, 191, 255}));

    // Reversing 0, 30, 100 gives 0, 70, 100 with the colours the other way round.
    GradientSpec three;
    three.colorStops =
        std::vector<ColorStop>{{RGB(1, 0, 0), 0, 0}, {RGB(2, 0, 0), 30, 0}, {RGB(3, 0, 0), 100, 0}};
    GradientStops reversed;
    // Three stops give five entries, because each neighbouring pair adds a mixed one.
    BuildColorStops(three, 0, 0, &reversed);
    // Midpoints of 0 put each mixed stop on the first of its pair.
    ASSERT_EQ(reversed.colourPositions, (std::vector<int>{0, 0, 30, 30, 100}));
    ReverseColorStops(&reversed);
    // Each position p becomes 100 - p and the list is turned round: 0, 0, 30, 30, 100 ends as 0,
    // 70, 70, 100, 100, still in rising order.
    EXPECT_EQ(reversed.colourPositions, (std::vector<int>{0, 70, 70, 100, 100}));
    EXPECT_EQ(reversed.colours.front(), RGB(3, 0, 0));
    EXPECT_EQ(reversed.colours.back(), RGB(1, 0, 0));
}

TEST_F(GradientTest, RepetitionsMirrorTheList)
{
    struct Case
    {
        const char* what;
        int first, last, repetitions;
        // Each repetition adds two entries to the three, since the stop at the turn is shared: 3 +
        // 2 x 2 = 7 for two. Where the end stops leave a gap, further entries are added: 7 + 2 / 2
        // = 8 for the third row, and 9 + (3 + 1) / 2 = 11 for the fourth.
        size_t count; // of the colour list after expanding (three entries before)
        // One pass covers 100, so n repetitions give 100 x (n + 1).
        int span;
    } cases[] = {
        {"one repetition of 0..100", 0, 100, 1, 5, 200},
        {"two repetitions", 0, 100, 2, 7, 300},
        {"first stop not at 0 adds n / 2", 20, 100, 2, 8, 300},
        {"last stop not at 100 adds (n + 1) / 2", 0, 80, 3, 11, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GradientSpec spec;
        spec.colorStops = std::vector<ColorStop>{{RGB(10, 0, 0), int16_t(c.first), 50},
                                                 {RGB(90, 0, 0), int16_t(c.last), 50}};
        GradientStops stops;
        BuildColorStops(spec, 0, 0, &stops);
        ExpandStopPositions(&stops, c.repetitions);
        EXPECT_EQ(stops.colours.size(), c.count);
        EXPECT_EQ(stops.span, c.span);
        // Rendering walks from one stop to the next, so the mirrored positions must never step
        // back.
        EXPECT_TRUE(std::is_sorted(stops.colourPositions.begin(), stops.colourPositions.end()));
        if (c.first == 0 && c.last == 100 && c.repetitions == 1) {
            // After one repetition the gradient has run forth and back, so it ends at 200 on the
            // colour it started with.
            EXPECT_EQ(stops.colourPositions.back(), 200);
            EXPECT_EQ(stops.colours.back(), RGB(10, 0, 0));
        }
    }
}

TEST_F(GradientTest, RowsStayInsideTheirEntries)
{
    GradientStops stops;
    // Fills the opacity lists and the rest of the structure; only the colour lists are then
    // replaced by hand.
    BuildColorStops(TwoColours(RGB(0, 0, 0), RGB(255, 255, 255)), 0, 0, &stops);
    // Reflected stops past both ends, as expansion can make them.
    stops.colourPositions = {-40, 20, 180};
    stops.colours = {RGB(0, 0, 0), RGB(100, 100, 100), RGB(255, 255, 255)};
    GradientRows rows;
    rows.Resize(20);
    // A marker value, so that an entry written outside the requested range can be told from one
    // left alone.
    std::fill(rows.red.begin(), rows.red.end(), BYTE(0xAB));
    // Ten entries from offset 5, so 5 to 14 may change while 0 to 4 and 15 to 19 must keep the
    // marker, although the stops reach from -40 to 180.
    RenderColorStops(stops, &rows, 10, 10, 5);
    for (int i : {0, 1, 2, 3, 4, 15, 16, 17, 18, 19})
        EXPECT_EQ(rows.red[size_t(i)], 0xAB) << i;
    // The last stop lies beyond the range, yet the last entry written holds its full value.
    EXPECT_EQ(rows.red[14], 255);

    // A rising ramp over 100 entries starts at the first value, ends on the last and never falls.
    GradientRows ramp;
    ramp.Resize(100);
    BuildColorStops(TwoColours(RGB(0, 0, 0), RGB(255, 255, 255)), 0, 0, &stops);
    RenderColorStops(stops, &ramp, 100, 100, 0);
    EXPECT_EQ(ramp.red.front(), 0);
    EXPECT_EQ(ramp.red.back(), 255);
    EXPECT_TRUE(std::is_sorted(ramp.red.begin(), ramp.red.end()));
    // Falling: the mirror image.
    BuildColorStops(TwoColours(RGB(255, 255, 255), RGB(0, 0, 0)), 0, 0, &stops);
    RenderColorStops(stops, &ramp, 100, 100, 0);
    EXPECT_EQ(ramp.red.front(), 255);
    // Sorted when read backwards means the values never rise when read forwards.
    EXPECT_TRUE(std::is_sorted(ramp.red.rbegin(), ramp.red.rend()));
}

TEST_F(GradientTest, LinearGeometry)
{
    const LinearGradientGeometry across = LinearGeometry(100, 40, 90, 0, false);
    // Three entries per pixel along the direction of the gradient: 3 x 100 at 90 degrees. The row
    // number plays no part there, so column x takes entry 3x in each row.
    EXPECT_EQ(across.rowLength, 300);
    EXPECT_EQ(across.scale, 300);
    EXPECT_FALSE(across.reversed);
    for (int x : {0, 1, 50, 99})
        EXPECT_EQ(across.Index(x, 17), 3 * x);
    // 270 degrees runs the same line as 90 but backwards, which is expressed by the flag and not
    // by the index. A 1 in the fourth argument turns it round once more and so cancels it; true in
    // the last one leaves it unreversed too.
    EXPECT_TRUE(LinearGeometry(100, 40, 270, 0, false).reversed);
    EXPECT_FALSE(LinearGeometry(100, 40, 270, 1, false).reversed);
    EXPECT_FALSE(LinearGeometry(100, 40, 270, 0, true).reversed);
    const LinearGradientGeometry up = LinearGeometry(30, 50, 0, 0, false);
    // At 0 degrees the height counts in place of the width: 3 x 50 entries, and row 7 takes entry
    // 21 whatever the column.
    EXPECT_EQ(up.rowLength, 150);
    EXPECT_EQ(up.Index(12, 7), 21);
    // Every angle keeps every pixel inside its rows.
    for (int angle = 0; angle < 360; angle += 7) {
        // The remainder by 3 passes 0, 1 and 2 in turn as the fourth argument, so the flag varies
        // along with the angle.
        const LinearGradientGeometry g = LinearGeometry(37, 23, angle, angle % 3, false);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                const int i = g.Index(x, y);
                // An assertion ends the test at the first bad pixel; otherwise one wrong angle
                // could report hundreds of them.
                ASSERT_GE(i, 0) << angle;
                ASSERT_LT(i, g.rowLength) << angle;
            }
    }
}

TEST_F(GradientTest, ShapesTakeTheirEntries)
{
    // Each channel differs between the two ends, so a pixel that takes its entry from the wrong
    // end cannot match by chance.
    const GradientSpec spec = TwoColours(RGB(0, 40, 200), RGB(250, 140, 0));
    {
        // Angular: right of the centre 540, left of it 0.
        MemoryHandle image = nullptr, mask = nullptr;
        ASSERT_EQ(RenderAngularGradient(21, 11, 10, 5, &image, &mask, spec), VE_SUCCESS);
        RenderedGradient shot(image, mask);
        EXPECT_EQ(shot.Bits(), 24);
        EXPECT_EQ(shot.MaskBits(), 8);
        // 1080 entries make three per degree: half a turn is 540 and a quarter turn 270.
        const GradientRows rows = RowsFor(spec, false, 1080, 1080);
        ExpectSame(shot.At(15, 5), Entry(rows, 540), "right");
        ExpectSame(shot.At(10, 5), Entry(rows, 540), "centre");
        ExpectSame(shot.At(2, 5), Entry(rows, 0), "left");
        ExpectSame(shot.At(10, 9), Entry(rows, 270), "above in stored order");
    }
    {
        // Radial, 7 x 7 centred: 13 entries, the corners 12.
        MemoryHandle image = nullptr, mask = nullptr;
        ASSERT_EQ(RenderRadialGradient(7, 7, 3, 3, &image, &mask, spec), VE_SUCCESS);
        RenderedGradient shot(image, mask);
        // Three entries per pixel of distance: a corner is 3 across and 3 up, 4.24 pixels away,
        // and 12.7 is cut to entry 12. Two pixels to the right give 6.
        const GradientRows rows = RowsFor(spec, false, 13, 13);
        for (auto [x, y] : {std::pair{0, 0}, {6, 0}, {0, 6}, {6, 6}})
            ExpectSame(shot.At(x, y), Entry(rows, 12), "corner");
        ExpectSame(shot.At(3, 3), Entry(rows, 0), "centre");
        ExpectSame(shot.At(5, 3), Entry(rows, 6), "two right");
    }
    {
        // Linear at 90 degrees: column x takes entry 3x; at 270 the rows run backwards.
        GradientSpec across = spec;
        across.angle = 90;
        MemoryHandle image = nullptr, mask = nullptr;
        ASSERT_EQ(RenderLinearGradient(100, 4, &image, &mask, across), VE_SUCCESS);
        RenderedGradient shot(image, mask);
        const GradientRows rows = RowsFor(across, false, 300, 300);
        for (int x : {0, 33, 99})
            ExpectSame(shot.At(x, 2), Entry(rows, size_t(3 * x)), "column");
        across.angle = 270;
        // New handles, because shot still owns the first pair and is read again at the end of the
        // block.
        MemoryHandle image2 = nullptr, mask2 = nullptr;
        ASSERT_EQ(RenderLinearGradient(100, 4, &image2, &mask2, across), VE_SUCCESS);
        RenderedGradient back(image2, mask2);
        // The index stays 3x and the row itself is reversed, so column 0 is still compared with
        // entry 0.
        const GradientRows reversed = RowsFor(across, true, 300, 300);
        ExpectSame(back.At(0, 0), Entry(reversed, 0), "reversed start");
        // Red is 0 at one end and 250 at the other. This makes sure that the two images really
        // differ, which a comparison with the helper's rows alone would not show.
        EXPECT_NE(back.At(0, 0).red, shot.At(0, 0).red);
    }
    {
        // Box: the centre row entry 0, a pixel straight right of it beyond the diagonal takes
        // the horizontal part.
        MemoryHandle image = nullptr, mask = nullptr;
        ASSERT_EQ(RenderBoxGradient(9, 5, 4, 2, &image, &mask, spec), VE_SUCCESS);
        RenderedGradient shot(image, mask);
        // V = 3, H = 4 (the centre is at width / 2): 9 entries, 0..3 then 4..8.
        GradientRows rows;
        rows.Resize(9);
        GradientStops stops;
        BuildColorStops(spec, 0, 0, &stops);
        // The box keeps two ramps in one row, and both start on the first colour: the vertical one
        // in entries 0 to 3, the horizontal one in 4 to 8.
        RenderColorStops(stops, &rows, 4, 4, 0);
        RenderColorStops(stops, &rows, 5, 5, 4);
        ExpectSame(shot.At(4, 2), Entry(rows, 4), "centre: dx 0 is not below dy 0");
        // Four columns from the centre on the horizontal ramp: 4 + 4 = 8.
        ExpectSame(shot.At(8, 2), Entry(rows, 8), "right edge");
        // Two rows from the centre and no column, so the vertical ramp is used, at entry 2.
        ExpectSame(shot.At(4, 4), Entry(rows, 2), "top middle");
    }
}

TEST_F(GradientTest, RefusalsHandOverNothing)
{
    unsigned long peakBytes = 0, liveBytes = 0, threshold = 0;
    int peak = 0, before = 0, after = 0;
    // Only the fourth value is compared, before and after the refusals; the others are there
    // because the call fills them all.
    PLK_GetStatistics(&peakBytes, &liveBytes, &peak, &before, &threshold);
    struct Case
    {
        const char* what;
        // The lambdas capture nothing and so convert to a plain function pointer, which lets one
        // table hold calls with different arguments.
        VeloqErrorCode (*render)(MemoryHandle*, MemoryHandle*);
    } cases[] = {
        {"box at x 0, one pixel wide",
         [](MemoryHandle* i, MemoryHandle* m) {
             return RenderBoxGradient(1, 5, 0, 2, i, m, GradientSpec());
         }},
        {"box centre outside",
         [](MemoryHandle* i, MemoryHandle* m) {
             return RenderBoxGradient(10, 5, 12, 2, i, m, GradientSpec());
         }},
        {"radial centre outside",
         [](MemoryHandle* i, MemoryHandle* m) {
             return RenderRadialGradient(10, 5, -1, 2, i, m, GradientSpec());
         }},
        {"no size",
         [](MemoryHandle* i, MemoryHandle* m) {
             return RenderLinearGradient(0, 5, i, m, GradientSpec());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both handles start as something other than null, so the checks show that a refusal
        // clears them and does not merely leave them alone. The value is never locked or freed.
        MemoryHandle image = reinterpret_cast<MemoryHandle>(1), mask = image;
        EXPECT_EQ(c.render(&image, &mask), VE_INVALID_PARAMETER);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(mask, nullptr);
    }
    PLK_GetStatistics(&peakBytes, &liveBytes, &peak, &after, &threshold);
    // A renderer that allocated its image before noticing the bad parameter and then returned
    // would leave this number higher.
    EXPECT_EQ(after, before);
}

TEST_F(GradientTest, ExtremeDescriptionsStayInside)
{
    std::vector<GradientSpec> specs(5);
    // The extremes of a 16-bit number, where multiplying a position or turning an angle overflows
    // most easily.
    specs[0].repetitions = 32767;
    specs[1].angle = -32768;
    specs[1].reverse = 1;
    specs[2].angle = 32767;
    specs[2].repetitions = 3;
    // The stops are out of order, lie outside 0 to 100 and have midpoints beyond any sensible
    // range, all in one list.
    specs[2].colorStops = std::vector<ColorStop>{
        {RGB(255, 0, 0), -500, 32767}, {RGB(0, 0, 255), 32767, -32768}, {RGB(0, 255, 0), 3, 100}};
    // The opacity comes first and the position second, so this is -300 percent at 100 and 900
    // percent at 0: outside the range of a byte and in falling order.
    specs[3].opacityStops = std::vector<OpacityStop>{{-300, 100, 0}, {900, 0, 999}};
    specs[3].angle = 45;
    // A single stop has no neighbour to be mixed with.
    specs[4].colorStops = std::vector<ColorStop>{{RGB(1, 2, 3), 50, 50}};
    specs[4].angle = 135;
    specs[4].repetitions = 2;
    struct Size
    {
        // One pixel, single columns and rows, the smallest square and an uneven size: the cases in
        // which a distance or a row length drops to 0 or 1.
        int width, height;
    } sizes[] = {{1, 1}, {1, 300}, {300, 1}, {2, 2}, {61, 37}};
    for (const GradientSpec& spec : specs) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            const int cx = size.width / 2, cy = size.height / 2;
            MemoryHandle image = nullptr, mask = nullptr;
            // The box may refuse a size, as it does for a picture one pixel wide with its centre
            // at 0, so success is not demanded here. The other three shapes must succeed for each
            // spec and size.
            if (RenderBoxGradient(size.width, size.height, cx, cy, &image, &mask, spec) ==
                VE_SUCCESS)
                RenderedGradient done(image, mask);
            ASSERT_EQ(RenderRadialGradient(size.width, size.height, cx, cy, &image, &mask, spec),
                      VE_SUCCESS);
            {
                // Only built to read the layout and free the blocks. The braces end its life
                // before the next shape is given the same two handle variables.
                RenderedGradient done(image, mask);
            }
            ASSERT_EQ(RenderAngularGradient(size.width, size.height, cx, cy, &image, &mask, spec),
                      VE_SUCCESS);
            {
                RenderedGradient done(image, mask);
            }
            ASSERT_EQ(RenderLinearGradient(size.width, size.height, &image, &mask, spec),
                      VE_SUCCESS);
            {
                RenderedGradient done(image, mask);
            }
        }
    }
}

} // namespace
