// The text wizard's effect page on a real X server (a private Xvfb for this test process): the
// embedded chooser is a child window at the page's client rectangle, and what the server shows
// of it is what the headless capture of the same window draws.
#include <gtest/gtest.h>

#include "text_wizard_fixture.h"

#include <dialogs/text_effect_wizard.h>
#include <effecthost/chooser_ids.h>

#include <kinemo_testing_ui.h>
#include <palisk_test.h>
#include <test_dibs.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

// Xlib last: its macros (None, Bool, Status) must not reach the other headers.
#include <display/tests/private_x_server.h>

namespace {

namespace fs = std::filesystem;
using kinemo::display::testing::capture_screen;
using kinemo::display::testing::pump;
using kinemo::display::testing::pump_until;
using kinemo::display::testing::shared_server;

class TextWizardOnX : public test_dibs::PaliskTest
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        const std::string& server = shared_server(&whyNot);
        if (server.empty())
            GTEST_SKIP() << whyNot;
        m_server = server;
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        PaliskTest::SetUp();
        folder = text_wizard_tests::PrepareHost(host, "text-wizard-x11");
    }
    void TearDown() override
    {
        if (m_server.empty())
            return;
        frames.reset();
        PaliskTest::TearDown();
        fs::remove_all(folder);
    }

    std::string m_server;
    fs::path folder;
    text_wizard_tests::WizardHost host;
    std::unique_ptr<CFrameSet> frames = std::make_unique<CFrameSet>();
};

TEST_F(TextWizardOnX, TheChooserIsAChildAtThePagesClientRectangle)
{
    CTextEffectWizard wizard(frames.get());
    RECT pageScreen{}, chooserScreen{};
    HWND page = nullptr, chooserWindow = nullptr, parent = nullptr;
    LONG style = 0;
    kinemo::testing::Snapshot onServer, headless;
    kinemo::testing::ScopedDialogScript script([&](HWND sheet) {
        SetWindowPos(sheet, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        for (int i = 0; i < 5; ++i) {
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
            pump();
        }
        page = HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        CWizardEffectChooser* chooser = wizard.m_effect.GetChooser();
        ASSERT_NE(chooser, nullptr);
        chooserWindow = chooser->GetSafeHwnd();
        parent = GetParent(chooserWindow);
        style = GetWindowLongA(chooserWindow, GWL_STYLE);
        ASSERT_TRUE(pump_until([&] { return IsWindowVisible(chooserWindow) != FALSE; }));
        RECT client{};
        GetClientRect(page, &client);
        POINT origin{0, 0};
        ClientToScreen(page, &origin);
        pageScreen = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        GetWindowRect(chooserWindow, &chooserScreen);
        // Let the server draw everything, then take both pictures of the chooser.
        for (int k = 0; k < 40; ++k) {
            pump();
            usleep(5000);
        }
        onServer = capture_screen(m_server, chooserScreen);
        headless = kinemo::testing::SnapshotWindow(chooserWindow);
        if (const char* target = std::getenv("KINEMO_SNAPSHOT_FOLDER")) {
            RECT whole{};
            GetWindowRect(sheet, &whole);
            kinemo::testing::WriteBmp(capture_screen(m_server, whole),
                                      (fs::path(target) / "text-wizard-139-x11.bmp").string());
        }
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_NE(wizard.DoModal(), ID_WIZFINISH);
    EXPECT_EQ(parent, page);
    EXPECT_NE(style & WS_CHILD, 0) << "a child window";
    EXPECT_TRUE(EqualRect(&pageScreen, &chooserScreen))
        << chooserScreen.left << "," << chooserScreen.top << " " << chooserScreen.right << ","
        << chooserScreen.bottom;
    ASSERT_EQ(onServer.width, headless.width);
    ASSERT_EQ(onServer.height, headless.height);
    ASSERT_GT(onServer.width, 300);
    size_t different = 0;
    for (size_t i = 0; i < onServer.pixels.size(); ++i)
        different += (onServer.pixels[i] & 0xFFFFFF) != (headless.pixels[i] & 0xFFFFFF);
    // The caret of the focused edit may blink between the captures; nothing else may differ.
    EXPECT_LE(different, onServer.pixels.size() / 200) << different << " pixels differ";
}

} // namespace
