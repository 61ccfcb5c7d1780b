// What the editor's palette bar asks of the swatch and the receivers: the recent lists as
// stored texts after AddRecentColor, greys or colours from the record's two flags, the popup
// for the bar, and the dispatch to the receiver on top.
#include <common_ui/colour_cells.h>
#include <common_ui/colour_swatch.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common_ui_test {
namespace {

// Answers every popup with a scripted code, or cancels.
class PopupAnswers : public ColorPickers
{
  public:
    bool confirm = true;
    int code = 1000; // the first recent colour
    int runs = 0;
    bool RunPopup(CColorSwatch*, const RecentColorsOffer&, ColorPickerSettings*,
                  int* resultCode) override
    {
        ++runs;
        *resultCode = code;
        return confirm;
    }
};

class SwatchForBar : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Clear();
        SetColorPickers(&m_pickers);
        m_settings.bitDepth = 24;
        m_swatch.SetImageFormat(&m_settings);
    }
    void TearDown() override
    {
        SetColorPickers(nullptr);
        Clear();
    }
    void Clear()
    {
        // The profile is the program's, shared with the other tests.
        for (const char* section : {"ColorBox", "General", "Palette"})
            m_app.WriteProfileString(section, nullptr, nullptr);
    }
    std::string Stored(const char* entry = "MRUColors")
    {
        return static_cast<LPCSTR>(m_app.GetProfileString("ColorBox", entry, "0"));
    }

    CWinApp m_app{"Swatch For Bar Test"};
    PopupAnswers m_pickers;
    ColorPickerSettings m_settings;
    CColorSwatch m_swatch{-1, false, false};
};

TEST_F(SwatchForBar, AddRecentColorKeepsTheListAsTheBarExpects)
{
    const std::string ten = "10 [1][2][3][4][5][6][7][8][9][10]";
    struct Case
    {
        const char* what;
        std::string before;
        COLORREF colour;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"red is basic", "2 [100][200]", 0x0000FF, "2 [100][200]"},
        {"a basic grey", "2 [100][200]", 0x737373, "2 [100][200]"},
        {"white is basic", "2 [100][200]", 0xFFFFFF, "2 [100][200]"},
        {"the head stays", "2 [100][200]", 100, "2 [100][200]"},
        {"a present one moves up", "3 [100][200][300]", 300, "3 [300][100][200]"},
        {"a new one goes first", "2 [100][200]", 50, "3 [50][100][200]"},
        {"the eleventh drops the oldest", ten, 11, "10 [11][1][2][3][4][5][6][7][8][9]"},
        {"a present one drops nothing", ten, 7, "10 [7][1][2][3][4][5][6][8][9][10]"},
        {"into an empty list", "0", 42, "1 [42]"},
    };
    for (const Case& c : cases) {
        m_app.WriteProfileString("ColorBox", "MRUColors", c.before.c_str());
        m_swatch.AddRecentColor(c.colour);
        EXPECT_EQ(Stored(), c.after) << c.what;
        EXPECT_EQ(Stored("MRUGreyscales"), "0") << c.what;
    }
}

TEST_F(SwatchForBar, GreyImagesFillTheGreysListWhateverTheFreeFlag)
{
    struct Case
    {
        BYTE greyscale, paletteIsGrey;
        bool free;
        const char* list;
    };
    const Case cases[] = {
        {0, 0, false, "MRUColors"},     {1, 0, false, "MRUGreyscales"},
        {0, 1, false, "MRUGreyscales"}, {1, 0, true, "MRUGreyscales"},
        {0, 0, true, "MRUColors"},
    };
    for (const Case& c : cases) {
        Clear();
        CColorSwatch swatch(-1, false, c.free);
        ColorPickerSettings settings;
        settings.greyscale = c.greyscale;
        settings.paletteIsGrey = c.paletteIsGrey;
        swatch.SetImageFormat(&settings);
        swatch.AddRecentColor(RGB(40, 40, 40));
        EXPECT_EQ(Stored(c.list), "1 [2631720]") << int(c.greyscale) << int(c.paletteIsGrey);
        const char* other = std::string(c.list) == "MRUColors" ? "MRUGreyscales" : "MRUColors";
        EXPECT_EQ(Stored(other), "0");
    }
}

TEST_F(SwatchForBar, ThePopupForTheBarTakesAChoiceOrKeepsTheColour)
{
    m_app.WriteProfileString("ColorBox", "MRUColors", "2 [123456][654321]");
    m_swatch.SetColor(RGB(9, 9, 9), true);
    m_pickers.confirm = false;
    EXPECT_FALSE(m_swatch.ChooseColorForBar());
    EXPECT_EQ(m_swatch.GetColor(), RGB(9, 9, 9));
    EXPECT_EQ(m_pickers.runs, 1);

    m_pickers.confirm = true;
    m_pickers.code = 1001; // the second recent colour
    EXPECT_TRUE(m_swatch.ChooseColorForBar());
    EXPECT_EQ(m_swatch.GetColor(), static_cast<COLORREF>(654321));
    EXPECT_EQ(m_swatch.GetPaletteIndex(), -1);
}

class Recorder : public CColorReceiver
{
  public:
    void ReceiveColor(COLORREF colour, DWORD second) override { got.push_back({colour, second}); }
    std::vector<std::pair<COLORREF, DWORD>> got;
};

TEST(ColorReceiverDispatch, GoesToTheTopReceiverOnlyWithBothValues)
{
    ASSERT_FALSE(CColorReceiver::HasActive());
    CColorReceiver::Dispatch(RGB(1, 2, 3), 1); // nobody listens: nothing happens

    Recorder lower, upper;
    ASSERT_TRUE(lower.Register(true));
    ASSERT_TRUE(upper.Register(true));
    EXPECT_TRUE(CColorReceiver::HasActive());
    EXPECT_FALSE(lower.Register(false)); // not on top: refused
    CColorReceiver::Dispatch(RGB(10, 20, 30), 0xDEADBEEF);
    ASSERT_EQ(upper.got.size(), 1u);
    EXPECT_EQ(upper.got[0].first, RGB(10, 20, 30));
    EXPECT_EQ(upper.got[0].second, 0xDEADBEEFu);
    EXPECT_TRUE(lower.got.empty());
    EXPECT_TRUE(upper.Register(false));
    CColorReceiver::Dispatch(RGB(4, 5, 6), 1);
    ASSERT_EQ(lower.got.size(), 1u);
    EXPECT_TRUE(lower.Register(false));
    EXPECT_FALSE(CColorReceiver::HasActive());

    const BYTE saved = CColorReceiver::GetFlag();
    CColorReceiver::SetFlag(1);
    EXPECT_EQ(CColorReceiver::GetFlag(), 1);
    CColorReceiver::SetFlag(saved);
}

} // namespace
} // namespace common_ui_test
