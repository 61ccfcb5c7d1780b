// Colour cells in a modeless host dialog: the grid's layout, ids and checks, picks reported to
// the parent, right-button drops, the hover tip and its text, and the receiver stack.
#include <common_ui/colour_cells.h>

#include <vdibcore/colour_model.h>

#include <kinemo_testing_ui.h>
#include <testing/virtual_clock.h>

#include "common_ui_test_ids.h"
#include "during_drag.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// Drives two colour grids in a modeless host dialog with simulated mouse input and a virtual
// clock, then exercises the receiver stack without any window. The fixture replaces two
// placeholder controls with an 8 by 2 and a 4 by 1 grid. A click on a cell reaches the host as
// WM_COLOR_PICKED, and the host records it for the test to read, while a right-button drag copies
// a colour from one grid to the other. Hover tests move the clock by exact milliseconds. The
// receiver tests share one static stack, so each has to leave it empty for the next.
class CHost : public CDialog
{
  public:
    CHost() : CDialog(IDD_COLOUR_HOST) {}
    std::vector<std::pair<HWND, COLORREF>> picked;

  protected:
    // wParam carries the window of the grid and lParam the colour. Reports are kept in order of
    // arrival, so a test can check the sender as well as that a single report came.
    afx_msg LRESULT OnPicked(WPARAM wParam, LPARAM lParam)
    {
        picked.emplace_back(reinterpret_cast<HWND>(wParam), static_cast<COLORREF>(lParam));
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHost, CDialog)
ON_MESSAGE(WM_COLOR_PICKED, OnPicked)
END_MESSAGE_MAP()

class ColourCells : public ::testing::Test
{
  protected:
    // Dimensions are set before the windows are created, giving 8 x 2 = 16 and 4 x 1 = 4 cells. A
    // failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_host.Create(IDD_COLOUR_HOST, nullptr));
        m_host.ShowWindow(SW_SHOW);
        m_grid.SetDimensions(8, 2);
        ASSERT_TRUE(m_grid.CreateFromPlaceholder(&m_host, ::GetDlgItem(m_host, IDC_GRID_PLACE)));
        m_other.SetDimensions(4, 1);
        ASSERT_TRUE(
            m_other.CreateFromPlaceholder(&m_host, ::GetDlgItem(m_host, IDC_OTHER_GRID_PLACE)));
        PumpUntilIdle();
    }
    // Destroying the host also destroys its child grids while their C++ objects still exist; the
    // pump then handles what is left in the queue before the members go.
    void TearDown() override
    {
        m_host.DestroyWindow();
        PumpUntilIdle();
    }
    // A point of cell (grid, index) in the client coordinates of window.
    static POINT CellPoint(CColorRadioGrid& grid, int index, HWND window)
    {
        CRect r;
        grid.GetCell(index)->GetWindowRect(&r);
        // The window rectangle is in screen coordinates, so the centre is converted to the given
        // window, which need not be the cell itself: a drag needs points of one cell relative to
        // another.
        POINT p{r.left + r.Width() / 2, r.top + r.Height() / 2};
        ::ScreenToClient(window, &p);
        return p;
    }
    // A right-button drag from cell 0 of the grid to cell index of the other grid; answers the
    // cursor shown over the target when the button was released.
    HCURSOR DragToOther(int index)
    {
        HWND source = m_grid.GetCell(0)->GetSafeHwnd();
        // The steps are handed over before the press below starts the drag. The source cell holds
        // the capture, so the move and the release go to it, with the target's centre expressed in
        // the source's client coordinates.
        RunDuringDrag(m_host, [&](HWND capture) {
            EXPECT_EQ(capture, source);
            POINT at = CellPoint(m_other, index, capture);
            kinemo::testing::MouseMove(capture, at.x, at.y);
            kinemo::testing::MouseUp(capture, at.x, at.y, 1);
        });
        kinemo::testing::MouseDown(source, 2, 2, 1);
        PumpUntilIdle();
        return ::GetCursor();
    }

    // Declared first, so it is in place before the application and the windows are constructed and
    // is destroyed after them.
    kinemo::testing::VirtualClock m_clock;
    CWinApp m_app{"Colour Cells Test"};
    CHost m_host;
    CColorRadioGrid m_grid;
    CColorRadioGrid m_other;
};

TEST_F(ColourCells, TheGridLaysCellsOutRowByRowWithTheirIds)
{
    ASSERT_EQ(m_grid.GetCellCount(), 16);
    EXPECT_EQ(m_grid.GetDlgCtrlID(), IDC_GRID_PLACE);
    // Looking up the placeholder's id now finds the grid, so host code that knows just the id
    // reaches the new window.
    EXPECT_EQ(::GetDlgItem(m_host, IDC_GRID_PLACE), m_grid.GetSafeHwnd());
    // The tab order stays that of the placeholder.
    EXPECT_EQ(::GetWindow(m_grid, GW_HWNDPREV), ::GetDlgItem(m_host, IDC_LABEL));
    // With 8 columns, index 9 is column 9 % 8 = 1 and row 9 / 8 = 1. Its rectangle therefore runs
    // from one cell width and height to two.
    CColorRadio* cell = m_grid.GetCell(9);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetDlgCtrlID(), 521);
    CRect r;
    cell->GetWindowRect(&r);
    m_grid.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(m_grid.GetCellWidth(), m_grid.GetCellHeight(), 2 * m_grid.GetCellWidth(),
                       2 * m_grid.GetCellHeight()));
    EXPECT_EQ(m_grid.GetStyle() & 0xFFFF0000u, 0x50030000u);
    EXPECT_EQ(m_grid.GetExStyle() & WS_EX_CONTROLPARENT, static_cast<DWORD>(WS_EX_CONTROLPARENT));
    // The first cell carries WS_GROUP and WS_TABSTOP and the next one does not, so the keyboard
    // treats the cells as one radio group entered at its start.
    EXPECT_EQ(m_grid.GetCell(0)->GetStyle() & 0xFFFFFFFFu, 0x50001089u | WS_GROUP | WS_TABSTOP);
    EXPECT_EQ(m_grid.GetCell(1)->GetStyle(), 0x50001089u);
    EXPECT_EQ(m_grid.GetCheckedIndex(), 0);
    // Index 16 is one past the last of 16 cells; it gives null, as a negative index does, and is
    // not clamped.
    EXPECT_EQ(m_grid.GetCell(16), nullptr);
    EXPECT_EQ(m_grid.GetCell(-1), nullptr);
    EXPECT_STREQ(cell->GetRuntimeClass()->m_lpszClassName, "CColorRadio");
}

TEST_F(ColourCells, OutOfRangeCellsAndDimensionsAreIgnored)
{
    // Column 1, row 1 maps to index 1 * 8 + 1 = 9.
    m_grid.SetCellColorAt(1, 1, RGB(1, 2, 3));
    EXPECT_EQ(m_grid.GetCell(9)->GetColor(), RGB(1, 2, 3));
    // Column and row need separate range checks: (8, 0) would compute to index 8, a valid cell at
    // the start of the second row, and the loop below would find the wrong colour there.
    for (POINT bad : {POINT{8, 0}, POINT{0, 2}, POINT{-1, 0}})
        m_grid.SetCellColorAt(bad.x, bad.y, RGB(9, 9, 9));
    m_grid.SetCellColor(16, RGB(9, 9, 9));
    // One slot more than there are cells; the last keeps its fill value if GetColors stops at the
    // cell count rather than at the size passed in.
    COLORREF colours[17];
    std::fill(colours, colours + 17, 0x123456);
    m_grid.GetColors(colours, 17);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(colours[i], RGB(9, 9, 9)) << i;
    EXPECT_EQ(colours[16], 0x123456u); // no more than the cells
    CColorRadioGrid grid;
    // A zero in either dimension rejects the whole call: the valid 3 is dropped too and the grid
    // stays at 1 by 1.
    grid.SetDimensions(0, 3);
    EXPECT_EQ(grid.GetColumns(), 1);
    EXPECT_EQ(grid.GetRows(), 1);
    EXPECT_EQ(grid.SetStyleBits(0x3, true), 0x3);
    grid.SetStyleBits(0x1, false);
    EXPECT_EQ(grid.GetStyleBits(), 0x2);
}

TEST_F(ColourCells, TheCheckedCellTakesTheColourAndTheCheckMovesOnAndWraps)
{
    // Cell 0 starts out checked, so it is cleared by hand to leave 15 as the checked cell.
    // Colouring it then moves the check to (15 + 1) % 16 = 0.
    m_grid.GetCell(0)->SetCheck(BST_UNCHECKED);
    m_grid.GetCell(15)->SetCheck(BST_CHECKED);
    m_grid.SetCheckedColor(RGB(10, 20, 30));
    EXPECT_EQ(m_grid.GetCell(15)->GetColor(), RGB(10, 20, 30));
    EXPECT_EQ(m_grid.GetCheckedIndex(), 0);

    // With no cell checked the first takes it and the second is checked.
    m_grid.GetCell(0)->SetCheck(BST_UNCHECKED);
    ASSERT_EQ(m_grid.GetCheckedIndex(), -1);
    m_grid.SetCheckedColor(RGB(40, 50, 60));
    EXPECT_EQ(m_grid.GetCell(0)->GetColor(), RGB(40, 50, 60));
    EXPECT_EQ(m_grid.GetCheckedIndex(), 1);
}

TEST_F(ColourCells, AClickedCellIsReportedToTheParentAndChecked)
{
    m_grid.SetCellColor(3, RGB(200, 100, 50));
    POINT at = CellPoint(m_grid, 3, m_grid.GetCell(3)->GetSafeHwnd());
    kinemo::testing::Click(m_grid.GetCell(3)->GetSafeHwnd(), at.x, at.y);
    PumpUntilIdle();
    ASSERT_EQ(m_host.picked.size(), 1u);
    // The sender is the grid, not the clicked cell, so a parent with several grids can tell them
    // apart.
    EXPECT_EQ(m_host.picked[0].first, m_grid.GetSafeHwnd());
    EXPECT_EQ(m_host.picked[0].second, RGB(200, 100, 50));
    EXPECT_EQ(m_grid.GetCheckedIndex(), 3);
}

TEST_F(ColourCells, TheFaceIsABitmapOfTheColour)
{
    CColorRadio* cell = m_grid.GetCell(2);
    cell->SetColor(RGB(0, 128, 255));
    HBITMAP face = cell->GetBitmap();
    ASSERT_NE(face, nullptr);
    CRect client;
    cell->GetClientRect(&client);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    // The face is selected into a memory DC just to read a pixel. The old object goes back before
    // the DC is deleted, which frees the bitmap from the DC before the cell is recoloured below.
    HGDIOBJ old = ::SelectObject(memory, face);
    EXPECT_EQ(::GetPixel(memory, client.Width() / 2, client.Height() / 2), RGB(0, 128, 255));
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    cell->SetColor(RGB(1, 1, 1));
    EXPECT_NE(cell->GetBitmap(), nullptr);
}

TEST_F(ColourCells, ARightDragDropsOnlyOnAcceptingCells)
{
    // The three colours differ, so both a refused drop and a taken one show in the target cell.
    m_grid.SetCellColor(0, RGB(12, 34, 56));
    m_other.SetCellColor(1, RGB(1, 1, 1));
    m_other.SetCellColor(2, RGB(2, 2, 2));
    m_other.GetCell(2)->m_acceptDrop = 1;

    const HCURSOR refused = DragToOther(1);
    // Predefined system cursors are shared, so loading one again gives the same handle and handles
    // can be compared directly.
    EXPECT_EQ(refused, ::LoadCursorA(nullptr, IDC_NO));
    EXPECT_EQ(m_other.GetCell(1)->GetColor(), RGB(1, 1, 1));
    // A refused drop must also release the mouse, or later input would keep going to the source
    // cell.
    EXPECT_EQ(::GetCapture(), nullptr);

    m_clock.AdvanceAndPump(1000); // no double click
    const HCURSOR taken = DragToOther(2);
    EXPECT_NE(taken, ::LoadCursorA(nullptr, IDC_NO));
    EXPECT_NE(taken, ::LoadCursorA(nullptr, IDC_ARROW)); // the drop cursor of the resources
    EXPECT_EQ(m_other.GetCell(2)->GetColor(), RGB(12, 34, 56));
    // A drop copies the colour; the source cell keeps its own.
    EXPECT_EQ(m_grid.GetCell(0)->GetColor(), RGB(12, 34, 56));
    EXPECT_EQ(m_other.GetCell(2)->SendMessage(WM_COLOR_ACCEPTS_DROP), 1);
    EXPECT_EQ(m_other.GetCell(1)->SendMessage(WM_COLOR_ACCEPTS_DROP), 0);
}

TEST_F(ColourCells, TheTipTextFollowsTheDisplaySettings)
{
    const COLORREF colour = RGB(255, 128, 0);
    // The expected numbers come from the same converter, so this checks the choice of text and its
    // number format, not the colour conversion.
    BYTE h = 0, s = 0, l = 0;
    RgbToHsl(255, 128, 0, &h, &s, &l);
    auto text = [](const char* format, int a, int b, int c) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, a, b, c);
        return std::string(buffer);
    };
    struct Case
    {
        // With -1 the entry is left out of the profile, which tests the defaults: RGB in decimal.
        int rgb; // -1: missing
        int hex;
        std::string expected;
    };
    const Case cases[] = {
        {-1, -1, "R: 255\nG: 128\nB: 0"},
        {1, 1, "R: FF\nG: 80\nB: 0"},
        {0, 0, text("H: %d\nS: %d\nL: %d", h, s, l)},
        {0, 1, text("H: %X\nS: %X\nL: %X", h, s, l)}, // string 20015
    };
    for (const Case& c : cases) {
        // A null entry name deletes the whole section, so a case does not see the settings of the
        // one before it.
        m_app.WriteProfileString("General", nullptr, nullptr);
        if (c.rgb >= 0)
            m_app.WriteProfileInt("General", "DisplayRGB", c.rgb);
        if (c.hex >= 0)
            m_app.WriteProfileInt("General", "DisplayHEX", c.hex);
        EXPECT_EQ(std::string(ColorRadioTipText(colour)), c.expected);
    }
    m_app.WriteProfileString("General", nullptr, nullptr);
}

TEST_F(ColourCells, TheHoverTipShowsAfterHalfASecondAndGoesWithThePointer)
{
    CColorRadio* cell = m_grid.GetCell(5);
    cell->SetColor(RGB(0, 0, 255));
    POINT at = CellPoint(m_grid, 5, cell->GetSafeHwnd());
    kinemo::testing::MouseMove(cell->GetSafeHwnd(), at.x, at.y);
    // 499 ms is the last moment without a tip; the single millisecond after it completes the half
    // second.
    m_clock.AdvanceAndPump(499);
    EXPECT_FALSE(cell->m_tip.IsWindowVisible());
    m_clock.AdvanceAndPump(1);
    ASSERT_TRUE(cell->m_tip.IsWindowVisible());
    EXPECT_STREQ(cell->m_tip.GetText(), "R: 0\nG: 0\nB: 255");
    // The tip shows three lines without taking the focus.
    EXPECT_NE(CWnd::GetFocus(), &cell->m_tip);
    CRect tip = cell->m_tip.GetTipRect();
    EXPECT_GT(tip.Height(), 3 * 8);

    // The centre of cell 0, relative to cell 5, lies five cells to the left and so outside cell 5,
    // although the move is still sent to cell 5.
    POINT away = CellPoint(m_grid, 0, cell->GetSafeHwnd());
    kinemo::testing::MouseMove(cell->GetSafeHwnd(), away.x, away.y);
    m_clock.AdvanceAndPump(500);
    EXPECT_FALSE(cell->m_tip.IsWindowVisible());
    // Once the pointer has left, a zero id shows that the cell no longer holds a hover timer.
    EXPECT_EQ(cell->m_hoverTimer, 0u);
}

struct Receiver : CColorReceiver
{
    std::vector<COLORREF> got;
    void ReceiveColor(COLORREF colour, DWORD) override { got.push_back(colour); }
};

TEST(ColourReceiver, PushesAndPopsInNestedOrder)
{
    Receiver a, b, c;
    ASSERT_EQ(CColorReceiver::GetTop(), nullptr);
    EXPECT_TRUE(a.Register(true));
    EXPECT_TRUE(b.Register(true));
    // Pushing a again would point it at b while b still points at a, turning the list into a loop.
    EXPECT_FALSE(a.Register(true)); // already on the stack
    EXPECT_TRUE(c.Register(true));
    EXPECT_EQ(CColorReceiver::GetTop(), &c);
    EXPECT_FALSE(b.Register(false)); // not on top: refused, nothing changes
    EXPECT_EQ(CColorReceiver::GetTop(), &c);
    EXPECT_EQ(c.m_next, &b);
    EXPECT_TRUE(c.Register(false));
    // Popping clears the link, so a removed receiver keeps no pointer to one that may be destroyed
    // later.
    EXPECT_EQ(c.m_next, nullptr);
    EXPECT_EQ(CColorReceiver::GetTop(), &b);
    EXPECT_TRUE(b.Register(false));
    EXPECT_TRUE(a.Register(false));
    EXPECT_EQ(CColorReceiver::GetTop(), nullptr);
}

TEST(ColourReceiver, AReceiverDestroyedAnywhereLeavesTheStack)
{
    Receiver bottom;
    ASSERT_TRUE(bottom.Register(true));
    {
        Receiver middle;
        ASSERT_TRUE(middle.Register(true));
        Receiver top;
        ASSERT_TRUE(top.Register(true));
        {
            Receiver gone;
            // Not registered: its destruction changes nothing.
        }
        EXPECT_EQ(CColorReceiver::GetTop(), &top);
        // top goes first (declared last), then middle, each from the top.
    }
    EXPECT_EQ(CColorReceiver::GetTop(), &bottom);
    {
        // Allocated on the heap so that it can be destroyed while another receiver is above it,
        // which scoped objects do not allow.
        auto* buried = new Receiver;
        ASSERT_TRUE(buried->Register(true));
        Receiver above;
        ASSERT_TRUE(above.Register(true));
        delete buried; // not on top
        // The destructor unlinks from the middle: above, buried, bottom becomes above, bottom.
        // Otherwise above would keep a pointer to freed memory.
        EXPECT_EQ(above.m_next, &bottom);
        EXPECT_TRUE(above.Register(false));
    }
    EXPECT_EQ(CColorReceiver::GetTop(), &bottom);
    EXPECT_TRUE(bottom.Register(false));
}

} // namespace
} // namespace common_ui_test
