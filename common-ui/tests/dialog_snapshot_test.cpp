// The three templates of the library shown with content, as pictures: each dialog is drawn,
// checked for its own marks (the basic colours, the palette cells, the popup's colours), and
// written as a BMP into COMMON_UI_SNAPSHOTS when that folder is named.
#include <common_ui/colour_dialog.h>
#include <common_ui/common_ui_ids.h>
#include <common_ui/palette_dialog.h>
#include <common_ui/recent_colours.h>

#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// Shows and repaints the dialog, then empties the message queue before taking the picture, because
// the picture would otherwise miss painting still waiting there. The file is written only when the
// environment variable is set; the checks work on the returned picture either way.
kinemo::testing::Snapshot Shoot(CWnd& dialog, const char* name)
{
    dialog.ShowWindow(SW_SHOW);
    dialog.Invalidate(TRUE);
    PumpUntilIdle();
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog.GetSafeHwnd());
    if (const char* folder = std::getenv("COMMON_UI_SNAPSHOTS"))
        kinemo::testing::WriteBmp(shot, std::string(folder) + "/" + name + ".bmp");
    return shot;
}

// The picture's pixel at a point of a child's client area.
uint32_t PixelOf(const kinemo::testing::Snapshot& shot, CWnd& dialog, CWnd* child, POINT at)
{
    // The picture starts at the window's outer corner, frame and caption included, so a client
    // point goes to screen coordinates first and then has the window's origin taken off.
    CRect window;
    dialog.GetWindowRect(&window);
    child->ClientToScreen(&at);
    return shot.at(at.x - window.left, at.y - window.top);
}

// A COLORREF keeps red in its low byte, while the picture's pixels keep it in the high one.
// RGB(250, 200, 20) becomes 0xFAC814.
uint32_t Rgb(COLORREF c)
{
    return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

class DialogSnapshots : public ::testing::Test
{
  protected:
    void SetUp() override { test_dibs::EnsurePalisk(); }
    CWinApp m_app{"Snapshot Test"};
};

TEST_F(DialogSnapshots, ColourDialog)
{
    // The starting colour, 255, 128, 0, must appear in the new-colour cell as 0xFF8000. The dialog
    // is created modeless, so the test goes on running while it is shown.
    CColorDlg dialog(RGB(255, 128, 0), 10, nullptr);
    ASSERT_TRUE(dialog.Create(IDD_COMMON_UI_COLOR, nullptr));
    const kinemo::testing::Snapshot shot = Shoot(dialog, "colour_dialog_178");
    CColorRadio* cell = dialog.BasicColors().GetCell(8);
    CRect r;
    cell->GetClientRect(&r);
    EXPECT_EQ(PixelOf(shot, dialog, cell, r.CenterPoint()), 0xFFFF00u);
    CColorRadio* current = dialog.NewCell().GetCell(0);
    current->GetClientRect(&r);
    EXPECT_EQ(PixelOf(shot, dialog, current, r.CenterPoint()), 0xFF8000u);
    dialog.DestroyWindow();
}

TEST_F(DialogSnapshots, PaletteDialog)
{
    // RGBQUAD lists blue, green, red, so entry i has blue i and red 255 - i. No two entries are
    // equal, and a cell painted from the wrong index shows up.
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>((i * 7) & 0xFF),
                             static_cast<BYTE>(255 - i), 0};
    ColorPickerSettings settings;
    settings.bitDepth = 8;
    settings.CopyPalette(palette, 256);
    CPaletteEditDlg dialog;
    dialog.SetSettings(&settings);
    // Index 17 is not the cell sampled below, so marking the selection does not decide the pixel
    // under test.
    dialog.m_selectedIndex = 17;
    ASSERT_TRUE(dialog.Create(IDD_COMMON_UI_PALETTE, nullptr));
    const kinemo::testing::Snapshot shot = Shoot(dialog, "palette_dialog_541");
    const POINT g = dialog.GridOrigin();
    // Cells are 18 pixels apart after a margin of 4, and 7 more goes inside the cell. Column 3 of
    // row 2 is 2 * 16 + 3 = 35, whose colour is red 220, green 245, blue 35.
    const POINT cell{g.x + 4 + 18 * 3 + 7, g.y + 4 + 18 * 2 + 7}; // position 35
    EXPECT_EQ(PixelOf(shot, dialog, &dialog, cell),
              Rgb(RGB(palette[35].rgbRed, palette[35].rgbGreen, palette[35].rgbBlue)));
    dialog.DestroyWindow();
}

TEST_F(DialogSnapshots, RecentColoursPopup)
{
    // These are COLORREF values, so the first, 0x0000FF, is red and is expected as 0xFF0000 in the
    // picture.
    COLORREF standard[10] = {0x0000FF, 0x00FF00, 0xFF0000, 0x737373, 0xB8B8B8,
                             0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF};
    BYTE marks[10] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    COLORREF history[3] = {RGB(10, 120, 200), RGB(250, 200, 20), RGB(90, 40, 160)};
    BYTE historyMarks[3] = {1, 1, 1};
    ColorPickerSettings settings;
    settings.foreground = RGB(20, 20, 20);
    settings.background = RGB(240, 240, 240);
    CRecentColorsPopup popup(10, standard, marks, 3, history, historyMarks, 0, nullptr);
    popup.SetSettings(&settings);
    ASSERT_TRUE(popup.Create(IDD_COMMON_UI_RECENT, nullptr));
    const kinemo::testing::Snapshot shot = Shoot(popup, "recent_colours_542");
    CWnd* red = popup.GetDlgItem(IDC_RECENT_STANDARD_FIRST);
    CRect r;
    red->GetClientRect(&r);
    EXPECT_EQ(PixelOf(shot, popup, red, POINT{3, 2}), 0xFF0000u);
    // Control ids follow the order of the arrays, so the first history id plus 1 is history[1],
    // the yellow.
    CWnd* recent = popup.GetDlgItem(IDC_RECENT_HISTORY_FIRST + 1);
    EXPECT_EQ(PixelOf(shot, popup, recent, POINT{3, 2}), Rgb(RGB(250, 200, 20)));
    popup.DestroyWindow();
}

} // namespace
} // namespace common_ui_test
