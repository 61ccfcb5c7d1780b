// The hue ring picker: its geometry, the markers of a colour, the ring's pixels, drags with
// and without Shift, the right-button drag out, and the dithered copy of an 8-bit screen.
#include <common_ui/colour_cells.h>
#include <common_ui/colour_wheel.h>

#include <vdibcore/colour_model.h>
#include <vdibcore/dib_view.h>

#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include "common_ui_test_ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// The side is the smaller extent, so 200 by 180 gives 180 with the centre at 90. The square
// reaches 46 pixels each way from the centre pixel: left is 90 - 46 = 44, and right is 90 + 46 + 1
// = 137, because right and bottom are exclusive.
TEST(WheelGeometry, ARectangleGivesTheSquareAreaRingAndSquare)
{
    WheelGeometry g;
    ASSERT_TRUE(ComputeWheelGeometry(200, 180, &g));
    EXPECT_EQ(g.size, 180);
    EXPECT_EQ(g.centreX, 90);
    EXPECT_EQ(g.centreY, 90);
    EXPECT_EQ(g.radius, 78);
    EXPECT_EQ(g.half, 46);
    EXPECT_EQ(g.square.left, 44);
    EXPECT_EQ(g.square.top, 44);
    EXPECT_EQ(g.square.right, 137);
    EXPECT_EQ(g.square.bottom, 137);
    // Below 54 pixels the square has no room.
    EXPECT_FALSE(ComputeWheelGeometry(200, 53, &g));
    EXPECT_TRUE(ComputeWheelGeometry(54, 54, &g));
    // The smallest accepted size must still leave a square at least two pixels wide.
    EXPECT_GE(g.square.right - g.square.left, 2);
}

TEST(WheelGeometry, MarkersAndTheirInversesAgree)
{
    WheelGeometry g;
    ASSERT_TRUE(ComputeWheelGeometry(180, 180, &g));
    // Hue 0 at the top: -77.5 truncates to -77.
    const POINT top = HueMarkerPosition(g, 0);
    EXPECT_EQ(top.x, 90);
    EXPECT_EQ(top.y, 90 - 77);
    // Marker positions are whole pixels, so a hue may come back one step off. Hues wrap at 256:
    // 255 read back as 0 is 255 apart by subtraction but only 1 around the ring, hence the smaller
    // of the two distances.
    for (int hue : {0, 1, 64, 127, 128, 200, 255}) {
        const POINT p = HueMarkerPosition(g, hue);
        const int back = HueAtPoint(g, p.x, p.y);
        const int apart = std::abs(back - hue);
        EXPECT_LE(std::min(apart, 256 - apart), 1) << hue;
    }
    // Full values land on the last pixel inside the square, 136 for a right edge of 137.
    const POINT corner = SquareMarkerPosition(g, 255, 255);
    EXPECT_EQ(corner.x, g.square.right - 1);
    EXPECT_EQ(corner.y, g.square.bottom - 1);
    // Both start outside the value range, so an output left unwritten fails the checks below. The
    // square has 93 pixels for 256 values, nearly 3 values to a pixel, which is why the round trip
    // is allowed 2.
    int s = -1, l = -1;
    SquareValuesAt(g, SquareMarkerPosition(g, 100, 200), &s, &l);
    EXPECT_NEAR(s, 100, 2);
    EXPECT_NEAR(l, 200, 2);
}

// Parent of the picker that keeps each colour reported to it, in order of arrival, so a test can
// compare the last report with the picker's own colour.
class CPickerHost : public CDialog
{
  public:
    CPickerHost() : CDialog(IDD_COLOUR_HOST) {}
    std::vector<COLORREF> picked;

  protected:
    // The colour travels in lParam; wParam is not used here.
    afx_msg LRESULT OnPicked(WPARAM, LPARAM lParam)
    {
        picked.push_back(static_cast<COLORREF>(lParam));
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPickerHost, CDialog)
ON_MESSAGE(WM_COLOR_PICKED, OnPicked)
END_MESSAGE_MAP()

class WheelPicker : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.Create(IDD_COLOUR_HOST, nullptr));
        test_dibs::EnsurePalisk();
        m_host.ShowWindow(SW_SHOW);
    }
    // The Shift state is set through the test library and would outlast a test that stops at a
    // failed ASSERT, so it is released here for each test. Destroying the host takes the picker's
    // child window with it while the C++ members still exist.
    void TearDown() override
    {
        kinemo::testing::SetKeyStateForTesting(VK_SHIFT, false);
        m_host.DestroyWindow();
        PumpUntilIdle();
    }
    bool CreatePicker()
    {
        // The rectangle is 200 by 180, the size worked out in the first geometry test, so the
        // centre is (90, 90) in picker coordinates.
        return m_picker.Create(&m_host, 300, CRect(220, 0, 420, 180)) !=
               FALSE; // clear of the cells
    }

    // Declared first, so the application object is built before the dialog and the picker and
    // destroyed after them.
    CWinApp m_app{"Wheel Test"};
    CPickerHost m_host;
    CColorWheelPicker m_picker;
};

TEST_F(WheelPicker, ColoursPlaceTheirMarkers)
{
    ASSERT_TRUE(CreatePicker());
    m_picker.SetColor(RGB(255, 0, 0));
    EXPECT_EQ(m_picker.RingMarker().x, 90);
    EXPECT_EQ(m_picker.RingMarker().y, 13);
    // SetColor returns the colour it replaces. Grey has no saturation, so its marker sits on the
    // left edge of the square, and the exact grey must come back from GetColor.
    EXPECT_EQ(m_picker.SetColor(RGB(128, 128, 128)), RGB(255, 0, 0));
    EXPECT_EQ(m_picker.SquareMarker().x, m_picker.Geometry().square.left);
    EXPECT_EQ(m_picker.GetColor(), RGB(128, 128, 128));
}

TEST_F(WheelPicker, RingPixelsAreTheSaturatedHues)
{
    ASSERT_TRUE(CreatePicker());
    const WheelGeometry& g = m_picker.Geometry();
    vdibcore::DibView picture(m_picker.Picture(), "colour_wheel_test");
    ASSERT_TRUE(picture);
    for (int hue : {0, 40, 85, 170, 230}) {
        const POINT p = HueMarkerPosition(g, hue);
        const uint8_t* row = picture.RowFromTop(p.y);
        BYTE r = 0, gr = 0, b = 0;
        // The expected colour uses the hue read back from the pixel, not the loop's hue, since
        // rounding to a pixel can shift it by one. The row holds three bytes a pixel in the order
        // blue, green, red.
        HslToRgb(HueAtPoint(g, p.x, p.y), 240, 120, &r, &gr, &b);
        EXPECT_EQ(row[3 * p.x + 2], r) << hue;
        EXPECT_EQ(row[3 * p.x + 1], gr) << hue;
        EXPECT_EQ(row[3 * p.x], b) << hue;
    }
    // The centre of the square is left for the square, the corner for the background.
    const uint8_t* corner = picture.RowFromTop(0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(corner[2], GetRValue(face));
}

TEST_F(WheelPicker, ShiftKeepsTheAxisThatMovedMore)
{
    ASSERT_TRUE(CreatePicker());
    m_picker.SetColor(RGB(200, 100, 50));
    const RECT& s = m_picker.Geometry().square;
    // The press is at (64, 64). The first drag moves 30 across and 10 down, so y stays at 64 and
    // the marker ends at (94, 64); the second moves 5 and 25, so x stays and it ends at (64, 89).
    const POINT press{s.left + 20, s.top + 20};
    kinemo::testing::SetKeyStateForTesting(VK_SHIFT, true);
    kinemo::testing::Drag(m_picker.GetSafeHwnd(), press, POINT{press.x + 30, press.y + 10});
    PumpUntilIdle();
    EXPECT_EQ(m_picker.SquareMarker().x, press.x + 30);
    EXPECT_EQ(m_picker.SquareMarker().y, press.y);
    kinemo::testing::Drag(m_picker.GetSafeHwnd(), press, POINT{press.x + 5, press.y + 25});
    PumpUntilIdle();
    EXPECT_EQ(m_picker.SquareMarker().x, press.x);
    EXPECT_EQ(m_picker.SquareMarker().y, press.y + 25);
    ASSERT_FALSE(m_host.picked.empty());
    EXPECT_EQ(m_host.picked.back(), m_picker.GetColor());
    // Mode 0 means that no drag is left running after the button is released.
    EXPECT_EQ(m_picker.DragMode(), 0);
}

TEST_F(WheelPicker, ARingDragChangesTheHueAndRendersTheSquareAgain)
{
    ASSERT_TRUE(CreatePicker());
    m_picker.SetColor(RGB(255, 0, 0));
    const WheelGeometry& g = m_picker.Geometry();
    const POINT from = HueMarkerPosition(g, 0);
    const POINT to = HueMarkerPosition(g, 85);
    kinemo::testing::Drag(m_picker.GetSafeHwnd(), from, to);
    PumpUntilIdle();
    EXPECT_NEAR(m_picker.m_hue, 85, 1);
    // The square's top-right corner is the new hue at full saturation.
    vdibcore::DibView display(m_picker.DisplayCopy(), "colour_wheel_test");
    ASSERT_TRUE(display);
    const int x = g.square.right - 1;
    // This row is 44 + 46 = 90, the middle of the square, where lightness is about 128; x is the
    // last column, full saturation. The expected colour comes from the hue the drag really
    // reached, so a hue one step off 85 does not matter here.
    const uint8_t* row = display.RowFromTop(g.square.top + g.half);
    BYTE r = 0, gr = 0, b = 0;
    HslToRgb(m_picker.m_hue, 255, 128, &r, &gr, &b);
    EXPECT_NEAR(row[3 * x + 1], gr, 3);
    EXPECT_NEAR(row[3 * x + 2], r, 3);
}

TEST_F(WheelPicker, ARightDragDropsOnlyOnAcceptingCells)
{
    ASSERT_TRUE(CreatePicker());
    m_picker.SetColor(RGB(10, 200, 30));
    CColorRadioGrid cells;
    cells.SetDimensions(2, 1);
    ASSERT_TRUE(cells.CreateFromPlaceholder(&m_host, ::GetDlgItem(m_host, IDC_GRID_PLACE)));
    cells.SetCellColor(0, RGB(1, 1, 1));
    cells.SetCellColor(1, RGB(2, 2, 2));
    // Only cell 1 takes drops. The loop makes the same drag to both cells, so cell 0 must keep its
    // own colour.
    cells.GetCell(1)->m_acceptDrop = 1;
    PumpUntilIdle();
    for (int cell : {0, 1}) {
        CRect r;
        cells.GetCell(cell)->GetWindowRect(&r);
        POINT at = r.CenterPoint();
        // The mouse messages go to the picker throughout the drag, so the cell's centre has to be
        // given in the picker's client coordinates, even though it lies outside the picker.
        m_picker.ScreenToClient(&at);
        kinemo::testing::MouseDown(m_picker.GetSafeHwnd(), 90, 90, 1);
        kinemo::testing::MouseMove(m_picker.GetSafeHwnd(), at.x, at.y);
        kinemo::testing::MouseUp(m_picker.GetSafeHwnd(), at.x, at.y, 1);
        PumpUntilIdle();
    }
    EXPECT_EQ(cells.GetCell(0)->GetColor(), RGB(1, 1, 1));
    EXPECT_EQ(cells.GetCell(1)->GetColor(), RGB(10, 200, 30));
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(WheelPicker, AnEightBitScreenGetsADitheredCopyWithItsPalette)
{
    KinemoSetScreenFormat(1024, 768, 8);
    const bool created = CreatePicker();
    // The 24-bit format is restored before the assertion, since a failed ASSERT leaves the test at
    // once and would keep 8 bits for the tests that follow. The palette and 8-bit copy checked
    // below therefore come from the format in force during creation.
    KinemoSetScreenFormat(1024, 768, 24);
    ASSERT_TRUE(created);
    ASSERT_NE(m_picker.DisplayPalette(), nullptr);
    vdibcore::DibView display(m_picker.DisplayCopy(), "colour_wheel_test");
    ASSERT_TRUE(display);
    EXPECT_EQ(display.bits(), 8u);
    m_picker.Invalidate(TRUE);
    PumpUntilIdle();

    // A second picker created under 24 bits shows the other case: no palette and a 24-bit copy.
    CColorWheelPicker wide;
    ASSERT_TRUE(wide.Create(&m_host, 301, CRect(0, 0, 100, 100)));
    EXPECT_EQ(wide.DisplayPalette(), nullptr);
    vdibcore::DibView copy(wide.DisplayCopy(), "colour_wheel_test");
    EXPECT_EQ(copy.bits(), 24u);
}

TEST_F(WheelPicker, ASmallRectangleIsRefused)
{
    // A height of 50 is under the 54 pixels the geometry needs, so creation itself fails.
    EXPECT_FALSE(m_picker.Create(&m_host, 302, CRect(0, 0, 200, 50)));
}

} // namespace
} // namespace common_ui_test
