// The text-animation wizard run headless over the built Tessary: every page's buttons and
// snapshot, the frame set the pages build, the chooser page's Finish (only after a complete
// preview), what Finish leaves in the frame set and stores, and Cancel keeping the effect index.
#include <dialogs/text_effect_wizard.h>

#include "resources/text_wizard_ids.h"
#include "text_wizard_fixture.h"
#include "wizard_fixtures.h"

#include <common_ui/num_edit.h>
#include <effecthost/chooser_ids.h>
#include <effecthost/effect_choice.h>
#include <effecthost/effect_host.h>
#include <effecthost/effect_list.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>

#include <kinemo_testing_ui.h>
#include <palisk_test.h>
#include <test_dibs.h>
#include <testing/virtual_clock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;
using text_wizard_tests::ReadTestPicture;
using text_wizard_tests::WizardHost;
using wizard_tests::Click;
using wizard_tests::CurrentPage;
using wizard_tests::ExpectDrawn;

// The sheet's buttons once the posted changes have arrived.
std::string Buttons(HWND sheet)
{
    // Button changes are posted, not sent, so reading without pumping first could still show the
    // old state. The result has one letter per shown button: B for Back, N for Next and F for
    // Finish.
    kinemo::testing::PumpUntilIdle();
    return wizard_tests::ShownButtons(sheet);
}

// Presses Next and lets the posted work finish, so the new page is ready on return. A page may
// refuse to be left, and callers who care compare CurrentPage before and after.
void Next(HWND sheet)
{
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    kinemo::testing::PumpUntilIdle();
}

void Back(HWND sheet)
{
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);
    kinemo::testing::PumpUntilIdle();
}

// Reads the pixel stored first in a packed bitmap, which is enough for pictures of a single
// colour. It returns 0xFFFFFFFF if the block cannot be locked, a value RGB() never yields because
// its top byte is 0.
COLORREF FirstPixel(MemoryHandle image)
{
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (bytes == nullptr)
        return 0xFFFFFFFF;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    // The pixels follow the header and the colour table of four bytes an entry; with biClrUsed 0
    // they start right behind the header. The three bytes read next are in blue, green, red order,
    // so this suits images of 24 or 32 bits.
    const BYTE* pixel = bytes + header.biSize + header.biClrUsed * 4;
    COLORREF colour = RGB(pixel[2], pixel[1], pixel[0]);
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    return colour;
}

// Picks an effect by its exact name and returns false if the list does not have it. CB_SETCURSEL
// does not notify the parent, so CBN_SELCHANGE is sent by hand; without it the chooser would not
// learn of the change.
bool ChooseEffect(HWND chooser, const char* name)
{
    // Starting at -1 searches the whole list from the top.
    LRESULT item = SendDlgItemMessageA(chooser, IDC_EFFECT_COMBO, CB_FINDSTRINGEXACT, WPARAM(-1),
                                       LPARAM(name));
    if (item < 0)
        return false;
    SendDlgItemMessageA(chooser, IDC_EFFECT_COMBO, CB_SETCURSEL, WPARAM(item), 0);
    SendMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDC_EFFECT_COMBO, CBN_SELCHANGE),
                 LPARAM(GetDlgItem(chooser, IDC_EFFECT_COMBO)));
    return true;
}

// Each test gets a fresh fixture object, and with it an empty frame set, its own profile and its
// own clock. SetUp adds the folder and the picture reader, and TearDown undoes both.
class TextWizardTest : public test_dibs::PaliskTest
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        // A fatal failure in SetUp makes gtest skip the test body, so no wizard runs without the
        // table.
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        PaliskTest::SetUp();
        folder = text_wizard_tests::PrepareHost(host, "text-wizard");
        // The reader is a setting shared by the whole process, so the old one is kept for TearDown
        // to put back.
        previousReader = SetWizardFileReader(ReadTestPicture);
    }
    void TearDown() override
    {
        SetWizardFileReader(previousReader);
        // Freed by hand because a member is destroyed only after TearDown, which would be too late
        // for the base class's own teardown on the next line.
        frames.reset();
        PaliskTest::TearDown();
        fs::remove_all(folder);
    }

    // Writes a small text file that the test reader takes as a picture: decimal width and height,
    // then the colour in hex, for example "300 100 ff0000". The unnamed stream closes at the end
    // of its statement, so the file is complete before the path is returned.
    std::string Picture(const char* name, int width, int height, unsigned colour)
    {
        fs::path path = folder / name;
        std::ofstream(path) << width << " " << height << " " << std::hex << colour << "\n";
        return path.string();
    }

    // Pumps the start timer and the worker until Finish comes on.
    bool RenderUntilFinish(HWND sheet)
    {
        // Two clocks are at work: the start timer follows the virtual clock and fires only when
        // that is advanced, while the worker needs real time. Hence the real deadline of 60
        // seconds below.
        clock.AdvanceAndPump(300);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            // Buttons pumps the queue on each turn, which is what lets the worker's progress reach
            // the page.
            if (Buttons(sheet) == "BF")
                return true;
            // Gives the worker thread time to run instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    fs::path folder;
    // Stands in for the application: the profile holds the stored settings, and answers holds the
    // paths that the Browse buttons receive, in order.
    WizardHost host;
    kinemo::testing::VirtualClock clock;
    std::unique_ptr<CFrameSet> frames = std::make_unique<CFrameSet>();
    WizardFileReader previousReader = nullptr;
    std::vector<std::string> boxes;
    // Declared after boxes, so it is destroyed first and never writes to a list that is gone.
    ScopedMessageBoxResponder responder{[this](const kinemo::testing::MessageBoxCall& call) {
        boxes.push_back(call.text);
        return IDOK;
    }};
};

// Colour start and end: every page drawn, Finish only once the preview is complete, and then
// the frame set holds the rendered frames alone; the end colour stays apart from the text colour.
TEST_F(TextWizardTest, ColourStartAndEndThroughEveryPage)
{
    host.profile["Effects/TextColour"] = "1193046"; // 0x123456
    host.profile["Text Wizard/RepeatCount"] = "3";
    CTextEffectWizard wizard(frames.get());
    // Without this flag a script that was never called would let its checks go unnoticed.
    bool ran = false;
    ScopedDialogScript script([&](HWND sheet) {
        ran = true;
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(Buttons(sheet), "N");
        EXPECT_TRUE(IsDlgButtonChecked(page, IDC_TEXT_COLOUR_RADIO));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_TEXT_BROWSE)));
        ExpectDrawn(sheet, "text-wizard-201.bmp");
        Next(sheet);
        // Leaving the first page builds the frame set at a default 234 x 60, before any size has
        // been chosen; the size page then resizes it.
        ASSERT_EQ(frames->GetFrameCount(), 1) << "one blank start frame";
        EXPECT_EQ(frames->GetWidth(), 234);
        EXPECT_EQ(frames->GetHeight(), 60);

        page = CurrentPage(sheet);
        EXPECT_EQ(Buttons(sheet), "BN");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_TEXT_SIZE_IMAGE)));
        ExpectDrawn(sheet, "text-wizard-104.bmp");
        // LB_SETCURSEL sends no notification, so the page has to read the selection when Next
        // leaves it.
        SendDlgItemMessageA(page, IDC_TEXT_PRESETS, LB_SETCURSEL, 4, 0); // 125 x 125
        Next(sheet);
        EXPECT_EQ(frames->GetWidth(), 125);
        EXPECT_EQ(frames->GetHeight(), 125);

        page = CurrentPage(sheet);
        EXPECT_TRUE(IsDlgButtonChecked(page, IDC_TEXT_COUNTED));
        EXPECT_EQ(wizard.m_timing.GetRepeatEdit()->GetIntValue(), 3);
        ExpectDrawn(sheet, "text-wizard-138.bmp");
        Next(sheet);
        EXPECT_EQ(frames->GetLoopCount(), 3);

        page = CurrentPage(sheet);
        EXPECT_EQ(Buttons(sheet), "BN");
        // An empty text must take Next away. The change notification is sent by hand so that the
        // page's handler runs whatever the control sends by itself.
        SetDlgItemTextA(page, IDC_TEXT_EDIT, "");
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_TEXT_EDIT, EN_CHANGE),
                     LPARAM(GetDlgItem(page, IDC_TEXT_EDIT)));
        EXPECT_EQ(Buttons(sheet), "B");
        SetDlgItemTextA(page, IDC_TEXT_EDIT, "Hello");
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_TEXT_EDIT, EN_CHANGE),
                     LPARAM(GetDlgItem(page, IDC_TEXT_EDIT)));
        EXPECT_EQ(Buttons(sheet), "BN");
        ExpectDrawn(sheet, "text-wizard-136.bmp");
        Next(sheet);

        page = CurrentPage(sheet);
        EXPECT_TRUE(IsDlgButtonChecked(page, IDC_TEXT_COLOUR_RADIO)) << "second source 2";
        EXPECT_EQ(Buttons(sheet), "BN");
        ExpectDrawn(sheet, "text-wizard-157.bmp");
        // A colour picked elsewhere reaches the swatch and becomes the end colour.
        wizard.m_end.ReceiveColor(RGB(0, 0, 200), 0);
        EXPECT_EQ(wizard.m_end.GetColour(), RGB(0, 0, 200));
        Next(sheet);

        // Taken only now, after Next has opened the effect page; the checks that follow show that
        // the choices of the earlier pages have reached it.
        CWizardEffectChooser* chooser = wizard.m_effect.GetChooser();
        ASSERT_NE(chooser, nullptr);
        HWND window = chooser->GetSafeHwnd();
        EXPECT_EQ(GetParent(window), CurrentPage(sheet));
        RECT client{}, placed{};
        GetClientRect(CurrentPage(sheet), &client);
        GetWindowRect(window, &placed);
        EXPECT_EQ(placed.right - placed.left, client.right - client.left);
        // The step count is also the number of rendered frames, so the same 5 is expected of the
        // frame set after Finish.
        EXPECT_EQ(chooser->GetStepCount(), 5);
        EXPECT_EQ(chooser->GetText(), CString("Hello"));
        EXPECT_EQ(chooser->GetSecondSource(), kSourceColour);
        EXPECT_EQ(chooser->GetEndColour(), RGB(0, 0, 200));
        // A COLORREF keeps red in its lowest byte, so the stored 0x123456 is red 0x56, green 0x34,
        // blue 0x12.
        EXPECT_EQ(chooser->GetColourB(), RGB(0x56, 0x34, 0x12)) << "colour B stays the text's";
        ASSERT_TRUE(ChooseEffect(window, "Bouncing"));
        EXPECT_EQ(Buttons(sheet), "B") << "no Finish while nothing is rendered";
        clock.AdvanceAndPump(300);
        ASSERT_TRUE(RenderUntilFinish(sheet));
        ExpectDrawn(sheet, "text-wizard-139.bmp");
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    });
    // The script plays through inside this call. A failed ASSERT in it does not stop the test
    // here, so the results are checked again from outside.
    ASSERT_EQ(wizard.DoModal(), ID_WIZFINISH);
    ASSERT_TRUE(ran);
    ASSERT_EQ(frames->GetFrameCount(), 5) << "the rendered frames alone";
    EXPECT_EQ(frames->GetWidth(), 125);
    // Colours are stored as decimal COLORREF numbers; blue sits in the third byte, so this one is
    // 200 x 65536 = 13107200.
    EXPECT_EQ(host.profile["Text Wizard/EndColour"], std::to_string(RGB(0, 0, 200)));
    EXPECT_EQ(host.profile["Effects/TextColour"], "1193046");
    EXPECT_EQ(host.profile["Text Wizard/Preset"], "4");
    EXPECT_EQ(host.profile["Text Wizard/Width"], "125");
    EXPECT_EQ(host.profile["Text Wizard/RepeatCount"], "3");
    EXPECT_EQ(host.profile["Effects/Text"], "Hello");
    EXPECT_EQ(host.profile["Text Wizard/StartChoice"], "1");
    EXPECT_TRUE(boxes.empty());
}

// Picture start and end: the picture's own size is offered, a tall preset stays tall, and Finish
// takes the start frame and the end image away.
TEST_F(TextWizardTest, PictureStartAndEndImageLeaveOnlyRenderedFrames)
{
    // The colour is written as red, green, blue, so 0xFF0000 is red here, the reverse of the byte
    // order in a stored COLORREF.
    const std::string start = Picture("start.pic", 300, 100, 0xFF0000);
    const std::string end = Picture("end.pic", 50, 50, 0x00FF00);
    // The stored 0 makes the end page open on its picture radio instead of the colour.
    host.profile["Effects/SecondSource"] = "0";
    // The first Browse, on the start page, receives the start picture and the second, on the end
    // page, the end picture, so the order matters.
    host.answers = {start, end};
    CTextEffectWizard wizard(frames.get());
    ScopedDialogScript script([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        Click(page, IDC_TEXT_IMAGE_RADIO);
        // Not even Next is offered until a picture has been picked.
        EXPECT_EQ(Buttons(sheet), "") << "a picture without a path";
        Click(page, IDC_TEXT_BROWSE);
        EXPECT_EQ(host.titles.back(), UINT(IDS_TEXT_WIZARD_START_TITLE));
        EXPECT_EQ(Buttons(sheet), "N");
        ASSERT_EQ(frames->GetFrameCount(), 1) << "the first frame only";
        char name[64] = {};
        GetDlgItemTextA(page, IDC_TEXT_FILE_NAME, name, sizeof name);
        EXPECT_STREQ(name, "start.pic");
        Next(sheet);

        page = CurrentPage(sheet);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_TEXT_SIZE_IMAGE)));
        char size[64] = {};
        GetDlgItemTextA(page, IDC_TEXT_IMAGE_SIZE, size, sizeof size);
        EXPECT_STREQ(size, "300 x 100 pixels");
        SendDlgItemMessageA(page, IDC_TEXT_PRESETS, LB_SETCURSEL, 2, 0); // 72 x 392
        Next(sheet);
        ASSERT_EQ(frames->GetFrameCount(), 1);
        EXPECT_EQ(frames->GetWidth(), 72);
        EXPECT_EQ(frames->GetHeight(), 392);
        // Still pure red after fitting 300 x 100 into 72 x 392, so the resized frame really comes
        // from the picture.
        EXPECT_EQ(FirstPixel(frames->GetFrameImageHandle(0)), RGB(255, 0, 0));

        // Passes the timing page and the text page unchanged to reach the end page.
        Next(sheet);
        Next(sheet);
        page = CurrentPage(sheet);
        EXPECT_TRUE(IsDlgButtonChecked(page, IDC_TEXT_IMAGE_RADIO));
        EXPECT_EQ(Buttons(sheet), "B");
        Click(page, IDC_TEXT_BROWSE);
        EXPECT_EQ(Buttons(sheet), "BN");
        // The end picture is appended behind the start frame as frame 1, already on Browse and not
        // on Next.
        ASSERT_EQ(frames->GetFrameCount(), 2);
        EXPECT_EQ(FirstPixel(frames->GetFrameImageHandle(1)), RGB(0, 255, 0));
        Next(sheet);
        ASSERT_EQ(frames->GetFrameCount(), 2) << "Next reads no second end image";

        CWizardEffectChooser* chooser = wizard.m_effect.GetChooser();
        ASSERT_NE(chooser, nullptr);
        // The effect takes its second picture from the frame set, so the end image has to stay
        // there until rendering is done.
        EXPECT_EQ(chooser->GetSecondSource(), kSourceAnimationFrame);
        ASSERT_TRUE(ChooseEffect(chooser->GetSafeHwnd(), "Bouncing"));
        ASSERT_TRUE(RenderUntilFinish(sheet));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    });
    ASSERT_EQ(wizard.DoModal(), ID_WIZFINISH);
    // Five rendered frames; with the start and end pictures left in, there would be seven.
    ASSERT_EQ(frames->GetFrameCount(), 5);
    EXPECT_EQ(frames->GetWidth(), 72);
    EXPECT_EQ(frames->GetHeight(), 392);
    EXPECT_EQ(host.profile["Text Wizard/StartImage"], start);
    EXPECT_EQ(host.profile["Text Wizard/EndImage"], end);
    // The colour was not the choice made, so nothing is stored for it.
    EXPECT_EQ(host.profile.count("Text Wizard/StartColour"), 0u);
}

// Going back to page 1 discards the frames; a stored picture that is gone starts as a colour; a
// stored picture size falls back to the presets without a picture.
TEST_F(TextWizardTest, BackToTheStartDiscardsAndStoredChoicesFallBack)
{
    // Choice 2 is the picture and 1 the colour. The path below names a file that is never written,
    // so the wizard must fall back to 1.
    host.profile["Text Wizard/StartChoice"] = "2";
    host.profile["Text Wizard/StartImage"] = (folder / "gone.pic").string();
    // Size choice 1 means the picture's own size, which has no meaning once the picture is gone; 0
    // is the presets.
    host.profile["Text Wizard/SizeChoice"] = "1";
    CTextEffectWizard wizard(frames.get());
    ScopedDialogScript script([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(wizard.m_background.GetChoice(), 1);
        EXPECT_TRUE(IsDlgButtonChecked(page, IDC_TEXT_COLOUR_RADIO));
        Next(sheet);
        page = CurrentPage(sheet);
        EXPECT_EQ(wizard.m_size.GetSizeChoice(), 0);
        EXPECT_TRUE(IsDlgButtonChecked(page, IDC_TEXT_SIZE_PRESET));
        Next(sheet);
        EXPECT_EQ(frames->GetFrameCount(), 1);
        // Two steps back from the timing page: first to the size page, then to page 1.
        Back(sheet);
        Back(sheet);
        EXPECT_EQ(frames->GetFrameCount(), 0) << "page 1 empties the frame set";
        Next(sheet);
        EXPECT_EQ(frames->GetFrameCount(), 1) << "and Next builds it again";
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_NE(wizard.DoModal(), ID_WIZFINISH);
}

// The timing page: a stored -1 shows "no count" with the count at 1, stores -1 and gives the
// animation 0 repeats; 25 frames a second for 0.7 s are 17 steps; the checks' messages.
TEST_F(TextWizardTest, TimingStepsRepeatsAndChecks)
{
    host.profile["Text Wizard/FramesPerSecond"] = "25";
    host.profile["Text Wizard/Duration"] = "7";
    host.profile["Text Wizard/RepeatCount"] = "-1";
    // 25 x 7 / 10 is 17.5, and the fraction is dropped.
    EXPECT_EQ(TextWizardStepCount(25, 7), 17);
    CTextEffectWizard wizard(frames.get());
    ScopedDialogScript script([&](HWND sheet) {
        Next(sheet);
        Next(sheet);
        HWND page = CurrentPage(sheet);
        EXPECT_TRUE(IsDlgButtonChecked(page, IDC_TEXT_NO_COUNT));
        EXPECT_FALSE(IsWindowEnabled(wizard.m_timing.GetRepeatEdit()->m_hWnd));
        EXPECT_EQ(wizard.m_timing.GetRepeatEdit()->GetIntValue(), 1);
        // Rate and duration out of range: the duration's upper bound, then the rate's.
        struct Case
        {
            const char* rate;
            const char* duration;
            std::vector<std::string> messages;
        };
        // The boxes are expected in exactly this order, duration before rate. With "60" and "0"
        // both appear, while "0" and "0" gives the duration's message alone.
        const std::vector<Case> cases = {
            {"51", "7", {"The frame rate must lie between 1 and 50 frames a second."}},
            {"25", "101", {"The duration must lie between 1 and 100 tenths of a second."}},
            {"0", "0", {"The duration must lie between 1 and 100 tenths of a second."}},
            {"60",
             "0",
             {"The duration must lie between 1 and 100 tenths of a second.",
              "The frame rate must lie between 1 and 50 frames a second."}},
        };
        for (const Case& c : cases) {
            boxes.clear();
            // Raw text goes into the edit parts, so values outside the range can reach the check
            // that Next makes.
            SetWindowTextA(wizard.m_timing.GetRateEdit()->GetEditPart()->m_hWnd, c.rate);
            SetWindowTextA(wizard.m_timing.GetDurationEdit()->GetEditPart()->m_hWnd, c.duration);
            Next(sheet);
            // A refused Next must leave the same page window in place, which also lets the next
            // case start from it.
            EXPECT_EQ(CurrentPage(sheet), page) << c.rate << " " << c.duration;
            EXPECT_EQ(boxes, c.messages) << c.rate << " " << c.duration;
        }
        boxes.clear();
        SetWindowTextA(wizard.m_timing.GetRateEdit()->GetEditPart()->m_hWnd, "25");
        SetWindowTextA(wizard.m_timing.GetDurationEdit()->GetEditPart()->m_hWnd, "7");
        Next(sheet);
        EXPECT_TRUE(boxes.empty());
        // The stored -1 for "no count" becomes 0 in the frame set, where 0 means endless
        // repetition.
        EXPECT_EQ(frames->GetLoopCount(), 0);
        Next(sheet);
        Next(sheet);
        CWizardEffectChooser* chooser = wizard.m_effect.GetChooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->GetStepCount(), 17);
        EXPECT_EQ(chooser->GetFramesPerSecond(), 25);
        EXPECT_EQ(chooser->GetDuration(), 7);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_NE(wizard.DoModal(), ID_WIZFINISH);
}

// Cancel after choosing another effect leaves the stored index as the wizard found it.
TEST_F(TextWizardTest, CancelKeepsTheEffectIndex)
{
    // Index 0 is stored at the start so that the last entry of the list, chosen below, is sure to
    // differ from it.
    host.profile["Effects/LastTextEffect"] = "0";
    ScopedDialogScript script([&](HWND sheet) {
        // Five steps lead from page 1 over size, timing, text and end to the effect page.
        for (int i = 0; i < 5; ++i)
            Next(sheet);
        // RunTextEffectWizard keeps its wizard object to itself, so the chooser is found as the
        // first child window of the page.
        HWND chooser = FindWindowExA(CurrentPage(sheet), nullptr, nullptr, nullptr);
        ASSERT_NE(chooser, nullptr);
        const LRESULT count = SendDlgItemMessageA(chooser, IDC_EFFECT_COMBO, CB_GETCOUNT, 0, 0);
        // With a single effect the last index would equal the stored 0 and the test would prove
        // nothing.
        ASSERT_GT(count, 1);
        SendDlgItemMessageA(chooser, IDC_EFFECT_COMBO, CB_SETCURSEL, WPARAM(count - 1), 0);
        Back(sheet); // leaving the page writes the selection
        EXPECT_EQ(host.profile["Effects/LastTextEffect"], std::to_string(count - 1));
        Next(sheet);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    // Run through the function and not through a wizard's DoModal, so the check below covers
    // everything the function does before it returns.
    EXPECT_NE(RunTextEffectWizard(frames.get(), nullptr), ID_WIZFINISH);
    // The new index had already been written when Back left the page, so Cancel has to put the old
    // one back, not merely skip a save.
    EXPECT_EQ(host.profile["Effects/LastTextEffect"], "0");
}

// A picture that cannot be read: message 5089 with its path, and the page stays.
TEST_F(TextWizardTest, UnreadablePictureShows5089AndStays)
{
    // The file exists but does not hold a width, a height and a colour, so it is the reading that
    // fails and not the opening.
    const std::string bad = (folder / "bad.pic").string();
    std::ofstream(bad) << "not a picture\n";
    host.answers = {bad};
    CTextEffectWizard wizard(frames.get());
    ScopedDialogScript script([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        Click(page, IDC_TEXT_IMAGE_RADIO);
        Click(page, IDC_TEXT_BROWSE);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "The file " + bad + " could not be read.");
        // The failed picture leaves no half-built frame behind.
        EXPECT_EQ(frames->GetFrameCount(), 0);
        boxes.clear();
        // The path is still bad, so Next fails as well, with a message of its own, and does not
        // open the size page.
        Next(sheet);
        EXPECT_EQ(CurrentPage(sheet), page);
        EXPECT_EQ(boxes.size(), 1u);
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_NE(wizard.DoModal(), ID_WIZFINISH);
}

} // namespace
