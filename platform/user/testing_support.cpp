// Test support that must live in the platform library (it reaches the room's private state):
// pumping until idle, input at window coordinates, snapshots and BMP files.

#include <cstdio>
#include <cstring>
#include <fstream>

#include "display/display.h"
#include "gdi/gdi_seam.h"
#include "kinemo_testing_ui.h"
#include "user/user_private.h"

using namespace kinemo::user;

namespace kinemo::testing {

namespace {

POINT to_screen(HWND window, int x, int y)
{
    POINT p{x, y};
    if (window)
        ClientToScreen(window, &p);
    return p;
}

// Button 1 is the right one and 2 the middle one; 0 and every other value mean the left button.
UINT button_message(int button, bool down)
{
    switch (button) {
    case 1:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case 2:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    }
}

// Appends the lowest byte first: 54 in 4 bytes becomes 36 00 00 00 in hex. At most 4 bytes may be
// asked for, as shifting a 32-bit value by 32 is undefined.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The end of the vector is not checked here, so the caller must know that at + bytes fits. ReadBmp
// does: it requires 54 bytes first, and its last header read ends at byte 34.
uint32_t get_le(const std::vector<uint8_t>& in, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return v;
}

} // namespace

void MouseMove(HWND window, int x, int y)
{
    deliver_mouse(WM_MOUSEMOVE, to_screen(window, x, y), 0);
}

void MouseDown(HWND window, int x, int y, int button)
{
    POINT p = to_screen(window, x, y);
    deliver_mouse(WM_MOUSEMOVE, p, 0);
    deliver_mouse(button_message(button, true), p, 0);
}

void MouseUp(HWND window, int x, int y, int button)
{
    deliver_mouse(button_message(button, false), to_screen(window, x, y), 0);
}

void Click(HWND window, int x, int y)
{
    MouseDown(window, x, y, 0);
    MouseUp(window, x, y, 0);
}

void Drag(HWND window, POINT from, POINT to, int steps)
{
    // Each step is handled before the next, as a hand is slower than the program: a window
    // that takes the capture on the press gets the moves that follow.
    POINT start = to_screen(window, from.x, from.y);
    // Both ends are fixed in screen coordinates before the press, so a window that moves during
    // the drag does not shift the rest of the path.
    POINT end = to_screen(window, to.x, to.y);
    deliver_mouse(WM_MOUSEMOVE, start, 0);
    deliver_mouse(WM_LBUTTONDOWN, start, 0);
    PumpUntilIdle();
    steps = std::max(steps, 1);
    // Multiplying before dividing spreads the rounding: x from 10 to 20 in 4 steps gives 12, 15,
    // 17, 20. In the last step i equals steps, so it lands exactly on end.
    for (int i = 1; i <= steps; ++i) {
        deliver_mouse(
            WM_MOUSEMOVE,
            POINT{start.x + (end.x - start.x) * i / steps, start.y + (end.y - start.y) * i / steps},
            0);
        PumpUntilIdle();
    }
    deliver_mouse(WM_LBUTTONUP, end, 0);
    PumpUntilIdle();
}

void Wheel(HWND window, int delta)
{
    POINT p = to_screen(window, 0, 0);
    deliver_mouse(WM_MOUSEWHEEL, p, delta);
}

// Delivers the same path as Drag but never pumps between the steps, so handling whatever gets
// queued is left to the code that pumps next, such as a modal loop.
void QueueDrag(HWND window, POINT from, POINT to, int steps, bool cancel)
{
    POINT start = to_screen(window, from.x, from.y);
    POINT end = to_screen(window, to.x, to.y);
    deliver_mouse(WM_MOUSEMOVE, start, 0);
    deliver_mouse(WM_LBUTTONDOWN, start, 0);
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        deliver_mouse(
            WM_MOUSEMOVE,
            POINT{start.x + (end.x - start.x) * i / steps, start.y + (end.y - start.y) * i / steps},
            0);
    // Escape goes in after the last move and before the release, so the release still follows a
    // cancelled drag.
    if (cancel) {
        deliver_key(VK_ESCAPE, true);
        deliver_key(VK_ESCAPE, false);
    }
    deliver_mouse(WM_LBUTTONUP, end, 0);
}

void KeyDown(int virtualKey)
{
    deliver_key(virtualKey, true);
}

void KeyUp(int virtualKey)
{
    deliver_key(virtualKey, false);
}

void PressKey(int virtualKey)
{
    deliver_key(virtualKey, true);
    deliver_key(virtualKey, false);
}

void TypeText(const std::string& text)
{
    for (char c : text) {
        int vk;
        bool shift;
        if (c == '\n') {
            PressKey(VK_RETURN);
        } else if (char_to_key(c, &vk, &shift)) {
            // Shift is brought to the state that the character needs and put back after the key.
            // With Shift held, a character that needs none gives Shift up, key down, key up, Shift
            // down.
            bool held = (state().asyncKeys[VK_SHIFT] & 0x80) != 0;
            if (shift && !held)
                deliver_key(VK_SHIFT, true);
            if (!shift && held)
                deliver_key(VK_SHIFT, false);
            PressKey(vk);
            if (shift && !held)
                deliver_key(VK_SHIFT, false);
            if (!shift && held)
                deliver_key(VK_SHIFT, true);
        } else {
            deliver_char(static_cast<unsigned char>(c));
        }
    }
}

// Returns how many messages were removed, including those that IsDialogMessageA consumed.
int PumpUntilIdle()
{
    int handled = 0;
    MSG msg;
    // A bound keeps a window that invalidates itself on every paint from hanging a test.
    while (handled < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // Leaves before the removing call, so this function does not take WM_QUIT away from an
        // outer message loop.
        if (msg.message == WM_QUIT)
            break;
        // A hook may discard what the first look saw.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            continue;
        ++handled;
        // As a modal loop does: keyboard navigation for messages of a dialog.
        HWND root = msg.hwnd ? root_of(msg.hwnd) : nullptr;
        // True means the dialog has already processed the message; translating and dispatching it
        // as well would handle it twice.
        if (root && is_dialog(root) && IsDialogMessageA(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return handled;
}

// The pixels are cut out of the surface of the top-level window, even when a child is asked for.
// An unknown handle gives a default Snapshot.
Snapshot SnapshotWindow(HWND window)
{
    Snapshot snap;
    auto w = find(window);
    if (!w)
        return snap;
    auto top = find(root_of(window));
    ensure_surface(*top);
    // What is pending on this thread is painted first, so the snapshot shows the current state.
    for (int i = 0; i < 1000; ++i) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
            break;
        DispatchMessageA(&msg);
    }
    RECT r;
    GetWindowRect(window, &r);
    RECT topRect;
    GetWindowRect(top->handle, &topRect);
    // Screen coordinates become surface coordinates: a child at left 130 in a top window at left
    // 100 starts at column 30. Both rectangles are read after painting, whose handlers may have
    // moved the windows.
    OffsetRect(&r, -topRect.left, -topRect.top);
    const gdi::Surface& s = *top->surface;
    snap.width = r.right - r.left;
    snap.height = r.bottom - r.top;
    snap.pixels.assign(static_cast<size_t>(std::max(snap.width, 0)) * std::max(snap.height, 0), 0);
    for (int y = 0; y < snap.height; ++y)
        for (int x = 0; x < snap.width; ++x) {
            int sx = r.left + x, sy = r.top + y;
            // Parts of the window beyond the surface keep the 0 from assign. The mask drops the
            // top byte and leaves 24 bits of colour.
            if (sx >= 0 && sy >= 0 && sx < s.width && sy < s.height)
                snap.pixels[static_cast<size_t>(y) * snap.width + x] =
                    reinterpret_cast<const uint32_t*>(s.row(sy))[sx] & 0xFFFFFF;
        }
    return snap;
}

Snapshot SnapshotScreen()
{
    PumpUntilIdle();
    display::Image image = display::current().compose();
    Snapshot snap;
    snap.width = image.width;
    snap.height = image.height;
    snap.pixels = std::move(image.pixels);
    return snap;
}

bool WriteBmp(const Snapshot& snap, const std::string& path)
{
    if (snap.width <= 0 || snap.height <= 0 ||
        snap.pixels.size() != static_cast<size_t>(snap.width) * snap.height)
        return false;
    // Rows are padded to a multiple of 4 bytes: width 3 needs 9 bytes and gets a stride of 12.
    uint32_t stride = (static_cast<uint32_t>(snap.width) * 3 + 3) & ~3u;
    uint32_t imageBytes = stride * static_cast<uint32_t>(snap.height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put_le(out, 54 + imageBytes, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, static_cast<uint32_t>(snap.width), 4);
    put_le(out, static_cast<uint32_t>(snap.height), 4);
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    put_le(out, 0, 4);
    put_le(out, imageBytes, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    // A positive height in the header means that the bottom row is stored first. Each pixel goes
    // out low byte first, which is the blue, green, red order of the format.
    for (int y = snap.height - 1; y >= 0; --y) {
        size_t start = out.size();
        for (int x = 0; x < snap.width; ++x) {
            uint32_t p = snap.at(x, y);
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
        }
        while (out.size() - start < stride)
            out.push_back(0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

// Accepts only uncompressed 24-bit files with rows stored bottom up, the kind WriteBmp makes; when
// a check fails, snap is left untouched.
bool ReadBmp(const std::string& path, Snapshot* snap)
{
    if (!snap)
        return false;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> in((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M')
        return false;
    uint32_t offset = get_le(in, 10, 4);
    uint32_t headerSize = get_le(in, 14, 4);
    int32_t width = static_cast<int32_t>(get_le(in, 18, 4));
    int32_t height = static_cast<int32_t>(get_le(in, 22, 4));
    uint32_t bits = get_le(in, 28, 2);
    uint32_t compression = get_le(in, 30, 4);
    if (headerSize < 40 || bits != 24 || compression != 0 || width <= 0 || height <= 0 ||
        width > 16384 || height > 16384)
        return false;
    uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~3ull;
    // The offset is checked first, so the subtraction cannot wrap below zero. The 64-bit stride
    // keeps the product exact.
    if (offset > in.size() || stride * static_cast<uint64_t>(height) > in.size() - offset)
        return false;
    snap->width = width;
    snap->height = height;
    snap->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Undoes the bottom-up order: with a height of 3, y 0 reads stored row 2. The offset comes
        // from the file, so pixel data may start later than byte 54.
        size_t row = offset + static_cast<size_t>(stride) * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            size_t at = row + static_cast<size_t>(x) * 3;
            snap->pixels[static_cast<size_t>(y) * width + x] =
                in[at] | (in[at + 1] << 8) | (static_cast<uint32_t>(in[at + 2]) << 16);
        }
    }
    return true;
}

} // namespace kinemo::testing
