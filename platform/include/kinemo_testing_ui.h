#pragma once
// What tests use to answer modal user interface of the platform layer: a responder that sees
// every message box and chooses its answer, and the focused window that GetFocus reports.

#include <functional>
#include <string>
#include <utility>

#include "windef.h"

namespace kinemo::testing {

// One message box as the caller asked for it.
struct MessageBoxCall
{
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};

// Answers the button the test chooses (IDOK, IDCANCEL ...).
using MessageBoxResponder = std::function<int(const MessageBoxCall&)>;

// Installs a responder for every thread and answers the one it replaces; an empty responder
// restores the default answer (the box's default button, with "caption: text" on standard error).
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// Installs a responder for the length of a scope.
class ScopedMessageBoxResponder
{
  public:
    explicit ScopedMessageBoxResponder(MessageBoxResponder responder)
        : m_previous(SetMessageBoxResponder(std::move(responder)))
    {
    }
    ~ScopedMessageBoxResponder() { SetMessageBoxResponder(std::move(m_previous)); }
    ScopedMessageBoxResponder(const ScopedMessageBoxResponder&) = delete;
    ScopedMessageBoxResponder& operator=(const ScopedMessageBoxResponder&) = delete;

  private:
    MessageBoxResponder m_previous;
};

// Sets the window that GetFocus answers on the calling thread (nullptr: none), until windows
// that really take the focus exist.
void SetFocusForTesting(HWND window);

} // namespace kinemo::testing
