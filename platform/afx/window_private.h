#pragma once
// Shared between the framework's window sources only.

namespace kinemo::afx {

// Deletes the calling thread's temporary scroll-bar objects.
void DeleteTemporaryScrollBars();

// Removes the calling thread's tooltip control and its hook, as a framework thread ends.
void EndThreadToolTips();

} // namespace kinemo::afx
