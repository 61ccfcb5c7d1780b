// The export wizard: navigation, the palette page's rules, fitting, remembered values and the
// compressor list as tables; the sheet run headless through a new 8-bit video, an error that
// keeps Finish off, and Cancel.
#include "wizard_fixtures.h"

#include <dialogs/export_wizard.h>

#include "resources/wizards_ids.h"

#include <model/frame.h>
#include <model/frame_set.h>
#include <palisk_guards.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace wizard_tests;
using kinemo::testing::PumpUntilIdle;
using kinemo::testing::ScopedDialogScript;

TEST(ExportRules, Navigation)
{
    struct Case
    {
        // The state the wizard is in when Next or Back is pressed, followed by the page expected
        // each way. A 0 stands for no page in that direction.
        int page;
        bool newFile;
        int kind, depth;
        bool sizeDiffers, background;
        int next, back;
    };
    // Pages that do not apply are skipped both ways. A new file goes from the start to the depth
    // page; an existing one goes to the size page if sizes differ, else to the palette at 8 bits,
    // else to the background if there is one, else to the compressor. Back must retrace the same
    // choices: from the palette page an existing file returns to the size page only if that page
    // was shown.
    const Case cases[] = {
        {kExportStart, true, 0, 24, false, false, kExportDepth, 0},
        {kExportStart, false, 3, 24, true, false, kExportSize, 0},
        {kExportStart, false, 3, 8, false, false, kExportPalette, 0},
        {kExportStart, false, 3, 24, false, true, kExportBackground, 0},
        {kExportSize, false, 1, 24, true, false, kExportCompressor, kExportStart},
        {kExportDepth, true, 0, 8, false, false, kExportPalette, kExportStart},
        {kExportDepth, true, 0, 24, false, true, kExportBackground, kExportStart},
        {kExportPalette, false, 0, 8, true, false, kExportCompressor, kExportSize},
        {kExportPalette, false, 0, 8, false, false, kExportCompressor, kExportStart},
        {kExportBackground, true, 0, 8, false, true, kExportCompressor, kExportPalette},
        {kExportBackground, true, 0, 24, false, true, kExportCompressor, kExportDepth},
        // The choice flag sends the compressor page to the frame rate whatever the kind.
        {kExportCompressor, true, 2, 24, false, false, kExportRate, kExportDepth},
        {kExportCompressor, false, 2, 24, false, true, kExportFrameNumber, kExportBackground},
        {kExportCompressor, false, 3, 24, false, false, kExportProcessing, kExportStart},
        {kExportRate, true, 0, 24, false, false, kExportProcessing, kExportCompressor},
        {kExportProcessing, true, 0, 24, false, false, 0, kExportRate},
        {kExportProcessing, false, 0, 24, false, false, 0, kExportFrameNumber},
        {kExportProcessing, false, 1, 24, false, false, 0, kExportCompressor},
    };
    for (const Case& c : cases) {
        // A fresh route for each row, so that no field carries over from the row before.
        ExportRoute route;
        route.newFile = c.newFile;
        route.kind = c.kind;
        route.depth = c.depth;
        route.sizeDiffers = c.sizeDiffers;
        route.background = c.background;
        // Both directions are asked with the same route, which catches a change made to one
        // function and forgotten in the other.
        EXPECT_EQ(ExportNextPage(c.page, route), c.next) << c.page;
        EXPECT_EQ(ExportBackPage(c.page, route), c.back) << c.page;
    }
}

TEST(ExportRules, PalettePage)
{
    struct Case
    {
        // The two choices as they come in, and what the rules make of them at that depth.
        int depth, first, second, wantFirst, wantSecond;
    };
    // In these rows depth 4 forces the first choice to 1, and depths 6 and 7 force it to 0. At 8
    // bits a first choice of 9 is cut to 3 and a second of 7 to 2, while a second of 0 is allowed
    // with first choice 2 but becomes 1 with first choice 1. At 24 bits the pair 4, 0 passes
    // through unchanged.
    const Case cases[] = {
        {4, 0, 1, 1, 1}, {4, 2, 1, 1, 1}, {4, 3, 2, 1, 2}, {6, 2, 1, 0, 1}, {7, 3, 1, 0, 1},
        {8, 9, 1, 3, 1}, {8, 2, 0, 2, 0}, {8, 1, 0, 1, 1}, {8, 1, 7, 1, 2}, {24, 4, 0, 4, 0},
    };
    for (const Case& c : cases) {
        const ExportPaletteState state = ExportPaletteRules(c.depth, c.first, c.second);
        EXPECT_EQ(state.first, c.wantFirst) << c.depth << " " << c.first;
        EXPECT_EQ(state.second, c.wantSecond) << c.depth << " " << c.first;
    }
    // At 24 bits none of these three options is on offer, whatever was chosen before.
    const ExportPaletteState full = ExportPaletteRules(24, 0, 1);
    EXPECT_FALSE(full.first0 || full.first1 || full.second1);
}

TEST(ExportRules, FittingModesFourAndFive)
{
    // Mode 4 keeps the picture in the corner and ignores the room left over, 220 by 189 here.
    const POINT topLeft = FitOrigin(4, 320, 240, 100, 51);
    EXPECT_EQ(topLeft.x, 0);
    EXPECT_EQ(topLeft.y, 0);
    const POINT centred = FitOrigin(5, 320, 240, 101, 51);
    EXPECT_EQ(centred.x, 109); // (320 - 101) / 2 cut toward zero
    // (240 - 51) / 2 is 94.5, cut to 94.
    EXPECT_EQ(centred.y, 94);
    const POINT larger = FitOrigin(5, 100, 100, 103, 100);
    // The sign matters here: rounding down, as a right shift does, would give -2 and move the
    // picture by a pixel.
    EXPECT_EQ(larger.x, -1); // -1.5 cut toward zero
}

TEST(ExportRules, FirstRunDefaultsAndStorage)
{
    // Holds the stored values in its profile map and lives through both wizards below, which is
    // how the second one can find what the first one saved.
    TestAppServices app;
    auto animation = MakeAnimation({Filled(8, 8, 0xFF102030)});
    {
        CExportWizard wizard(nullptr, animation.get(), "/nowhere/film.avi");
        const ExportSettings& s = wizard.GetSettings();
        EXPECT_EQ(s.compressor.dwKeyFrameEvery, 10u);
        EXPECT_EQ(s.compressor.dwQuality, 900u);
        EXPECT_EQ(s.compressor.dwBytesPerSecond, 0u);
        EXPECT_EQ(s.compressor.fccHandler, kUncompressedHandler);
        EXPECT_EQ(s.background, 0xFFFFFFu);
        EXPECT_EQ(s.bitDepth, 24);
        EXPECT_EQ(s.framesPerSecond, 10);
        EXPECT_EQ(s.newFile, 1);
        EXPECT_EQ(s.kind, 0);
        EXPECT_EQ(s.sizeMode, 0);
        // GetSettings hands out a reference, so these assignments change the wizard's own
        // settings; SaveSettings then writes them to the profile.
        wizard.GetSettings().framesPerSecond = 25;
        wizard.GetSettings().newFile = 0;
        wizard.SaveSettings();
    }
    // Exactly one entry per remembered value. A setting newly stored or no longer stored changes
    // this number.
    EXPECT_EQ(app.profile.size(), 13u);
    // Nothing is loaded explicitly: the constructor alone must pick up the saved values in place
    // of the first-run defaults of 10 and 1.
    CExportWizard again(nullptr, animation.get(), "/nowhere/film.avi");
    EXPECT_EQ(again.GetSettings().framesPerSecond, 25);
    EXPECT_EQ(again.GetSettings().newFile, 0);
}

std::vector<std::string> TemporaryFiles(const std::string& folder)
{
    // The names are sorted because a directory iterator promises no order, and two listings are
    // compared as whole vectors. A folder that cannot be opened gives an empty list through the
    // error code instead of an exception.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExportRules, CompressorListLeavesNoFile)
{
    auto animation = MakeAnimation({Filled(16, 8, 0xFF808080)});
    // A temporary folder of this test's own, so that no other process's files count.
    const std::string folder = ScratchPath("compressor-tmp");
    std::filesystem::create_directories(folder);
    const char* previous = std::getenv("TMPDIR");
    // Copied at once, since the pointer from getenv may no longer be valid after setenv changes
    // the same variable.
    const std::string kept = previous != nullptr ? previous : "";
    setenv("TMPDIR", folder.c_str(), 1);
    // Files left in the folder by an earlier run appear in both listings and so do not disturb the
    // comparison.
    const std::vector<std::string> before = TemporaryFiles(folder);
    CompressorList list;
    AVICOMPRESSOPTIONS options{};
    ASSERT_EQ(EnumerateVideoCompressors(animation.get(), 24, options, &list), VE_SUCCESS);
    ASSERT_FALSE(list.handlers.empty());
    EXPECT_EQ(list.handlers[0], kUncompressedHandler);
    EXPECT_EQ(list.descriptions[0], "Full frames (uncompressed)");
    // The uncompressed handler leads the list and must not turn up a second time further down.
    EXPECT_EQ(std::count(list.handlers.begin(), list.handlers.end(), kUncompressedHandler), 1);
    // The same list object is filled again for 8 bits. The check after it therefore covers the
    // files made by both enumerations.
    ASSERT_EQ(EnumerateVideoCompressors(animation.get(), 8, options, &list), VE_SUCCESS);
    EXPECT_EQ(TemporaryFiles(folder), before) << "every file made is removed";
    // A variable that was not set is removed again rather than set to an empty string, which other
    // code in the process could tell apart.
    if (previous != nullptr)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // Only the refusals are of interest from here on: a depth of 16 and a set without frames each
    // answer with a different code.
    EXPECT_EQ(EnumerateVideoCompressors(animation.get(), 16, options, &list), VE_NO_IMAGE);
    CFrameSet empty;
    EXPECT_EQ(EnumerateVideoCompressors(&empty, 24, options, &list), VE_OUT_OF_MEMORY);
}

// Two frames that differ in one row only, row 8, so that the palette has to serve two colours and
// frame 1 is not a copy of frame 0.
std::vector<Plane> Film()
{
    Plane a = Filled(24, 16, 0xFF3050A0);
    Plane b = a;
    for (int x = 0; x < 24; ++x)
        b.at(x, 8) = 0xFFE0E040;
    return {a, b};
}

// Lets ActiveTemplate reach the wizard on the test's stack. The test must set it before the dialog
// runs, and it may not be used once that wizard is gone.
CExportWizard* g_wizard = nullptr;

// Turns the sheet's page index into a template number. The table must list the pages in the order
// the wizard adds them, skipped ones included: index 2 is the depth page even when the size page
// was never shown. An index outside 0 to 8 answers 0.
int ActiveTemplate(HWND)
{
    constexpr int kOrder[9] = {kExportStart,   kExportSize,        kExportDepth,
                               kExportPalette, kExportBackground,  kExportCompressor,
                               kExportRate,    kExportFrameNumber, kExportProcessing};
    const int index = g_wizard->GetActiveIndex();
    return index >= 0 && index < 9 ? kOrder[index] : 0;
}

void ChooseDepth(HWND sheet, const char* text)
{
    // The combo box belongs to the page, not to the sheet, so the page shown at that moment has to
    // be fetched first.
    HWND page = HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND combo = GetDlgItem(page, IDC_EXPORT_DEPTH);
    // Searches from the top of the list, as -1 asks for, and selects the first entry that begins
    // with the text.
    SendMessageA(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(text));
}

TEST(ExportWizard, NewEightBitVideoEndsOnTheGlobalPalette)
{
    TestAppServices app;
    auto animation = MakeAnimation(Film());
    CExportWizard wizard(nullptr, animation.get(), ScratchPath("film.avi").c_str());
    g_wizard = &wizard;
    std::vector<int> pages;
    // The script runs against the sheet while DoModal is waiting, so it has to be in place before
    // that call. It presses the buttons that end the dialog.
    ScopedDialogScript script([&](HWND sheet) {
        ExpectDrawn(sheet, "export-wizard-5011.bmp");
        // Ten steps are more than the wizard has pages. If Next is refused, the loop still ends
        // and the page list below shows where it got stuck, instead of the test hanging.
        for (int step = 0; step < 10 && ActiveTemplate(sheet) != kExportProcessing; ++step) {
            pages.push_back(ActiveTemplate(sheet));
            if (ActiveTemplate(sheet) == kExportDepth)
                ChooseDepth(sheet, "8 bits");
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
            // The page change has to be worked off before the next turn asks which page is active.
            PumpUntilIdle();
        }
        pages.push_back(ActiveTemplate(sheet));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    });
    ASSERT_EQ(wizard.DoModal(), ID_WIZFINISH);
    // The size and frame number pages are missing because the file is new, and the palette page is
    // there because the depth page was set to 8 bits on the way.
    EXPECT_EQ(pages, (std::vector<int>{kExportStart, kExportDepth, kExportPalette,
                                       kExportCompressor, kExportRate, kExportProcessing}));
    EXPECT_EQ(wizard.GetSettings().bitDepth, 8);
    EXPECT_TRUE(FramesUseGlobalPaletteMode4(*animation));
    EXPECT_TRUE(app.errors.empty());
}

// A palette from an image file that is not there: the error is shown, Finish stays off and the
// frames stay as they were.
TEST(ExportWizard, ProcessingErrorKeepsFinishOffAndTheFrames)
{
    TestAppServices app;
    auto animation = MakeAnimation(Film());
    // The profile must be filled before the wizard is constructed, since the constructor reads it.
    // Values are stored as text.
    app.profile["Export/BitDepth"] = "8";
    app.profile["Export/FirstReduction"] = "4";
    CExportWizard wizard(nullptr, animation.get(), ScratchPath("film.avi").c_str());
    // Starts as true, so the check after the dialog can only pass if the script really ran and
    // found the button off.
    bool finishEnabled = true;
    ScopedDialogScript script([&](HWND sheet) {
        // Jumps to the processing page by its template number without visiting the others, so
        // depth and palette come from the profile alone.
        SendMessageA(sheet, PSM_SETCURSELID, 0, kExportProcessing);
        PumpUntilIdle();
        finishEnabled = IsWindowEnabled(GetDlgItem(sheet, ID_WIZFINISH)) != FALSE;
        // Pressing the disabled button must do nothing: were it to close the sheet, DoModal would
        // not answer IDCANCEL.
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        PumpUntilIdle();
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_FALSE(finishEnabled);
    // One message and no more, even though Finish was pressed after the failure.
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_FALSE(FramesUseGlobalPaletteMode4(*animation));
    // The frames had no bitmap handle when they were handed in, so one here would be left over
    // from the failed run.
    EXPECT_EQ(animation->GetFrame(0)->GetImage()->GetBitmapHandle(), nullptr);
}

} // namespace

namespace {

// Copies the bytes out while the block is locked, so the result stays valid after the wizard
// replaces or frees the bitmap. A frame without a bitmap gives an empty vector, which the test
// below uses to recognise a frame that was put back.
std::vector<uint8_t> BitmapBytes(CFrameSet& set, int frame)
{
    const MemoryHandle image = set.GetFrame(frame)->GetImage()->GetBitmapHandle();
    palisk::LockedBlock block(image, "dialogs/tests");
    return block ? std::vector<uint8_t>(block.data(), block.data() + block.size())
                 : std::vector<uint8_t>();
}

// Back from the processing page and on again: the second run starts from the frames as handed
// in and gives the same frames; Cancel then leaves them as they were.
TEST(ExportWizard, SecondProcessingRunEqualsTheFirst)
{
    TestAppServices app;
    app.profile["Export/BitDepth"] = "8";
    auto animation = MakeAnimation(Film());
    CExportWizard wizard(nullptr, animation.get(), ScratchPath("film.avi").c_str());
    std::vector<uint8_t> first, second;
    ScopedDialogScript script([&](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSELID, 0, kExportProcessing);
        PumpUntilIdle();
        // Frame 1 is the one with the extra line. Its bytes are taken now, because going back and
        // running again replaces them.
        first = BitmapBytes(*animation, 1);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);
        PumpUntilIdle();
        // The second run would differ if it took the first run's reduced frames as its source.
        SendMessageA(sheet, PSM_SETCURSELID, 0, kExportProcessing);
        PumpUntilIdle();
        second = BitmapBytes(*animation, 1);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    // Without this, two runs that both produced nothing would count as equal.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_TRUE(BitmapBytes(*animation, 1).empty()) << "Cancel leaves the frames as handed in";
    EXPECT_FALSE(FramesUseGlobalPaletteMode4(*animation));
}

} // namespace
