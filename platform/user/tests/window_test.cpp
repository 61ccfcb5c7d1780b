/*
 * Drives windows through creation, messages, timers, painting, input and frame geometry, and
 * compares what the Win32 calls did with exact expectations. A typical test gives MakeWindow a
 * handler that logs what reaches the window, acts on the window, and then checks the log. Sent
 * messages run inside the call, but posted ones, paints and timers need a pump: a message loop,
 * PumpUntilIdle or the virtual clock. Queue, focus and capture belong to the thread and outlast a
 * test, so tests that make windows also destroy them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "testing/virtual_clock.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

struct Recorded
{
    UINT message;
    WPARAM wParam;
};

// The returned handler keeps the log by pointer, so the vector must outlive the window, while the
// list of messages is copied into it. It only observes: it returns 0 and leaves the bool alone. A
// message named twice in the list would be logged twice.
kinemo::user::test::Handler Recorder(std::vector<Recorded>* log, std::vector<UINT> interesting)
{
    return [log, interesting](HWND, UINT m, WPARAM w, LPARAM, bool*) {
        for (UINT i : interesting)
            if (i == m)
                log->push_back({m, w});
        return LRESULT{0};
    };
}

// Drops the parameters, so that a test can compare the order of messages alone.
std::vector<UINT> MessagesOf(const std::vector<Recorded>& log)
{
    std::vector<UINT> out;
    for (const Recorded& r : log)
        out.push_back(r.message);
    return out;
}

TEST(UserWindows, CreationSendsTheMessagesInOrderAndDestructionReachesChildrenFirst)
{
    std::vector<std::string> order;
    // Makes one handler per window, all writing to the same list, so the order between windows
    // shows. The name is copied because the parameter is gone once the factory returns.
    auto named = [&](std::string name) {
        return [&order, name](HWND, UINT m, WPARAM, LPARAM, bool*) {
            if (m == WM_NCCREATE)
                order.push_back(name + ":nccreate");
            if (m == WM_CREATE)
                order.push_back(name + ":create");
            if (m == WM_DESTROY)
                order.push_back(name + ":destroy");
            if (m == WM_NCDESTROY)
                order.push_back(name + ":ncdestroy");
            return LRESULT{0};
        };
    };
    HWND parent = MakeWindow(named("parent"));
    HWND child = MakeWindow(named("child"), WS_CHILD | WS_VISIBLE, parent, {0, 0, 10, 10}, 7);
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), parent);
    // The last argument of MakeWindow came through as the control id.
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), child);
    // Only the parent is destroyed here; the child has to go with it.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(parent));
    // WM_DESTROY runs down from parent to child and WM_NCDESTROY comes back up, so a parent
    // handling WM_DESTROY still has its children, and its own WM_NCDESTROY is the last message of
    // all.
    EXPECT_EQ(order, (std::vector<std::string>{"parent:nccreate", "parent:create", "child:nccreate",
                                               "child:create", "parent:destroy", "child:destroy",
                                               "child:ncdestroy", "parent:ncdestroy"}));
}

// An owned popup is a top-level window: walking the owner's children never meets it, and once
// it is gone no walk hands out its handle.
TEST(UserWindows, AnOwnedPopupIsNoChildOfItsOwner)
{
    HWND owner = MakeWindow(nullptr);
    HWND child = MakeWindow(nullptr, WS_CHILD | WS_VISIBLE, owner, {0, 0, 10, 10}, 7);
    HWND popup = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, owner, {20, 20, 60, 60});
    ASSERT_TRUE(IsWindow(popup));
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetWindow(owner, GW_CHILD), child);
    // The child is the only sibling in the list; a popup linked in by mistake would turn up here.
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);
    EXPECT_FALSE(IsChild(owner, popup));
    DestroyWindow(popup);
    // The same walk again after the popup is gone: its handle must not appear at the head or
    // behind the child.
    EXPECT_EQ(GetWindow(owner, GW_CHILD), child);
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);
    // A second popup that is still alive when the owner goes, to show that owned windows and
    // children both end with it.
    HWND second = MakeWindow(nullptr, WS_POPUP, owner, {20, 20, 60, 60});
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(second)); // owned windows go with their owner
    EXPECT_FALSE(IsWindow(child));
}

TEST(UserWindows, SubclassingThroughSetWindowLongPtrSeesMessagesFirst)
{
    HWND window = MakeWindow(nullptr);
    // Static, because a lambda can only become a WNDPROC when it captures nothing. The list is
    // cleared below since statics keep their contents when the test is repeated in one process.
    static WNDPROC original;
    static std::vector<UINT> seen;
    seen.clear();
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    WNDPROC sub = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        seen.push_back(m);
        // Answered here without the original procedure, so the 42 can only come from the subclass.
        if (m == WM_USER + 1)
            return 42;
        // The rest must be passed on, or the window would neither store nor return its text.
        return CallWindowProcA(original, w, m, wp, lp);
    };
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub));
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 0, 0), 42);
    SetWindowTextA(window, "Renamed");
    char text[32];
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "Renamed");
    // Setting and getting the text are messages too, so the subclass sees them, in the order of
    // the calls.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_SETTEXT, WM_GETTEXT}));
    EXPECT_EQ(FindWindowA("KinemoTestWindow", "Renamed"), window);
    DestroyWindow(window);
}

TEST(UserMessages, PostedMessagesArriveInOrderAndWmQuitEndsTheLoop)
{
    std::vector<Recorded> log;
    HWND window = MakeWindow(Recorder(&log, {WM_USER + 4, WM_APP + 0xC0, WM_APP + 0xC3}));
    PostMessageA(window, WM_APP + 0xC0, 1, 0);
    PostMessageA(window, WM_USER + 4, 2, 0);
    PostMessageA(window, WM_APP + 0xC3, 3, 0);
    // WM_QUIT is handed out after the posted messages, so the three above are dispatched before
    // the loop ends.
    PostQuitMessage(5);
    MSG msg;
    int result;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error. Both end the loop, and the check of
    // result below tells them apart.
    while ((result = GetMessageA(&msg, nullptr, 0, 0)) > 0)
        DispatchMessageA(&msg);
    EXPECT_EQ(result, 0);
    // The exit code given to PostQuitMessage travels in wParam.
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(MessagesOf(log), (std::vector<UINT>{WM_APP + 0xC0, WM_USER + 4, WM_APP + 0xC3}));
    DestroyWindow(window);
}

TEST(UserMessages, PeekWithoutRemovingLeavesTheMessage)
{
    HWND window = MakeWindow(nullptr);
    PostMessageA(window, WM_USER + 9, 0, 0);
    MSG msg;
    // The filter names one window and a range of one message, so nothing else in the queue can
    // answer. The first look leaves the message, the second takes it, the third finds nothing.
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_USER + 9, WM_USER + 9, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_USER + 9, WM_USER + 9, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_USER + 9, WM_USER + 9, PM_REMOVE));
    DestroyWindow(window);
}

TEST(UserMessages, AWorkerThreadPostsToAWindowOfTheInterfaceThread)
{
    std::vector<Recorded> log;
    HWND window = MakeWindow(Recorder(&log, {0x6F0}));
    // The handler runs on the thread that made the window, not on this one, so the log is touched
    // by one thread only and needs no lock.
    std::thread worker([&] {
        for (WPARAM step = 1; step <= 3; ++step)
            PostMessageA(window, 0x6F0, step * 10, 0);
    });
    // Joining before the pump puts all three messages in the queue, so one pump is enough.
    worker.join();
    PumpUntilIdle();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].wParam, 10u);
    EXPECT_EQ(log[2].wParam, 30u);
    DestroyWindow(window);
}

TEST(UserMessages, SendingAcrossThreadsWaitsAndHandlesSendsToTheWaitingThread)
{
    // The worker sends to the interface window, whose handler sends back to a worker window:
    // neither thread may deadlock.
    std::atomic<HWND> workerWindow{nullptr};
    std::atomic<bool> stop{false};
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
        if (m == WM_USER + 20) {
            *handled = true;
            // Sends back while the worker is itself blocked in SendMessageA. The worker must serve
            // this call inside its own wait, or both threads would stand still.
            return SendMessageA(workerWindow.load(), WM_USER + 21, w, 0) + 1;
        }
        return 0;
    });
    LRESULT answer = 0;
    std::thread worker([&] {
        // Made on the worker, so that its procedure runs there. The handle is stored before the
        // send below, so the other handler finds it set.
        workerWindow = MakeWindow(
            [](HWND, UINT m, WPARAM w, LPARAM, bool* handled) -> LRESULT {
                if (m == WM_USER + 21) {
                    *handled = true;
                    return static_cast<LRESULT>(w * 2);
                }
                return 0;
            },
            WS_POPUP);
        // 20 goes to the interface window and on to the worker window, which doubles it to 40; the
        // first handler adds 1 and the answer is 41.
        answer = SendMessageA(window, WM_USER + 20, 20, 0);
        // A window can only be destroyed by the thread that made it.
        DestroyWindow(workerWindow);
        // Set before the post: a loop woken first could still read false and go back to sleep in
        // WaitMessage.
        stop = true;
        PostMessageA(window, WM_NULL, 0, 0); // wakes the loop below
    });
    // Keeps the interface thread taking messages, since a message sent from another thread is only
    // handled when the receiver looks at its queue or waits for a message.
    while (!stop) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        else
            WaitMessage();
    }
    // After the join the plain variable answer can be read without a race.
    worker.join();
    EXPECT_EQ(answer, 41);
    DestroyWindow(window);
}

TEST(UserMessages, TranslateMessageTurnsKeysIntoCharacters)
{
    std::vector<Recorded> log;
    HWND window = MakeWindow(Recorder(&log, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    // Keys go to the window with the focus, so without this the log would stay empty.
    SetFocus(window);
    kinemo::testing::TypeText("a!");
    PumpUntilIdle();
    std::vector<WPARAM> chars;
    // Only the characters are compared in full; of the key messages it is enough that a WM_KEYDOWN
    // came first.
    for (const Recorded& r : log)
        if (r.message == WM_CHAR)
            chars.push_back(r.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', '!'}));
    EXPECT_EQ(log.front().message, static_cast<UINT>(WM_KEYDOWN));
    DestroyWindow(window);
}

TEST(UserMessages, RegisteredMessagesAreStablePerName)
{
    UINT a = RegisterWindowMessageA("Kinemo.Test.Message");
    // Registered messages lie from 0xC000 up to 0xFFFF, clear of the WM_USER and WM_APP ranges.
    EXPECT_GE(a, 0xC000u);
    // The name is compared without regard to case.
    EXPECT_EQ(RegisterWindowMessageA("kinemo.test.message"), a);
    EXPECT_NE(RegisterWindowMessageA("Kinemo.Other"), a);
}

TEST(UserTimers, TimersFireAtTheirVirtualTimesAndStopAfterKillTimer)
{
    kinemo::testing::VirtualClock clock;
    std::vector<std::pair<UINT_PTR, uint64_t>> fired;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM w, LPARAM, bool*) {
        // Reads the clock inside the handler, so the log shows the time of delivery. A clock that
        // jumped straight to the end before pumping would log start + 1000 for every entry.
        if (m == WM_TIMER)
            fired.emplace_back(w, clock.now_milliseconds());
        return LRESULT{0};
    });
    uint64_t start = clock.now_milliseconds();
    SetTimer(window, 25, 250, nullptr);
    SetTimer(window, 323, 500, nullptr);
    clock.AdvanceAndPump(1000);
    // Intervals of 250 and 500 over 1000 give four and two firings. At 500 and at 1000 both are
    // due, and timer 25 comes first each time.
    std::vector<std::pair<UINT_PTR, uint64_t>> expected = {{25, start + 250},  {25, start + 500},
                                                           {323, start + 500}, {25, start + 750},
                                                           {25, start + 1000}, {323, start + 1000}};
    EXPECT_EQ(fired, expected);
    KillTimer(window, 25);
    fired.clear();
    clock.AdvanceAndPump(600);
    // The clock goes from 1000 to 1600 after the start: timer 323 is due at 1500 and not again
    // until 2000, and timer 25 is dead.
    EXPECT_EQ(fired, (std::vector<std::pair<UINT_PTR, uint64_t>>{{323, start + 1500}}));
    KillTimer(window, 323);
    fired.clear();
    clock.AdvanceAndPump(2000);
    EXPECT_TRUE(fired.empty());
    DestroyWindow(window);
}

TEST(UserTimers, SetTimerWithTheSameIdReplacesTheTimer)
{
    kinemo::testing::VirtualClock clock;
    int count = 0;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM, LPARAM, bool*) {
        // The comparison adds 1 for a timer message and 0 for others.
        count += m == WM_TIMER;
        return LRESULT{0};
    });
    SetTimer(window, 6862, 1000, nullptr);
    clock.AdvanceAndPump(900);
    SetTimer(window, 6862, 1000, nullptr); // restarts the interval
    // Now 1800 after the first SetTimer. The old timer would have fired at 1000; the new one, set
    // at 900, is due at 1900, which the last 100 reach.
    clock.AdvanceAndPump(900);
    EXPECT_EQ(count, 0);
    clock.AdvanceAndPump(100);
    EXPECT_EQ(count, 1);
    DestroyWindow(window);
}

TEST(UserTimers, TimerProceduresAreCalledByDispatch)
{
    kinemo::testing::VirtualClock clock;
    // Static because a timer procedure cannot capture, and set to 0 for repeated runs.
    static int calls;
    calls = 0;
    HWND window = MakeWindow(nullptr);
    // Counts only calls that carry the right id: 300 ms at one call per 100 makes three.
    SetTimer(window, 325, 100, [](HWND, UINT, UINT_PTR id, DWORD) { calls += id == 325; });
    clock.AdvanceAndPump(300);
    EXPECT_EQ(calls, 3);
    DestroyWindow(window);
}

TEST(UserPainting, OnlyTheInvalidRegionIsPainted)
{
    std::vector<RECT> painted;
    HWND window = MakeWindow(
        [&](HWND w, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
            if (m != WM_PAINT)
                return 0;
            *handled = true;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            painted.push_back(ps.rcPaint);
            RECT all;
            GetClientRect(w, &all);
            // Paints everything red: only the invalid part may change.
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            // Fills the whole client area on purpose. The DC from BeginPaint is clipped to the
            // invalid region, and that clipping is what the test checks.
            FillRect(dc, &all, red);
            DeleteObject(red);
            // Marks the region as painted; without the pair of calls the window would stay invalid
            // and be asked to paint again.
            EndPaint(w, &ps);
            return 0;
        },
        WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 100, 80});
    PumpUntilIdle();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].right, 100);
    // Blue everywhere, then one small rectangle invalidated.
    HDC dc = GetDC(window);
    RECT all{0, 0, 100, 80};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ReleaseDC(window, dc);
    RECT small{10, 20, 30, 25};
    InvalidateRect(window, &small, FALSE);
    PumpUntilIdle();
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_TRUE(EqualRect(&painted[1], &small));
    auto snap = kinemo::testing::SnapshotWindow(window);
    // The rectangle spans x 10 to 29 and y 20 to 24, since right and bottom lie outside it. So
    // (15, 22) is red, while x 9, x 30 and y 25 are the nearest pixels that must stay blue.
    EXPECT_EQ(snap.at(15, 22), 0xFF0000u);
    EXPECT_EQ(snap.at(9, 22), 0x0000FFu);
    EXPECT_EQ(snap.at(30, 22), 0x0000FFu);
    EXPECT_EQ(snap.at(15, 25), 0x0000FFu);
    DestroyWindow(window);
}

TEST(UserPainting, ValidatedWindowsGetNoPaint)
{
    int paints = 0;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM, LPARAM, bool*) {
        paints += m == WM_PAINT;
        return LRESULT{0};
    });
    PumpUntilIdle();
    // Forgets the paint that came from showing the window.
    paints = 0;
    InvalidateRect(window, nullptr, TRUE);
    // WM_PAINT is made from the invalid region when the queue is otherwise empty, not stored on
    // InvalidateRect, so emptying the region before the pump cancels it.
    ValidateRect(window, nullptr);
    PumpUntilIdle();
    EXPECT_EQ(paints, 0);
    DestroyWindow(window);
}

TEST(UserPainting, AParentWithoutClipChildrenDoesNotPaintOverAChildThatPaintedFirst)
{
    // Made without WS_CLIPCHILDREN, so the parent's own painting is not cut around its children by
    // style.
    HWND parent = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, nullptr, {0, 0, 200, 100});
    HWND child = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 10, 10, 50,
                                 30, parent, nullptr, nullptr, nullptr);
    PumpUntilIdle();
    // The parent's area becomes invalid, the child paints itself at once, the parent later.
    InvalidateRect(parent, nullptr, TRUE);
    InvalidateRect(child, nullptr, TRUE);
    // Paints the child now, ahead of the parent, which is the reverse of the usual order.
    UpdateWindow(child);
    PumpUntilIdle();
    auto snap = kinemo::testing::SnapshotWindow(parent);
    // The child covers x 10 to 59 and y 10 to 39: (30, 20) must keep its black, and (100, 50)
    // shows the parent's white.
    EXPECT_EQ(snap.at(30, 20), 0x000000u);
    EXPECT_EQ(snap.at(100, 50), 0xFFFFFFu);
    DestroyWindow(parent);
}

TEST(UserInput, CaptureKeepsTheMouseDuringADragOutsideTheWindow)
{
    std::vector<POINT> moves;
    std::vector<UINT> order;
    HWND window = MakeWindow(
        [&](HWND w, UINT m, WPARAM, LPARAM l, bool*) -> LRESULT {
            if (m == WM_LBUTTONDOWN) {
                SetCapture(w);
                order.push_back(m);
            } else if (m == WM_MOUSEMOVE && GetCapture() == w) {
                // Coordinates are relative to the window and may lie outside it; the macros keep
                // the sign, which LOWORD would lose.
                moves.push_back(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
            } else if (m == WM_LBUTTONUP) {
                // Logged before ReleaseCapture, which sends WM_CAPTURECHANGED at once; the other
                // way round the two would swap places in the list.
                order.push_back(m);
                ReleaseCapture();
            } else if (m == WM_CAPTURECHANGED) {
                order.push_back(m);
            }
            return 0;
        },
        WS_POPUP | WS_VISIBLE, nullptr, {50, 50, 150, 150});
    HWND other = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, nullptr, {300, 300, 400, 400});
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // From x 10 to 290 in two steps of 140 gives moves at 150 and 290, both past a window 100
    // wide, so only the capture can deliver them.
    kinemo::testing::Drag(window, {10, 10}, {290, 10}, 2);
    PumpUntilIdle();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].x, 150); // half way, beyond the window's right edge
    EXPECT_EQ(moves[1].x, 290);
    EXPECT_EQ(order, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CAPTURECHANGED}));
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(other);
    DestroyWindow(window);
}

TEST(UserInput, DestroyingTheCapturedWindowOrItsParentReleasesTheCapture)
{
    // When the child takes the capture: while it is still whole, or from its own WM_DESTROY
    // handler, after destruction has begun.
    enum class Take
    {
        Before,
        DuringDestroy
    };
    struct Case
    {
        const char* name;
        bool destroyParent;
        Take take;
    };
    const Case cases[] = {
        {"the captured window", false, Take::Before},
        {"its parent", true, Take::Before},
        {"the window taking the capture while destroyed", false, Take::DuringDestroy},
        {"the parent of a child taking the capture while destroyed", true, Take::DuringDestroy},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as all cases share the same checks.
        SCOPED_TRACE(c.name);
        std::vector<UINT> seen; // of the captured window, while it still was one
        HWND parent = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, nullptr, {50, 50, 250, 250});
        HWND child = MakeWindow(
            [&](HWND w, UINT m, WPARAM, LPARAM, bool*) -> LRESULT {
                // Taking the capture this late shows whether it is released after WM_DESTROY has
                // run, not just before it.
                if (m == WM_DESTROY && c.take == Take::DuringDestroy)
                    SetCapture(w);
                if ((m == WM_CAPTURECHANGED || m == WM_NCDESTROY) && IsWindow(w))
                    seen.push_back(m);
                return 0;
            },
            WS_CHILD | WS_VISIBLE, parent, {10, 10, 60, 60});
        ASSERT_TRUE(parent && child);
        if (c.take == Take::Before) {
            SetCapture(child);
            ASSERT_EQ(GetCapture(), child);
        }
        if (c.destroyParent) {
            DestroyWindow(parent);
        } else {
            DestroyWindow(child);
            DestroyWindow(parent);
        }
        EXPECT_FALSE(IsWindow(child));
        EXPECT_EQ(GetCapture(), nullptr);
        // The loss is told exactly once, and before WM_NCDESTROY, while the handle is still valid.
        EXPECT_EQ(seen, (std::vector<UINT>{WM_CAPTURECHANGED, WM_NCDESTROY}));
        // Clears what is left in the queue, so the next case starts without it.
        PumpUntilIdle();
    }
}

TEST(UserInput, KeyStateFollowsTheMessagesTaken)
{
    HWND window = MakeWindow(nullptr);
    SetFocus(window);
    kinemo::testing::KeyDown(VK_SHIFT);
    // The high bit means down, which makes the SHORT negative. The asynchronous state follows the
    // key itself, while GetKeyState follows the messages this thread has taken.
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0); // not until the message is taken
    PumpUntilIdle();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    kinemo::testing::KeyUp(VK_SHIFT);
    PumpUntilIdle();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, true);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    // Put back up, because the key state would otherwise reach later tests.
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
    DestroyWindow(window);
}

TEST(UserInput, FocusMovesWithKillAndSetFocusMessages)
{
    std::vector<std::string> log;
    auto named = [&](std::string name) {
        return [&log, name](HWND, UINT m, WPARAM, LPARAM, bool*) {
            if (m == WM_SETFOCUS)
                log.push_back(name + "+");
            if (m == WM_KILLFOCUS)
                log.push_back(name + "-");
            return LRESULT{0};
        };
    };
    HWND parent = MakeWindow(named("p"));
    HWND a = MakeWindow(named("a"), WS_CHILD | WS_VISIBLE, parent, {0, 0, 10, 10}, 1);
    HWND b = MakeWindow(named("b"), WS_CHILD | WS_VISIBLE, parent, {20, 0, 30, 10}, 2);
    SetFocus(a);
    // Forgets the messages of the first focus, so only the move from a to b is checked.
    log.clear();
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    // The loser hears before the winner, and the parent hears nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"a-", "b+"}));
    DestroyWindow(parent);
}

TEST(UserGeometry, ClientAreaAndMappingFollowTheClassicFrame)
{
    HWND window =
        MakeWindow(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, nullptr, {10, 20, 210, 170});
    RECT client;
    GetClientRect(window, &client);
    int frame = GetSystemMetrics(SM_CXDLGFRAME);
    // The window is 200 by 150. With a frame of 3 and a caption of 18, for example, the client
    // area would be 194 by 126 and start at (13, 41) on the screen.
    EXPECT_EQ(client.right, 200 - 2 * frame);
    EXPECT_EQ(client.bottom, 150 - 2 * frame - GetSystemMetrics(SM_CYCAPTION));
    POINT p{0, 0};
    ClientToScreen(window, &p);
    EXPECT_EQ(p.x, 10 + frame);
    EXPECT_EQ(p.y, 20 + frame + GetSystemMetrics(SM_CYCAPTION));
    RECT adjusted{0, 0, client.right, client.bottom};
    // The way back: growing the client rectangle by the same styles must give the outer width
    // again.
    AdjustWindowRectEx(&adjusted, WS_POPUP | WS_CAPTION, FALSE, 0);
    EXPECT_EQ(adjusted.right - adjusted.left, 200);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    DestroyWindow(window);
}

} // namespace

// A window that goes away while the point is being looked up leaves its parent as the answer.
TEST(UserWindows, WindowFromPointSurvivesAWindowDestroyedDuringTheLookup)
{
    using kinemo::user::test::MakeWindow;
    HWND top = MakeWindow(nullptr, WS_POPUP | WS_VISIBLE, nullptr, RECT{50, 50, 250, 200});
    HWND doomed = MakeWindow(
        [](HWND self, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
            if (m != WM_NCHITTEST)
                return 0;
            *handled = true;
            // The window goes away inside the question about it, yet still answers HTCLIENT, so
            // the lookup must check the handle again before it returns it.
            DestroyWindow(self);
            return HTCLIENT;
        },
        WS_CHILD | WS_VISIBLE, top, RECT{10, 10, 110, 110});
    ASSERT_TRUE(top && doomed);
    RECT r;
    // Taken while the window exists; both lookups need the point afterwards.
    GetWindowRect(doomed, &r);
    EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), top);
    EXPECT_FALSE(IsWindow(doomed));
    // Now nothing is destroyed on the way, and the same point goes straight to the parent.
    EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), top);
    DestroyWindow(top);
}
