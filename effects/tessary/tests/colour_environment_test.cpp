// The application object's colour services, on an object of the library's class made for each
// test in a module state of its own whose resources are the built library's (or a language
// library's), so that the host's application object is never disturbed.
#include "host_harness.h"

#include <common_ui/color_picker_settings.h>
#include <effect_frame/colour_tables.h>
#include <effect_frame/effect_lib_app.h>
#include <test_dibs.h>
#include <vdib/cpu_features.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tessary_test {
namespace {

// Groups the tests of one application object. The fatal check in SetUp skips a test's body when
// the library did not load, so the bodies can use TessaryModule() without testing it.
class TessaryColourEnvironment : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_NE(TessaryModule(), nullptr); }

    // A library application object as the library makes its own, in a state whose instance and
    // resources are the given module's.
    struct Environment
    {
        // The state is set up first and the object is built inside it. The resource handle is
        // switched last, so it governs what the object loads when a test asks, not what its
        // constructor does.
        explicit Environment(HMODULE resources)
            : state(TessaryModule()), app(std::make_unique<CEffectLibApp>())
        {
            state.state()->m_hCurrentResourceHandle = resources;
        }
        // Must stay declared before app: members are built in this order and destroyed in reverse,
        // so the object is created and deleted while its state is still in place.
        ScopedModuleState state;
        std::unique_ptr<CEffectLibApp> app;
    };
};

TEST_F(TessaryColourEnvironment, ColoursStartWhiteOnBlackAndAnswerThePreviousOne)
{
    Environment environment(TessaryModule());
    CEffectLibApp& app = *environment.app;
    EXPECT_EQ(app.GetForegroundColor(), 0xFFFFFFu);
    EXPECT_EQ(app.GetBackgroundColor(), 0u);
    // The setter answers the colour it replaces. A COLORREF holds red in its lowest byte, so
    // 0x0000FF reads back as red 255, green 0, blue 0.
    EXPECT_EQ(app.SetForegroundColor(0x0000FF), 0xFFFFFFu);
    BYTE red = 1, green = 1, blue = 1;
    app.GetForegroundRgb(&red, &green, &blue);
    EXPECT_EQ(red, 255);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(blue, 0);
    EXPECT_EQ(app.SetBackgroundColor(0x80123456), 0u);
    // The high byte is not a colour.
    EXPECT_EQ(app.GetBackgroundColor(), 0x123456u);
    app.SetBackgroundRgb(1, 2, 3);
    EXPECT_EQ(app.GetBackgroundColor(), RGB(1, 2, 3));
    app.GetBackgroundRgb(&red, nullptr, &blue);
    EXPECT_EQ(red, 1);
    EXPECT_EQ(blue, 3);
    EXPECT_TRUE(app.IsReady());
    EXPECT_EQ(app.IsMmxEnabled(), IsMmxAvailable() ? TRUE : FALSE);
}

TEST_F(TessaryColourEnvironment, ColoursByIndex)
{
    Environment environment(TessaryModule());
    // Indexes 0 to 4 give opaque white, black, red, green and blue, and 5 gives zero in all four
    // places. 6 and -1 stand just outside that range and must write nothing.
    const struct
    {
        int index;
        bool writes;
        BYTE red, green, blue, alpha;
    } cases[] = {
        {0, true, 255, 255, 255, 255}, {1, true, 0, 0, 0, 255},   {2, true, 255, 0, 0, 255},
        {3, true, 0, 255, 0, 255},     {4, true, 0, 0, 255, 255}, {5, true, 0, 0, 0, 0},
        {6, false, 0, 0, 0, 0},        {-1, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // 7 occurs in no expected colour, so a place that was left alone can be told from one that
        // was set to 0.
        BYTE red = 7, green = 7, blue = 7, alpha = 7;
        environment.app->GetColorByIndex(c.index, &red, &green, &blue, &alpha);
        EXPECT_EQ(red, c.writes ? c.red : 7);
        EXPECT_EQ(green, c.writes ? c.green : 7);
        EXPECT_EQ(blue, c.writes ? c.blue : 7);
        EXPECT_EQ(alpha, c.writes ? c.alpha : 7);
        // Without an alpha place the colour still comes.
        environment.app->GetColorByIndex(c.index, &red, &green, &blue, nullptr);
    }
}

TEST_F(TessaryColourEnvironment, InverseColourMapComesFromTheCurrentResourceModule)
{
    HMODULE language = LoadLibraryExA(TESSARY_TEST_LANGUAGE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(language, nullptr);
    {
        // A language library without the maps.
        Environment environment(language);
        // Starts as a non-null value so that the nullptr checked below proves the failed call
        // cleared it.
        MemoryHandle map = reinterpret_cast<MemoryHandle>(uintptr_t{1});
        EXPECT_EQ(environment.app->GetInverseColorMap(&map), VE_COLOR_MAP_MISSING);
        EXPECT_EQ(map, nullptr);
        EXPECT_EQ(environment.app->GetInverseColorMap(nullptr), VE_INVALID_PARAMETER);
    }
    FreeLibrary(language);

    // The baseline for the counts below: plus 3 after the first load, still plus 3 after the
    // second, and back to this number once the object is gone, which shows that the tables are
    // freed with it.
    const int live = test_dibs::LiveBlocks();
    {
        Environment environment(TessaryModule());
        MemoryHandle map = nullptr;
        ASSERT_EQ(environment.app->GetInverseColorMap(&map), VE_SUCCESS);
        ASSERT_NE(map, nullptr);
        // All three tables are kept, one block each.
        EXPECT_EQ(test_dibs::LiveBlocks(), live + 3);
        std::vector<uint8_t> table = test_dibs::BlockBytes(map);
        ASSERT_EQ(table.size(), 32768u);
        using effect_frame::InverseMapIndex;
        // The answers agree with the first six entries of the standard palette, where black is 0
        // and white is 1. GetColorByIndex has these two the other way round, with white 0 and
        // black 1.
        EXPECT_EQ(table[InverseMapIndex(0, 0, 0)], 0);
        EXPECT_EQ(table[InverseMapIndex(255, 255, 255)], 1);
        EXPECT_EQ(table[InverseMapIndex(255, 0, 0)], 2);
        EXPECT_EQ(table[InverseMapIndex(0, 255, 0)], 3);
        EXPECT_EQ(table[InverseMapIndex(0, 0, 255)], 4);
        EXPECT_EQ(table[InverseMapIndex(255, 255, 0)], 5);
        EXPECT_TRUE(test_dibs::IsUnlocked(map));
        // Loaded once: the next request hands out the same block.
        MemoryHandle again = nullptr;
        EXPECT_EQ(environment.app->GetInverseColorMap(&again), VE_SUCCESS);
        EXPECT_EQ(again, map);
        EXPECT_EQ(test_dibs::LiveBlocks(), live + 3);
    }
    EXPECT_EQ(test_dibs::LiveBlocks(), live);
}

TEST_F(TessaryColourEnvironment, ScreenDepthAboveEightIsKeptAs24)
{
    const struct
    {
        int screenBits;
        short stored;
    } cases[] = {{16, 24}, {8, 8}, {4, 4}, {24, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenBits);
        // The screen format is global, so it is set before the object is made and put back to 24
        // bits after the loop for the tests that follow.
        KinemoSetScreenFormat(1024, 768, c.screenBits);
        Environment environment(TessaryModule());
        EXPECT_EQ(environment.app->GetScreenDepth(), c.stored);
        // The colour controls get the screen's depth read anew, not capped.
        ColorPickerSettings settings;
        environment.app->FillColorPickerSettings(&settings);
        // For a 16-bit screen the object answers 24 while these settings say 16, so the two values
        // are not interchangeable.
        EXPECT_EQ(settings.screenDepth, c.screenBits);
    }
    KinemoSetScreenFormat(1024, 768, 24);
}

TEST_F(TessaryColourEnvironment, ProgramPathNeedsRoomForFolderNameAndZero)
{
    Environment environment(TessaryModule());
    const CString& folder = environment.app->GetProgramFolder();
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder[folder.GetLength() - 1], '/');
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    EXPECT_EQ(std::string(program).rfind(static_cast<LPCSTR>(folder), 0), 0u);

    CProfileSettings* profile = environment.app->GetProfileSettings();
    const std::string expected = std::string(folder) + "Kinemo.ini";
    // The size needed is the folder plus the file name plus the zero. With a folder of 10
    // characters, "Kinemo.ini" makes 20 and exact is 21.
    const int exact = static_cast<int>(expected.size()) + 1;
    // Four bytes more than needed, all 'x', so the comparison after the refused call also covers
    // bytes past the size it was given.
    std::vector<char> buffer(exact + 4, 'x');
    EXPECT_FALSE(profile->MakeProgramPath(buffer.data(), "Kinemo.ini", exact - 1));
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(buffer.size(), 'x'));
    EXPECT_TRUE(profile->MakeProgramPath(buffer.data(), "Kinemo.ini", exact));
    EXPECT_STREQ(buffer.data(), expected.c_str());
}

TEST_F(TessaryColourEnvironment, HelpFileLiesBesideTheLibrary)
{
    Environment environment(TessaryModule());
    ASSERT_TRUE(environment.app->InitInstance());
    std::string library = TESSARY_MODULE_PATH;
    // The + 1 keeps the slash. In a WinHelp path the part after '>' names the window to open, so
    // it belongs to the string but not to the file name.
    std::string expected = library.substr(0, library.rfind('/') + 1) + "Filmo.hlp>second";
    EXPECT_EQ(std::string(environment.app->GetHelpPath()), expected);
    EXPECT_STREQ(environment.app->m_pszHelpFilePath, expected.c_str());
    kinemo::testing::ClearHelpRequests();
    environment.app->WinHelp(0x2020A, HELP_CONTEXT);
    std::vector<kinemo::testing::HelpRequest> requests = kinemo::testing::HelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, expected);
    EXPECT_EQ(requests[0].data, 0x2020Au);
}

TEST_F(TessaryColourEnvironment, StandardPaletteAndItsGdiPaletteAreMadeOnce)
{
    Environment environment(TessaryModule());
    const RGBQUAD* entries = nullptr;
    EXPECT_EQ(environment.app->GetStandardPalette(nullptr), VE_INVALID_PARAMETER);
    ASSERT_EQ(environment.app->GetStandardPalette(&entries), VE_SUCCESS);
    // Entries as (red, green, blue): the pure colours, the start of the grey ramp, the last ten.
    const BYTE given[][3] = {
        {0, 0, 0},     {255, 255, 255}, {255, 0, 0},  {0, 255, 0},  {0, 0, 255},  {255, 255, 0},
        {255, 0, 255}, {0, 255, 255},   {16, 16, 16}, {24, 24, 24}, {32, 32, 32}, {40, 40, 40},
        {56, 56, 56},  {64, 64, 64},    {72, 72, 72}, {80, 80, 80}, {96, 96, 96}};
    // The grey steps are 8 apart but leave out 48 and 88, so entry 12 is 56 and entry 16 is 96;
    // they cannot be worked out from the position alone.
    for (int i = 0; i < int(std::size(given)); ++i) {
        EXPECT_EQ(entries[i].rgbRed, given[i][0]) << i;
        EXPECT_EQ(entries[i].rgbGreen, given[i][1]) << i;
        EXPECT_EQ(entries[i].rgbBlue, given[i][2]) << i;
        EXPECT_EQ(entries[i].rgbReserved, 0) << i;
    }
    const BYTE lastTen[][3] = {{240, 128, 0}, {128, 240, 0}, {240, 0, 128}, {0, 240, 120},
                               {0, 128, 240}, {128, 0, 240}, {56, 0, 192},  {128, 144, 168},
                               {72, 104, 96}, {96, 120, 136}};
    // These rows are written blue, green, red, the byte order of an RGBQUAD, unlike the rows
    // above: entry 246 has blue 240, green 128 and red 0. The last index is 246 + 9 = 255.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(entries[246 + i].rgbBlue, lastTen[i][0]) << i;
        EXPECT_EQ(entries[246 + i].rgbGreen, lastTen[i][1]) << i;
        EXPECT_EQ(entries[246 + i].rgbRed, lastTen[i][2]) << i;
    }

    CPalette* palette = nullptr;
    EXPECT_EQ(environment.app->GetStandardPaletteObject(nullptr), VE_INVALID_PARAMETER);
    ASSERT_EQ(environment.app->GetStandardPaletteObject(&palette), VE_SUCCESS);
    ASSERT_NE(palette, nullptr);
    CPalette* again = nullptr;
    EXPECT_EQ(environment.app->GetStandardPaletteObject(&again), VE_SUCCESS);
    EXPECT_EQ(again, palette);
    ASSERT_EQ(palette->GetEntryCount(), 256);
    PALETTEENTRY gdi[256] = {};
    ASSERT_EQ(palette->GetPaletteEntries(0, 256, gdi), 256u);
    // Compared field by field because the layouts differ: a PALETTEENTRY starts with red, an
    // RGBQUAD with blue.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(gdi[i].peRed, entries[i].rgbRed) << i;
        EXPECT_EQ(gdi[i].peGreen, entries[i].rgbGreen) << i;
        EXPECT_EQ(gdi[i].peBlue, entries[i].rgbBlue) << i;
        EXPECT_EQ(gdi[i].peFlags, 0) << i;
    }
}

TEST_F(TessaryColourEnvironment, CustomColoursRoundTripThroughTheProductKey)
{
    Environment environment(TessaryModule());
    // Removes what an earlier run may have saved, otherwise the missing-key case below would load
    // real colours. The result is ignored because the key may not exist.
    RegDeleteKeyA(HKEY_CURRENT_USER, CColorEnvironment::kCustomColorsKey);
    COLORREF colours[16];
    // Colour 5 becomes red 5, green 10, blue 250 with 0xAB on top. The high byte, which
    // SetBackgroundColor drops, must survive here.
    for (int i = 0; i < 16; ++i)
        colours[i] = 0xAB000000u | RGB(i, 2 * i, 255 - i);
    COLORREF loaded[16];
    std::fill(std::begin(loaded), std::end(loaded), 0x5A5A5Au);
    // Missing key: the array is left as it was.
    environment.app->LoadCustomColors(loaded);
    EXPECT_EQ(loaded[3], 0x5A5A5Au);
    environment.app->SaveCustomColors(colours);
    environment.app->LoadCustomColors(loaded);
    EXPECT_TRUE(std::equal(std::begin(colours), std::end(colours), std::begin(loaded)));
    // The value is 64 little-endian bytes.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, CColorEnvironment::kCustomColorsKey, 0,
                            KEY_READ | KEY_WRITE, &key),
              ERROR_SUCCESS);
    BYTE bytes[80] = {};
    DWORD type = 0, size = sizeof bytes;
    EXPECT_EQ(RegQueryValueExA(key, "ColorRefs", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, 64u);
    // Colour 5 starts at byte 20 and lies there as 05 0A FA AB: red first, the high byte last.
    EXPECT_EQ(bytes[4 * 5 + 0], 5);
    EXPECT_EQ(bytes[4 * 5 + 2], 250);
    EXPECT_EQ(bytes[4 * 5 + 3], 0xAB);
    // A value of another length is not read.
    ASSERT_EQ(RegSetValueExA(key, "ColorRefs", 0, REG_BINARY, bytes, 60), ERROR_SUCCESS);
    RegCloseKey(key);
    // The value now holds 60 bytes, 15 colours, and the array is reset so that even a partial load
    // would show.
    std::fill(std::begin(loaded), std::end(loaded), 0x5A5A5Au);
    environment.app->LoadCustomColors(loaded);
    EXPECT_EQ(loaded[0], 0x5A5A5Au);
    environment.app->LoadCustomColors(nullptr);
    environment.app->SaveCustomColors(nullptr);
}

TEST_F(TessaryColourEnvironment, ColourControlSettingsComeFromTheLibrarysOwnProfile)
{
    Environment environment(TessaryModule());
    CEffectLibApp& app = *environment.app;
    // Written into the library object's own profile, with three different numbers so that a mix-up
    // of the settings would show.
    app.WriteProfileInt("ColorPalette", "ColorMode", 1);
    app.WriteProfileInt("ColorPalette", "DisplayMode", 2);
    app.WriteProfileInt("Palette", "SortOrder", 3);
    app.SetForegroundColor(RGB(10, 20, 30));
    ColorPickerSettings settings;
    // Fields filled beforehand to show what the call does with them: it keeps storeSortOrder,
    // clears the two grey flags and drops the nine-entry palette.
    settings.storeSortOrder = 1;
    settings.paletteIsGrey = settings.greyscale = 1;
    settings.AdoptPalette(new RGBQUAD[9]{}, 9);
    EXPECT_EQ(app.FillColorPickerSettings(&settings), 1);
    EXPECT_EQ(settings.app, &app);
    EXPECT_EQ(settings.paletteIsGrey, 0);
    EXPECT_EQ(settings.greyscale, 0);
    EXPECT_EQ(settings.storeSortOrder, 1);
    EXPECT_EQ(settings.bitDepth, 24);
    EXPECT_EQ(settings.colorMode, 1);
    EXPECT_EQ(settings.displayMode, 2);
    EXPECT_EQ(settings.sortOrder, 3);
    EXPECT_EQ(settings.paletteEntryCount, 0);
    EXPECT_EQ(settings.palette, nullptr);
    for (double scale : settings.scales)
        EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(settings.foreground, RGB(10, 20, 30));
    EXPECT_EQ(settings.background, 0u);
    // Not the host's profile.
    CWinApp* host = AfxGetAppModuleState()->m_pCurrentWinApp;
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host, &app);
    EXPECT_EQ(host->GetProfileInt("ColorPalette", "ColorMode", 0), 0u);
}

TEST_F(TessaryColourEnvironment, ProfileSettingsForwardToTheApplicationOfTheirFirstUse)
{
    Environment environment(TessaryModule());
    CProfileSettings* profile = environment.app->GetProfileSettings();
    // The first use, made while the library's state is current; the rest of the test depends on
    // the profile object staying tied to that application.
    EXPECT_EQ(std::string(profile->GetAppName()), "Tessary");
    EXPECT_TRUE(profile->WriteProfileInt("Forward", "Number", 41));
    EXPECT_EQ(environment.app->GetProfileInt("Forward", "Number", 0), 41u);
    MemoryHandle map = nullptr;
    EXPECT_EQ(profile->GetInverseColorMap(&map), VE_SUCCESS);
    EXPECT_NE(map, nullptr);
    // Kept: used again from the host's state, it still reaches the library's object.
    {
        ScopedModuleState host(GetModuleHandleA(nullptr));
        // Makes the host's application the current one in this state, so a lookup repeated on each
        // call would reach the host and miss the 41.
        host.state()->m_pCurrentWinApp = AfxGetAppModuleState()->m_pCurrentWinApp.load();
        EXPECT_EQ(profile->GetProfileInt("Forward", "Number", 0), 41u);
        EXPECT_TRUE(profile->WriteProfileString("Forward", "Text", "kept"));
        EXPECT_EQ(std::string(environment.app->GetProfileString("Forward", "Text", "")), "kept");
        BYTE red = 0, green = 0, blue = 0;
        environment.app->SetBackgroundRgb(4, 5, 6);
        profile->GetBackgroundRgb(&red, &green, &blue);
        EXPECT_EQ(blue, 6);
        EXPECT_EQ(std::string(profile->GetProgramFolder()),
                  std::string(environment.app->GetProgramFolder()));
        const RGBQUAD* entries = nullptr;
        EXPECT_EQ(profile->GetStandardPalette(&entries), VE_SUCCESS);
        EXPECT_EQ(entries[2].rgbRed, 255);
    }
}

} // namespace
} // namespace tessary_test
