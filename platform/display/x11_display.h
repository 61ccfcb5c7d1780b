#pragma once
// The X11 display: each top-level window is an X window showing its surface; X input becomes
// the window room's messages. A thread of its own waits on the X connection.

#include <cstdint>
#include <memory>
#include <string>

#include "display/display.h"

namespace kinemo::display {

// The display the process starts with: KINEMO_DISPLAY=headless|x11, else x11 when DISPLAY opens.
// With no display that can be opened it says so on standard error and ends the process.
std::unique_ptr<Display> make_display_from_environment(SIZE headlessScreen);

// An X11 display on the named X display (nullptr: $DISPLAY); nullptr and *error when it cannot
// be opened or its visual cannot show 32-bit surfaces.
std::unique_ptr<Display> make_x11_display(const char* name, std::string* error);

// For tests: how often the event thread woke, and a round trip that makes every picture sent
// so far reach the server.
uint64_t x11_event_loop_iterations();
void x11_sync();
// For tests: whether pictures travel through shared memory, the X cursor defined on a
// top-level window (0: none yet), and the X cursor of a cursor-font shape.
bool x11_uses_shared_memory();
unsigned long x11_cursor_of(HWND top);
unsigned long x11_font_cursor(unsigned int shape);

} // namespace kinemo::display
