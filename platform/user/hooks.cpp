// Hooks within the process: chains per kind, newest first, for one thread or (thread id 0) for
// every thread. Low-level and journal hooks, which would reach outside the process, are
// refused.

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "user/hooks.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

// Keeps the hooks installed in the process in one list and runs them on the calling thread.
// Installing puts an entry at the front; a call copies the matching entries under the lock, then
// runs the first of them once the lock is released. The rest of a chain runs only when a hook
// procedure passes its own handle to CallNextHookEx, which finds the kind and resumes behind that
// entry. An atomic count lets callers skip the lock while nothing is installed.
struct Hook
{
    HHOOK handle = nullptr;
    int kind = 0;
    HOOKPROC proc = nullptr;
    DWORD threadId = 0; // 0: every thread
    bool removed = false;
};

// Guards the list and the handle counter. It is not held while a hook procedure runs, since the
// procedure may install, remove or pass on hooks itself and the mutex is not recursive.
std::mutex g_mutex;
std::vector<std::shared_ptr<Hook>> g_hooks; // newest first
uintptr_t g_next = 0x52000010;
std::atomic<int> g_count{0};

bool supported(int kind)
{
    switch (kind) {
    case WH_MSGFILTER:
    case WH_KEYBOARD:
    case WH_GETMESSAGE:
    case WH_CALLWNDPROC:
    case WH_CALLWNDPROCRET:
    case WH_CBT:
    case WH_SYSMSGFILTER:
    case WH_MOUSE:
    case WH_FOREGROUNDIDLE:
        return true;
    default:
        return false;
    }
}

// The hooks of a kind that apply to this thread, from hook onwards (null: from the start).
std::vector<std::shared_ptr<Hook>> chain(int kind, HHOOK after)
{
    DWORD thread = current_thread_id();
    std::vector<std::shared_ptr<Hook>> out;
    std::lock_guard lock(g_mutex);
    // With entries C, B, A and B given, C and B are passed over and only A is considered; the
    // given hook is never part of its own result.
    bool take = after == nullptr;
    for (auto& h : g_hooks) {
        if (!take) {
            take = h->handle == after;
            continue;
        }
        if (h->kind == kind && !h->removed && (h->threadId == 0 || h->threadId == thread))
            out.push_back(h);
    }
    return out;
}

LRESULT call_from(int kind, HHOOK after, int code, WPARAM wParam, LPARAM lParam)
{
    // The shared pointers keep the chosen entry alive while its procedure runs, even when that
    // procedure removes its own hook.
    auto hooks = chain(kind, after);
    if (hooks.empty())
        return 0;
    return hooks.front()->proc(code, wParam, lParam);
}

} // namespace

bool hooks_installed()
{
    return g_count.load(std::memory_order_relaxed) > 0;
}

LRESULT call_hooks(int kind, int code, WPARAM wParam, LPARAM lParam)
{
    if (!hooks_installed())
        return 0;
    return call_from(kind, nullptr, code, wParam, lParam);
}

bool call_msg_filter(MSG* msg, int code)
{
    if (!hooks_installed() || !msg)
        return false;
    // A non-zero answer here ends the matter, and the WH_MSGFILTER hooks are not called.
    if (call_hooks(WH_SYSMSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)))
        return true;
    return call_hooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    if (!proc || !supported(kind)) {
        SetLastError(kind == WH_KEYBOARD_LL || kind == WH_MOUSE_LL || kind == WH_JOURNALRECORD ||
                             kind == WH_JOURNALPLAYBACK
                         ? 1428   // ERROR_HOOK_NEEDS_HMOD: no hooks outside the process
                         : 1426); // ERROR_INVALID_HOOK_FILTER
        return nullptr;
    }
    auto h = std::make_shared<Hook>();
    h->kind = kind;
    h->proc = proc;
    h->threadId = threadId;
    std::lock_guard lock(g_mutex);
    h->handle = reinterpret_cast<HHOOK>(g_next);
    // Handles count up by four and are not given out again after removal, so an old handle does
    // not match a newer hook.
    g_next += 4;
    g_hooks.insert(g_hooks.begin(), h);
    g_count.fetch_add(1);
    return h->handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook)
{
    std::lock_guard lock(g_mutex);
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                           [&](const auto& h) { return h->handle == hook; });
    if (it == g_hooks.end()) {
        SetLastError(1404); // ERROR_INVALID_HOOK_HANDLE
        return FALSE;
    }
    (*it)->removed = true;
    g_hooks.erase(it);
    g_count.fetch_sub(1);
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    int kind = 0;
    {
        std::lock_guard lock(g_mutex);
        auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                               [&](const auto& h) { return h->handle == hook; });
        // A hook already taken out has no place in the list to resume from, so the chain ends with
        // 0.
        if (it == g_hooks.end())
            return 0;
        kind = (*it)->kind;
    }
    return call_from(kind, hook, code, wParam, lParam);
}

BOOL WINAPI CallMsgFilterA(LPMSG msg, int code)
{
    return call_msg_filter(msg, code);
}

} // extern "C"
