/*
 * Checks keyboard accelerators, message hooks and sends between threads, mostly on windows whose
 * messages a lambda handles. An accelerator test feeds a hand-made key message to
 * TranslateAcceleratorA and looks at the WM_COMMAND that reaches the window. A hook is a plain
 * function that cannot capture, so the logging hooks report through a global pointer to a vector
 * in the running test; the pointer must be set before such a hook runs, and the hook removed
 * before the vector goes. The two send tests use a second thread, with a mutex and a condition
 * variable to fix the order of events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kinemo_testing_ui.h"
#include "resources/user_test_ids.h"
#include "test_window.h"
#include "windows.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

// The handler captures this, so an object must stay where it was built. The destructor body
// destroys the window before the vectors go, so messages sent during destruction still find them.
struct Commands
{
    std::vector<std::pair<UINT, UINT>> list; // id, source (1: accelerator)
    std::vector<UINT> initialised;           // WM_INITMENU / WM_INITMENUPOPUP
    HWND window = nullptr;

    Commands()
    {
        window = MakeWindow([this](HWND, UINT m, WPARAM w, LPARAM, bool*) -> LRESULT {
            if (m == WM_COMMAND)
                list.emplace_back(LOWORD(w), HIWORD(w));
            if (m == WM_INITMENU || m == WM_INITMENUPOPUP)
                initialised.push_back(m);
            return 0;
        });
    }
    ~Commands() { DestroyWindow(window); }
};

MSG Key(HWND window, UINT message, WPARAM key)
{
    return MSG{window, message, key, 1, 0, {}};
}

struct AccelCase
{
    const char* name;
    bool control;
    UINT message;
    WPARAM key;
    // Whether the key counts as translated, kept apart from commands because a key may be taken
    // without a command being sent.
    bool taken;
    std::vector<std::pair<UINT, UINT>> commands;
};

class UserAccelerators : public ::testing::TestWithParam<AccelCase>
{
};

// The menu is attached because the state of its items decides whether a key that is taken also
// sends its command.
TEST_P(UserAccelerators, ResourceTableTranslatesKeysIntoCommands)
{
    const AccelCase& c = GetParam();
    Commands target;
    HMENU menu = LoadMenuA(KinemoThisModule(), MAKEINTRESOURCEA(IDM_MAIN));
    SetMenu(target.window, menu);
    HACCEL table = LoadAcceleratorsA(KinemoThisModule(), MAKEINTRESOURCEA(IDA_MAIN));
    ASSERT_NE(table, nullptr);
    // The message itself does not say whether Control is down, so the key state is set for the
    // call and cleared again; otherwise it would leak into the next case.
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, c.control);
    MSG msg = Key(target.window, c.message, c.key);
    EXPECT_EQ(TranslateAcceleratorA(target.window, table, &msg) != 0, c.taken);
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
    EXPECT_EQ(target.list, c.commands);
    DestroyAcceleratorTable(table);
}

// Modifiers must match exactly: VK_ADD alone sends IDM_ZOOM_IN, but with Control it is not taken.
// The name of each case becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, UserAccelerators,
    ::testing::Values(
        AccelCase{"controlN", true, WM_KEYDOWN, 'N', true, {{IDM_NEW, 1}}},
        AccelCase{"nWithoutControl", false, WM_KEYDOWN, 'N', false, {}},
        AccelCase{"plainVirtualKey", false, WM_KEYDOWN, VK_ADD, true, {{IDM_ZOOM_IN, 1}}},
        AccelCase{"virtualKeyWithExtraControl", true, WM_KEYDOWN, VK_ADD, false, {}},
        // Ctrl+O names an item that the menu shows grayed: taken, but nothing is sent.
        AccelCase{"grayedItem", true, WM_KEYDOWN, 'O', true, {}},
        AccelCase{"character", false, WM_CHAR, 'g', true, {{IDM_GRID, 1}}},
        AccelCase{"characterIsCaseSensitive", false, WM_CHAR, 'G', false, {}},
        AccelCase{"keyUpIsNoAccelerator", true, WM_KEYUP, 'N', false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserAccelerators, MenuIsInitialisedBeforeItsStateDecides)
{
    // The owner enables the item when asked, so the accelerator's command goes through.
    HMENU menu = LoadMenuA(KinemoThisModule(), MAKEINTRESOURCEA(IDM_MAIN));
    std::vector<UINT> commands;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM w, LPARAM, bool*) -> LRESULT {
        // For this message wParam is the handle of the popup being initialised, and the item is
        // found in it by its command id.
        if (m == WM_INITMENUPOPUP)
            EnableMenuItem(reinterpret_cast<HMENU>(w), IDM_OPEN, MF_BYCOMMAND | MF_ENABLED);
        if (m == WM_COMMAND)
            commands.push_back(LOWORD(w));
        return 0;
    });
    SetMenu(window, menu);
    ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'O', IDM_OPEN}, {FVIRTKEY, VK_F5, 77}};
    HACCEL table = CreateAcceleratorTableA(entries, 2);
    ASSERT_NE(table, nullptr);
    ACCEL copied[2] = {};
    // With a null buffer the call returns the number of entries; with a buffer, the number copied.
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 2);
    EXPECT_EQ(CopyAcceleratorTableA(table, copied, 2), 2);
    EXPECT_EQ(copied[1].key, VK_F5);
    EXPECT_EQ(copied[1].cmd, 77);
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, true);
    MSG msg = Key(window, WM_KEYDOWN, 'O');
    EXPECT_TRUE(TranslateAcceleratorA(window, table, &msg));
    kinemo::testing::SetKeyStateForTesting(VK_CONTROL, false);
    EXPECT_EQ(commands, (std::vector<UINT>{IDM_OPEN}));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(TranslateAcceleratorA(window, table, &msg));
    EXPECT_EQ(CreateAcceleratorTableA(entries, 0), nullptr);
    DestroyWindow(window);
}

// ---- Hooks ----------------------------------------------------------------------------------

std::vector<std::string>* g_hookLog = nullptr;
HHOOK g_first = nullptr;
HHOOK g_second = nullptr;
bool g_discardKeys = false;

LRESULT CALLBACK FirstGetMessage(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // PumpUntilIdle looks at a message with PM_NOREMOVE before it takes it, and the hook runs for
    // both; without the PM_REMOVE test each message would be logged twice.
    if (msg->message == WM_USER + 7 && wParam == PM_REMOVE)
        g_hookLog->push_back("first:" + std::to_string(msg->wParam));
    return CallNextHookEx(g_first, code, wParam, lParam);
}

LRESULT CALLBACK SecondGetMessage(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == WM_USER + 7 && wParam == PM_REMOVE) {
        g_hookLog->push_back("second:" + std::to_string(msg->wParam));
        msg->wParam += 100; // a get-message hook may change the message
    }
    return CallNextHookEx(g_second, code, wParam, lParam);
}

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION)
        g_hookLog->push_back("key:" + std::to_string(wParam));
    if (g_discardKeys)
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK RefuseCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        auto* cbt = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        // The name may be null, and building a std::string from null is undefined, so that is
        // tested first. The nonzero result refuses the window.
        if (cbt->lpcs->lpszName && std::string(cbt->lpcs->lpszName) == "refused")
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(UserHooks, GetMessageHooksRunNewestFirstAndMayChangeTheMessage)
{
    std::vector<std::string> log;
    g_hookLog = &log;
    std::vector<WPARAM> received;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM w, LPARAM, bool*) -> LRESULT {
        if (m == WM_USER + 7)
            received.push_back(w);
        return 0;
    });
    g_first = SetWindowsHookExA(WH_GETMESSAGE, FirstGetMessage, nullptr, GetCurrentThreadId());
    g_second = SetWindowsHookExA(WH_GETMESSAGE, SecondGetMessage, nullptr, 0);
    ASSERT_NE(g_first, nullptr);
    ASSERT_NE(g_second, nullptr);
    PostMessageA(window, WM_USER + 7, 1, 0);
    PumpUntilIdle();
    // The hook installed last runs first: it logs 1 and makes it 101, which is what the older hook
    // logs and the window receives.
    EXPECT_EQ(log, (std::vector<std::string>{"second:1", "first:101"}));
    EXPECT_EQ(received, (std::vector<WPARAM>{101}));
    EXPECT_TRUE(UnhookWindowsHookEx(g_second));
    EXPECT_FALSE(UnhookWindowsHookEx(g_second));
    log.clear();
    received.clear();
    PostMessageA(window, WM_USER + 7, 2, 0);
    PumpUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"first:2"}));
    EXPECT_EQ(received, (std::vector<WPARAM>{2}));
    UnhookWindowsHookEx(g_first);
    DestroyWindow(window);
    g_hookLog = nullptr;
}

TEST(UserHooks, KeyboardHookSeesKeysAndMayDiscardThem)
{
    std::vector<std::string> log;
    g_hookLog = &log;
    std::vector<UINT> keys;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM, LPARAM, bool*) -> LRESULT {
        if (m == WM_KEYDOWN || m == WM_KEYUP)
            keys.push_back(m);
        return 0;
    });
    SetFocus(window);
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHook, nullptr, GetCurrentThreadId());
    kinemo::testing::PressKey(VK_F2);
    PumpUntilIdle();
    EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    g_discardKeys = true;
    keys.clear();
    kinemo::testing::PressKey(VK_F3);
    PumpUntilIdle();
    g_discardKeys = false;
    EXPECT_TRUE(keys.empty());
    // Two keys with a press and a release each: the hook logged all four, though the window got
    // only the two of F2.
    EXPECT_EQ(log.size(), 4u);
    UnhookWindowsHookEx(hook);
    DestroyWindow(window);
    g_hookLog = nullptr;
}

TEST(UserHooks, CbtHookCanRefuseAWindowAndOutsideHooksAreRefused)
{
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseCreation, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(CreateWindowExA(0, "Static", "refused", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    HWND accepted = CreateWindowExA(0, "Static", "accepted", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
    EXPECT_NE(accepted, nullptr);
    DestroyWindow(accepted);
    UnhookWindowsHookEx(hook);
    // Both must be refused: a low-level keyboard hook, and a hook without a procedure.
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHook, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD, nullptr, nullptr, 0), nullptr);
}

std::vector<UINT>* g_sentSeen = nullptr;

LRESULT CALLBACK CallWndProcHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    // The lower bound keeps system messages out of the log, so the test can compare the whole
    // list.
    if (code == HC_ACTION && cwp->message >= WM_USER)
        g_sentSeen->push_back(cwp->message);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(UserHooks, CallWndProcHookSeesSentMessagesButNotPostedOnes)
{
    std::vector<UINT> seen;
    g_sentSeen = &seen;
    HWND window = MakeWindow(nullptr);
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CallWndProcHook, nullptr, GetCurrentThreadId());
    SendMessageA(window, WM_USER + 40, 0, 0);
    PostMessageA(window, WM_USER + 41, 0, 0);
    PumpUntilIdle();
    UnhookWindowsHookEx(hook);
    SendMessageA(window, WM_USER + 42, 0, 0);
    // Only the first message is sent while the hook is in place: WM_USER + 41 is posted, and
    // WM_USER + 42 is sent after the removal.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 40}));
    DestroyWindow(window);
    g_sentSeen = nullptr;
}

// ---- Sends with a time limit, early replies -------------------------------------------------

TEST(UserMessages, TimedSendGivesUpOnABusyThreadAndTheMessageStillArrives)
{
    // Guards release and created. The worker writes busy before it sets created under the lock, so
    // the main thread may read busy once its own wait ends.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false, created = false;
    std::atomic<int> delivered{0};
    HWND busy = nullptr;
    std::thread worker([&] {
        busy = MakeWindow(
            [&](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
                if (m == WM_USER + 30) {
                    *handled = true;
                    ++delivered;
                    return 5;
                }
                return 0;
            },
            WS_POPUP);
        {
            std::unique_lock lock(mutex);
            created = true;
            cv.notify_all();
            // The wait gives up the mutex but handles no window messages, so the timed send cannot
            // be answered meanwhile.
            cv.wait(lock, [&] { return release; }); // busy: not pumping
        }
        // Up to 200 rounds of 5 ms, about a second, for the late message; a lost one ends the loop
        // and fails the check on delivered.
        for (int i = 0; i < 200 && delivered == 0; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        DestroyWindow(busy);
    });
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return created; });
    }
    DWORD_PTR result = 99;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(busy, WM_USER + 30, 0, 0, SMTO_NORMAL, 20, &result), 0);
    EXPECT_EQ(GetLastError(), 1460u); // ERROR_TIMEOUT
    EXPECT_EQ(result, 99u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    worker.join();
    EXPECT_EQ(delivered, 1);
}

// The window belongs to this thread and the message comes from sender. The handler replies 17 and
// then waits for the sender to report that SendMessageA returned, which proves that the answer did
// not wait for the handler's end.
TEST(UserMessages, ReplyMessageAnswersTheSenderWhileTheHandlerRunsOn)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool senderGotAnswer = false;
    bool handlerSawAnswer = false;
    BOOL replyOutsideSend = TRUE;
    HWND window = MakeWindow([&](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        if (m != WM_USER + 31)
            return 0;
        *handled = true;
        EXPECT_TRUE(InSendMessage());
        EXPECT_TRUE(ReplyMessage(17));
        std::unique_lock lock(mutex);
        // Bounded, so that a missing reply fails the test instead of hanging it.
        handlerSawAnswer =
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return senderGotAnswer; });
        return 18; // too late: the sender has its answer
    });
    LRESULT answer = 0;
    std::thread sender([&] {
        answer = SendMessageA(window, WM_USER + 31, 0, 0);
        std::lock_guard lock(mutex);
        senderGotAnswer = true;
        cv.notify_all();
    });
    // A message sent from another thread is handled inside PeekMessageA, which may then return
    // FALSE as nothing was posted; so the loop ends on handlerSawAnswer. That flag is used on this
    // thread only and needs no lock.
    for (int i = 0; i < 2000 && !handlerSawAnswer; ++i) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    // No sent message is being handled here, so there is no one to answer and the call must return
    // FALSE.
    replyOutsideSend = ReplyMessage(3);
    EXPECT_TRUE(handlerSawAnswer);
    EXPECT_EQ(answer, 17);
    EXPECT_FALSE(replyOutsideSend);
    DestroyWindow(window);
}

} // namespace
