/*
 * Shows message boxes whose text and caption are loaded from the current MFC resource module, so a
 * caller must have set the right resource handle first.
 */
#include <effect_frame/messages.h>

#include <effect_frame/frame_ids.h>

#include <afxstate.h>
#include <winuser.h>

#include <string>

namespace effect_frame {

namespace {

// Long enough for every message of the library; LoadStringA cuts longer ones cleanly.
constexpr int kLongestMessage = 1024;

std::string LoadLibraryString(UINT id)
{
    char buffer[kLongestMessage] = {};
    int length = LoadStringA(AfxGetResourceHandle(), id, buffer, kLongestMessage);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace

int ShowMessageById(HWND window, UINT textId, UINT type, UINT captionId)
{
    return ShowMessageText(window, LoadLibraryString(textId).c_str(), type, captionId);
}

int ShowMessageText(HWND window, const char* text, UINT type, UINT captionId)
{
    // Caption id 0 selects the library's own caption.
    std::string caption = LoadLibraryString(captionId != 0 ? captionId : IDS_EFFECT_CAPTION);
    return MessageBoxA(window, text != nullptr ? text : "", caption.c_str(), type);
}

HWND OwnerOnThisThread(HWND window)
{
    // A window already destroyed has thread id 0 here, which matches no running thread, so it also
    // gives null.
    if (window != nullptr && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return nullptr;
    return window;
}

} // namespace effect_frame
