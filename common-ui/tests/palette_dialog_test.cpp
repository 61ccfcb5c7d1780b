// The palette dialog: the grid picture at each depth, hit testing, the preselection and its
// frame, sort changes, the information items, and a modal run through the swatch's picker.
#include <common_ui/colour_swatch.h>
#include <common_ui/common_ui_ids.h>
#include <common_ui/palette_dialog.h>

#include <vdibcore/dib_view.h>

#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// RGBQUAD lists blue first, so entry i has blue i, green 255 - i and red i / 2: entry 12 is red 6,
// green 243, blue 12, which later tests rely on.
std::vector<RGBQUAD> Ramp(int count)
{
    std::vector<RGBQUAD> palette(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        palette[static_cast<size_t>(i)] =
            RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
    return palette;
}

std::string ItemText(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return static_cast<LPCSTR>(text);
}

TEST(PaletteGrid, ThePictureHoldsEachCellsIndexAtEveryDepth)
{
    test_dibs::EnsurePalisk();
    for (int depth : {1, 4, 8}) {
        SCOPED_TRACE(depth);
        const int entries = 1 << depth;
        int order[256];
        // The table spans 256 positions at every depth. The mask keeps values inside the palette
        // once i passes entries - 1: at depth 4 both position 0 and position 16 hold 15.
        for (int i = 0; i < 256; ++i)
            order[i] = (entries - 1 - i) & (entries - 1); // reversed, to see the order used
        const std::vector<RGBQUAD> palette = Ramp(std::min(entries, 3));
        MemoryHandle dib = BuildPaletteGridDib(
            depth, palette.data(), static_cast<int>(palette.size()), order, RGB(10, 20, 30));
        ASSERT_NE(dib, nullptr);
        {
            // The inner block ends the view before PLK_GlobalFree releases the memory it looks
            // into.
            vdibcore::DibView view(dib, "palette_dialog_test");
            ASSERT_TRUE(view);
            const SIZE grid = PaletteGridSize(depth);
            EXPECT_EQ(view.width(), grid.cx * 18);
            EXPECT_EQ(view.height(), grid.cy * 18);
            EXPECT_EQ(view.header()->biClrUsed, static_cast<DWORD>(entries));
            // Entries past the palette are the padding colour.
            const RGBQUAD* table = view.colours();
            EXPECT_EQ(table[0].rgbRed, palette[0].rgbRed);
            if (entries > 3) {
                EXPECT_EQ(table[3].rgbRed, 10);
                EXPECT_EQ(table[entries - 1].rgbBlue, 30);
            }
            // Probes the middle of each 18-pixel cell, 16 cells to a row: position 17 is read at x
            // 27, y 27.
            for (int p = 0; p < grid.cx * grid.cy; ++p) {
                const int x = (p % 16) * 18 + 9;
                const int y = (p / 16) * 18 + 9;
                const uint8_t* row = view.RowFromTop(y);
                int index = 0;
                // Unpacks one pixel from a packed row. At depth 1 the leftmost pixel is the top
                // bit, so x 9 is bit 6 of byte 1. At depth 4 an odd x is the low nibble, so x 9 is
                // the low half of byte 4.
                if (depth == 1)
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                else if (depth == 4)
                    index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF;
                else
                    index = row[x];
                ASSERT_EQ(index, order[p]) << p;
            }
        }
        PLK_GlobalFree(dib, "palette_dialog_test", __LINE__);
    }
    int order[256] = {};
    EXPECT_EQ(BuildPaletteGridDib(24, nullptr, 0, order, 0), nullptr);
}

TEST(PaletteGrid, TheInformationTextsFollowModeAndDisplay)
{
    const RGBQUAD orange{0, 128, 255, 0};
    PaletteEntryTexts texts = DescribePaletteEntry(12, orange, 0, 1);
    EXPECT_STREQ(texts.index, "12");
    // The hexadecimal components are not zero-padded (B:0), while the HTML form pads each channel
    // to two digits (00).
    EXPECT_STREQ(texts.components, "R:FF, G:80, B:0");
    EXPECT_STREQ(texts.html, "#FF8000");
    EXPECT_STREQ(DescribePaletteEntry(12, orange, 0, 0).components, "R:255, G:128, B:0");
    EXPECT_EQ(std::string(DescribePaletteEntry(3, orange, 1, 0).components).rfind("H:", 0), 0u);
}

class PaletteDialog : public ::testing::Test
{
  protected:
    // Fills the palette, then the settings, then the dialog. The selection is set before Create,
    // so that the dialog finds it when it starts up, and pending messages are handled before the
    // tests look.
    void Open(int depth, int count, int preselect, bool grey = false)
    {
        test_dibs::EnsurePalisk();
        m_palette = Ramp(count);
        if (grey) {
            for (int i = 0; i < count; ++i)
                m_palette[static_cast<size_t>(i)] =
                    RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        }
        m_settings.bitDepth = depth;
        m_settings.CopyPalette(m_palette.data(), count);
        m_settings.displayMode = 1;
        m_dialog.SetSettings(&m_settings);
        m_dialog.m_selectedIndex = preselect;
        ASSERT_TRUE(m_dialog.Create(IDD_COMMON_UI_PALETTE, nullptr));
        m_dialog.ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        if (m_dialog.GetSafeHwnd() != nullptr)
            m_dialog.DestroyWindow();
        PumpUntilIdle();
    }
    // Client point 7 pixels into a cell both ways, past the grid's 4-pixel margin. Position 17 is
    // column 1, row 1, so it gives the origin plus 29 in each direction.
    POINT Cell(int position)
    {
        const POINT g = m_dialog.GridOrigin();
        return POINT{g.x + 4 + 18 * (position % 16) + 7, g.y + 4 + 18 * (position / 16) + 7};
    }
    // The frame pixel of a position: the top-left corner of its outline.
    uint32_t FramePixel(int position)
    {
        // The snapshot starts at the window's corner, but GridOrigin is in client coordinates; the
        // distance between the two screen corners converts one to the other. The sample lies 8
        // pixels along the outline's top edge.
        const kinemo::testing::Snapshot shot =
            kinemo::testing::SnapshotWindow(m_dialog.GetSafeHwnd());
        CRect window, client(0, 0, 0, 0);
        m_dialog.GetWindowRect(&window);
        m_dialog.ClientToScreen(&client);
        const POINT g = m_dialog.GridOrigin();
        return shot.at(client.left - window.left + g.x + 2 + 18 * (position % 16) + 8,
                       client.top - window.top + g.y + 2 + 18 * (position / 16));
    }

    // Members are destroyed in reverse order, so the dialog goes before the settings it was given
    // a pointer to, and the application object goes last.
    CWinApp m_app{"Palette Dialog Test"};
    std::vector<RGBQUAD> m_palette;
    ColorPickerSettings m_settings;
    CPaletteEditDlg m_dialog;
};

TEST_F(PaletteDialog, AFourBitPaletteIsOneRowAndClicksBelowItSelectNothing)
{
    Open(4, 16, -1);
    const POINT g = m_dialog.GridOrigin();
    EXPECT_EQ(m_dialog.HitTest(Cell(15).x, Cell(15).y), 15);
    EXPECT_EQ(m_dialog.HitTest(Cell(0).x, g.y + 4 + 18 + 3), -1);
    // One pixel short of the first cell, which begins 4 pixels from the origin.
    EXPECT_EQ(m_dialog.HitTest(g.x + 3, Cell(0).y), -1);
    kinemo::testing::Click(m_dialog.GetSafeHwnd(), Cell(0).x, g.y + 4 + 18 + 3);
    PumpUntilIdle();
    EXPECT_EQ(m_dialog.m_selectedIndex, -1);
    EXPECT_EQ(ItemText(m_dialog, IDC_PALETTE_INDEX), "");
    kinemo::testing::Click(m_dialog.GetSafeHwnd(), Cell(12).x, Cell(12).y);
    PumpUntilIdle();
    EXPECT_EQ(m_dialog.m_selectedIndex, 12);
    EXPECT_EQ(m_dialog.m_selectedColor,
              RGB(m_palette[12].rgbRed, m_palette[12].rgbGreen, m_palette[12].rgbBlue));
    EXPECT_EQ(ItemText(m_dialog, IDC_PALETTE_INDEX), "12");
    EXPECT_EQ(ItemText(m_dialog, IDC_PALETTE_HTML), "#06F30C");
}

TEST_F(PaletteDialog, PositionsPastTheEntryCountAreNotCells)
{
    // Depth 8 has room for 256 positions, but only 20 are in use. Position 19 is the last hit; 20
    // sits right beside it in the same row and must already miss.
    Open(8, 20, -1);
    EXPECT_EQ(m_dialog.HitTest(Cell(19).x, Cell(19).y), 19);
    EXPECT_EQ(m_dialog.HitTest(Cell(20).x, Cell(20).y), -1);
    EXPECT_EQ(m_dialog.HitTest(Cell(255).x, Cell(255).y), -1);
}

TEST_F(PaletteDialog, ThePreselectionIsFramed)
{
    Open(8, 256, 255);
    EXPECT_EQ(m_dialog.m_selectedPosition, 255);
    EXPECT_EQ(FramePixel(255), 0u);
    EXPECT_EQ(ItemText(m_dialog, IDC_PALETTE_INDEX), "255");
    // The neighbour must not be black at the same spot, or the frame check would also pass on a
    // grid that is dark everywhere.
    EXPECT_NE(FramePixel(254), 0u);
}

TEST_F(PaletteDialog, ASortChangeKeepsTheSelectionAndMovesItsFrame)
{
    Open(8, 256, 10, true); // luminance grows with the index
    ASSERT_EQ(m_dialog.m_selectedPosition, 10);
    HWND combo = ::GetDlgItem(m_dialog, IDC_PALETTE_SORT);
    ASSERT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    ::SendMessageA(combo, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no notification to the parent, so the test sends the one a user's choice
    // would cause.
    m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PALETTE_SORT, CBN_SELENDOK),
                         reinterpret_cast<LPARAM>(combo));
    PumpUntilIdle();
    EXPECT_EQ(m_settings.sortOrder, 1);
    EXPECT_EQ(m_settings.storeSortOrder, 1);
    EXPECT_EQ(m_dialog.m_selectedIndex, 10);
    const int position = m_dialog.m_selectedPosition;
    // The new order runs from bright to dark, so index 10 lands at 255 - 10 = 245. The ASSERT
    // stops the test before a wrong position is used to index m_displayOrder.
    ASSERT_EQ(position, 245);
    EXPECT_EQ(m_dialog.m_displayOrder[position], 10);
    EXPECT_EQ(FramePixel(position), 0u);
    EXPECT_NE(FramePixel(10), 0u);
}

TEST_F(PaletteDialog, TheSwatchsPaletteBranchRunsItModally)
{
    test_dibs::EnsurePalisk();
    m_palette = Ramp(16);
    m_settings.bitDepth = 4;
    m_settings.CopyPalette(m_palette.data(), 16);
    CColorSwatch swatch(1, true, false);
    swatch.SetImageFormat(&m_settings);
    // The script has to be in place before ColorChooser, which does not return until the dialog
    // closes. It runs inside that modal loop and ends it with IDOK.
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        CPaletteEditDlg* running = CPaletteEditDlg::GetCurrent();
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(running->m_selectedIndex, 2);
        const POINT g = running->GridOrigin();
        kinemo::testing::Click(dialog, g.x + 4 + 18 * 5 + 7, g.y + 11);
        PumpUntilIdle();
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    COLORREF chosen = 0;
    int index = -1;
    ASSERT_EQ(swatch.ColorChooser(0, &chosen, 2, &index, 10, false), 1);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(chosen, RGB(m_palette[5].rgbRed, m_palette[5].rgbGreen, m_palette[5].rgbBlue));
    EXPECT_EQ(CPaletteEditDlg::GetCurrent(), nullptr);
}

} // namespace
} // namespace common_ui_test
