#pragma once
// Shared between the framework's window sources only.

class CWnd;

namespace kinemo::afx {

// Makes the next window created on this thread attach to window at its first message, as
// CreateEx does, for windows made by a message (an MDI child). EndWindowInit restores the
// previous one and answers whether window still waits, never having been attached.
CWnd* BeginWindowInit(CWnd* window);
bool EndWindowInit(CWnd* window, CWnd* previous);

// Deletes the calling thread's temporary scroll-bar objects.
void DeleteTemporaryScrollBars();

// Removes the calling thread's tooltip control and its hook, as a framework thread ends.
void EndThreadToolTips();

} // namespace kinemo::afx
