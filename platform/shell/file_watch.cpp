// Watching a file that another program edits: inotify on its folder, so that both a write that
// ends with close and a new file renamed over the name are seen. One thread per watch; a pipe
// wakes it to stop.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

#include "kinemo_desktop.h"
#include "windows.h"

namespace kinemo::shell {
namespace {

// Posts a window message when a named file in a watched folder is written and closed or moved into
// place. WatchFile sets up the inotify descriptor and the stop pipe, starts a thread on them and
// files the watch under a new id; StopWatchingFile takes it out of the map, wakes the thread
// through the pipe, joins it and closes the descriptors. The map and the id counter are shared and
// guarded by one mutex. The thread works on copies of its arguments and does not touch the map.
struct Watch
{
    int inotify = -1;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
};

std::mutex g_watchesMutex;
std::map<UINT_PTR, std::unique_ptr<Watch>> g_watches;
// Starts at 1 because WatchFile returns 0 for failure.
UINT_PTR g_nextId = 1;

void Run(int inotify, int stop, HWND window, UINT message, UINT_PTR id, std::string name)
{
    // Room for 16 events with the longest name: 16 * (16 + 255 + 1) = 4352 bytes. The alignment
    // lets the buffer be read as event structures.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        pollfd fds[2] = {{inotify, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stop is checked before the events, so a stop request wins over changes still waiting.
        if (fds[1].revents)
            return;
        ssize_t got = read(inotify, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return;
        }
        size_t used = 0;
        while (used + sizeof(inotify_event) <= static_cast<size_t>(got)) {
            auto* event = reinterpret_cast<inotify_event*>(buffer + used);
            size_t size = sizeof(inotify_event) + event->len;
            if (used + size > static_cast<size_t>(got))
                break;
            // The kernel pads names with zero bytes and len includes the padding, hence strnlen.
            // The folder reports all its files, so others are filtered out here.
            if (event->len > 0 &&
                name == std::string(event->name, strnlen(event->name, event->len)))
                PostMessageA(window, message, id, 0);
            used += size;
        }
    }
}

} // namespace

UINT_PTR WatchFile(HWND window, UINT message, const std::string& path)
{
    size_t slash = path.rfind('/');
    // Needs an absolute path with a name after the last slash. The file itself need not exist yet,
    // since its folder is what is watched.
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 >= path.size())
        return 0;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    auto watch = std::make_unique<Watch>();
    watch->inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch->inotify < 0)
        return 0;
    if (inotify_add_watch(watch->inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0 ||
        pipe2(watch->stopPipe, O_CLOEXEC) != 0) {
        close(watch->inotify);
        return 0;
    }
    // Held until the watch is in the map, so the id and its entry appear together.
    std::lock_guard lock(g_watchesMutex);
    UINT_PTR id = g_nextId++;
    watch->thread = std::thread(Run, watch->inotify, watch->stopPipe[0], window, message, id, name);
    g_watches.emplace(id, std::move(watch));
    return id;
}

void StopWatchingFile(UINT_PTR id)
{
    std::unique_ptr<Watch> watch;
    {
        std::lock_guard lock(g_watchesMutex);
        auto found = g_watches.find(id);
        if (found == g_watches.end())
            return;
        // Taken out under the lock but joined outside it, so waiting for this thread does not hold
        // up other watches. A second stop with the same id finds nothing and returns.
        watch = std::move(found->second);
        g_watches.erase(found);
    }
    char stop = 1;
    while (write(watch->stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // The join comes before the closes: a descriptor closed while the thread still polls it could
    // be reused for something else.
    watch->thread.join();
    close(watch->inotify);
    close(watch->stopPipe[0]);
    close(watch->stopPipe[1]);
}

} // namespace kinemo::shell
