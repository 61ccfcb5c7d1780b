// A brush stroke on a private X server, driven by XTest: the loop grabs the pointer while it
// runs, lets it go after, and paints what the same stroke paints headless.

#include <drawing/paint_tools.h>
#include <drawing/shape_tools.h>

#include "scripted_input.h"

#include <model/frame.h>
#include <model/frame_set.h>

#include <palisk_guards.h>
#include <test_dibs.h>
#include <vdibcore/division_tables.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "display/tests/private_x_server.h"

namespace {

using namespace kinemo::display::testing;

// The drawing tests place the window here and give the layer the same size, so at zoom 1 a client
// point is an image pixel. Client (10, 20) is screen (50, 50), which is why the hand's moves add
// kLeft and kTop.
constexpr int kLeft = 40, kTop = 30, kWidth = 160, kHeight = 40;

// The view: a plain window on the screen, zoom 1.
class WindowView : public IToolView
{
  public:
    explicit WindowView(HWND window) : m_hWindow(window) {}
    HWND GetToolWindow() const override { return m_hWindow; }
    int GetZoom() const override { return 1; }
    void InvalidateViewRect(const RECT& rect) override { InvalidateRect(m_hWindow, &rect, FALSE); }
    void RedrawAllViews(const RECT&) override {}
    void ShowToolText(const char*) override {}
    bool PrepareChange(UINT) override { return true; }
    void MarkFrameRange(int) override {}

  private:
    HWND m_hWindow;
};

// A white 24-bit layer with its mask, settings and tool context, built alike for the screen run
// and the headless run so that their pixels can be compared. The context points at the settings in
// the same object, so a Layer must stay where it was built and not be copied.
struct Layer
{
    Layer()
    {
        set.SetSize(kWidth, kHeight);
        frame = set.InsertNewFrameAt(0);
        test_dibs::DibSpec image;
        image.width = kWidth;
        image.height = kHeight;
        image.bits = 24;
        image.pixel = [](int64_t, int64_t) { return 0xFFFFFFu; };
        frame->SetLayerImageHandle(test_dibs::MakeDib(image));
        frame->EnsureLayerMask(0, 0);
        settings.SetBrushSize(3);
        context.SetSettings(&settings);
        context.SetFrame(frame);
    }
    std::vector<uint8_t> Pixels() { return test_dibs::BlockBytes(frame->GetLayerImageHandle()); }

    CFrameSet set;
    CAnimFrame* frame = nullptr;
    CToolSettings settings;
    CToolContext context;
};

// The view's window at the tests' place, of a class of its own (a static control would let the
// mouse through to what lies below), once the server shows it.
void ShowViewWindow(const char* className, HBRUSH background, XHand& hand, HWND* window)
{
    // A class keeps the background it was first registered with, so each test passes a class name
    // of its own along with its brush.
    WNDCLASSA type{};
    type.lpfnWndProc = DefWindowProcA;
    type.hbrBackground = background;
    type.lpszClassName = className;
    RegisterClassA(&type);
    *window = CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight,
                              nullptr, nullptr, nullptr, nullptr);
    // A failed ASSERT leaves only this function, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_NE(*window, nullptr);
    ASSERT_TRUE(hand.ok());
    // The probe point, screen (45, 35), lies inside the window. A press sent before the server
    // shows the window there would go to whatever lies below.
    ASSERT_TRUE(pump_until([&] { return hand.window_at(kLeft + 5, kTop + 5) != 0; }));
}

// Takes the queue's messages until the button press on the window (false after 5 s without).
bool TakePress(HWND window)
{
    for (int round = 0; round < 1000; ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The press is taken off the queue and not dispatched, so the window procedure doesn't
            // see it. Other messages are dispatched, which lets the window paint meanwhile.
            if (message.message == WM_LBUTTONDOWN && message.hwnd == window)
                return true;
            DispatchMessageA(&message);
        }
        usleep(5000);
    }
    return false;
}

// Whether another client could grab the pointer now.
bool PointerIsFree(::Display* display)
{
    // The server refuses a grab while another client holds one, so the probe needs a connection
    // other than the one the tracking loop uses.
    const int grabbed = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    // A successful probe must give the pointer back, or it would itself be the grab that the next
    // probe finds. XSync then makes sure the server has handled the release before the answer is
    // returned.
    if (grabbed == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return grabbed == GrabSuccess;
}

TEST(DrawingPaintOnX11, AStrokeGrabsThePointerAndPaintsAsHeadless)
{
    test_dibs::EnsurePalisk();
    std::string why;
    const std::string& server = shared_server(&why);
    if (server.empty())
        GTEST_SKIP() << why;
    XHand hand(server);
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowViewWindow("DrawingX11View", nullptr, hand, &window));

    Layer onScreen;
    WindowView view(window);
    onScreen.context.m_pView = &view;
    // The stroke's start in client coordinates, the same spot as the hand's move to the window's
    // corner plus (10, 20).
    onScreen.context.m_position = {10, 20};
    hand.move(kLeft + 10, kTop + 20);
    hand.button(true);
    // The press reaches the window first (its handler would start the stroke); arriving inside
    // the loop it would end it.
    ASSERT_TRUE(TakePress(window));
    std::atomic<bool> grabbedDuring{false};
    // TrackMouseDrag keeps this thread busy until the button comes up, so the hand has to move on
    // a second thread.
    std::thread person([&] {
        ::Display* other = XOpenDisplay(server.c_str());
        // Gives the main thread time to enter the tracking loop before the first move arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int x = 10; x <= 130; x += 20) {
            hand.move(kLeft + x, kTop + 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // The probe must come before the release, because the release ends the loop and with it
        // the grab.
        grabbedDuring = !PointerIsFree(other);
        hand.button(false);
        XCloseDisplay(other);
    });
    CPaintTracker tracker;
    ASSERT_EQ(tracker.TrackMouseDrag(&onScreen.context, RGB(0, 0, 0), 0), VE_SUCCESS);
    person.join();
    EXPECT_TRUE(grabbedDuring) << "the pointer is grabbed while the stroke runs";
    EXPECT_EQ(GetCapture(), nullptr);
    ::Display* check = XOpenDisplay(server.c_str());
    ASSERT_NE(check, nullptr);
    // The ungrab may reach the server a little after the loop returns, so the check is repeated
    // while messages are pumped.
    EXPECT_TRUE(pump_until([&] { return PointerIsFree(check); })) << "and let go after";
    XCloseDisplay(check);

    // The same stroke headless.
    Layer headless;
    headless.context.m_position = {10, 20};
    // The script hands the loop the start point and one move straight to x = 130, where the hand
    // went in steps of 20. Both run along row 20, so they must cover the same pixels.
    std::vector<MSG> messages(3);
    messages[0].message = kToolReadCursorMessage;
    messages[0].wParam = 1;
    messages[0].lParam = MAKELPARAM(10, 20);
    messages[1].message = WM_MOUSEMOVE;
    messages[1].lParam = MAKELPARAM(130, 20);
    messages[2].message = WM_LBUTTONUP;
    drawing_test::ScriptedInput script(messages); // the same stroke, headless
    CPaintTracker scripted(&script);
    ASSERT_EQ(scripted.TrackMouseDrag(&headless.context, RGB(0, 0, 0), 0), VE_SUCCESS);
    // Column 70 is halfway between 10 and 130. Row 20 must be black there, while row 30 lies well
    // outside a brush of size 3 and must still be white.
    EXPECT_EQ(test_dibs::PixelAt(headless.Pixels(), 70, 20), 0u) << "the stroke paints";
    EXPECT_EQ(test_dibs::PixelAt(headless.Pixels(), 70, 30), 0xFFFFFFu);
    EXPECT_EQ(onScreen.Pixels(), headless.Pixels());
    DestroyWindow(window);
    FreeDivisionTables();
}

// The screen's pixels over the window (0x00RRGGBB, top row first).
std::vector<uint32_t> ScreenOf(::Display* display)
{
    std::vector<uint32_t> pixels;
    // Reading the root window gives what is really visible at that place, including anything drawn
    // over the window. On failure the result is empty, which the callers tell by its size.
    XImage* image = XGetImage(display, DefaultRootWindow(display), kLeft, kTop, kWidth, kHeight,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(uint32_t(image->f.get_pixel(image, x, y) & 0xFFFFFF));
    image->f.destroy_image(image);
    return pixels;
}

TEST(DrawingPaintOnX11, ALineDragShowsItsOutlineAndPaintsAsHeadless)
{
    test_dibs::EnsurePalisk();
    std::string why;
    const std::string& server = shared_server(&why);
    if (server.empty())
        GTEST_SKIP() << why;
    XHand hand(server);
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        ShowViewWindow("DrawingX11LineView", HBRUSH(GetStockObject(WHITE_BRUSH)), hand, &window));
    ::Display* eye = XOpenDisplay(server.c_str());
    ASSERT_NE(eye, nullptr);
    // The reference picture may be taken only once the white background has reached the screen.
    // Pixel (70, 20) is at index 160 * 20 + 70 = 3270.
    pump_until([&] {
        const std::vector<uint32_t> shown = ScreenOf(eye);
        return !shown.empty() && shown[size_t(kWidth) * 20 + 70] == 0xFFFFFF;
    });
    const std::vector<uint32_t> before = ScreenOf(eye);

    Layer onScreen;
    WindowView view(window);
    onScreen.context.m_pView = &view;
    hand.move(kLeft + 10, kTop + 20);
    hand.button(true);
    ASSERT_TRUE(TakePress(window));
    // Written by the person thread and read only after join, so it needs no lock.
    std::vector<uint32_t> during;
    std::thread person([&] {
        ::Display* other = XOpenDisplay(server.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int x = 10; x <= 130; x += 20) {
            hand.move(kLeft + x, kTop + 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // Leaves time for the outline of the last move to be drawn. The picture is taken before
        // the release, which ends the drag and removes the outline.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        during = ScreenOf(other);
        hand.button(false);
        XCloseDisplay(other);
    });
    CShapeTool line(kToolLine, kToolNameLine, kShapeLine);
    ToolEvent press;
    press.point = {10, 20};
    ASSERT_EQ(ApplyTool(&onScreen.context, &line, press), VE_SUCCESS);
    person.join();
    EXPECT_EQ(GetCapture(), nullptr);
    // The outline ran along the drag and is gone again.
    ASSERT_EQ(during.size(), before.size());
    // Row 20 lies on the dragged line and must differ from the reference, while row 30 lies off it
    // and must not.
    EXPECT_NE(during[size_t(kWidth) * 20 + 70], before[size_t(kWidth) * 20 + 70]);
    EXPECT_EQ(during[size_t(kWidth) * 30 + 70], before[size_t(kWidth) * 30 + 70]);
    // Waits until the removal of the outline shows on the screen. The check below gives the
    // verdict, so a timeout here fails there.
    pump_until([&] { return ScreenOf(eye) == before; });
    EXPECT_EQ(ScreenOf(eye), before);
    XCloseDisplay(eye);

    Layer headless;
    drawing_test::ScriptedInput script;
    script.Move(130, 20);
    script.Push(WM_LBUTTONUP, 0, MAKELPARAM(130, 20));
    CShapeTool scripted(kToolLine, kToolNameLine, kShapeLine, &script);
    ASSERT_EQ(ApplyTool(&headless.context, &scripted, press), VE_SUCCESS);
    // The test sets no colour for the line, so it asks only that the pixel is no longer white.
    EXPECT_NE(test_dibs::PixelAt(headless.Pixels(), 70, 20), 0xFFFFFFu) << "the line paints";
    EXPECT_EQ(test_dibs::PixelAt(headless.Pixels(), 70, 30), 0xFFFFFFu);
    EXPECT_EQ(onScreen.Pixels(), headless.Pixels());
    DestroyWindow(window);
}

} // namespace
