// The colour dialog: the basic table, the HTML code field, the fields' authority rules, the
// old and new cells, hexadecimal fields, Add Custom, and what OK and Cancel write.
#include <common_ui/colour_dialog.h>
#include <common_ui/colour_swatch.h>
#include <common_ui/common_ui_ids.h>

#include <vdibcore/colour_model.h>

#include <afxcomdlg.h>
#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <string>

namespace common_ui_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// Checks the colour dialog from its tables up to what it stores. The basic colours and the HTML
// parser are called as plain functions; most dialog tests open it modeless through the fixture,
// while others run it modally with a script that acts on its window and closes it. A colour is put
// in through one route, such as a field, a cell or the receiver stack, and read back from the
// others. Profile sections and the saved custom colours outlive a dialog, so the fixture resets
// them before each test that uses it.
TEST(ColourDialogTables, TheBasicColoursAreTheEightBySixTable)
{
    const COLORREF rows[6][8] = {
        {0xFF0000, 0x400000, 0x800000, 0xC00000, 0xFF4040, 0xFF8080, 0xFFC0C0, 0x000000},
        {0xFFFF00, 0x404000, 0x808000, 0xC0C000, 0xFFFF40, 0xFFFF80, 0xFFFFC0, 0x202020},
        {0x00FF00, 0x004000, 0x008000, 0x00C000, 0x40FF40, 0x80FF80, 0xC0FFC0, 0x404040},
        {0x00FFFF, 0x004040, 0x008080, 0x00C0C0, 0x40FFFF, 0x80FFFF, 0xC0FFFF, 0x808080},
        {0x0000FF, 0x000040, 0x000080, 0x0000C0, 0x4040FF, 0x8080FF, 0xC0C0FF, 0xC0C0C0},
        {0xFF00FF, 0x400040, 0x800080, 0xC000C0, 0xFF40FF, 0xFF80FF, 0xFFC0FF, 0xFFFFFF},
    };
    for (int i = 0; i < 48; ++i) {
        const COLORREF rgb = rows[i / 8][i % 8]; // written red, green, blue
        // A COLORREF holds red in its low byte, the reverse of the table's notation, so each entry
        // is split and rebuilt. 0xC00000 in the table is RGB(0xC0, 0, 0), which is 0x0000C0 as a
        // COLORREF; comparing directly would swap red and blue.
        EXPECT_EQ(BasicDialogColor(i), RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)) << i;
    }
}

TEST(ColourDialogTables, HtmlCodesNeedSixHexDigits)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // The leading # is optional, but exactly six hexadecimal digits must follow: five, seven, a
    // stray letter or a second # are rejected.
    const Case cases[] = {{"#ff8000", true},   {"ff8000", true},    {"#FF8000", true},
                          {"#ff800", false},   {"#ff80001", false}, {"#ff80zz", false},
                          {"##ff8000", false}, {"", false},         {"#", false}};
    for (const Case& c : cases) {
        // A recognisable starting value shows that rejected text leaves the output untouched.
        COLORREF colour = 0x123456;
        EXPECT_EQ(ParseHtmlColor(c.text, &colour), c.accepted) << c.text;
        EXPECT_EQ(colour, c.accepted ? RGB(255, 128, 0) : 0x123456u) << c.text;
    }
}

class ColourDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        // A null entry name removes the whole section, so the dialog starts from its defaults
        // unless a test writes a setting before opening it.
        m_app.WriteProfileString("ColorPalette", nullptr, nullptr);
        m_app.WriteProfileString("ColorBox", nullptr, nullptr);
        // These sixteen colours belong to MFC and last for the whole process; a dialog closed with
        // OK in an earlier test may have changed them.
        for (int i = 0; i < 16; ++i)
            CColorDialog::GetSavedCustomColors()[i] = RGB(255, 255, 255);
    }
    void TearDown() override
    {
        // The window has to go before its C++ object. Tests that build their own dialog leave
        // m_dialog null, which both this check and the delete accept.
        if (m_dialog != nullptr && m_dialog->GetSafeHwnd() != nullptr)
            m_dialog->DestroyWindow();
        delete m_dialog;
        PumpUntilIdle();
        // The profile is the program's, shared with the other tests.
        m_app.WriteProfileString("ColorBox", nullptr, nullptr);
        m_app.WriteProfileString("ColorPalette", nullptr, nullptr);
    }
    // The pointer is stored before the window is created, so TearDown frees the dialog even if
    // creation fails. The 10 is a set of flags that the dialog combines with CC_RGBINIT.
    void Open(COLORREF start)
    {
        m_dialog = new CColorDlg(start, 10, nullptr);
        ASSERT_TRUE(m_dialog->Create(IDD_COMMON_UI_COLOR, nullptr));
        m_dialog->ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    // Channels 0 to 2 are red, green and blue; 3 to 5 are hue, saturation and luminance.
    int Value(int channel) { return m_dialog->Field(channel).GetIntValue(); }
    std::string Text(int id)
    {
        CString text;
        m_dialog->GetDlgItemText(id, text);
        return static_cast<LPCSTR>(text);
    }
    // Setting the text raises the edit control's change notification, as typing does. The focus
    // does not really move, so leaving the field is imitated by sending EN_KILLFOCUS by hand.
    void TypeHtml(const char* text, bool leave)
    {
        m_dialog->SetDlgItemText(IDC_COLOR_HTML, text);
        if (leave)
            m_dialog->SendMessage(
                WM_COMMAND, MAKEWPARAM(IDC_COLOR_HTML, EN_KILLFOCUS),
                reinterpret_cast<LPARAM>(m_dialog->GetDlgItem(IDC_COLOR_HTML)->GetSafeHwnd()));
        PumpUntilIdle();
    }
    // The centre is taken from the cell's own client rectangle, so it needs no conversion before
    // the click is sent to that cell.
    void ClickCell(CColorRadioGrid& grid, int index)
    {
        CColorRadio* cell = grid.GetCell(index);
        CRect r;
        cell->GetClientRect(&r);
        kinemo::testing::Click(cell->GetSafeHwnd(), r.Width() / 2, r.Height() / 2);
        PumpUntilIdle();
    }

    CWinApp m_app{"Colour Dialog Test"};
    CColorDlg* m_dialog = nullptr;
};

TEST_F(ColourDialog, OpensWithTheStartingColourEverywhere)
{
    Open(RGB(255, 128, 0));
    EXPECT_EQ(Value(0), 255);
    EXPECT_EQ(Value(1), 128);
    EXPECT_EQ(Value(2), 0);
    EXPECT_EQ(Text(IDC_COLOR_HTML), "#FF8000");
    EXPECT_EQ(m_dialog->NewCell().GetCell(0)->GetColor(), RGB(255, 128, 0));
    EXPECT_EQ(m_dialog->OldCell().GetCell(0)->GetColor(), RGB(255, 128, 0));
    EXPECT_EQ(m_dialog->BasicColors().GetCellCount(), 48);
    EXPECT_EQ(m_dialog->CustomColors().GetCell(15)->m_acceptDrop, 1);
    EXPECT_EQ(m_dialog->Picker().GetColor(), RGB(255, 128, 0));
    EXPECT_EQ(m_dialog->m_cc.Flags, static_cast<DWORD>(CC_RGBINIT | 10));
    // An open dialog puts itself on top of the receiver stack, which is how colours from elsewhere
    // reach it.
    EXPECT_EQ(CColorReceiver::GetTop(), m_dialog);
    // SetUp removed the stored setting, so this is the default: linking is on.
    EXPECT_EQ(m_dialog->IsDlgButtonChecked(IDC_COLOR_LINK), BST_CHECKED);
}

TEST_F(ColourDialog, ValidHtmlCodesApplyAtOnceAndAreNormalisedOnLeaving)
{
    Open(RGB(0, 0, 0));
    TypeHtml("#ff8000", false);
    EXPECT_EQ(m_dialog->GetColor(), RGB(255, 128, 0));
    EXPECT_EQ(Value(0), 255);
    EXPECT_EQ(Value(1), 128);
    // The valid code already applies, but the text stays as typed so that it does not change under
    // the user; the next step shows it rewritten once the field is left.
    EXPECT_EQ(Text(IDC_COLOR_HTML), "#ff8000");
    TypeHtml("#ff8000", true);
    EXPECT_EQ(Text(IDC_COLOR_HTML), "#FF8000");

    TypeHtml("00ff40", true);
    EXPECT_EQ(m_dialog->GetColor(), RGB(0, 255, 64));
    EXPECT_EQ(Text(IDC_COLOR_HTML), "#00FF40");

    // Rejected text keeps the last valid colour and, even on leaving the field, stays as typed so
    // that it can be corrected.
    for (const char* bad : {"#ff800", "#ff80001", "#ff80zz"}) {
        TypeHtml(bad, true);
        EXPECT_EQ(m_dialog->GetColor(), RGB(0, 255, 64)) << bad;
        EXPECT_EQ(Text(IDC_COLOR_HTML), bad);
    }
}

TEST_F(ColourDialog, AnHslEditSetsTheColourWhileTheHslFieldsKeepTheirValues)
{
    BYTE r = 0, g = 0, b = 0;
    // Starting from a saturated colour gives hue and saturation values that would visibly change
    // if they were recomputed from black.
    HslToRgb(40, 255, 128, &r, &g, &b);
    Open(RGB(r, g, b));
    const int hue = Value(3);
    const int saturation = Value(4);
    // Luminance 0 makes the colour black, which has no hue or saturation of its own. Converting it
    // back would lose both, so the edit updates the RGB fields and leaves the other HSL fields
    // alone.
    m_dialog->Field(5).SetIntValue(0, true, true);
    PumpUntilIdle();
    EXPECT_EQ(m_dialog->GetColor(), RGB(0, 0, 0));
    EXPECT_EQ(Value(0), 0);
    EXPECT_EQ(Value(1), 0);
    EXPECT_EQ(Value(2), 0);
    EXPECT_EQ(m_dialog->NewCell().GetCell(0)->GetColor(), RGB(0, 0, 0));
    EXPECT_EQ(Value(3), hue);
    EXPECT_EQ(Value(4), saturation);
    EXPECT_EQ(Value(5), 0);
}

TEST_F(ColourDialog, AnRgbEditRewritesTheHslFields)
{
    Open(RGB(255, 0, 0));
    // Raising green to 255 turns red into yellow. Here RGB is the side being edited, so the HSL
    // fields are recalculated from it.
    m_dialog->Field(1).SetIntValue(255, true, true);
    PumpUntilIdle();
    EXPECT_EQ(m_dialog->GetColor(), RGB(255, 255, 0));
    BYTE h = 0, s = 0, l = 0;
    RgbToHsl(255, 255, 0, &h, &s, &l);
    EXPECT_EQ(Value(4), s);
    EXPECT_EQ(Value(5), l);
    // Hue may differ from the converter by one step; saturation and luminance must match it
    // exactly.
    EXPECT_NEAR(Value(3), h, 1);
    EXPECT_EQ(Text(IDC_COLOR_HTML), "#FFFF00");
}

TEST_F(ColourDialog, TheOldCellRestoresTheStartAndTheNewCellDoesNothing)
{
    Open(RGB(10, 20, 30));
    TypeHtml("#405060", true);
    ASSERT_EQ(m_dialog->GetColor(), RGB(0x40, 0x50, 0x60));
    ClickCell(m_dialog->NewCell(), 0);
    EXPECT_EQ(m_dialog->GetColor(), RGB(0x40, 0x50, 0x60));
    // The old cell brings back the colour the dialog was opened with and refreshes the code as
    // well: 10, 20, 30 is 0A, 14, 1E.
    ClickCell(m_dialog->OldCell(), 0);
    EXPECT_EQ(m_dialog->GetColor(), RGB(10, 20, 30));
    EXPECT_EQ(Text(IDC_COLOR_HTML), "#0A141E");
    // Index 8 is the first entry of the second row of eight, pure yellow.
    ClickCell(m_dialog->BasicColors(), 8);
    EXPECT_EQ(m_dialog->GetColor(), RGB(255, 255, 0));
}

TEST_F(ColourDialog, DisplayModeOneShowsTwoHexDigits)
{
    // Written after SetUp has cleared the section and before Open, so the dialog finds it when it
    // is created.
    m_app.WriteProfileInt("ColorPalette", "DisplayMode", 1);
    Open(RGB(15, 255, 0));
    // 15 is padded to two digits, unlike in the cells' hover tip, where hexadecimal values are not
    // padded.
    EXPECT_EQ(Text(IDC_COLOR_RED), "0F");
    EXPECT_EQ(Text(IDC_COLOR_GREEN), "FF");
    EXPECT_EQ(Text(IDC_COLOR_BLUE), "00");
}

TEST_F(ColourDialog, AddCustomFillsConsecutiveCellsFromTheCheckedOne)
{
    Open(RGB(1, 2, 3));
    m_dialog->CustomColors().GetCell(0)->SetCheck(BST_UNCHECKED);
    m_dialog->CustomColors().GetCell(4)->SetCheck(BST_CHECKED);
    // Each click colours the checked cell and moves the check on by one. Eight clicks from cell 4
    // fill cells 4 to 11 and leave the check at 4 + 8 = 12.
    for (int i = 0; i < 8; ++i)
        m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COLOR_ADD_CUSTOM, BN_CLICKED), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m_dialog->CustomColors().GetCell(i)->GetColor(),
                  i >= 4 && i < 12 ? RGB(1, 2, 3) : RGB(255, 255, 255))
            << i;
    EXPECT_EQ(m_dialog->CustomColors().GetCheckedIndex(), 12);
}

TEST_F(ColourDialog, LinkingAndCustomColoursAreWrittenOnOkOnly)
{
    struct Case
    {
        int button;
        UINT linkedAfter;
        COLORREF firstCustom;
    };
    // Cancel has to run first: OK stores the new custom colour, and the saved colours are not
    // reset between the two passes, so the white expected after Cancel would be gone.
    const Case cases[] = {{IDCANCEL, 7, RGB(255, 255, 255)}, {IDOK, 0, RGB(9, 8, 7)}};
    for (const Case& c : cases) {
        // Since 7 is a value the dialog does not write itself, finding it afterwards proves that
        // Cancel stored nothing, while OK replaces it with 0 for an unchecked box.
        m_app.WriteProfileInt("ColorPalette", "LinkedColors", 7); // not 1: linking off
        CColorDlg dialog(RGB(9, 8, 7), 10, nullptr);
        // The script must be in place before DoModal, which does not return until the script has
        // closed the dialog.
        kinemo::testing::ScopedDialogScript script([&](HWND window) {
            EXPECT_EQ(CColorDlg::GetCurrent(), &dialog);
            EXPECT_EQ(::IsDlgButtonChecked(window, IDC_COLOR_LINK), 0u);
            ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_COLOR_ADD_CUSTOM, BN_CLICKED), 0);
            ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        });
        EXPECT_EQ(dialog.DoModal(), c.button);
        EXPECT_EQ(CColorDlg::GetCurrent(), nullptr);
        EXPECT_EQ(m_app.GetProfileInt("ColorPalette", "LinkedColors", -1), c.linkedAfter);
        // A new dialog has its first custom cell checked, so Add Custom puts the colour there.
        EXPECT_EQ(CColorDialog::GetSavedCustomColors()[0], c.firstCustom);
    }
}

TEST_F(ColourDialog, AReceivedColourGoesToTheDialogBeingShown)
{
    CColorDlg dialog(RGB(1, 1, 1), 0, nullptr);
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        CColorReceiver* top = CColorReceiver::GetTop();
        ASSERT_EQ(top, &dialog);
        // The colour arrives through the stack's interface, as from a caller that knows nothing of
        // the dialog, and still reaches the HTML field: 200, 100, 0 is C8, 64, 00.
        top->ReceiveColor(RGB(200, 100, 0), 0);
        PumpUntilIdle();
        char text[16] = {};
        ::GetDlgItemTextA(window, IDC_COLOR_HTML, text, sizeof text);
        EXPECT_STREQ(text, "#C86400");
        ::SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetColor(), RGB(200, 100, 0));
    // Closing the dialog takes it off the stack, so no pointer to the local object remains there.
    EXPECT_EQ(CColorReceiver::GetTop(), nullptr);
}

TEST_F(ColourDialog, HelpAsksForTheDialogsContext)
{
    Open(0);
    // Requests recorded earlier are dropped so that the count below covers this click alone.
    kinemo::testing::ClearHelpRequests();
    m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMMON_UI_HELP, BN_CLICKED), 0);
    const auto requests = kinemo::testing::HelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data, 0x200B2u);
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT));
}

TEST_F(ColourDialog, TheSwatchRunsItWithItsColourAndFlags)
{
    ColorPickerSettings settings;
    settings.bitDepth = 24;
    CColorSwatch swatch(1, true, false);
    swatch.SetImageFormat(&settings);
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        CColorDlg* dialog = CColorDlg::GetCurrent();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_cc.Flags, static_cast<DWORD>(CC_RGBINIT | 10));
        EXPECT_EQ(dialog->m_oldColor, RGB(5, 6, 7));
        ::SetDlgItemTextA(window, IDC_COLOR_HTML, "#102030");
        PumpUntilIdle();
        ::SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    COLORREF chosen = 0;
    // An arbitrary value that would show any write to the index.
    int index = 7;
    ASSERT_EQ(swatch.ColorChooser(RGB(5, 6, 7), &chosen, -1, &index, 10, false), 1);
    EXPECT_EQ(chosen, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(index, 7); // the colour dialogs leave the index alone
    // The stored number is the COLORREF in decimal, with blue in the high byte: 0x302010 = 48 *
    // 65536 + 32 * 256 + 16 = 3153936.
    EXPECT_STREQ(m_app.GetProfileString("ColorBox", "MRUColors", ""), "1 [3153936]");
}

} // namespace
} // namespace common_ui_test
