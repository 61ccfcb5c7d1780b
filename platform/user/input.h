#pragma once
// How input from the display or a test becomes queued messages (screen coordinates).

#include "windef.h"

namespace kinemo::user {

void deliver_mouse(UINT message, POINT screen, int wheel);
void deliver_key(int virtualKey, bool down);
void deliver_char(unsigned char c);
int key_to_char(int virtualKey, bool shift, bool caps, bool control);
bool char_to_key(char c, int* virtualKey, bool* shift);
HWND foreground_window();

} // namespace kinemo::user
