#pragma once
// What tests use to drive the window room: responders for modal user interface, input at
// window coordinates, pumping until idle, the message log, key state, and snapshots.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "windef.h"

namespace kinemo::testing {

// ---- Message boxes ----------------------------------------------------------------------------

// One message box as the caller asked for it; window is the box itself while it is open.
struct MessageBoxCall
{
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
    HWND window = nullptr;
};

// Answers the button the test chooses (IDOK, IDCANCEL ...); the box presses that button.
using MessageBoxResponder = std::function<int(const MessageBoxCall&)>;

// Installs a responder for every thread and answers the one it replaces; an empty responder
// restores the default answer (the box's default button, with "caption: text" on standard error).
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// Installs a responder for the length of a scope.
class ScopedMessageBoxResponder
{
  public:
    explicit ScopedMessageBoxResponder(MessageBoxResponder responder)
        : m_previous(SetMessageBoxResponder(std::move(responder)))
    {
    }
    ~ScopedMessageBoxResponder() { SetMessageBoxResponder(std::move(m_previous)); }
    ScopedMessageBoxResponder(const ScopedMessageBoxResponder&) = delete;
    ScopedMessageBoxResponder& operator=(const ScopedMessageBoxResponder&) = delete;

  private:
    MessageBoxResponder m_previous;
};

// ---- Modal dialogs ------------------------------------------------------------------------------

// Runs inside the modal loop of a dialog once it is shown; it may set controls, inject input
// and press buttons. A dialog still open when its script returns keeps running its loop.
// Without a screen, a modal dialog whose queue is idle with no timers (nothing can answer it
// any more) is cancelled (IDCANCEL), with a line on standard error.
using DialogScript = std::function<void(HWND dialog)>;

// Installs a script for every modal dialog (empty: none) and answers the one it replaces.
DialogScript SetDialogScript(DialogScript script);

class ScopedDialogScript
{
  public:
    explicit ScopedDialogScript(DialogScript script)
        : m_previous(SetDialogScript(std::move(script)))
    {
    }
    ~ScopedDialogScript() { SetDialogScript(std::move(m_previous)); }
    ScopedDialogScript(const ScopedDialogScript&) = delete;
    ScopedDialogScript& operator=(const ScopedDialogScript&) = delete;

  private:
    DialogScript m_previous;
};

// ---- Menus ------------------------------------------------------------------------------------

// Runs inside the modal loop of a popup menu or menu bar once it is open, with the popup window
// shown last (null for a bar alone) and the menu tracked; it may inject input (GetMenuItemRect
// gives an item's screen rectangle) or call EndMenu. Without a screen, a menu still open when
// its queue is idle with no timers is closed with nothing chosen.
using MenuScript = std::function<void(HWND popup, HMENU menu)>;

// Installs a script for every menu (empty: none) and answers the one it replaces.
MenuScript SetMenuScript(MenuScript script);

// From a menu script: ends the menu as if the item with that command were clicked; false (and
// the menu stays open) when no enabled item of the tracked menu or its submenus has it.
bool ChooseMenuCommand(UINT command);

class ScopedMenuScript
{
  public:
    explicit ScopedMenuScript(MenuScript script) : m_previous(SetMenuScript(std::move(script))) {}
    ~ScopedMenuScript() { SetMenuScript(std::move(m_previous)); }
    ScopedMenuScript(const ScopedMenuScript&) = delete;
    ScopedMenuScript& operator=(const ScopedMenuScript&) = delete;

  private:
    MenuScript m_previous;
};

// ---- Focus and keys -----------------------------------------------------------------------------

// Sets the window that GetFocus answers on the calling thread without focus messages.
void SetFocusForTesting(HWND window);

// Sets a key as held or released for GetKeyState (this thread) and GetAsyncKeyState.
void SetKeyStateForTesting(int virtualKey, bool down);

// ---- Screen -------------------------------------------------------------------------------------

// Sets the work area GetMonitorInfoA and SPI_GETWORKAREA answer (screen coordinates); nullptr
// gives the display's own back.
void SetWorkAreaForTesting(const RECT* area);

// ---- Input at window coordinates (client coordinates of the window)
// ------------------------------

void MouseMove(HWND window, int x, int y);
void MouseDown(HWND window, int x, int y, int button = 0); // 0 left, 1 right, 2 middle
void MouseUp(HWND window, int x, int y, int button = 0);
void Click(HWND window, int x, int y);
// Press, moves and release, each handled before the next (the calling thread pumps).
void Drag(HWND window, POINT from, POINT to, int steps = 4);
void Wheel(HWND window, int delta);
// A whole drag queued at once, nothing handled yet: the press at from (the window's client
// coordinates), moves in steps to to, then the release there, or Escape instead when cancel
// is set; a drag loop started inside the press handler takes it all.
void QueueDrag(HWND window, POINT from, POINT to, int steps = 4, bool cancel = false);
void KeyDown(int virtualKey);
void KeyUp(int virtualKey);
void PressKey(int virtualKey); // down and up
void TypeText(const std::string& text);

// ---- Dropped files --------------------------------------------------------------------------

// An HDROP block (8-bit names) as a drop or the clipboard's CF_HDROP holds it.
HGLOBAL MakeFileDrop(const std::vector<std::string>& files, POINT point, bool nonClient = false);
// Drops files at a point of a window (client coordinates): WM_DROPFILES is posted to it or its
// nearest ancestor that accepts files; false when none does.
bool DropFiles(HWND window, const std::vector<std::string>& files, POINT point);

// ---- Pumping and time
// -----------------------------------------------------------------------------

// Handles messages of the calling thread until none is ready (timers not yet due stay); the
// messages of a dialog go through IsDialogMessageA, as in a modal loop.
// Answers the number of messages handled; stops at a WM_QUIT, which it leaves posted.
int PumpUntilIdle();

// The earliest due time of the calling thread's timers; false when it has none.
bool NextTimerDue(uint64_t* due);

// Wakes every waiting queue, for a virtual clock that moved.
void NotifyClockAdvanced();

// ---- Message log --------------------------------------------------------------------------------

struct LoggedMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posted; // dispatched from the queue (else sent)
};

// Records every message a window procedure receives into log until StopMessageLog.
void StartMessageLog(std::vector<LoggedMessage>* log);
void StopMessageLog();

// How many input messages and pieces of raw input from the desktop were put into any thread's
// input queue so far: input that reaches its window in one trip adds one per message.
uint64_t InputQueuedCount();

// ---- Snapshots ----------------------------------------------------------------------------------

// A 32-bit picture, 0x00RRGGBB per pixel, top row first.
struct Snapshot
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The whole window as drawn on its top-level surface (after pending painting).
Snapshot SnapshotWindow(HWND window);
// The composed screen of the display.
Snapshot SnapshotScreen();
// Writes and reads an uncompressed 24-bit BMP; false on any error or malformed file.
bool WriteBmp(const Snapshot& snapshot, const std::string& path);
bool ReadBmp(const std::string& path, Snapshot* snapshot);

// ---- Help requests
// --------------------------------------------------------------------------------

struct HelpRequest
{
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
// Every WinHelpA call so far, oldest first; ClearHelpRequests forgets them.
std::vector<HelpRequest> HelpRequests();
void ClearHelpRequests();

} // namespace kinemo::testing
