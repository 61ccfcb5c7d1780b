#pragma once
// Messages handed to a tool's stroke loop one by one, as the thread's queue would hand them;
// positions are view coordinates.

#include <drawing/paint_tools.h>

#include <deque>
#include <vector>

namespace drawing_test {

class ScriptedInput : public IToolMessageSource
{
  public:
    ScriptedInput() = default;
    explicit ScriptedInput(const std::vector<MSG>& messages)
        : m_queue(messages.begin(), messages.end())
    {
    }
    void Move(int x, int y) { Push(WM_MOUSEMOVE, 0, MAKELPARAM(WORD(x), WORD(y))); }
    void Push(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        MSG m{};
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        m_queue.push_back(m);
    }
    bool Next(MSG* message) override
    {
        if (m_queue.empty())
            return false;
        *message = m_queue.front();
        m_queue.pop_front();
        return true;
    }
    void Dispatch(const MSG& message) override { dispatched.push_back(message.message); }
    POINT CursorPosition(HWND) override { return {0, 0}; }
    bool IsShiftDown() override { return shift; }

    bool shift = false;
    std::vector<UINT> dispatched;

  private:
    std::deque<MSG> m_queue;
};

} // namespace drawing_test
