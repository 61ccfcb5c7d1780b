/*
 * Checks the colour environment: screen depth, program folder, current and custom colours, the
 * application palette, the colour maps and the writing of a single pixel. The fixture replaces the
 * screen depth probe with FakeDepth, which returns g_depth, so a test sets that variable before it
 * constructs its environment. Palette and maps are made on request and then kept by the
 * environment, so the tests compare handles and pointers and free none of them.
 */
#include <shell/color_environment.h>

#include "shell_test_support.h"

#include <palisk.h>

#include <cstring>

namespace shell_test {
namespace {

// Shared by the tests of the fixture and not set back between them, so a test that depends on the
// depth assigns it first.
int g_depth = 24;
int FakeDepth()
{
    return g_depth;
}

class ColorEnvironmentTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PLK_Initialize(0, 1, 0);
        m_previousProbe = CColorEnvironment::SetScreenDepthProbe(FakeDepth);
    }
    // The probe is set through the class and not through one environment, so without this the fake
    // would stay in use after the test.
    void TearDown() override { CColorEnvironment::SetScreenDepthProbe(m_previousProbe); }
    CColorEnvironment::ScreenDepthProbe m_previousProbe = nullptr;
};

// Depths above 8 are reported as 24, so 16 and 32 both give 24, while 8 and 4 come through
// unchanged. Reset gives 8 even where the depth was 4, so it sets the value and doesn't merely cap
// it.
TEST_F(ColorEnvironmentTest, ScreenDepthAboveEightIsTwentyFourAndResetMakesItEight)
{
    struct Case
    {
        int screen, expected;
    } cases[] = {{16, 24}, {32, 24}, {24, 24}, {8, 8}, {4, 4}};
    for (const Case& c : cases) {
        g_depth = c.screen;
        CColorEnvironment environment;
        EXPECT_EQ(environment.GetScreenDepth(), c.expected) << c.screen;
        environment.ResetEnvironment();
        EXPECT_EQ(environment.GetScreenDepth(), 8);
        EXPECT_TRUE(environment.GetProgramFolder().IsEmpty());
    }
}

TEST_F(ColorEnvironmentTest, ProgramFolderEndsInASlashAndColoursStartWhiteAndBlack)
{
    CColorEnvironment environment;
    CString folder = environment.GetProgramFolder();
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder[folder.GetLength() - 1], '/');
    EXPECT_EQ(environment.GetForeColor(), RGB(255, 255, 255));
    EXPECT_EQ(environment.GetBackColor(), RGB(0, 0, 0));
    // The setters return the colour they replace, here still the starting white and black.
    EXPECT_EQ(environment.SetForeColor(RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(environment.SetBackColor(RGB(4, 5, 6)), RGB(0, 0, 0));
    BYTE r = 0, g = 0, b = 0;
    environment.GetBackColor(&r, &g, &b);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 6);
}

// The size counts the closing zero: a joined text of n characters needs n + 1, so a size of n is
// refused and nothing is written.
TEST_F(ColorEnvironmentTest, AppendToProgramFolderFitsExactlyOrLeavesTheBuffer)
{
    CColorEnvironment environment;
    const char* name = "kinemo-convert.ini";
    int joined = environment.GetProgramFolder().GetLength() + static_cast<int>(std::strlen(name));
    struct Case
    {
        int size;
        bool fits;
    } cases[] = {{joined + 1, true}, {joined, false}, {joined + 40, true}, {0, false}};
    for (const Case& c : cases) {
        // One byte longer than the largest size passed, so no case claims more room than there is.
        // The fill shows a refused call that wrote anyway, and also a missing closing zero.
        std::vector<char> buffer(static_cast<size_t>(joined + 41), 'x');
        EXPECT_EQ(environment.AppendToProgramFolder(buffer.data(), name, c.size), c.fits) << c.size;
        if (c.fits)
            EXPECT_EQ(CString(buffer.data()), environment.GetProgramFolder() + name);
        else
            EXPECT_EQ(buffer[0], 'x') << "the buffer was touched";
    }
}

// The first read has to come before the write: it finds no stored colours and must leave the array
// as it was.
TEST_F(ColorEnvironmentTest, CustomColoursRoundTripAndAMissingKeyLeavesTheArray)
{
    CColorEnvironment environment;
    environment.SetRegistryKey("Veloq");
    COLORREF kept[16];
    for (int i = 0; i < 16; ++i)
        kept[i] = RGB(i, 100, 200);
    COLORREF read[16];
    std::memcpy(read, kept, sizeof read);
    environment.ReadCustomColors(read);
    EXPECT_EQ(std::memcmp(read, kept, sizeof read), 0);

    COLORREF written[16];
    // Differs from the kept array in every entry, for example RGB(253, 6, 7) against RGB(2, 100,
    // 200) at index 2, so the second read can't pass on old contents.
    for (int i = 0; i < 16; ++i)
        written[i] = RGB(255 - i, i * 3, 7);
    environment.WriteCustomColors(written);
    environment.ReadCustomColors(read);
    EXPECT_EQ(std::memcmp(read, written, sizeof read), 0);
}

TEST_F(ColorEnvironmentTest, AppPaletteIsMadeOnceFromTheStaticTable)
{
    CColorEnvironment environment;
    EXPECT_EQ(environment.GetAppPalette(nullptr), VE_INVALID_PARAMETER);
    CPalette* first = nullptr;
    CPalette* second = nullptr;
    ASSERT_EQ(environment.GetAppPalette(&first), VE_SUCCESS);
    ASSERT_EQ(environment.GetAppPalette(&second), VE_SUCCESS);
    EXPECT_EQ(first, second);
    const RGBQUAD* table = nullptr;
    ASSERT_EQ(environment.GetStaticPalette(&table), VE_SUCCESS);
    PALETTEENTRY entries[3] = {};
    ASSERT_EQ(first->GetPaletteEntries(0, 3, entries), 3u);
    // Compared channel by channel because RGBQUAD stores blue first and PALETTEENTRY red first.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].peRed, table[i].rgbRed);
        EXPECT_EQ(entries[i].peGreen, table[i].rgbGreen);
        EXPECT_EQ(entries[i].peBlue, table[i].rgbBlue);
    }
    // Black and white first, as the effect libraries have it.
    EXPECT_EQ(table[0].rgbRed + table[0].rgbGreen + table[0].rgbBlue, 0);
    // The bitwise AND is 255 only if all three channels are 255.
    EXPECT_EQ(table[1].rgbRed & table[1].rgbGreen & table[1].rgbBlue, 255);
}

TEST_F(ColorEnvironmentTest, ColorMapsFromTheResourceOrEightHundredWithoutIt)
{
    {
        CColorEnvironment environment;
        EXPECT_EQ(environment.GetColorMap3(nullptr), VE_INVALID_PARAMETER);
        MemoryHandle map = nullptr;
        ASSERT_EQ(environment.GetColorMap3(&map), VE_SUCCESS);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(PLK_GlobalSize(map, __FILE__, __LINE__), 0x8000u);
        MemoryHandle again = nullptr;
        ASSERT_EQ(environment.GetColorMap3(&again), VE_SUCCESS);
        EXPECT_EQ(again, map);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(environment.ColorMap(i), nullptr);
        environment.ResetEnvironment();
        EXPECT_EQ(environment.ColorMap(2), nullptr);
    }
    // A language container without the maps.
    HMODULE german = ::LoadLibraryA(SHELL_TEST_LANGUAGES "kinemo_de.kres");
    ASSERT_NE(german, nullptr);
    HINSTANCE previous = AfxGetResourceHandle();
    // Resource lookups now go to the German library. Only EXPECT checks follow until the old
    // handle is back, since a failed ASSERT would leave the test with the handle still switched.
    // The library may be freed only after that.
    AfxSetResourceHandle(german);
    {
        CColorEnvironment environment;
        // Starts as a non-null dummy, so the null afterwards shows that the failing call cleared
        // it.
        MemoryHandle map = reinterpret_cast<MemoryHandle>(1);
        EXPECT_EQ(environment.GetColorMap3(&map), VE_COLOR_MAP_MISSING);
        EXPECT_EQ(map, nullptr);
    }
    AfxSetResourceHandle(previous);
    ::FreeLibrary(german);
}

// Pixel (1, 0) lands at (1 - 0) * 8 + 1 * 3 = 11 and pixel (0, 1) at offset 0, each stored as
// blue, green, red. The stride is 8 because the 6 bytes of two pixels are padded to a multiple of
// four.
TEST(ColorEnvironment, SetPixel24WritesBottomUpRows)
{
    BYTE bits[2 * 8] = {};
    // Two rows of two pixels, stride 8; row 1 (the top) is stored first from the bottom.
    CColorEnvironment::SetPixel24(1, 0, RGB(10, 20, 30), bits, 8, 1);
    EXPECT_EQ(bits[8 + 3], 30);
    EXPECT_EQ(bits[8 + 4], 20);
    EXPECT_EQ(bits[8 + 5], 10);
    CColorEnvironment::SetPixel24(0, 1, RGB(1, 2, 3), bits, 8, 1);
    EXPECT_EQ(bits[0], 3);
    EXPECT_EQ(bits[2], 1);
}

} // namespace
} // namespace shell_test
