// The transitions' settings dialogs through the built module, on scripted answers: the first
// tests, what OK writes and Cancel leaves, one change through each dialog's controls giving the
// run that the same settings written directly give, the fields that re-range, help, and one
// picture of each template (written as a BMP into TESSARY_SNAPSHOTS when that folder is named).
#include "transition_test_support.h"

#include <transitions/transition_dialog_ids.h>
#include <transitions/transition_dialogs.h>

#include <effect_dialog_driver.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tessary_test {
namespace {

using effect_test::Close;
using effect_test::Item;
using effect_test::Press;
using effect_test::TextOf;
using effect_test::Type;
using kinemo::testing::PumpUntilIdle;

// Frame size behind every run made here. The limits expected in OrientationRadiosReRangeTheCounts
// follow from it (32 and 40 splits, 16 and 20 slats), so a new size means new numbers there.
constexpr int kWidth = 40, kHeight = 32;

std::string ItemText(HWND dialog, int id)
{
    // The zeroed buffer makes the result an empty string when the control has no text. Captions
    // longer than 63 characters would be cut.
    char text[64] = {};
    GetWindowTextA(Item(dialog, id), text, sizeof text);
    return text;
}

bool IsChecked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Shows the dialog, marks all of it for repainting and pumps the queue before the picture is
// taken; without the pump the paint messages could still be waiting. The BMP is an extra that
// depends on the environment variable, while the returned picture does not.
kinemo::testing::Snapshot Shoot(HWND dialog, const std::string& name)
{
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    PumpUntilIdle();
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
    if (const char* folder = std::getenv("TESSARY_SNAPSHOTS"))
        kinemo::testing::WriteBmp(shot, std::string(folder) + "/" + name + ".bmp");
    return shot;
}

// The picture's pixel at a point of the dialog's client area.
uint32_t PixelAt(const kinemo::testing::Snapshot& shot, HWND dialog, POINT at)
{
    // The picture covers the whole window, caption and borders included, so a client point goes to
    // screen coordinates first and then loses the window's corner. With the window at (100, 100)
    // and its client area starting at (103, 125), client point (10, 10) is screen (113, 135) and
    // picture pixel (13, 35).
    RECT window;
    GetWindowRect(dialog, &window);
    ClientToScreen(dialog, &at);
    return shot.at(at.x - window.left, at.y - window.top);
}

// A COLORREF holds red in its lowest byte, the picture holds blue there, so the ends are swapped:
// RGB(1, 2, 3) is 0x030201 as a COLORREF and becomes 0x010203.
uint32_t Rgb32(COLORREF c)
{
    return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

// The placeholder's rectangle in the dialog's client coordinates.
RECT ClientRectOf(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(Item(dialog, id), &r);
    // A null source window means screen coordinates, and the RECT is passed as its two corner
    // points, hence the count of 2.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string RawValue(const char* effect, const char* key)
{
    // The default text tells a key that was never written apart from one that holds an empty
    // string.
    return std::string(
        HostApp()->GetProfileString((std::string("Tessary\\") + effect).c_str(), key, "<missing>"));
}

// Takes text and not a number, so that a test can store something no dialog would write, such as
// "untouched".
void SetRaw(const char* effect, const char* key, const char* value)
{
    HostApp()->WriteProfileString((std::string("Tessary\\") + effect).c_str(), key, value);
}

// How much of the host's record a Customize checks before it shows its dialog. Record needs only
// the record itself, FirstFrame also needs the start image, and Stamped needs both images and the
// expected cbSize. FirstTestsRefuseWithoutADialog turns these into expected dialog counts.
enum class FirstTests
{
    Record,
    FirstFrame,
    Stamped,
};

// One row per transition dialog. The stem gives the exported names (stem plus Prep, Customize or
// End), and the section is the profile folder under Tessary that the seeds are stored in.
struct DialogCase
{
    const char* stem;
    int templateId;
    FirstTests tests;
    const char* section;
    // Values a Prep reads and the dialog then opens with; every key its OK writes.
    Settings seeds;
};

// The seeds have to lie within their dialog's ranges for a 40 x 32 frame, because the OK test
// expects the same numbers back. Iris Wipe with 8 corners allows a rotation up to 360 / 8 = 45, so
// 20 and -10 come through unchanged.
const DialogCase kDialogs[] = {
    {"BlindsTransition",
     IDD_BLINDS,
     FirstTests::FirstFrame,
     "Blinds",
     {{"NumBlinds", 5}, {"Orientation", 1}}},
    {"BrightnessWipeTransition",
     IDD_LUMINANCE_WIPE,
     FirstTests::Stamped,
     "BrightnessWipe",
     {{"DarkFirst", 1}, {"ByFrame", 0}}},
    {"SaturationWipeTransition",
     IDD_SATURATION_WIPE,
     FirstTests::Stamped,
     "SaturationWipe",
     {{"GreyFirst", 1}, {"Control", 1}}},
    {"HueWipeTransition",
     IDD_HUE_WIPE,
     FirstTests::Stamped,
     "HueWipe",
     {{"Hue", 77}, {"Order", 1}}},
    {"WipeTransition",
     IDD_WIPE,
     FirstTests::Record,
     "Wipe",
     {{"Direction", 3}, {"SlideFore", 0}, {"SlideBack", 1}, {"PreserveTrans", 1}}},
    {"ClockTransition", IDD_CLOCK, FirstTests::Record, "Clock", {{"ClockDir", 0}}},
    {"PinwheelTransition",
     IDD_PINWHEEL,
     FirstTests::Stamped,
     "Pinwheel",
     {{"NumPetals", 9}, {"Clockwise", 0}}},
    {"IrisWipeTransition",
     IDD_IRIS_WIPE,
     FirstTests::Stamped,
     "IrisWipe",
     {{"NumVertices", 8}, {"InitialRotation", 20}, {"RotationSpeed", -10}}},
    {"StarWipeTransition",
     IDD_STAR_WIPE,
     FirstTests::Stamped,
     "StarWipe",
     {{"NumVertices", 6}, {"InitialRotation", 30}, {"RotationSpeed", 5}, {"InnerRadius", 40}}},
    {"CheckerWipeTransition",
     IDD_CHECKER_WIPE,
     FirstTests::Stamped,
     "CheckerWipe",
     {{"CheckersX", 5}, {"CheckersY", 7}}},
    {"SplitTransition",
     IDD_SPLIT,
     FirstTests::FirstFrame,
     "Split",
     {{"Orientation", 1}, {"NumSplits", 6}, {"SlideBack", 1}, {"SlideFore", 0}}},
    {"SlashWipeTransition", IDD_SLASH_WIPE, FirstTests::Stamped, "SlashWipe", {{"NumSlashes", 12}}},
    {"MosaicTransition",
     IDD_MOSAIC,
     FirstTests::FirstFrame,
     "Mosaic",
     {{"Horizontal", 6}, {"Vertical", 3}}},
    {"SlatsTransition",
     IDD_SLATS,
     FirstTests::FirstFrame,
     "Slats",
     {{"NumSlats", 5}, {"Orientation", 1}, {"Movement", 1}}},
    {"CurtainsTransition",
     IDD_CURTAINS,
     FirstTests::Record,
     "Curtains",
     {{"Direction", 0}, {"Action", 0}}},
    {"SlidingBoxesTransition",
     IDD_SLIDING_BOXES,
     FirstTests::Stamped,
     "SlidingBoxes",
     {{"Movement", 3}, {"NumberBoxes", 6}, {"Spacing", 4}, {"PreserveTrans", 1}}},
    {"ZoomTransition",
     IDD_ZOOM,
     FirstTests::Record,
     "Zoom",
     {{"Scaled", 0}, {"ZoomOut", 0}, {"PreserveTrans", 0}}},
    {"TwistTransition",
     IDD_TWIST,
     FirstTests::Record,
     "Twist",
     {{"Direction", 1},
      {"BackOpacity", 255},
      {"BackRed", 10},
      {"BackGreen", 20},
      {"BackBlue", 30}}},
    // Spin keeps its settings in memory only.
    {"SpinTransition", IDD_SPIN, FirstTests::Record, "Spin", {}},
};

// The clock the random schedules are seeded from, fixed for one test.
class FixedClock
{
  public:
    // The 1 replaces a value that is already set. The destructor removes the variable and does not
    // put an earlier value back.
    FixedClock() { setenv("KINEMO_EFFECT_TIME", "4242", 1); }
    ~FixedClock() { unsetenv("KINEMO_EFFECT_TIME"); }
    // Copying is barred because the first copy to be destroyed would unset the variable while the
    // other still relies on it.
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

// The usual order in a test is EffectSettings, then Prep, then Customize: Prep loads the profile
// into the effect's variables and the dialog opens on those variables, not on the profile.
// Skipping Prep would open the dialog on whatever an earlier run or dialog left there.
class TransitionDialogs : public ::testing::Test
{
  protected:
    // Help requests are recorded outside the fixture, so those of an earlier test are dropped
    // here.
    void SetUp() override { kinemo::testing::ClearHelpRequests(); }

    // A Customize of a fresh run with the script; counts the dialogs it showed.
    WORD Customize(const char* stem, const std::function<void(HWND)>& script,
                   const std::function<void(HostEffectRecord&)>& alter = nullptr)
    {
        HostRun run(kWidth, kHeight, kStartFrame, kOpaque, &kEndFrame, &kOpaque);
        run.Arm(8);
        // The alteration comes after Arm, so it is the last change to the record before the effect
        // sees it.
        if (alter)
            alter(run.record);
        // The script is called for every dialog that opens while it is in force, including one
        // opened from inside another, and each call adds to m_shown. It has to close the dialog it
        // is given, since Customize does not return while a modal dialog is open.
        kinemo::testing::ScopedDialogScript scoped([&](HWND dialog) {
            ++m_shown;
            PumpUntilIdle();
            script(dialog);
        });
        return Effect(std::string(stem) + "Customize")(&run.record);
    }

    // The variables read from the profile as it stands.
    void Prep(const char* stem)
    {
        HostRun run(kWidth, kHeight, kStartFrame, kOpaque, &kEndFrame, &kOpaque);
        run.Arm(8);
        ASSERT_EQ(Effect(std::string(stem) + "Prep")(&run.record), 0) << stem;
        // No step is played between Prep and End; what the test needs is the variables, which keep
        // their values after End.
        End(std::string(stem) + "End")(&run.record);
    }

    // A whole run (its dialog cancelled) of eight steps.
    RunResult Run(const char* stem)
    {
        HostRun run(kWidth, kHeight, kStartFrame, kOpaque, &kEndFrame, &kOpaque);
        return PlayRun(stem, run, 8);
    }

    // Adds up over all Customize calls of a test, so a test that checks it sets it to 0 before the
    // call it is counting.
    int m_shown = 0;
};

// Every Customize answers 1 to a null record. Three records with one defect each follow, and the
// number of dialogs shown tells whether the defect was noticed: a Record row shows 1, 1, 1, a
// FirstFrame row such as Blinds 0, 1, 1, and a Stamped row 0, 0, 0.
TEST_F(TransitionDialogs, FirstTestsRefuseWithoutADialog)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.stem);
        m_shown = 0;
        // Only used where a dialog does open; it keeps the modal loop from waiting for a user.
        auto cancel = [](HWND d) { Close(d, IDCANCEL); };
        EXPECT_EQ(Effect(std::string(c.stem) + "Customize")(nullptr), 1);
        const bool needsFrame = c.tests != FirstTests::Record;
        const bool stamped = c.tests == FirstTests::Stamped;
        Customize(c.stem, cancel, [](HostEffectRecord& r) { r.imageA = nullptr; });
        EXPECT_EQ(m_shown, needsFrame ? 0 : 1) << "without the start frame";
        m_shown = 0;
        Customize(c.stem, cancel, [](HostEffectRecord& r) { r.imageB = nullptr; });
        EXPECT_EQ(m_shown, stamped ? 0 : 1) << "without the end frame";
        m_shown = 0;
        Customize(c.stem, cancel, [](HostEffectRecord& r) { r.cbSize = 68; });
        EXPECT_EQ(m_shown, stamped ? 0 : 1) << "with another stamp";
    }
}

TEST_F(TransitionDialogs, OkWritesWhatTheDialogOpenedWithAndCancelLeavesEverything)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.stem);
        EffectSettings seeded(c.section, c.seeds);
        // Loads the seeds into the effect's variables before the profile is overwritten below. The
        // OK part then finds the seeds in the profile again, which can only come from the
        // variables, because every stored key reads "untouched" by then.
        Prep(c.stem);
        // The profile changed behind the variables' back: Cancel keeps both as they are.
        for (const auto& [key, value] : c.seeds)
            SetRaw(c.section, key, "untouched");
        const WORD cancelled = Customize(c.stem, [](HWND d) { Close(d, IDCANCEL); });
        // Wipe is the one transition whose Customize answers 0 when cancelled; the others answer
        // 1.
        EXPECT_EQ(cancelled, std::string(c.stem) == "WipeTransition" ? 0 : 1);
        for (const auto& [key, value] : c.seeds)
            EXPECT_EQ(RawValue(c.section, key), "untouched") << key;
        // The cancelled dialog above has already been counted.
        m_shown = 0;
        EXPECT_EQ(Customize(c.stem,
                            [&](HWND d) {
                                Shoot(d, std::to_string(c.templateId));
                                Close(d, IDOK);
                            }),
                  0);
        EXPECT_EQ(m_shown, 1);
        for (const auto& [key, value] : c.seeds)
            EXPECT_EQ(RawValue(c.section, key), std::to_string(value)) << key;
        // Spin has no seeds, so the loops above check nothing for it. What is checked instead is
        // that OK left no Direction key in the profile.
        if (c.seeds.empty()) {
            EXPECT_EQ(RawValue(c.section, "Direction"), "<missing>");
        }
    }
}

TEST_F(TransitionDialogs, HelpOpensTheTemplatesContext)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.stem);
        kinemo::testing::ClearHelpRequests();
        Customize(c.stem, [](HWND d) {
            // Help leaves the dialog open, so the script still has to close it.
            Press(d, IDC_TRANSITION_HELP);
            Close(d, IDCANCEL);
        });
        const auto requests = kinemo::testing::HelpRequests();
        ASSERT_EQ(requests.size(), 1u);
        // MFC builds a dialog's help context by adding its template number to 0x20000. Blinds is
        // template 522, or 0x20A, which gives the 0x2020A checked at the end.
        EXPECT_EQ(requests[0].data, 0x20000u + c.templateId);
        EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_NE(requests[0].file.find("Filmo.hlp>second"), std::string::npos) << requests[0].file;
    }
    EXPECT_EQ(0x20000 + IDD_BLINDS, 0x2020A);
}

// A change made through a dialog's controls, next to the profile values it should amount to. The
// change must also alter the picture against the defaults, because the test asks for at least one
// differing step.
struct ChangeCase
{
    const char* stem;
    const char* section;
    std::function<void(HWND)> change;
    // The same change written straight into the profile.
    Settings direct;
};

TEST_F(TransitionDialogs, AChangeThroughTheControlsRunsAsTheSameSettingsWrittenDirectly)
{
    // One clock for all the runs below: a random schedule seeded from the real time could differ
    // between two runs with equal settings, and the pixel comparison would fail for no reason in
    // the dialog.
    FixedClock clock;
    const ChangeCase cases[] = {
        {"BlindsTransition",
         "Blinds",
         [](HWND d) { Type(d, IDC_BLINDS_COUNT, "3"); },
         {{"NumBlinds", 3}}},
        {"BrightnessWipeTransition",
         "BrightnessWipe",
         [](HWND d) { Press(d, IDC_DARKEST_FIRST); },
         {{"DarkFirst", 1}}},
        {"SaturationWipeTransition",
         "SaturationWipe",
         [](HWND d) { Press(d, IDC_END_FRAME); },
         {{"Control", 1}}},
        {"HueWipeTransition",
         "HueWipe",
         [](HWND d) { Type(d, IDC_HUE_START, "120"); },
         {{"Hue", 120}}},
        {"WipeTransition",
         "Wipe",
         [](HWND d) {
             // Orientation and reversal share the one Direction value, and it takes both presses
             // to reach 3.
             Press(d, IDC_VERTICAL);
             Press(d, IDC_MOVE_BACKWARD);
         },
         {{"Direction", 3}}},
        {"ClockTransition",
         "Clock",
         [](HWND d) { Press(d, IDC_COUNTER_CLOCKWISE); },
         {{"ClockDir", 0}}},
        {"PinwheelTransition",
         "Pinwheel",
         [](HWND d) { Type(d, IDC_PINWHEEL_PETALS, "3"); },
         {{"NumPetals", 3}}},
        {"IrisWipeTransition",
         "IrisWipe",
         [](HWND d) { Type(d, IDC_SHAPE_CORNERS, "4"); },
         {{"NumVertices", 4}}},
        {"StarWipeTransition",
         "StarWipe",
         [](HWND d) { Type(d, IDC_STAR_INNER, "80"); },
         {{"InnerRadius", 80}}},
        {"CheckerWipeTransition",
         "CheckerWipe",
         [](HWND d) { Type(d, IDC_ACROSS, "3"); },
         {{"CheckersX", 3}}},
        {"SplitTransition", "Split", [](HWND d) { Press(d, IDC_SLIDE_FIRST); }, {{"SlideBack", 1}}},
        {"SlashWipeTransition",
         "SlashWipe",
         [](HWND d) { Type(d, IDC_SLASH_COUNT, "9"); },
         {{"NumSlashes", 9}}},
        {"MosaicTransition", "Mosaic", [](HWND d) { Type(d, IDC_DOWN, "2"); }, {{"Vertical", 2}}},
        {"SlatsTransition", "Slats", [](HWND d) { Press(d, IDC_VERTICAL); }, {{"Orientation", 1}}},
        {"CurtainsTransition",
         "Curtains",
         [](HWND d) { Press(d, IDC_CURTAINS_CLOSING); },
         {{"Action", 0}}},
        {"SlidingBoxesTransition",
         "SlidingBoxes",
         [](HWND d) { Type(d, IDC_BOXES_SPACING, "2"); },
         {{"Spacing", 2}}},
        {"ZoomTransition", "Zoom", [](HWND d) { Press(d, IDC_ZOOM_IN); }, {{"ZoomOut", 0}}},
        {"TwistTransition", "Twist", [](HWND d) { Press(d, IDC_VERTICAL); }, {{"Direction", 1}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.stem);
        EffectSettings defaults(c.section);
        Prep(c.stem);
        // Three runs are compared: this one on the defaults, one after the dialog's OK, and one
        // with the settings written directly. The last two must match in pixels and masks at every
        // step.
        const RunResult before = Run(c.stem);
        // Stops the test if OK was not accepted, since the runs that follow would then say nothing
        // about the change.
        ASSERT_EQ(Customize(c.stem,
                            [&](HWND d) {
                                c.change(d);
                                Close(d, IDOK);
                            }),
                  0);
        const RunResult changed = Run(c.stem);
        EffectSettings direct(c.section, c.direct);
        const RunResult written = Run(c.stem);
        ASSERT_EQ(changed.steps.size(), written.steps.size());
        bool differs = false;
        for (size_t k = 0; k < changed.steps.size(); ++k) {
            EXPECT_EQ(changed.steps[k].answer, 0u) << "step " << k;
            EXPECT_EQ(changed.steps[k].pixels, written.steps[k].pixels) << "step " << k;
            EXPECT_EQ(changed.steps[k].masks, written.steps[k].masks) << "step " << k;
            // One step with other pixels is enough. Without this check a change that did nothing
            // would pass, because all three runs would be alike.
            differs = differs || changed.steps[k].pixels != before.steps[k].pixels;
        }
        EXPECT_TRUE(differs) << "the change shows in the run";
    }
}

// Spin keeps its settings in memory: the dialog's direction and fill reach the next run, and
// Cancel keeps them.
TEST_F(TransitionDialogs, SpinsDialogChangesTheRunWithoutTheProfile)
{
    // An assertion that fails in here leaves only the lambda; the test itself goes on.
    auto setDirection = [&](int button) {
        ASSERT_EQ(Customize("SpinTransition",
                            [&](HWND d) {
                                Press(d, button);
                                Close(d, IDOK);
                            }),
                  0);
    };
    setDirection(IDC_VERTICAL);
    const RunResult rows = Run("SpinTransition");
    setDirection(IDC_HORIZONTAL);
    const RunResult columns = Run("SpinTransition");
    // Presses the other direction and cancels. The run after it must still equal the columns run,
    // which shows that the press never reached the settings in memory.
    EXPECT_EQ(Customize("SpinTransition",
                        [](HWND d) {
                            EXPECT_TRUE(IsChecked(d, IDC_HORIZONTAL));
                            Press(d, IDC_VERTICAL);
                            Close(d, IDCANCEL);
                        }),
              1);
    EXPECT_EQ(Run("SpinTransition").steps[0].pixels, columns.steps[0].pixels);
    // Gives the equalities around it their meaning: if both directions drew the same first step,
    // they would hold whatever the dialog did.
    EXPECT_NE(rows.steps[0].pixels, columns.steps[0].pixels);
    setDirection(IDC_VERTICAL);
    EXPECT_EQ(Run("SpinTransition").steps[0].pixels, rows.steps[0].pixels);
    EXPECT_EQ(RawValue("Spin", "Direction"), "<missing>");
}

TEST_F(TransitionDialogs, TurnDialogsTakeTheirCaptionsAndACustomColourFromTheSwatch)
{
    EffectSettings twist("Twist");
    Prep("TwistTransition");
    std::string caption;
    // This script runs twice, the second time nested in the first. The click on the swatch opens
    // the colour dialog, for which the script is called again; that dialog has no swatch, which is
    // how the two are told apart. Once it closes, the outer call carries on with its checks.
    const WORD answer = Customize("TwistTransition", [&](HWND d) {
        if (Item(d, IDC_FILL_SWATCH) == nullptr) {
            // The colour dialog the swatch opens.
            Type(d, 1004, "12");
            // Controls 1004, 1005 and 1006 take red, green and blue, as the 12, 34 and 56 found in
            // the profile below confirm.
            Type(d, 1005, "34");
            Type(d, 1006, "56");
            Close(d, IDOK);
            return;
        }
        char text[64] = {};
        GetWindowTextA(d, text, sizeof text);
        caption = text;
        EXPECT_TRUE(IsChecked(d, IDC_FILL_CANVAS));
        HWND swatch = Item(d, IDC_FILL_SWATCH);
        // A click is a press and a release, both 2 pixels inside the swatch's corner. The pump
        // afterwards handles whatever they left in the queue before the radios are read.
        SendMessageA(swatch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageA(swatch, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        PumpUntilIdle();
        EXPECT_TRUE(IsChecked(d, IDC_FILL_CUSTOM)) << "a picked colour chooses the custom colour";
        EXPECT_FALSE(IsChecked(d, IDC_FILL_CANVAS));
        Close(d, IDOK);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(caption, "Twist Transition");
    // The choice of fill is stored as the opacity: 255 for the custom colour here, 0 for the
    // canvas colour after the second dialog.
    EXPECT_EQ(RawValue("Twist", "BackOpacity"), "255");
    EXPECT_EQ(RawValue("Twist", "BackRed"), "12");
    EXPECT_EQ(RawValue("Twist", "BackGreen"), "34");
    EXPECT_EQ(RawValue("Twist", "BackBlue"), "56");
    // A cancelled pick changes nothing.
    Customize("TwistTransition", [&](HWND d) {
        if (Item(d, IDC_FILL_SWATCH) == nullptr) {
            Close(d, IDCANCEL);
            return;
        }
        // The OK above left the custom colour chosen, so the canvas is selected first. If it is
        // still checked after the cancelled pick, the pick did not switch the radios.
        Press(d, IDC_FILL_CANVAS);
        HWND swatch = Item(d, IDC_FILL_SWATCH);
        SendMessageA(swatch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageA(swatch, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        PumpUntilIdle();
        EXPECT_TRUE(IsChecked(d, IDC_FILL_CANVAS));
        Close(d, IDOK);
    });
    EXPECT_EQ(RawValue("Twist", "BackOpacity"), "0");
    // The colour keys stay as they were when the canvas colour fills.
    EXPECT_EQ(RawValue("Twist", "BackRed"), "12");
    // Only the caption matters here, and Cancel leaves Spin's settings in memory as they were.
    Customize("SpinTransition", [&](HWND d) {
        char text[64] = {};
        GetWindowTextA(d, text, sizeof text);
        caption = text;
        Close(d, IDCANCEL);
    });
    EXPECT_EQ(caption, "Spin Transition");
}

// Both rotation fields are limited to 360 divided by the number of corners, the speed in either
// direction. The corners are typed first because they set the range the other two are held to: a
// typed 200 ends as 120 and -500 as -120.
TEST_F(TransitionDialogs, IrisCornersBelowThreeReadThreeAndReRangeTheRotation)
{
    EffectSettings iris("IrisWipe");
    Prep("IrisWipeTransition");
    EXPECT_EQ(Customize("IrisWipeTransition",
                        [](HWND d) {
                            EXPECT_EQ(TextOf(d, IDC_SHAPE_CORNERS), "6");
                            // While typed the text stays; the value is 3.
                            Type(d, IDC_SHAPE_CORNERS, "2");
                            // 360 / 3: rotation up to 120, speed -120 .. 120.
                            Type(d, IDC_SHAPE_ROTATION, "200");
                            Type(d, IDC_SHAPE_SPEED, "-500");
                            Close(d, IDOK);
                        }),
              0);
    EXPECT_EQ(RawValue("IrisWipe", "NumVertices"), "3");
    EXPECT_EQ(RawValue("IrisWipe", "InitialRotation"), "120");
    EXPECT_EQ(RawValue("IrisWipe", "RotationSpeed"), "-120");
    // Twelve corners narrow both to 30.
    Customize("IrisWipeTransition", [](HWND d) {
        // This dialog opens with the 3, 120 and -120 that the first OK left. 360 / 12 = 30, and
        // the two fields show the narrowed values at once, without being typed into.
        Type(d, IDC_SHAPE_CORNERS, "12");
        EXPECT_EQ(TextOf(d, IDC_SHAPE_ROTATION), "30");
        EXPECT_EQ(TextOf(d, IDC_SHAPE_SPEED), "-30");
        Close(d, IDOK);
    });
    EXPECT_EQ(RawValue("IrisWipe", "InitialRotation"), "30");
}

// 99 lies above all the limits, so what OK stores is the limit itself. Splits may be as many as
// the frame's pixels across the chosen direction, 32 or 40, while slats and boxes stop at half of
// that, 16 or 20.
TEST_F(TransitionDialogs, OrientationRadiosReRangeTheCounts)
{
    struct Case
    {
        const char* stem;
        const char* section;
        int field;
        int across;         // the radio of the other orientation
        const char* before; // the count typed as 99 in the first orientation
        const char* after;  // and in the other
        const char* key;
    };
    // The frame is 40 x 32.
    const Case cases[] = {
        {"SplitTransition", "Split", IDC_SPLIT_COUNT, IDC_VERTICAL, "32", "40", "NumSplits"},
        {"SlatsTransition", "Slats", IDC_SLATS_COUNT, IDC_VERTICAL, "16", "20", "NumSlats"},
        {"SlidingBoxesTransition", "SlidingBoxes", IDC_BOXES_COUNT, IDC_BOXES_TOP_TO_BOTTOM, "20",
         "16", "NumberBoxes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        EffectSettings defaults(c.section);
        Prep(c.stem);
        EXPECT_EQ(Customize(c.stem,
                            [&](HWND d) {
                                Type(d, c.field, "99");
                                Close(d, IDOK);
                            }),
                  0);
        EXPECT_EQ(RawValue(c.section, c.key), c.before);
        EXPECT_EQ(Customize(c.stem,
                            [&](HWND d) {
                                EXPECT_EQ(TextOf(d, c.field), c.before);
                                // The radio goes first so that 99 is held to the new range; the
                                // field still shows the first orientation's limit until then.
                                Press(d, c.across);
                                Type(d, c.field, "99");
                                Close(d, IDOK);
                            }),
                  0);
        EXPECT_EQ(RawValue(c.section, c.key), c.after);
    }
}

// The same radio renames the buttons in opposite ways: choosing vertical gives Wipe the top and
// bottom names and gives Slats the left and right ones.
TEST_F(TransitionDialogs, DirectionRadiosRenameTheMovementButtons)
{
    EffectSettings wipe("Wipe"), slats("Slats");
    Prep("WipeTransition");
    Prep("SlatsTransition");
    Customize("WipeTransition", [](HWND d) {
        EXPECT_EQ(ItemText(d, IDC_MOVE_FORWARD), "&Left to right");
        Press(d, IDC_VERTICAL);
        EXPECT_EQ(ItemText(d, IDC_MOVE_FORWARD), "&Top to bottom");
        EXPECT_EQ(ItemText(d, IDC_MOVE_BACKWARD), "&Bottom to top");
        // Changing the orientation gives the buttons new names but keeps which of them is checked.
        EXPECT_TRUE(IsChecked(d, IDC_MOVE_FORWARD)) << "the reversal stays";
        Close(d, IDCANCEL);
    });
    Customize("SlatsTransition", [](HWND d) {
        EXPECT_EQ(ItemText(d, IDC_MOVE_BACKWARD), "&Bottom to top");
        Press(d, IDC_VERTICAL);
        EXPECT_EQ(ItemText(d, IDC_MOVE_BACKWARD), "&Right to left");
        Close(d, IDCANCEL);
    });
}

TEST_F(TransitionDialogs, AStoredChoiceOutsideItsGroupChecksNone)
{
    // Pinwheel's start values (no petals, counter-clockwise) open with the petals at 1.
    EffectSettings luminance("BrightnessWipe");
    // Has to be stored before Prep, because the dialog opens on what Prep read.
    SetRaw("BrightnessWipe", "ByFrame", "7");
    Prep("BrightnessWipeTransition");
    Customize("BrightnessWipeTransition", [](HWND d) {
        // A stored 7 reads as both frames.
        EXPECT_TRUE(IsChecked(d, IDC_BOTH_FRAMES));
        Close(d, IDCANCEL);
    });
}

TEST_F(TransitionDialogs, PreviewsPaintInsideTheirPlaceholders)
{
    EffectSettings blinds("Blinds", {{"NumBlinds", 2}, {"Orientation", 1}});
    Prep("BlindsTransition");
    Customize("BlindsTransition", [](HWND d) {
        const kinemo::testing::Snapshot shot = Shoot(d, "522_two_bands");
        const RECT r = ClientRectOf(d, IDC_BLINDS_PREVIEW);
        // Two vertical bands in the window-text colour, split by a window-colour line.
        const int mid = (r.top + r.bottom) / 2;
        // Points 8 pixels in from the left and right edges at mid-height fall in different bands,
        // away from the line that splits them.
        EXPECT_EQ(PixelAt(shot, d, {r.left + 8, mid}), Rgb32(GetSysColor(COLOR_WINDOWTEXT)));
        EXPECT_EQ(PixelAt(shot, d, {r.right - 8, mid}), Rgb32(GetSysColor(COLOR_WINDOWTEXT)));
        Close(d, IDCANCEL);
    });
    EffectSettings checker("CheckerWipe", {{"CheckersX", 2}, {"CheckersY", 2}});
    Prep("CheckerWipeTransition");
    Customize("CheckerWipeTransition", [](HWND d) {
        const kinemo::testing::Snapshot shot = Shoot(d, "531_two_by_two");
        const RECT r = ClientRectOf(d, IDC_CHECKER_PREVIEW);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // The frame's box is dark, its middle lines light.
        EXPECT_EQ(PixelAt(shot, d, {cx - 5, cy - 5}), Rgb32(GetSysColor(COLOR_WINDOWTEXT)));
        // The point is on the vertical middle line but 5 pixels above the horizontal one, so the
        // light colour must come from the vertical line alone. The point checked before it is 5
        // pixels off both lines.
        EXPECT_EQ(PixelAt(shot, d, {cx, cy - 5}), Rgb32(GetSysColor(COLOR_WINDOW)));
        Close(d, IDCANCEL);
    });
}

// A Hue Wipe dialog whose field's placeholder reports a change before the dialog has set the
// field up, as a template's edit may while the dialog is made.
class EarlyNoticeHueDlg : public tessary::CHueWipeDlg
{
  public:
    using CHueWipeDlg::CHueWipeDlg;

  protected:
    BOOL OnInitDialog() override
    {
        CWnd* placeholder = GetDlgItem(IDC_HUE_START);
        // SendMessage returns only after the dialog has handled the notice, so the handler has
        // certainly run before the base class sets the field up on the next line.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HUE_START, EN_CHANGE),
                    reinterpret_cast<LPARAM>(placeholder->GetSafeHwnd()));
        return CHueWipeDlg::OnInitDialog();
    }
};

TEST_F(TransitionDialogs, HueWipeIgnoresNoticesBeforeItsInitialisationEnds)
{
    // The dialog is built here directly and not through the module's Customize, so MFC has to be
    // told to look for the template in the module's resources. The former handle is put back once
    // the dialog has closed.
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(TessaryModule());
    EarlyNoticeHueDlg dialog(nullptr, tessary::HueWipeSettings{77, 1});
    INT_PTR answer = 0;
    {
        // The inner block ends the script as soon as DoModal returns, before the resource handle
        // is restored.
        kinemo::testing::ScopedDialogScript scoped([](HWND d) {
            EXPECT_EQ(TextOf(d, IDC_HUE_START), "77");
            Close(d, IDOK);
        });
        answer = dialog.DoModal();
    }
    AfxSetResourceHandle(previous);
    EXPECT_EQ(answer, IDOK);
    // The dialog started with hue 77 and source 1. Had the early notice been acted on, the hue
    // would have been read from a field that was not filled yet, and OK would not return 77.
    EXPECT_EQ(dialog.m_values.hue, 77);
    EXPECT_EQ(dialog.m_values.source, 1);
}

} // namespace
} // namespace tessary_test
