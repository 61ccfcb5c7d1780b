// The optimisation wizard: its rules as tables (presets, depth page, corrections, report texts,
// summary lines, storage) and the sheet run headless from the first page to Finish, cancelled,
// and run twice after Back.
#include "wizard_fixtures.h"

#include <dialogs/optimize_wizard.h>

#include "resources/wizards_ids.h"

#include <model/frame_set.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

namespace {

using namespace wizard_tests;
using kinemo::testing::PumpUntilIdle;
using kinemo::testing::ScopedDialogScript;

// Each row gives an output type, a source depth and a preset, and the settings ApplyOptimizePreset
// must make from them.
TEST(OptimizeRules, PresetsPerType)
{
    struct Case
    {
        int type, depth, preset;
        // Added to the source depth to get the target depth. Type 2 at 8 bits with preset 1 has an
        // upper limit of 4 bits, so the adjustment is 4 - 8 = -4.
        int adjustment;
        // In the order dropUnchanged, differenceTransparency, disposalPerFrame, cropToChange.
        int options[4];
        // In these rows kind follows the depth after adjustment: below 6 bits it is 1, otherwise
        // 0. So 8 - 3 = 5 gives kind 1 and 8 - 2 = 6 gives kind 0. Comments are kept for types 0
        // and 1 and dropped for 2, 3 and 4.
        int method, kind, comments, fit;
    };
    const Case cases[] = {
        {0, 8, 1, -3, {1, 1, 1, 1}, 2, 1, 1, 0},
        {0, 8, 2, -2, {1, 1, 1, 1}, 2, 0, 1, 0},
        {0, 8, 3, -1, {1, 0, 0, 1}, 1, 0, 1, 0},
        {0, 8, 4, 0, {0, 0, 0, 0}, 1, 0, 1, 0},
        // A source of 3 bits: 3 - 3 = 0 is raised to the lower limit 2.
        {1, 3, 1, -1, {1, 1, 1, 1}, 2, 1, 1, 0},
        // FLI: b = -1 at 6 bits or fewer, 0 above; limits 2..4, 2..5, 2..6, 2..6.
        {2, 6, 1, -3, {1, 1, 1, 1}, 2, 1, 0, 0},
        {2, 8, 1, -4, {1, 1, 1, 1}, 2, 1, 0, 0},
        {2, 8, 3, -2, {1, 1, 1, 1}, 1, 0, 0, 0},
        {2, 8, 4, -2, {1, 1, 1, 1}, 1, 0, 0, 1},
        {3, 8, 2, -2, {1, 1, 1, 1}, 2, 0, 0, 0},
        {4, 8, 3, -1, {1, 1, 1, 1}, 1, 0, 0, 0},
        {4, 4, 4, 0, {1, 1, 1, 1}, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        OptimizeSettings s;
        s.outputType = c.type;
        s.bitDepth = c.depth;
        // Filled in first so that the check below proves the preset clears it.
        s.palettePath = "/some/palette.gif";
        ApplyOptimizePreset(&s, c.preset);
        const std::string name = "type " + std::to_string(c.type) + " depth " +
                                 std::to_string(c.depth) + " preset " + std::to_string(c.preset);
        EXPECT_EQ(s.preset, c.preset) << name;
        EXPECT_TRUE(s.palettePath.IsEmpty()) << name;
        EXPECT_EQ(s.depthAdjustment, c.adjustment) << name;
        EXPECT_EQ(s.dropUnchanged, c.options[0]) << name;
        EXPECT_EQ(s.differenceTransparency, c.options[1]) << name;
        EXPECT_EQ(s.disposalPerFrame, c.options[2]) << name;
        EXPECT_EQ(s.cropToChange, c.options[3]) << name;
        EXPECT_EQ(s.paletteMethod, c.method) << name;
        EXPECT_EQ(s.paletteKind, c.kind) << name;
        EXPECT_EQ(s.keepComments, c.comments) << name;
        EXPECT_EQ(s.fitTable, c.fit) << name;
    }
}

TEST(OptimizeRules, DepthPage)
{
    struct Case
    {
        int depth, kind, method;
        // The choices after correction; they equal the input where the rules had nothing to
        // change.
        int wantKind, wantMethod;
        // Which choices the page offers. They go by the corrected kind: method0 is true just in
        // the row that ends on kind 2, and that row turns kind4 off.
        bool kind0, kind2, method0, kind4;
    };
    const Case cases[] = {
        {24, 3, 2, 3, 2, false, false, false, false}, // everything off, nothing corrected
        {4, 0, 1, 1, 1, false, false, false, true},   // kind 0 below 6 bits becomes 1
        {6, 2, 1, 0, 1, true, false, false, true},    // the cube needs 8 bits
        {5, 3, 2, 1, 2, false, false, false, true},   // 3 -> 0 -> 1 below 6 bits
        {8, 0, 0, 0, 1, true, true, false, true},     // ordered only onto the cube
        {8, 2, 0, 2, 0, false, true, true, false},    // the cube with ordered dithering
    };
    for (const Case& c : cases) {
        const DepthPageState state = DepthPageRules(c.depth, c.kind, c.method);
        const std::string name = std::to_string(c.depth) + " bits kind " + std::to_string(c.kind);
        EXPECT_EQ(state.kind, c.wantKind) << name;
        EXPECT_EQ(state.method, c.wantMethod) << name;
        EXPECT_EQ(state.kind0, c.kind0) << name;
        EXPECT_EQ(state.kind2, c.kind2) << name;
        EXPECT_EQ(state.method0, c.method0) << name;
        EXPECT_EQ(state.kind4, c.kind4) << name;
    }
}

TEST(OptimizeRules, TransparencyCorrections)
{
    OptimizeSettings s;
    s.transparencyLevel = 300;
    s.matteColour = 0x80000005; // a system-colour reference
    s.transparencyMode = 7;
    CorrectTransparency(&s);
    // A level out of range is replaced by the default 13, not cut to the nearest limit, which
    // would have been 255.
    EXPECT_EQ(s.transparencyLevel, 13);
    // A matte with bits above the 24 of a plain colour becomes white.
    EXPECT_EQ(s.matteColour, 0xFFFFFFu);
    EXPECT_EQ(s.transparencyMode, 0);
    s.transparencyLevel = 255;
    CorrectTransparency(&s);
    // 255 is the highest level and must stay, so a wrong comparison at the limit would show here.
    EXPECT_EQ(s.transparencyLevel, 255);
}

TEST(OptimizeRules, ReportTexts)
{
    // The values sit on both sides of the limits. The unit is chosen from the byte count before
    // rounding: 10239 / 1024 = 9.999 still takes the form with a decimal and shows 10.0 KB, and
    // 1048575 stays in KB although it rounds to 1024.
    const struct
    {
        uint64_t bytes;
        UINT id;
        const char* text;
    } sizes[] = {{0, IDS_SIZE_NONE, "-"},
                 {1023, IDS_SIZE_BYTES, "1023 bytes"},
                 {1024, IDS_SIZE_SMALL_KB, "1.0 KB"},
                 {10239, IDS_SIZE_SMALL_KB, "10.0 KB"},
                 {10240, IDS_SIZE_KB, "10 KB"},
                 {1048575, IDS_SIZE_KB, "1024 KB"},
                 {1048576, IDS_SIZE_MB, "1.00 MB"}};
    for (const auto& c : sizes) {
        const ReportText text = FormatByteSize(c.bytes);
        EXPECT_EQ(text.id, c.id) << c.bytes;
        EXPECT_STREQ(text.text, c.text) << c.bytes;
    }
    // The difference is taken as a share of the first size. For 1000, 990 is 1 % less and counts
    // as the same, while 980 is 2 % less and counts as smaller. A first size of 0 has no share and
    // gives the dash.
    const struct
    {
        uint64_t a, b;
        UINT id;
    } comparisons[] = {{0, 5, IDS_SIZE_NONE},        {100, 99, IDS_SIZE_SAME},
                       {100, 101, IDS_SIZE_SAME},    {100, 50, IDS_SIZE_SMALLER},
                       {100, 200, IDS_SIZE_LARGER},  {1000, 990, IDS_SIZE_SAME},
                       {1000, 980, IDS_SIZE_SMALLER}};
    for (const auto& c : comparisons)
        EXPECT_EQ(CompareSizes(c.a, c.b).id, c.id) << c.a << " vs " << c.b;
    EXPECT_STREQ(CompareSizes(100, 50).text, "50 % smaller");
    // 56 kbit/s with the factor 1.25: 336000 bytes take a minute.
    EXPECT_EQ(FormatTransferTime(kReportSpeed, 100).id, UINT(IDS_TIME_INSTANT));
    // 56 kbit/s is 7000 bytes a second, and divided by 1.25 it is 5600, so 56000 bytes take 10 s.
    EXPECT_STREQ(FormatTransferTime(kReportSpeed, 56000).text, "10 s");
    EXPECT_STREQ(FormatTransferTime(kReportSpeed, 336000).text, "1 min 0 s");
    // 30000000 / 5600 is about 5357 s, nearly an hour and a half, so the text changes to hours.
    EXPECT_EQ(FormatTransferTime(kReportSpeed, 30000000).id, UINT(IDS_TIME_HOURS));
    // Speed 9 is not one the report knows, and it gives the dash instead of a time.
    EXPECT_EQ(FormatTransferTime(9, 30000000).id, UINT(IDS_SIZE_NONE));
}

TEST(OptimizeRules, SummaryLines)
{
    OptimizeSettings gif; // the first-run record: GIF, preset 3
    // Compared by position, so the order of the lines matters as well as their choice. The 0 is an
    // entry of its own and does not end the list, as more ids follow it.
    EXPECT_EQ(SummaryLineIds(gif),
              (std::vector<UINT>{5308, 5330, 5332, 5327, 5335, 5439, 0, 5312, 5326, 5319, 5323,
                                 5453, 5456, 5311, 5310, 5309}));
    OptimizeSettings flc;
    flc.outputType = 3;
    flc.presetFlag = 1;
    flc.colourSet = 1;
    flc.bitDepth = 24; // more than 256 colours: no palette lines
    flc.depthAdjustment = 0;
    flc.dropUnchanged = flc.differenceTransparency = flc.disposalPerFrame = flc.cropToChange = 1;
    EXPECT_EQ(SummaryLineIds(flc),
              (std::vector<UINT>{5314, 5355, 5332, 5461, 5327, 5439, 0, 5312, 5316}));
    EXPECT_NE(BuildSummaryText(gif).Find("Colours: 127"), -1);
}

TEST(OptimizeRules, StoredAndReadBack)
{
    TestAppServices app;
    // The profile of a new TestAppServices has no stored settings, so loading must give the same
    // record as the default constructor.
    EXPECT_EQ(LoadOptimizeSettings(), OptimizeSettings()) << "first run: the defaults";
    OptimizeSettings s;
    s.outputType = 3;
    s.skipWizard = 1;
    s.matteColour = 0x102030;
    s.palettePath = "/home/me/palettes/warm.gif";
    SaveOptimizeSettings(s);
    // The whole record is compared, so a field that is written but not read back, or the reverse,
    // fails here.
    EXPECT_EQ(LoadOptimizeSettings(), s);
    // Written straight into the profile, past SaveOptimizeSettings, to show that loading itself
    // turns backslashes into forward slashes.
    app.profile["Optimize/PalettePath"] = "C:\\palettes\\warm.gif";
    EXPECT_STREQ(LoadOptimizeSettings().palettePath, "C:/palettes/warm.gif");
}

// Three frames of 20 by 16: the first two are identical and the third differs in a block of 4 by 4
// pixels. Dropping the unchanged frame leaves two.
std::vector<Plane> Blink()
{
    Plane a = Filled(20, 16, 0xFF204080);
    Plane b = a;
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            b.at(x, y) = 0xFFF0E020;
    return {a, a, b};
}

// Next through every page: the run makes the result, Finish hands it over.
void NextToTheEnd(HWND sheet, COptimizeWizard& wizard, std::vector<int>* pages)
{
    // Twelve steps are more than the nine pages need. If a page refuses Next, the loop still ends,
    // and the repeated index shows in the list of pages.
    for (int step = 0; step < 12; ++step) {
        pages->push_back(wizard.GetActiveIndex());
        if (wizard.GetActiveIndex() == 8)
            break;
        if (wizard.GetActiveIndex() == 4) {
            HWND page = HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            // CheckDlgButton sends no click notification; the box simply stands checked when Next
            // leaves the page.
            CheckDlgButton(page, IDC_FRAME_OPTIMISE, BST_CHECKED);
        }
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        // Pages post work to themselves, above all the run on page 7. It has to be finished before
        // the next step reads the active page.
        PumpUntilIdle();
    }
}

TEST(OptimizeWizard, FinishGivesBackTheResultAndMode)
{
    TestAppServices app;
    // Declared before the wizard, which gets a bare pointer to it, so the set outlives the wizard.
    auto animation = MakeAnimation(Blink());
    COptimizeWizard wizard(animation.get(), nullptr, 0);
    std::vector<int> pages;
    ScopedDialogScript script([&](HWND sheet) {
        ExpectDrawn(sheet, "optimize-wizard-5307.bmp");
        NextToTheEnd(sheet, wizard, &pages);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    });
    ASSERT_EQ(wizard.DoModal(), ID_WIZFINISH);
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_NE(wizard.GetResult(), nullptr);
    // Three frames went in; the second repeats the first and is dropped.
    EXPECT_EQ(wizard.GetResult()->GetFrameCount(), 2);
    EXPECT_EQ(wizard.GetPaletteMode(), 4);
    EXPECT_GT(wizard.GetResultSize(), 0u);
    EXPECT_EQ(animation->GetFrameCount(), 3) << "the set handed in is not changed";
    // count() does not create the entry it asks for, as operator[] would.
    EXPECT_EQ(app.profile.count("Optimize/OutputType"), 1u) << "Finish remembers the settings";
}

TEST(OptimizeWizard, BackFromTheRunThenASecondRunGivesTheSame)
{
    TestAppServices app;
    auto animation = MakeAnimation(Blink());
    COptimizeWizard wizard(animation.get(), nullptr, 0);
    std::vector<uint8_t> first, second;
    ScopedDialogScript script([&](HWND sheet) {
        std::vector<int> pages;
        NextToTheEnd(sheet, wizard, &pages);
        ASSERT_NE(wizard.GetResult(), nullptr);
        // The first result is written out and kept as bytes before going back, because the second
        // run makes a new result and Cancel leaves none.
        WriteAndCompose(wizard.GetResult(), ScratchPath("first.gif"));
        first = FileBytes(ScratchPath("first.gif"));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0); // to the run page: a new run
        PumpUntilIdle();
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        PumpUntilIdle();
        ASSERT_NE(wizard.GetResult(), nullptr);
        WriteAndCompose(wizard.GetResult(), ScratchPath("second.gif"));
        second = FileBytes(ScratchPath("second.gif"));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    // Two empty files would also be equal, so the comparison below needs this check.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(wizard.GetResult(), nullptr) << "Cancel keeps nothing";
    EXPECT_EQ(animation->GetFrameCount(), 3);
    // The counterpart of the Finish test: a cancelled wizard stores no settings, even after two
    // complete runs.
    EXPECT_EQ(app.profile.count("Optimize/OutputType"), 0u);
}

// Back while the job runs stops it and goes back without a message; the set stays.
TEST(OptimizeWizard, BackWhileRunningStopsTheJob)
{
    TestAppServices app;
    auto animation = MakeAnimation(Blink());
    COptimizeWizard wizard(animation.get(), nullptr, 0);
    // No page has the index -1, so a script that ended early would not pass for one that went
    // back.
    int pageAfter = -1;
    std::vector<std::string> boxes;
    // Answers any message box at once and keeps its text. An unexpected box then fails the test
    // instead of holding it up.
    kinemo::testing::ScopedMessageBoxResponder responder(
        [&](const kinemo::testing::MessageBoxCall& call) {
            boxes.push_back(call.text);
            return IDOK;
        });
    ScopedDialogScript script([&](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSEL, 6, 0);
        PumpUntilIdle();
        QueuedActions actions;
        // Behind the run page's own posted work: delivered by the job's pump.
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        // Next puts the run page's work into the queue first and this action lands behind it, so
        // the job is already running when Back arrives. Sent directly, Back would come before the
        // job had started.
        actions.Post([&] { SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0); });
        PumpUntilIdle();
        pageAfter = wizard.GetActiveIndex();
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_EQ(pageAfter, 6) << "back on the summary";
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(wizard.GetResult(), nullptr);
    EXPECT_EQ(animation->GetFrameCount(), 3);
}

TEST(OptimizeWizard, FliOnlyAt320By200AndTheOptionsSheet)
{
    TestAppServices app;
    // The width fits FLI but the height is 240 and not 200, so one wrong side is enough to disable
    // the type.
    auto animation = MakeAnimation({Filled(320, 240, 0xFF000000)});
    COptimizeWizard wizard(animation.get(), nullptr, 2);
    bool optionsShown = false;
    ScopedDialogScript script([&](HWND sheet) {
        HWND page = HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_TYPE_FLI)));
        EXPECT_EQ(IsDlgButtonChecked(page, IDC_TYPE_FLC), UINT(BST_CHECKED));
        // Straight to the summary and its options sheet on a copy.
        SendMessageA(sheet, PSM_SETCURSEL, 6, 0);
        PumpUntilIdle();
        HWND summary = HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        // Must be in place before the button is pressed: the command below is sent, not posted,
        // and returns after the modal options sheet has closed.
        ScopedDialogScript options([&](HWND sheet5334) {
            optionsShown = true;
            ExpectDrawn(sheet5334, "optimize-options-5334.bmp");
            SendMessageA(sheet5334, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        });
        SendMessageA(summary, WM_COMMAND, MAKEWPARAM(IDC_SUMMARY_OPTIONS, BN_CLICKED),
                     LPARAM(GetDlgItem(summary, IDC_SUMMARY_OPTIONS)));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    // The checks inside the nested script would be skipped silently if the options sheet never
    // opened; this flag makes that a failure.
    EXPECT_TRUE(optionsShown);
    EXPECT_EQ(wizard.GetSettings().presetFlag, 0) << "a cancelled options sheet changes nothing";
}

} // namespace
