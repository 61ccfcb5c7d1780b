// Debugger output: to every live capture, and to standard error when KINEMO_DEBUG_OUTPUT=1.
#include <windows.h>

#include <kinemo_debug.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kinemo {

// Allocated by the capture and deleted by it; the registry holds a plain pointer in between.
struct DebugOutputCapture::State
{
    std::vector<std::string> messages;
};

namespace {

// One lock guards the list and the messages of each listed capture, so readers and
// OutputDebugStringA take the same one.
struct DebugOutput
{
    std::mutex lock;
    std::vector<DebugOutputCapture::State*> captures;
};

DebugOutput& debug_output()
{
    // Never destroyed: libraries write their last lines from exit code.
    static DebugOutput* output = new DebugOutput;
    return *output;
}

} // namespace

DebugOutputCapture::DebugOutputCapture() : m_state(new State)
{
    DebugOutput& output = debug_output();
    std::lock_guard guard(output.lock);
    output.captures.push_back(m_state);
}

DebugOutputCapture::~DebugOutputCapture()
{
    {
        DebugOutput& output = debug_output();
        std::lock_guard guard(output.lock);
        // Taken off the list under the lock before the delete below, so that no OutputDebugStringA
        // can still append to freed memory.
        std::erase(output.captures, m_state);
    }
    delete m_state;
}

// Answers a copy, which stays valid while other threads go on writing.
std::vector<std::string> DebugOutputCapture::Messages() const
{
    std::lock_guard guard(debug_output().lock);
    return m_state->messages;
}

std::string DebugOutputCapture::Text() const
{
    std::lock_guard guard(debug_output().lock);
    std::string text;
    for (const std::string& message : m_state->messages)
        text += message;
    return text;
}

void DebugOutputCapture::Clear()
{
    std::lock_guard guard(debug_output().lock);
    m_state->messages.clear();
}

} // namespace kinemo

extern "C" void WINAPI OutputDebugStringA(LPCSTR text)
{
    if (text == nullptr)
        return;
    kinemo::DebugOutput& output = kinemo::debug_output();
    std::lock_guard guard(output.lock);
    for (kinemo::DebugOutputCapture::State* capture : output.captures)
        capture->messages.emplace_back(text);
    // Read on each call, so a change during the run takes effect; a value other than "1" leaves
    // standard error alone. The write happens under the lock, so texts from two threads do not
    // mix.
    const char* toStandardError = std::getenv("KINEMO_DEBUG_OUTPUT");
    if (toStandardError && std::strcmp(toStandardError, "1") == 0) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}
