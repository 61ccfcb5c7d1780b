// The recent-colours popup: result codes over all its buttons, crossed-out colours, hidden
// rows, the placement on the monitor, presses outside it, tip texts and the contrast colour.
#include <common_ui/colour_swatch.h>
#include <common_ui/common_ui_ids.h>
#include <common_ui/recent_colours.h>

#include <vdibcore/colour_model.h>

#include <kinemo_testing_ui.h>

#include "common_ui_test_ids.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

TEST(RecentColours, TheContrastColourFlipsEachChannelAt150)
{
    EXPECT_EQ(ContrastColor(RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_EQ(ContrastColor(RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(ContrastColor(RGB(255, 0, 0)), RGB(0, 255, 255));
    // A channel below 150 becomes 255 and one of 150 or more becomes 0, so 149, 150, 151 gives
    // 255, 0, 0 and pins the border.
    EXPECT_EQ(ContrastColor(RGB(149, 150, 151)), RGB(255, 0, 0));
}

TEST(RecentColours, APopupNearACornerMovesOntoTheMonitor)
{
    const RECT monitor{0, 0, 800, 600};
    const RECT window{0, 0, 130, 150};
    RECT r = PlacePopupRect(window, POINT{400, 300}, monitor);
    EXPECT_EQ(r.left, 400 - 65);
    EXPECT_EQ(r.top, 300 - 75);
    // Centred, the popup would reach 795 + 65 = 860 and 598 + 75 = 673, so it is moved back, not
    // cut, until its right and bottom edges meet the monitor's.
    r = PlacePopupRect(window, POINT{795, 598}, monitor);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    r = PlacePopupRect(window, POINT{3, 2}, monitor);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 130);
}

TEST(RecentColours, TipTextsFollowColourAndDisplayMode)
{
    CWinApp app("Recent Tips");
    CRecentColorButton button;
    button.SetColor(RGB(255, 128, 0), true);
    BYTE h = 0, s = 0, l = 0;
    RgbToHsl(255, 128, 0, &h, &s, &l);
    char hsl[64];
    // The expected text is built from RgbToHsl, so the test checks the format and order of the
    // figures, not the conversion itself.
    std::snprintf(hsl, sizeof hsl, "H %X\r\nS %X\r\nL %X", h, s, l);
    EXPECT_STREQ(button.GetTipText(0, 0), "R 255\r\nG 128\r\nB 0");
    EXPECT_STREQ(button.GetTipText(0, 1), "R FF\r\nG 80\r\nB 0");
    EXPECT_STREQ(button.GetTipText(1, 2), hsl);
    EXPECT_STREQ(button.GetTipText(2, 0), "");
}

class RecentPopup : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (int i = 0; i < 10; ++i) {
            m_standard[i] = RGB(i * 20, 0, 0);
            m_history[i] = RGB(0, i * 20, 0);
        }
        m_settings.foreground = RGB(1, 2, 3);
        m_settings.background = RGB(4, 5, 6);
    }
    // Runs a popup with the script; answers DoModal's result.
    INT_PTR Run(int standardCount, int historyCount, std::function<void(HWND)> script,
                int* result = nullptr)
    {
        // Each run builds a new popup from the fixture's arrays, so marks must be set before the
        // call, and no earlier result carries over.
        CRecentColorsPopup popup(standardCount, m_standard, m_standardMarks, historyCount,
                                 m_history, m_historyMarks, RGB(9, 9, 9), nullptr);
        popup.SetSettings(&m_settings);
        // DoModal blocks until the popup ends, so a script that only looks would hang the test
        // without the fallback cancel. The visibility check skips a popup that has ended but is
        // not destroyed yet, as EndDialog hides the window first.
        kinemo::testing::ScopedDialogScript scoped([&](HWND window) {
            script(window);
            // A popup the script left open is cancelled.
            if (::IsWindow(window) && ::IsWindowVisible(window))
                ::SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
        });
        const INT_PTR answer = popup.DoModal();
        if (result != nullptr)
            *result = popup.GetResult();
        // Whatever ended the popup, no hook owner may remain once DoModal has returned.
        EXPECT_EQ(CRecentColorsPopup::GetHookOwner(), nullptr);
        return answer;
    }
    // Sends the click notification straight to the popup, without mouse input, and returns once it
    // is handled. It therefore arrives for a crossed-out button too, and refusing it is left to
    // the popup.
    static void Press(HWND window, int id)
    {
        ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
    }

    CWinApp m_app{"Recent Popup Test"};
    ColorPickerSettings m_settings;
    COLORREF m_standard[10];
    // Non-zero means usable; a test sets an entry to 0 to cross that colour out.
    BYTE m_standardMarks[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    COLORREF m_history[10];
    BYTE m_historyMarks[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

TEST_F(RecentPopup, EveryButtonAnswersItsCode)
{
    struct Case
    {
        int id;
        INT_PTR answer;
        int result;
    };
    std::vector<Case> cases;
    // Codes are grouped by thousands: standard button 3 answers 3 and history button 3 answers
    // 1003, so one number carries both list and position.
    for (int i = 0; i < 10; ++i) {
        cases.push_back({IDC_RECENT_STANDARD_FIRST + i, IDOK, i});
        cases.push_back({IDC_RECENT_HISTORY_FIRST + i, IDOK, 1000 + i});
    }
    cases.push_back({IDC_RECENT_FOREGROUND, IDOK, 2000});
    cases.push_back({IDC_RECENT_BACKGROUND, IDOK, 3000});
    cases.push_back({IDC_RECENT_OTHER, IDOK, -1});
    cases.push_back({IDCANCEL, IDCANCEL, -1});
    for (const Case& c : cases) {
        // No case expects -2, so a result that was not written cannot pass.
        int result = -2;
        EXPECT_EQ(Run(
                      10, 10, [&](HWND w) { Press(w, c.id); }, &result),
                  c.answer)
            << c.id;
        EXPECT_EQ(result, c.result) << c.id;
        // For the button for other colours the two queries differ: ResultCodeOf gives 4000, but
        // the popup ends with result -1. Cancelling leaves -1 as well, so only DoModal's answer,
        // IDOK or IDCANCEL, tells the two apart.
        EXPECT_EQ(CRecentColorsPopup::ResultCodeOf(static_cast<UINT>(c.id)),
                  c.id == IDCANCEL           ? -1
                  : c.id == IDC_RECENT_OTHER ? 4000
                                             : c.result);
    }
}

TEST_F(RecentPopup, CrossedOutColoursIgnoreClicks)
{
    m_standardMarks[2] = 0;
    m_historyMarks[0] = 0;
    bool stayedOpen = false;
    int result = -2;
    EXPECT_EQ(Run(
                  10, 3,
                  [&](HWND w) {
                      Press(w, IDC_RECENT_STANDARD_FIRST + 2);
                      Press(w, IDC_RECENT_HISTORY_FIRST);
                      PumpUntilIdle();
                      stayedOpen = ::IsWindowVisible(w) != FALSE;
                      Press(w, IDC_RECENT_HISTORY_FIRST + 1);
                  },
                  &result),
              IDOK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, 1001);
}

TEST_F(RecentPopup, UnusedButtonsAreHidden)
{
    // The checks live inside the script, so without this flag a popup that did not open would pass
    // unnoticed.
    bool seen = false;
    Run(9, 0, [&](HWND w) {
        seen = true;
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_STANDARD_FIRST + 8)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_STANDARD_FIRST + 9)));
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_HISTORY_FIRST + i))) << i;
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_FOREGROUND)));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_OTHER)));
    });
    EXPECT_TRUE(seen);
    Run(10, 4, [&](HWND w) {
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_STANDARD_FIRST + 9)));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_HISTORY_FIRST + 3)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(w, IDC_RECENT_HISTORY_FIRST + 4)));
    });
}

TEST_F(RecentPopup, ItOpensOnThePointerInsideTheScreen)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    ::SetCursorPos(width - 2, height - 2);
    CRect placed;
    Run(10, 10, [&](HWND w) { ::GetWindowRect(w, &placed); });
    // Right and bottom are exclusive, so equality means the popup touches the screen's last column
    // and row without leaving it.
    EXPECT_EQ(placed.right, width);
    EXPECT_EQ(placed.bottom, height);
    ::SetCursorPos(width / 2, height / 2);
    Run(10, 10, [&](HWND w) { ::GetWindowRect(w, &placed); });
    EXPECT_EQ(placed.left, width / 2 - placed.Width() / 2);
    EXPECT_EQ(placed.top, height / 2 - placed.Height() / 2);
}

TEST_F(RecentPopup, APressOutsideCancelsAndAPressInsideDoesNot)
{
    CDialog behind;
    ASSERT_TRUE(behind.Create(IDD_COLOUR_HOST, nullptr));
    // The host sits in the top-left corner and the pointer near the bottom-right one, so the popup
    // opens away from the point pressed later.
    behind.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    behind.ShowWindow(SW_SHOW);
    // Crossed out so that the left click inside cannot answer and close the popup.
    m_standardMarks[0] = 0;
    ::SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
    // Both flags start at the failing value, so a script that did not run fails the test.
    bool openAfterInside = false;
    bool openAfterOutside = true;
    const INT_PTR answer = Run(10, 10, [&](HWND w) {
        // A right click on the crossed-out colour inside keeps it open.
        HWND crossed = ::GetDlgItem(w, IDC_RECENT_STANDARD_FIRST);
        kinemo::testing::MouseDown(crossed, 3, 3, 1);
        kinemo::testing::MouseUp(crossed, 3, 3, 1);
        kinemo::testing::Click(crossed, 3, 3);
        PumpUntilIdle();
        openAfterInside = ::IsWindowVisible(w) != FALSE;
        kinemo::testing::MouseDown(behind.GetSafeHwnd(), 5, 5, 1);
        PumpUntilIdle();
        openAfterOutside = ::IsWindowVisible(w) != FALSE;
    });
    EXPECT_TRUE(openAfterInside);
    EXPECT_FALSE(openAfterOutside);
    // The cancel comes from the outside press, not from Run's fallback, which skips a popup that
    // is no longer visible.
    EXPECT_EQ(answer, IDCANCEL);
    behind.DestroyWindow();
    PumpUntilIdle();
}

TEST_F(RecentPopup, TheToolTipIsAskedForTextOnlyAsAPlaceholder)
{
    Run(10, 10, [&](HWND w) {
        // Finds the C++ object already attached to the window and answers null if there is none,
        // rather than making a temporary CWnd, which the cast could not use.
        CRecentColorsPopup* popup = static_cast<CRecentColorsPopup*>(CWnd::FromHandlePermanent(w));
        ASSERT_NE(popup, nullptr);
        NMTTDISPINFOA info{};
        info.hdr.hwndFrom = w;
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(::GetDlgItem(w, IDC_RECENT_FOREGROUND));
        info.hdr.code = TTN_NEEDTEXTA;
        info.uFlags = TTF_IDISHWND;
        ::SendMessageA(w, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(info.lpszText, "SHOULD NEVER SEE!");
        // The real text is there only after TTN_SHOW, for the button whose handle is in idFrom;
        // the foreground was set to RGB(1, 2, 3).
        info.hdr.code = TTN_SHOW;
        ::SendMessageA(w, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(popup->Tip().GetCurrentId(), static_cast<UINT>(IDC_RECENT_FOREGROUND));
        EXPECT_STREQ(popup->Tip().GetCurrentText(), "R 1\r\nG 2\r\nB 3");
    });
}

TEST_F(RecentPopup, TheSwatchOffersItsColoursAndTakesTheAnswer)
{
    // The saved list is a count followed by bracketed decimal colours; 1122867 is 0x112233, as a
    // COLORREF red 51, green 34, blue 17. It is stored before the popup opens, whose history then
    // shows two buttons.
    m_app.WriteProfileString("ColorBox", "MRUColors", "2 [1122867][4473924]");
    m_settings.bitDepth = 24;
    CColorSwatch swatch(1, true, false);
    swatch.SetImageFormat(&m_settings);
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(window, IDC_RECENT_HISTORY_FIRST + 1)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(window, IDC_RECENT_HISTORY_FIRST + 2)));
        Press(window, IDC_RECENT_BACKGROUND);
    });
    COLORREF chosen = 0;
    int index = 0;
    ASSERT_EQ(swatch.ColorChooser(0, &chosen, -1, &index, 2, true), 1);
    EXPECT_EQ(chosen, RGB(4, 5, 6));
    EXPECT_EQ(index, -1);
    // A null entry name deletes the whole section, so the stored colours do not reach later tests.
    m_app.WriteProfileString("ColorBox", nullptr, nullptr);
}

} // namespace
} // namespace common_ui_test
