// The input seam the display feeds: raw input queued from another thread (as the display's
// event thread does) becomes messages on the window's own thread when that thread retrieves
// it, in one trip through the queue, and work given to run_on_thread runs there in turn.

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "kinemo_testing_ui.h"
#include "test_window.h"
#include "user/input.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::RawInput;
using kinemo::user::RawInputKind;
using kinemo::user::test::MakeWindow;

struct Seen
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// Records the input messages a window receives, with the thread that ran its procedure; the
// default procedure handles them all.
kinemo::user::test::Handler Recorder(std::vector<Seen>* seen)
{
    return [seen](HWND window, UINT m, WPARAM w, LPARAM l, bool*) {
        bool input = (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
                     (m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == WM_NCHITTEST || m == WM_ACTIVATE;
        if (input)
            seen->push_back({window, m, w, l, GetCurrentThreadId()});
        return LRESULT{0};
    };
}

std::vector<UINT> MessagesOf(const std::vector<Seen>& seen, UINT skip = WM_NCHITTEST)
{
    std::vector<UINT> out;
    for (const Seen& s : seen)
        if (s.message != skip)
            out.push_back(s.message);
    return out;
}

RawInput Mouse(UINT message, POINT at, int wheel = 0)
{
    RawInput e;
    e.kind = RawInputKind::mouse;
    e.message = message;
    e.screen = at;
    e.wheel = wheel;
    return e;
}

RawInput Key(int vk, bool down)
{
    RawInput e;
    e.kind = RawInputKind::key;
    e.virtual_key = vk;
    e.down = down;
    return e;
}

RawInput Character(unsigned char c)
{
    RawInput e;
    e.kind = RawInputKind::character;
    e.character = c;
    return e;
}

// Queues the events from a thread of its own, as the display's event thread does.
void QueueFromAnotherThread(DWORD thread, const std::vector<RawInput>& events)
{
    std::thread other([&] {
        for (const RawInput& e : events)
            ASSERT_TRUE(kinemo::user::queue_raw_input(thread, e));
    });
    other.join();
}

void PumpTranslating()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class InputSeam : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_window =
            MakeWindow(Recorder(&m_seen), WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 250});
        ASSERT_NE(m_window, nullptr);
        SetActiveWindow(m_window);
        SetFocus(m_window);
        PumpUntilIdle();
        m_seen.clear();
    }
    void TearDown() override
    {
        if (GetCapture())
            ReleaseCapture();
        DestroyWindow(m_window);
        PumpUntilIdle();
    }

    HWND m_window = nullptr;
    std::vector<Seen> m_seen;
};

TEST_F(InputSeam, AClickFromAnotherThreadReachesTheWindowProcedureInOneQueueTrip)
{
    const DWORD self = GetCurrentThreadId();
    SetCursorPos(5, 5);
    PumpUntilIdle();
    m_seen.clear();
    uint64_t queuedBefore = kinemo::testing::InputQueuedCount();
    QueueFromAnotherThread(self,
                           {Mouse(WM_MOUSEMOVE, {130, 140}), Mouse(WM_LBUTTONDOWN, {130, 140}),
                            Mouse(WM_LBUTTONUP, {130, 140})});
    // Nothing is made of the input until the window's thread retrieves it.
    EXPECT_TRUE(m_seen.empty());
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_NE(cursor.x, 130);

    std::vector<kinemo::testing::LoggedMessage> log;
    kinemo::testing::StartMessageLog(&log);
    PumpUntilIdle();
    kinemo::testing::StopMessageLog();

    std::vector<UINT> expected{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    EXPECT_EQ(MessagesOf(m_seen), expected);
    for (const Seen& s : m_seen) {
        EXPECT_EQ(s.thread, self) << "message " << s.message;
        if (s.message != WM_NCHITTEST) {
            EXPECT_EQ(GET_X_LPARAM(s.lParam), 30); // client coordinates
            EXPECT_EQ(GET_Y_LPARAM(s.lParam), 40);
        }
    }
    // One entry per message went through the queue, and each was dispatched from it once.
    EXPECT_EQ(kinemo::testing::InputQueuedCount() - queuedBefore, 3u);
    int dispatched = 0;
    for (const auto& m : log)
        dispatched += m.posted && m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST;
    EXPECT_EQ(dispatched, 3);
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 130);
    EXPECT_EQ(cursor.y, 140);
}

TEST_F(InputSeam, KeysCharactersAndTheWheelGoToTheFocusedWindow)
{
    using Message = std::pair<UINT, WPARAM>;
    struct Case
    {
        const char* name;
        std::vector<RawInput> events;
        std::vector<Message> messages;
    };
    const WPARAM down = static_cast<WPARAM>(MAKELONG(0, static_cast<WORD>(-WHEEL_DELTA)));
    const Case cases[] = {
        {"key",
         {Key('A', true), Key('A', false)},
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        // TranslateMessage reads the key state the messages before carried.
        {"shifted key",
         {Key(VK_SHIFT, true), Key('5', true), Key('5', false), Key(VK_SHIFT, false)},
         {{WM_KEYDOWN, VK_SHIFT},
          {WM_KEYDOWN, '5'},
          {WM_CHAR, '%'},
          {WM_KEYUP, '5'},
          {WM_KEYUP, VK_SHIFT}}},
        {"character with no key of its own", {Character(0xE9)}, {{WM_CHAR, 0xE9}}},
        {"wheel", {Mouse(WM_MOUSEWHEEL, {10, 10}, -WHEEL_DELTA)}, {{WM_MOUSEWHEEL, down}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_seen.clear();
        QueueFromAnotherThread(GetCurrentThreadId(), c.events);
        PumpTranslating();
        std::vector<Message> got;
        for (const Seen& s : m_seen) {
            EXPECT_EQ(s.window, m_window);
            got.emplace_back(s.message, s.wParam);
        }
        EXPECT_EQ(got, c.messages);
    }
}

TEST_F(InputSeam, TheCapturedWindowGetsMovesOutsideItAndNothingElseDoes)
{
    std::vector<Seen> otherSeen;
    HWND other =
        MakeWindow(Recorder(&otherSeen), WS_POPUP | WS_VISIBLE, nullptr, RECT{400, 100, 500, 200});
    ASSERT_NE(other, nullptr);
    PumpUntilIdle();
    m_seen.clear();
    otherSeen.clear();

    SetCapture(m_window);
    QueueFromAnotherThread(GetCurrentThreadId(), {Mouse(WM_MOUSEMOVE, {450, 150})});
    PumpUntilIdle();
    ASSERT_EQ(MessagesOf(m_seen), std::vector<UINT>{WM_MOUSEMOVE});
    EXPECT_EQ(GET_X_LPARAM(m_seen[0].lParam), 350);
    EXPECT_EQ(GET_Y_LPARAM(m_seen[0].lParam), 50);
    EXPECT_TRUE(MessagesOf(otherSeen).empty());

    // Once released, the same place belongs to the window under it.
    ReleaseCapture();
    m_seen.clear();
    QueueFromAnotherThread(GetCurrentThreadId(), {Mouse(WM_MOUSEMOVE, {451, 150})});
    PumpUntilIdle();
    EXPECT_TRUE(MessagesOf(m_seen).empty());
    EXPECT_EQ(MessagesOf(otherSeen), std::vector<UINT>{WM_MOUSEMOVE});
    DestroyWindow(other);
}

// A report the display read before SetCursorPos may reach the queue after it: stamped with
// the warps it followed, it is dropped, while buttons and reports after the warp still count.
TEST_F(InputSeam, MotionReadBeforeTheLatestWarpNeverTakesTheCursorBack)
{
    auto stamped = [](POINT at, uint64_t warp) {
        RawInput e = Mouse(WM_MOUSEMOVE, at);
        e.warp = warp;
        return e;
    };
    const uint64_t before = kinemo::user::pointer_warps();
    // Read by the display, not yet queued, when the program moves the pointer.
    const RawInput late = stamped({150, 160}, before);
    ASSERT_TRUE(SetCursorPos(120, 130));
    EXPECT_EQ(kinemo::user::pointer_warps(), before + 1);
    PumpUntilIdle();
    m_seen.clear();
    RawInput press = Mouse(WM_LBUTTONDOWN, {150, 160});
    RawInput release = Mouse(WM_LBUTTONUP, {150, 160});
    QueueFromAnotherThread(GetCurrentThreadId(), {late, press, release});
    PumpUntilIdle();
    EXPECT_EQ(MessagesOf(m_seen), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // A move reported after the warp, and one the display does not stamp, are taken.
    POINT cursor{};
    for (RawInput next : {stamped({170, 180}, before + 1), Mouse(WM_MOUSEMOVE, {175, 185})}) {
        m_seen.clear();
        QueueFromAnotherThread(GetCurrentThreadId(), {next});
        PumpUntilIdle();
        EXPECT_EQ(MessagesOf(m_seen), std::vector<UINT>{WM_MOUSEMOVE});
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, next.screen.x);
        EXPECT_EQ(cursor.y, next.screen.y);
    }
}

TEST_F(InputSeam, ClipCursorKeepsPositionsInsideEvenAnEmptyRectangle)
{
    struct Case
    {
        RECT clip;
        POINT at, expected;
    };
    const Case cases[] = {
        {{110, 120, 200, 220}, {400, 400}, {199, 219}},
        {{110, 120, 200, 220}, {0, 0}, {110, 120}},
        {{110, 120, 200, 220}, {150, 160}, {150, 160}},
        {{140, 150, 140, 150}, {400, 10}, {140, 150}}, // empty: its corner
    };
    for (const Case& c : cases) {
        ClipCursor(&c.clip);
        QueueFromAnotherThread(GetCurrentThreadId(), {Mouse(WM_MOUSEMOVE, c.at)});
        PumpUntilIdle();
        POINT cursor{};
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, c.expected.x);
        EXPECT_EQ(cursor.y, c.expected.y);
    }
    ClipCursor(nullptr);
    QueueFromAnotherThread(GetCurrentThreadId(), {Mouse(WM_MOUSEMOVE, {400, 10})});
    PumpUntilIdle();
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 400);
}

TEST_F(InputSeam, AClickOnADisabledWindowMakesNoMessage)
{
    EnableWindow(m_window, FALSE);
    uint64_t before = kinemo::testing::InputQueuedCount();
    QueueFromAnotherThread(GetCurrentThreadId(),
                           {Mouse(WM_LBUTTONDOWN, {130, 140}), Mouse(WM_LBUTTONUP, {130, 140})});
    PumpUntilIdle();
    EXPECT_TRUE(MessagesOf(m_seen).empty());
    EXPECT_EQ(kinemo::testing::InputQueuedCount() - before, 2u);
    EnableWindow(m_window, TRUE);
}

// The thread's mouse hook still sees the presses on it (not the moves), as a press over an
// unreachable place, so that a popup can close on a press on its disabled owner.
HHOOK g_hook = nullptr;
std::vector<std::pair<UINT, MOUSEHOOKSTRUCT>> g_hooked;
LRESULT CALLBACK RecordingMouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0)
        g_hooked.emplace_back(static_cast<UINT>(wParam),
                              *reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam));
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(InputSeam, TheMouseHookSeesPressesOnADisabledWindow)
{
    g_hooked.clear();
    g_hook = SetWindowsHookExA(WH_MOUSE, RecordingMouseHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    EnableWindow(m_window, FALSE);
    QueueFromAnotherThread(GetCurrentThreadId(),
                           {Mouse(WM_MOUSEMOVE, {131, 141}), Mouse(WM_RBUTTONDOWN, {130, 140}),
                            Mouse(WM_RBUTTONUP, {130, 140})});
    PumpUntilIdle();
    EXPECT_TRUE(MessagesOf(m_seen).empty());
    ASSERT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(g_hooked[0].first, static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_EQ(g_hooked[1].first, static_cast<UINT>(WM_RBUTTONUP));
    EXPECT_EQ(g_hooked[0].second.hwnd, m_window);
    EXPECT_EQ(g_hooked[0].second.pt.x, 130);
    EXPECT_EQ(g_hooked[0].second.pt.y, 140);
    EXPECT_EQ(static_cast<int>(g_hooked[0].second.wHitTestCode), HTERROR);
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    EnableWindow(m_window, TRUE);
}

TEST_F(InputSeam, ActivationRunsOnTheWindowsThreadInTurnWithInput)
{
    std::vector<Seen> otherSeen;
    HWND other =
        MakeWindow(Recorder(&otherSeen), WS_POPUP | WS_VISIBLE, nullptr, RECT{400, 100, 500, 200});
    ASSERT_NE(other, nullptr);
    SetActiveWindow(other);
    PumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), other);
    m_seen.clear();

    const DWORD self = GetCurrentThreadId();
    DWORD ranOn = 0;
    UINT lastBefore = 0;
    std::thread event([&] {
        // A key for the window active now, then the desktop moves the keyboard.
        ASSERT_TRUE(kinemo::user::queue_raw_input(self, Key(VK_SPACE, true)));
        ASSERT_TRUE(kinemo::user::queue_raw_input(self, Key(VK_SPACE, false)));
        ASSERT_TRUE(kinemo::user::run_on_thread(self, [&] {
            ranOn = GetCurrentThreadId();
            lastBefore = otherSeen.empty() ? 0 : otherSeen.back().message;
            SetActiveWindow(m_window);
        }));
    });
    event.join();
    EXPECT_EQ(ranOn, 0u) << "work waits for the thread to retrieve messages";
    // A retrieval of paint alone starts nothing.
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
    EXPECT_EQ(ranOn, 0u);

    PumpUntilIdle();
    EXPECT_EQ(ranOn, self);
    EXPECT_EQ(GetActiveWindow(), m_window);
    // The key queued first went to the window active then, before the activation ran.
    EXPECT_EQ(lastBefore, static_cast<UINT>(WM_KEYUP));
    ASSERT_FALSE(m_seen.empty());
    EXPECT_EQ(m_seen.back().message, WM_ACTIVATE);
    EXPECT_EQ(LOWORD(m_seen.back().wParam), WA_ACTIVE);
    DestroyWindow(other);
}

TEST_F(InputSeam, AModalLoopInsideWorkGoesOnTakingInput)
{
    const DWORD self = GetCurrentThreadId();
    bool keyInsideLoop = false;
    ASSERT_TRUE(kinemo::user::run_on_thread(self, [&] {
        // What a message box opened on activation does: a loop of its own.
        for (int round = 0; round < 100 && !keyInsideLoop; ++round) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
                keyInsideLoop |= msg.message == WM_KEYDOWN;
            }
            if (round == 0)
                QueueFromAnotherThread(self, {Key(VK_ESCAPE, true), Key(VK_ESCAPE, false)});
        }
    }));
    PumpUntilIdle();
    EXPECT_TRUE(keyInsideLoop);
}

TEST(InputSeamThreads, AThreadWithNoQueueTakesNothing)
{
    EXPECT_FALSE(kinemo::user::queue_raw_input(0x7FFFFFF0, Key('A', true)));
    EXPECT_FALSE(kinemo::user::run_on_thread(0x7FFFFFF0, [] {}));
}

} // namespace
