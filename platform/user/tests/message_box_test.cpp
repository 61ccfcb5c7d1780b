/*
 * Exercises MessageBoxA with nobody at the screen, and the focus that GetFocus answers. While a
 * ScopedMessageBoxResponder lives, an opened box hands its callback a MessageBoxCall, and the
 * value the callback returns becomes the answer; returning 0 leaves the choice to whatever keys
 * the callback pressed. With no responder in place, the box writes its caption and text to stderr
 * and answers its default button. The dialog tests go through call.window to the real window, to
 * read its controls and measure its layout, or drive it with keys.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "winuser.h"

namespace {

using kinemo::testing::MessageBoxCall;

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;

// Turns a bare number into a handle that names no real window. It serves where handles are only
// passed through and compared; tests that need a live owner call MakeWindow.
HWND FakeWindow(uintptr_t value)
{
    return reinterpret_cast<HWND>(value);
}

TEST(MessageBox, ResponderSeesTheCallAndChoosesTheAnswer)
{
    std::vector<MessageBoxCall> calls;
    // Declared after the vector it captures by reference: locals are destroyed in reverse order,
    // so the responder goes before the storage its callback writes to.
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        calls.push_back(call);
        return IDNO;
    });

    int answer = MessageBoxA(FakeWindow(0x1234), "Line one\nline two", "Kinemo",
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);

    EXPECT_EQ(answer, IDNO);
    // Stops the test here if no call was recorded, because calls[0] below would read past the end
    // of an empty vector.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, FakeWindow(0x1234));
    EXPECT_EQ(calls[0].text, "Line one\nline two");
    EXPECT_EQ(calls[0].caption, "Kinemo");
    // The style arrives unsplit, with the button set, icon and default-button bits together.
    EXPECT_EQ(calls[0].style, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
}

TEST(MessageBox, MissingTextAndCaptionReachTheResponderAsEmptyAndError)
{
    MessageBoxCall seen{};
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        // Copied out so that the expectations can run after the box has returned.
        seen = call;
        return IDOK;
    });

    // The two nulls are treated differently: the text becomes an empty string, while the caption
    // takes the title "Error".
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);

    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.caption, "Error");
}

TEST(MessageBox, ScopedResponderRestoresTheOneBefore)
{
    std::vector<std::string> order;
    ScopedMessageBoxResponder outer([&](const MessageBoxCall&) {
        order.push_back("outer");
        return IDOK;
    });
    {
        ScopedMessageBoxResponder inner([&](const MessageBoxCall&) {
            order.push_back("inner");
            return IDCANCEL;
        });
        // Only the innermost responder is asked. Its IDCANCEL differs from the IDOK of the outer
        // one, so the answer tells which of them ran.
        EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDCANCEL);
    }
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDOK);
    // One entry from each box shows that the inner responder did not also pass its call on to the
    // outer one.
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST(MessageBox, ResponderMayShowABoxItself)
{
    int depth = 0;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        ++depth;
        // Only the text "outer" opens another box, which ends the recursion after one level. The
        // nested call returns IDRETRY, and the first call passes that on; IDABORT would mean the
        // nested answer got lost on the way.
        if (call.text == "outer")
            return MessageBoxA(nullptr, "inner", "nested", MB_OK) == IDRETRY ? IDRETRY : IDABORT;
        return IDRETRY;
    });

    EXPECT_EQ(MessageBoxA(nullptr, "outer", "nested", MB_ABORTRETRYIGNORE), IDRETRY);
    EXPECT_EQ(depth, 2);
}

// One row of the headless table: the style passed in and the button id expected when no responder
// is there to choose.
struct DefaultCase
{
    UINT style;
    int answer;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// DefaultCase. std::hex sticks to the stream, hence std::dec before the answer.
void PrintTo(const DefaultCase& c, std::ostream* out)
{
    *out << "style 0x" << std::hex << c.style << " answers " << std::dec << c.answer;
}

// Adds nothing of its own; it ties the parameter type to the suite so that the TEST_P body can
// call GetParam().
class MessageBoxDefault : public ::testing::TestWithParam<DefaultCase>
{
};

TEST_P(MessageBoxDefault, HeadlessBoxWritesCaptionAndTextAndAnswersItsDefaultButton)
{
    ::testing::internal::CaptureStderr();
    int answer = MessageBoxA(nullptr, "The file has been corrupted.", "Kinemo", GetParam().style);
    // Ends the capture as well as returning the text, so it comes before the expectations and
    // nothing they print is swallowed.
    std::string written = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(answer, GetParam().answer);
    // The whole output is compared, so the line must be the same for every style in the table:
    // icons and buttons add nothing to it.
    EXPECT_EQ(written, "Kinemo: The file has been corrupted.\n");
}

// MB_DEFBUTTON2 and its kin count along the button set. MB_YESNOCANCEL holds Yes, No and Cancel,
// so no default bit gives IDYES, MB_DEFBUTTON2 gives IDNO and MB_DEFBUTTON3 gives IDCANCEL.
INSTANTIATE_TEST_SUITE_P(
    Styles, MessageBoxDefault,
    ::testing::Values(
        DefaultCase{MB_OK | MB_ICONINFORMATION, IDOK}, DefaultCase{MB_OKCANCEL, IDOK},
        DefaultCase{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        DefaultCase{MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        DefaultCase{MB_YESNOCANCEL, IDYES}, DefaultCase{MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        DefaultCase{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        DefaultCase{MB_YESNO | MB_DEFBUTTON2, IDNO}, DefaultCase{MB_RETRYCANCEL, IDRETRY},
        DefaultCase{MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        // A default beyond the buttons there are falls back to the first.
        DefaultCase{MB_YESNO | MB_DEFBUTTON3, IDYES}, DefaultCase{MB_OK | MB_DEFBUTTON4, IDOK},
        // An unknown button set is shown as a single OK.
        DefaultCase{0x0000000F, IDOK}));

TEST(Focus, NoneUntilSetThenTheWindowSet)
{
    // Holds only if no earlier test left a focus on this thread, which is why both focus tests end
    // by setting it to null.
    EXPECT_EQ(GetFocus(), nullptr);
    kinemo::testing::SetFocusForTesting(FakeWindow(0x40));
    EXPECT_EQ(GetFocus(), FakeWindow(0x40));
    kinemo::testing::SetFocusForTesting(nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST(Focus, BelongsToTheThreadThatSetIt)
{
    kinemo::testing::SetFocusForTesting(FakeWindow(0x80));
    // Starts as something other than null, so the null expected below can only come from GetFocus
    // on the other thread.
    HWND seenByOtherThread = FakeWindow(1);
    std::thread other([&] { seenByOtherThread = GetFocus(); });
    // Joining before the read makes the thread's write to the captured variable visible and free
    // of a race.
    other.join();

    EXPECT_EQ(seenByOtherThread, nullptr);
    EXPECT_EQ(GetFocus(), FakeWindow(0x80));
    kinemo::testing::SetFocusForTesting(nullptr);
}

} // namespace

namespace {

TEST(MessageBoxDialog, TheBoxIsARealModalWindowWithItsButtonsAndOwnerDisabled)
{
    HWND owner = kinemo::user::test::MakeWindow(nullptr);
    std::vector<std::string> buttons;
    // Starts true, so the test also fails if the responder never runs.
    bool ownerEnabled = true;
    std::string caption;
    kinemo::testing::ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        // The owner is disabled only while the box is open, so it has to be asked from inside the
        // callback; after the return it is enabled again.
        ownerEnabled = IsWindowEnabled(owner) != FALSE;
        char text[64];
        GetWindowTextA(call.window, text, sizeof text);
        caption = text;
        // Walks the direct children in Z-order, which is the order the expected list relies on.
        // The class check leaves out the icon and the text label.
        for (HWND h = GetWindow(call.window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            GetClassNameA(h, text, sizeof text);
            if (std::string(text) == "Button") {
                GetWindowTextA(h, text, sizeof text);
                buttons.push_back(text);
            }
        }
        return IDNO;
    });
    EXPECT_EQ(MessageBoxA(owner, "Save the changes?", "Kinemo", MB_YESNOCANCEL | MB_ICONQUESTION),
              IDNO);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(caption, "Kinemo");
    // The ampersand marks the mnemonic letter. Cancel has none here.
    EXPECT_EQ(buttons, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
    DestroyWindow(owner);
}

TEST(MessageBoxDialog, AResponderMayAnswerWithRealInput)
{
    kinemo::testing::ScopedMessageBoxResponder responder([](const MessageBoxCall& call) {
        // Tab to the second button and press Enter: the box ends with its answer.
        kinemo::testing::PressKey(VK_TAB);
        // Lets the box handle the Tab before its effect on the focus is read.
        kinemo::testing::PumpUntilIdle();
        // Focus begins on OK, the first button and the default, so a single Tab lands on Cancel.
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
        kinemo::testing::PressKey(VK_RETURN);
        kinemo::testing::PumpUntilIdle();
        (void)call;
        // Names the same button that Enter pressed, so the returned value and the keys agree.
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Continue?", "Kinemo", MB_OKCANCEL), IDCANCEL);
}

TEST(MessageBoxDialog, AWorkerThreadShowsABoxWhileTheOwnersThreadWaitsForIt)
{
    HWND owner = kinemo::user::test::MakeWindow(nullptr);
    kinemo::testing::ScopedMessageBoxResponder responder(
        [](const MessageBoxCall&) { return IDOK; });
    int answer = 0;
    // The interface thread blocks on the worker: the box must not need it.
    std::thread worker(
        [&] { answer = MessageBoxA(owner, "Failed", "Kinemo", MB_OK | MB_ICONSTOP); });
    // This thread owns the owner window and handles no messages while it waits. A box that sent
    // the owner a message and needed the reply would hang here. The join also makes the answer
    // readable without a race.
    worker.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// Keys pressed in an open box, and the answer they give (0: the box stayed open).
struct KeysCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    UINT style;
    std::string keys; // '\x1b' Escape, '\r' Return, '\t' Tab, letters as typed
    int answer;
};

class MessageBoxKeys : public ::testing::TestWithParam<KeysCase>
{
};

TEST_P(MessageBoxKeys, KeysPressTheButtonsTheyName)
{
    const KeysCase& c = GetParam();
    kinemo::testing::ScopedMessageBoxResponder responder([&](const MessageBoxCall&) {
        for (char key : c.keys) {
            if (key == '\x1b')
                kinemo::testing::PressKey(VK_ESCAPE);
            else if (key == '\r')
                kinemo::testing::PressKey(VK_RETURN);
            else if (key == '\t')
                kinemo::testing::PressKey(VK_TAB);
            else
                kinemo::testing::TypeText(std::string(1, key));
            // Pumped after each key so the next one meets the state this one left: in "\t\t\r" the
            // focus must have moved twice before Return presses a button.
            kinemo::testing::PumpUntilIdle();
        }
        return 0; // whatever the keys chose stands
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Question", "Kinemo", c.style), c.answer);
}

// Escape needs a Cancel button or a lone OK; MB_YESNO has neither, so the box stays open and gives
// 0. In tab_wraps_round the focus goes from Retry to Cancel and back to Retry before Return. In
// tab_then_return it goes from Yes to No to Cancel.
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageBoxKeys,
    ::testing::Values(KeysCase{"escape_cancels", MB_OKCANCEL, "\x1b", IDCANCEL},
                      KeysCase{"escape_answers_a_lone_ok", MB_OK, "\x1b", IDOK},
                      KeysCase{"escape_cannot_end_yes_no", MB_YESNO, "\x1b", 0},
                      KeysCase{"return_presses_the_default", MB_YESNOCANCEL | MB_DEFBUTTON2, "\r",
                               IDNO},
                      KeysCase{"mnemonic_no", MB_YESNO, "n", IDNO},
                      KeysCase{"mnemonic_retry", MB_ABORTRETRYIGNORE, "r", IDRETRY},
                      KeysCase{"mnemonic_continue", MB_CANCELTRYCONTINUE, "c", IDCONTINUE},
                      KeysCase{"tab_wraps_round", MB_RETRYCANCEL, "\t\t\r", IDRETRY},
                      KeysCase{"tab_then_return", MB_YESNOCANCEL, "\t\t\r", IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBoxDialog, TheIconShowsForIconStylesOnly)
{
    struct Case
    {
        UINT style;
        bool icon;
    };
    for (Case c :
         {Case{MB_OK, false}, Case{MB_OK | MB_ICONHAND, true}, Case{MB_OK | MB_ICONQUESTION, true},
          Case{MB_OK | MB_ICONEXCLAMATION, true}, Case{MB_OK | MB_ICONASTERISK, true}}) {
        bool found = false;
        RECT box{}, label{};
        kinemo::testing::ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
            HWND icon = GetDlgItem(call.window, 20);
            // A missing control and a control without an icon both count as no icon. The null
            // check comes first so that no message is sent to a null handle.
            found = icon && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
            // Both rectangles are in screen coordinates, so label.left - box.left is the label's
            // offset inside the box wherever it opened. An offset above 40 counts as room made for
            // an icon.
            GetWindowRect(call.window, &box);
            GetWindowRect(GetDlgItem(call.window, 0xFFFF), &label);
            return IDOK;
        });
        EXPECT_EQ(MessageBoxA(nullptr, "Text", "Kinemo", c.style), IDOK);
        EXPECT_EQ(found, c.icon) << std::hex << c.style;
        // The text sits right of the icon when there is one.
        EXPECT_EQ(label.left - box.left > 40, c.icon) << std::hex << c.style;
    }
}

} // namespace
