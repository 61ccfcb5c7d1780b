// The five settings dialogs through the built module, on scripted answers: what OK stores and
// writes, that Cancel changes nothing, the behaviour of their controls, help, a language
// library's template, and one picture of each (written as a BMP into ORRELIS_SNAPSHOTS when
// that folder is named).
#include "orrelis_test_support.h"

#include <effect_frame/effect_settings.h>

#include <effect_dialog_driver.h>

#include <functional>

namespace orrelis_test {
namespace {

using kinemo::testing::PumpUntilIdle;

constexpr int kNoise = 601, kScanlines = 602, kUnderwater = 526, kMorph = 550, kPageTurn = 603;

// Every mask pixel is 255, so the transitions have readable masks and the Morph views show pure
// picture.
const MaskPixels kOpaque = [](int, int) { return BYTE{255}; };
// Red and blue vary with the position and wrap as bytes (column 39 gives 351, stored as 95), while
// green is 40 everywhere. Scaling therefore leaves green at 40, which the snapshot test relies on
// to recognise frame B.
const FramePixels kSecond = [](int x, int row) { return Rgb{BYTE(x * 9), 40, BYTE(row * 9)}; };

// A press, moves and release queued at once, as a user's arrive while a drag's own loop runs.
void QueueDrag(HWND window, POINT from, POINT to)
{
    // Posted, not sent: a sent button press would not return while its handler runs a drag loop,
    // and the moves and release that end the loop would never be queued.
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    for (int k = 1; k <= 4; ++k) {
        // Multiplying before dividing makes the last move land exactly on the target: from 0 to 10
        // the stops are 2, 5, 7 and 10.
        const int x = from.x + (to.x - from.x) * k / 4;
        const int y = from.y + (to.y - from.y) * k / 4;
        PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    }
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    PumpUntilIdle();
}

kinemo::testing::Snapshot Shoot(HWND dialog, const char* name)
{
    // Shown, invalidated and pumped in this order, so the paint messages have been handled before
    // the window is captured.
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    PumpUntilIdle();
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
    // Without the variable the picture is still returned and no file is written, so the pixel
    // tests run either way.
    if (const char* folder = std::getenv("ORRELIS_SNAPSHOTS"))
        kinemo::testing::WriteBmp(shot, std::string(folder) + "/" + name + ".bmp");
    return shot;
}

// The picture's pixel at a point of an item's client area.
uint32_t PixelOf(const kinemo::testing::Snapshot& shot, HWND dialog, HWND item, POINT at)
{
    // The snapshot is indexed from the window's top left corner, frame included, so the point goes
    // through screen coordinates. With the window at (100, 50), a point at screen (130, 90) is
    // pixel (30, 40). The point is a copy and can be converted in place.
    RECT window;
    GetWindowRect(dialog, &window);
    ClientToScreen(item, &at);
    return shot.at(at.x - window.left, at.y - window.top);
}

uint32_t Rgb32(COLORREF c)
{
    // A COLORREF has red in its low byte and the snapshot has blue there: RGB(1, 2, 3) is 0x030201
    // and becomes 0x010203.
    return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

struct DialogCase
{
    const char* stem;
    int templateId;
    bool twoFrames;
    const char* section;
    const char* key;
    const char* opened; // the value OK writes when nothing was changed
};

// The last column holds only while the module's settings are at their defaults, since these
// dialogs, apart from the scanlines and the waves, open with values from memory. A new row also
// has its section cleared by SetUp.
const DialogCase kDialogs[] = {
    {"NoiseEffect", kNoise, false, "Orrelis\\Noise", "Intensity", "64"},
    {"TvScanlines", kScanlines, false, "Orrelis\\Scanlines", "Interval", "5"},
    {"Underwater", kUnderwater, false, "Orrelis\\Underwater", "WaterDepth", "50"},
    {"MorphTransition", kMorph, true, "Orrelis\\Morph", "GridSize", "4"},
    {"PageTurnTransition", kPageTurn, true, "Orrelis\\PageTurn", "Radius", "40"},
};

class OrrelisDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Clears the profile but not the module's memory: values confirmed in one test are still
        // there for the next one in the same process. A test that needs a certain start has to set
        // it up, as the grid test does with its Reset.
        for (const DialogCase& c : kDialogs)
            ClearSection(c.section);
        kinemo::testing::ClearHelpRequests();
    }

    // Runs a Customize of a fresh 40 x 32 run with the script; answers what it answered.
    WORD Customize(const char* stem, bool twoFrames, std::function<void(HWND)> script,
                   int width = 40, int height = 32)
    {
        HostRun run(width, height, Pattern, kOpaque, twoFrames ? &kSecond : nullptr, nullptr);
        run.Arm(4);
        run.record.hResource = OrrelisModule();
        // Counts dialogs, because a Customize refused by its checks never runs the script, and the
        // expectations inside the script would then be skipped silently.
        int shown = 0;
        kinemo::testing::ScopedDialogScript scoped([&](HWND dialog) {
            ++shown;
            // Lets messages left over from opening the dialog run first, so the script meets
            // settled controls.
            PumpUntilIdle();
            script(dialog);
        });
        const WORD answer = OrrelisEffect(std::string(stem) + "Customize")(&run.record);
        EXPECT_EQ(shown, 1) << stem;
        return answer;
    }
};

TEST_F(OrrelisDialogs, OkWritesWhatTheDialogOpenedWithAndCancelWritesNothing)
{
    for (const DialogCase& c : kDialogs) {
        // Cancel goes first because OK creates the key, after which "<missing>" could no longer
        // show that Cancel wrote nothing. Cancel answers 1 and OK 0.
        EXPECT_EQ(Customize(c.stem, c.twoFrames, [](HWND d) { Close(d, IDCANCEL); }), 1) << c.stem;
        EXPECT_EQ(RawValue(c.section, c.key), "<missing>") << c.stem;
        EXPECT_EQ(Customize(c.stem, c.twoFrames, [](HWND d) { Close(d, IDOK); }), 0) << c.stem;
        // The Page Turn radius opens clamped to the frame's width (255 -> 40).
        EXPECT_EQ(RawValue(c.section, c.key), c.opened) << c.stem;
    }
}

TEST_F(OrrelisDialogs, HelpOpensTheTemplatesContext)
{
    for (const DialogCase& c : kDialogs) {
        // Cleared for each dialog, so that the count of 1 below speaks of this dialog alone.
        kinemo::testing::ClearHelpRequests();
        Customize(c.stem, c.twoFrames, [](HWND d) {
            Press(d, 57670);
            Close(d, IDCANCEL);
        });
        const auto requests = kinemo::testing::HelpRequests();
        ASSERT_EQ(requests.size(), 1u) << c.stem;
        // The context is the template's number on a base of 0x20000: template 601 gives 0x20259.
        EXPECT_EQ(requests[0].data, 0x20000u + c.templateId) << c.stem;
        EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT));
        // Only a part of the name is searched for, so the folder in front of it does not matter.
        EXPECT_NE(requests[0].file.find("Filmo.hlp>second"), std::string::npos) << requests[0].file;
    }
}

TEST_F(OrrelisDialogs, NoiseRandomOpacityDisablesTheOpacityAndOkStoresTheChoices)
{
    EXPECT_EQ(Customize("NoiseEffect", false,
                        [](HWND d) {
                            EXPECT_TRUE(IsWindowEnabled(Item(d, 112)));
                            // Button 101 stands for type 0, the default, and 103 for type 2, as
                            // the stored value below shows.
                            EXPECT_EQ(IsDlgButtonChecked(d, 101), BST_CHECKED);
                            Press(d, 1201);
                            EXPECT_FALSE(IsWindowEnabled(Item(d, 112)));
                            EXPECT_FALSE(IsWindowEnabled(Item(d, 1202)));
                            Press(d, 103);
                            // Beyond the limit on purpose: OK must store 255, not 300.
                            Type(d, 111, "300");
                            Shoot(d, "noise_601");
                            Close(d, IDOK);
                        }),
              0);
    EXPECT_EQ(RawValue("Orrelis\\Noise", "NoiseType"), "2");
    EXPECT_EQ(RawValue("Orrelis\\Noise", "RandomOpacity"), "1");
    EXPECT_EQ(RawValue("Orrelis\\Noise", "Intensity"), "255");
    // The next Customize opens with the values OK stored.
    Customize("NoiseEffect", false, [](HWND d) {
        // Type and intensity come back from the module's memory; the second Customize has no Prep
        // before it.
        EXPECT_EQ(IsDlgButtonChecked(d, 103), BST_CHECKED);
        EXPECT_EQ(TextOf(d, 111), "255");
        Close(d, IDCANCEL);
    });
}

TEST_F(OrrelisDialogs, TheScanlineIntervalNarrowsTheWidth)
{
    // Set directly in the profile, with no Prep, because this dialog reads its values from there
    // as it opens.
    SetRaw("Orrelis\\Scanlines", "Interval", "9");
    SetRaw("Orrelis\\Scanlines", "Width", "6");
    EXPECT_EQ(Customize("TvScanlines", false,
                        [](HWND d) {
                            EXPECT_EQ(TextOf(d, 1194), "9");
                            EXPECT_EQ(TextOf(d, 1195), "6");
                            Type(d, 1194, "4");
                            // The width may be at most the interval less one, so an interval of 4
                            // pulls 6 down to 3 at once, before OK.
                            EXPECT_EQ(TextOf(d, 1195), "3");
                            // The interval never passes the frame's height (32).
                            Type(d, 1194, "99");
                            Shoot(d, "scanlines_602");
                            Close(d, IDOK);
                        }),
              0);
    EXPECT_EQ(RawValue("Orrelis\\Scanlines", "Interval"), "32");
    // The width stays at 3 although an interval of 32 would allow 31: widening the interval does
    // not bring back the earlier 6.
    EXPECT_EQ(RawValue("Orrelis\\Scanlines", "Width"), "3");
}

TEST_F(OrrelisDialogs, UnderwaterPaneHoverDragAndDragOff)
{
    double halfX = 0;
    EXPECT_EQ(
        Customize("Underwater", false,
                  [&](HWND d) {
                      HWND pane = Item(d, 1195);
                      RECT client;
                      GetClientRect(pane, &client);
                      const int cx = client.right / 2, cy = client.bottom / 2;
                      // Kept for the check after the dialog has closed, where the pane no longer
                      // exists to be measured.
                      halfX = cx;
                      // The first wave: drag its end out, then a second one.
                      kinemo::testing::Drag(pane, {cx + 10, cy}, {cx + 30, cy - 20});
                      // The fields show the distance from the pane's centre with up as positive,
                      // so an end at cy - 20 reads as 20 and not -20.
                      EXPECT_EQ(TextOf(d, 1126), "30");
                      EXPECT_EQ(TextOf(d, 1127), "20");
                      // Hovering a free spot chooses the first free wave.
                      kinemo::testing::MouseMove(pane, cx - 40, cy + 40);
                      PumpUntilIdle();
                      // The index counts from 0, so 1 is the second wave; the first is in use
                      // after its drag.
                      EXPECT_EQ(SendMessageA(Item(d, 1200), CB_GETCURSEL, 0, 0), 1);
                      kinemo::testing::Drag(pane, {cx - 40, cy + 40}, {cx - 20, cy + 10});
                      // Hovering the first wave's end chooses it again.
                      kinemo::testing::MouseMove(pane, cx + 31, cy - 19);
                      PumpUntilIdle();
                      // The pointer was one pixel off the end in both directions, at (cx + 31, cy
                      // - 19) against (cx + 30, cy - 20), so the hit test must allow some
                      // distance.
                      EXPECT_EQ(SendMessageA(Item(d, 1200), CB_GETCURSEL, 0, 0), 0);
                      EXPECT_EQ(TextOf(d, 1126), "30");
                      Shoot(d, "underwater_526");
                      // The second wave dragged off the pane is gone.
                      kinemo::testing::MouseMove(pane, cx - 20, cy + 10);
                      kinemo::testing::Drag(pane, {cx - 20, cy + 10}, {client.right + 30, cy});
                      // The fields follow the chosen wave, here the second, whose length is back
                      // to zero.
                      EXPECT_EQ(TextOf(d, 1126), "0");
                      Close(d, IDOK);
                  }),
        0);
    // Also keeps the division below from a zero divisor if the script never ran.
    ASSERT_GT(halfX, 0);
    // Half the pane counts as 1: with a half of 120 pixels, an end 30 pixels out is stored as
    // 0.25. The expected text uses the same formatter as the profile, so rounding cannot make them
    // differ.
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave0-x"),
              std::string(effect_frame::FormatFraction(30 / halfX)));
    // A removed wave is written as zeros and its keys remain, so an old value cannot return at the
    // next load.
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave1-x"), "0.000000");
    EXPECT_EQ(RawValue("Orrelis\\Underwater", "Wave1-y"), "0.000000");
}

TEST_F(OrrelisDialogs, PageTurnStoresTheCornerAsAnAngle)
{
    EXPECT_EQ(Customize("PageTurnTransition", true,
                        [](HWND d) {
                            // Button 1204 is the default corner, angle 0; 1206 is stored as 90.
                            EXPECT_EQ(IsDlgButtonChecked(d, 1204), BST_CHECKED);
                            Press(d, 1206);
                            // Within 10..40 for this 40-pixel frame, so it must be stored
                            // unclamped.
                            Type(d, 1203, "25");
                            Shoot(d, "page_turn_603");
                            Close(d, IDOK);
                        }),
              0);
    EXPECT_EQ(RawValue("Orrelis\\PageTurn", "Angle"), "90");
    EXPECT_EQ(RawValue("Orrelis\\PageTurn", "Radius"), "25");
    Customize("PageTurnTransition", true, [](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 1206), BST_CHECKED);
        Close(d, IDCANCEL);
    });
}

TEST_F(OrrelisDialogs, MorphIncreaseOnlyWhileThePictureHoldsFourPixelsAPoint)
{
    EXPECT_EQ(Customize(
                  "MorphTransition", true,
                  [](HWND d) {
                      EXPECT_FALSE(IsWindowEnabled(Item(d, 1013))) << "Autoproof is on";
                      EXPECT_FALSE(IsWindowEnabled(Item(d, 1006)));
                      EXPECT_FALSE(IsWindowEnabled(Item(d, 1012)));
                      // Four points need 16 pixels, exactly the frame's side, so the limit itself
                      // still allows an increase.
                      ASSERT_TRUE(IsWindowEnabled(Item(d, 1014)));
                      Press(d, 1014);
                      // 7 points need 28 pixels; the frame has 16.
                      EXPECT_FALSE(IsWindowEnabled(Item(d, 1014)));
                      // Takes the grid back from 7 points to a size that fits, which enables the
                      // button again.
                      Press(d, 1017);
                      EXPECT_TRUE(IsWindowEnabled(Item(d, 1014)));
                      Press(d, 1014);
                      Close(d, IDOK);
                  },
                  16, 16),
              0);
    EXPECT_EQ(RawValue("Orrelis\\Morph", "GridSize"), "7");
    Customize(
        "MorphTransition", true,
        [](HWND d) {
            // Opens with the 7 points just confirmed. The height of 40 would hold their 28 pixels
            // but the width of 15 does not, so one short side is enough to disable the button.
            EXPECT_FALSE(IsWindowEnabled(Item(d, 1014)));
            Close(d, IDCANCEL);
        },
        15, 40);
}

TEST_F(OrrelisDialogs, MorphGridDragsKeepCornersAndEdges)
{
    std::string before;
    // Reset gives the regular 4 x 4 grids whatever an earlier test left.
    Customize("MorphTransition", true, [](HWND d) {
        Press(d, 1000);
        Close(d, IDOK);
    });
    // Taken after Reset and OK, so it is the regular grid in the profile's own text form, ready to
    // compare with the text after the drags.
    before = RawValue("Orrelis\\Morph", "GridFir");
    ASSERT_EQ(RawValue("Orrelis\\Morph", "GridSize"), "4");
    EXPECT_EQ(Customize("MorphTransition", true,
                        [](HWND d) {
                            HWND view = Item(d, 1001);
                            RECT r;
                            GetClientRect(view, &r);
                            // Rows count up from the bottom: point [0][0] sits at (0, h - 1) and
                            // [1][1] at (w / 3, h - h / 3).
                            const int w = r.right, h = r.bottom;
                            // A corner does not move.
                            QueueDrag(view, {0, h - 1}, {w / 2, h / 2});
                            // Point [1][1] (one third in, one third up) goes elsewhere.
                            QueueDrag(view, {w / 3, h - h / 3}, {w / 2, h / 4});
                            PumpUntilIdle();
                            // ShowCursor returns the new display count. From a balanced 0 it gives
                            // 1; a drag that hid the cursor without showing it again would give 0.
                            // The next call undoes this probe.
                            EXPECT_EQ(ShowCursor(TRUE), 1) << "the drag shows the cursor again";
                            ShowCursor(FALSE);
                            Shoot(d, "morph_550");
                            Close(d, IDOK);
                        }),
              0);
    const std::string after = RawValue("Orrelis\\Morph", "GridFir");
    ASSERT_EQ(after.size(), before.size());
    // Point [0][0] (the first 16 hex digits) is unchanged; point [1][1] (the sixth) moved.
    EXPECT_EQ(after.substr(0, 16), before.substr(0, 16));
    // A point takes 8 bytes, or 16 hex digits. In a grid of 4 a side, [1][1] is point 1 * 4 + 1 =
    // 5, so its text starts at digit 80.
    EXPECT_NE(after.substr(5 * 16, 16), before.substr(5 * 16, 16));
}

TEST_F(OrrelisDialogs, SnapshotsShowThePanesAndPictures)
{
    Customize("Underwater", false, [](HWND d) {
        const kinemo::testing::Snapshot shot = Shoot(d, "underwater_526_plain");
        HWND pane = Item(d, 1195);
        RECT client;
        GetClientRect(pane, &client);
        // SetUp has cleared the saved waves, so a point a quarter of the way in lies clear of any
        // drawn wave and must show the plain dialog colour.
        EXPECT_EQ(PixelOf(shot, d, pane, {client.right / 4, client.bottom / 4}),
                  Rgb32(GetSysColor(COLOR_BTNFACE)));
        Close(d, IDCANCEL);
    });
    Customize("MorphTransition", true, [](HWND d) {
        PumpUntilIdle();
        const kinemo::testing::Snapshot shot = Shoot(d, "morph_550_plain");
        HWND view = Item(d, 1003);
        RECT client;
        GetClientRect(view, &client);
        // The end view is frame B scaled to the window (opaque, so no checkerboard shows).
        const POINT at{client.right - 4, 2 * client.bottom / 5};
        const uint32_t pixel = PixelOf(shot, d, view, at);
        EXPECT_NE(pixel, Rgb32(GetSysColor(COLOR_BTNFACE)));
        // Only green is compared, because frame B has 40 there in every pixel while red and blue
        // depend on the place: 40 << 8 is 0x2800.
        EXPECT_EQ(pixel & 0xFF00, 40u << 8) << std::hex << pixel;
        Close(d, IDCANCEL);
    });
}

TEST_F(OrrelisDialogs, ALanguageLibrarysTemplateIsTheOneShown)
{
    using GetFxResHandleFunction = HMODULE (*)(const char*);
    auto getFxResHandle =
        reinterpret_cast<GetFxResHandleFunction>(Export(OrrelisModule(), "GetFxResHandle"));
    HMODULE language = getFxResHandle(ORRELIS_TEST_LANGUAGE);
    ASSERT_NE(language, nullptr);
    HostRun run(20, 20, Pattern, kOpaque, nullptr, nullptr);
    run.Arm(2);
    // The dialog must come from the module named in the record, so this handle alone selects the
    // language.
    run.record.hResource = language;
    std::string caption;
    {
        kinemo::testing::ScopedDialogScript scoped([&](HWND d) {
            // Zeroed, so a failed read gives an empty caption and the comparison below fails, as
            // it does when no dialog appears.
            char text[64] = {};
            GetWindowTextA(d, text, sizeof text);
            caption = text;
            Close(d, IDCANCEL);
        });
        OrrelisEffect("NoiseEffectCustomize")(&run.record);
    }
    EXPECT_EQ(caption, "Bruit");
    // The library's own resources again for the other tests.
    run.record.hResource = OrrelisModule();
    OrrelisEffect("NoiseEffectPrep")(&run.record);
}

} // namespace
} // namespace orrelis_test
