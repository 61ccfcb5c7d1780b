#pragma once
// The X11 display's class, shared by its files: the connection and event loop
// (x11_display.cpp), the windows and their pictures (x11_surface.cpp), input, cursors and the
// capture's grab (x11_input.cpp), and the clipboard's selections (x11_clipboard.cpp).
//
// Lock order: the display mutex is taken before Xlib's own lock and is never held while the
// window room is called. Window procedures never run on the event thread: what it reads goes
// through the window room's input seam to the owning thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/configure_echo.h"
#include "display/x11_display.h"
#include "user/input.h"

// Xlib last: its macros (None, Bool, Status) must not reach the layer's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

namespace kinemo::display {

// The error code of the last X request that failed, for the few whose failure is looked at.
extern std::atomic<int> g_last_x_error __attribute__((visibility("hidden")));

// What the display keeps of one top-level window.
struct __attribute__((visibility("hidden"))) Shown
{
    ::Window xid = 0;
    RECT rect{};   // the layer's window rectangle, screen coordinates
    RECT insets{}; // frame and caption the window manager draws instead of the layer
    bool visible = false;
    bool mapped = false;
    bool overrideRedirect = false;
    bool takesFocus = false; // an override-redirect window the program may activate
    std::shared_ptr<gdi::Surface> surface;
    int x = 0, y = 0, width = 0, height = 0; // the X window's geometry as last set or seen
    ConfigureEchoes echoes;                  // geometries asked for and not yet reported
    std::string title;
    unsigned long cursor = 0; // the X cursor defined on the window, 0 for the parent's
};

// What update() needs to know about a window, read from the window room before locking.
struct Facts
{
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    std::string title;
};

// Hidden: the class is the display room's own, not part of what the library exports.
class __attribute__((visibility("hidden"))) X11Display final : public Display
{
  public:
    X11Display(::Display* dpy, XVisualInfo visual);
    ~X11Display() override;

    // The display the process runs on now, nullptr once it is gone.
    static X11Display* live();

    const char* name() const override { return "x11"; }
    SIZE screen_size() const override { return m_screen; }
    void update(const std::vector<TopLevel>& all) override;
    void surface_changed(HWND window, const RECT& rect) override;
    Image compose() const override { return m_headless->compose(); }
    bool shares_clipboard() const override { return true; }
    void capture_changed(HWND window) override;
    RECT work_area() override;
    void move_pointer(POINT at, uint64_t warp) override;
    void clip_pointer(const RECT* rect, HWND top) override;
    void cursor_changed(HWND top) override;
    void drag_status(uint64_t session, unsigned long effect) override;
    void drag_finished(uint64_t session, unsigned long effect) override;
    bool drag_data(uint64_t session, const std::string& type, std::vector<uint8_t>* out) override;
    bool foreign_at(POINT screen) override;
    bool drag_out_begin(const std::vector<std::string>& types) override;
    unsigned long drag_out_move(POINT screen) override;
    void drag_out_leave() override;
    bool drag_out_drop() override;
    bool drag_out_done(unsigned long* effect) override;
    bool offer_clipboard(const ClipboardOffer& offer) override;
    bool foreign_offer(ClipboardOffer* offer, uint64_t* generation) override;
    bool foreign_data(ClipboardKind kind, ClipboardContents* out) override;
    void hand_over_clipboard() override;

    // What tests look at: the X cursor of a window, a cursor-font cursor, whether pictures go
    // through shared memory, and a round trip that makes every picture sent reach the server.
    unsigned long cursor_of(HWND top);
    unsigned long font_cursor_for_testing(unsigned int shape);
    bool uses_shared_memory() const { return m_shm; }
    void sync();

  private:
    // x11_display.cpp: the connection and the event thread.
    void run();
    void handle(XEvent& e);
    bool lookup(::Window xid, HWND* window, POINT* origin);
    void flush();
    void wake();

    // x11_surface.cpp: the X windows and what they show.
    void place(const TopLevel& t, const Facts& f, Shown& s);
    void exposed(const XExposeEvent& e);
    void put(const Shown& s, RECT r);
    bool ensure_shm(size_t bytes);
    void release_shm();

    // x11_input.cpp: input, activation and moves for the owning threads, cursors, the grab.
    void button_event(const XButtonEvent& e);
    void motion_event(const XMotionEvent& e);
    void key_event(XKeyEvent& e);
    void focus_event(const XFocusChangeEvent& f, bool gained);
    void configured(const XConfigureEvent& c);
    void mouse(HWND top, UINT message, POINT at, int wheel,
               uint64_t warp = user::RawInput::kUnstamped);
    void moved(HWND window);
    void activation(HWND top, bool gained, unsigned long serial);
    void show_cursor(HWND top);
    void follow_capture();
    ::Cursor font_cursor_shape(unsigned int shape);
    ::Cursor font_cursor(HCURSOR cursor);
    ::Cursor image_cursor(const user::CursorImage& image);
    ::Cursor blank_cursor();

    // x11_drag.cpp: drags of other programs over our windows (XDND).
    void drag_message(const XClientMessageEvent& e);
    void make_drag_aware(::Window xid);
    void send_to_source(::Window source, Atom type, const long data[5]);
    std::string atom_name(Atom atom);
    ::Window drag_target_at(int x, int y, int* version, ::Window* proxy);
    std::vector<::Window> windows_at(int x, int y);
    bool ours(::Window xid) const;
    void send_drag_out(Atom type, long l1, long l2, long l3, long l4);
    void send_drag_out_position();
    void drag_out_status(const long data[5]);
    void drag_out_finished(const long data[5]);
    bool drag_out_request(const XSelectionRequestEvent& r);
    // Our drag over another program's window.
    struct DragOut
    {
        bool active = false;
        DWORD thread = 0;
        std::vector<Atom> types;
        ::Window target = 0; // the window under the pointer that takes drops
        ::Window proxy = 0;  // where its messages go
        int version = 0;
        bool waiting = false; // a position not yet answered
        bool pending = false; // a newer position to send when it is
        int x = 0, y = 0;
        bool accepted = false;
        bool dropped = false;
        bool finished = false;
        unsigned long effect = 0;
    };
    // The drag of another program over one of our top-level windows, enter to drop or leave.
    struct DragIn
    {
        uint64_t session = 0;
        ::Window source = 0;
        ::Window target = 0; // our X window the source talks to
        HWND top = nullptr;
        DWORD thread = 0;
        int version = 0;
        ::Time time = 0; // of the last position or the drop, to convert the data with
        bool dropped = false;
    };

    // x11_clipboard.cpp: the CLIPBOARD selection, both ways, also in pieces.
    struct Transfer
    {
        Atom selection = 0;
        Atom target = 0;
        bool pending = false;
        bool incremental = false;
        bool done = false;
        bool ok = false;
        uint64_t progress = 0;
        Atom type = 0;
        std::vector<uint8_t> data;
    };
    // Answers sent in pieces, oldest first.
    struct Outgoing
    {
        ::Window requestor;
        Atom property;
        Atom type;
        std::vector<uint8_t> data;
        size_t offset;
    };
    // A request of another program waiting for the owner thread's render.
    struct Request
    {
        ::Window requestor;
        Atom selection;
        Atom target;
        Atom property;
        ::Time time;
    };
    static constexpr size_t kPieceBytes = size_t(256) << 10;
    static constexpr size_t kMaxOutgoing = 8;
    void answer_request(const Request& r, const ClipboardContents& rendered);
    void put_answer(const Request& r, Atom type, std::vector<uint8_t> data);
    void notify(const Request& r, Atom property);
    // One target of a selection (CLIPBOARD unless given), converted at the time given.
    bool transfer(Atom target, std::vector<uint8_t>* data, Atom* type, Atom selection = 0,
                  ::Time time = CurrentTime);
    bool read_property(std::vector<uint8_t>* out, Atom* type, int* format);
    void transfer_arrived(bool notify, Atom target, Atom property, Atom selection = 0);
    void selection_request(const XSelectionRequestEvent& r);
    void selection_cleared(const XSelectionClearEvent& e);
    void property_changed(const XPropertyEvent& e);
    void next_piece(::Window requestor, Atom property);

    ::Display* m_dpy;
    int m_screenNumber;
    ::Window m_root;
    XVisualInfo m_visual;
    SIZE m_screen{};
    GC m_gc;
    Atom m_wmProtocols, m_wmDelete, m_motifHints;
    Atom m_workArea, m_currentDesktop; // the window manager's, on the root window
    Atom m_clipboard, m_targets, m_utf8, m_text, m_textPlainUtf8, m_imageBmp, m_incr, m_uriList;
    Atom m_transferProperty;
    Atom m_clipboardManager, m_saveTargets;
    Atom m_xdndAware, m_xdndEnter, m_xdndPosition, m_xdndStatus, m_xdndLeave, m_xdndDrop,
        m_xdndFinished, m_xdndSelection, m_xdndTypeList, m_xdndActionCopy, m_xdndActionMove;
    DragIn m_dragIn;   // guarded by m_mutex
    DragOut m_dragOut; // guarded by m_mutex
    Atom m_xdndProxy = 0;
    uint64_t m_dragSessions = 0;
    int m_xkbEvent = -1;
    int m_xfixesEvent = -1; // XFixes' first event: the clipboard's owner changed
    std::atomic<uint64_t> m_ownerChanges{0};
    uint64_t m_ownerChangesSeen = 0; // guarded by m_transferMutex
    ::Window m_selectionWindow = 0;
    // Shared memory for pictures, when the server takes it.
    std::atomic<bool> m_shm{false};
    XShmSegmentInfo m_shmInfo{};
    size_t m_shmBytes = 0;
    // Cursors by cursor-font shape, and the invisible one.
    std::map<unsigned int, ::Cursor> m_cursors;
    // Cursors with a picture by handle, each made once (0: none, the font's shape instead).
    std::map<uintptr_t, ::Cursor> m_imageCursors;
    ::Cursor m_blankCursor = 0;
    // Keyboard focus: the window the program last gave it to, the serial of that request, and
    // the window of ours that holds it on the desktop.
    HWND m_focusAsked = nullptr;
    unsigned long m_focusSerial = 0;
    std::atomic<HWND> m_xFocus{nullptr};
    // The clipboard: what the process offers, and the one transfer from another program.
    ClipboardOffer m_offer;
    bool m_offering = false;
    // Another program's clipboard: its owner window, the targets it offers (read once per
    // owner) and the generation of that owner. Guarded by m_transferMutex.
    ::Window m_foreignOwner = 0;
    std::vector<Atom> m_foreignTargets;
    uint64_t m_foreignGeneration = 0;
    // The hand-over to the clipboard manager at the end: everything rendered before, answered
    // from here on the event thread, and whether the manager said it has taken it.
    bool m_handingOver = false;
    ClipboardContents m_saved;
    bool m_handedOver = false;
    std::condition_variable m_handOverCv;
    std::vector<Outgoing> m_outgoing;
    std::mutex m_transferMutex;      // one transfer at a time
    std::mutex m_transferStateMutex; // guards m_transfer, taken before m_mutex
    std::condition_variable m_transferCv;
    Transfer m_transfer;
    std::unique_ptr<Display> m_headless; // the composition the layer's snapshots read
    std::mutex m_mutex;
    std::map<HWND, Shown> m_windows;
    std::map<HWND, RECT> m_moves; // where the window manager put windows, not yet followed
    std::vector<::Window> m_order;
    // The request that last warped the pointer and the window room's count of warps then:
    // motion the server reported before that request is stamped as older.
    unsigned long m_warpSerial = 0;
    uint64_t m_warps = 0;
    HWND m_captureTop = nullptr; // top-level of the window holding the capture
    // ClipCursor: the rectangle (root coordinates) and the top-level taking the pointer's
    // input meanwhile; the grab is confined to an input-only window over the rectangle.
    bool m_clipping = false;
    RECT m_clip{};
    HWND m_clipTop = nullptr;
    ::Window m_confineWindow = 0;
    bool m_clipMoved = false; // the rectangle changed since the grab was asked
    ::Window m_grabAsked = 0; // the X window the pointer grab was last asked for
    ::Window m_confineAsked = 0;
    bool m_grabbed = false;
    std::vector<uint32_t> m_pixels;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace kinemo::display
