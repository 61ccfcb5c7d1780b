#pragma once
// Where the window room calls the hooks a program installed.

#include "user/user_private.h"

namespace kinemo::user {

bool hooks_installed();
// Calls the first hook of a kind that applies to this thread; 0 when there is none.
LRESULT call_hooks(int kind, int code, WPARAM wParam, LPARAM lParam);
// WH_SYSMSGFILTER then WH_MSGFILTER for a message of a modal loop; true when a hook took it.
bool call_msg_filter(MSG* msg, int code);

} // namespace kinemo::user
