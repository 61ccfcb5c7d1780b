// Message queues: one per thread. Retrieval follows the platform's order: messages sent from
// other threads, posted messages, input, WM_QUIT, paint, then timers. A send to another
// thread's window waits for that thread, handling messages sent to the waiting thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>

#include "kernel/clock.h"
#include "kinemo_testing_ui.h"
#include "user/hooks.h"
#include "user/user_private.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

uint64_t now_ms()
{
    return kinemo::kernel::current_clock().now_milliseconds();
}

std::mutex g_logMutex;
std::vector<kinemo::testing::LoggedMessage>* g_log = nullptr;
std::atomic<uint64_t> g_inputQueued{0}; // messages and raw input put into any input queue

bool in_range(UINT message, UINT low, UINT high)
{
    if (low == 0 && high == 0)
        return true;
    return message >= low && message <= high;
}

// Whether a retrieval may take keyboard or mouse input: only then is raw input made into
// messages or work run, so that a loop taking only paint or its own messages starts nothing.
bool takes_input(UINT low, UINT high)
{
    if (low == 0 && high == 0)
        return true;
    auto overlaps = [&](UINT first, UINT last) { return low <= last && high >= first; };
    return overlaps(WM_NCMOUSEMOVE, WM_NCLBUTTONDBLCLK + 6) || overlaps(WM_KEYFIRST, WM_KEYLAST) ||
           overlaps(WM_MOUSEFIRST, WM_MOUSELAST) || overlaps(WM_MOUSELEAVE, WM_MOUSELEAVE);
}

bool window_matches(HWND filter, HWND window)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return window == nullptr;
    return window == filter || is_descendant(filter, window);
}

void fill_time(MSG& msg)
{
    msg.time = static_cast<DWORD>(now_ms());
    msg.pt = state().cursor;
}

void call_wndproc_hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool other)
{
    if (!hooks_installed())
        return;
    CWPSTRUCT cwp{lParam, wParam, message, window};
    call_hooks(WH_CALLWNDPROC, HC_ACTION, other ? 1 : 0, reinterpret_cast<LPARAM>(&cwp));
}

// Gives the sender its answer (once: ReplyMessage may have answered already).
void reply(const std::shared_ptr<SentMessage>& sent, LRESULT result)
{
    std::lock_guard lock(sent->sender->mutex);
    if (sent->done)
        return;
    sent->result = result;
    sent->done = true;
    sent->sender->signal();
}

void handle_sent(Queue& q, const std::shared_ptr<SentMessage>& sent)
{
    ++q.sentHandled;
    ++q.inSend;
    q.handling.push_back(sent);
    LRESULT result = 0;
    // A message whose sender gave up waiting is still delivered, as the platform does.
    if (IsWindow(sent->window)) {
        auto w = find(sent->window);
        log_message(sent->window, sent->message, sent->wParam, sent->lParam, false);
        call_wndproc_hook(sent->window, sent->message, sent->wParam, sent->lParam, true);
        result = call_window_proc(w->proc, sent->window, sent->message, sent->wParam, sent->lParam);
    }
    q.handling.pop_back();
    --q.inSend;
    reply(sent, result);
}

// Handles every message other threads sent to this thread's windows.
void drain_sent(Queue& q)
{
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(q.mutex);
            if (q.sent.empty())
                return;
            sent = q.sent.front();
            q.sent.pop_front();
        }
        handle_sent(q, sent);
    }
}

// The first window of the thread (in tree order, parents first) that needs painting.
HWND find_paint(Queue& q, HWND filter)
{
    std::vector<HWND> stack;
    {
        std::lock_guard lock(state().mutex);
        auto& tops = state().topLevels;
        stack.assign(tops.rbegin(), tops.rend());
    }
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        auto w = find(h);
        if (!w || w->queue.get() != &q || !(w->style & WS_VISIBLE))
            continue;
        if (paint_pending(*w) && window_matches(filter, h))
            return h;
        std::lock_guard lock(state().mutex);
        stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
    }
    return nullptr;
}

void update_key_state(Queue& q, const MSG& msg)
{
    auto set = [&](int vk, bool down) {
        if (down) {
            if (!(q.keys[vk] & 0x80))
                q.keys[vk] ^= 0x01; // the toggle bit flips on each press
            q.keys[vk] |= 0x80;
        } else {
            q.keys[vk] &= ~0x80;
        }
    };
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        set(static_cast<int>(msg.wParam & 0xFF), true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        set(static_cast<int>(msg.wParam & 0xFF), false);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        set(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        set(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        set(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        set(VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        set(VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        set(VK_MBUTTON, false);
        break;
    default:
        break;
    }
}

// What the platform does as mouse input is taken from the queue: the cursor shape, and a click
// activates the window's top-level window.
void process_mouse(const MSG& msg)
{
    if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST || !msg.hwnd)
        return;
    if (GetCapture() == nullptr) {
        SendMessageA(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                     MAKELONG(HTCLIENT, msg.message));
    }
    bool down = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
                msg.message == WM_MBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK;
    if (down) {
        // The window may decline the activation (menus, tips and drop-down lists do).
        HWND top = root_of(msg.hwnd);
        if (top && GetActiveWindow() != top) {
            LRESULT answer = SendMessageA(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                          MAKELONG(HTCLIENT, msg.message));
            if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT)
                SetActiveWindow(top);
        }
    }
}

// The keyboard and mouse hooks see input as it is taken; true when one discards it.
bool input_hooked(const MSG& msg)
{
    if (!hooks_installed())
        return false;
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR || msg.message == WM_DEADCHAR)
            return false;
        return call_hooks(WH_KEYBOARD, HC_ACTION, msg.wParam, msg.lParam) != 0;
    }
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
        (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCLBUTTONDBLCLK + 6)) {
        MOUSEHOOKSTRUCT mhs{msg.pt, msg.hwnd, HTCLIENT, 0};
        if (msg.message >= WM_NCMOUSEMOVE && msg.message < WM_KEYFIRST)
            mhs.wHitTestCode = static_cast<UINT>(msg.wParam);
        return call_hooks(WH_MOUSE, HC_ACTION, msg.message, reinterpret_cast<LPARAM>(&mhs)) != 0;
    }
    return false;
}

std::shared_ptr<Queue> queue_of_thread(DWORD thread)
{
    std::lock_guard lock(state().mutex);
    auto it = state().queues.find(thread);
    return it == state().queues.end() ? nullptr : it->second.lock();
}

// Puts an entry behind the thread's input; false when the thread is gone.
bool queue_input(Queue& q, InputEntry entry)
{
    std::lock_guard lock(q.mutex);
    if (!q.alive)
        return false;
    if (!entry.work)
        ++g_inputQueued;
    q.input.push_back(std::move(entry));
    q.signal();
    return true;
}

// Raw input and work at the front of the input, whose turn has come, are handled in the order
// they came: raw input becomes its messages in its own place (those for another thread's
// windows go behind that thread's input), work runs as a dispatched message would, so a modal
// loop inside it goes on taking input. Making messages runs window procedures (hit tests) with
// the queue unlocked; a retrieval inside them leaves the rest to the outer one, so that nothing
// overtakes the input being made.
void prepare_input(Queue& q)
{
    if (q.preparingInput)
        return;
    for (;;) {
        InputEntry front;
        {
            std::lock_guard lock(q.mutex);
            if (q.input.empty() || (!q.input.front().raw && !q.input.front().work))
                return;
            front = std::move(q.input.front());
            q.input.pop_front();
        }
        if (front.work) {
            front.work();
            continue;
        }
        std::vector<MSG> made;
        q.preparingInput = true;
        raw_input_messages(*front.raw, made);
        q.preparingInput = false;
        std::vector<MSG> mine;
        for (MSG& m : made) {
            auto target = find(m.hwnd);
            if (!target || !target->queue)
                continue;
            if (target->queue.get() != &q) {
                post_input(m.hwnd, m.message, m.wParam, m.lParam);
                continue;
            }
            fill_time(m);
            mine.push_back(m);
        }
        std::lock_guard lock(q.mutex);
        for (auto it = mine.rbegin(); it != mine.rend(); ++it)
            q.input.push_front(InputEntry{*it, std::nullopt, {}});
    }
}

bool take(Queue& q, MSG* out, HWND filter, UINT low, UINT high, bool remove);

// One attempt to take a message; false when nothing is there.
bool take(Queue& q, MSG* out, HWND filter, UINT low, UINT high, bool remove)
{
    drain_sent(q);
    {
        // Cleared before raw input is made into messages: what arrives meanwhile wakes the
        // next wait.
        std::lock_guard lock(q.mutex);
        q.signalled = false;
    }
    if (takes_input(low, high))
        prepare_input(q);
    std::unique_lock lock(q.mutex);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!window_matches(filter, it->hwnd) || !in_range(it->message, low, high))
            continue;
        *out = *it;
        if (remove)
            q.posted.erase(it);
        return true;
    }
    for (auto it = q.input.begin(); it != q.input.end(); ++it) {
        // Raw input and work behind a message left for a later retrieval wait their turn.
        if (it->raw || it->work)
            continue;
        const MSG& m = it->msg;
        if (!window_matches(filter, m.hwnd) || !in_range(m.message, low, high))
            continue;
        MSG msg = m;
        if (remove)
            q.input.erase(it);
        lock.unlock();
        if (remove && input_hooked(msg))
            return take(q, out, filter, low, high, remove); // a hook discarded it
        *out = msg;
        if (remove) {
            update_key_state(q, msg);
            process_mouse(msg);
        }
        return true;
    }
    if (q.quit && (filter == nullptr) && in_range(WM_QUIT, low, high)) {
        MSG msg{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {}};
        fill_time(msg);
        if (remove)
            q.quit = false;
        *out = msg;
        return true;
    }
    lock.unlock();
    if (in_range(WM_PAINT, low, high)) {
        if (HWND h = find_paint(q, filter)) {
            MSG msg{h, WM_PAINT, 0, 0, 0, {}};
            fill_time(msg);
            *out = msg;
            return true;
        }
    }
    if (in_range(WM_TIMER, low, high)) {
        uint64_t now = now_ms();
        lock.lock();
        Timer* best = nullptr;
        for (Timer& t : q.timers) {
            if (t.due > now || !window_matches(filter, t.window))
                continue;
            if (!best || t.due < best->due || (t.due == best->due && t.order < best->order))
                best = &t;
        }
        if (best) {
            MSG msg{best->window, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), 0, {}};
            if (remove)
                best->due = now + best->interval;
            lock.unlock();
            fill_time(msg);
            *out = msg;
            return true;
        }
    }
    return false;
}

// Waits until something arrives or the next timer may be due. The wait is bounded so that a
// virtual clock moved by another thread is noticed.
void wait(Queue& q)
{
    std::unique_lock lock(q.mutex);
    if (q.signalled || !q.sent.empty())
        return;
    auto limit = std::chrono::milliseconds(50);
    if (!q.timers.empty()) {
        uint64_t now = now_ms();
        uint64_t next = UINT64_MAX;
        for (const Timer& t : q.timers)
            next = std::min(next, t.due);
        if (next <= now)
            return;
        limit = std::min(limit, std::chrono::milliseconds(next - now));
    }
    q.wake.wait_for(lock, limit, [&] { return q.signalled || !q.sent.empty(); });
}

std::shared_ptr<Queue> queue_of(HWND window)
{
    auto w = find(window);
    return w ? w->queue : nullptr;
}

} // namespace

LRESULT call_window_proc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    return proc(window, message, wParam, lParam);
}

void post_input(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto q = queue_of(window);
    if (!q)
        return;
    MSG msg{window, message, wParam, lParam, 0, {}};
    fill_time(msg);
    queue_input(*q, InputEntry{msg, std::nullopt, {}});
}

bool queue_raw_input(DWORD thread, const RawInput& event)
{
    auto q = queue_of_thread(thread);
    return q && queue_input(*q, InputEntry{MSG{}, event, {}});
}

bool run_on_thread(DWORD thread, std::function<void()> work)
{
    auto q = queue_of_thread(thread);
    return q && work && queue_input(*q, InputEntry{MSG{}, std::nullopt, std::move(work)});
}

void wake_all_queues()
{
    std::vector<std::shared_ptr<Queue>> queues;
    {
        std::lock_guard lock(state().mutex);
        for (auto& [id, weak] : state().queues)
            if (auto q = weak.lock())
                queues.push_back(q);
    }
    for (auto& q : queues) {
        std::lock_guard lock(q->mutex);
        q->signal();
    }
}

// Sends to a window; across threads it waits for the answer (at most timeout ms, none: for
// ever), handling messages sent to this thread meanwhile unless SMTO_BLOCK. False when the
// window is gone or the wait timed out.
bool send_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                  std::optional<UINT> timeout, LRESULT* result)
{
    *result = 0;
    auto w = find_checked(window);
    if (!w)
        return false;
    auto self = current_queue();
    if (w->queue == self) {
        log_message(window, message, wParam, lParam, false);
        call_wndproc_hook(window, message, wParam, lParam, false);
        *result = call_window_proc(w->proc, window, message, wParam, lParam);
        return true;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = self;
    {
        std::lock_guard lock(w->queue->mutex);
        if (!w->queue->alive)
            return false;
        w->queue->sent.push_back(sent);
        w->queue->signal();
    }
    bool timed = timeout.has_value();
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout.value_or(0));
    bool block = (flags & SMTO_BLOCK) != 0;
    // While waiting, messages sent to this thread are handled, so two threads sending to each
    // other do not deadlock.
    for (;;) {
        if (!block)
            drain_sent(*self);
        std::unique_lock lock(self->mutex);
        if (sent->done) {
            *result = sent->result;
            return true;
        }
        auto ready = [&] { return sent->done || (!block && !self->sent.empty()); };
        if (timed) {
            if (!self->wake.wait_until(lock, deadline, ready) && !sent->done) {
                sent->abandoned = true;
                SetLastError(1460); // ERROR_TIMEOUT
                return false;
            }
        } else {
            self->wake.wait(lock, ready);
        }
        if (sent->done) {
            *result = sent->result;
            return true;
        }
    }
}

void log_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool posted)
{
    std::lock_guard lock(g_logMutex);
    if (g_log)
        g_log->push_back({window, message, wParam, lParam, posted});
}

} // namespace kinemo::user

namespace kinemo::testing {

void StartMessageLog(std::vector<LoggedMessage>* log)
{
    std::lock_guard lock(kinemo::user::g_logMutex);
    kinemo::user::g_log = log;
}

void StopMessageLog()
{
    std::lock_guard lock(kinemo::user::g_logMutex);
    kinemo::user::g_log = nullptr;
}

uint64_t InputQueuedCount()
{
    return kinemo::user::g_inputQueued.load();
}

void NotifyClockAdvanced()
{
    kinemo::user::wake_all_queues();
}

bool NextTimerDue(uint64_t* due)
{
    auto q = kinemo::user::current_queue();
    std::lock_guard lock(q->mutex);
    if (q->timers.empty())
        return false;
    uint64_t next = UINT64_MAX;
    for (const auto& t : q->timers)
        next = std::min(next, t.due);
    if (due)
        *due = next;
    return true;
}

} // namespace kinemo::testing

using namespace kinemo::user;

extern "C" {

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    send_message(window, message, wParam, lParam, SMTO_NORMAL, std::nullopt, &result);
    return result;
}

LRESULT WINAPI SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT flags, UINT timeout, DWORD_PTR* result)
{
    LRESULT r = 0;
    bool ok = send_message(window, message, wParam, lParam, flags, timeout, &r);
    if (ok && result)
        *result = static_cast<DWORD_PTR>(r);
    return ok ? 1 : 0;
}

BOOL WINAPI SendNotifyMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find_checked(window);
    if (!w)
        return FALSE;
    if (w->queue == current_queue()) {
        SendMessageA(window, message, wParam, lParam);
        return TRUE;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = current_queue();
    std::lock_guard lock(w->queue->mutex);
    w->queue->sent.push_back(sent);
    w->queue->signal();
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<Queue> q;
    if (!window) {
        q = current_queue();
    } else {
        auto w = find_checked(window);
        if (!w)
            return FALSE;
        q = w->queue;
    }
    MSG msg{window, message, wParam, lParam, 0, {}};
    fill_time(msg);
    std::lock_guard lock(q->mutex);
    if (!q->alive)
        return FALSE;
    q->posted.push_back(msg);
    q->signal();
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<Queue> q = queue_of_thread(threadId);
    if (!q) {
        SetLastError(1444); // ERROR_INVALID_THREAD_ID
        return FALSE;
    }
    MSG msg{nullptr, message, wParam, lParam, 0, {}};
    fill_time(msg);
    std::lock_guard lock(q->mutex);
    q->posted.push_back(msg);
    q->signal();
    return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT low, UINT high, UINT remove)
{
    if (!msg)
        return FALSE;
    auto q = current_queue();
    if ((remove >> 16) == QS_SENDMESSAGE) {
        drain_sent(*q); // only messages sent from other threads are handled
        return FALSE;
    }
    MSG m;
    if (!take(*q, &m, window, low, high, (remove & PM_REMOVE) != 0))
        return FALSE;
    if (hooks_installed())
        call_hooks(WH_GETMESSAGE, HC_ACTION, remove & PM_REMOVE, reinterpret_cast<LPARAM>(&m));
    *msg = m;
    q->current = m;
    return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT low, UINT high)
{
    if (!msg)
        return -1;
    if (window && window != reinterpret_cast<HWND>(-1) && !IsWindow(window)) {
        SetLastError(1400);
        return -1;
    }
    auto q = current_queue();
    for (;;) {
        MSG m;
        if (take(*q, &m, window, low, high, true)) {
            if (hooks_installed())
                call_hooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&m));
            *msg = m;
            q->current = m;
            return m.message == WM_QUIT ? FALSE : TRUE;
        }
        wait(*q);
    }
}

BOOL WINAPI WaitMessage(void)
{
    // Returns once something arrived: a message to take, or a message another thread sent
    // (handled here).
    auto q = current_queue();
    uint64_t handled = q->sentHandled;
    for (;;) {
        MSG m;
        if (take(*q, &m, nullptr, 0, 0, false) || q->sentHandled != handled)
            return TRUE;
        wait(*q);
    }
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd) {
        if (msg && msg->message == WM_TIMER && msg->lParam)
            reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam,
                                                     static_cast<DWORD>(now_ms()));
        return 0;
    }
    auto w = find(msg->hwnd);
    if (!w)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // A timer procedure must be one this thread set, not any address in a message.
        bool known = false;
        {
            auto q = current_queue();
            std::lock_guard lock(q->mutex);
            for (const Timer& t : q->timers)
                known |= t.window == msg->hwnd && t.id == msg->wParam &&
                         reinterpret_cast<LPARAM>(t.proc) == msg->lParam;
        }
        if (known)
            reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam,
                                                     static_cast<DWORD>(now_ms()));
        return 0;
    }
    log_message(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
    LRESULT r = call_window_proc(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A window procedure that does not validate would be asked again for ever.
        if (auto after = find(msg->hwnd); after && paint_pending(*after))
            ValidateRect(msg->hwnd, nullptr);
    }
    return r;
}

void WINAPI PostQuitMessage(int exitCode)
{
    auto q = current_queue();
    std::lock_guard lock(q->mutex);
    q->quit = true;
    q->quitCode = exitCode;
    q->signal();
}

BOOL WINAPI InSendMessage(void)
{
    return current_queue()->inSend > 0;
}

BOOL WINAPI ReplyMessage(LRESULT result)
{
    // Answers the sender of the message from another thread being handled now, so that it
    // runs on while the handler goes on.
    auto q = current_queue();
    if (q->handling.empty())
        return FALSE;
    auto sent = q->handling.back();
    reply(sent, result);
    return TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags)
{
    auto q = current_queue();
    DWORD status = 0;
    {
        std::lock_guard lock(q->mutex);
        if (!q->posted.empty())
            status |= QS_POSTMESSAGE;
        if (!q->sent.empty())
            status |= QS_SENDMESSAGE;
        for (const InputEntry& e : q->input) {
            if (e.work)
                continue;
            UINT m = e.msg.message;
            if (e.raw)
                m = e.raw->kind == RawInputKind::mouse ? e.raw->message : WM_KEYDOWN;
            status |= (m >= WM_KEYFIRST && m <= WM_KEYLAST) ? QS_KEY
                      : m == WM_MOUSEMOVE                   ? QS_MOUSEMOVE
                                                            : QS_MOUSEBUTTON;
        }
        uint64_t now = now_ms();
        for (const Timer& t : q->timers)
            if (t.due <= now)
                status |= QS_TIMER;
    }
    if (find_paint(*q, nullptr))
        status |= QS_PAINT;
    return (status & flags) << 16 | (status & flags);
}

BOOL WINAPI GetInputState(void)
{
    return (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0;
}

DWORD WINAPI GetMessagePos(void)
{
    const MSG& m = current_queue()->current;
    return static_cast<DWORD>(MAKELONG(m.pt.x, m.pt.y));
}

LONG WINAPI GetMessageTime(void)
{
    return static_cast<LONG>(current_queue()->current.time);
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name)
{
    static std::mutex mutex;
    static std::map<std::string, UINT> names;
    if (!name || !*name)
        return 0;
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard lock(mutex);
    auto it = names.find(key);
    if (it != names.end())
        return it->second;
    if (names.size() >= 0x3FFF)
        return 0;
    UINT id = static_cast<UINT>(0xC000 + names.size());
    names[key] = id;
    return id;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    std::shared_ptr<Queue> q;
    if (window) {
        auto w = find_checked(window);
        if (!w)
            return 0;
        q = w->queue;
        if (q != current_queue()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    } else {
        q = current_queue();
    }
    // As on the platform: shorter intervals become 10 ms, longer ones 0x7FFFFFFF; a 0 ms timer
    // is due at once the first time.
    bool asap = elapse == 0;
    elapse = std::min<UINT>(std::max<UINT>(elapse, 10), 0x7FFFFFFF);
    std::lock_guard lock(q->mutex);
    if (!window) {
        // Thread timers get an id of their own.
        UINT_PTR next = 0x7FF0;
        for (;;) {
            bool used = false;
            for (const Timer& t : q->timers)
                used |= !t.window && t.id == next;
            if (!used)
                break;
            ++next;
        }
        id = next;
    }
    uint64_t due = now_ms() + (asap ? 0 : elapse);
    for (Timer& t : q->timers) {
        if (t.window == window && t.id == id) {
            t.interval = elapse;
            t.due = due;
            t.proc = proc;
            q->signal();
            return window ? 1 : id;
        }
    }
    q->timers.push_back(Timer{window, id, elapse, due, q->timerOrder++, proc});
    q->signal();
    return window ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id)
{
    auto q = current_queue();
    std::lock_guard lock(q->mutex);
    size_t before = q->timers.size();
    std::erase_if(q->timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    std::erase_if(q->posted, [&](const MSG& m) {
        return m.message == WM_TIMER && m.hwnd == window && m.wParam == id;
    });
    return q->timers.size() != before;
}

} // extern "C"
