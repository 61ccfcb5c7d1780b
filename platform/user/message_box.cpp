// Message boxes. Until the window system can put a box on the screen every box takes the
// headless form: the text goes to standard error and the default button answers. A test's
// responder, when one is installed, sees every box first and answers it instead.

#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>

#include "kinemo_testing_ui.h"
#include "winuser.h"

namespace {

std::mutex g_responderMutex;
kinemo::testing::MessageBoxResponder g_responder;

// The answers of the buttons of each button set, left to right.
struct ButtonSet
{
    int count;
    int answers[3];
};

constexpr ButtonSet kButtonSets[] = {
    {1, {IDOK, 0, 0}},                       // MB_OK
    {2, {IDOK, IDCANCEL, 0}},                // MB_OKCANCEL
    {3, {IDABORT, IDRETRY, IDIGNORE}},       // MB_ABORTRETRYIGNORE
    {3, {IDYES, IDNO, IDCANCEL}},            // MB_YESNOCANCEL
    {2, {IDYES, IDNO, 0}},                   // MB_YESNO
    {2, {IDRETRY, IDCANCEL, 0}},             // MB_RETRYCANCEL
    {3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}}, // MB_CANCELTRYCONTINUE
};

// The default button of the style; a default beyond the buttons there are falls back to the
// first, and an unknown button set is shown as a single OK.
int DefaultAnswer(UINT style)
{
    UINT set = style & MB_TYPEMASK;
    const ButtonSet& buttons = set < std::size(kButtonSets) ? kButtonSets[set] : kButtonSets[0];
    int index = static_cast<int>((style & MB_DEFMASK) >> 8);
    if (index >= buttons.count)
        index = 0;
    return buttons.answers[index];
}

} // namespace

namespace kinemo::testing {

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder)
{
    std::lock_guard lock(g_responderMutex);
    MessageBoxResponder previous = std::move(g_responder);
    g_responder = std::move(responder);
    return previous;
}

} // namespace kinemo::testing

extern "C" int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    kinemo::testing::MessageBoxCall call{owner, text != nullptr ? text : "",
                                         caption != nullptr ? caption : "Error", type};

    // Copied out so that the responder runs unlocked and may itself show a box.
    kinemo::testing::MessageBoxResponder responder;
    {
        std::lock_guard lock(g_responderMutex);
        responder = g_responder;
    }
    if (responder)
        return responder(call);

    std::string line = call.caption + ": " + call.text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return DefaultAnswer(type);
}
