#pragma once
// The window room's input seam, open to the rest of the platform (the display): input from the
// desktop as it comes, queued for the thread that owns the window it arrived at and turned into
// WM_* messages there when that thread retrieves it, and work that must run on a window's
// thread (activation, the cursor shape, moves by the window manager). Callable from any thread;
// window procedures only ever run on their own thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "windef.h"

namespace kinemo::user {

enum class RawInputKind
{
    mouse,     // message, screen, wheel
    key,       // virtual_key, down
    character, // character: one of a layout that has no virtual key of its own
};

// One event as the desktop reports it, in screen coordinates.
struct RawInput
{
    RawInputKind kind = RawInputKind::mouse;
    UINT message = 0; // WM_MOUSEMOVE, WM_[LRM]BUTTONDOWN/UP or WM_MOUSEWHEEL
    POINT screen{0, 0};
    int wheel = 0; // WM_MOUSEWHEEL: a multiple of WHEEL_DELTA, negative towards the user
    int virtual_key = 0;
    bool down = false;
    unsigned char character = 0; // Windows-1252
    // WM_MOUSEMOVE: how many pointer warps (SetCursorPos) the display knew this report to come
    // after. One older than the latest warp is dropped on the owning thread, so that a report
    // read just before a warp never takes the cursor back; kUnstamped is always taken.
    static constexpr uint64_t kUnstamped = ~uint64_t{0};
    uint64_t warp = kUnstamped;
};

// The pointer warps made so far in the process (SetCursorPos); the display stamps its motion
// with the count (RawInput::warp).
uint64_t pointer_warps();

// Queues the event behind the input already queued for the thread; once everything before it
// was taken, retrieving messages there turns it into the messages it makes (none when it lands
// on a disabled window). False when the thread has no queue.
bool queue_raw_input(DWORD thread, const RawInput& event);

// Runs work on the thread once the input queued before it has been taken (so the cursor shape
// follows the mouse message before it), when the thread next retrieves messages. False when
// the thread has no queue; the work is dropped with a queue that goes away.
bool run_on_thread(DWORD thread, std::function<void()> work);

// A drag of another program over the process's windows, as the desktop's drag protocol tells
// it, for the thread owning the top-level window under the pointer (run_on_thread). Every
// position and the drop are answered through the display (drag_status, drag_finished); the
// data is asked for by type from the display only when a target reads it.
struct ForeignDrag
{
    enum class Phase
    {
        enter,
        position,
        leave,
        drop,
    };
    Phase phase = Phase::enter;
    uint64_t session = 0;           // one per drag; answers name it
    std::vector<std::string> types; // enter: the MIME types offered, in the source's order
    POINT screen{0, 0};             // position (a drop lands at the last one)
    bool copy = true;               // the source asks to copy (else to move)
};
void foreign_drag(const ForeignDrag& event);

// On the thread of a drag that left the process's windows: its data as the MIME type another
// program asked for (image/bmp, text/uri-list), rendered now; false when it has none.
bool render_drag_out(const std::string& type, std::vector<uint8_t>* out);

// Whether ShowCursor has hidden the cursor (its count below zero).
bool cursor_hidden();

// The picture of a cursor loaded from a module's resources: 0xAARRGGBB, top row first, alpha
// 0 (transparent) or 255; pixels that invert the screen come as black.
struct CursorImage
{
    int width = 0;
    int height = 0;
    POINT hot{0, 0};
    std::vector<uint32_t> pixels;
};

// False for a built-in cursor the display has a shape of its own for (numbered by its id) and
// for one whose picture cannot be read.
bool cursor_image(HCURSOR cursor, CursorImage* out);

} // namespace kinemo::user
