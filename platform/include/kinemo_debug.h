#pragma once
// Capturing the debugger output (OutputDebugStringA) in tests.

#include <string>
#include <vector>

namespace kinemo {

// Collects every text passed to OutputDebugStringA, by any thread, while it exists. Captures may
// nest; each one sees everything written during its life.
class DebugOutputCapture
{
  public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // One element per OutputDebugStringA call, in order.
    std::vector<std::string> Messages() const;
    // All of them joined.
    std::string Text() const;
    void Clear();

    struct State;

  private:
    State* m_state;
};

} // namespace kinemo
