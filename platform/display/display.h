#pragma once
// Where top-level windows appear. The window room tells the display about each top-level
// window (its screen rectangle, visibility, z-order and surface); the display shows them and,
// for a real screen, feeds input back as messages. The headless display is one implementation;
// a screen-backed one joins behind the same interface.

#include <cstdint>
#include <memory>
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
    // The desktop's clipboard shared with other programs: the process's contents offered to
    // them, and contents another program offers taken (false when none or on failure).
    virtual bool offer_clipboard(const ClipboardContents&) { return false; }
    virtual bool foreign_clipboard(ClipboardContents*) { return false; }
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
// clipboard: after a CloseClipboard that followed EmptyClipboard, publish the text and picture
// now there; before reading, import what another program offers when one owns the desktop's
// clipboard. Both answer false when there is nothing to exchange.
bool publish_clipboard();
bool import_clipboard();

// The display of the process: chosen at first use from KINEMO_DISPLAY ("headless" or "x11"),
// else x11 when DISPLAY can be opened. The headless screen size comes from KINEMO_SCREEN
// ("WIDTHxHEIGHT", default 1280x1024); an X screen has its own.
Display& current();

std::unique_ptr<Display> make_headless_display(SIZE screen);

} // namespace kinemo::display
