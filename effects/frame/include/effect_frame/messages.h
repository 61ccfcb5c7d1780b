#pragma once
// The message boxes of the effects: texts and captions from the library's current resource
// module (a language library once the host has set one).

#include <windef.h>

namespace effect_frame {

// Caption id 0 stands for the library's own caption string.
int ShowMessageById(HWND window, UINT textId, UINT type, UINT captionId);
int ShowMessageText(HWND window, const char* text, UINT type, UINT captionId);

// The owner for a box shown from this thread: the host waits for its effect's worker thread on
// its own interface thread, so a window of another thread is never made the owner.
HWND OwnerOnThisThread(HWND window);

} // namespace effect_frame
