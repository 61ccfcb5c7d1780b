#pragma once
// Shared between the framework's window sources only.

namespace kinemo::afx {

// Deletes the calling thread's temporary scroll-bar objects.
void DeleteTemporaryScrollBars();

} // namespace kinemo::afx
