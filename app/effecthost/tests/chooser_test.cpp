// The five effect choosers run headless over the built Tessary and Orrelis: scripted choices in
// their modal loops on the virtual clock, the preview rendered by the real worker, what OK hands
// out and stores, Cancel during a run, the range choosers' sources, the text choosers' timers and
// composition, and a snapshot of each (KINEMO_SNAPSHOT_FOLDER keeps them as BMPs).

#include "effecthost_fixture.h"

#include <effecthost/chooser_ids.h>
#include <effecthost/choosers.h>
#include <effecthost/effect_list.h>

#include <model/frame_canvas.h>

#include <afxwin.h>
#include <kinemo_testing_ui.h>
#include <testing/virtual_clock.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace effecthost_test;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;
namespace fs = std::filesystem;

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Text longer than 511 characters is cut off. The buffer starts zeroed, so a control without text
// reads as an empty string.
std::string Text(HWND dialog, int id)
{
    char text[512] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Sends the notification as the control would, with the id in the low word, the code in the high
// word and the control's handle in LPARAM. SendMessage returns only after the dialog's handler has
// run, so a caller can check the effect on its next line.
void Command(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dialog, id)));
}

// Chooses the effect by its name as the user would in the combo.
bool ChooseEffect(HWND dialog, const char* name)
{
    LRESULT item =
        SendDlgItemMessageA(dialog, IDC_EFFECT_COMBO, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
    // CB_FINDSTRINGEXACT answers CB_ERR, which is negative, when no row bears the whole name. The
    // selection then stays as it was.
    if (item < 0)
        return false;
    SendDlgItemMessageA(dialog, IDC_EFFECT_COMBO, CB_SETCURSEL, WPARAM(item), 0);
    // CB_SETCURSEL changes the row without notifying the parent, so the dialog would go on with
    // the old effect if CBN_SELCHANGE were not sent by hand.
    Command(dialog, IDC_EFFECT_COMBO, CBN_SELCHANGE);
    return true;
}

// Common ground for the dialog tests: a scratch folder with both effect libraries, a fake host
// whose profile stands for the stored settings, a small animation and a virtual clock. A test
// prepares the dialog's sources, installs a script and calls DoModal, which runs the script inside
// its modal loop. An ASSERT that fails inside such a script leaves only the lambda, not the test,
// so results that matter are checked again after DoModal.
class ChooserTest : public EffectHostTest
{
  protected:
    void SetUp() override
    {
        // Flattening builds the process's quotient table once; it is no test's block.
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        EffectHostTest::SetUp();
        folder = ScratchPath("choosers");
        // An earlier run that broke off may have left its files here, and copy_file without an
        // overwrite option throws when the target exists.
        fs::remove_all(folder);
        fs::create_directories(folder / "effects");
        // The libraries go into a subfolder named effects, while the dialog gets the folder above
        // it. The test for an empty installation builds the same layout without libraries.
        fs::copy_file(EFFECTHOST_TESSARY_PATH, folder / "effects" / "Tessary.so");
        fs::copy_file(EFFECTHOST_ORRELIS_PATH, folder / "effects" / "Orrelis.so");
        host.folder = folder.string() + "/";
        host.list = &list;
        // Five steps a run: 5 frames a second for one second.
        host.profile["Effects/FramesPerSecond"] = 5;
        // The duration is counted in tenths of a second, so 10 is one second and 5 * 10 / 10 gives
        // the five steps.
        host.profile["Effects/Duration"] = 10;
        // Each frame has one colour of its own, so a single pixel is enough to tell which frame a
        // source was copied from.
        BuildAnimation(animation, {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90)},
                       64, 48);
        selection.Init(animation.GetFrameCount());
        // With frame 0 current, a two-frame chooser takes frame 0 as its first source and frame 1
        // as its second, and rendered frames are reported from index 1 on.
        selection.SetCurrent(0);
        // Help requests are recorded outside the fixture. Clearing them here makes the last entry
        // in a test one that the test itself caused.
        kinemo::testing::ClearHelpRequests();
    }
    void TearDown() override
    {
        // This has to come before the reset below, because animation is a reference to the object
        // that owned holds and dangles afterwards.
        animation.DeleteAllFrames();
        owned.reset(); // the set's own blocks too, before the count
        EffectHostTest::TearDown();
        fs::remove_all(folder);
    }

    // Fires the start timer and pumps until the run has ended: true when OK came on.
    bool RenderPreview(HWND dialog)
    {
        // The start timer is due after 250 ms, so 300 ms passes it with a little to spare.
        clock.AdvanceAndPump(300);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            kinemo::testing::PumpUntilIdle();
            // The first look that finds OK enabled ends the wait. The caller must therefore have
            // changed something that turns OK off until the new run is done.
            if (Enabled(dialog, IDOK))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A snapshot of the dialog; the preview area shows something other than the face.
    void Snapshot(HWND dialog, const char* name)
    {
        // Two frame delays so that the preview has drawn a rendered step.
        clock.AdvanceAndPump(500);
        kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
        // A failed ASSERT here returns from this helper only; the calling script goes on with its
        // next line.
        ASSERT_GT(shot.width, 300);
        // Without the environment variable no file is written, but the pixel check below still
        // runs.
        if (const char* target = std::getenv("KINEMO_SNAPSHOT_FOLDER")) {
            EXPECT_TRUE(kinemo::testing::WriteBmp(shot, (fs::path(target) / name).string()));
        }
        RECT area{};
        GetWindowRect(GetDlgItem(dialog, IDC_PREVIEW_AREA), &area);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        RECT window{};
        // Both rectangles are in screen coordinates, while the shot counts from the window's own
        // corner. For an area from 100 to 300 in a window whose left edge is at 50, the middle is
        // 200 - 50 = 150.
        GetWindowRect(dialog, &window);
        // The preview's middle is a picture, not the dialog's face.
        int x = (area.left + area.right) / 2 - window.left;
        int y = (area.top + area.bottom) / 2 - window.top;
        uint32_t face = GetSysColor(COLOR_BTNFACE);
        // A COLORREF holds red in its lowest byte, the shot's pixels hold it in the third. The
        // channels are swapped before comparing: 0x112233 becomes 0x332211.
        uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
        EXPECT_NE(shot.at(x, y), faceRgb) << name;
    }

    fs::path folder;
    FakeHost host;
    CEffectList list;
    // On the heap, not a plain member, so that TearDown can destroy the set before the base class
    // counts the blocks still alive.
    std::unique_ptr<CFrameSet> owned = std::make_unique<CFrameSet>();
    // Bound to *owned, so it must stay declared after it; members are initialised in the order of
    // declaration.
    CFrameSet& animation = *owned;
    CFrameSelection selection;
    kinemo::testing::VirtualClock clock;
};

// ---- Transitions (125) ------------------------------------------------------------------------

TEST_F(ChooserTest, FadeRendersWhatAPlainRunRenders)
{
    CPreviewDialog dialog(IDD_EFFECT_CHOOSER, nullptr);
    dialog.SetEffectList(&list);
    dialog.SetEffectFolder(host.folder.c_str());
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    // The count is already right before the dialog opens, so the stored rate and duration have
    // been read by this point.
    EXPECT_EQ(dialog.GetStepCount(), 5);
    bool ran = false;
    // The script must be in place before DoModal, which does not return until the script has
    // closed the dialog.
    ScopedDialogScript script([&](HWND window) {
        ran = true;
        EXPECT_FALSE(Enabled(window, IDOK)) << "nothing rendered yet";
        ASSERT_TRUE(ChooseEffect(window, "Fade"));
        EXPECT_FALSE(Enabled(window, IDOK));
        EXPECT_FALSE(Enabled(window, IDC_CUSTOMIZE)) << "Fade has no settings";
        ASSERT_TRUE(RenderPreview(window));
        EXPECT_FALSE(dialog.IsWorkerRunning());
        Snapshot(window, "chooser-125.bmp");
        // Help is asked for before OK, since OK ends the dialog.
        Command(window, IDHELP);
        Command(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Without this flag, a script that did not run would leave its checks unmade and unnoticed.
    ASSERT_TRUE(ran);
    auto help = kinemo::testing::HelpRequests();
    ASSERT_FALSE(help.empty());
    // MFC builds a dialog's help number from 0x20000 plus the template's number; 125 is 0x7D.
    EXPECT_EQ(help.back().data, 0x2007Du);

    CFrameSet* result = nullptr;
    int first = -1, last = -1;
    dialog.GetResult(&result, &first, &last);
    ASSERT_NE(result, nullptr);
    // Both bounds are inclusive indices into the result set: five steps fill 1 to 5.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 5);
    int index = -1;
    // The record's index is looked up by name because the list holds the effects of all
    // categories, while the combo shows those of one. If Fade were missing, index would stay -1.
    for (int i = 0; i < list.GetCount(); ++i)
        if (std::strcmp(list.GetRecord(i)->name, "Fade") == 0)
            index = i;
    std::vector<std::vector<BYTE>> plain;
    // The thread is joined at once, so plain is complete before its size is read and the capture
    // by reference is sound.
    std::thread([&] { plain = PlainRun(list, index, *dialog.GetSourceDocument(), 5); }).join();
    ASSERT_EQ(plain.size(), 5u);
    // Rendered step k lies at index k + 1 of the result, behind the frame at index 0.
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(BlockBytes(result->GetFrameImageHandle(k + 1)) == plain[size_t(k)]) << k;
    // OK stored what the next opening reads; rate and duration too (category 0).
    EXPECT_EQ(host.profile["Effects/FramesPerSecond"], 5);
    EXPECT_EQ(host.profile["Effects/Duration"], 10);
    // Asked with count, because operator[] would create a missing entry and so hide that nothing
    // was stored.
    EXPECT_EQ(host.profile.count("Effects/LastTransition"), 1u);
}

// The dialog closes by itself here, so there is no dialog script, only an answer for the message
// box.
TEST_F(ChooserTest, NoEffectOfTheCategoryCancelsWithMessage5413)
{
    fs::create_directories(folder / "empty" / "effects");
    // A separate list is used so that nothing loaded from the fixture's folder can appear in it.
    CEffectList empty;
    CPreviewDialog dialog(IDD_EFFECT_CHOOSER, nullptr);
    dialog.SetEffectList(&empty);
    dialog.SetEffectFolder((folder / "empty").string().append("/").c_str());
    // Preparing the sources succeeds without any effect; the lack of one shows only when the
    // dialog opens.
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    std::vector<std::string> boxes;
    ScopedMessageBoxResponder boxesSeen([&](const kinemo::testing::MessageBoxCall& call) {
        boxes.push_back(call.text);
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No effect of this kind is installed.");
}

// Cancel has to wait for the worker: once DoModal has returned, the dialog and its documents go
// out of scope at the end of the test, and a thread still rendering would use freed memory.
TEST_F(ChooserTest, CancelDuringARunJoinsTheWorker)
{
    CPreviewDialog dialog(IDD_EFFECT_CHOOSER, nullptr);
    dialog.SetEffectList(&list);
    // Set before PrepareSourceDocuments, because the step count derives from these values and is
    // fixed there for the first time.
    host.profile["Effects/FramesPerSecond"] = 50;
    host.profile["Effects/Duration"] = 100; // 500 steps: still running when Cancel comes
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    bool wasRunning = false;
    ScopedDialogScript script([&](HWND window) {
        ASSERT_TRUE(ChooseEffect(window, "Dissolve"));
        clock.AdvanceAndPump(300);
        // Read before Cancel and checked after DoModal. It shows that there really was a run to
        // stop.
        wasRunning = dialog.IsWorkerRunning();
        Command(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(wasRunning);
    EXPECT_FALSE(dialog.IsWorkerRunning());
    EXPECT_TRUE(host.Shown().empty()) << "a stop is no error";
}

// Sliders at 0 read 1; the labels follow, the step count at least 1.
TEST_F(ChooserTest, SlidersNeverReadZero)
{
    CPreviewDialog dialog(IDD_EFFECT_CHOOSER, nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    ScopedDialogScript script([&](HWND window) {
        HWND rate = GetDlgItem(window, IDC_RATE_SLIDER);
        // TBM_SETPOS moves the thumb without telling the parent, so the WM_HSCROLL that a drag
        // would cause is sent separately.
        SendMessageA(rate, TBM_SETPOS, TRUE, 0);
        SendMessageA(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0), LPARAM(rate));
        // The thumb itself is moved back to 1, not just the value read from it, so slider and
        // label agree.
        EXPECT_EQ(SendMessageA(rate, TBM_GETPOS, 0, 0), 1);
        EXPECT_EQ(dialog.GetFramesPerSecond(), 1);
        EXPECT_EQ(Text(window, IDC_RATE_TEXT), "1 frames/s");
        HWND duration = GetDlgItem(window, IDC_DURATION_SLIDER);
        SendMessageA(duration, TBM_SETPOS, TRUE, 5);
        SendMessageA(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 5), LPARAM(duration));
        EXPECT_EQ(Text(window, IDC_DURATION_TEXT), "0.5 s");
        // One frame a second for 5 tenths gives 1 * 5 / 10 = 0 in whole numbers, which is raised
        // to 1.
        EXPECT_EQ(dialog.GetStepCount(), 1);
        EXPECT_EQ(Text(window, IDC_FRAMES_TEXT), "Frames to insert: 1");
        Command(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// The thumbnails' menu: the commands for the menu's thumbnail, the forbidden ones greyed.
TEST_F(ChooserTest, ThumbnailMenuSetsTheSourceOfItsFrame)
{
    CPreviewDialog dialog(IDD_EFFECT_CHOOSER, nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    std::vector<bool> chosen;
    UINT next = 0;
    // Runs while a menu is open. It reads next by reference, so each case sets next before it
    // opens the menu.
    kinemo::testing::ScopedMenuScript menus([&](HWND, HMENU) {
        chosen.push_back(kinemo::testing::ChooseMenuCommand(next));
        // A greyed command is not chosen and leaves the menu open. Without EndMenu its own modal
        // loop would go on waiting.
        if (!chosen.back())
            EndMenu();
    });
    ScopedDialogScript script([&](HWND window) {
        ASSERT_TRUE(ChooseEffect(window, "Fade"));
        EXPECT_EQ(dialog.GetSecondSource(), 0);
        ASSERT_NE(dialog.GetThumbnail(1).image, nullptr);
        next = ID_THUMBNAIL_BACKGROUND;
        dialog.OpenThumbnailMenu(1, POINT{10, 10});
        kinemo::testing::PumpUntilIdle(); // the chosen command comes as a message
        // The target is the thumbnail the menu was opened for, 1 being the second frame, and the
        // command applies to that side alone.
        EXPECT_EQ(dialog.GetMenuTarget(), 1);
        EXPECT_EQ(dialog.GetSecondSource(), 1);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_SECOND_BACKGROUND), UINT(BST_CHECKED));
        // Fade needs both frames: "none" is greyed and chooses nothing.
        next = ID_THUMBNAIL_NONE;
        dialog.OpenThumbnailMenu(0, POINT{10, 10});
        kinemo::testing::PumpUntilIdle();
        EXPECT_EQ(dialog.GetFirstSource(), 0);
        next = ID_THUMBNAIL_FRAME;
        dialog.OpenThumbnailMenu(1, POINT{10, 10});
        kinemo::testing::PumpUntilIdle();
        EXPECT_EQ(dialog.GetSecondSource(), 0);
        Command(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // One entry for each opened menu: background taken, none refused, frame taken.
    EXPECT_EQ(chosen, (std::vector<bool>{true, false, true}));
}

// Customize runs with the worker stopped and the dialog off the receiver stack; a cancelled
// Customize puts it back on top and starts nothing.
TEST_F(ChooserTest, CustomizeStopsTheWorkerAndComesBackOnTheStack)
{
    CPreviewDialog dialog(IDD_EFFECT_CHOOSER, nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    HWND chooser = nullptr;
    // Each flag starts at the opposite of what is expected, so a settings dialog that does not
    // appear makes the checks at the end fail.
    bool customized = false, workerDuring = true, stackedDuring = true, stackedAfter = false;
    ScopedDialogScript script([&](HWND window) {
        // The script is called for each dialog that opens. The first call is the chooser itself;
        // once chooser is set, a further call must be for the dialog nested in it.
        if (chooser != nullptr) {
            // The effect's own settings dialog.
            customized = true;
            workerDuring = dialog.IsWorkerRunning();
            stackedDuring = CColorReceiver::GetTop() == &dialog;
            SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        chooser = window;
        EXPECT_EQ(CColorReceiver::GetTop(), &dialog);
        ASSERT_TRUE(ChooseEffect(window, "Page Turn"));
        EXPECT_TRUE(Enabled(window, IDC_CUSTOMIZE));
        // Lets the start timer fire, so that Customize comes after a run was started and has
        // something to stop.
        clock.AdvanceAndPump(300);
        // Returns only when the nested dialog has been closed, so the line after it sees the stack
        // as Customize left it.
        Command(window, IDC_CUSTOMIZE);
        stackedAfter = CColorReceiver::GetTop() == &dialog;
        Command(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(customized);
    EXPECT_FALSE(workerDuring);
    EXPECT_FALSE(stackedDuring);
    EXPECT_TRUE(stackedAfter);
    EXPECT_NE(CColorReceiver::GetTop(), &dialog) << "off the stack once closed";
}

// An effect whose kind word a allows only the animation's frame forces option 0 for frame A,
// whatever was stored.
TEST_F(ChooserTest, KindWordOneForcesTheFrameOption)
{
    // Option 2 is the plain colour, which this effect does not allow for its first frame.
    host.profile["Effects/FirstSource"] = 2;
    COneImageEffectChooser dialog(nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    ScopedDialogScript script([&](HWND window) {
        ASSERT_TRUE(ChooseEffect(window, "Gaussian Blur"));
        EXPECT_EQ(dialog.GetFirstSource(), 0);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_FIRST_FRAME), UINT(BST_CHECKED));
        Command(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// ---- The variants ---------------------------------------------------------------------------

struct VariantCase
{
    const char* name;
    std::function<std::unique_ptr<CPreviewDialog>()> make;
    const char* effect;
    UINT help;
};

// The parameter is an index into kVariants, so the values given at the instantiation must match
// the table's rows.
class ChooserVariants : public ChooserTest, public testing::WithParamInterface<int>
{
};

// The help values follow the same sum as for template 125: 220 is 0xDC, 221 is 0xDD, 135 is 0x87
// and 222 is 0xDE, each on top of 0x20000.
const VariantCase kVariants[] = {
    {"chooser-220", [] { return std::make_unique<COneImageEffectChooser>(nullptr); }, "Noise",
     0x200DC},
    {"chooser-221", [] { return std::make_unique<CRangeEffectChooser>(nullptr); }, "Noise",
     0x200DD},
    {"chooser-135", [] { return std::make_unique<CTextEffectChooser>(nullptr); }, "Bouncing",
     0x20087},
    {"chooser-222", [] { return std::make_unique<CRangeTextEffectChooser>(nullptr); }, "Bouncing",
     0x200DE},
};

// Each variant lists its category, renders the chosen effect with the real library and plays it.
TEST_P(ChooserVariants, RendersAndPlaysTheChosenEffect)
{
    const VariantCase& variant = kVariants[GetParam()];
    SCOPED_TRACE(variant.name);
    // Three selected frames give the range choosers three steps. The others work from the current
    // frame, 0, and take their step count from rate and duration.
    for (int i : {0, 1, 2})
        selection.Select(i, 1);
    std::unique_ptr<CPreviewDialog> dialog = variant.make();
    dialog->SetEffectList(&list);
    ASSERT_EQ(dialog->PrepareSourceDocuments(&animation, &selection), 0);
    ScopedDialogScript script([&](HWND window) {
        const int items = int(SendDlgItemMessageA(window, IDC_EFFECT_COMBO, CB_GETCOUNT, 0, 0));
        int expected = 0;
        // The comparison adds 1 for each record of the dialog's category, which must equal the
        // number of rows in the combo.
        for (int i = 0; i < list.GetCount(); ++i)
            expected += list.GetRecord(i)->category == dialog->GetCategory();
        EXPECT_EQ(items, expected);
        ASSERT_TRUE(ChooseEffect(window, variant.effect));
        ASSERT_TRUE(RenderPreview(window));
        Snapshot(window, (std::string(variant.name) + ".bmp").c_str());
        Command(window, IDHELP);
        Command(window, IDOK);
    });
    ASSERT_EQ(dialog->DoModal(), IDOK);
    EXPECT_TRUE(host.Shown().empty());
    auto help = kinemo::testing::HelpRequests();
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back().data, variant.help);
    CFrameSet* result = nullptr;
    int first = 0, last = 0;
    dialog->GetResult(&result, &first, &last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, dialog->GetStepCount());
    // The range choosers render one frame per selected frame and keep rate and duration.
    if (dialog->GetCategory() == 2 || dialog->GetCategory() == 4) {
        EXPECT_EQ(last, 3);
        EXPECT_EQ(host.profile["Effects/FramesPerSecond"], 5);
        EXPECT_EQ(host.profile["Effects/Duration"], 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, ChooserVariants, testing::Values(0, 1, 2, 3));

// ---- Range sources ----------------------------------------------------------------------------

class RangeSourceTest : public ChooserTest
{
  protected:
    void SetUp() override
    {
        ChooserTest::SetUp();
        animation.DeleteAllFrames();
        std::vector<COLORREF> colours;
        // The red part is 30 * i, so no two frames share a colour; frame 2 is RGB(60, 10, 195).
        for (int i = 0; i < 8; ++i)
            colours.push_back(RGB(30 * i, 10, 255 - 30 * i));
        BuildAnimation(animation, colours, 64, 48);
        // The selection was set up for four frames and must be set up again for eight before
        // frames 4 to 7 can be selected.
        selection.Init(8);
    }
};

TEST_F(RangeSourceTest, TheSelectedFramesBecomeTheSource)
{
    for (int i : {2, 5, 7})
        selection.Select(i, 1);
    selection.SetCurrent(5);
    CRangeEffectChooser range(nullptr);
    ASSERT_EQ(range.PrepareSourceDocuments(&animation, &selection), 0);
    EXPECT_EQ(range.GetSourceDocument()->GetFrameCount(), 3);
    EXPECT_EQ(range.GetStepCount(), 3);
    // The index is that of the first selected frame, 2, although frame 5 is the current one.
    EXPECT_EQ(range.GetCurrentIndex(), 2);
    const int picked[] = {2, 5, 7};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(FirstPixel(range.GetSourceDocument()->GetFrameImageHandle(k)),
                  FirstPixel(animation.GetFrameImageHandle(picked[k])));

    CRangeTextEffectChooser text(nullptr);
    ASSERT_EQ(text.PrepareSourceDocuments(&animation, &selection), 0);
    // The text variant has one frame more than it has steps: three selected ones and, at index 3,
    // a second frame that starts as a copy of the last selected one.
    ASSERT_EQ(text.GetSourceDocument()->GetFrameCount(), 4);
    EXPECT_EQ(text.GetStepCount(), 3);
    EXPECT_EQ(text.GetDuration(), 3);
    EXPECT_EQ(FirstPixel(text.GetSourceDocument()->GetFrameImageHandle(3)),
              FirstPixel(animation.GetFrameImageHandle(7)));
}

TEST_F(RangeSourceTest, OneSelectedFrameIsOneStep)
{
    selection.Select(4, 1);
    CRangeEffectChooser range(nullptr);
    ASSERT_EQ(range.PrepareSourceDocuments(&animation, &selection), 0);
    EXPECT_EQ(range.GetStepCount(), 1);
    EXPECT_EQ(range.GetCurrentIndex(), 4);
}

// The side that needs the stronger reduction sets the scale: 400 x 100 in a 96 square shrinks by
// 96/400, giving 96 x 24. A picture that just fits, 96 x 96, is not reduced, and its size is then
// not looked at.
TEST(ReducedCopy, ScalesByTheSmallerRatioAndOnlyWhenLarger)
{
    struct Case
    {
        int width, height, area;
        bool reduced;
        SIZE size;
    } cases[] = {
        {400, 100, 96, true, {96, 24}}, {100, 400, 96, true, {24, 96}},
        {200, 150, 96, true, {96, 72}}, {96, 96, 96, false, {0, 0}},
        {50, 40, 96, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SIZE size{0, 0};
        EXPECT_EQ(ReducedCopySize(c.width, c.height, c.area, c.area, &size), c.reduced)
            << c.width << "x" << c.height;
        if (c.reduced) {
            EXPECT_EQ(size.cx, c.size.cx);
            EXPECT_EQ(size.cy, c.size.cy);
        }
    }
}

// Option 0 for the second frame of 222 is the last selected frame, not the frame after the
// current one; the range radio's state is the option and is stored on OK.
TEST_F(RangeSourceTest, RangeTextSecondFrameIsTheLastSelectedOne)
{
    for (int i : {1, 3, 6})
        selection.Select(i, 1);
    host.profile["Effects/RangeRadios"] = 0;
    CRangeTextEffectChooser dialog(nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    ScopedDialogScript script([&](HWND window) {
        // The stored option 0 belongs to the radio "from first", and option 1 to "from frames",
        // although the latter has the first id of the group.
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_RANGE_FROM_FIRST), UINT(BST_CHECKED));
        EXPECT_EQ(dialog.GetRangeOption(), 0);
        ASSERT_TRUE(ChooseEffect(window, "Bouncing"));
        // Going to the background and back makes the second call really fetch the frame again, not
        // merely find it still there from the preparation.
        dialog.SetFrameSource(1, 1);
        dialog.SetFrameSource(1, 0);
        CFrameSet* source = dialog.GetSourceDocument();
        EXPECT_EQ(FirstPixel(source->GetFrameImageHandle(source->GetFrameCount() - 1)),
                  FirstPixel(animation.GetFrameImageHandle(6)));
        EXPECT_EQ(dialog.GetSecondSource(), 0);
        // CheckRadioButton only sets the marks and sends no click, so the command that makes the
        // dialog take the option follows.
        CheckRadioButton(window, IDC_RANGE_FROM_FRAMES, IDC_RANGE_FROM_FIRST,
                         IDC_RANGE_FROM_FRAMES);
        Command(window, IDC_RANGE_FROM_FRAMES);
        EXPECT_EQ(dialog.GetRangeOption(), 1);
        ASSERT_TRUE(RenderPreview(window));
        // The job's rate and duration are this chooser's own and not the 5 and 10 from the
        // profile.
        EXPECT_EQ(dialog.GetJob().framesPerSecond, 1);
        EXPECT_EQ(dialog.GetJob().duration, 40);
        EXPECT_EQ(dialog.GetJob().rangeMode, 1);
        Command(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(host.profile["Effects/RangeRadios"], 1);
}

// ---- Text choosers ------------------------------------------------------------------------------

// The edit's text as typed: the multi-line edit tells its dialog of the change.
void Type(HWND dialog, const char* text)
{
    SetDlgItemTextA(dialog, IDC_EFFECT_TEXT, text);
    // A multi-line edit sends no EN_CHANGE when its text is set from outside, so the notification
    // is added here.
    Command(dialog, IDC_EFFECT_TEXT, EN_CHANGE);
}

class TextChooserTest : public ChooserTest
{
  protected:
    void SetUp() override
    {
        ChooserTest::SetUp();
        host.profile["Effects/ShowPreview"] = 0; // no playback timers beside the start timer
        host.strings["Effects/FontFace"] = "DejaVu Sans";
        host.profile["Effects/FontHeight"] = -24;
    }
    // How long until the start timer fires.
    int64_t StartDue()
    {
        uint64_t due = 0;
        if (!kinemo::testing::NextTimerDue(&due))
            return -1;
        return int64_t(due) - int64_t(clock.now_milliseconds());
    }
};

TEST_F(TextChooserTest, TypingWaitsFiveSecondsAndLeavingTheEditAQuarter)
{
    CTextEffectChooser dialog(nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    ScopedDialogScript script([&](HWND window) {
        ASSERT_TRUE(ChooseEffect(window, "Bouncing"));
        // Uses up the start timer that choosing the effect has set, so that any timer seen later
        // comes from typing.
        ASSERT_TRUE(RenderPreview(window));
        EXPECT_EQ(StartDue(), -1);
        Type(window, "H");
        EXPECT_EQ(StartDue(), 5000);
        clock.AdvanceAndPump(3000);
        Type(window, "Hi");
        // Of the first wait 2000 ms were left at this point; the new keystroke sets it back to the
        // full 5000.
        EXPECT_EQ(StartDue(), 5000) << "every keystroke starts the wait again";
        EXPECT_TRUE(dialog.IsTextChanged());
        Type(window, "");
        EXPECT_EQ(StartDue(), -1) << "an empty text starts nothing";
        EXPECT_FALSE(dialog.IsTextChanged());
        Type(window, "Hi there");
        Command(window, IDC_EFFECT_TEXT, EN_KILLFOCUS);
        // Leaving the edit replaces the long wait that the typing had just set by the short one.
        EXPECT_EQ(StartDue(), 250);
        ASSERT_TRUE(RenderPreview(window));
        // The job carries the composed image of the edit's text.
        TextComposition expected;
        ASSERT_EQ(ComposeTextImage(dialog.GetFont(), "Hi there", 0, 1, &expected), VE_SUCCESS);
        EffectPreviewJob job = dialog.GetJob();
        EXPECT_STREQ(job.text, "Hi there");
        EXPECT_EQ(job.textWidth, expected.width);
        EXPECT_EQ(job.textHeight, expected.height);
        EXPECT_TRUE(BlockBytes(job.textImage) == BlockBytes(expected.image));
        // The composed image belongs to the caller. It has to be freed here, before the block
        // count in TearDown.
        PLK_GlobalFree(expected.image, __FILE__, __LINE__);
        Command(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(host.strings["Effects/Text"], "Hi there");
    EXPECT_EQ(host.strings["Effects/FontFace"], "DejaVu Sans");
    EXPECT_EQ(host.profile["Effects/FontHeight"], -24);
}

// A text without ink starts no run and keeps the dialog open; an empty text refuses OK.
TEST_F(TextChooserTest, NoInkAndEmptyTextKeepTheDialogOpen)
{
    CTextEffectChooser dialog(nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    std::vector<std::string> boxes;
    ScopedMessageBoxResponder boxesSeen([&](const kinemo::testing::MessageBoxCall& call) {
        boxes.push_back(call.text);
        return IDOK;
    });
    ScopedDialogScript script([&](HWND window) {
        ASSERT_TRUE(ChooseEffect(window, "Bouncing"));
        // Blanks are not an empty text, so the five-second timer does start; only composing the
        // image finds that nothing is drawn.
        Type(window, "    ");
        clock.AdvanceAndPump(5100);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_FALSE(dialog.IsWorkerRunning());
        EXPECT_FALSE(Enabled(window, IDOK));
        EXPECT_TRUE(dialog.GetComposition().noInk);
        EXPECT_EQ(Text(window, IDC_PREVIEW_STATUS),
                  "The text draws nothing in this font: nothing to preview.");
        Type(window, "");
        // IDOK is sent straight to the dialog, as its button is greyed by now. The handler itself
        // must refuse the empty text.
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindow(window));
        Command(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Exactly one box: the text without ink was reported in the status line only.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please type a text.");
    EXPECT_TRUE(host.Shown().empty());
}

// The font button goes through the seam; a confirmed entry takes font, text, alignment, option.
TEST_F(TextChooserTest, FontButtonTakesWhatTheEntryDialogAnswers)
{
    CTextEffectChooser dialog(nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    TextEntryRequest seen{};
    // The runner is shared by the whole process and captures locals of this test, so the previous
    // one is put back before they go out of scope.
    TextEntryRunner previous = SetTextEntryRunner([&](CWnd*, TextEntryRequest* request) {
        // Copied before the answer is written into the request, so that seen keeps what the
        // chooser had filled in.
        seen = *request;
        request->text = "Two\r\nlines";
        request->alignment = 2;
        request->option = 0;
        std::strcpy(request->font.lfFaceName, "DejaVu Serif");
        return true;
    });
    ScopedDialogScript script([&](HWND window) {
        Command(window, IDC_TEXT_FONT);
        Command(window, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    SetTextEntryRunner(previous);
    EXPECT_STREQ(seen.font.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(seen.maxLength, 256);
    EXPECT_EQ(seen.option, 1);
    // The values are read after the chooser was cancelled: a confirmed entry goes into the dialog
    // object at once and does not wait for OK.
    EXPECT_EQ(dialog.GetText(), "Two\r\nlines");
    EXPECT_EQ(dialog.GetAlignment(), 2);
    EXPECT_EQ(dialog.GetRenderingOption(), 0);
    EXPECT_STREQ(dialog.GetFont().lfFaceName, "DejaVu Serif");
}

TEST_F(TextChooserTest, StoredFontRoundTripsAndItsFaceIsBounded)
{
    // Zeroed as a whole, so the bytes behind the face name's terminator are defined and the memcmp
    // below can cover the entire structure.
    LOGFONTA font{};
    font.lfHeight = -33;
    font.lfWidth = 12;
    font.lfEscapement = 900;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfCharSet = 2;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfPitchAndFamily = 0x22;
    std::strcpy(font.lfFaceName, "DejaVu Sans Mono");
    WriteProfileFont(font);
    // The fallback is an empty font, so no matching value can have come from there.
    LOGFONTA back = ReadProfileFont(LOGFONTA{});
    EXPECT_EQ(std::memcmp(&back, &font, sizeof(font)), 0);
    host.strings["Effects/FontFace"] = std::string(40, 'x');
    back = ReadProfileFont(LOGFONTA{});
    // The field holds 32 characters, so 31 remain of the 40 and the last place is kept for the
    // terminator.
    EXPECT_EQ(std::string(back.lfFaceName), std::string(31, 'x'));
    host.profile["Effects/FontHeight"] = 1 << 30;
    // A stored height outside the range is brought to its limit, not replaced by the fallback's.
    EXPECT_EQ(ReadProfileFont(LOGFONTA{}).lfHeight, 667);
}

} // namespace
