// The settings dialogs of the one-image and text effects through the built module, on scripted
// answers: what the Customizes refuse, what OK writes and Cancel leaves, one change through the
// real controls of each dialog rendering as the same settings written directly, the controls'
// behaviours, help, extreme profile values, a language library's template and one picture of
// each template (written as a BMP into TESSARY_SNAPSHOTS when that folder is named).
#include "text_effect_test_support.h"

#include <effect_frame/effect_settings.h>
#include <image/image_effect_previews.h>

#include <common_ui/common_ui_ids.h>
#include <effect_dialog_driver.h>
#include <kinemo_testing_ui.h>

#include "kinemo_testing_locale.h"

#include <cstdlib>
#include <functional>
#include <set>

namespace tessary_test {
namespace {

using kinemo::testing::PumpUntilIdle;

// In percent of the frame the text is 25 wide (30 of 120) and 13 high (12 of 90, cut). The
// expected values of the centring, dragging and Wave tests follow from these sizes, so a change
// here changes them as well.
constexpr int kWidth = 120, kHeight = 90, kTextWidth = 30, kTextHeight = 12;

#ifdef TESSARY_TEST_LOCALES
// The build may pass its own locales for the decimal-comma test; without them the locale helper
// receives null.
constexpr const char* kCompiledLocales = TESSARY_TEST_LOCALES;
#else
constexpr const char* kCompiledLocales = nullptr;
#endif

std::string ProfileFile()
{
    // The path is read from the current application object on each call, so that object has to
    // exist before any profile helper is used.
    return AfxGetAppModuleState()->m_pCurrentWinApp.load()->m_pszProfileName;
}

std::string RawValue(const std::string& effect, const char* key)
{
    char value[256] = {};
    // The default text tells a key that was never written from one written as empty or 0. Values
    // longer than 255 characters would be cut.
    GetPrivateProfileStringA(("Tessary\\" + effect).c_str(), key, "<missing>", value, sizeof value,
                             ProfileFile().c_str());
    return value;
}

void SetRaw(const std::string& effect, const char* key, const std::string& value)
{
    // The text is stored as given, without a range or number check, so that a test can plant
    // values such as nan.
    WritePrivateProfileStringA(("Tessary\\" + effect).c_str(), key, value.c_str(),
                               ProfileFile().c_str());
}

void ClearSection(const std::string& effect)
{
    // A null key removes the whole section, including keys that the tests do not list.
    WritePrivateProfileStringA(("Tessary\\" + effect).c_str(), nullptr, nullptr,
                               ProfileFile().c_str());
}

void Track(HWND dialog, int id, int position)
{
    // TBM_SETPOS moves the thumb without sending the dialog a scroll notification, so the dialog
    // has to pick the position up from the control itself.
    SendMessageA(Item(dialog, id), TBM_SETPOS, TRUE, position);
}

bool IsEnabled(HWND dialog, int id)
{
    return IsWindowEnabled(Item(dialog, id)) != FALSE;
}

// Opens the swatch's popup (a right click); the popup script answers it.
void OpenPopup(HWND dialog, int swatch)
{
    // The popup counts as a second dialog and reaches the script in Customize again while the
    // first script is still running.
    kinemo::testing::MouseDown(Item(dialog, swatch), 3, 3, 1);
    kinemo::testing::MouseUp(Item(dialog, swatch), 3, 3, 1);
    PumpUntilIdle();
}

// The record of a Customize: a one-image run or a text run over a 120 x 90 frame.
struct Records
{
    // Both runs are always built, and text only selects which one is handed over. The pointers
    // record and host refer to members of this object, so a copy would still point into the
    // original.
    explicit Records(bool text)
        : image(
              kWidth, kHeight,
              [](int x, int row) {
                  return Rgb{BYTE(x * 2), 90, BYTE(row * 2)};
              },
              Opaque(), nullptr, nullptr),
          words(kWidth, kHeight, kTextWidth, kTextHeight)
    {
        image.Arm(3);
        // The module's own resources are the default; a test that wants another language replaces
        // this handle through adjust.
        image.record.hResource = TessaryModule();
        words.Arm(3);
        words.record.host.hResource = TessaryModule();
        // The two record types differ, so each side is cast to void pointer before the conditional
        // can choose between them.
        record = text ? static_cast<void*>(&words.record) : static_cast<void*>(&image.record);
        host = text ? &words.record.host : &image.record;
    }
    HostRun image;
    TextRun words;
    // What the exported function receives: the whole text record or the plain one-image record.
    void* record;
    // The part common to both kinds, which lets an adjust function change the frame or the
    // resources without knowing the kind.
    HostEffectRecord* host;
};

// Runs a Customize with the script for its dialog (a colour popup opened from it runs
// popupScript); answers what it answered and counts the dialogs shown.
WORD Customize(const std::string& stem, bool text, const std::function<void(HWND)>& script,
               int* shown = nullptr, const std::function<void(Records&)>& adjust = {},
               const std::function<void(HWND)>& popupScript = {})
{
    // The records live until this function returns and so outlast the dialog that works on them.
    // The adjust function runs after arming, which lets it spoil fields that Arm has filled.
    Records records(text);
    if (adjust)
        adjust(records);
    int count = 0;
    HWND first = nullptr;
    kinemo::testing::ScopedDialogScript scoped([&](HWND dialog) {
        ++count;
        if (first == nullptr) {
            // Has to be set before the script runs: a popup opened by the script enters this
            // function again, and with first still null it would be taken for the main dialog.
            first = dialog;
            // Lets the dialog finish its opening messages, so the script meets controls that are
            // already filled.
            PumpUntilIdle();
            script(dialog);
        } else if (popupScript) {
            // Any dialog after the first gets this script, so it has to be able to answer every
            // one that the main script opens.
            popupScript(dialog);
        } else {
            // A dialog nobody expected is cancelled, which keeps it from holding up the test; it
            // still counts in shown.
            Close(dialog, IDCANCEL);
        }
    });
    // The call comes back after the dialog has ended, so each script has to close the dialog it is
    // given.
    const WORD answer = Effect(stem + "Customize")(records.record);
    if (shown != nullptr)
        *shown = count;
    return answer;
}

struct DialogCase
{
    // The exported name without its ending: Customize, Prep or Step is added to it.
    const char* stem;
    // Also the base of the help context and part of the picture's file name.
    int templateId;
    // Chooses the text record over the one-image record; passing the wrong kind would hand the
    // effect a different structure.
    bool text;
    const char* effect; // the profile section after "Tessary\"
    // One key out of those the dialog writes, used to tell whether it wrote at all. The key of
    // TextWheel contains an equals sign and is used in exactly that form.
    const char* key;
    const char* opened; // what OK writes when nothing was changed (before any Prep)
    int firstTests;     // 0 the record, 1 also imageA, 2 also the text's size
};

// A row added here takes part in the refusal, cancel and OK, help and picture tests, and the
// fixture clears its section. The opening values are not always those of an effect played from an
// empty section: Wave opens with wavelength 48 but plays with 25.
const DialogCase kDialogs[] = {
    {"PosterizeTransition", 516, false, "Posterize", "Levels", "3", 0},
    {"ExplodeTransition", 523, false, "Explode", "Speed", "3", 0},
    {"StainedGlassTransition", 536, false, "StainedGlass", "dStartY", "0.500000", 1},
    {"GaussianBlurTransition", 504, false, "GaussianBlur", "StartRadius", "1", 1},
    {"MotionBlurTransition", 505, false, "MotionBlur", "BlurRadius", "10", 0},
    {"ShakyCamTransition", 518, false, "ShakyCam", "Shakiness", "20", 0},
    {"PinchTransition", 509, false, "Pinch", "Direction", "0", 0},
    {"CompressTransition", 508, false, "Compress", "CompressDir", "0", 0},
    {"ShearTransition", 510, false, "Shear", "Distance", "48", 0},
    {"StretchTransition", 512, false, "Stretch", "Horizontal", "300", 0},
    {"SpiralTransition", 507, false, "Spiral", "Angle", "360", 0},
    {"RotateTransition", 544, false, "Rotate", "Angle", "360", 0},
    {"WaveTransition", 514, false, "Wave", "Wavelength", "48", 1},
    {"BacklightTransition", 537, true, "Backlight", "dEndX", "1.000000", 2},
    {"BounceText", 517, true, "BounceText", "StartPos", "3", 0},
    {"DropShadow", 521, true, "DropShadow", "EndX", "200", 1},
    {"HighlightText", 520, true, "HighlightText", "LightRed", "255", 1},
    {"Marquee", 525, true, "Marquee", "Center", "1", 1},
    {"TextFlagWaving", 519, true, "TextFlag", "Distortion", "135", 1},
    {"TextWheel", 545, true, "TextWheel", "Dir=Clockwise", "0", 1},
};

class TessaryDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Clears before the test as well as after it, since a run that was broken off may have
        // left values behind.
        for (const DialogCase& c : kDialogs)
            ClearSection(c.effect);
        // The list of help requests outlives a single test, so earlier entries would spoil the
        // count.
        kinemo::testing::ClearHelpRequests();
        // Every test of the fixture sees the same value, which matters most where two plays are
        // compared pixel by pixel. TearDown takes it away again, so other fixtures do not inherit
        // it.
        setenv("KINEMO_EFFECT_TIME", "4242", 1);
    }
    void TearDown() override
    {
        for (const DialogCase& c : kDialogs)
            ClearSection(c.effect);
        unsetenv("KINEMO_EFFECT_TIME");
    }
};

TEST_F(TessaryDialogs, FirstTestsRefuseWithoutADialog)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.stem);
        // A null record answers 1 for every effect, whatever its other tests are.
        EXPECT_EQ(Effect(std::string(c.stem) + "Customize")(nullptr), 1);
        int shown = 0;
        // The levels build on each other: a case at level 2 passes through the level 1 check too.
        if (c.firstTests >= 1) {
            // The script would press OK, so a dialog that opened by mistake would also leave a
            // written key for the last check to find.
            EXPECT_EQ(Customize(
                          c.stem, c.text, [](HWND d) { Close(d, IDOK); }, &shown,
                          [](Records& r) { r.host->imageA = nullptr; }),
                      1);
            EXPECT_EQ(shown, 0);
        }
        if (c.firstTests >= 2) {
            // The height is cleared in the text record, which is the one in use because the only
            // case at level 2 is a text effect.
            EXPECT_EQ(Customize(
                          c.stem, c.text, [](HWND d) { Close(d, IDOK); }, &shown,
                          [](Records& r) { r.words.record.textHeight = 0; }),
                      1);
            EXPECT_EQ(shown, 0);
        }
        // Holds for all refusals of this case together: none of them wrote to the profile.
        EXPECT_EQ(RawValue(c.effect, c.key), "<missing>");
    }
}

TEST_F(TessaryDialogs, CancelChangesNothingAndOkWritesWhatTheDialogOpenedWith)
{
    // With a comma as the decimal sign, fractions still have to be written with a point, as in
    // 0.500000 for dStartY.
    kinemo::testing::DecimalCommaLocale comma(LC_NUMERIC, kCompiledLocales);
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.stem);
        int shown = 0;
        // Bouncing answers 0 after Cancel as well, still changing nothing.
        const WORD cancelled = std::string(c.stem) == "BounceText" ? 0 : 1;
        // Cancel comes before OK, while the key is still missing, so a write by Cancel cannot hide
        // behind one by OK.
        EXPECT_EQ(Customize(
                      c.stem, c.text, [](HWND d) { Close(d, IDCANCEL); }, &shown),
                  cancelled);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(RawValue(c.effect, c.key), "<missing>");
        // The second dialog is confirmed untouched; what it writes shows the values it opened
        // with.
        EXPECT_EQ(Customize(c.stem, c.text, [](HWND d) { Close(d, IDOK); }), 0);
        EXPECT_EQ(RawValue(c.effect, c.key), c.opened);
    }
}

TEST_F(TessaryDialogs, HelpOpensTheTemplatesContext)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.stem);
        // Emptied for each dialog, so the count below covers this dialog's button alone.
        kinemo::testing::ClearHelpRequests();
        // Wheel's button is the framework's help command, which the framework routes.
        const int button = c.templateId == 545 ? 57670 : 1164;
        Customize(c.stem, c.text, [&](HWND d) {
            Press(d, button);
            Close(d, IDCANCEL);
        });
        const auto requests = kinemo::testing::HelpRequests();
        // Ends the test when there is no request, because the lines below read the first entry.
        ASSERT_EQ(requests.size(), 1u);
        // 0x20000 is the base MFC adds to a dialog's resource number for its help context:
        // template 516 gives 0x20204.
        EXPECT_EQ(requests[0].data, 0x20000u + c.templateId);
        EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT));
        // The part after the > sign is the help window's name and travels with the file name.
        EXPECT_NE(requests[0].file.find("Filmo.hlp>second"), std::string::npos);
    }
}

// ---- One change through the real controls -----------------------------------------------

struct ChangeCase
{
    const char* stem;
    bool text;
    const char* effect;
    // Works the controls and leaves the dialog open; the test itself presses OK afterwards.
    std::function<void(HWND)> change;
    // Every key the dialog writes, as the change leaves it.
    std::vector<std::pair<const char*, const char*>> written;
};

RunResult Play(const ChangeCase& c)
{
    // Text effects need a TextRun, whose record also carries the text; both kinds are played for
    // three steps.
    if (c.text) {
        TextRun run(kWidth, kHeight, kTextWidth, kTextHeight);
        return PlayText(c.stem, run, 3);
    }
    HostRun run(
        48, 40,
        [](int x, int row) {
            // The factors keep the channels from wrapping: 47 x 5 = 235 and 39 x 6 = 234.
            return Rgb{BYTE(x * 5), BYTE(row * 6), 90};
        },
        [](int x, int) { return BYTE(x < 40 ? 255 : 100); }, nullptr, nullptr);
    // A dialog that comes up while the steps play is cancelled and cannot stall the run.
    kinemo::testing::ScopedDialogScript cancel([](HWND d) { Close(d, IDCANCEL); });
    return PlayRun(c.stem, run, 3);
}

TEST_F(TessaryDialogs, OneChangeRendersAsTheSameSettingsWrittenDirectly)
{
    // The order of the cases matters: Motion Blur expects the radius 4 that the Gaussian Blur case
    // typed before it.
    const std::vector<ChangeCase> cases = {
        {"PosterizeTransition",
         false,
         "Posterize",
         [](HWND d) { Type(d, 1034, "5"); },
         {{"Levels", "5"}}},
        {"ExplodeTransition",
         false,
         "Explode",
         [](HWND d) { Type(d, 1091, "40"); },
         {{"Speed", "40"}, {"BackOpacity", "0"}}},
        {"StainedGlassTransition",
         false,
         "StainedGlass",
         [](HWND d) {
             // The percentage 75 is stored as the fraction 0.750000, while the track position 6 is
             // stored unchanged as NumSamples.
             Type(d, 1085, "75");
             Track(d, 1153, 6);
         },
         {{"dStartX", "0.000000"},
          {"dStartY", "0.500000"},
          {"dEndX", "0.750000"},
          {"dEndY", "0.500000"},
          {"Intensity", "200"},
          {"NumSamples", "6"},
          {"Absorptivity", "1"},
          {"BlendMode", "2"}}},
        {"GaussianBlurTransition",
         false,
         "GaussianBlur",
         [](HWND d) { Type(d, 1013, "4"); },
         {{"StartRadius", "1"}, {"EndRadius", "4"}}},
        {"MotionBlurTransition",
         false,
         "MotionBlur",
         [](HWND d) { Type(d, 1017, "45"); },
         // The radius is the one Gaussian Blur's dialog left: both effects share it.
         {{"BlurRadius", "4"}, {"BlurAngle", "45"}}},
        {"ShakyCamTransition",
         false,
         "ShakyCam",
         [](HWND d) { Type(d, 1086, "7"); },
         {{"Shakiness", "7"}}},
        {"PinchTransition",
         false,
         "Pinch",
         [](HWND d) { Press(d, 1001); },
         {{"Direction", "1"}, {"BackOpacity", "0"}}},
        {"CompressTransition",
         false,
         "Compress",
         [](HWND d) { Press(d, 1001); },
         {{"BackOpacity", "0"}, {"CompressDir", "1"}}},
        {"ShearTransition",
         false,
         "Shear",
         [](HWND d) { Press(d, 1027); },
         {{"Direction", "0"}, {"Distance", "48"}, {"Wrapped", "0"}, {"BackOpacity", "0"}}},
        {"StretchTransition",
         false,
         "Stretch",
         [](HWND d) { Type(d, 1031, "50"); },
         {{"Horizontal", "300"}, {"Vertical", "50"}}},
        {"SpiralTransition",
         false,
         "Spiral",
         [](HWND d) {
             // The angle and the fill are both changed: choosing the custom radio turns the
             // opacity to 255 and makes the dialog write the colour too, here black.
             Type(d, 1023, "90");
             Press(d, 1003);
         },
         {{"Angle", "90"},
          {"BackOpacity", "255"},
          {"BackRed", "0"},
          {"BackGreen", "0"},
          {"BackBlue", "0"}}},
        {"RotateTransition",
         false,
         "Rotate",
         [](HWND d) { Type(d, 1023, "-90"); },
         {{"Angle", "-90"}, {"BackOpacity", "0"}}},
        {"WaveTransition",
         false,
         "Wave",
         [](HWND d) { Press(d, 1001); },
         {{"Amplitude", "8"}, {"Wavelength", "48"}, {"Direction", "1"}}},
        {"BacklightTransition",
         true,
         "Backlight",
         [](HWND d) { Track(d, 1153, 3); },
         {{"dStartX", "0.000000"},
          {"dStartY", "0.500000"},
          {"dEndX", "1.000000"},
          {"dEndY", "0.500000"},
          {"dTextLeft", "0.380000"},
          {"dTextTop", "0.440000"},
          {"CenterText", "1"},
          {"Intensity", "100"},
          {"NumSamples", "6"},
          {"Absorptivity", "1"},
          {"FlareWidth", "25"},
          {"LightColor", "16777215"}}},
        {"BounceText",
         true,
         "BounceText",
         [](HWND d) { Press(d, 1056); },
         {{"UseContrastColor", "1"}, {"StartPos", "8"}, {"HorzSpeed", "4"}, {"VertSpeed", "4"}}},
        {"DropShadow",
         true,
         "DropShadow",
         [](HWND d) { Type(d, 1064, "150"); },
         {{"EndX", "200"},
          {"StartX", "0"},
          {"EndY", "0"},
          {"StartY", "0"},
          {"Intensity", "50"},
          {"Size", "150"},
          {"CenterText", "1"}}},
        {"HighlightText",
         true,
         "HighlightText",
         [](HWND d) { Type(d, 1061, "60"); },
         {{"LightRed", "255"},
          {"LightGreen", "255"},
          {"LightBlue", "255"},
          {"EndX", "100"},
          {"StartX", "0"},
          {"EndY", "0"},
          {"StartY", "0"},
          {"Intensity", "60"},
          {"CenterText", "1"}}},
        {"Marquee",
         true,
         "Marquee",
         [](HWND d) {
             // Centring goes off first, because the field for the top is disabled while it is on.
             Press(d, 1105);
             Type(d, 1063, "7");
         },
         {{"Center", "0"}, {"Top", "7"}}},
        {"TextFlagWaving",
         true,
         "TextFlag",
         [](HWND d) { Type(d, 1043, "-30"); },
         {{"Wavelength", "50"},
          {"Amplitude", "6"},
          {"Direction", "-30"},
          {"Distortion", "135"},
          {"CenterText", "1"}}},
        {"TextWheel", true, "TextWheel", [](HWND d) { Press(d, 1028); }, {{"Dir=Clockwise", "1"}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.stem);
        // Keys left by an earlier play would otherwise count as written by this dialog.
        ClearSection(c.effect);
        ASSERT_EQ(Customize(c.stem, c.text,
                            [&](HWND d) {
                                c.change(d);
                                Close(d, IDOK);
                            }),
                  0);
        for (const auto& [key, value] : c.written)
            EXPECT_EQ(RawValue(c.effect, key), value) << key;
        // The first play uses the profile exactly as the dialog left it, before anything is
        // cleared.
        const RunResult byDialog = Play(c);
        // Emptying the section between the plays makes the second one depend on the listed keys
        // alone, so a key missing from the list can show as a different picture.
        ClearSection(c.effect);
        for (const auto& [key, value] : c.written)
            SetRaw(c.effect, key, value);
        const RunResult direct = Play(c);
        // Equal step counts are required before the loop, which uses one index for both results.
        ASSERT_EQ(byDialog.steps.size(), direct.steps.size());
        for (size_t k = 0; k < direct.steps.size(); ++k) {
            EXPECT_EQ(byDialog.steps[k].answer, direct.steps[k].answer) << k;
            // The comparison is made inside EXPECT_TRUE so that a mismatch names the step without
            // listing pixels.
            EXPECT_TRUE(byDialog.steps[k].pixels == direct.steps[k].pixels) << k;
            EXPECT_TRUE(byDialog.steps[k].masks == direct.steps[k].masks) << k;
        }
        // This empties the profile but not what the library holds in memory, which is how the blur
        // radius passes from one case to the next.
        ClearSection(c.effect);
    }
}

// ---- Behaviours ---------------------------------------------------------------------------

TEST_F(TessaryDialogs, WaveDirectionReRangesTheFields)
{
    EXPECT_EQ(Customize("WaveTransition", false,
                        [](HWND d) {
                            // Vertical: the amplitude up to the width (120), the
                            // wavelength up to twice the height (180).
                            Type(d, 1033, "85");
                            // Allowed while the direction is horizontal, where the limit is twice
                            // the width, 240; the change to vertical then cuts it to 180.
                            Type(d, 1032, "230");
                            Press(d, 1001);
                            // 85 lies below both limits, 90 and 120, so the new range leaves it
                            // alone.
                            EXPECT_EQ(TextOf(d, 1033), "85");
                            EXPECT_EQ(TextOf(d, 1032), "180");
                            Type(d, 1033, "110");
                            // Horizontal again: up to the height (90) and twice the width.
                            Press(d, 1000);
                            EXPECT_EQ(TextOf(d, 1033), "90");
                            // The wider range does not bring back the 230 typed earlier: a value
                            // that was cut stays cut.
                            EXPECT_EQ(TextOf(d, 1032), "180");
                            // The amplitude stays at 90 although 120 is allowed again, which is
                            // what OK writes below.
                            Press(d, 1001);
                            Close(d, IDOK);
                        }),
              0);
    EXPECT_EQ(RawValue("Wave", "Amplitude"), "90");
    EXPECT_EQ(RawValue("Wave", "Wavelength"), "180");
    EXPECT_EQ(RawValue("Wave", "Direction"), "1");
}

TEST_F(TessaryDialogs, ShearWrappingSwitchesTheFillOffAndAPickSwitchesItOn)
{
    EXPECT_EQ(Customize("ShearTransition", false,
                        [](HWND d) {
                            // Wrapped, as before any Prep (an earlier dialog of the same
                            // process may have switched it off).
                            if (IsDlgButtonChecked(d, 1027) != BST_CHECKED)
                                Press(d, 1027);
                            // While wrapping is on nothing is left to fill, so both fill radios
                            // are disabled.
                            EXPECT_FALSE(IsEnabled(d, 1002));
                            EXPECT_FALSE(IsEnabled(d, 1003));
                            Press(d, 1027);
                            EXPECT_TRUE(IsEnabled(d, 1002));
                            // Switching wrapping off leaves the first radio selected, not the
                            // custom colour.
                            EXPECT_EQ(IsDlgButtonChecked(d, 1002), BST_CHECKED);
                            Press(d, 1027);
                            EXPECT_FALSE(IsEnabled(d, 1002));
                            Close(d, IDOK);
                        }),
              0);
    EXPECT_EQ(RawValue("Shear", "Wrapped"), "1");
    // A colour chosen from the popup means filling: wrapping goes off, the custom radio on.
    const int standard = 3;
    // The dialog opens with wrapping on, as the one before was confirmed, so the change seen after
    // the popup comes from the pick.
    EXPECT_EQ(Customize(
                  "ShearTransition", false,
                  [](HWND d) {
                      OpenPopup(d, 1090);
                      EXPECT_EQ(IsDlgButtonChecked(d, 1027), BST_UNCHECKED);
                      EXPECT_TRUE(IsEnabled(d, 1003));
                      EXPECT_EQ(IsDlgButtonChecked(d, 1003), BST_CHECKED);
                      Close(d, IDOK);
                  },
                  nullptr, {},
                  [](HWND popup) {
                      // Sends the command a click on the fourth standard colour would send, with
                      // the button's handle as its source.
                      SendMessageA(popup, WM_COMMAND,
                                   MAKEWPARAM(IDC_RECENT_STANDARD_FIRST + standard, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(
                                       GetDlgItem(popup, IDC_RECENT_STANDARD_FIRST + standard)));
                  }),
              0);
    EXPECT_EQ(RawValue("Shear", "Wrapped"), "0");
    EXPECT_EQ(RawValue("Shear", "BackOpacity"), "255");
    // Only the presence of the colour is checked, so the test does not depend on which colour the
    // popup has in that place.
    EXPECT_NE(RawValue("Shear", "BackRed"), "<missing>");
    // A cancelled pick changes nothing: wrapping stays on.
    ClearSection("Shear");
    EXPECT_EQ(Customize(
                  "ShearTransition", false,
                  [](HWND d) {
                      // The dialog before this one ended with wrapping off, and clearing the
                      // section does not undo that in the library. This press turns it on before
                      // the popup opens.
                      Press(d, 1027);
                      OpenPopup(d, 1090);
                      EXPECT_EQ(IsDlgButtonChecked(d, 1027), BST_CHECKED);
                      EXPECT_FALSE(IsEnabled(d, 1003));
                      Close(d, IDOK);
                  },
                  nullptr, {}, [](HWND popup) { Close(popup, IDCANCEL); }),
              0);
    EXPECT_EQ(RawValue("Shear", "Wrapped"), "1");
    // The section was cleared beforehand, so a colour found here could only come from the
    // cancelled pick.
    EXPECT_EQ(RawValue("Shear", "BackRed"), "<missing>");
}

TEST_F(TessaryDialogs, CentreTextDisablesTheTextFields)
{
    struct Case
    {
        // The two arrays below use the check's number and the fields it governs; Marquee has a
        // check of its own, 1105 instead of 1101.
        const char* stem;
        int check;
        std::vector<int> fields;
    };
    const Case cases[] = {{"DropShadow", 1101, {1061, 1063}},
                          {"HighlightText", 1101, {1063, 1065}},
                          {"TextFlagWaving", 1101, {1063, 1065}},
                          {"BacklightTransition", 1101, {1086, 1087}},
                          {"Marquee", 1105, {1063, 1163}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        // The answer is not tested, since every dialog here is cancelled and only its controls
        // matter.
        Customize(c.stem, true, [&](HWND d) {
            // Centred, as before any Prep.
            if (IsDlgButtonChecked(d, c.check) != BST_CHECKED)
                Press(d, c.check);
            for (int id : c.fields)
                EXPECT_FALSE(IsEnabled(d, id)) << id;
            // The check goes off and then on again, so both directions are seen from a known
            // start.
            Press(d, c.check);
            for (int id : c.fields)
                EXPECT_TRUE(IsEnabled(d, id)) << id;
            Press(d, c.check);
            for (int id : c.fields)
                EXPECT_FALSE(IsEnabled(d, id)) << id;
            Close(d, IDCANCEL);
        });
    }
    // Backlight centres the text again when the check goes back on: 50 - 25 / 2 and 50 - 13 / 2.
    Customize("BacklightTransition", true, [](HWND d) {
        Press(d, 1101);
        // A value far from the centre, so that the recentring below is visible.
        Type(d, 1086, "5");
        Press(d, 1101);
        // The 25 and 13 are the text's size in percent of the frame, and the halves are cut: 50 -
        // 12 and 50 - 6.
        EXPECT_EQ(TextOf(d, 1086), "38");
        EXPECT_EQ(TextOf(d, 1087), "44");
        Close(d, IDCANCEL);
    });
}

TEST_F(TessaryDialogs, TheMotionBlurDialSetsTheAngle)
{
    EXPECT_EQ(Customize("MotionBlurTransition", false,
                        [](HWND d) {
                            HWND dial = Item(d, 1016);
                            RECT r;
                            GetClientRect(dial, &r);
                            // The vertical middle is counted from the bottom, so with an odd
                            // height of 41 it is 21 where a plain half would give 20.
                            const int cx = r.right / 2, cy = r.bottom - r.bottom / 2;
                            // Straight up is 90 degrees.
                            kinemo::testing::Click(dial, cx, 2);
                            PumpUntilIdle();
                            // Angles run anticlockwise from the right, although y grows downwards
                            // in the window.
                            EXPECT_EQ(TextOf(d, 1017), "90");
                            // A drag to the lower left ends at -135.
                            kinemo::testing::Drag(dial, {cx, 2}, {cx - 10, cy + 10});
                            // Ten pixels left of and below the middle is halfway between -90 and
                            // -180.
                            EXPECT_EQ(TextOf(d, 1017), "-135");
                            // The border does nothing.
                            kinemo::testing::Click(dial, 0, cy);
                            PumpUntilIdle();
                            // A click on the edge is ignored and does not set 180, so the angle of
                            // the drag remains.
                            EXPECT_EQ(TextOf(d, 1017), "-135");
                            Close(d, IDOK);
                        }),
              0);
    EXPECT_EQ(RawValue("MotionBlur", "BlurAngle"), "-135");
}

// The pane point of a position in percent, as the pane draws it.
POINT PanePoint(HWND pane, int x, int y)
{
    RECT client;
    GetClientRect(pane, &client);
    CRect inner(client);
    inner.DeflateRect(1, 1);
    // The frame is drawn in the middle half of the pane, inside a border of one pixel. The margin
    // round it leaves room for lights placed outside 0 to 100 percent.
    const CRect box = tessary::MiddleHalf(inner);
    return {box.left + tessary::PercentToPreview(x, box.Width()),
            box.top + tessary::PercentToPreview(y, box.Height())};
}

int PercentAt(HWND pane, POINT point, bool vertical)
{
    RECT client;
    GetClientRect(pane, &client);
    CRect inner(client);
    inner.DeflateRect(1, 1);
    const CRect box = tessary::MiddleHalf(inner);
    // The way back from pixels is not exact: in a box 50 wide, 50 percent is drawn at 25 and 25
    // reads as 51. Tests therefore compare a field with this result and not with the percentage
    // they aimed at.
    return vertical ? tessary::PreviewToPercent(point.y - box.top, box.Height())
                    : tessary::PreviewToPercent(point.x - box.left, box.Width());
}

TEST_F(TessaryDialogs, LightAndTextDragsMoveInsideAndReturnOutside)
{
    for (const char* stem : {"StainedGlassTransition", "BacklightTransition"}) {
        SCOPED_TRACE(stem);
        // The two effects share the light controls but need different records and profile
        // sections.
        const bool text = std::string(stem) == "BacklightTransition";
        std::string startX;
        EXPECT_EQ(
            Customize(
                stem, text,
                [&](HWND d) {
                    HWND pane = Item(d, 1152);
                    // The start light (0 %, 50 %) goes to 25 %, 75 %.
                    const POINT start = PanePoint(pane, 0, 50);
                    const POINT to = PanePoint(pane, 25, 75);
                    kinemo::testing::Drag(pane, start, to);
                    // The fields hold what the pane makes of the drop point, which rounding can
                    // move off the 25 and 75 aimed at.
                    EXPECT_EQ(TextOf(d, 1084), std::to_string(PercentAt(pane, to, false)));
                    EXPECT_EQ(TextOf(d, 1083), std::to_string(PercentAt(pane, to, true)));
                    // The end light dragged off the pane comes back.
                    RECT client;
                    GetClientRect(pane, &client);
                    // The drop point lies 20 pixels past the right edge; the light returns to the
                    // 100 and 50 it started from.
                    kinemo::testing::Drag(pane, PanePoint(pane, 100, 50), {client.right + 20, 5});
                    EXPECT_EQ(TextOf(d, 1085), "100");
                    EXPECT_EQ(TextOf(d, 1082), "50");
                    // Kept for the check after OK, because the dialog and its controls are gone by
                    // then.
                    startX = TextOf(d, 1084);
                    Close(d, IDOK);
                }),
            0);
        EXPECT_EQ(RawValue(text ? "Backlight" : "StainedGlass", "dEndX"), "1.000000");
        // The profile holds the field's percentage times 0.01, written by the same formatter the
        // settings use.
        EXPECT_EQ(RawValue(text ? "Backlight" : "StainedGlass", "dStartX"),
                  std::string(effect_frame::FormatFraction(std::atoi(startX.c_str()) * 0.01)));
    }
    // The text moves only with Centre text off, centred on the mouse.
    SetRaw("Backlight", "CenterText", "0");
    Customize("BacklightTransition", true, [](HWND d) {
        HWND pane = Item(d, 1152);
        Press(d, 1101);
        Type(d, 1086, "10");
        Type(d, 1087, "10");
        // The text covers 10 to 35 percent across and 10 to 23 percent down, so a press at 12, 12
        // takes hold of it.
        const POINT inText = PanePoint(pane, 12, 12);
        const POINT to = PanePoint(pane, 60, 60);
        kinemo::testing::Drag(pane, inText, to);
        // The field holds the left edge, while the mouse holds the middle: half the text's width,
        // 12, is taken off, and 6 from the height below.
        EXPECT_EQ(TextOf(d, 1086), std::to_string(PercentAt(pane, to, false) - 25 / 2));
        EXPECT_EQ(TextOf(d, 1087), std::to_string(PercentAt(pane, to, true) - 13 / 2));
        Close(d, IDCANCEL);
    });
}

TEST_F(TessaryDialogs, ExtremeProfileValuesOpenClamped)
{
    // Covers a value that is no number, values far beyond both ends, infinity and a whole number
    // too large for 32 bits.
    for (const char* wild : {"nan", "1e300", "-1e300", "inf", "99999999999"}) {
        SCOPED_TRACE(wild);
        for (const char* key : {"dStartX", "dStartY", "dEndX", "dEndY"}) {
            SetRaw("StainedGlass", key, wild);
            SetRaw("Backlight", key, wild);
        }
        SetRaw("Backlight", "dTextLeft", wild);
        SetRaw("Backlight", "CenterText", "0");
        SetRaw("GaussianBlur", "StartRadius", wild);
        SetRaw("GaussianBlur", "EndRadius", wild);
        for (const char* stem : {"StainedGlassTransition", "BacklightTransition"}) {
            Customize(stem, std::string(stem) == "BacklightTransition", [](HWND d) {
                for (int id : {1082, 1083, 1084, 1085}) {
                    const int value = std::atoi(TextOf(d, id).c_str());
                    // The lights may lie up to half a frame outside, so the limits are -50 and 150
                    // and not 0 and 100.
                    EXPECT_GE(value, -50) << id;
                    EXPECT_LE(value, 150) << id;
                }
                // OK writes the limited values back, which the check of the stored fraction below
                // relies on.
                Close(d, IDOK);
            });
        }
        Customize("GaussianBlurTransition", false, [](HWND d) {
            for (int id : {1013, 1014}) {
                const int value = std::atoi(TextOf(d, id).c_str());
                EXPECT_GE(value, 0);
                EXPECT_LE(value, 100);
            }
            Close(d, IDOK);
        });
        const double fraction =
            effect_frame::ParseFraction(RawValue("Backlight", "dStartX").c_str());
        // The same limits as in the fields, as fractions. A stored nan would fail too, since every
        // comparison with it is false.
        EXPECT_GE(fraction, -0.5);
        EXPECT_LE(fraction, 1.5);
    }
}

TEST_F(TessaryDialogs, TheBlendModesComeFromTheTemplatesInitialisationData)
{
    Customize("StainedGlassTransition", false, [](HWND d) {
        std::vector<std::string> items;
        for (LRESULT k = 0; k < SendDlgItemMessageA(d, 1126, CB_GETCOUNT, 0, 0); ++k) {
            char text[32] = {};
            // CB_GETLBTEXT is given no buffer size, so the array has to hold the longest item and
            // its final zero.
            SendDlgItemMessageA(d, 1126, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
        EXPECT_EQ(items, (std::vector<std::string>{"Normal", "Shadows", "Highlights"}));
        EXPECT_EQ(SendDlgItemMessageA(d, 1126, CB_GETCURSEL, 0, 0), 2);
        // Setting the selection by message sends the dialog no change notice, so OK has to read
        // the box itself.
        SendDlgItemMessageA(d, 1126, CB_SETCURSEL, 0, 0);
        Close(d, IDOK);
    });
    // The stored value is the position in the list, so the order of the items in the template
    // decides its meaning.
    EXPECT_EQ(RawValue("StainedGlass", "BlendMode"), "0");
}

TEST_F(TessaryDialogs, ALanguageLibrarysTemplateAndItemsAreTheOnesShown)
{
    using GetFxResHandleFunction = HMODULE (*)(const char*);
    // The export is an untyped address; the alias has to match its real signature, because the
    // cast checks nothing.
    auto getFxResHandle = reinterpret_cast<GetFxResHandleFunction>(Export("GetFxResHandle"));
    HMODULE language = getFxResHandle(TESSARY_TEST_LANGUAGE);
    // Without the library the dialog could not show the other language, and the checks below would
    // say nothing about it.
    ASSERT_NE(language, nullptr);
    std::string caption;
    std::vector<std::string> items;
    Customize(
        "StainedGlassTransition", false,
        [&](HWND d) {
            char text[64] = {};
            GetWindowTextA(d, text, sizeof text);
            // Copied out of the dialog, because the window no longer exists when the checks run.
            caption = text;
            for (LRESULT k = 0; k < SendDlgItemMessageA(d, 1126, CB_GETCOUNT, 0, 0); ++k) {
                char item[32] = {};
                SendDlgItemMessageA(d, 1126, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(item));
                items.emplace_back(item);
            }
            Close(d, IDCANCEL);
        },
        nullptr, [&](Records& r) { r.image.record.hResource = language; });
    EXPECT_EQ(caption, "Vitrail");
    EXPECT_EQ(items, (std::vector<std::string>{"Normal", "Ombres", "Lumieres"}));
    // The library's own resources again for the other tests.
    Records own(false);
    // Records carries the module's own handle, and this Prep passes it to the library in place of
    // the language library's.
    Effect("PosterizeTransitionPrep")(own.record);
}

// ---- Pictures -----------------------------------------------------------------------------

kinemo::testing::Snapshot Shoot(HWND dialog, const std::string& name)
{
    // A window has to be visible and repainted as a whole, and its paint messages handled, before
    // the picture is taken.
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    PumpUntilIdle();
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
    // Without the variable the picture is still taken and checked, but no file is written.
    if (const char* folder = std::getenv("TESSARY_SNAPSHOTS"))
        kinemo::testing::WriteBmp(shot, std::string(folder) + "/" + name + ".bmp");
    return shot;
}

uint32_t Rgb32(COLORREF c)
{
    // A COLORREF keeps red in the lowest byte and the picture keeps blue there, so the channels
    // change places: 0x00030201 becomes 0x010203.
    return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

TEST_F(TessaryDialogs, EveryTemplateShowsItsControls)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.stem);
        Customize(c.stem, c.text, [&](HWND d) {
            const kinemo::testing::Snapshot shot =
                Shoot(d, std::string(c.effect) + "_" + std::to_string(c.templateId));
            std::set<uint32_t> colours;
            // Every third pixel in both directions is enough to find the main colours and saves
            // most of the reads.
            for (int y = 0; y < shot.height; y += 3)
                for (int x = 0; x < shot.width; x += 3)
                    colours.insert(shot.at(x, y));
            // Frame, face, text and edges at least.
            EXPECT_GE(colours.size(), 3u);
            // A light preview's margin is the window-text colour, the blur preview's ground
            // the window colour.
            for (const auto& [preview, colour] :
                 {std::pair{1152, COLOR_WINDOWTEXT}, std::pair{1158, COLOR_WINDOW}}) {
                // Both previews are looked up in every dialog; a template without one returns null
                // and is passed over.
                HWND item = Item(d, preview);
                if (item == nullptr)
                    continue;
                RECT window, itemRect;
                GetWindowRect(d, &window);
                GetWindowRect(item, &itemRect);
                // The picture covers the whole window with its frame, so the position is taken
                // from the window's corner and not from the client area. Three pixels further in
                // lies past the preview's border.
                EXPECT_EQ(shot.at(itemRect.left - window.left + 3, itemRect.top - window.top + 3),
                          Rgb32(GetSysColor(colour)))
                    << preview;
            }
            Close(d, IDCANCEL);
        });
    }
}

// ---- Preview geometry ---------------------------------------------------------------------

TEST(TessaryPreviews, GeometryNeverDividesByZero)
{
    using tessary::MiddleHalf;
    // A quarter is taken off each side: 25 of 100 across and 20 of 80 down.
    EXPECT_EQ(MiddleHalf(CRect(0, 0, 100, 80)), CRect(25, 20, 75, 60));
    EXPECT_EQ(MiddleHalf(CRect(0, 0, 0, 0)).Width(), 0);
    EXPECT_EQ(tessary::PercentToPreview(150, 50), 75);
    // -25 has 0.5 added and is then cut towards zero, which gives -24 and not -25.
    EXPECT_EQ(tessary::PercentToPreview(-50, 50), -24);
    EXPECT_EQ(tessary::PreviewToPercent(25, 50), 51);
    // A box without width answers 0 in both directions.
    EXPECT_EQ(tessary::PreviewToPercent(10, 0), 0);
    EXPECT_EQ(tessary::PercentToPreview(10, 0), 0);
    // A frame wider than high fills the width and is centred vertically.
    EXPECT_EQ(tessary::FitImageBox(CRect(2, 2, 102, 102), 200, 100), CRect(2, 27, 102, 77));
    // The other way round, a high frame fills the height: 50 wide in a box of 100, it starts at 2
    // + 25 = 27.
    EXPECT_EQ(tessary::FitImageBox(CRect(2, 2, 102, 102), 50, 100), CRect(27, 2, 77, 102));
    EXPECT_TRUE(tessary::FitImageBox(CRect(2, 2, 102, 102), 0, 100).IsRectEmpty());
    EXPECT_TRUE(tessary::FitImageBox(CRect(2, 2, 2, 102), 10, 10).IsRectEmpty());
    EXPECT_EQ(tessary::RadiusCircle(CRect(0, 0, 100, 100), 10, 0).Width(), 0);
    // Starts at a value no case expects, so the 0 below must have been written by the call.
    int angle = 7;
    EXPECT_TRUE(tessary::DialAngle(CRect(0, 0, 40, 40), CPoint(39, 20), &angle));
    EXPECT_EQ(angle, 0);
    EXPECT_TRUE(tessary::DialAngle(CRect(0, 0, 40, 40), CPoint(10, 30), &angle));
    EXPECT_EQ(angle, -135);
    // The right edge no longer belongs to the rectangle, so 40 is outside although 39 was inside.
    EXPECT_FALSE(tessary::DialAngle(CRect(0, 0, 40, 40), CPoint(40, 20), &angle));
    EXPECT_FALSE(tessary::DialAngle(CRect(0, 0, 0, 0), CPoint(0, 0), &angle));
    CPoint tips[2];
    // A line without length has no direction, yet the tips still get defined positions.
    tessary::ArrowHead(CPoint(0, 0), CPoint(0, 0), tips);
    EXPECT_EQ(tips[0], CPoint(-7, -7));
}

} // namespace
} // namespace tessary_test
