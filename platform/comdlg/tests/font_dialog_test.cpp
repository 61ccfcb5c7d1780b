/*
 * Tests the font dialog: what it returns in its records, which sizes it accepts and how it paints
 * its sample. FontDialogTest fills both records, with m_cf pointing to m_lf, so an accepted dialog
 * writes its choice into the fixture's own m_lf. Scripts act inside the modal ChooseFontA call,
 * and the checks on the records follow after it returns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commdlg.h"
#include "kinemo_testing_ui.h"
#include "resources/comdlg_test_ids.h"
#include "testing/common_dialogs.h"
#include "windows.h"

namespace {

using kinemo::testing::ScopedDialogScripts;
using kinemo::testing::ScopedMessageBoxResponder;

class FontDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A negative height is the character height in pixels. CF_INITTOLOGFONTSTRUCT makes the
        // dialog start from these values, which the tests later compare with.
        m_lf.lfHeight = -20;
        m_lf.lfWeight = FW_BOLD;
        m_lf.lfItalic = 1;
        m_lf.lfUnderline = 1;
        m_lf.lfCharSet = ANSI_CHARSET;
        std::strcpy(m_lf.lfFaceName, "DejaVu Serif");
        m_cf.lStructSize = sizeof m_cf;
        m_cf.lpLogFont = &m_lf;
        m_cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    }
    int ScreenDpi()
    {
        HDC dc = CreateCompatibleDC(nullptr);
        int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        DeleteDC(dc);
        return dpi;
    }
    LOGFONTA m_lf{};
    CHOOSEFONTA m_cf{};
};

// The template has no cmb3 for the size, yet height, weight, italic and underline must survive;
// only the face changes.
TEST_F(FontDialogTest, ATemplateWithOnlyFacesAndSampleKeepsTheRestOfTheFont)
{
    m_cf.Flags |= CF_ENABLETEMPLATE;
    m_cf.hInstance = KinemoThisModule();
    m_cf.lpTemplateName = MAKEINTRESOURCEA(IDD_FONT_FACES_ONLY);
    std::vector<std::string> faces;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        faces = kinemo::testing::DialogListItems(dialog, cmb1);
        EXPECT_EQ(GetDlgItem(dialog, cmb3), nullptr);
        ASSERT_TRUE(kinemo::testing::ChooseComboText(dialog, cmb1, "DejaVu Sans"));
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(ChooseFontA(&m_cf)) << CommDlgExtendedError();
    EXPECT_NE(std::find(faces.begin(), faces.end(), "DejaVu Serif"), faces.end());
    EXPECT_STREQ(m_lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(m_lf.lfHeight, -20);
    EXPECT_EQ(m_lf.lfWeight, FW_BOLD);
    EXPECT_EQ(m_lf.lfItalic, 1);
    EXPECT_EQ(m_lf.lfUnderline, 1);
    // iPointSize is in tenths of a point: at 96 dots per inch, 20 * 720 / 96 gives 150, or 15
    // points.
    EXPECT_EQ(m_cf.iPointSize, MulDiv(20, 720, ScreenDpi()));
}

// The limits are inclusive, fractions count, and text that is not a number is refused like a size
// out of range; each refusal shows one message.
TEST_F(FontDialogTest, SizesOutsideTheLimitAreRefusedWithAMessage)
{
    m_cf.Flags |= CF_LIMITSIZE;
    m_cf.nSizeMin = 1;
    m_cf.nSizeMax = 500;
    std::vector<std::string> messages;
    ScopedMessageBoxResponder answer([&](const kinemo::testing::MessageBoxCall& call) {
        messages.push_back(call.text);
        return IDOK;
    });
    struct Case
    {
        const char* typed;
        bool accepted;
    };
    for (Case c : {Case{"501", false}, Case{"0.5", false}, Case{"ten", false}, Case{"500", true},
                   Case{"1", true}, Case{"10.5", true}}) {
        messages.clear();
        bool stayedOpen = false;
        ScopedDialogScripts scripts({[&](HWND dialog) {
            kinemo::testing::SetDialogText(dialog, cmb3, c.typed);
            kinemo::testing::PressDialogButton(dialog, IDOK);
            // A dialog that is ending may be hidden before it is destroyed, so the window's
            // existence alone does not prove that it stayed open.
            stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
            if (stayedOpen)
                kinemo::testing::PressDialogButton(dialog, IDCANCEL);
        }});
        BOOL chosen = ChooseFontA(&m_cf);
        EXPECT_EQ(chosen != FALSE, c.accepted) << c.typed;
        EXPECT_EQ(messages.size(), c.accepted ? 0u : 1u) << c.typed;
        if (c.accepted) {
            // At 96 dots per inch, 10.5 becomes 105 tenths and a height of -14, since 105 * 96 /
            // 720 is 14.
            int size10 = static_cast<int>(std::atof(c.typed) * 10 + 0.5);
            EXPECT_EQ(m_cf.iPointSize, size10) << c.typed;
            EXPECT_EQ(m_lf.lfHeight, -MulDiv(size10, ScreenDpi(), 720)) << c.typed;
        }
    }
}

LOGFONTA g_asked{};
UINT_PTR CALLBACK AskingHook(HWND dialog, UINT message, WPARAM, LPARAM)
{
    // Each command overwrites g_asked with the dialog's current font, so the test reads the latest
    // answer; FALSE leaves the command to the dialog.
    if (message == WM_COMMAND)
        SendMessageA(dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&g_asked));
    return FALSE;
}

TEST_F(FontDialogTest, TheSampleIsDrawnFromTheSampleBoxTextInTheChosenColour)
{
    m_cf.Flags |= CF_EFFECTS | CF_ENABLEHOOK;
    m_cf.lpfnHook = AskingHook;
    m_cf.rgbColors = RGB(255, 0, 0);
    auto redPixels = [](HWND dialog) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, stc5), &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        InvalidateRect(dialog, nullptr, TRUE);
        kinemo::testing::PumpUntilIdle();
        kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
        RECT frame;
        GetWindowRect(dialog, &frame);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        // The snapshot starts at the window's frame while r is in client coordinates, so the
        // client origin's offset inside the frame is added.
        int dx = origin.x - frame.left, dy = origin.y - frame.top;
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint32_t p = shot.at(x + dx, y + dy);
                // Pixels are 0xRRGGBB here, unlike a COLORREF; blended glyph edges such as
                // 0xFF8080 are not counted.
                count += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
            }
        return count;
    };
    int withText = 0, empty = 0;
    ScopedDialogScripts scripts({[&](HWND dialog) {
        SetDlgItemTextA(dialog, stc5, "WWWW");
        withText = redPixels(dialog);
        SetDlgItemTextA(dialog, stc5, "");
        empty = redPixels(dialog);
        // CheckDlgButton sets the box without sending a command; the press that follows lets the
        // dialog and the hook hear of it.
        CheckDlgButton(dialog, chx1, BST_CHECKED);
        kinemo::testing::PressDialogButton(dialog, chx1);
        kinemo::testing::PressDialogButton(dialog, IDOK);
    }});
    ASSERT_TRUE(ChooseFontA(&m_cf));
    EXPECT_GT(withText, 20);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(m_cf.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(m_lf.lfStrikeOut, 1);
    EXPECT_EQ(g_asked.lfStrikeOut, 1);
    EXPECT_STREQ(g_asked.lfFaceName, "DejaVu Serif");
}

TEST_F(FontDialogTest, BadRecordsAreRefused)
{
    CHOOSEFONTA bad = m_cf;
    bad.Flags |= CF_LIMITSIZE;
    bad.nSizeMin = 20;
    bad.nSizeMax = 10;
    EXPECT_FALSE(ChooseFontA(&bad));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CFERR_MAXLESSTHANMIN));
    bad = m_cf;
    bad.lpLogFont = nullptr;
    EXPECT_FALSE(ChooseFontA(&bad));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

} // namespace
