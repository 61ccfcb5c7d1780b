// The framework's tooltips: one tooltip control per thread, fed from a message hook of the
// thread with the tool under the mouse, as each enabled window's OnToolHitTest names it. A hook
// rather than the message pump, so that modal loops of the window room are covered as well.
#include <afxcmn.h>

#include "afx/window_private.h"

#include <cstring>
#include <set>

namespace {

struct ToolTipState
{
    CToolTipCtrl* tip = nullptr;
    HHOOK hook = nullptr;
    std::set<HWND> enabled;
    HWND lastOwner = nullptr;
    INT_PTR lastHit = -1;
    TOOLINFOA lastTool{};
    bool filtering = false;
};

thread_local ToolTipState t_toolTips;

// The non-client mouse messages run from WM_NCMOUSEMOVE to the middle button's double click.
constexpr UINT kLastNonClientMouseMessage = 0x00A9;

bool IsMouseMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= kLastNonClientMouseMessage);
}

void DropTool(ToolTipState& state)
{
    if (state.lastHit != -1 && state.tip && state.tip->m_hWnd) {
        state.tip->SendMessage(TTM_DELTOOLA, 0, (LPARAM)&state.lastTool);
        state.tip->Pop();
    }
    state.lastOwner = nullptr;
    state.lastHit = -1;
    std::memset(&state.lastTool, 0, sizeof state.lastTool);
}

void FilterToolTipMessage(const MSG& msg)
{
    ToolTipState& state = t_toolTips;
    if (!state.tip || !state.tip->m_hWnd || state.filtering)
        return;
    state.filtering = true;
    // The nearest enabled window at or above the one under the mouse.
    CWnd* owner = nullptr;
    for (HWND window = msg.hwnd; window; window = ::GetParent(window)) {
        if (state.enabled.count(window)) {
            owner = CWnd::FromHandlePermanent(window);
            break;
        }
        if (!(::GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
            break;
    }
    if (!owner) {
        DropTool(state);
        state.filtering = false;
        return;
    }
    CPoint point = msg.pt;
    owner->ScreenToClient(&point);
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    INT_PTR hit = owner->OnToolHitTest(point, &tool);
    if (hit != state.lastHit || owner->m_hWnd != state.lastOwner) {
        DropTool(state);
        if (hit != -1) {
            tool.cbSize = sizeof tool;
            if (!tool.hwnd)
                tool.hwnd = owner->m_hWnd;
            if (!tool.lpszText)
                tool.lpszText = LPSTR_TEXTCALLBACK;
            // The control follows the mouse through the relayed messages, not by subclassing.
            tool.uFlags &= ~(UINT)TTF_SUBCLASS;
            if (!(tool.uFlags & TTF_IDISHWND) && ::IsRectEmpty(&tool.rect))
                owner->GetClientRect(&tool.rect);
            if (state.tip->SendMessage(TTM_ADDTOOLA, 0, (LPARAM)&tool)) {
                state.lastOwner = owner->m_hWnd;
                state.lastHit = hit;
                state.lastTool = tool;
                // The text is the control's copy now; the owner's buffer is not kept.
                state.lastTool.lpszText = nullptr;
            }
        }
    }
    if (state.lastHit != -1)
        state.tip->RelayEvent(const_cast<MSG*>(&msg));
    state.filtering = false;
}

LRESULT CALLBACK ToolTipHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && (wParam & PM_REMOVE) && lParam) {
        const MSG& msg = *(const MSG*)lParam;
        if (IsMouseMessage(msg.message)) {
            try {
                FilterToolTipMessage(msg);
            } catch (CException* exception) {
                exception->Delete();
            } catch (...) {
            }
        }
    }
    return ::CallNextHookEx(t_toolTips.hook, code, wParam, lParam);
}

} // namespace

CToolTipCtrl* AFXAPI KinemoGetThreadToolTip(BOOL bCreate)
{
    ToolTipState& state = t_toolTips;
    if (state.tip && !state.tip->m_hWnd) {
        delete state.tip;
        state.tip = nullptr;
    }
    if (!state.tip && bCreate) {
        auto* tip = new CToolTipCtrl;
        if (tip->Create(nullptr, TTS_ALWAYSTIP)) {
            state.tip = tip;
            tip->Activate(TRUE);
        } else {
            delete tip;
        }
    }
    return state.tip;
}

void kinemo::afx::EndThreadToolTips()
{
    ToolTipState& state = t_toolTips;
    if (state.hook)
        ::UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
    if (state.tip) {
        if (state.tip->m_hWnd)
            state.tip->DestroyWindow();
        delete state.tip;
        state.tip = nullptr;
    }
    state.enabled.clear();
    state.lastOwner = nullptr;
    state.lastHit = -1;
}

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    ToolTipState& state = t_toolTips;
    // Windows that are gone leave the set here.
    for (auto it = state.enabled.begin(); it != state.enabled.end();)
        it = ::IsWindow(*it) ? std::next(it) : state.enabled.erase(it);
    if (!bEnable) {
        state.enabled.erase(m_hWnd);
        if (state.lastOwner == m_hWnd)
            DropTool(state);
        return TRUE;
    }
    if (!m_hWnd || !KinemoGetThreadToolTip(TRUE))
        return FALSE;
    if (!state.hook)
        state.hook =
            ::SetWindowsHookExA(WH_GETMESSAGE, &ToolTipHook, nullptr, ::GetCurrentThreadId());
    if (!state.hook)
        return FALSE;
    state.enabled.insert(m_hWnd);
    return TRUE;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOA* pTI) const
{
    HWND child = ::ChildWindowFromPoint(m_hWnd, point);
    if (!child || child == m_hWnd || !::IsWindowVisible(child))
        return -1;
    int id = ::GetDlgCtrlID(child);
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = (UINT_PTR)child;
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return id;
}
