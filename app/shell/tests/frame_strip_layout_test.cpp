/*
 * Checks the arithmetic of a strip that shows an animation's frames as one row of cells: sizes and
 * gaps at each zoom, hit testing, scrolling, labels, onion neighbours and the size of the frame
 * window. The geometry tests fill a CStripGeometry with picture, frame count, zoom, label height
 * and client size, mostly through MakeGeometry, and then read derived values from it. The row
 * origin and the columns are derived last because they depend on those inputs. The remaining rules
 * are free functions that get all they need as arguments, so their tests run tables of inputs and
 * expected results without a geometry object.
 */
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_layout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// A 100 x 80 animation of five frames at zoom 1 in a 300 x 200 client with a 20-pixel label
// line: cells of 116 x 96, the row at y = 52.
CStripGeometry MakeGeometry(int zoom = 1, int frames = 5, SIZE client = {300, 200}, int label = 20)
{
    CStripGeometry g;
    g.SetPicture(100, 80);
    g.SetFrameCount(frames);
    g.SetZoom(zoom);
    g.SetLabelHeight(label);
    g.SetClientSize(client);
    // GetRowOrigin uses the cell, label and client heights, so it is read only after all of them
    // are set. For the defaults it gives (200 - 96) / 2 = 52.
    g.SetOrigin(g.GetRowOrigin());
    g.UpdateColumns();
    return g;
}

TEST(StripGeometry, GapByZoom)
{
    // The gap goes in steps and is not proportional to the zoom: 8 pixels at 1, 16 at 2 and 3, and
    // 20 from 4 upwards. Reduced pictures get 4, 2 and then 1 pixel, and zooms 0 and -1 share the
    // gap of -2.
    struct Case
    {
        int zoom, gap;
    } cases[] = {{-24, 1}, {-5, 1}, {-4, 2}, {-3, 2}, {-2, 4}, {-1, 4}, {0, 4},
                 {1, 8},   {2, 16}, {3, 16}, {4, 20}, {5, 20}, {32, 20}};
    for (const Case& c : cases) {
        CStripGeometry g = MakeGeometry(c.zoom);
        EXPECT_EQ(g.GetCellGap().cx, c.gap) << c.zoom;
        EXPECT_EQ(g.GetCellGap().cy, c.gap) << c.zoom;
    }
}

TEST(StripGeometry, CellSizesOfA100By80Animation)
{
    // A cell is the zoomed picture plus a gap on each side. At zoom -3 the picture is 100 / 3 = 33
    // by 80 / 3 = 26, truncated, and the gap of 2 makes the cell 37 x 30.
    struct Case
    {
        int zoom, pictureWidth, pictureHeight, cellWidth, cellHeight;
    } cases[] = {
        {1, 100, 80, 116, 96}, {-2, 50, 40, 58, 48}, {4, 400, 320, 440, 360}, {-3, 33, 26, 37, 30}};
    for (const Case& c : cases) {
        CStripGeometry g = MakeGeometry(c.zoom);
        EXPECT_EQ(g.GetPictureSize().cx, c.pictureWidth) << c.zoom;
        EXPECT_EQ(g.GetPictureSize().cy, c.pictureHeight) << c.zoom;
        EXPECT_EQ(g.GetCellSize().cx, c.cellWidth) << c.zoom;
        EXPECT_EQ(g.GetCellSize().cy, c.cellHeight) << c.zoom;
    }
}

TEST(StripGeometry, PartRectanglesAndCellRectangles)
{
    CStripGeometry g = MakeGeometry();
    // The top and bottom parts take the full width and the side parts only rows 8 to 88, so each
    // corner belongs to the top or bottom and no pixel to two borders. The part code 7 is not
    // known and gives an empty rectangle.
    struct Case
    {
        int part;
        RECT rect;
    } cases[] = {{STRIP_PART_PICTURE, {8, 8, 108, 88}},
                 {STRIP_PART_CELL, {0, 0, 116, 96}},
                 {STRIP_PART_TOP, {0, 0, 116, 8}},
                 {STRIP_PART_BOTTOM, {0, 88, 116, 96}},
                 {STRIP_PART_LEFT, {0, 8, 8, 88}},
                 {STRIP_PART_RIGHT, {108, 8, 116, 88}},
                 {7, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        RECT r = g.GetCellPartRect(c.part);
        EXPECT_EQ(r.left, c.rect.left) << c.part;
        EXPECT_EQ(r.top, c.rect.top) << c.part;
        EXPECT_EQ(r.right, c.rect.right) << c.part;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.part;
    }
    // Cell 2 scrolled by one and a half cells: the picture moves with both.
    g.SetScrollPosition({174, 0});
    RECT r;
    g.GetCellRect(2, &r, STRIP_PART_PICTURE);
    // Cell 2 starts at 2 * 116 = 232 in the row, less the scroll of 174, plus the gap of 8: 66.
    EXPECT_EQ(r.left, 232 - 174 + 8);
    EXPECT_EQ(r.top, 52 + 8);
    POINT origin;
    EXPECT_TRUE(g.GetCellOrigin(2, &origin, true));
    EXPECT_EQ(origin.x, 232 - 174 + 8);
    // Cell 0 now spans -174 to -58, wholly left of the client, and the call reports that with
    // false.
    EXPECT_FALSE(g.GetCellOrigin(0, &origin, false));
}

TEST(StripGeometry, HitTestCodesAndParts)
{
    // The local point counts from the corner of the part that was hit. For (176, 92), x is 176 -
    // 116 - 8 = 52 and y is 92 - 52 - 8 = 32. Indexes run on past both ends of the row and round
    // down: x = -200 lies in cell -2, at 32 from its left edge and so 24 into the picture. Above
    // and below the row no cell applies, and the index is INT_MIN or INT_MAX.
    struct Case
    {
        int scroll;
        POINT point;
        int code, index, part;
        POINT local;
    } cases[] = {
        {0, {10, 40}, STRIP_HIT_ABOVE, INT_MIN, STRIP_PART_NONE, {0, 0}},
        {0, {10, 148}, STRIP_HIT_BELOW, INT_MAX, STRIP_PART_NONE, {0, 0}},
        {0, {176, 92}, STRIP_HIT_FRAME, 1, STRIP_PART_PICTURE, {52, 32}},
        {0, {234, 60}, STRIP_HIT_FRAME, 2, STRIP_PART_LEFT, {2, 0}},
        {0, {3, 53}, STRIP_HIT_FRAME, 0, STRIP_PART_TOP, {3, 1}},
        {0, {5, 142}, STRIP_HIT_FRAME, 0, STRIP_PART_BOTTOM, {5, 2}},
        {0, {228, 60}, STRIP_HIT_FRAME, 1, STRIP_PART_RIGHT, {4, 0}},
        {464, {120, 60}, STRIP_HIT_AFTER_LAST, 5, STRIP_PART_LEFT, {4, 0}},
        {464, {242, 92}, STRIP_HIT_FAR_AFTER, 6, STRIP_PART_PICTURE, {2, 32}},
        {0, {-4, 60}, STRIP_HIT_BEFORE_FIRST, -1, STRIP_PART_RIGHT, {4, 0}},
        {0, {-200, 60}, STRIP_HIT_FAR_BEFORE, -2, STRIP_PART_PICTURE, {24, 0}},
    };
    for (const Case& c : cases) {
        CStripGeometry g = MakeGeometry();
        g.SetScrollPosition({c.scroll, 0});
        int index = 0, part = -1;
        // No case expects a local point of -1, so an output left unwritten fails the check.
        POINT local = {-1, -1};
        EXPECT_EQ(g.HitTest(c.point, &index, &part, &local), c.code)
            << c.point.x << "," << c.point.y;
        EXPECT_EQ(index, c.index) << c.point.x << "," << c.point.y;
        EXPECT_EQ(part, c.part) << c.point.x << "," << c.point.y;
        EXPECT_EQ(local.x, c.local.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(local.y, c.local.y) << c.point.x << "," << c.point.y;
    }
}

TEST(StripGeometry, LocalPointsArePicturePixelsAtTheZoom)
{
    // Zoom 2: cells of 232 x 192, gap 16; zoom -2: cells of 58 x 48, gap 4.
    CStripGeometry in = MakeGeometry(2, 5, {600, 192}, 0);
    int index, part;
    POINT local;
    EXPECT_EQ(in.HitTest({16 + 21, 16 + 9}, &index, &part, &local), STRIP_HIT_FRAME);
    EXPECT_EQ(part, STRIP_PART_PICTURE);
    // 21 screen pixels into the picture at 2:1 is source column 10, and 9 is row 4, both
    // truncated.
    EXPECT_EQ(local.x, 10);
    EXPECT_EQ(local.y, 4);
    CStripGeometry out = MakeGeometry(-2, 5, {600, 48}, 0);
    EXPECT_EQ(out.HitTest({58 + 4 + 5, 4 + 3}, &index, &part, &local), STRIP_HIT_FRAME);
    EXPECT_EQ(index, 1);
    // At 1:2 each screen pixel stands for two source pixels, so 5 and 3 become 10 and 6.
    EXPECT_EQ(local.x, 10);
    EXPECT_EQ(local.y, 6);
}

TEST(StripGeometry, FrameIndexAtPointIsClampedToTheFrames)
{
    CStripGeometry g = MakeGeometry();
    EXPECT_EQ(g.FrameIndexAtPoint({120, 60}), 1);
    EXPECT_EQ(g.FrameIndexAtPoint({-50, 60}), 0);
    g.SetScrollPosition({464, 0});
    // 464 + 250 = 714 lies in cell 6, past the last frame, and is brought back to frame 4.
    EXPECT_EQ(g.FrameIndexAtPoint({250, 60}), 4);
    // With no frames there is nothing to clamp to, and the answer is -1.
    EXPECT_EQ(MakeGeometry(1, 0).FrameIndexAtPoint({10, 60}), -1);
}

TEST(StripGeometry, ColumnsScrollStepsAndRanges)
{
    // In the first case the row is 10 * 116 plus 300 mod 116 = 68, so 1228. The largest position
    // is 1228 - 300 = 928 = 8 * 116, which means that the padding lets the last page start on a
    // cell's edge. In the third case the vertical page is 198, the client's 200 rounded down to a
    // multiple of the zoom step 3.
    struct Case
    {
        int zoom, pictureWidth, frames;
        SIZE client;
        int columns, total, hMax, hLine, hPage, vMax, vLine, vPage;
    } cases[] = {
        // 116-pixel cells in 300 pixels: the row is padded by 300 mod 116.
        {1, 100, 10, {300, 200}, 2, 1228, 928, 116, 232, 0, 1, 200},
        // 400-pixel cells are wider than the client: line 1, page the client.
        {1, 384, 10, {300, 200}, 1, 4000, 3700, 1, 300, 0, 1, 200},
        // A row taller than the client scrolls by the zoom vertically.
        {3, 100, 2, {700, 200}, 2, 2 * 332 + 700 % 332, 0, 332, 664, 272 + 20 - 200, 3, 198},
        // An empty animation still has its columns of empty slots.
        {1, 100, 0, {300, 200}, 2, 68, 0, 116, 232, 0, 1, 200},
    };
    for (const Case& c : cases) {
        CStripGeometry g;
        g.SetPicture(c.pictureWidth, 80);
        g.SetFrameCount(c.frames);
        g.SetZoom(c.zoom);
        g.SetLabelHeight(20);
        g.SetClientSize(c.client);
        // The columns must be up to date before the scroll layout is computed and the visible
        // ranges are read.
        g.UpdateColumns();
        StripScrollLayout layout = g.ComputeScrollLayout();
        EXPECT_EQ(g.GetColumns(), c.columns) << c.pictureWidth << " zoom " << c.zoom;
        EXPECT_EQ(layout.totalWidth, c.total) << c.pictureWidth << " zoom " << c.zoom;
        EXPECT_EQ(layout.hMax, c.hMax) << c.pictureWidth << " zoom " << c.zoom;
        EXPECT_EQ(layout.hLine, c.hLine) << c.pictureWidth << " zoom " << c.zoom;
        EXPECT_EQ(layout.hPage, c.hPage) << c.pictureWidth << " zoom " << c.zoom;
        EXPECT_EQ(layout.vMax, c.vMax) << c.pictureWidth << " zoom " << c.zoom;
        EXPECT_EQ(layout.vLine, c.vLine) << c.pictureWidth << " zoom " << c.zoom;
        EXPECT_EQ(layout.vPage, c.vPage) << c.pictureWidth << " zoom " << c.zoom;
        int first, last;
        g.GetVisibleRange(&first, &last);
        // Both ends are included, so the range holds one cell more than fit whole, for the one cut
        // off at the edge.
        EXPECT_EQ(last - first, c.columns);
        g.GetVisibleFrameRange(&first, &last);
        // The frame range stops at the last frame; with no frames its end is -1.
        EXPECT_EQ(last, std::min(c.columns, c.frames - 1));
    }
}

TEST(StripGeometry, RowOriginByClientHeight)
{
    struct Case
    {
        // The row is centred unless fewer than the label's 20 pixels would then remain under it,
        // and it never starts above 0. Height 137 gives 41 / 2 = 20, height 130 gives 130 - 96 -
        // 20 = 14 instead of 17, and height 100 gives 0.
        int height, y;
    } cases[] = {{200, 52}, {137, 20}, {136, 20}, {130, 14}, {117, 1}, {116, 0}, {100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeGeometry(1, 5, {300, c.height}).GetRowOrigin().y, c.y) << c.height;
}

TEST(StripGeometry, LabelsOffTakeNoHeightAndNoVerticalRange)
{
    EXPECT_EQ(StripLabelHeight(false, 13, 13, 3), 0);
    // The text's height and a quarter of the line's, truncated.
    EXPECT_EQ(StripLabelHeight(true, 13, 13, 2), 13 + 3);
    // A cell of 96 in a client of 90 leaves 6 pixels to scroll, and a label line adds its 20.
    EXPECT_EQ(MakeGeometry(1, 5, {300, 90}, 0).ComputeScrollLayout().vMax, 6);
    EXPECT_EQ(MakeGeometry(1, 5, {300, 90}, 20).ComputeScrollLayout().vMax, 26);
}

TEST(StripGeometry, ScrollPositionKeptAcrossAZoomChange)
{
    struct Case
    {
        // The old position splits into whole cells and an offset: 368 in cells of 116 is frame 3
        // and 20 pixels. At zoom 4 the new cell of 440 is wider than the client, so the offset
        // grows to 20 * 4 = 80. From zoom 4 to 2 an offset of 80 shrinks to 40.
        int position, oldCell, oldZoom, newCell, newZoom, client, expected;
    } cases[] = {
        // Frame 3 stays at the left edge; narrow cells drop the offset.
        {3 * 116 + 20, 116, 1, 232, 2, 300, 3 * 232},
        {3 * 116 + 20, 116, 1, 58, -2, 300, 3 * 58},
        // Cells wider than the client keep the offset at the picture's new scale.
        {3 * 116 + 20, 116, 1, 440, 4, 300, 3 * 440 + 80},
        {3 * 58 + 10, 58, -2, 440, 4, 300, 3 * 440 + 80},
        {2 * 440 + 80, 440, 4, 232, 2, 200, 2 * 232 + 40},
        {0, 116, 1, 440, 4, 300, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPositionAfterZoom(c.position, c.oldCell, c.oldZoom, c.newCell, c.newZoom,
                                          c.client),
                  c.expected)
            << c.position << " " << c.oldZoom << " -> " << c.newZoom;
}

TEST(StripLabels, LabelByCellWidth)
{
    CString longFormat, numberFormat;
    ASSERT_TRUE(longFormat.LoadString(IDS_FRAME_LABEL));
    ASSERT_TRUE(numberFormat.LoadString(IDS_FRAME_NUMBER_LABEL));
    // Ten pixels a character.
    auto measure = [](const CString& text) { return 10 * text.GetLength(); };
    // The long label needs room for the last frame's number with a delay of 888. The first case
    // gives a cell exactly that wide, the narrowest expected to show it.
    CString widest;
    widest.Format(longFormat, 12, 888);
    struct Case
    {
        int index, count, delay, width;
        std::string expected;
    } cases[] = {
        // Wide cells: number and delay.
        {4, 12, 7, widest.GetLength() * 10, ""},
        // 12 frames in 60-pixel cells: numbers only.
        {0, 12, 7, 60, "1"},
        {11, 12, 7, 60, "12"},
        // The number of 100 frames is 30 pixels wide in 20-pixel cells: every third frame.
        {2, 100, 7, 20, "3"},
        {3, 100, 7, 20, ""},
        {5, 100, 7, 20, "6"},
        {8, 100, 7, 20, "9"},
        // So narrow that k is 0: no labels at all.
        {0, 5, 7, 0, ""},
    };
    // The long text comes from a string resource, so its expected value is formatted here and not
    // written in the table. Index 4 marks that case and must stay unique among the cases.
    for (Case& c : cases) {
        if (c.index == 4) {
            CString text;
            text.Format(longFormat, 5, 7);
            c.expected = static_cast<LPCSTR>(text);
        }
        CString label =
            ChooseFrameLabel(longFormat, numberFormat, c.index, c.count, c.delay, c.width, measure);
        EXPECT_EQ(std::string(static_cast<LPCSTR>(label)), c.expected)
            << c.index << " of " << c.count << " in " << c.width;
    }
}

TEST(StripOnion, NeighboursByModeCountAndWrap)
{
    // Without wrap the ends of the animation limit each side. With wrap both sides together can
    // show at most frames - 1 others, and d is before + after - frames. For 4 frames 2 + 2 is one
    // too many, and the side after gives way first, leaving 2 and 1.
    struct Case
    {
        int mode, count;
        bool wrap;
        int frames, index, before, after;
    } cases[] = {
        {ONION_BOTH, 2, false, 3, 1, 1, 1},
        // Wrapped, 2 + 2 - 3 = 1: one less on each side.
        {ONION_BOTH, 2, true, 3, 1, 1, 1},
        {ONION_PREVIOUS, 1, false, 5, 0, 0, 0},
        {ONION_PREVIOUS, 2, false, 5, 1, 1, 0},
        {ONION_PREVIOUS, 2, true, 5, 0, 2, 0},
        {ONION_FOLLOWING, 2, false, 5, 4, 0, 0},
        {ONION_FOLLOWING, 3, true, 5, 4, 0, 3},
        {ONION_FOLLOWING, 3, false, 5, 1, 0, 3},
        // d = 0: one less after.
        {ONION_BOTH, 2, true, 4, 0, 2, 1},
        // d = 2: one less before, two less after.
        {ONION_BOTH, 3, true, 4, 0, 2, 1},
        // d = 3: two less on each side.
        {ONION_BOTH, 4, true, 5, 0, 2, 2},
        // A single frame has no neighbours.
        {ONION_BOTH, 1, true, 1, 0, 0, 0},
        {ONION_BOTH, 1, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        OnionNeighbours n = ComputeOnionNeighbours(c.mode, c.count, c.wrap, c.frames, c.index);
        EXPECT_EQ(n.before, c.before)
            << c.mode << " " << c.count << " " << c.wrap << " " << c.frames << " " << c.index;
        EXPECT_EQ(n.after, c.after)
            << c.mode << " " << c.count << " " << c.wrap << " " << c.frames << " " << c.index;
        // No frame is shown twice, nor the frame itself.
        if (c.wrap && c.frames > 0) {
            std::vector<int> seen(c.frames, 0);
            // The frame itself is marked first. Each neighbour must find its mark at 0 and then
            // raises it, so a repeat on either side fails.
            seen[c.index] = 1;
            for (int k = 1; k <= n.before; ++k)
                EXPECT_EQ(seen[OnionNeighbourIndex(c.index, -k, c.frames)]++, 0);
            for (int k = 1; k <= n.after; ++k)
                EXPECT_EQ(seen[OnionNeighbourIndex(c.index, k, c.frames)]++, 0);
        }
    }
}

TEST(StripOnion, LevelsFromPercent)
{
    // Percentages are scaled to 0..255 with halves rounded up: 30 gives 76.5 and so 77, 10 gives
    // 25.5 and so 26. Values outside 0..100 are clamped.
    EXPECT_EQ(OnionLevelFromPercent(30), 77);
    EXPECT_EQ(OnionLevelFromPercent(20), 51);
    EXPECT_EQ(OnionLevelFromPercent(10), 26);
    EXPECT_EQ(OnionLevelFromPercent(100), 255);
    EXPECT_EQ(OnionLevelFromPercent(0), 0);
    EXPECT_EQ(OnionLevelFromPercent(250), 255);
    EXPECT_EQ(OnionLevelFromPercent(-5), 0);
    // Neighbour indexes wrap at both ends: one before frame 0 of 5 is frame 4, and two after frame
    // 4 is 6 - 5 = 1.
    EXPECT_EQ(OnionNeighbourIndex(0, -1, 5), 4);
    EXPECT_EQ(OnionNeighbourIndex(4, 2, 5), 1);
}

TEST(StripFrameWindow, SizeForTheRowClampedToTheClient)
{
    StripFrameMetrics m{4, 4, 19, 16, 17};
    SIZE cell = {116, 96};
    // The limit in each direction is the client's size less the window's corner and 2 more pixels:
    // 150 - 10 - 2 = 138 and 500 - 10 - 2 = 488. Clamping one direction calls for a scroll bar
    // that takes room in the other, so two frames in the low client get 17 pixels of extra width.
    struct Case
    {
        int frames;
        SIZE client;
        POINT topLeft;
        SIZE expected;
    } cases[] = {
        {5, {1000, 700}, {0, 0}, {5 * 116 + 8 + 4, 8 + 6 + 19 + 16 + 20 + 96}},
        // No frames: room for one cell.
        {0, {1000, 700}, {0, 0}, {116 + 12, 165}},
        // Too tall: clamped, with room for the vertical scroll bar.
        {2, {1000, 150}, {10, 10}, {2 * 116 + 12 + 17, 138}},
        // Too wide: clamped, the horizontal bar's height added while it fits.
        {20, {500, 700}, {10, 10}, {488, 165 + 16}},
        // Both: the height stays at the client's.
        {20, {400, 150}, {10, 10}, {388, 138}},
    };
    for (const Case& c : cases) {
        SIZE size = ComputeStripFrameSize(c.frames, cell, 20, m, c.client, c.topLeft);
        EXPECT_EQ(size.cx, c.expected.cx) << c.frames << " in " << c.client.cx;
        EXPECT_EQ(size.cy, c.expected.cy) << c.frames << " in " << c.client.cx;
    }
}

} // namespace
