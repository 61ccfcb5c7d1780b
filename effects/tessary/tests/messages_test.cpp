// The effects' message boxes: texts and captions from the library's current resource module.
#include "host_harness.h"

#include <effect_frame/messages.h>
#include <tessary_ids.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

namespace tessary_test {
namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;

// Records four message boxes instead of displaying them, then checks their captions, texts and
// styles in call order.
TEST(TessaryMessages, TextsAndCaptionsComeFromTheCurrentResourceModule)
{
    std::vector<MessageBoxCall> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        shown.push_back(call);
        // IDCANCEL is returned even for MB_OK boxes, so the expectations below show that the
        // responder's answer reaches the caller.
        return IDCANCEL;
    });
    // Loading as a data file gives access to resources without running the module's code.
    HMODULE language = LoadLibraryExA(TESSARY_TEST_LANGUAGE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(language, nullptr);
    {
        ScopedModuleState library(TessaryModule());
        EXPECT_EQ(effect_frame::ShowMessageById(nullptr, IDS_TEXT_DOES_NOT_FIT, MB_OKCANCEL, 0),
                  IDCANCEL);
        EXPECT_EQ(
            effect_frame::ShowMessageById(nullptr, IDS_TOO_FEW_FRAMES, MB_OK, IDS_SPIN_TRANSITION),
            IDCANCEL);
        EXPECT_EQ(effect_frame::ShowMessageText(nullptr, "ready text", MB_ICONSTOP, 0), IDCANCEL);
        // Only the resource handle changes, so the same text id as in the first call must now
        // yield the other module's string.
        library.state()->m_hCurrentResourceHandle = language;
        effect_frame::ShowMessageById(nullptr, IDS_TEXT_DOES_NOT_FIT, MB_OK, 0);
    }
    FreeLibrary(language);
    // Stops the test here on a wrong count, since indexing shown[3] would otherwise overrun the
    // vector.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].caption, "Kinemo 3");
    EXPECT_EQ(shown[0].text, "The text entered will not fit on the animation.");
    // The low four bits hold the button set, so other style flags are ignored.
    EXPECT_EQ(shown[0].style & 0xF, UINT(MB_OKCANCEL));
    EXPECT_EQ(shown[1].caption, "Spin Transition");
    // The %i stays because the string is shown unformatted.
    EXPECT_EQ(shown[1].text, "This transition requires at least %i frames.");
    EXPECT_EQ(shown[2].caption, "Kinemo 3");
    EXPECT_EQ(shown[2].text, "ready text");
    EXPECT_EQ(shown[2].style & 0xF0, UINT(MB_ICONSTOP));
    EXPECT_EQ(shown[3].caption, "Kinemo 3 (language)");
    EXPECT_EQ(shown[3].text, "The text does not fit (language).");
}

} // namespace
} // namespace tessary_test
