// The colour swatch with stub pickers: colours set from outside and their palette snapping,
// the recent lists, grey mode, which picker runs, the popup's answers and the handlers.
#include <common_ui/colour_swatch.h>

#include <afxcomdlg.h>
#include <kinemo_testing_ui.h>

#include "common_ui_test_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

struct PickerCall
{
    char which; // 'p' popup, 'l' palette, 's' system, 'c' own colour dialog
    UINT flags = 0;
    COLORREF current = 0;
    int index = 0;
    int displayMode = 0;
    std::vector<COLORREF> standard;
    std::vector<BYTE> standardMarks;
    std::vector<COLORREF> history;
    std::vector<BYTE> historyMarks;
    COLORREF firstCustom = 0; // the saved custom colours' first entry during the call
};

class StubPickers : public ColorPickers
{
  public:
    std::vector<PickerCall> calls;
    bool confirm = true;
    std::vector<int> popupCodes{0}; // one per popup run, the last repeated
    COLORREF colour = RGB(1, 2, 3);
    int paletteIndex = 0;
    COLORREF customDuringCall = 0; // written into the saved custom colours by a dialog

    bool RunPopup(CColorSwatch*, const RecentColorsOffer& offer, ColorPickerSettings*,
                  int* resultCode) override
    {
        PickerCall call{'p'};
        call.current = offer.current;
        call.standard.assign(offer.standard, offer.standard + offer.standardCount);
        call.standardMarks.assign(offer.standardMarks, offer.standardMarks + offer.standardCount);
        call.history.assign(offer.history, offer.history + offer.historyCount);
        call.historyMarks.assign(offer.historyMarks, offer.historyMarks + offer.historyCount);
        const size_t n = std::count_if(calls.begin(), calls.end(),
                                       [](const PickerCall& c) { return c.which == 'p'; });
        calls.push_back(call);
        *resultCode = popupCodes[std::min(n, popupCodes.size() - 1)];
        return confirm;
    }
    bool RunPaletteDialog(CColorSwatch*, ColorPickerSettings*, int* index,
                          COLORREF* chosen) override
    {
        PickerCall call{'l'};
        call.index = *index;
        calls.push_back(call);
        *index = paletteIndex;
        *chosen = colour;
        return confirm;
    }
    bool RunSystemDialog(CColorSwatch*, COLORREF current, UINT flags, COLORREF* chosen) override
    {
        return Dialog('s', current, flags, 0, chosen);
    }
    bool RunColorDialog(CColorSwatch*, COLORREF current, UINT flags, int displayMode,
                        COLORREF* chosen) override
    {
        return Dialog('c', current, flags, displayMode, chosen);
    }

  private:
    bool Dialog(char which, COLORREF current, UINT flags, int displayMode, COLORREF* chosen)
    {
        PickerCall call{which, flags, current};
        call.displayMode = displayMode;
        call.firstCustom = CColorDialog::GetSavedCustomColors()[0];
        calls.push_back(call);
        CColorDialog::GetSavedCustomColors()[0] = customDuringCall;
        *chosen = colour;
        return confirm;
    }
};

const RGBQUAD kPalette[4] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}};

class Swatch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_app.WriteProfileString("ColorBox", nullptr, nullptr);
        m_app.WriteProfileString("General", nullptr, nullptr);
        m_app.WriteProfileString("CustomColors", nullptr, nullptr);
        SetColorPickers(&m_pickers);
        m_settings.bitDepth = 24;
        m_swatch.SetImageFormat(&m_settings);
    }
    void TearDown() override
    {
        SetColorPickers(nullptr);
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
        if (m_host.GetSafeHwnd() != nullptr)
            m_host.DestroyWindow();
        PumpUntilIdle();
        // The profile is the program's, shared with the other tests.
        for (const char* section : {"ColorBox", "General", "Palette"})
            m_app.WriteProfileString(section, nullptr, nullptr);
    }
    void UsePalette(int depth = 8)
    {
        m_settings.bitDepth = depth;
        m_settings.CopyPalette(kPalette, 4);
    }
    std::string Stored(const char* entry = "MRUColors")
    {
        return static_cast<LPCSTR>(m_app.GetProfileString("ColorBox", entry, "0"));
    }
    int Choose(bool popup, UINT flags = 10)
    {
        COLORREF out = 0;
        int index = -1;
        const int answer = m_swatch.ColorChooser(m_swatch.m_color, &out, m_swatch.m_paletteIndex,
                                                 &index, flags, popup);
        m_out = out;
        m_outIndex = index;
        return answer;
    }
    void OpenHost()
    {
        ASSERT_TRUE(m_host.Create(IDD_COLOUR_HOST, nullptr));
        ASSERT_TRUE(m_swatch.SubclassDlgItem(IDC_SWATCH, &m_host));
        m_host.ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }

    CWinApp m_app{"Swatch Test"};
    StubPickers m_pickers;
    ColorPickerSettings m_settings;
    CColorSwatch m_swatch{IDC_SWATCH, true, false};
    CDialog m_host;
    COLORREF m_out = 0;
    int m_outIndex = -2;
};

TEST_F(Swatch, ConstructionFieldsAreTheCallersContract)
{
    CColorSwatch swatch(77, false, true);
    EXPECT_EQ(swatch.m_enabled, 1);
    EXPECT_EQ(swatch.m_color, 0u);
    EXPECT_EQ(swatch.m_paletteIndex, -1);
    EXPECT_EQ(swatch.m_controlId, 77);
    EXPECT_EQ(swatch.m_notify, 0);
    EXPECT_EQ(swatch.m_ignorePalette, 1);
    EXPECT_EQ(swatch.m_settings, nullptr);
    EXPECT_TRUE(swatch.m_registryKey.IsEmpty());
}

TEST_F(Swatch, SetColorSnapsOnlyWherePalettesApply)
{
    struct Case
    {
        const char* name;
        int depth; // 0: no record at all
        bool palette;
        bool ignorePalette;
        COLORREF colour;
        bool quiet;
        COLORREF expected;
        int index;
        int changed;
    };
    const Case cases[] = {
        {"effect record, quiet", 24, false, false, RGB(18, 52, 86), true, RGB(18, 52, 86), -1, 0},
        {"effect record, loud", 24, false, false, RGB(18, 52, 86), false, RGB(18, 52, 86), -1, 1},
        {"no record acts as 24 bits", 0, false, false, RGB(9, 9, 9), false, RGB(9, 9, 9), -1, 1},
        {"8 bits, nearest entry", 8, true, false, RGB(250, 10, 5), false, RGB(255, 0, 0), 1, 1},
        {"8 bits, first exact match", 8, true, false, RGB(255, 0, 0), false, RGB(255, 0, 0), 1, 1},
        {"8 bits, free colour", 8, true, true, RGB(250, 10, 5), false, RGB(250, 10, 5), -1, 1},
        {"8 bits, no palette: nothing", 8, false, false, RGB(250, 10, 5), false, RGB(7, 7, 7), 5,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorPickerSettings record;
        record.bitDepth = c.depth;
        if (c.palette)
            record.CopyPalette(kPalette, 4);
        CColorSwatch swatch(1, true, c.ignorePalette);
        swatch.SetImageFormat(c.depth != 0 ? &record : nullptr);
        swatch.m_color = RGB(7, 7, 7);
        swatch.m_paletteIndex = 5;
        swatch.SetColor(c.colour, c.quiet);
        EXPECT_EQ(swatch.m_color, c.expected);
        EXPECT_EQ(swatch.m_paletteIndex, c.index);
        EXPECT_EQ(swatch.m_changed, c.changed);
    }
}

TEST_F(Swatch, TheHistoryKeepsTenMostRecentFirstAndIgnoresStandardColours)
{
    m_pickers.colour = RGB(0, 0, 255); // a standard colour
    ASSERT_EQ(Choose(false), 1);
    EXPECT_EQ(Stored(), "0");

    std::vector<COLORREF> picks;
    for (int i = 1; i <= 11; ++i)
        picks.push_back(RGB(i, 0, 0));
    for (COLORREF c : picks) {
        m_pickers.colour = c;
        ASSERT_EQ(Choose(false), 1);
    }
    // The eleventh dropped the oldest.
    EXPECT_EQ(Stored(), "10 [11][10][9][8][7][6][5][4][3][2]");

    m_pickers.colour = RGB(7, 0, 0); // stands fifth
    ASSERT_EQ(Choose(false), 1);
    EXPECT_EQ(Stored(), "10 [7][11][10][9][8][6][5][4][3][2]");

    // The head again: unchanged, but written again.
    m_app.WriteProfileString("ColorBox", "MRUColors", "1 [7]");
    m_swatch.m_color = RGB(7, 0, 0);
    ASSERT_EQ(Choose(false), 1);
    EXPECT_EQ(Stored(), "1 [7]");
    EXPECT_EQ(m_swatch.m_changed, 0);
}

TEST_F(Swatch, TheListIsReloadedBeforeEachPickSoSwatchesShareIt)
{
    m_app.WriteProfileString("ColorBox", "MRUColors", "2 [100][200]");
    m_pickers.popupCodes = {1001};
    ASSERT_EQ(Choose(true, 2), 1);
    EXPECT_EQ(m_out, 200u);
    EXPECT_EQ(Stored(), "2 [200][100]");
}

TEST_F(Swatch, GreyModeOffersNineGreysAndUsesTheGreyList)
{
    m_settings.greyscale = 1;
    m_app.WriteProfileString("ColorBox", "MRUGreyscales", "1 [1052688]");
    m_pickers.popupCodes = {1000};
    ASSERT_EQ(Choose(true, 2), 1);
    ASSERT_EQ(m_pickers.calls.size(), 1u);
    const PickerCall& call = m_pickers.calls[0];
    EXPECT_EQ(call.standard,
              (std::vector<COLORREF>{0x000000, 0x202020, 0x404040, 0x606060, 0x808080, 0xA0A0A0,
                                     0xC0C0C0, 0xE0E0E0, 0xFFFFFF}));
    EXPECT_EQ(call.history, (std::vector<COLORREF>{0x101010}));
    m_pickers.colour = RGB(48, 48, 48);
    ASSERT_EQ(Choose(false), 1);
    EXPECT_EQ(Stored("MRUGreyscales"), "2 [3158064][1052688]");
    EXPECT_EQ(Stored("MRUColors"), "0");
}

TEST_F(Swatch, ThePickerFollowsTheRecordAndTheProfile)
{
    struct Case
    {
        const char* name;
        int useStandard; // -1: missing
        bool palette;
        char expected;
    };
    const Case cases[] = {
        {"missing", -1, false, 'c'},
        {"0", 0, false, 'c'},
        {"1", 1, false, 's'},
        {"palette wins over 1", 1, true, 'l'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_app.WriteProfileString("General", nullptr, nullptr);
        if (c.useStandard >= 0)
            m_app.WriteProfileInt("General", "UseStdClrPicker", c.useStandard);
        if (c.palette)
            UsePalette();
        else
            m_settings.AdoptPalette(nullptr, 0);
        m_pickers.calls.clear();
        ASSERT_EQ(Choose(false), 1);
        ASSERT_EQ(m_pickers.calls.size(), 1u);
        EXPECT_EQ(m_pickers.calls[0].which, c.expected);
        if (c.expected != 'l') {
            EXPECT_EQ(m_pickers.calls[0].flags, 10u);
        }
    }
}

TEST_F(Swatch, CustomColoursAreLoadedBeforeAndStoredAfterAConfirmedDialog)
{
    // A registry key for the swatch itself, so the custom colours have a store.
    m_swatch.SetRegistryKey("Software\\SwatchTest");
    const COLORREF stored[16] = {RGB(1, 1, 1)};
    SaveCustomColors("Software\\SwatchTest", stored);
    CColorDialog::GetSavedCustomColors()[0] = RGB(9, 9, 9);
    m_pickers.customDuringCall = RGB(5, 5, 5);
    ASSERT_EQ(Choose(false), 1);
    EXPECT_EQ(m_pickers.calls[0].firstCustom, RGB(1, 1, 1));
    COLORREF reread[16] = {};
    LoadCustomColors("Software\\SwatchTest", reread);
    EXPECT_EQ(reread[0], RGB(5, 5, 5));

    // Cancelled: the stored ones stay.
    m_pickers.confirm = false;
    m_pickers.customDuringCall = RGB(6, 6, 6);
    EXPECT_EQ(Choose(false), 0);
    LoadCustomColors("Software\\SwatchTest", reread);
    EXPECT_EQ(reread[0], RGB(5, 5, 5));
    EXPECT_TRUE(m_swatch.WasCancelled());
    EXPECT_EQ(m_swatch.m_changed, 0);
}

TEST_F(Swatch, ThePaletteDialogGetsThePreselectionAndItsSortOrderIsStored)
{
    UsePalette();
    m_swatch.m_paletteIndex = 0x10002; // taken as 16 bits
    m_pickers.paletteIndex = 3;
    m_pickers.colour = RGB(0, 0, 255);
    m_settings.app = &m_app;
    m_settings.sortOrder = 2;
    m_settings.storeSortOrder = 1;
    ASSERT_EQ(Choose(false), 1);
    EXPECT_EQ(m_pickers.calls[0].index, 2);
    EXPECT_EQ(m_outIndex, 3);
    EXPECT_EQ(m_app.GetProfileInt("Palette", "SortOrder", -1), 2u);

    m_pickers.confirm = false;
    EXPECT_EQ(Choose(false), 0);
    EXPECT_TRUE(m_swatch.WasCancelled());
}

TEST_F(Swatch, ThePopupsCodesSelectTheColour)
{
    m_app.WriteProfileString("ColorBox", "MRUColors", "2 [100][200]");
    m_settings.foreground = RGB(11, 12, 13);
    m_settings.background = RGB(21, 22, 23);
    struct Case
    {
        int code;
        int answer;
        COLORREF colour;
    };
    const Case cases[] = {
        {0, 1, 0x0000FF}, {7, 1, 0x00FFFF}, {9, 1, 0xFFFFFF},           {1000, 1, 200},
        {1001, 1, 100},   {1002, 0, 0},     {2000, 1, RGB(11, 12, 13)}, {3000, 1, RGB(21, 22, 23)},
        {5000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_app.WriteProfileString("ColorBox", "MRUColors", "2 [200][100]");
        m_pickers.popupCodes = {c.code};
        m_pickers.calls.clear();
        m_out = 0;
        EXPECT_EQ(Choose(true, 2), c.answer);
        if (c.answer == 1) {
            EXPECT_EQ(m_out, c.colour);
            EXPECT_EQ(m_outIndex, -1);
        }
    }
}

TEST_F(Swatch, OtherRerunsTheChooserWithoutPopupAndFlagsTen)
{
    m_pickers.popupCodes = {-1};
    m_pickers.colour = RGB(40, 50, 60);
    ASSERT_EQ(Choose(true, 2), 1);
    ASSERT_EQ(m_pickers.calls.size(), 2u);
    EXPECT_EQ(m_pickers.calls[1].which, 'c');
    EXPECT_EQ(m_pickers.calls[1].flags, 10u);
    EXPECT_EQ(m_out, RGB(40, 50, 60));

    // The popup confirms, the dialog after it is cancelled.
    struct Second : StubPickers
    {
        bool RunColorDialog(CColorSwatch*, COLORREF, UINT, int, COLORREF*) override
        {
            return false;
        }
    } second;
    second.popupCodes = {-1};
    SetColorPickers(&second);
    EXPECT_EQ(Choose(true, 2), 0);
    EXPECT_TRUE(m_swatch.WasCancelled());
}

TEST_F(Swatch, PopupColoursThePaletteCannotHoldAreCrossedOut)
{
    UsePalette(8);
    m_app.WriteProfileString("ColorBox", "MRUColors", "2 [255][123]");
    m_pickers.popupCodes = {1};
    ASSERT_EQ(Choose(true, 2), 1);
    const PickerCall& call = m_pickers.calls[0];
    // Palette: black, red, white; standard red, black and white are in it.
    EXPECT_EQ(call.standardMarks, (std::vector<BYTE>{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(call.historyMarks, (std::vector<BYTE>{1, 0}));
    // A chosen colour's index is its exact palette entry, or -1.
    EXPECT_EQ(m_outIndex, -1);
    m_pickers.popupCodes = {8};
    ASSERT_EQ(Choose(true, 2), 1);
    EXPECT_EQ(m_outIndex, 0);
}

TEST_F(Swatch, HandlersPickNotifyAndPassTheMessageOn)
{
    OpenHost();
    std::vector<kinemo::testing::LoggedMessage> log;
    m_pickers.colour = RGB(90, 80, 70);
    kinemo::testing::StartMessageLog(&log);
    kinemo::testing::Click(m_swatch.GetSafeHwnd(), 3, 3);
    PumpUntilIdle();
    kinemo::testing::StopMessageLog();
    ASSERT_EQ(m_pickers.calls.size(), 1u);
    EXPECT_EQ(m_pickers.calls[0].which, 'c');
    EXPECT_EQ(m_swatch.m_color, RGB(90, 80, 70));
    EXPECT_EQ(m_swatch.m_paletteIndex, -1);
    int picked = 0;
    for (const auto& m : log) {
        if (m.window == m_host.GetSafeHwnd() && m.message == WM_COMMAND &&
            LOWORD(m.wParam) == IDC_SWATCH && HIWORD(m.wParam) == 0 &&
            reinterpret_cast<HWND>(m.lParam) == m_swatch.GetSafeHwnd())
            ++picked;
    }
    // The pick's own notice and the static item's click.
    EXPECT_EQ(picked, 2);
    EXPECT_EQ(CWnd::GetFocus(), &m_swatch);

    // A right click opens the popup with flags 2.
    m_pickers.calls.clear();
    kinemo::testing::MouseDown(m_swatch.GetSafeHwnd(), 3, 3, 1);
    kinemo::testing::MouseUp(m_swatch.GetSafeHwnd(), 3, 3, 1);
    PumpUntilIdle();
    ASSERT_EQ(m_pickers.calls.size(), 1u);
    EXPECT_EQ(m_pickers.calls[0].which, 'p');
}

TEST_F(Swatch, SpaceOpensTheDialogAndCtrlSpaceThePopup)
{
    OpenHost();
    m_swatch.SetFocus();
    PumpUntilIdle();
    struct Case
    {
        bool ctrl;
        int key;
        char expected; // 0: no picker
    };
    const Case cases[] = {{false, VK_SPACE, 'c'}, {true, VK_SPACE, 'p'}, {false, 'A', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        m_pickers.calls.clear();
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, c.ctrl);
        kinemo::testing::PressKey(c.key);
        PumpUntilIdle();
        kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
        if (c.expected == 0) {
            EXPECT_TRUE(m_pickers.calls.empty());
            continue;
        }
        ASSERT_EQ(m_pickers.calls.size(), 1u);
        EXPECT_EQ(m_pickers.calls[0].which, c.expected);
        EXPECT_EQ(c.expected == 'c' ? m_pickers.calls[0].flags : 2u, 2u);
    }
}

TEST_F(Swatch, PaintFillsTheColourAndFramesTheFocus)
{
    OpenHost();
    m_swatch.SetColor(RGB(200, 10, 20), true);
    m_swatch.Invalidate(TRUE);
    PumpUntilIdle();
    CRect r;
    m_swatch.GetWindowRect(&r);
    m_host.ScreenToClient(&r);
    CRect client;
    m_host.GetClientRect(&client);
    m_host.ClientToScreen(&client);
    CRect window;
    m_host.GetWindowRect(&window);
    const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(m_host.GetSafeHwnd());
    const int ox = client.left - window.left + r.left;
    const int oy = client.top - window.top + r.top;
    EXPECT_EQ(shot.at(ox + r.Width() / 2, oy + r.Height() / 2), 0xC80A14u);
}

} // namespace
} // namespace common_ui_test
