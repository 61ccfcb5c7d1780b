#pragma once
// Where top-level windows appear. The window room tells the display about each top-level
// window (its screen rectangle, visibility, z-order and surface); the display shows them and,
// for a real screen, feeds input back as messages. The headless display is one implementation;
// a screen-backed one joins behind the same interface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/clipboard_formats.h"
#include "windef.h"

namespace kinemo::gdi {
struct Surface;
}

namespace kinemo::display {

// One top-level window as the display sees it.
struct TopLevel
{
    HWND window = nullptr;
    RECT rect{}; // screen coordinates
    bool visible = false;
    std::shared_ptr<gdi::Surface> surface; // 32-bit, the size of rect
};

// A 32-bit picture, 0x00RRGGBB per pixel, top row first.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class Display
{
  public:
    virtual ~Display() = default;
    virtual const char* name() const = 0;
    virtual SIZE screen_size() const = 0;
    // Adds or updates a window; the windows are given bottom to top after every change.
    virtual void update(const std::vector<TopLevel>& bottomToTop) = 0;
    // Pixels of a window's surface changed inside rect (window coordinates).
    virtual void surface_changed(HWND window, const RECT& rect) = 0;
    // The screen as composed now: the desktop and every visible window, bottom to top.
    virtual Image compose() const = 0;
    // The desktop's clipboard shared with other programs. offer_clipboard: the process owns
    // it now with these forms, each rendered on the offer's thread when a program asks
    // (render_clipboard). foreign_offer: what another program that owns it offers, read once
    // per owner; generation changes with each new owner (false: no other program owns it).
    // foreign_data: one form of it, asked for now (false when refused or not answered).
    virtual bool offer_clipboard(const ClipboardOffer&) { return false; }
    virtual bool foreign_offer(ClipboardOffer*, uint64_t* /*generation*/) { return false; }
    virtual bool foreign_data(ClipboardKind, ClipboardContents*) { return false; }
    // The process is ending: what it owns on the desktop's clipboard goes to the desktop's
    // clipboard manager, if one runs, so that it outlives the process.
    virtual void hand_over_clipboard() {}
    // A drag of another program over the process's windows (user::ForeignDrag): the answer to
    // a position (effect: DROPEFFECT_* the target would do, 0 refused), the end of a drop, and
    // one type of the dragged data, fetched now (false when refused, not answered or too big).
    virtual void drag_status(uint64_t /*session*/, unsigned long /*effect*/) {}
    virtual void drag_finished(uint64_t /*session*/, unsigned long /*effect*/) {}
    virtual bool drag_data(uint64_t /*session*/, const std::string& /*type*/,
                           std::vector<uint8_t>* /*out*/)
    {
        return false;
    }
    // A drag of the process's own that left its windows, offered to other programs by type
    // (image/bmp, text/uri-list; rendered on request through user::render_drag_out on the
    // dragging thread): begin, each move (the effect the program under the pointer would
    // take, DROPEFFECT_COPY or 0), leave (back over our windows, or cancelled), and the drop,
    // which is answered later (drag_out_done: false while the other program has not said).
    // Whether the window shown at a screen point is another program's (or none), so that a
    // drag there leaves the process even where one of its windows lies underneath.
    virtual bool foreign_at(POINT /*screen*/) { return false; }
    virtual bool drag_out_begin(const std::vector<std::string>& /*types*/) { return false; }
    virtual unsigned long drag_out_move(POINT /*screen*/) { return 0; }
    virtual void drag_out_leave() {}
    virtual bool drag_out_drop() { return false; }
    virtual bool drag_out_done(unsigned long* /*effect*/) { return true; }
    // Whether there is a desktop clipboard at all; without one the bridge reads nothing.
    virtual bool shares_clipboard() const { return false; }
    // The window holding the mouse capture changed (nullptr: released). A screen keeps the
    // pointer's input going to the process meanwhile, also outside its windows.
    virtual void capture_changed(HWND) {}
    // The part of the screen windows may cover, the desktop's panels left out.
    virtual RECT work_area()
    {
        SIZE s = screen_size();
        return RECT{0, 0, s.cx, s.cy};
    }
    // SetCursorPos: a screen moves its pointer there (screen coordinates); warp is the window
    // room's count of such moves, this one included, which the screen stamps its later
    // motion reports with (user/input.h).
    virtual void move_pointer(POINT, uint64_t /*warp*/) {}
    // ClipCursor: a screen keeps its pointer inside the rectangle (screen coordinates, nullptr
    // frees it), for the top-level window given, which then takes the pointer's input.
    virtual void clip_pointer(const RECT*, HWND /*top*/) {}
    // ShowCursor crossed into or out of hiding, or the cursor of a top-level changed with no
    // move: the screen shows what is now set over it.
    virtual void cursor_changed(HWND /*top*/) {}
};

// The bridge between the process's clipboard and the desktop's, for the window room's
// clipboard: after a CloseClipboard that followed EmptyClipboard, publish offers the forms now
// there, rendered only when a program asks; before reading, import takes in the forms another
// program offers as formats fetched only when GetClipboardData asks, once per owner. Both
// answer false when there is nothing to exchange.
bool publish_clipboard();
bool import_clipboard();
// On the offer's thread, for a program that asked: one form of the process's clipboard, its
// delayed formats rendered now (WM_RENDERFORMAT). False when the clipboard holds none or is
// open elsewhere.
bool render_clipboard(ClipboardKind kind, ClipboardContents* out);
// GetClipboardData of a format taken in from another program, which is asked for it only now:
// a new block the clipboard then owns, nullptr when it cannot be had.
HANDLE fetch_foreign_clipboard(unsigned int format);

// The display of the process: chosen at first use from KINEMO_DISPLAY ("headless" or "x11"),
// else x11 when DISPLAY can be opened. The headless screen size comes from KINEMO_SCREEN
// ("WIDTHxHEIGHT", default 1280x1024); an X screen has its own.
Display& current();

std::unique_ptr<Display> make_headless_display(SIZE screen);

} // namespace kinemo::display
