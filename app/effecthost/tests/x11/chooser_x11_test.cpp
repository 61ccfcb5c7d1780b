// The transition chooser on a real X server (a private Xvfb for this test process): its preview
// plays Tessary's Fade (two captures a frame delay apart differ, each one of the rendered
// frames), and a right click by XTest on a thumbnail opens the thumbnail menu.
#include <gtest/gtest.h>

#include "effecthost_fixture.h"

#include <effecthost/chooser_ids.h>
#include <effecthost/choosers.h>
#include <effecthost/effect_list.h>

#include <kinemo_testing_ui.h>
#include <model/frame_canvas.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <display/tests/private_x_server.h>

namespace {

using namespace effecthost_test;
using kinemo::display::testing::capture_screen;
using kinemo::display::testing::pump;
using kinemo::display::testing::pump_until;
using kinemo::display::testing::shared_server;
using kinemo::display::testing::XHand;
namespace fs = std::filesystem;

// The colour of a result frame's middle pixel as 0xRRGGBB.
uint32_t MiddleOf(CFrameSet* result, int frame)
{
    MemoryHandle image = result->GetFrameImageHandle(frame);
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    const size_t stride = (size_t(header.biWidth) * 3 + 3) & ~size_t(3);
    const BYTE* pixel = bytes + header.biSize + stride * size_t(header.biHeight / 2) +
                        size_t(header.biWidth / 2) * 3;
    // A 24-bit DIB stores blue first, so the bytes are turned round to put red in the high byte,
    // the order Distance and the captures use.
    uint32_t colour = (uint32_t(pixel[2]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[0];
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    return colour;
}

// Adds the absolute differences of the three channels, giving 0 to 765. The two source colours
// here, (220, 30, 30) and (30, 30, 220), are 190 + 0 + 190 = 380 apart.
int Distance(uint32_t a, uint32_t b)
{
    return std::abs(int(a >> 16 & 255) - int(b >> 16 & 255)) +
           std::abs(int(a >> 8 & 255) - int(b >> 8 & 255)) + std::abs(int(a & 255) - int(b & 255));
}

// Gives each test a scratch effects folder holding one effect library, a host pointing at it and a
// two-frame animation, red then blue. Without an X server the test is skipped before any of this
// is built.
class ChooserOnX : public EffectHostTest
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        const std::string& server = shared_server(&whyNot);
        if (server.empty())
            GTEST_SKIP() << whyNot;
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        EffectHostTest::SetUp();
        // Set only after the base SetUp has run, because TearDown takes a non-empty name as the
        // sign that there is something to undo.
        m_server = server;
        folder = ScratchPath("choosers_x11");
        // Leftovers of an earlier run go first: copy_file fails when its target already exists.
        fs::remove_all(folder);
        fs::create_directories(folder / "effects");
        fs::copy_file(EFFECTHOST_TESSARY_PATH, folder / "effects" / "Tessary.so");
        host.folder = folder.string() + "/";
        host.list = &list;
        // Ten frames of a second, 20 hundredths each.
        host.profile["Effects/FramesPerSecond"] = 5;
        // 20 hundredths are the 200 ms that the test waits before each capture; the two must
        // change together.
        host.profile["Effects/Duration"] = 20;
        BuildAnimation(animation, {RGB(220, 30, 30), RGB(30, 30, 220)}, 160, 120);
        selection.Init(2);
        selection.SetCurrent(0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when the base class was not set up.
        if (m_server.empty())
            return;
        // This must come before the reset below, since animation refers to the object that owned
        // holds.
        animation.DeleteAllFrames();
        owned.reset(); // the set's own blocks too, before the count
        EffectHostTest::TearDown();
        fs::remove_all(folder);
    }

    std::string m_server;
    fs::path folder;
    FakeHost host;
    CEffectList list;
    // Declared before animation, which is bound to this object when the fixture is constructed.
    std::unique_ptr<CFrameSet> owned = std::make_unique<CFrameSet>();
    CFrameSet& animation = *owned;
    CFrameSelection selection;
};

TEST_F(ChooserOnX, PreviewPlaysAndTheThumbnailMenuOpens)
{
    CPreviewDialog dialog(IDD_EFFECT_CHOOSER, nullptr);
    dialog.SetEffectList(&list);
    ASSERT_EQ(dialog.PrepareSourceDocuments(&animation, &selection), 0);
    std::vector<kinemo::testing::Snapshot> shots;
    RECT area{};
    std::atomic<bool> menuOpened{false};
    // The callback ends the menu at once; otherwise its modal loop would keep the dialog script
    // from going on.
    kinemo::testing::ScopedMenuScript menus([&](HWND popup, HMENU) {
        menuOpened = popup != nullptr;
        EndMenu();
    });
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        SetWindowPos(window, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        LRESULT item = SendDlgItemMessageA(window, IDC_EFFECT_COMBO, CB_FINDSTRINGEXACT, WPARAM(-1),
                                           LPARAM("Fade"));
        ASSERT_GE(item, 0);
        // CB_SETCURSEL sends no notification to the parent, so the CBN_SELCHANGE that a user's
        // choice would cause is sent by hand.
        SendDlgItemMessageA(window, IDC_EFFECT_COMBO, CB_SETCURSEL, WPARAM(item), 0);
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_EFFECT_COMBO, CBN_SELCHANGE),
                     LPARAM(GetDlgItem(window, IDC_EFFECT_COMBO)));
        ASSERT_TRUE(pump_until([&] { return IsWindowEnabled(GetDlgItem(window, IDOK)) != 0; }));
        GetWindowRect(GetDlgItem(window, IDC_PREVIEW_AREA), &area);
        // Frames of 200 ms: two captures that far apart show different frames.
        for (int k = 0; k < 2; ++k) {
            // The wait pumps every 5 ms instead of sleeping through the whole 200 ms, so that the
            // dialog's messages are still handled while the preview plays.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (std::chrono::steady_clock::now() < until) {
                pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            shots.push_back(capture_screen(m_server, area));
        }
        if (const char* target = std::getenv("KINEMO_SNAPSHOT_FOLDER")) {
            RECT whole{};
            GetWindowRect(window, &whole);
            kinemo::testing::WriteBmp(capture_screen(m_server, whole),
                                      (fs::path(target) / "chooser-125-x11.bmp").string());
        }
        RECT thumb{};
        GetWindowRect(GetDlgItem(window, IDC_THUMBNAIL_B), &thumb);
        XHand x(m_server);
        // A fake button event carries no position: it lands where the pointer is, so the pointer
        // goes to the thumbnail's centre first.
        x.move((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
        pump();
        Display* d = XOpenDisplay(m_server.c_str());
        if (d != nullptr) {
            // Button 3 is the right one. XSync waits until the server has processed press and
            // release before the connection closes.
            XTestFakeButtonEvent(d, 3, True, 0);
            XTestFakeButtonEvent(d, 3, False, 0);
            XSync(d, False);
            XCloseDisplay(d);
        }
        // The outcome is not asserted here, so that the dialog is cancelled in either case;
        // menuOpened is checked after DoModal returns.
        pump_until([&] { return menuOpened.load(); });
        SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(menuOpened) << "a right click on a thumbnail opens its menu";
    // A failed ASSERT inside the script leaves only the script, so the number of captures is
    // checked before they are indexed.
    ASSERT_EQ(shots.size(), 2u);
    ASSERT_GT(shots[0].width, 0);
    const int cx = shots[0].width / 2, cy = shots[0].height / 2;
    EXPECT_NE(shots[0].at(cx, cy), shots[1].at(cx, cy)) << "the preview plays";
    // Each capture shows one of the rendered frames (the fitted frame's middle).
    CFrameSet* result = nullptr;
    int first = 0, last = 0;
    dialog.GetResult(&result, &first, &last);
    for (const auto& shot : shots) {
        // Starts far above the largest possible distance of 765, so a result without frames fails
        // the check below.
        int best = 1 << 30;
        for (int frame = 0; frame < result->GetFrameCount(); ++frame)
            best = std::min(best, Distance(MiddleOf(result, frame), shot.at(cx, cy)));
        // Allows a small rounding difference, 6 over the three channels together, for instance 2
        // in each.
        EXPECT_LE(best, 6);
    }
}

} // namespace
