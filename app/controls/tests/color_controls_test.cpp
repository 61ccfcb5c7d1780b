// The editor's colour controls with a fake host and scripted dialogs: the palette branch of
// its swatches runs the colour-picker window, whose entry editor and revert change the palette
// it is given; the palette bar's spectrum, squares and value panel; the colour value page.
#include <controls/color_picker.h>
#include <controls/color_value_page.h>
#include <controls/controls_ids.h>
#include <controls/palette_bar.h>
#include <controls/palette_bar_model.h>

#include <common_ui/colour_cells.h>
#include <common_ui/common_ui_ids.h>

#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include <afxdlgs.h>
#include <afxframe.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_controls_host.h"

namespace controls_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// Writes a window's picture as a BMP into CONTROLS_SNAPSHOTS when that folder is named.
kinemo::testing::Snapshot Shoot(HWND window, const char* name)
{
    ::InvalidateRect(window, nullptr, TRUE);
    ::UpdateWindow(window);
    // The window has just been repainted synchronously, so the snapshot holds its current state
    // and not one still waiting for a paint message.
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(window);
    // Without the variable nothing is written, and the caller still gets the snapshot for its
    // pixel checks.
    if (const char* folder = std::getenv("CONTROLS_SNAPSHOTS"))
        kinemo::testing::WriteBmp(shot, std::string(folder) + "/" + name + ".bmp");
    return shot;
}

// GoogleTest builds a new fixture object for each test, so the application object, the fake host
// and its records start fresh. The profile sections and what the global setters hold outlive the
// object, which is why SetUp and TearDown reset them.
class ColorControls : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        // Values left in the profile by an earlier run have to go before the controls are
        // installed and could read them.
        Clear();
        InstallEditorColorControls();
    }
    void TearDown() override
    {
        SetColorPickers(nullptr);
        // The test body's locals, a PickerRun among them, are already destroyed here; the null
        // keeps a pointer to them from reaching the next test.
        SetPickerEditedPalette(nullptr);
        Clear();
    }
    void Clear()
    {
        // A null key name deletes the whole section, so later reads fall back to the default they
        // pass in.
        for (const char* section : {"ColorBox", "General", "Palette", "ColorPalette"})
            m_app.WriteProfileString(section, nullptr, nullptr);
    }
    // Declared before the host and so destroyed after it. The host's FillSettingsRecord finds this
    // object through AfxGetApp.
    CWinApp m_app{"Colour Controls Test"};
    FakeControlsHost m_host;
};

// ---- The colour-picker window ----------------------------------------------------------------

const RGBQUAD kEntries[4] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};

// The data one picker run works on. RGBQUAD lists blue first, so entry 1 of kEntries, {0, 0, 255,
// 0}, is red and entry 2 is green. The edited member points into the same object, at live and
// target; a copied PickerRun would still edit the first one, so the tests build it in place and
// keep it there.
struct PickerRun
{
    ColorPickerSettings settings;
    RGBQUAD live[4];
    EditedPalette edited;
    // Only the address matters: the tests check that the same pointer comes back through
    // ApplyPalette.
    int target = 7;
    PickerRun()
    {
        settings.bitDepth = 4; // a 16 x 1 grid, four entries used
        settings.CopyPalette(kEntries, 4);
        // A separate array takes the edits, so kEntries stays intact for comparison.
        std::memcpy(live, kEntries, sizeof live);
        edited.count = 4;
        edited.entries = live;
        edited.target = &target;
    }
};

// The client point of a palette position's cell in the picker.
CPoint CellPoint(CColorPickerWnd& picker, int position)
{
    // Cells are 18 pixels apart after a 4 pixel margin, and the 8 leads well inside one: position
    // 2 gives g.x + 4 + 36 + 8 = g.x + 48. The y never moves on, so this holds for the first row
    // alone, which is enough for PickerRun's 16 x 1 grid. The point is in the dialog's client
    // coordinates and has to be mapped before it goes to a child window.
    const POINT g = picker.GridOrigin();
    return CPoint(g.x + 4 + 18 * position + 8, g.y + 4 + 8);
}

// Runs the picker once per row, reads the flag while the dialog is up and cancels. A single factor
// slightly off 1.0, in whichever of the three places, must set the flag.
TEST_F(ColorControls, ThePickersCorrectionFlagFollowsTheThreeFactors)
{
    struct Case
    {
        double scales[3];
        int expected;
    };
    const Case cases[] = {
        {{1.0, 1.0, 1.0}, 0},
        {{0.999, 1.0, 1.0}, 1},
        {{1.0, 0.999, 1.0}, 1},
        {{1.0, 1.0, 0.999}, 1},
    };
    for (const Case& c : cases) {
        PickerRun run;
        std::copy(c.scales, c.scales + 3, run.settings.scales);
        // Neither 0 nor 1, so a script that never ran fails the comparison below.
        int seen = -1;
        // The script has to exist before RunColorPickerDialog, which returns only when the dialog
        // has ended; the script is what ends it.
        kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
            seen = CColorPickerWnd::GetCurrentPicker()->m_bCorrectionActive;
            ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        auto picker = CreateColorPickerWnd(nullptr);
        picker->SetSettings(&run.settings);
        EXPECT_EQ(picker->RunColorPickerDialog(), IDCANCEL);
        EXPECT_EQ(seen, c.expected);
        // The current picker is set only while its dialog runs, so the pointer must be null again
        // although the picker object still exists.
        EXPECT_EQ(CColorPickerWnd::GetCurrentPicker(), nullptr);
    }
}

// Walks through revert, edit, revert and OK inside one modal run. The script only stores what it
// sees at each stage, and the checks follow once the dialog has closed.
TEST_F(ColorControls, AnEntryEditChangesThePaletteAndRevertRestoresIt)
{
    PickerRun run;
    // Plays the colour dialog's OK. The three parts differ, so mixed-up red and blue would show in
    // the checks on afterEdit.
    m_host.answer = [](COLORREF, COLORREF* chosen) {
        *chosen = RGB(10, 20, 30);
        return true;
    };
    // Each flag starts as the opposite of what is expected, so a script that did not run cannot
    // pass.
    bool revertBefore = true, revertAfterEdit = false, revertAfterRevert = true;
    RGBQUAD afterEdit{}, afterRevert{};
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        CColorPickerWnd& picker = *CColorPickerWnd::GetCurrentPicker();
        // The template carries the picker's items; the cell view sits in 1324's place.
        ASSERT_NE(::GetDlgItem(dialog, IDC_PICKER_CELL_VIEW), nullptr);
        HWND revert = ::GetDlgItem(dialog, IDC_PICKER_REVERT);
        ASSERT_NE(revert, nullptr);
        // Revert before an edit does nothing.
        ::SendMessageA(dialog, WM_COMMAND, IDC_PICKER_REVERT, 0);
        revertBefore = ::IsWindowEnabled(revert) != FALSE;
        // A double click on the cell view edits position 2's entry.
        CPoint at = CellPoint(picker, 2);
        ::MapWindowPoints(dialog, ::GetDlgItem(dialog, IDC_PICKER_CELL_VIEW), &at, 1);
        ::SendMessageA(::GetDlgItem(dialog, IDC_PICKER_CELL_VIEW), WM_LBUTTONDBLCLK, 0,
                       MAKELPARAM(at.x, at.y));
        // SendMessage returns after the double click has been handled, colour dialog included, so
        // the entry already holds the new colour.
        afterEdit = run.live[2];
        revertAfterEdit = ::IsWindowEnabled(revert) != FALSE;
        Shoot(dialog, "color_picker_541");
        ::SendMessageA(dialog, WM_COMMAND, IDC_PICKER_REVERT, 0);
        afterRevert = run.live[2];
        revertAfterRevert = ::IsWindowEnabled(revert) != FALSE;
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    auto picker = CreateColorPickerWnd(nullptr);
    picker->SetSettings(&run.settings);
    // The picker gets a pointer to the palette and not a copy; run is declared before the picker
    // and therefore outlives it.
    picker->m_pEdited = &run.edited;
    EXPECT_EQ(picker->RunColorPickerDialog(), IDOK);
    EXPECT_FALSE(revertBefore);
    EXPECT_EQ(afterEdit.rgbRed, 10);
    EXPECT_EQ(afterEdit.rgbGreen, 20);
    EXPECT_EQ(afterEdit.rgbBlue, 30);
    EXPECT_TRUE(revertAfterEdit);
    EXPECT_EQ(std::memcmp(run.live, kEntries, sizeof kEntries), 0); // every entry back
    EXPECT_EQ(afterRevert.rgbGreen, 255);
    EXPECT_FALSE(revertAfterRevert);
    // The revert also takes back the mark of a changed palette, not just the colours.
    EXPECT_EQ(run.edited.modified, 0);
    // The application applied the palette after the edit and after the revert.
    ASSERT_EQ(m_host.applied.size(), 2u);
    // Both calls must pass the live array itself. The records hold pointers only, so the colours
    // at each stage are checked through afterEdit and afterRevert instead.
    for (const auto& a : m_host.applied) {
        EXPECT_EQ(a.target, &run.target);
        EXPECT_EQ(a.entries, run.live);
        EXPECT_EQ(a.count, 4);
    }
    // One dialog for the double click; neither revert opened another.
    ASSERT_EQ(m_host.dialogs.size(), 1u);
    EXPECT_EQ(m_host.dialogs[0].flags, 10u);
    EXPECT_EQ(m_host.dialogs[0].current, RGB(0, 255, 0)); // the entry's colour
    // Revert restores colours but leaves the selection on the edited cell.
    EXPECT_EQ(picker->m_selectedIndex, 2);
}

// No answer is set on the host, so its ChooseColorDlg returns 0 as if cancelled. Selection and
// selected colour must move from entry 1 to entry 3, while the palette stays as it was and is not
// applied.
TEST_F(ColorControls, ACancelledColourDialogChangesOnlyTheSelection)
{
    PickerRun run;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        CColorPickerWnd& picker = *CColorPickerWnd::GetCurrentPicker();
        // Called directly, so the point stays in the dialog's client coordinates and needs no
        // mapping.
        picker.EditEntryAt(CellPoint(picker, 3));
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    auto picker = CreateColorPickerWnd(nullptr);
    picker->SetSettings(&run.settings);
    picker->m_pEdited = &run.edited;
    picker->m_selectedIndex = 1;
    EXPECT_EQ(picker->RunColorPickerDialog(), IDOK);
    EXPECT_EQ(picker->m_selectedIndex, 3);
    EXPECT_EQ(picker->m_selectedColor, RGB(255, 255, 255));
    EXPECT_EQ(std::memcmp(run.live, kEntries, sizeof kEntries), 0);
    EXPECT_TRUE(m_host.applied.empty());
    EXPECT_EQ(m_host.dialogs.size(), 1u);
}

// Checks the swatch's answer and when the sort order is saved. Saving takes three things: OK, a
// nonzero storeSortOrder and an application object. The first three rows each withhold one of them
// and the last has them all.
TEST_F(ColorControls, TheSwatchsPaletteBranchRunsThePicker)
{
    struct Case
    {
        bool ok;
        BYTE storeSortOrder;
        bool app;
        // "none" is the default handed to GetProfileString below, so it means that no entry was
        // written.
        const char* sortOrder; // the profile afterwards
    };
    const Case cases[] = {
        {false, 1, true, "none"},
        {true, 0, true, "none"},
        {true, 1, false, "none"},
        {true, 1, true, "0"},
    };
    for (const Case& c : cases) {
        // Each row needs an empty profile, or a sort order saved by one would be read by the next.
        Clear();
        PickerRun run;
        run.settings.storeSortOrder = c.storeSortOrder;
        run.settings.app = c.app ? &m_app : nullptr;
        run.settings.sortOrder = 0; // palette order: position 1 is entry 1
        CColorSwatch swatch(5, false, false);
        swatch.SetImageFormat(&run.settings);
        swatch.SetColor(RGB(0, 0, 0), true);
        // Set by hand so that the reset to 0 on cancel can be seen.
        swatch.m_changed = 1;
        // The press goes to the dialog itself, so CellPoint's coordinates fit unchanged. Position
        // 1 lies at g.x + 4 + 18 + 8 = g.x + 30.
        kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
            CColorPickerWnd& picker = *CColorPickerWnd::GetCurrentPicker();
            ::SendMessageA(dialog, WM_LBUTTONDOWN, 0,
                           MAKELPARAM(CellPoint(picker, 1).x, CellPoint(picker, 1).y));
            ::SendMessageA(dialog, WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
        });
        COLORREF chosen = 0;
        int index = -1;
        // The colour passed in is black, entry 0; index 1 and red after OK can therefore only come
        // from the click.
        const int answer = swatch.ColorChooser(RGB(0, 0, 0), &chosen, 0, &index, 10, false);
        EXPECT_EQ(answer, c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(index, 1);
            EXPECT_EQ(chosen, RGB(255, 0, 0));
            EXPECT_FALSE(swatch.WasCancelled());
        } else {
            EXPECT_TRUE(swatch.WasCancelled());
            EXPECT_EQ(swatch.m_changed, 0);
        }
        EXPECT_STREQ(m_app.GetProfileString("Palette", "SortOrder", "none"), c.sortOrder);
    }
}

// ---- The palette bar ---------------------------------------------------------------------------

class PaletteBar : public ColorControls
{
  protected:
    // The base comes first because the bar is created under the installed controls and the fake
    // host.
    void SetUp() override
    {
        ColorControls::SetUp();
        // A CFrameWnd deletes itself when its window is destroyed, so it must come from new, and
        // TearDown calls DestroyWindow without a delete.
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 300)));
        ASSERT_TRUE(m_bar.Create(m_frame, IDD_COLOR_PALETTE_BAR, WS_VISIBLE | CBRS_TOP, 0xE810));
        m_host.bar = &m_bar;
        m_frame->ShowWindow(SW_SHOW);
        // Gives the bar its final place in the frame; the tests derive their click points from the
        // item rectangles, which must not move afterwards.
        m_frame->RecalcLayout();
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // Taken back before the window goes, so the host no longer hands out a bar that is being
        // destroyed.
        m_host.bar = nullptr;
        // TearDown runs even when an ASSERT in SetUp has failed, so frame or window may be absent.
        if (m_frame != nullptr && m_frame->GetSafeHwnd() != nullptr)
            m_frame->DestroyWindow();
        PumpUntilIdle();
        ColorControls::TearDown();
    }
    // The rectangle of a bar item in the bar's client coordinates, which is what clicks on the bar
    // need. A positive inset shrinks it: 2 takes two pixels off every side.
    RECT ItemRect(int id, int inset)
    {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(m_bar.m_hWnd, id), &r);
        ::MapWindowPoints(nullptr, m_bar.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::InflateRect(&r, -inset, -inset);
        return r;
    }
    std::string Text(int id)
    {
        char text[64] = {};
        ::GetDlgItemTextA(m_bar.m_hWnd, id, text, sizeof text);
        return text;
    }

    CFrameWnd* m_frame = nullptr;
    // As a member it outlives its window, which TearDown destroys along with the frame.
    CColorPaletteBar m_bar;
};

TEST_F(PaletteBar, TheSquaresAnswerInTheirOrder)
{
    // The inset is 0 because LayOutColorSquares takes off its own margin. The bar's two rectangles
    // must match this layout, since the click points below are derived from it.
    const ColorSquares squares = LayOutColorSquares(ItemRect(IDC_BAR_SQUARES, 0));
    RECT fg{}, bg{};
    m_bar.GetForegroundRect(&fg);
    m_bar.GetBackgroundRect(&bg);
    EXPECT_TRUE(EqualRect(&fg, &squares.foreground));
    EXPECT_TRUE(EqualRect(&bg, &squares.background));
    // Copied now, because the clicks change the host's fields.
    const COLORREF foreground = m_host.foreground, background = m_host.background;
    // Where both squares overlap: the foreground's colour dialog.
    m_host.answer = [](COLORREF, COLORREF* chosen) {
        *chosen = RGB(1, 100, 200);
        return true;
    };
    // Half way between the background's upper left and the foreground's lower right corner, hence
    // inside both. For a 68 x 68 item that is 34, 34.
    const POINT overlap{(squares.background.left + squares.foreground.right) / 2,
                        (squares.background.top + squares.foreground.bottom) / 2};
    kinemo::testing::Click(m_bar.m_hWnd, overlap.x, overlap.y);
    PumpUntilIdle();
    ASSERT_EQ(m_host.dialogs.size(), 1u);
    EXPECT_EQ(m_host.dialogs[0].current, foreground);
    EXPECT_EQ(m_host.dialogs[0].flags, 10u);
    EXPECT_EQ(m_host.foreground, RGB(1, 100, 200));
    EXPECT_EQ(m_host.notices, (std::vector<int>{1}));
    // RGB(1, 100, 200) as a number, red in the lowest byte: 1 + 100 x 256 + 200 x 65536 =
    // 13132801.
    EXPECT_STREQ(m_app.GetProfileString("ColorBox", "MRUColors", "0"), "1 [13132801]");
    // The lower-left cell swaps.
    kinemo::testing::Click(m_bar.m_hWnd, squares.foreground.left + 2,
                           squares.background.bottom - 2);
    PumpUntilIdle();
    // The two colours have changed places, with one further notice for the swap and not one per
    // colour.
    EXPECT_EQ(m_host.foreground, background);
    EXPECT_EQ(m_host.background, RGB(1, 100, 200));
    EXPECT_EQ(m_host.notices, (std::vector<int>{1, 1}));
    // The upper-right cell is neither.
    kinemo::testing::Click(m_bar.m_hWnd, squares.background.right - 2, squares.foreground.top + 2);
    PumpUntilIdle();
    EXPECT_EQ(m_host.notices.size(), 2u);
    EXPECT_EQ(m_host.dialogs.size(), 1u);
}

// Keeps the colours it receives, in order, for the test to compare.
class Listener : public CColorReceiver
{
  public:
    void ReceiveColor(COLORREF colour, DWORD second) override { got.push_back({colour, second}); }
    std::vector<std::pair<COLORREF, DWORD>> got;
};

TEST_F(PaletteBar, TheSpectrumGivesColoursToTheApplicationOrTheReceiverOnTop)
{
    // Two pixels inside the item is where the colours begin: the checks below want 0 at the left
    // edge and 1, for outside, one pixel before it.
    const RECT spectrum = ItemRect(IDC_BAR_SPECTRUM, 2);
    const POINT at{(spectrum.left + spectrum.right) / 2, spectrum.top + 3};
    COLORREF colour = 0;
    ASSERT_EQ(m_bar.ColorAtPoint(at.x, at.y, &colour), 0);
    EXPECT_EQ(m_bar.ColorAtPoint(spectrum.left - 1, at.y, &colour), 1);
    // Read again so that the value compared later comes from a successful call, whatever the
    // failed one did to the variable.
    ASSERT_EQ(m_bar.ColorAtPoint(at.x, at.y, &colour), 0);
    // Its leftmost column is black, its rightmost white.
    COLORREF edge = 1;
    ASSERT_EQ(m_bar.ColorAtPoint(spectrum.left, at.y, &edge), 0);
    EXPECT_EQ(edge, RGB(0, 0, 0));
    // A RECT's right edge is exclusive, so the last column is right - 1.
    ASSERT_EQ(m_bar.ColorAtPoint(spectrum.right - 1, at.y, &edge), 0);
    EXPECT_EQ(edge, RGB(255, 255, 255));

    kinemo::testing::Click(m_bar.m_hWnd, at.x, at.y);
    PumpUntilIdle();
    EXPECT_EQ(m_host.foreground, colour);
    // With 1 as the last argument the same point sets the background instead of the foreground.
    kinemo::testing::MouseDown(m_bar.m_hWnd, at.x, at.y, 1);
    kinemo::testing::MouseUp(m_bar.m_hWnd, at.x, at.y, 1);
    PumpUntilIdle();
    EXPECT_EQ(m_host.background, colour);
    EXPECT_EQ(m_host.notices, (std::vector<int>{1, 1}));

    // With a receiver active the colour goes to it, the application's stay.
    Listener listener;
    ASSERT_TRUE(listener.Register(true));
    // One known colour in both fields makes an unwanted write to the background visible.
    m_host.foreground = m_host.background = RGB(5, 5, 5);
    // Far enough from the last click not to make a double click.
    const POINT lower{at.x + 20, spectrum.bottom - 3};
    ASSERT_EQ(m_bar.ColorAtPoint(lower.x, lower.y, &colour), 0);
    kinemo::testing::MouseDown(m_bar.m_hWnd, lower.x, lower.y, 1);
    kinemo::testing::MouseUp(m_bar.m_hWnd, lower.x, lower.y, 1);
    PumpUntilIdle();
    ASSERT_EQ(listener.got.size(), 1u);
    EXPECT_EQ(listener.got[0].first, colour);
    // The same 1 that chose the background above reaches the receiver as its second argument.
    EXPECT_EQ(listener.got[0].second, 1u);
    EXPECT_EQ(CColorReceiver::GetFlag(), 1);
    EXPECT_EQ(m_host.background, RGB(5, 5, 5));
    // The listener is a local and must be unregistered before it goes out of scope.
    EXPECT_TRUE(listener.Register(false));
    // The flag is static and would otherwise still be 1 for the next test.
    CColorReceiver::SetFlag(0);
}

// Counts the texts sent to the red field as the measure of a redraw: equal values in a row must
// cause one redraw, not two.
TEST_F(PaletteBar, TheValuePanelRedrawsOnlyWhenSomethingChanged)
{
    std::vector<kinemo::testing::LoggedMessage> log;
    auto texts = [&] {
        int n = 0;
        for (const auto& m : log)
            n += m.message == WM_SETTEXT && m.window == ::GetDlgItem(m_bar.m_hWnd, IDC_BAR_RED);
        return n;
    };
    kinemo::testing::StartMessageLog(&log);
    m_bar.CacheParams(true, 10, 171, 255, -1, 128);
    m_bar.CacheParams(true, 10, 171, 255, -1, 128);
    kinemo::testing::StopMessageLog();
    EXPECT_EQ(texts(), 1);
    EXPECT_EQ(Text(IDC_BAR_RED), "10");
    // 128 x 100 / 255 = 50.2, shown without the fraction.
    EXPECT_EQ(Text(IDC_BAR_OPACITY), "50 %");
    m_bar.m_nDisplayMode = 1;
    log.clear();
    kinemo::testing::StartMessageLog(&log);
    // Only blue differs from the cached values, yet the red field is written again: one change
    // redraws the whole panel. In mode 1 the texts are hexadecimal, so 171 = 10 x 16 + 11 reads AB
    // and 128 reads 80 with no percent sign.
    m_bar.CacheParams(true, 10, 171, 254, -1, 128);
    kinemo::testing::StopMessageLog();
    EXPECT_EQ(texts(), 1);
    EXPECT_EQ(Text(IDC_BAR_GREEN), "AB");
    EXPECT_EQ(Text(IDC_BAR_OPACITY), "80");
    m_bar.CacheParams(false, 0, 0, 0, 0, 0);
    EXPECT_EQ(Text(IDC_BAR_RED), kValuePlaceholder);
    EXPECT_EQ(m_bar.m_bValueShown, 0);
    log.clear();
    kinemo::testing::StartMessageLog(&log);
    m_bar.CacheParams(false, 0, 0, 0, 0, 0); // already clear: nothing
    kinemo::testing::StopMessageLog();
    EXPECT_EQ(texts(), 0);

    // The bar as a picture, for looking at.
    m_bar.CacheParams(true, 40, 120, 200, -1, 255);
    const kinemo::testing::Snapshot shot = Shoot(m_bar.m_hWnd, "palette_bar");
    const RECT sample = ItemRect(IDC_BAR_SAMPLE, 2);
    // The snapshot's pixels have red in the highest byte, unlike COLORREF: 40, 120, 200 are 28,
    // 78, C8 in hexadecimal.
    EXPECT_EQ(shot.at((sample.left + sample.right) / 2, (sample.top + sample.bottom) / 2),
              0x2878C8u);
}

// ---- The colour value page ---------------------------------------------------------------------

TEST_F(PaletteBar, TheValuePageShowsTheBarsModeAndActsAtOnce)
{
    // Set before the sheet opens, so the page has to take its checked button from the bar.
    m_bar.m_nDisplayMode = 1;
    bool hexChecked = false, decimalChecked = true;
    kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
        // The sheet was created from a C++ object on this thread, so FromHandle returns that very
        // object and the cast holds.
        CPropertySheet* owner = static_cast<CPropertySheet*>(CWnd::FromHandle(sheet));
        HWND page = owner->GetActivePage()->GetSafeHwnd();
        hexChecked = ::IsDlgButtonChecked(page, IDC_VALUE_HEXADECIMAL) == BST_CHECKED;
        decimalChecked = ::IsDlgButtonChecked(page, IDC_VALUE_DECIMAL) == BST_CHECKED;
        Shoot(sheet, "color_value_page_150");
        // Decimal, then hexadecimal again, then the sheet is cancelled.
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_VALUE_DECIMAL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(page, IDC_VALUE_DECIMAL)));
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_VALUE_HEXADECIMAL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(page, IDC_VALUE_HEXADECIMAL)));
        ::SendMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    CColorValuePage page; // outlives the sheet, which lets go of it when destroyed
    CPropertySheet sheet("Settings");
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(hexChecked);
    EXPECT_FALSE(decimalChecked);
    // The mode is back where it began, so this run cannot show that the decimal click worked; the
    // second run below does.
    EXPECT_EQ(m_bar.m_nDisplayMode, 1);
    // SetUp emptied the section, so a 1 here was written by the page although the sheet was
    // cancelled.
    EXPECT_EQ(m_app.GetProfileInt("ColorPalette", "DisplayMode", -1), 1);

    // Decimal clicked and cancelled: decimal stays.
    kinemo::testing::ScopedDialogScript decimal([&](HWND sheet2) {
        CPropertySheet* owner = static_cast<CPropertySheet*>(CWnd::FromHandle(sheet2));
        HWND p = owner->GetActivePage()->GetSafeHwnd();
        ::SendMessageA(p, WM_COMMAND, MAKEWPARAM(IDC_VALUE_DECIMAL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(p, IDC_VALUE_DECIMAL)));
        ::SendMessageA(sheet2, WM_COMMAND, IDCANCEL, 0);
    });
    // Declared before its sheet for the same reason as the first page.
    CColorValuePage page2;
    CPropertySheet again("Settings");
    again.AddPage(&page2);
    again.DoModal();
    EXPECT_EQ(m_bar.m_nDisplayMode, 0);
    EXPECT_EQ(m_app.GetProfileInt("ColorPalette", "DisplayMode", -1), 0);
}

} // namespace
} // namespace controls_test
