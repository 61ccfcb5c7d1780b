/*
 * Tests the RGB to HSL conversion directly, and the colour dialog by running ChooseColorA with a
 * script that drives its controls. The call is modal, so each script is registered before it and
 * does its work while the call blocks. Scripts store what they see in locals captured by
 * reference, and the expectations run after the dialog has closed. The dialog tests share a
 * fixture whose record they adjust as needed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "comdlg/colour_model.h"
#include "commdlg.h"
#include "kinemo_testing_ui.h"
#include "testing/common_dialogs.h"
#include "windows.h"

namespace {

using kinemo::testing::ScopedDialogScripts;

TEST(ColourModel, HslRoundTripsWithinOneStep)
{
    struct Case
    {
        COLORREF colour;
        int hue, saturation, luminance;
    };
    // The hue circle has 240 steps, so green, a third of the way round, is 80. Grey 128 gives 128
    // * 240 / 255 = 120.47, so 120, and the way back gives 127.5, which has to round up to match
    // exactly.
    const Case known[] = {
        {RGB(255, 0, 0), 0, 240, 120},   {RGB(0, 255, 0), 80, 240, 120},
        {RGB(0, 0, 255), 160, 240, 120}, {RGB(255, 255, 255), 0, 0, 240},
        {RGB(0, 0, 0), 0, 0, 0},         {RGB(128, 128, 128), 0, 0, 120},
    };
    for (const Case& c : known) {
        kinemo::comdlg::Hsl hsl = kinemo::comdlg::HslOfRgb(c.colour);
        EXPECT_EQ(hsl.hue, c.hue) << std::hex << c.colour;
        EXPECT_EQ(hsl.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_EQ(hsl.luminance, c.luminance) << std::hex << c.colour;
        EXPECT_EQ(kinemo::comdlg::RgbOfHsl(hsl), c.colour);
    }
    // The strides all land on 255, giving 16 * 6 * 4 = 384 colours. Each channel may differ by 3,
    // because the 0 to 240 scales are coarser than 0 to 255.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 85) {
                COLORREF back = kinemo::comdlg::RgbOfHsl(kinemo::comdlg::HslOfRgb(RGB(r, g, b)));
                EXPECT_LE(std::abs(GetRValue(back) - r), 3) << r << "," << g << "," << b;
                EXPECT_LE(std::abs(GetGValue(back) - g), 3) << r << "," << g << "," << b;
                EXPECT_LE(std::abs(GetBValue(back) - b), 3) << r << "," << g << "," << b;
            }
}

UINT_PTR CALLBACK CountingHook(HWND, UINT message, WPARAM, LPARAM lParam);
// Globals, since a plain callback has nowhere to keep state; the counter is reset by the test that
// installs the hook.
int g_hookInits = 0;
LPARAM g_hookRecord = 0;
UINT_PTR CALLBACK CountingHook(HWND, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ++g_hookInits;
        g_hookRecord = lParam;
    }
    return FALSE;
}

class ColourDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (size_t i = 0; i < m_custom.size(); ++i)
            m_custom[i] = RGB(255, 255, 255);
        m_cc.lStructSize = sizeof m_cc;
        m_cc.rgbResult = RGB(10, 20, 30);
        m_cc.lpCustColors = m_custom.data();
        m_cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    }
    CHOOSECOLORA m_cc{};
    std::array<COLORREF, 16> m_custom{};
};

TEST_F(ColourDialogTest, CustomColoursAreKeptOnOKAndUntouchedOnCancel)
{
    for (int answer : {IDOK, IDCANCEL}) {
        // Taken afresh on each pass, since the OK pass leaves slot 0 changed for the Cancel pass.
        std::array<COLORREF, 16> before = m_custom;
        int shownRed = -1;
        ScopedDialogScripts scripts({[&](HWND dialog) {
            // Read before typing, so it shows the red of rgbResult that CC_RGBINIT asked for.
            shownRed = static_cast<int>(GetDlgItemInt(dialog, COLOR_RED, nullptr, FALSE));
            kinemo::testing::SetDialogText(dialog, COLOR_RED, "200");
            kinemo::testing::SetDialogText(dialog, COLOR_GREEN, "100");
            kinemo::testing::SetDialogText(dialog, COLOR_BLUE, "50");
            kinemo::testing::PressDialogButton(dialog, COLOR_ADD);
            kinemo::testing::PressDialogButton(dialog, answer);
        }});
        BOOL chosen = ChooseColorA(&m_cc);
        EXPECT_EQ(shownRed, 10);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        if (answer == IDOK) {
            EXPECT_TRUE(chosen);
            EXPECT_EQ(m_cc.rgbResult, RGB(200, 100, 50));
            EXPECT_EQ(m_custom[0], RGB(200, 100, 50));
            for (size_t i = 1; i < 16; ++i)
                EXPECT_EQ(m_custom[i], before[i]);
            // Back to the starting colour, or the Cancel pass would open on red 200 and fail the
            // check for 10.
            m_cc.rgbResult = RGB(10, 20, 30);
        } else {
            EXPECT_FALSE(chosen);
            EXPECT_EQ(m_custom, before);
            EXPECT_EQ(m_cc.rgbResult, RGB(10, 20, 30));
        }
    }
}

TEST_F(ColourDialogTest, BasicCellsChooseAndTheHueEditsFollowTheColour)
{
    // CC_FULLOPEN is left out so that the dialog starts narrow and pressing COLOR_MIX has a width
    // to add.
    m_cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    m_cc.lpfnHook = CountingHook;
    g_hookInits = 0;
    int hue = -1, saturation = -1, width = 0, fullWidth = 0;
    bool mixEnabled = false;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        RECT r;
        GetWindowRect(dialog, &r);
        width = r.right - r.left;
        mixEnabled = IsWindowEnabled(GetDlgItem(dialog, COLOR_MIX)) != FALSE;
        kinemo::testing::PressDialogButton(dialog, COLOR_MIX);
        GetWindowRect(dialog, &r);
        fullWidth = r.right - r.left;
        // The second basic row's first cell is pure red.
        RECT basic;
        GetWindowRect(GetDlgItem(dialog, COLOR_BOX1), &basic);
        // The mouse messages go to the dialog, so the box's screen corners become the dialog's
        // client coordinates; 2 is the number of points in a RECT.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&basic), 2);
        // Eight columns by six rows. For a 160 by 120 box the cells are 20 by 20 and the click
        // lands 10 across and 30 down, in the middle of the second row's first cell.
        int cellW = (basic.right - basic.left) / 8, cellH = (basic.bottom - basic.top) / 6;
        SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON,
                     MAKELPARAM(basic.left + cellW / 2, basic.top + cellH + cellH / 2));
        SendMessageA(dialog, WM_LBUTTONUP, 0,
                     MAKELPARAM(basic.left + cellW / 2, basic.top + cellH + cellH / 2));
        hue = static_cast<int>(GetDlgItemInt(dialog, COLOR_HUE, nullptr, FALSE));
        saturation = static_cast<int>(GetDlgItemInt(dialog, COLOR_SAT, nullptr, FALSE));
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(ChooseColorA(&m_cc));
    EXPECT_EQ(g_hookInits, 1);
    EXPECT_EQ(g_hookRecord, reinterpret_cast<LPARAM>(&m_cc));
    EXPECT_TRUE(mixEnabled);
    EXPECT_GT(fullWidth, width + 100);
    EXPECT_EQ(m_cc.rgbResult, RGB(255, 0, 0));
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(saturation, 240);
}

TEST_F(ColourDialogTest, PreventFullOpenKeepsTheDialogClosed)
{
    m_cc.Flags = CC_PREVENTFULLOPEN;
    // Starts as true so that the expectation fails if the script does not run.
    bool mixEnabled = true;
    int width = 0, after = 0;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        RECT r;
        GetWindowRect(dialog, &r);
        width = r.right - r.left;
        mixEnabled = IsWindowEnabled(GetDlgItem(dialog, COLOR_MIX)) != FALSE;
        kinemo::testing::PressDialogButton(dialog, COLOR_MIX);
        GetWindowRect(dialog, &r);
        after = r.right - r.left;
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(ChooseColorA(&m_cc));
    EXPECT_FALSE(mixEnabled);
    EXPECT_EQ(width, after);
    EXPECT_EQ(m_cc.rgbResult, RGB(0, 0, 0)); // without CC_RGBINIT the dialog starts on black
}

} // namespace
